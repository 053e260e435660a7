// The parser: statements, expressions, scopes and loops, driving the code generator.
#include "lua/parser.h"

#include "lua/codegen.h"
#include "lua/functions.h"
#include "lua/memory.h"
#include "lua/state.h"
#include "lua/strings.h"
#include "lua/table.h"

#include <cmath>

// Compiles Lua source in one pass by recursive descent: luaY_parser reads the first token, chunk
// loops over statements, and the grammar routines emit instructions through the luaK functions as
// they read. Expressions travel as expdesc values that stay open as long as possible, so that the
// consumer picks the register, constant, jump or result count. LexState holds the current token
// and points to the FuncState being compiled; body pushes a new one and pops it before emitting
// the closure. Active locals fill the lowest registers and temporaries stack above them, so
// register order matters throughout.
#define MAXEXPWHILE 100
#define EXTRAEXP 5
#define MAX_INT_ITEMS 2147483645
#define UNARY_PRIORITY 8

// actvar maps an active local's index, which is also its register, to its entry in f->locvars.
#define getlocvar(fs, i) ((fs)->f->locvars[(fs)->actvar[i]])

// Nested blocks: locals' scope, break and continue lists, captured locals.
struct BlockCnt
{
    BlockCnt* previous;
    int breaklist;
    int continuelist;
    int nactvar;   // active locals outside the block
    lu_byte upval; // a local of the block is captured
    lu_byte isloop;
};

// Left-hand sides of a multiple assignment, chained on the C stack.
struct LHS_assign
{
    LHS_assign* prev;
    expdesc v;
};

// State of one table constructor. The last list item stays open in v, because only the next field
// or the closing brace tells whether a call there gives one value or all its results.
struct ConsControl
{
    expdesc v;   // last list item read
    expdesc* t;  // table descriptor
    int nh;      // record fields
    int na;      // list items
    int tostore; // list items waiting for a SETLIST
};

static void chunk(LexState* ls);
static void expr(LexState* ls, expdesc* v);

// TK_EOS in lookahead marks the one-token buffer as empty; a token read ahead is used up before
// the lexer runs again. lastline is saved first, so it holds the line of the token just consumed,
// which funcargs relies on.
static void next(LexState* ls)
{
    ls->lastline = ls->linenumber;
    if (ls->lookahead.token != TK_EOS)
    {
        ls->t = ls->lookahead;
        ls->lookahead.token = TK_EOS;
    }
    else
        ls->t.token = luaX_lex(ls, &ls->t.seminfo);
}

// There is room for one token only, so a second call without a next in between would lose the
// first.
static void lookahead(LexState* ls)
{
    ls->lookahead.token = luaX_lex(ls, &ls->lookahead.seminfo);
}

[[noreturn]] static void error_expected(LexState* ls, int token)
{
    luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "`%s' expected", luaX_token2str(ls, token)));
}

static int testnext(LexState* ls, int c)
{
    if (ls->t.token == c)
    {
        next(ls);
        return 1;
    }
    return 0;
}

static void check(LexState* ls, int c)
{
    if (ls->t.token != c)
        error_expected(ls, c);
    next(ls);
}

#define check_condition(ls, c, msg)                                                                          \
    {                                                                                                        \
        if (!(c))                                                                                            \
            luaX_syntaxerror(ls, msg);                                                                       \
    }

// Reports the opening token and its line only when that line is not the current one; on a single
// line the short message is enough.
static void check_match(LexState* ls, int what, int who, int where)
{
    if (testnext(ls, what))
        return;
    if (where == ls->linenumber)
        error_expected(ls, what);
    luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "`%s' expected (to close `%s' at line %d)",
                                          luaX_token2str(ls, what), luaX_token2str(ls, who), where));
}

static LString* str_checkname(LexState* ls)
{
    check_condition(ls, (ls->t.token == TK_NAME), "<name> expected");
    // The string has to be fetched before next overwrites ls->t.
    LString* ts = ls->t.seminfo.ts;
    next(ls);
    return ts;
}

static void init_exp(expdesc* e, expkind k, int i)
{
    e->f = e->t = NO_JUMP;
    e->k = k;
    e->info = i;
}

static void codestring(LexState* ls, expdesc* e, LString* s)
{
    init_exp(e, VK, luaK_stringK(ls->fs, s));
}
static void codewstring(LexState* ls, expdesc* e, LString* s)
{
    init_exp(e, VK, luaK_wstringK(ls->fs, s));
}

static void checkname(LexState* ls, expdesc* e)
{
    codestring(ls, e, str_checkname(ls));
}

// Returns the index in f->locvars. Entries are added for the whole function and not reused when a
// scope ends, as they are its debug information.
static int registerlocalvar(LexState* ls, LString* varname)
{
    FuncState* fs = ls->fs;
    Proto* f = fs->f;
    int oldsize = f->sizelocvars;
    luaM_growvector(ls->L, f->locvars, fs->nlocvars, f->sizelocvars, LocVar, MAX_INT_ITEMS,
                    "too many local variables");
    // Growing may add several slots at once; the spare ones get a null name so that none holds an
    // uninitialized pointer.
    for (int i = oldsize; i < f->sizelocvars; i++)
        f->locvars[i].varname = nullptr;
    f->locvars[fs->nlocvars].varname = varname;
    return fs->nlocvars++;
}

// Only records the local; the name stays invisible to searchvar until adjustlocalvars raises
// nactvar. n counts the locals already declared but not yet active, so `local a, b' passes 0 and
// then 1.
static void new_localvar(LexState* ls, LString* name, int n)
{
    FuncState* fs = ls->fs;
    luaX_checklimit(ls, fs->nactvar + n + 1, MAXVARS, "local variables");
    fs->actvar[fs->nactvar + n] = registerlocalvar(ls, name);
}

// Makes the last nvars declared locals active and starts their debug range at the next
// instruction. It reserves no registers: callers must see to it that the values lie in the
// registers that the new indexes name.
static void adjustlocalvars(LexState* ls, int nvars)
{
    FuncState* fs = ls->fs;
    fs->nactvar += nvars;
    for (; nvars; nvars--)
        getlocvar(fs, fs->nactvar - nvars).startpc = fs->pc;
}

static void create_local(LexState* ls, const char* name)
{
    new_localvar(ls, luaS_new(ls->L, name), 0);
    adjustlocalvars(ls, 1);
}

// Ends the debug range of the locals above tolevel, the newest first. It emits no code; closing
// captured locals is left to leaveblock.
static void removevars(LexState* ls, int tolevel)
{
    FuncState* fs = ls->fs;
    while (fs->nactvar > tolevel)
        getlocvar(fs, --fs->nactvar).endpc = fs->pc;
}

