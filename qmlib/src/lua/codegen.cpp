// Instruction emission, register allocation, constants and jump lists. Jump lists are
// chained through the jump offsets of the instructions themselves.
#include "lua/codegen.h"

#include "lua/debuginfo.h"
#include "lua/memory.h"
#include "lua/state.h"
#include "lua/strings.h"
#include "lua/table.h"

#include <cstdlib>

// Emits instructions for the parser and turns expression descriptions into registers, constants or
// jumps. An expdesc starts as a variable, constant, call or comparison and is discharged step by
// step, its info field changing meaning with its kind, until it sits in a register or fits an
// operand. Conditions leave unfinished jumps on the expression's t and f lists, which are joined,
// then patched once the target is known. Nearly everything ends in luaK_code, which first resolves
// the jumps waiting for the current position. Temporary registers work as a stack on top of the
// active locals, so they must be freed in reverse order.
#define MAX_INT_CODE 2147483645
// The lists are equal only when both are NO_JUMP, since one jump cannot be on two lists.
#define hasjumps(e) ((e)->t != (e)->f)

void luaK_nil(FuncState* fs, int from, int n)
{
    if (fs->pc > fs->lasttarget) // no jump lands here, so the previous LOADNIL may grow
    {
        Instruction* previous = &fs->f->code[fs->pc - 1];
        if (GET_OPCODE(*previous) == OP_LOADNIL)
        {
            int pfrom = GETARG_A(*previous);
            int pto = GETARG_B(*previous);
            // The new range must start inside the old one or right after it. With registers 2 to 4
            // already cleared, a request for 5 and 6 only raises B to 6, and a request for 3
            // changes nothing.
            if (pfrom <= from && from <= pto + 1)
            {
                if (from + n - 1 > pto)
                    SETARG_B(*previous, from + n - 1);
                return;
            }
        }
    }
    luaK_codeABC(fs, OP_LOADNIL, from, from + n - 1, 0);
}

// Emits a jump with no target yet and returns its position as a list of one. Jumps pending for
// this spot are taken off jpc first and joined to it, so they go straight to the final target
// instead of landing on another jump.
int luaK_jump(FuncState* fs)
{
    int jpc = fs->jpc; // jumps to here must now go past this jump
    fs->jpc = NO_JUMP;
    int j = luaK_codeAsBx(fs, OP_JMP, 0, NO_JUMP);
    luaK_concat(fs, &j, jpc);
    return j;
}

static int luaK_condjump(FuncState* fs, OpCode op, int A, int B, int C)
{
    luaK_codeABC(fs, op, A, B, C);
    return luaK_jump(fs);
}

static void luaK_fixjump(FuncState* fs, int pc, int dest)
{
    Instruction* jmp = &fs->f->code[pc];
    // Offsets count from the instruction after the jump: a jump at 10 to 15 stores 4.
    int offset = dest - (pc + 1);
    if (std::abs(offset) > MAXARG_sBx)
        luaX_syntaxerror(fs->ls, "control structure too long");
    SETARG_sBx(*jmp, offset);
}

// Marks the current position as a jump target, which stops luaK_nil from merging code across it
// and luaK_exp2reg or others from losing the boundary between two paths.
int luaK_getlabel(FuncState* fs)
{
    fs->lasttarget = fs->pc;
    return fs->pc;
}

static int luaK_getjump(FuncState* fs, int pc)
{
    int offset = GETARG_sBx(fs->f->code[pc]);
    // An unpatched jump holds its link to the next list entry as an offset, and the value NO_JUMP
    // ends the list.
    if (offset == NO_JUMP)
        return NO_JUMP;
    return (pc + 1) + offset;
}

// A conditional jump is a test followed by a JMP, so the instruction that decides is the one
// before. For an unconditional jump the JMP itself is returned.
static Instruction* getjumpcontrol(FuncState* fs, int pc)
{
    Instruction* pi = &fs->f->code[pc];
    if (pc >= 1 && testOpMode(GET_OPCODE(*(pi - 1)), OpModeT))
        return pi - 1;
    return pi;
}

