// Stack levels and function information, names of values found by symbolic execution,
// the runtime's error texts, and the code checker for loaded chunks.
#include "lua/debuginfo.h"

#include "lua/calls.h"
#include "lua/functions.h"
#include "lua/metamethods.h"
#include "lua/opcodes.h"
#include "lua/strings.h"
#include "lua/table.h"
#include "lua/vm.h"

#include <cstring>

static int currentpc(CallInfo* ci)
{
    if (!isLua(ci))
        return -1;
    return pcRel(ci->savedpc, ci_func(ci)->l.p);
}

static int currentline(CallInfo* ci)
{
    int pc = currentpc(ci);
    if (pc < 0)
        return -1;
    return getfuncline(ci_func(ci)->l.p, pc);
}

// Walks down from the running function, level 0, and returns 0 when the stack is not that deep;
// base_ci is not counted as a function. On success only i_ci is filled in, which lua_getinfo later
// turns back into a CallInfo.
int lua_getstack(lua_State* L, int level, lua_Debug* ar)
{
    CallInfo* ci;
    for (ci = L->ci; level > 0 && ci > L->base_ci; ci--)
    {
        level--;
        if (!(ci->state & CI_C))
            level -= ci->tailcalls; // lost tail calls count as levels too
    }
    if (level > 0 || ci == L->base_ci)
        return 0;
    // A negative level fell on a lost tail call and is marked by index 0, which a real match
    // cannot have here. With one tail call lost in the current function, level 1 becomes 1 - 1 - 1
    // = -1, while level 2 becomes 0 and selects the next record.
    ar->i_ci = (level < 0) ? 0 : int(ci - L->base_ci);
    return 1;
}

static void funcinfo(lua_Debug* ar, StkId func)
{
    Closure* cl = clvalue(func);
    if (cl->c.isC)
    {
        ar->source = "=[C]";
        ar->linedefined = -1;
        ar->what = "C";
    }
    else
    {
        ar->source = getstr(cl->l.p->source);
        ar->linedefined = cl->l.p->lineDefined;
        ar->what = (ar->linedefined == 0) ? "main" : "Lua";
    }
    luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
}

static void info_tailcall(lua_Debug* ar)
{
    ar->name = ar->namewhat = "";
    ar->what = "tail";
    ar->linedefined = ar->currentline = -1;
    ar->source = "=(tail call)";
    luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
    ar->nups = 0;
}

// Linear search of the globals by raw equality, so it runs no metamethods. It scans only the node
// part, since only string keys can serve as names. A function stored under several names yields
// the one met first, counting from the last node.
static const char* travglobals(lua_State* L, const TObject* o)
{
    Table* g = hvalue(gt(L));
    for (int i = sizenode(g) - 1; i >= 0; i--)
    {
        const TObject* key = gkey(gnode(g, i));
        if (ttisstring(key) && luaO_rawequalObj(o, gval(gnode(g, i))))
            return getstr(tsvalue(key));
    }
    return nullptr;
}

static void getname(lua_State* L, const TObject* f, lua_Debug* ar)
{
    if (ttisfunction(f))
    {
        ar->name = travglobals(L, f);
        if (ar->name != nullptr)
            ar->namewhat = "global";
        else
            ar->namewhat = "";
    }
}

static const char* getfuncname(CallInfo* ci, const char** name);

// An unknown letter makes the result 0 but does not stop the loop, so the other fields are still
// filled. ci is null when the function was taken from the stack top instead of a call; its current
// line and calling name are then unknown.
static int auxgetinfo(lua_State* L, const char* what, lua_Debug* ar, StkId f, CallInfo* ci)
{
    int status = 1;
    for (; *what; what++)
    {
        switch (*what)
        {
        case 'S':
            funcinfo(ar, f);
            break;
        case 'l':
            ar->currentline = (ci) ? currentline(ci) : -1;
            break;
        case 'u':
            ar->nups = clvalue(f)->c.nupvalues;
            break;
        case 'n':
            ar->namewhat = (ci) ? getfuncname(ci, &ar->name) : nullptr;
            if (ar->namewhat == nullptr)
                getname(L, f, ar);
            break;
        case 'f':
            break;
        default:
            status = 0;
        }
    }
    return status;
}