// Finds or adds an upvalue of fs. v describes the variable as the enclosing function sees it,
// either a local's register or an upvalue index, and that pair identifies it, so repeated uses of
// one variable share an entry.
static int indexupvalue(FuncState* fs, LString* name, expdesc* v)
{
    Proto* f = fs->f;
    for (int i = 0; i < f->nups; i++)
    {
        if (fs->upvalues[i].k == v->k && fs->upvalues[i].info == v->info)
            return i;
    }
    luaX_checklimit(fs->ls, f->nups + 1, MAXUPVALUES, "upvalues");
    int oldsize = f->sizeupvalues;
    luaM_growvector(fs->L, f->upvalues, f->nups, f->sizeupvalues, LString*, MAX_INT_ITEMS, "");
    for (int i = oldsize; i < f->sizeupvalues; i++)
        f->upvalues[i] = nullptr;
    f->upvalues[f->nups] = name;
    fs->upvalues[f->nups].k = v->k;
    fs->upvalues[f->nups].info = v->info;
    return f->nups++;
}

// Searches from the newest local down, so an inner declaration hides an outer one of the same
// name. Names are compared by pointer, which relies on equal strings being one LString.
static int searchvar(FuncState* fs, LString* n)
{
    for (int i = fs->nactvar - 1; i >= 0; i--)
    {
        if (n == getlocvar(fs, i).varname)
            return i;
    }
    return -1;
}

// Marks the block that declared the local, the innermost one whose nactvar is not above level.
// With nested blocks of nactvar 5, 3 and 0, level 3 passes over the first and marks the second. A
// local declared outside of all blocks marks none.
static void markupval(FuncState* fs, int level)
{
    BlockCnt* bl = fs->bl;
    while (bl && bl->nactvar > level)
        bl = bl->previous;
    if (bl)
        bl->upval = 1;
}

// Resolves a name outwards through the enclosing functions; base is 1 only for the function that
// uses it. If h inside g inside f uses a local x of f, the recursion finds x in f and marks its
// block. On the way back g gets an upvalue that refers to f's register, and h one that refers to
// g's upvalue.
static void singlevaraux(FuncState* fs, LString* n, expdesc* var, int base)
{
    if (fs == nullptr)
    {
        init_exp(var, VGLOBAL, NO_REG);
        return;
    }
    int v = searchvar(fs, n);
    if (v >= 0)
    {
        init_exp(var, VLOCAL, v);
        if (!base)
            markupval(fs, v); // the local is used as an upvalue
        return;
    }
    singlevaraux(fs->prev, n, var, 0);
    // The name becomes a constant only in the function that uses the global; the functions passed
    // on the way need no entry.
    if (var->k == VGLOBAL)
    {
        if (base)
            var->info = luaK_stringK(fs, n);
    }
    else
    {
        // indexupvalue must see the outer kind before the next line turns the expression into an
        // upvalue of this function.
        var->info = indexupvalue(fs, n, var);
        var->k = VUPVAL;
    }
}

static LString* singlevar(LexState* ls, expdesc* var, int base)
{
    LString* varname = str_checkname(ls);
    singlevaraux(ls->fs, varname, var, base);
    return varname;
}

// Matches nexps values to nvars targets, with e the last expression and the earlier ones already
// in registers. For `local a, b, c = f()' extra is 2, then 3 with the call counted; two registers
// are reserved, as funcargs has already kept one, and the call is set to three results. For `local
// a, b = 1' the 1 goes to a register and one nil follows.
static void adjust_assign(LexState* ls, int nvars, int nexps, expdesc* e)
{
    FuncState* fs = ls->fs;
    int extra = nvars - nexps;
    if (e->k == VCALL)
    {
        extra++; // the call itself
        if (extra <= 0)
            extra = 0;
        else
            luaK_reserveregs(fs, extra - 1);
        luaK_setcallreturns(fs, e, extra);
    }
    else
    {
        if (e->k != VVOID)
            luaK_exp2nextreg(fs, e);
        if (extra > 0)
        {
            int reg = fs->freereg;
            luaK_reserveregs(fs, extra);
            luaK_nil(fs, reg, extra);
        }
    }
}

static void code_params(LexState* ls, int nparams, int dots)
{
    FuncState* fs = ls->fs;
    adjustlocalvars(ls, nparams);
    luaX_checklimit(ls, fs->nactvar, MAXPARAMS, "parameters");
    // self was created before parlist and is counted here, while `arg' is created afterwards and
    // is not.
    fs->f->numparams = lu_byte(fs->nactvar);
    fs->f->is_vararg = lu_byte(dots);
    if (dots)
        create_local(ls, "arg");
    // Neither create_local nor adjustlocalvars reserves registers, so self, the parameters and
    // `arg' get theirs here in one go.
    luaK_reserveregs(fs, fs->nactvar);
}

// bl lives in the caller's C frame and is linked into fs->bl, so the caller must run leaveblock
// before it returns.
static void enterblock(FuncState* fs, BlockCnt* bl, lu_byte isloop)
{
    bl->breaklist = NO_JUMP;
    bl->continuelist = NO_JUMP;
    bl->isloop = isloop;
    bl->nactvar = fs->nactvar;
    bl->upval = 0;
    bl->previous = fs->bl;
    fs->bl = bl;
}

static void leaveblock(FuncState* fs)
{
    BlockCnt* bl = fs->bl;
    fs->bl = bl->previous;
    removevars(fs->ls, bl->nactvar);
    // bl->nactvar is the register of the block's first local. Captured locals must be closed from
    // there up before later code reuses the registers.
    if (bl->upval)
        luaK_codeABC(fs, OP_CLOSE, bl->nactvar, 0, 0);
    fs->freereg = fs->nactvar;
    // Breaks land behind the OP_CLOSE above, which is why breakstat emits its own before jumping.
    luaK_patchtohere(fs, bl->breaklist);
}