// Whether a list holds a jump that does not carry a value (a comparison, or a TEST of
// the other sense), so the result must be produced by LOADBOOLs.
static int need_value(FuncState* fs, int list, int cond)
{
    for (; list != NO_JUMP; list = luaK_getjump(fs, list))
    {
        Instruction i = *getjumpcontrol(fs, list);
        if (GET_OPCODE(i) != OP_TEST || GETARG_C(i) != cond)
            return 1;
    }
    return 0;
}

static void patchtestreg(Instruction* i, int reg)
{
    // Without a destination the test copies its register onto itself, so the value is left where
    // it was.
    if (reg == NO_REG)
        reg = GETARG_B(*i);
    SETARG_A(*i, reg);
}

// Sends each jump of a list to the target its kind needs: tests with C set go to ttarget and may
// copy their value to treg, tests with C clear go to ftarget and freg, and jumps without a value
// go to dtarget.
static void patchlistaux(FuncState* fs, int list, int ttarget, int treg, int ftarget, int freg, int dtarget)
{
    while (list != NO_JUMP)
    {
        // The link must be read first, because patching overwrites the offset that holds it.
        int next = luaK_getjump(fs, list);
        Instruction* i = getjumpcontrol(fs, list);
        if (GET_OPCODE(*i) != OP_TEST)
            luaK_fixjump(fs, list, dtarget);
        else if (GETARG_C(*i))
        {
            patchtestreg(i, treg);
            luaK_fixjump(fs, list, ttarget);
        }
        else
        {
            patchtestreg(i, freg);
            luaK_fixjump(fs, list, ftarget);
        }
        list = next;
    }
}

static void dischargejpc(FuncState* fs)
{
    patchlistaux(fs, fs->jpc, fs->pc, NO_REG, fs->pc, NO_REG, fs->pc);
    fs->jpc = NO_JUMP;
}

void luaK_patchlist(FuncState* fs, int list, int target)
{
    // The instruction at the current position does not exist yet, so the jumps wait on jpc;
    // luaK_code or luaK_jump picks them up.
    if (target == fs->pc)
        luaK_patchtohere(fs, list);
    else
        patchlistaux(fs, list, target, NO_REG, target, NO_REG, target);
}

void luaK_patchtohere(FuncState* fs, int list)
{
    luaK_getlabel(fs);
    luaK_concat(fs, &fs->jpc, list);
}

void luaK_concat(FuncState* fs, int* l1, int l2)
{
    if (l2 == NO_JUMP)
        return;
    if (*l1 == NO_JUMP)
    {
        *l1 = l2;
        return;
    }
    int list = *l1;
    int next;
    // The second list hangs on the last jump of the first, so the walk must reach the end or the
    // entries after it would be lost.
    while ((next = luaK_getjump(fs, list)) != NO_JUMP)
        list = next;
    luaK_fixjump(fs, list, l2);
}

void luaK_checkstack(FuncState* fs, int n)
{
    int newstack = fs->freereg + n;
    // maxstacksize is a high-water mark: it rises with the deepest use and is not lowered when
    // registers are freed.
    if (newstack > fs->f->maxstacksize)
    {
        if (newstack >= MAXSTACK)
            luaX_syntaxerror(fs->ls, "function or expression too complex");
        fs->f->maxstacksize = lu_byte(newstack);
    }
}

void luaK_reserveregs(FuncState* fs, int n)
{
    luaK_checkstack(fs, n);
    fs->freereg += n;
}

static void freereg(FuncState* fs, int reg)
{
    // Locals keep their registers, and operands from MAXSTACK up are constants, so neither is
    // released. Only the count drops, which is right only if reg is the topmost temporary.
    if (reg >= fs->nactvar && reg < MAXSTACK)
        fs->freereg--;
}