// A leading '>' describes the function on top of the stack and pops it, unless 'f' asks to keep
// it. Otherwise ar must hold an i_ci set by lua_getstack while that call is still active.
int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar)
{
    int status = 1;
    if (*what == '>')
    {
        StkId f = L->top - 1;
        if (!ttisfunction(f))
            luaG_runerror(L, "value for `lua_getinfo' is not a function");
        status = auxgetinfo(L, what + 1, ar, f, nullptr);
        if (strchr(what, 'f'))
            return status; // the function stays on the stack
        L->top--;
        return status;
    }
    if (ar->i_ci != 0)
    {
        CallInfo* ci = L->base_ci + ar->i_ci;
        status = auxgetinfo(L, what, ar, ci->base - 1, ci);
        if (strchr(what, 'f'))
        {
            setobj(L->top, ci->base - 1);
            incr_top(L);
        }
    }
    else
    {
        info_tailcall(ar);
        if (strchr(what, 'f'))
        {
            // The function of a lost tail call is gone, but 'f' still promises one pushed value,
            // so nil takes its place.
            setnilvalue(L->top);
            incr_top(L);
        }
    }
    return status;
}

// Symbolic execution: checks a prototype and finds the instruction that last set a register.

#define check(x)                                                                                             \
    if (!(x))                                                                                                \
        return 0;
#define checkreg(pt, reg) check((reg) < (pt)->maxstacksize)

static int precheck(const Proto* pt)
{
    check(pt->maxstacksize <= MAXSTACK);
    check(pt->sizelineinfo == pt->sizecode || pt->sizelineinfo == 0);
    check(pt->sizeupvalues == pt->nups || pt->sizeupvalues == 0);
    check(pt->numparams + pt->is_vararg <= pt->maxstacksize);
    // Ending in RETURN keeps execution from running off the code; symbexec also gives this
    // instruction as its answer when nothing set the register.
    check(pt->sizecode > 0 && GET_OPCODE(pt->code[pt->sizecode - 1]) == OP_RETURN);
    return 1;
}

// An open call leaves a variable number of values up to the stack top, so the next instruction has
// to be one that takes them that way: a call or return with B equal to 0, or SETLISTO.
static int checkopenop(const Proto* pt, int pc)
{
    Instruction i = pt->code[pc + 1];
    switch (GET_OPCODE(i))
    {
    case OP_CALL:
    case OP_TAILCALL:
    case OP_RETURN:
        check(GETARG_B(i) == 0);
        return 1;
    case OP_SETLISTO:
        return 1;
    default:
        return 0;
    }
}

static int checkRK(const Proto* pt, int r)
{
    // Operands below MAXSTACK are registers, the others constants: MAXSTACK + 3 means k[3].
    // precheck keeps maxstacksize within MAXSTACK, so the two ranges cannot overlap.
    return r < pt->maxstacksize || (r >= MAXSTACK && r - MAXSTACK < pt->sizek);
}