// Runs after close_func, when ls->fs is the enclosing function again, and emits OP_CLOSURE there.
// The instruction is relocatable, so its A is filled in once the target register is known.
static void pushclosure(LexState* ls, FuncState* func, expdesc* v)
{
    FuncState* fs = ls->fs;
    Proto* f = fs->f;
    int oldsize = f->sizep;
    luaM_growvector(ls->L, f->p, fs->np, f->sizep, Proto*, MAXARG_Bx, "constant table overflow");
    for (int i = oldsize; i < f->sizep; i++)
        f->p[i] = nullptr;
    f->p[fs->np++] = func->f;
    init_exp(v, VRELOCABLE, luaK_codeABx(fs, OP_CLOSURE, 0, unsigned(fs->np - 1)));
    for (int i = 0; i < func->f->nups; i++)
    {
        // One pseudo-instruction per upvalue follows OP_CLOSURE in order: MOVE captures a register
        // of this function, GETUPVAL passes on one of its own upvalues. They describe captures, so
        // nothing may be emitted in between.
        OpCode o = (func->upvalues[i].k == VLOCAL) ? OP_MOVE : OP_GETUPVAL;
        luaK_codeABC(fs, o, 0, func->upvalues[i].info, 0);
    }
}

// Links fs in front of the function being compiled; singlevaraux walks this prev chain, and
// close_func undoes the link.
static void open_func(LexState* ls, FuncState* fs)
{
    Proto* f = luaF_newproto(ls->L);
    fs->f = f;
    fs->prev = ls->fs;
    fs->ls = ls;
    fs->L = ls->L;
    ls->fs = fs;
    fs->pc = 0;
    fs->lasttarget = 0;
    fs->jpc = NO_JUMP;
    fs->freereg = 0;
    fs->nk = 0;
    fs->h = luaH_new(ls->L, 0, 0);
    fs->np = 0;
    fs->nlocvars = 0;
    fs->nactvar = 0;
    fs->bl = nullptr;
    f->source = ls->source;
    f->maxstacksize = 2; // registers 0 and 1 are always valid
}

static void close_func(LexState* ls)
{
    lua_State* L = ls->L;
    FuncState* fs = ls->fs;
    Proto* f = fs->f;
    removevars(ls, 0);
    // Added even after an explicit return, so that control cannot run off the end of the code. B
    // is 1, which means no values.
    luaK_codeABC(fs, OP_RETURN, 0, 1, 0); // final return
    // The arrays grew with spare room; they are cut to the used length, and each size field is
    // updated with its array.
    luaM_reallocvector(L, f->code, f->sizecode, fs->pc, Instruction);
    f->sizecode = fs->pc;
    luaM_reallocvector(L, f->lineinfo, f->sizelineinfo, fs->pc, int);
    f->sizelineinfo = fs->pc;
    luaM_reallocvector(L, f->k, f->sizek, fs->nk, TObject);
    f->sizek = fs->nk;
    luaM_reallocvector(L, f->p, f->sizep, fs->np, Proto*);
    f->sizep = fs->np;
    luaM_reallocvector(L, f->locvars, f->sizelocvars, fs->nlocvars, LocVar);
    f->sizelocvars = fs->nlocvars;
    luaM_reallocvector(L, f->upvalues, f->sizeupvalues, f->nups, LString*);
    f->sizeupvalues = f->nups;
    ls->fs = fs->prev;
}

// Compiles a whole source into the Proto of its main function. chunk also stops at tokens such as
// `end', so the check for the end of input is what rejects a stray one.
Proto* luaY_parser(lua_State* L, ZIO* z, Mbuffer* buff)
{
    LexState lexstate;
    FuncState funcstate;
    lexstate.buff = buff;
    luaX_setinput(L, &lexstate, z, luaS_new(L, z->name));
    open_func(&lexstate, &funcstate);
    next(&lexstate);
    chunk(&lexstate);
    check_condition(&lexstate, (lexstate.t.token == TK_EOS), "<eof> expected");
    close_func(&lexstate);
    funcstate.f->is_vararg = 1; // the main function takes any arguments
    return funcstate.f;
}

// Expressions.

static void luaY_field(LexState* ls, expdesc* v)
{
    FuncState* fs = ls->fs;
    expdesc key;
    // The table must be in a register before the key is read, because an indexed expression refers
    // to its table by register.
    luaK_exp2anyreg(fs, v);
    next(ls); // the dot or colon
    checkname(ls, &key);
    luaK_indexed(fs, v, &key);
}

static void luaY_index(LexState* ls, expdesc* v)
{
    next(ls); // `['
    expr(ls, v);
    luaK_exp2val(ls->fs, v);
    check(ls, ']');
}

// Compiles `name = value' or `[key] = value' to one SETTABLE on the table's register. The
// registers used for key and value are given back at the end, so record fields do not disturb the
// list items waiting on the stack.
static void recfield(LexState* ls, ConsControl* cc)
{
    FuncState* fs = ls->fs;
    int reg = ls->fs->freereg;
    expdesc key, val;
    luaX_checklimit(ls, cc->nh, MAX_INT_ITEMS, "items in a constructor");
    cc->nh++;
    if (ls->t.token == TK_NAME)
        checkname(ls, &key);
    else
        luaY_index(ls, &key);
    check(ls, '=');
    // Fixes the key in a register or as a constant before the value's code is emitted, which keeps
    // the evaluation order; the second call for the key below then only returns its operand.
    luaK_exp2RK(fs, &key);
    expr(ls, &val);
    luaK_codeABC(fs, OP_SETTABLE, cc->t->info, luaK_exp2RK(fs, &key), luaK_exp2RK(fs, &val));
    fs->freereg = reg;
}

// Runs before each new field, record fields included, and pushes the pending list item as a single
// value. Hence `{f(), 1}' takes just one result of f.
static void closelistfield(FuncState* fs, ConsControl* cc)
{
    if (cc->v.k == VVOID)
        return;
    luaK_exp2nextreg(fs, &cc->v);
    cc->v.k = VVOID;
    // Items are stored in batches to bound the stack. With 40 items, the 32nd is pushed when the
    // 33rd begins, and SETLIST is emitted with Bx 31; lastlistfield stores the other eight with Bx
    // 39.
    if (cc->tostore == LFIELDS_PER_FLUSH)
    {
        luaK_codeABx(fs, OP_SETLIST, cc->t->info, unsigned(cc->na - 1));
        cc->tostore = 0;
        fs->freereg = cc->t->info + 1;
    }
}

// Stores what is left after the last field. A call is still open only if it was the final field,
// and then SETLISTO takes all its results. v may also be VVOID with items waiting, when a record
// field came last.
static void lastlistfield(FuncState* fs, ConsControl* cc)
{
    if (cc->tostore == 0)
        return;
    if (cc->v.k == VCALL)
    {
        luaK_setcallreturns(fs, &cc->v, LUA_MULTRET);
        luaK_codeABx(fs, OP_SETLISTO, cc->t->info, unsigned(cc->na - 1));
    }
    else
    {
        if (cc->v.k != VVOID)
            luaK_exp2nextreg(fs, &cc->v);
        luaK_codeABx(fs, OP_SETLIST, cc->t->info, unsigned(cc->na - 1));
    }
    fs->freereg = cc->t->info + 1;
}