static void freeexp(FuncState* fs, expdesc* e)
{
    if (e->k == VNONRELOC)
        freereg(fs, e->info);
}

// Constants are looked up by value in the function's key table.
static int addk(FuncState* fs, TObject* k, TObject* v)
{
    // The table maps each constant to its index in f->k, so a second use of 3.5 returns the first
    // index and adds nothing.
    const TObject* idx = luaH_get(fs->h, k);
    if (ttisnumber(idx))
        return int(nvalue(idx));
    Proto* f = fs->f;
    if (fs->nk >= MAXARG_Bx)
        luaX_syntaxerror(fs->ls, "constant table overflow");
    int oldsize = f->sizek;
    luaM_growvector(fs->L, f->k, fs->nk, f->sizek, TObject, MAXARG_Bx, "constant table overflow");
    // Slots beyond nk would otherwise hold undefined values within the array's recorded size.
    for (int i = oldsize; i < f->sizek; i++)
        setnilvalue(&f->k[i]);
    setobj(&f->k[fs->nk], v);
    setnvalue(luaH_set(fs->L, fs->h, k), lua_Number(fs->nk));
    return fs->nk++;
}

int luaK_stringK(FuncState* fs, LString* s)
{
    TObject o;
    setsvalue(&o, s);
    return addk(fs, &o, &o);
}

int luaK_wstringK(FuncState* fs, LString* s)
{
    TObject o;
    setsvalue(&o, s);
    return addk(fs, &o, &o);
}

int luaK_numberK(FuncState* fs, lua_Number r)
{
    TObject o;
    setnvalue(&o, r);
    return addk(fs, &o, &o);
}

static int nil_constant(FuncState* fs)
{
    TObject k, v;
    setnilvalue(&v);
    sethvalue(&k, fs->h); // nil cannot be a key; the table itself stands for it
    return addk(fs, &k, &v);
}

void luaK_setcallreturns(FuncState* fs, expdesc* e, int nresults)
{
    if (e->k == VCALL)
    {
        // C holds the result count plus one, so one result is stored as 2, which leaves 0 for an
        // open number of results.
        SETARG_C(getcode(fs, e), nresults + 1);
        if (nresults == 1)
        {
            e->k = VNONRELOC;
            // A single result lands in the register of the called function, so the call becomes an
            // ordinary register value.
            e->info = GETARG_A(getcode(fs, e));
        }
    }
}

// Replaces a variable or call with its value. Upvalues, globals and table reads are coded with
// target register 0 and marked VRELOCABLE, info now being the instruction's position, so the real
// register can be filled in later. A local already lives in its register and needs no code.
void luaK_dischargevars(FuncState* fs, expdesc* e)
{
    switch (e->k)
    {
    case VLOCAL:
        e->k = VNONRELOC;
        break;
    case VUPVAL:
        e->info = luaK_codeABC(fs, OP_GETUPVAL, 0, e->info, 0);
        e->k = VRELOCABLE;
        break;
    case VGLOBAL:
        e->info = luaK_codeABx(fs, OP_GETGLOBAL, 0, unsigned(e->info));
        e->k = VRELOCABLE;
        break;
    case VINDEXED:
        // The key was placed after the table, so its register is on top and must be freed first.
        freereg(fs, e->aux);
        freereg(fs, e->info);
        e->info = luaK_codeABC(fs, OP_GETTABLE, 0, e->info, e->aux);
        e->k = VRELOCABLE;
        break;
    case VCALL:
        luaK_setcallreturns(fs, e, 1);
        break;
    default:
        break;
    }
}

static int code_label(FuncState* fs, int A, int b, int jump)
{
    // Without the label, following code could be merged with an instruction reached by another
    // path.
    luaK_getlabel(fs); // these instructions may be jump targets
    return luaK_codeABC(fs, OP_LOADBOOL, A, b, jump);
}