// Returns the instruction that last set reg before lastpc (the final RETURN when none),
// or 0 when the code is invalid.
static Instruction symbexec(const Proto* pt, int lastpc, int reg)
{
    int last = pt->sizecode - 1;
    check(precheck(pt));
    for (int pc = 0; pc < lastpc; pc++)
    {
        const Instruction i = pt->code[pc];
        check(int(i & MASK1(SIZE_OP, 0)) < NUM_OPCODES);
        OpCode op = GET_OPCODE(i);
        int a = GETARG_A(i);
        int b = 0, c = 0;
        checkreg(pt, a);
        switch (getOpMode(op))
        {
        case iABC:
            b = GETARG_B(i);
            c = GETARG_C(i);
            if (testOpMode(op, OpModeBreg))
            {
                checkreg(pt, b);
            }
            else if (testOpMode(op, OpModeBrk))
                check(checkRK(pt, b));
            if (testOpMode(op, OpModeCrk))
                check(checkRK(pt, c));
            break;
        case iABx:
            b = GETARG_Bx(i);
            if (testOpMode(op, OpModeK))
                check(b < pt->sizek);
            break;
        case iAsBx:
            b = GETARG_sBx(i);
            break;
        }
        if (testOpMode(op, OpModesetA) && a == reg)
            last = pc;
        if (testOpMode(op, OpModeT))
        {
            // A test may skip the jump that follows it, so both that jump and an instruction after
            // it must exist.
            check(pc + 2 < pt->sizecode);
            check(GET_OPCODE(pt->code[pc + 1]) == OP_JMP);
        }
        switch (op)
        {
        case OP_LOADBOOL:
            check(c == 0 || pc + 2 < pt->sizecode);
            break;
        case OP_LOADNIL:
            if (a <= reg && reg <= b)
                last = pc;
            break;
        case OP_GETUPVAL:
        case OP_SETUPVAL:
            check(b < pt->nups);
            break;
        case OP_GETGLOBAL:
        case OP_SETGLOBAL:
            check(ttisstring(&pt->k[b]));
            break;
        case OP_SELF:
            checkreg(pt, a + 1);
            if (reg == a + 1)
                last = pc;
            break;
        case OP_CONCAT:
            check(c < MAXSTACK && b < c);
            break;
        case OP_TFORLOOP:
            checkreg(pt, a + c + 2);
            if (reg >= a)
                last = pc;
            break;
        case OP_FORLOOP:
        case OP_TFORPREP:
            checkreg(pt, a + 2);
            [[fallthrough]];
        case OP_JMP:
        {
            // Offsets count from the instruction after the jump: at pc 10 an offset of 3 leads to
            // 14 and -11 leads to 0. When a jump is followed, adding b and then the loop's own
            // increment gives the same target.
            int dest = pc + 1 + b;
            check(0 <= dest && dest < pt->sizecode);
            // follows forward jumps that stay before lastpc, so a name is not lost
            if (reg != NO_REG && pc < dest && dest <= lastpc)
                pc += b;
            break;
        }
        case OP_CALL:
        case OP_TAILCALL:
            // b is the argument count plus one, so a + b - 1 is the last register used; 0 means
            // all values up to the stack top, which has no fixed register to check.
            if (b != 0)
                checkreg(pt, a + b - 1);
            // C holds the result count plus one: 3 becomes two results, in a and a + 1, while 0
            // becomes LUA_MULTRET.
            c--;
            if (c == LUA_MULTRET)
            {
                check(pc + 1 < pt->sizecode && checkopenop(pt, pc));
            }
            else if (c != 0)
                checkreg(pt, a + c - 1);
            // A call may overwrite everything from a upwards, so any register there counts as set
            // by it.
            if (reg >= a)
                last = pc;
            break;
        case OP_RETURN:
            b--;
            if (b > 0)
                checkreg(pt, a + b - 1);
            break;
        case OP_SETLIST:
        case OP_SETLISTO:
            checkreg(pt, a + (b & (LFIELDS_PER_FLUSH - 1)) + 1);
            break;
        case OP_CLOSURE:
        {
            check(b < pt->sizep);
            int nup = pt->p[b]->nups;
            check(pc + nup < pt->sizecode);
            // Each upvalue of the new closure is described by one instruction right after CLOSURE:
            // MOVE names a register of this function, GETUPVAL one of its own upvalues.
            for (int j = 1; j <= nup; j++)
            {
                Instruction ui = pt->code[pc + j];
                OpCode op1 = GET_OPCODE(ui);
                check(op1 == OP_GETUPVAL || op1 == OP_MOVE);
                if (op1 == OP_GETUPVAL)
                    check(GETARG_B(ui) < pt->nups);
                if (op1 == OP_MOVE)
                    checkreg(pt, GETARG_B(ui));
            }
            if (reg != NO_REG)
                pc += nup; // the pseudo-instructions are not executed
            break;
        }
        default:
            break;
        }
    }
    return pt->code[last];
}

// With lastpc at sizecode and NO_REG, the instructions are visited in plain order, because jumps
// are followed only while a register is being traced. Which instruction comes back does not matter
// here, only that it is not the 0 of a failed check.
int luaG_checkcode(const Proto* pt)
{
    return symbexec(pt, pt->sizecode, NO_REG) != 0;
}

// c is a register-or-constant operand. A key held in a register, or a constant that is not a
// string, has no name to show and gives "?".
static const char* kname(const Proto* p, int c)
{
    c = c - MAXSTACK;
    if (c >= 0 && ttisstring(&p->k[c]))
        return svalue(&p->k[c]);
    return "?";
}

// Tries the active local variables first, then asks symbexec which instruction loaded the
// register. Returns the kind of name, with the name itself in *name, or null when the value came
// from something without a name, such as a call result.
static const char* getobjname(CallInfo* ci, int stackpos, const char** name)
{
    if (!isLua(ci))
        return nullptr;
    Proto* p = ci_func(ci)->l.p;
    int pc = currentpc(ci);
    *name = luaF_getlocalname(p, stackpos + 1, pc);
    if (*name)
        return "local";
    Instruction i = symbexec(p, pc, stackpos);
    switch (GET_OPCODE(i))
    {
    case OP_GETGLOBAL:
    {
        int g = GETARG_Bx(i);
        *name = svalue(&p->k[g]);
        return "global";
    }
    case OP_MOVE:
    {
        int a = GETARG_A(i);
        int b = GETARG_B(i);
        // The copied value is traced on to its source register. Demanding b < a makes each
        // recursive step go to a lower register, so the recursion must end.
        if (b < a)
            return getobjname(ci, b, name);
        break;
    }
    case OP_GETTABLE:
        *name = kname(p, GETARG_C(i));
        return "field";
    case OP_SELF:
        *name = kname(p, GETARG_C(i));
        return "method";
    default:
        break;
    }
    return nullptr;
}