static void listfield(LexState* ls, ConsControl* cc)
{
    expr(ls, &cc->v);
    luaX_checklimit(ls, cc->na, MAXARG_Bx, "items in a constructor");
    cc->na++;
    cc->tostore++;
}

// Reads the number after an `&' of a constructor's size hints.
static int sizehint(LexState* ls)
{
    next(ls); // `&'
    if (ls->t.token != TK_NUMBER)
        luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "size expected following & (line %d)", ls->linenumber));
    lua_Number n = ls->t.seminfo.r;
    next(ls);
    // The range is tested before the cast, since converting a number that does not fit an int is
    // undefined. Written with a negation, the test also catches NaN, which gives 0, as does a
    // number far below zero; one too large gives 2147483647.
    if (!(n > -2147483648.0 && n < 2147483648.0))
        return n > 0 ? 2147483647 : 0;
    return int(n);
}

static void constructor(LexState* ls, expdesc* t)
{
    FuncState* fs = ls->fs;
    int line = ls->linenumber;
    // The sizes are unknown until the closing brace, so the operands are zero here and patched at
    // pc at the end.
    int pc = luaK_codeABC(fs, OP_NEWTABLE, 0, 0, 0);
    ConsControl cc;
    cc.na = cc.nh = cc.tostore = 0;
    cc.t = t;
    init_exp(t, VRELOCABLE, pc);
    init_exp(&cc.v, VVOID, 0);
    luaK_exp2nextreg(ls->fs, t); // the table stays at the stack top
    check(ls, '{');
    int hinth = 0, hinta = 0;
    if (ls->t.token == '&')
    {
        hinth = sizehint(ls);
        if (ls->t.token == '&')
            hinta = sizehint(ls);
    }
    do
    {
        // Accepts a separator directly after the brace or the size hints, and the check that
        // follows allows one before the closing brace.
        testnext(ls, ';');
        if (ls->t.token == '}')
            break;
        closelistfield(fs, &cc);
        switch (ls->t.token)
        {
        case TK_NAME:
            // A name may begin a record field or an expression such as `x + 1'; only the token
            // after it tells.
            lookahead(ls);
            if (ls->lookahead.token != '=')
                listfield(ls, &cc);
            else
                recfield(ls, &cc);
            break;
        case '[':
            recfield(ls, &cc);
            break;
        default:
            listfield(ls, &cc);
            break;
        }
    } while (testnext(ls, ',') || testnext(ls, ';'));
    check_match(ls, '}', '{', line);
    lastlistfield(fs, &cc);
    // The size hints can only raise the counted sizes: three items with a hint of 100 give 100,
    // and 200 items with the same hint give 200.
    int narray = cc.na > hinta ? cc.na : hinta;
    int nhash = cc.nh > hinth ? cc.nh : hinth;
    if (narray > 0)
        SETARG_B(fs->f->code[pc], luaO_int2fb(unsigned(narray)));
    SETARG_C(fs->f->code[pc], luaO_log2(unsigned(nhash)) + 1);
}

// `...' ends the list, as the loop stops once dots is set. Parameters become active together in
// code_params, until then they are numbered from nactvar, behind a possible self.
static void parlist(LexState* ls)
{
    int nparams = 0;
    int dots = 0;
    if (ls->t.token != ')')
    {
        do
        {
            switch (ls->t.token)
            {
            case TK_DOTS:
                dots = 1;
                next(ls);
                break;
            case TK_NAME:
                new_localvar(ls, str_checkname(ls), nparams++);
                break;
            default:
                luaX_syntaxerror(ls, "<name> or `...' expected");
            }
        } while (!dots && testnext(ls, ','));
    }
    code_params(ls, nparams, dots);
}

// Compiles a parameter list and body into a new function and leaves the closure in e. self must be
// created before parlist to get register 0.
static void body(LexState* ls, expdesc* e, int needself, int line)
{
    FuncState new_fs;
    open_func(ls, &new_fs);
    new_fs.f->lineDefined = line;
    check(ls, '(');
    if (needself)
        create_local(ls, "self");
    parlist(ls);
    check(ls, ')');
    chunk(ls);
    check_match(ls, TK_END, TK_FUNCTION, line);
    close_func(ls);
    pushclosure(ls, &new_fs, e);
}

// Returns the number of expressions. All but the last are placed in consecutive registers; the
// last stays open in v so that the caller can set a call's result count.
static int explist1(LexState* ls, expdesc* v)
{
    int n = 1;
    expr(ls, v);
    while (testnext(ls, ','))
    {
        luaK_exp2nextreg(ls->fs, v);
        expr(ls, v);
        n++;
    }
    return n;
}

// Compiles the arguments and the call; f must already be in a register with the arguments to
// follow directly above it.
static void funcargs(LexState* ls, expdesc* f)
{
    FuncState* fs = ls->fs;
    expdesc args;
    int line = ls->linenumber;
    switch (ls->t.token)
    {
    case '(':
        // Without separators, a parenthesis on a new line could continue the call or begin another
        // statement, so it is refused.
        if (line != ls->lastline)
            luaX_syntaxerror(ls, "ambiguous syntax (function call x new statement)");
        next(ls);
        if (ls->t.token == ')')
            args.k = VVOID;
        else
        {
            explist1(ls, &args);
            luaK_setcallreturns(fs, &args, LUA_MULTRET);
        }
        check_match(ls, ')', '(', line);
        break;
    case '{':
        constructor(ls, &args);
        break;
    case TK_STRING:
        codestring(ls, &args, ls->t.seminfo.ts);
        next(ls);
        break;
    case TK_WSTRING:
        codewstring(ls, &args, ls->t.seminfo.ts);
        next(ls);
        break;
    default:
        luaX_syntaxerror(ls, "function arguments expected");
    }
    int base = f->info;
    int nparams;
    if (args.k == VCALL)
        nparams = LUA_MULTRET;
    else
    {
        if (args.k != VVOID)
            luaK_exp2nextreg(fs, &args);
        // Registers between the function and freereg are the arguments: base 4 and freereg 7 give
        // two, encoded as B = 3. An open last call gives LUA_MULTRET instead, as the count is
        // known only at run time.
        nparams = fs->freereg - (base + 1);
    }
    init_exp(f, VCALL, luaK_codeABC(fs, OP_CALL, base, nparams + 1, 2));
    luaK_fixline(fs, line);
    fs->freereg = base + 1; // the call leaves one result unless changed
}