static void discharge2reg(FuncState* fs, expdesc* e, int reg)
{
    luaK_dischargevars(fs, e);
    switch (e->k)
    {
    case VNIL:
        luaK_nil(fs, reg, 1);
        break;
    case VFALSE:
    case VTRUE:
        luaK_codeABC(fs, OP_LOADBOOL, reg, e->k == VTRUE, 0);
        break;
    case VK:
        luaK_codeABx(fs, OP_LOADK, reg, unsigned(e->info));
        break;
    case VRELOCABLE:
    {
        Instruction* pc = &getcode(fs, e);
        // The value's instruction is already coded; only its target was open.
        SETARG_A(*pc, reg);
        break;
    }
    case VNONRELOC:
        if (reg != e->info)
            luaK_codeABC(fs, OP_MOVE, reg, e->info, 0);
        break;
    default:
        return; // VVOID or VJMP: nothing to do
    }
    e->info = reg;
    e->k = VNONRELOC;
}

static void discharge2anyreg(FuncState* fs, expdesc* e)
{
    if (e->k != VNONRELOC)
    {
        luaK_reserveregs(fs, 1);
        discharge2reg(fs, e, fs->freereg - 1);
    }
}

// Puts the final value in reg, whichever path produced it. For a comparison such as a < b the code
// is LT, JMP, LOADBOOL false with skip, LOADBOOL true: a true result jumps to the second load, a
// false one runs the first and skips the second.
static void luaK_exp2reg(FuncState* fs, expdesc* e, int reg)
{
    discharge2reg(fs, e, reg);
    if (e->k == VJMP)
        luaK_concat(fs, &e->t, e->info);
    if (hasjumps(e))
    {
        int p_f = NO_JUMP; // position of an eventual LOADBOOL false
        int p_t = NO_JUMP; // position of an eventual LOADBOOL true
        if (need_value(fs, e->t, 1) || need_value(fs, e->f, 0))
        {
            // A value computed by falling through must skip both loads; a comparison has no such
            // value and falls into the false load.
            int fj = (e->k == VJMP) ? NO_JUMP : luaK_jump(fs);
            p_f = code_label(fs, reg, 0, 1);
            p_t = code_label(fs, reg, 1, 0);
            luaK_patchtohere(fs, fj);
        }
        int final = luaK_getlabel(fs);
        // A test that carries its own value copies it to reg and goes to the end; the others go to
        // the matching LOADBOOL.
        patchlistaux(fs, e->f, p_f, NO_REG, final, reg, p_f);
        patchlistaux(fs, e->t, final, reg, p_t, NO_REG, p_t);
    }
    e->f = e->t = NO_JUMP;
    e->info = reg;
    e->k = VNONRELOC;
}

void luaK_exp2nextreg(FuncState* fs, expdesc* e)
{
    luaK_dischargevars(fs, e);
    // Freeing before reserving lets a value in the topmost temporary get the same register back,
    // and then no MOVE is needed.
    freeexp(fs, e);
    luaK_reserveregs(fs, 1);
    luaK_exp2reg(fs, e, fs->freereg - 1);
}

int luaK_exp2anyreg(FuncState* fs, expdesc* e)
{
    luaK_dischargevars(fs, e);
    if (e->k == VNONRELOC)
    {
        if (!hasjumps(e))
            return e->info;
        // A local's register is refused here, since storing the combined result in it would change
        // the variable.
        if (e->info >= fs->nactvar) // a temporary register can take the result
        {
            luaK_exp2reg(fs, e, e->info);
            return e->info;
        }
    }
    luaK_exp2nextreg(fs, e);
    return e->info;
}

void luaK_exp2val(FuncState* fs, expdesc* e)
{
    if (hasjumps(e))
        luaK_exp2anyreg(fs, e);
    else
        luaK_dischargevars(fs, e);
}