// Looks at the instruction the caller is stopped on and names the register that holds the called
// function, the A operand of the call. A caller written in C gives null.
static const char* getfuncname(CallInfo* ci, const char** name)
{
    if (ci->tailcalls > 0 && isLua(ci))
        return nullptr; // entered by a tail call: the caller is gone
    ci--;
    if (!isLua(ci))
        return nullptr;
    Instruction i = ci_func(ci)->l.p->code[currentpc(ci)];
    if (GET_OPCODE(i) == OP_CALL || GET_OPCODE(i) == OP_TAILCALL)
        return getobjname(ci, GETARG_A(i), name);
    return nullptr;
}

static bool isinstack(CallInfo* ci, const TObject* o)
{
    for (StkId p = ci->base; p < ci->top; p++)
    {
        if (o == p)
            return true;
    }
    return false;
}

void luaG_typeerror(lua_State* L, const TObject* o, const char* op)
{
    const char* name = nullptr;
    const char* t = luaT_typenames[o->tt];
    // The distance from base is the register number, which has a meaning only if o lies in the
    // current frame; a value from elsewhere gets the message without a name.
    const char* kind = isinstack(L->ci, o) ? getobjname(L->ci, int(o - L->base), &name) : nullptr;
    if (kind)
        luaG_runerror(L, "attempt to %s %s `%s' (a %s value)", op, kind, name, t);
    luaG_runerror(L, "attempt to %s a %s value", op, t);
}

void luaG_concaterror(lua_State* L, StkId p1, StkId p2)
{
    if (ttisstring(p1))
        p1 = p2;
    luaG_typeerror(L, p1, "concatenate");
}

void luaG_aritherror(lua_State* L, const TObject* p1, const TObject* p2)
{
    TObject temp;
    if (luaV_tonumber(p1, &temp) == nullptr)
        p2 = p1; // the first operand is the wrong one
    luaG_typeerror(L, p2, "perform arithmetic on");
}

int luaG_ordererror(lua_State* L, const TObject* p1, const TObject* p2)
{
    const char* t1 = luaT_typenames[p1->tt];
    const char* t2 = luaT_typenames[p2->tt];
    if (t1[2] == t2[2])
        luaG_runerror(L, "attempt to compare two %s values", t1);
    luaG_runerror(L, "attempt to compare %s with %s", t1, t2);
}

static void addinfo(lua_State* L, const char* msg)
{
    CallInfo* ci = L->ci;
    // A C function has no line to give, so the message already pushed stays on top unchanged; for
    // Lua code the extended string is pushed above it.
    if (isLua(ci))
    {
        char buff[LUA_IDSIZE];
        int line = currentline(ci);
        luaO_chunkid(buff, getstr(ci_func(ci)->l.p->source), LUA_IDSIZE);
        luaO_pushfstring(L, "%s:%d: %s", buff, line, msg);
    }
}

void luaG_errormsg(lua_State* L)
{
    // The handler is kept as a stack offset, since the stack may be reallocated; 0 means there is
    // none.
    if (L->errfunc != 0)
    {
        StkId errfunc = restorestack(L, L->errfunc);
        if (!ttisfunction(errfunc))
            luaD_throw(L, LUA_ERRERR);
        setobj(L->top, L->top - 1); // the message becomes the handler's argument
        setobj(L->top - 1, errfunc);
        incr_top(L);
        // One result is asked for, so what the handler returns takes the message's place on top of
        // the stack.
        luaD_call(L, L->top - 2, 1);
    }
    luaD_throw(L, LUA_ERRRUN);
}

void luaG_runerror(lua_State* L, const char* fmt, ...)
{
    va_list argp;
    va_start(argp, fmt);
    addinfo(L, luaO_pushvfstring(L, fmt, argp));
    // This has to come before luaG_errormsg, which does not return.
    va_end(argp);
    luaG_errormsg(L);
}