static void prefixexp(LexState* ls, expdesc* v)
{
    switch (ls->t.token)
    {
    case '(':
    {
        int line = ls->linenumber;
        next(ls);
        expr(ls, v);
        check_match(ls, ')', '(', line);
        // Turns the expression into a plain value: `(f())' yields exactly one result, and `(a) =
        // 1' fails the test in assignment.
        luaK_dischargevars(ls->fs, v);
        return;
    }
    case TK_NAME:
        singlevar(ls, v, 1);
        return;
    default:
        luaX_syntaxerror(ls, "unexpected symbol");
    }
}

// Applies suffixes from left to right, each turning v into the input of the next, so `a.b[1](x)'
// is two lookups and a call.
static void primaryexp(LexState* ls, expdesc* v)
{
    FuncState* fs = ls->fs;
    prefixexp(ls, v);
    for (;;)
    {
        switch (ls->t.token)
        {
        case '.':
            luaY_field(ls, v);
            break;
        case '[':
        {
            expdesc key;
            luaK_exp2anyreg(fs, v);
            luaY_index(ls, &key);
            luaK_indexed(fs, v, &key);
            break;
        }
        case ':':
        {
            expdesc key;
            next(ls);
            checkname(ls, &key);
            // Puts the method and then the object in consecutive registers, so funcargs counts the
            // object as the first argument.
            luaK_self(fs, v, &key);
            funcargs(ls, v);
            break;
        }
        case '(':
        case TK_STRING:
        case TK_WSTRING:
        case '{':
            // The function must go to the top of the stack, even if it is a local, because its
            // arguments have to follow it.
            luaK_exp2nextreg(fs, v);
            funcargs(ls, v);
            break;
        default:
            return;
        }
    }
}

static void simpleexp(LexState* ls, expdesc* v)
{
    switch (ls->t.token)
    {
    case TK_NUMBER:
        init_exp(v, VK, luaK_numberK(ls->fs, ls->t.seminfo.r));
        next(ls);
        break;
    case TK_STRING:
        codestring(ls, v, ls->t.seminfo.ts);
        next(ls);
        break;
    case TK_WSTRING:
        codewstring(ls, v, ls->t.seminfo.ts);
        next(ls);
        break;
    case TK_NIL:
        init_exp(v, VNIL, 0);
        next(ls);
        break;
    case TK_TRUE:
        init_exp(v, VTRUE, 0);
        next(ls);
        break;
    case TK_FALSE:
        init_exp(v, VFALSE, 0);
        next(ls);
        break;
    case '{':
        constructor(ls, v);
        break;
    case TK_FUNCTION:
        next(ls);
        body(ls, v, 0, ls->linenumber);
        break;
    default:
        primaryexp(ls, v);
        break;
    }
}

static UnOpr getunopr(int op)
{
    switch (op)
    {
    case TK_NOT:
        return OPR_NOT;
    case '-':
        return OPR_MINUS;
    default:
        return OPR_NOUNOPR;
    }
}

static BinOpr getbinopr(int op)
{
    switch (op)
    {
    case '+':
        return OPR_ADD;
    case '-':
        return OPR_SUB;
    case '*':
        return OPR_MULT;
    case '/':
        return OPR_DIV;
    case '&':
        return OPR_BAND;
    case '|':
        return OPR_BOR;
    case TK_SHL:
        return OPR_SHL;
    case TK_SHR:
        return OPR_SHR;
    case '^':
        return OPR_POW;
    case TK_CONCAT:
        return OPR_CONCAT;
    case TK_NE:
        return OPR_NE;
    case TK_EQ:
        return OPR_EQ;
    case '<':
        return OPR_LT;
    case TK_LE:
        return OPR_LE;
    case '>':
        return OPR_GT;
    case TK_GE:
        return OPR_GE;
    case TK_AND:
        return OPR_AND;
    case TK_OR:
        return OPR_OR;
    default:
        return OPR_NOBINOPR;
    }
}

// Indexed by BinOpr, so the rows must keep the order of that enum. A left value above the right
// one makes an operator right associative: in `a .. b .. c' the inner call has limit 4, and the
// next `..' with 5 is taken there. With equal values, as in `a - b - c', the inner call stops and
// the operator groups to the left.
static const struct
{
    lu_byte left;
    lu_byte right;
} priority[] = {
    {6, 6},  {6, 6}, {7, 7}, {7, 7},                 // + - * /
    {8, 8},  {8, 8}, {8, 8}, {8, 8},                 // & | << >>
    {10, 9}, {5, 4},                                 // ^ ..
    {3, 3},  {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}, // ~= == < <= > >=
    {2, 2},  {1, 1}                                  // and or
};

// Bounds the recursion of subexpr and chunk, so that deeply nested source ends in a syntax error
// and does not exhaust the C stack.
static void enterlevel(LexState* ls)
{
    if (++ls->nestlevel > LUA_MAXPARSERLEVEL)
        luaX_syntaxerror(ls, "too many syntax levels");
}

#define leavelevel(ls) ((ls)->nestlevel--)

// subexpr -> (simpleexp | unop subexpr) { binop subexpr }, for operators binding
// tighter than limit.
static BinOpr subexpr(LexState* ls, expdesc* v, int limit)
{
    enterlevel(ls);
    UnOpr uop = getunopr(ls->t.token);
    if (uop != OPR_NOUNOPR)
    {
        next(ls);
        // With limit 8 only `^' (10) is taken into the operand, so `-a^b' is -(a^b), while `-a *
        // b' is (-a) * b. The operator returned is not needed, as the current token still holds
        // it.
        subexpr(ls, v, UNARY_PRIORITY);
        luaK_prefix(ls->fs, uop, v);
    }
    else
        simpleexp(ls, v);
    BinOpr op = getbinopr(ls->t.token);
    // For `2 + 3 * 4' the right operand of `+' is read with limit 6; `*' has 7, so that call takes
    // 3 * 4 first. OPR_NOBINOPR must be tested before it could index the table.
    while (op != OPR_NOBINOPR && int(priority[op].left) > limit)
    {
        expdesc v2;
        next(ls);
        // Has to run before the right operand is compiled: `and' and `or' need their jump here,
        // and other operators must fix the left value first.
        luaK_infix(ls->fs, op, v);
        BinOpr nextop = subexpr(ls, &v2, int(priority[op].right));
        luaK_posfix(ls->fs, op, v, &v2);
        op = nextop;
    }
    leavelevel(ls);
    return op;
}

static void expr(LexState* ls, expdesc* v)
{
    subexpr(ls, v, -1);
}

// Statements.