// Returns an operand that is either a register or a constant. Constant 3 is returned as MAXSTACK +
// 3; one too large for the C field is loaded into a register instead.
int luaK_exp2RK(FuncState* fs, expdesc* e)
{
    luaK_exp2val(fs, e);
    switch (e->k)
    {
    case VNIL:
        // Tested with nk because nil may need a new entry there.
        if (fs->nk + MAXSTACK <= MAXARG_C)
        {
            e->info = nil_constant(fs);
            e->k = VK;
            return e->info + MAXSTACK;
        }
        break;
    case VK:
        if (e->info + MAXSTACK <= MAXARG_C)
            return e->info + MAXSTACK;
        break;
    default:
        break;
    }
    return luaK_exp2anyreg(fs, e);
}

void luaK_storevar(FuncState* fs, expdesc* var, expdesc* ex)
{
    switch (var->k)
    {
    case VLOCAL:
        // Released first so the value is built directly in the local's register. This case returns
        // early, as the free at the end would release a second time.
        freeexp(fs, ex);
        luaK_exp2reg(fs, ex, var->info);
        return;
    case VUPVAL:
    {
        int e = luaK_exp2anyreg(fs, ex);
        luaK_codeABC(fs, OP_SETUPVAL, e, var->info, 0);
        break;
    }
    case VGLOBAL:
    {
        int e = luaK_exp2anyreg(fs, ex);
        luaK_codeABx(fs, OP_SETGLOBAL, e, unsigned(var->info));
        break;
    }
    case VINDEXED:
    {
        int e = luaK_exp2RK(fs, ex);
        luaK_codeABC(fs, OP_SETTABLE, var->info, var->aux, e);
        break;
    }
    default:
        lua_assert(0);
    }
    freeexp(fs, ex);
}

void luaK_self(FuncState* fs, expdesc* e, expdesc* key)
{
    luaK_exp2anyreg(fs, e);
    // The object's register may be reused for the method. If it is temporary 4 on top, the method
    // goes to 4 and the object to 5, the two consecutive registers a call needs.
    freeexp(fs, e);
    int func = fs->freereg;
    luaK_reserveregs(fs, 2);
    luaK_codeABC(fs, OP_SELF, func, e->info, luaK_exp2RK(fs, key));
    freeexp(fs, key);
    e->info = func;
    e->k = VNONRELOC;
}

static void invertjump(FuncState* fs, expdesc* e)
{
    Instruction* pc = getjumpcontrol(fs, e->info);
    // A of a comparison is the outcome on which its jump is taken, so flipping it reverses the
    // condition.
    SETARG_A(*pc, !(GETARG_A(*pc)));
}

static int jumponcond(FuncState* fs, expdesc* e, int cond)
{
    if (e->k == VRELOCABLE)
    {
        Instruction ie = getcode(fs, e);
        if (GET_OPCODE(ie) == OP_NOT)
        {
            // The NOT was the last instruction coded, so stepping back lets the test overwrite it;
            // its operand's register was already freed in codenot.
            fs->pc--; // drop the NOT and test its operand the other way
            return luaK_condjump(fs, OP_TEST, NO_REG, GETARG_B(ie), !cond);
        }
    }
    discharge2anyreg(fs, e);
    freeexp(fs, e);
    return luaK_condjump(fs, OP_TEST, NO_REG, e->info, cond);
}

// Makes execution continue when the expression is true and adds the jump taken on false to e->f.
// luaK_goiffalse is its mirror image and uses e->t.
void luaK_goiftrue(FuncState* fs, expdesc* e)
{
    int pc;
    luaK_dischargevars(fs, e);
    switch (e->k)
    {
    case VK:
    case VTRUE:
        pc = NO_JUMP; // always true
        break;
    case VFALSE:
        pc = luaK_jump(fs);
        break;
    case VJMP:
        // The comparison was coded to jump when true, but here the true case must fall through.
        invertjump(fs, e);
        pc = e->info;
        break;
    default:
        pc = jumponcond(fs, e, 0);
        break;
    }
    luaK_concat(fs, &e->f, pc);
}