static int block_follow(int token)
{
    switch (token)
    {
    case TK_ELSE:
    case TK_ELSEIF:
    case TK_END:
    case TK_UNTIL:
    case TK_EOS:
        return 1;
    default:
        return 0;
    }
}

static void block(LexState* ls)
{
    FuncState* fs = ls->fs;
    BlockCnt bl;
    enterblock(fs, &bl, 0);
    chunk(ls);
    leaveblock(fs);
}

// A local assigned in a multiple assignment after being used as a table or key is copied
// first, so the earlier targets see the old value.
static void check_conflict(LexState* ls, LHS_assign* lh, expdesc* v)
{
    FuncState* fs = ls->fs;
    int extra = fs->freereg;
    int conflict = 0;
    for (; lh; lh = lh->prev)
    {
        if (lh->v.k == VINDEXED)
        {
            if (lh->v.info == v->info)
            {
                conflict = 1;
                lh->v.info = extra;
            }
            if (lh->v.aux == v->info)
            {
                conflict = 1;
                lh->v.aux = extra;
            }
        }
    }
    if (conflict)
    {
        luaK_codeABC(fs, OP_MOVE, fs->freereg, v->info, 0);
        luaK_reserveregs(fs, 1);
    }
}

// Recurses once per target, evaluates the values at the innermost level and stores them while
// unwinding, from the last target to the first. In `a, b = 1, 2' the inner level stores 2 into b,
// then the outer one stores 1 into a.
static void assignment(LexState* ls, LHS_assign* lh, int nvars)
{
    expdesc e;
    // Relies on the order of expkind: the assignable kinds lie between VLOCAL and VINDEXED, so a
    // call or constant is refused.
    check_condition(ls, VLOCAL <= lh->v.k && lh->v.k <= VINDEXED, "syntax error");
    if (testnext(ls, ','))
    {
        LHS_assign nv;
        nv.prev = lh;
        primaryexp(ls, &nv.v);
        if (nv.v.k == VLOCAL)
            check_conflict(ls, lh, &nv.v);
        assignment(ls, &nv, nvars + 1);
    }
    else
    {
        check(ls, '=');
        int nexps = explist1(ls, &e);
        if (nexps != nvars)
        {
            adjust_assign(ls, nvars, nexps, &e);
            if (nexps > nvars)
                ls->fs->freereg -= nexps - nvars; // drop the extra values
        }
        else
        {
            // With equal counts the last value is stored straight from its open form, without
            // passing through the stack top first.
            luaK_setcallreturns(ls->fs, &e, 1);
            luaK_storevar(ls->fs, &lh->v, &e);
            return;
        }
    }
    // The value for this target is on the stack top. Each level reads the same place, so
    // luaK_storevar has to release the register it has stored.
    init_exp(&e, VNONRELOC, ls->fs->freereg - 1);
    luaK_storevar(ls->fs, &lh->v, &e);
}

// Emits code that falls through when the condition holds. The jumps for a false one are left in
// v->f, and the caller must patch them.
static void cond(LexState* ls, expdesc* v)
{
    expr(ls, v);
    if (v->k == VNIL)
        v->k = VFALSE; // all falses are equal here
    luaK_goiftrue(ls->fs, v);
    luaK_patchtohere(ls->fs, v->t);
}

// The loop number that may follow `break' or `continue'; 1 when none is given.
static int looplevel(LexState* ls)
{
    // A number cannot begin a statement, so one that follows the keyword is always the level.
    if (ls->t.token != TK_NUMBER)
        return 1;
    lua_Number n = ls->t.seminfo.r;
    if (std::floor(n) != n)
        luaX_syntaxerror(ls, "loop block number must be integer");
    if (n < 1 || n > MAXLOOPLEVEL)
        luaX_syntaxerror(ls, "loop block number out of range");
    next(ls);
    return int(n);
}

// Finds the n-th enclosing loop block; tells whether a block on the way holds a
// captured local.
static BlockCnt* findloop(FuncState* fs, int n, int* upval)
{
    *upval = 0;
    // For `break 2' in an `if' inside two loops, the `if' block only adds its flag, the inner loop
    // lowers n to 1 and adds its flag, and the outer one brings n to 0. The flag of the loop found
    // is left out: locals of its body belong to the block nested in it.
    for (BlockCnt* bl = fs->bl; bl != nullptr; bl = bl->previous)
    {
        if (bl->isloop && --n == 0)
            return bl;
        *upval |= bl->upval;
    }
    return nullptr;
}

static void breakstat(LexState* ls)
{
    FuncState* fs = ls->fs;
    next(ls);
    int upval;
    BlockCnt* bl = findloop(fs, looplevel(ls), &upval);
    if (bl == nullptr)
        luaX_syntaxerror(ls, "no loop to break");
    // The jump skips the OP_CLOSE at the end of the inner blocks, so captured locals are closed
    // here, from the first register of the loop's body.
    if (upval)
        luaK_codeABC(fs, OP_CLOSE, bl->nactvar, 0, 0);
    // The target is not known yet; the jump joins a list that leaveblock patches.
    luaK_concat(fs, &bl->breaklist, luaK_jump(fs));
}

// `continue' closes the captured locals of the iteration it leaves, as the end of the
// loop body does, so a closure made in this iteration keeps its own values.
static void continuestat(LexState* ls)
{
    FuncState* fs = ls->fs;
    next(ls);
    int upval;
    BlockCnt* bl = findloop(fs, looplevel(ls), &upval);
    if (bl == nullptr)
        luaX_syntaxerror(ls, "no loop to continue");
    if (upval)
        luaK_codeABC(fs, OP_CLOSE, bl->nactvar, 0, 0);
    luaK_concat(fs, &bl->continuelist, luaK_jump(fs));
}