void luaK_goiffalse(FuncState* fs, expdesc* e)
{
    int pc;
    luaK_dischargevars(fs, e);
    switch (e->k)
    {
    case VNIL:
    case VFALSE:
        pc = NO_JUMP; // always false
        break;
    case VTRUE:
        pc = luaK_jump(fs);
        break;
    case VJMP:
        pc = e->info;
        break;
    default:
        pc = jumponcond(fs, e, 1);
        break;
    }
    luaK_concat(fs, &e->t, pc);
}

static void codenot(FuncState* fs, expdesc* e)
{
    luaK_dischargevars(fs, e);
    switch (e->k)
    {
    case VNIL:
    case VFALSE:
        e->k = VTRUE;
        break;
    case VK:
    case VTRUE:
        e->k = VFALSE;
        break;
    case VJMP:
        invertjump(fs, e);
        break;
    case VRELOCABLE:
    case VNONRELOC:
        discharge2anyreg(fs, e);
        freeexp(fs, e);
        e->info = luaK_codeABC(fs, OP_NOT, 0, e->info, 0);
        e->k = VRELOCABLE;
        break;
    default:
        lua_assert(0);
    }
    // Exits on true become exits on false and the reverse. Tests moved this way no longer match
    // the sense need_value expects, so their operands are not used as results and true or false is
    // loaded instead.
    int temp = e->f;
    e->f = e->t;
    e->t = temp;
}

// The table must already be in a register, kept in info, while the key may be a register or a
// constant. No code is emitted until the element is read or stored.
void luaK_indexed(FuncState* fs, expdesc* t, expdesc* k)
{
    t->aux = luaK_exp2RK(fs, k);
    t->k = VINDEXED;
}

void luaK_prefix(FuncState* fs, UnOpr op, expdesc* e)
{
    if (op == OPR_NOT)
    {
        codenot(fs, e);
        return;
    }
    luaK_exp2val(fs, e);
    if (e->k == VK && ttisnumber(&fs->f->k[e->info]))
        e->info = luaK_numberK(fs, -nvalue(&fs->f->k[e->info])); // the only folding done
    else
    {
        luaK_exp2anyreg(fs, e);
        freeexp(fs, e);
        e->info = luaK_codeABC(fs, OP_UNM, 0, e->info, 0);
        e->k = VRELOCABLE;
    }
}

// Must run after the left operand is parsed and before the right one, so that the left value or
// its jump comes first in the code.
void luaK_infix(FuncState* fs, BinOpr op, expdesc* v)
{
    switch (op)
    {
    case OPR_AND:
        luaK_goiftrue(fs, v);
        // For `and', exits on true inside the left operand continue at the right operand, which is
        // coded next; its false exits stay open.
        luaK_patchtohere(fs, v->t);
        v->t = NO_JUMP;
        break;
    case OPR_OR:
        luaK_goiffalse(fs, v);
        luaK_patchtohere(fs, v->f);
        v->f = NO_JUMP;
        break;
    case OPR_CONCAT:
        luaK_exp2nextreg(fs, v); // concatenation works on consecutive registers
        break;
    default:
        luaK_exp2RK(fs, v);
        break;
    }
}

static void codebinop(FuncState* fs, expdesc* res, BinOpr op, int o1, int o2)
{
    if (op <= OPR_POW)
    {
        // Relies on the arithmetic operators and their opcodes being listed in the same order.
        OpCode opc = OpCode((op - OPR_ADD) + OP_ADD);
        res->info = luaK_codeABC(fs, opc, 0, o1, o2);
        res->k = VRELOCABLE;
        return;
    }
    // Indexed from OPR_NE: unequal is coded as EQ with the condition reversed, and the last two
    // reuse LT and LE with swapped operands, so `a >= b' becomes `b <= a'.
    static const OpCode ops[] = {OP_EQ, OP_EQ, OP_LT, OP_LE, OP_LT, OP_LE};
    int cond = 1;
    if (op >= OPR_GT)
    {
        int temp = o1; // `a > b' is `b < a'
        o1 = o2;
        o2 = temp;
    }
    else if (op == OPR_NE)
        cond = 0;
    res->info = luaK_condjump(fs, ops[op - OPR_NE], cond, o1, o2);
    res->k = VJMP;
}

void luaK_posfix(FuncState* fs, BinOpr op, expdesc* e1, expdesc* e2)
{
    switch (op)
    {
    case OPR_AND:
        luaK_dischargevars(fs, e2);
        // The left operand's false exits join those of the right one, and the result otherwise is
        // the right operand. luaK_infix has already emptied e1->t, so it can be overwritten.
        luaK_concat(fs, &e1->f, e2->f);
        e1->k = e2->k;
        e1->info = e2->info;
        e1->aux = e2->aux;
        e1->t = e2->t;
        break;
    case OPR_OR:
        luaK_dischargevars(fs, e2);
        luaK_concat(fs, &e1->t, e2->t);
        e1->k = e2->k;
        e1->info = e2->info;
        e1->aux = e2->aux;
        e1->f = e2->f;
        break;
    case OPR_CONCAT:
        luaK_exp2val(fs, e2);
        if (e2->k == VRELOCABLE && GET_OPCODE(getcode(fs, e2)) == OP_CONCAT)
        {
            // a .. (b .. c) becomes one CONCAT over the three registers
            freeexp(fs, e1);
            // With b and c in registers 6 and 7 and a in 5, lowering B from 6 to 5 makes the one
            // instruction join 5 to 7.
            SETARG_B(getcode(fs, e2), e1->info);
            e1->k = e2->k;
            e1->info = e2->info;
        }
        else
        {
            luaK_exp2nextreg(fs, e2);
            freeexp(fs, e2);
            freeexp(fs, e1);
            e1->info = luaK_codeABC(fs, OP_CONCAT, 0, e1->info, e2->info);
            e1->k = VRELOCABLE;
        }
        break;
    default:
    {
        int o1 = luaK_exp2RK(fs, e1);
        int o2 = luaK_exp2RK(fs, e2);
        // The right operand was placed last, so it is freed first; the result may then take either
        // register.
        freeexp(fs, e2);
        freeexp(fs, e1);
        codebinop(fs, e1, op, o1, o2);
    }
    }
}

// Replaces the line of the instruction just emitted, for code whose line is not the last one read.
void luaK_fixline(FuncState* fs, int line)
{
    fs->f->lineinfo[fs->pc - 1] = line;
}

int luaK_code(FuncState* fs, Instruction i, int line)
{
    Proto* f = fs->f;
    // Must come before the store, while pc still names the slot those jumps are to reach.
    dischargejpc(fs); // pending jumps land here
    luaM_growvector(fs->L, f->code, fs->pc, f->sizecode, Instruction, MAX_INT_CODE, "code size overflow");
    f->code[fs->pc] = i;
    // Both arrays are indexed by the same pc but grow by their own sizes, so each needs its own
    // check.
    luaM_growvector(fs->L, f->lineinfo, fs->pc, f->sizelineinfo, int, MAX_INT_CODE, "code size overflow");
    f->lineinfo[fs->pc] = line;
    return fs->pc++;
}

int luaK_codeABC(FuncState* fs, OpCode o, int a, int b, int c)
{
    return luaK_code(fs, CREATE_ABC(o, a, b, c), fs->ls->lastline);
}

int luaK_codeABx(FuncState* fs, OpCode o, int a, unsigned int bc)
{
    return luaK_code(fs, CREATE_ABx(o, a, bc), fs->ls->lastline);
}