// The condition is compiled first, then moved after the body, so each iteration runs
// one conditional jump.
static void whilestat(LexState* ls, int line)
{
    Instruction codeexp[MAXEXPWHILE + EXTRAEXP];
    FuncState* fs = ls->fs;
    expdesc v;
    BlockCnt bl;
    next(ls);
    // On entry this jumps over the body to the condition, which is emitted behind it.
    int whileinit = luaK_jump(fs);
    int expinit = luaK_getlabel(fs);
    expr(ls, &v);
    if (v.k == VK)
        v.k = VTRUE; // all trues are equal here
    int lineexp = ls->linenumber;
    luaK_goiffalse(fs, &v);
    // Jumps waiting for the next instruction mean a false condition. They are moved to the exit
    // list, because the rewind below puts the body at that place.
    luaK_concat(fs, &v.f, fs->jpc);
    fs->jpc = NO_JUMP;
    int sizeexp = fs->pc - expinit;
    // Has to come before the copy, as codeexp has a fixed size.
    if (sizeexp > MAXEXPWHILE)
        luaX_syntaxerror(ls, "`while' condition too complex");
    for (int i = 0; i < sizeexp; i++)
        codeexp[i] = fs->f->code[expinit + i];
    fs->pc = expinit; // the condition comes back after the body
    enterblock(fs, &bl, 1);
    check(ls, TK_DO);
    int blockinit = luaK_getlabel(fs);
    block(ls);
    // Both the first entry and each `continue' arrive at the condition, so these are patched just
    // before it is emitted again.
    luaK_patchtohere(fs, whileinit);
    luaK_patchtohere(fs, bl.continuelist);
    // The list heads are absolute positions and move with the code: a condition first compiled at
    // 5 and now placed at 15 adds 10. Links inside the copied code are relative and stay valid.
    // This must be done before the copy advances pc.
    if (v.t != NO_JUMP)
        v.t += fs->pc - expinit;
    if (v.f != NO_JUMP)
        v.f += fs->pc - expinit;
    for (int i = 0; i < sizeexp; i++)
        luaK_code(fs, codeexp[i], lineexp);
    check_match(ls, TK_END, TK_WHILE, line);
    leaveblock(fs);
    luaK_patchlist(fs, v.t, blockinit); // true conditions go back into the loop
    // Follows leaveblock, so a false condition and the breaks leave at the same place.
    luaK_patchtohere(fs, v.f);
}

// The body has a block of its own within the loop block, so its locals are closed and out of scope
// before the condition; `until' cannot name them. A false condition jumps back to the start.
static void repeatstat(LexState* ls, int line)
{
    FuncState* fs = ls->fs;
    int repeat_init = luaK_getlabel(fs);
    expdesc v;
    BlockCnt bl;
    enterblock(fs, &bl, 1);
    next(ls);
    block(ls);
    check_match(ls, TK_UNTIL, TK_REPEAT, line);
    luaK_patchtohere(fs, bl.continuelist);
    cond(ls, &v);
    luaK_patchlist(fs, v.f, repeat_init);
    leaveblock(fs);
}

static int exp1(LexState* ls)
{
    expdesc e;
    expr(ls, &e);
    int k = e.k;
    luaK_exp2nextreg(ls->fs, &e);
    return k;
}

// Shared by both kinds of `for'. The control variables become active before the loop block is
// entered, so they belong to the block opened in forstat and survive `continue' and the end of an
// iteration.
static void forbody(LexState* ls, int base, int line, int nvars, int isnum)
{
    BlockCnt bl;
    FuncState* fs = ls->fs;
    adjustlocalvars(ls, nvars);
    check(ls, TK_DO);
    enterblock(fs, &bl, 1);
    int prep = luaK_getlabel(fs);
    block(ls);
    // prep - 1 is the jump or OP_TFORPREP that the caller emitted last; it enters the loop at its
    // closing instruction, which decides whether the body runs at all. No code may be emitted
    // between the two.
    luaK_patchtohere(fs, prep - 1);
    luaK_patchtohere(fs, bl.continuelist);
    // FORLOOP holds its own jump distance, patched below. TFORLOOP has no room for one and is
    // followed by a separate jump. Its C counts the variables after the first: `for k, v in' has
    // nvars 4 and C 1.
    int endfor = isnum ? luaK_codeAsBx(fs, OP_FORLOOP, base, NO_JUMP)
                       : luaK_codeABC(fs, OP_TFORLOOP, base, 0, nvars - 3);
    luaK_fixline(fs, line); // the loop instruction belongs to the `for' line
    luaK_patchlist(fs, isnum ? endfor : luaK_jump(fs), prep);
    leaveblock(fs);
}

// Uses three consecutive registers from base: the variable, the limit and the step.
static void fornum(LexState* ls, LString* varname, int line)
{
    FuncState* fs = ls->fs;
    int base = fs->freereg;
    new_localvar(ls, varname, 0);
    // Names with parentheses cannot be written as identifiers, so no script can reach the hidden
    // locals.
    new_localvar(ls, luaS_newliteral(ls->L, "(for limit)"), 1);
    new_localvar(ls, luaS_newliteral(ls->L, "(for step)"), 2);
    check(ls, '=');
    exp1(ls); // initial value
    check(ls, ',');
    exp1(ls); // limit
    if (testnext(ls, ','))
        exp1(ls); // step
    else
    {
        luaK_codeABx(fs, OP_LOADK, fs->freereg, unsigned(luaK_numberK(fs, 1)));
        luaK_reserveregs(fs, 1);
    }
    // FORLOOP adds the step before it tests, so the start is lowered by one step first: `for i =
    // 1, 10' begins at 0, and the first pass makes it 1.
    luaK_codeABC(fs, OP_SUB, fs->freereg - 3, fs->freereg - 3, fs->freereg - 1);
    luaK_jump(fs);
    forbody(ls, base, line, 3, 1);
}

// Lays out the generator, the state and the named variables in consecutive registers from base.
static void forlist(LexState* ls, LString* indexname)
{
    FuncState* fs = ls->fs;
    expdesc e;
    int nvars = 0;
    int base = fs->freereg;
    new_localvar(ls, luaS_newliteral(ls->L, "(for generator)"), nvars++);
    new_localvar(ls, luaS_newliteral(ls->L, "(for state)"), nvars++);
    new_localvar(ls, indexname, nvars++);
    while (testnext(ls, ','))
        new_localvar(ls, str_checkname(ls), nvars++);
    check(ls, TK_IN);
    int line = ls->linenumber;
    // The list is fitted to all variables, hidden ones included: in `for k, v in pairs(t)' the
    // call is set to four results, which fill the generator, the state, k and v.
    adjust_assign(ls, nvars, explist1(ls, &e), &e);
    luaK_checkstack(fs, 3); // room to call the generator
    luaK_codeAsBx(fs, OP_TFORPREP, base, NO_JUMP);
    forbody(ls, base, line, nvars, 0);
}

static void forstat(LexState* ls, int line)
{
    FuncState* fs = ls->fs;
    BlockCnt bl;
    enterblock(fs, &bl, 0); // scope of the control variables
    next(ls);
    LString* varname = str_checkname(ls);
    switch (ls->t.token)
    {
    case '=':
        fornum(ls, varname, line);
        break;
    case ',':
    case TK_IN:
        forlist(ls, varname);
        break;
    default:
        luaX_syntaxerror(ls, "`=' or `in' expected");
    }
    check_match(ls, TK_END, TK_FOR, line);
    leaveblock(fs);
}

static void test_then_block(LexState* ls, expdesc* v)
{
    next(ls); // IF or ELSEIF
    cond(ls, v);
    check(ls, TK_THEN);
    block(ls);
}

// Each branch except the last ends with a jump to the end, collected in escapelist, and a failed
// test goes on to the next branch. Without an `else', the last test's false jumps join the same
// list.
static void ifstat(LexState* ls, int line)
{
    FuncState* fs = ls->fs;
    expdesc v;
    int escapelist = NO_JUMP;
    test_then_block(ls, &v);
    while (ls->t.token == TK_ELSEIF)
    {
        luaK_concat(fs, &escapelist, luaK_jump(fs));
        luaK_patchtohere(fs, v.f);
        test_then_block(ls, &v);
    }
    if (ls->t.token == TK_ELSE)
    {
        luaK_concat(fs, &escapelist, luaK_jump(fs));
        luaK_patchtohere(fs, v.f);
        next(ls);
        block(ls);
    }
    else
        luaK_concat(fs, &escapelist, v.f);
    luaK_patchtohere(fs, escapelist);
    check_match(ls, TK_END, TK_IF, line);
}

static void localfunc(LexState* ls)
{
    expdesc v, b;
    FuncState* fs = ls->fs;
    new_localvar(ls, str_checkname(ls), 0);
    // The local gets its register and becomes active before the body is compiled, so the function
    // can refer to itself as an upvalue.
    init_exp(&v, VLOCAL, fs->freereg);
    luaK_reserveregs(fs, 1);
    adjustlocalvars(ls, 1);
    body(ls, &b, 0, ls->linenumber);
    luaK_storevar(fs, &v, &b);
    getlocvar(fs, fs->nactvar - 1).startpc = fs->pc; // debug information sees it from here
}

static void localstat(LexState* ls)
{
    int nvars = 0;
    int nexps;
    expdesc e;
    do
        new_localvar(ls, str_checkname(ls), nvars++);
    while (testnext(ls, ','));
    if (testnext(ls, '='))
        nexps = explist1(ls, &e);
    else
    {
        // Setting k is enough, as adjust_assign uses no other field of a VVOID expression.
        e.k = VVOID;
        nexps = 0;
    }
    adjust_assign(ls, nvars, nexps, &e);
    // Done after the values are compiled, so in `local x = x' the right side still means the outer
    // x.
    adjustlocalvars(ls, nvars);
}

// Reads `a.b.c' or `a.b:c' and leaves the last field as the assignment target. Only the colon form
// returns 1, and nothing may follow its name.
static int funcname(LexState* ls, expdesc* v)
{
    int needself = 0;
    singlevar(ls, v, 1);
    while (ls->t.token == '.')
        luaY_field(ls, v);
    if (ls->t.token == ':')
    {
        needself = 1;
        luaY_field(ls, v);
    }
    return needself;
}

static void funcstat(LexState* ls, int line)
{
    expdesc v, b;
    next(ls);
    int needself = funcname(ls, &v);
    body(ls, &b, needself, line);
    luaK_storevar(ls->fs, &v, &b);
    // The store is emitted after `end' has been read; it is given the line where the function
    // begins.
    luaK_fixline(ls->fs, line);
}

// An expression that does not end in a call must be the first target of an assignment, and
// assignment rejects whatever cannot be one.
static void exprstat(LexState* ls)
{
    FuncState* fs = ls->fs;
    LHS_assign v;
    primaryexp(ls, &v.v);
    if (v.v.k == VCALL)
        luaK_setcallreturns(fs, &v.v, 0); // a call statement keeps no results
    else
    {
        v.prev = nullptr;
        assignment(ls, &v, 1);
    }
}

static void retstat(LexState* ls)
{
    FuncState* fs = ls->fs;
    expdesc e;
    int first, nret;
    next(ls);
    if (block_follow(ls->t.token) || ls->t.token == ';')
        first = nret = 0;
    else
    {
        nret = explist1(ls, &e);
        if (e.k == VCALL)
        {
            // The call's results stay open and start right above the locals. A call that is the
            // only value also becomes a tail call; in `return a, f()' it stays an ordinary one.
            luaK_setcallreturns(fs, &e, LUA_MULTRET);
            if (nret == 1)
                SET_OPCODE(getcode(fs, &e), OP_TAILCALL);
            first = fs->nactvar;
            nret = LUA_MULTRET;
        }
        else if (nret == 1)
            first = luaK_exp2anyreg(fs, &e);
        else
        {
            luaK_exp2nextreg(fs, &e); // the values must be consecutive
            first = fs->nactvar;
        }
    }
    // B is the count plus one: 1 for a bare return, 3 for two values and 0 for an open list. A
    // single value may be returned from the register it is in, so a local needs no copy.
    luaK_codeABC(fs, OP_RETURN, first, nret + 1, 0);
}

// Returns 1 for the statements that must end their block.
static int statement(LexState* ls)
{
    // Taken before any token is consumed, so errors about a missing `end' can name the line where
    // the statement began.
    int line = ls->linenumber;
    switch (ls->t.token)
    {
    case TK_IF:
        ifstat(ls, line);
        return 0;
    case TK_WHILE:
        whilestat(ls, line);
        return 0;
    case TK_DO:
        next(ls);
        block(ls);
        check_match(ls, TK_END, TK_DO, line);
        return 0;
    case TK_FOR:
        forstat(ls, line);
        return 0;
    case TK_REPEAT:
        repeatstat(ls, line);
        return 0;
    case TK_FUNCTION:
        funcstat(ls, line);
        return 0;
    case TK_LOCAL:
        next(ls);
        if (testnext(ls, TK_FUNCTION))
            localfunc(ls);
        else
            localstat(ls);
        return 0;
    case TK_RETURN:
        retstat(ls);
        return 1;
    case TK_BREAK:
        breakstat(ls);
        return 1;
    case TK_CONTINUE:
        continuestat(ls);
        return 1;
    default:
        exprstat(ls);
        return 0;
    }
}

// Stops at a token that closes a block without consuming it; the caller checks that it is the
// right one. After `return', `break' or `continue' the loop ends too, so a statement behind them
// fails in that check.
static void chunk(LexState* ls)
{
    int islast = 0;
    enterlevel(ls);
    while (!islast && !block_follow(ls->t.token))
    {
        islast = statement(ls);
        testnext(ls, ';');
        // Drops the statement's temporaries but keeps the registers of locals it has declared, as
        // nactvar already counts them.
        ls->fs->freereg = ls->fs->nactvar;
    }
    leavelevel(ls);
}
