// Calls, returns, errors and coroutines. Errors unwind as a private exception type that
// only the recovery points of this file catch.
#include "lua/calls.h"

#include "lua/chunk.h"
#include "lua/debuginfo.h"
#include "lua/functions.h"
#include "lua/gc.h"
#include "lua/memory.h"
#include "lua/metamethods.h"
#include "lua/parser.h"
#include "lua/strings.h"
#include "lua/table.h"
#include "lua/vm.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

// Runs functions on a lua_State and recovers from their errors. luaD_precall opens a CallInfo for
// the callee, luaV_execute interprets it if it is a Lua function, and luaD_poscall closes the
// frame. Errors go from luaD_throw to the recovery point in L->errorJmp, set by
// luaD_rawrunprotected, whose callers then repair the thread. The stack and CallInfo arrays can
// move when they grow, so positions are carried across such calls as savestack or saveci offsets.
// Coroutines use the same frames: lua_yield marks one and lua_resume continues it.
struct lua_longjmp
{
    // The enclosing recovery point, put back into L->errorJmp when this one ends.
    lua_longjmp* previous;
    int status;
};

namespace
{
// The unwinding carrier; never visible outside the runtime. It names the recovery point
// it is meant for: an error raised on one thread from code running in another (a native
// of a coroutine touching the main state) passes the other thread's recovery points by.
struct LuaUnwind
{
    lua_longjmp* target;
};
} // namespace

// For syntax and run-time errors the value is read from L->top - 1, so L->top must still be where
// the error left it when this is called.
static void seterrorobj(lua_State* L, int errcode, StkId oldtop)
{
    switch (errcode)
    {
    case LUA_ERRMEM:
        setsvalue(oldtop, luaS_newliteral(L, MEMERRMSG));
        break;
    case LUA_ERRERR:
        setsvalue(oldtop, luaS_newliteral(L, "error in error handling"));
        break;
    case LUA_ERRSYNTAX:
    case LUA_ERRRUN:
        setobj(oldtop, L->top - 1);
        break;
    }
    L->top = oldtop + 1;
}

// An error outside any protected call: report it, let the panic function see it, and end.
[[noreturn]] static void unprotected_error(lua_State* L, int errcode)
{
    const char* msg = "(error object is not a string)";
    if (errcode == LUA_ERRMEM)
        msg = MEMERRMSG;
    else if (errcode == LUA_ERRERR)
        msg = "error in error handling";
    else if (L->top > L->base && ttisstring(L->top - 1))
        msg = svalue(L->top - 1);
    fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", msg);
    fflush(stderr);
    if (G(L)->panic)
        G(L)->panic(L);
    exit(EXIT_FAILURE);
}

void luaD_throw(lua_State* L, int errcode)
{
    if (L->errorJmp)
    {
        // The status travels in the recovery record; the exception only carries the pointer that
        // identifies it.
        L->errorJmp->status = errcode;
        throw LuaUnwind{L->errorJmp};
    }
    unprotected_error(L, errcode);
}

// Returns 0 when f returns normally. Only L->errorJmp is restored here; stack, call info and
// counters stay as the error left them, for the caller to repair.
int luaD_rawrunprotected(lua_State* L, Pfunc f, void* ud)
{
    lua_longjmp lj;
    lj.status = 0;
    lj.previous = L->errorJmp;
    L->errorJmp = &lj;
    try
    {
        f(L, ud);
    }
    catch (const LuaUnwind& e)
    {
        if (e.target != &lj)
        {
            // lj dies with this C frame, so it is unlinked even when the error belongs to another
            // thread; otherwise L->errorJmp would dangle.
            L->errorJmp = lj.previous;
            throw;
        }
        if (lj.status == 0)
            lj.status = LUA_ERRRUN;
    }
    catch (const std::bad_alloc&)
    {
        // The libraries' own buffers fail this way; to the script it is the
        // same memory error as a refused block of the runtime.
        luaM_noterefusal();
        lj.status = LUA_ERRMEM;
    }
    catch (const std::length_error&)
    {
        lj.status = LUA_ERRMEM;
    }
    L->errorJmp = lj.previous;
    return lj.status;
}

// Undoes the growth an overflow caused. Once the frames in use fit again, the CallInfo array
// shrinks back to LUA_MAXCALLS; left larger, the next overflow would hit growCI's LUA_ERRERR
// branch instead of reporting "stack overflow".
static void restore_stack_limit(lua_State* L)
{
    L->stack_last = L->stack + (L->stacksize - EXTRA_STACK) - 1;
    if (L->size_ci > LUA_MAXCALLS)
    {
        int inuse = int(L->ci - L->base_ci);
        if (inuse + 1 < LUA_MAXCALLS)
            luaD_reallocCI(L, LUA_MAXCALLS);
    }
}

// Turns each stored pointer into an offset from the old block and rebases it on the new one. Local
// StkId variables in callers are not covered and must be saved as offsets.
static void correctstack(lua_State* L, TObject* oldstack)
{
    L->top = (L->top - oldstack) + L->stack;
    for (GCObject* up = L->openupval; up != nullptr; up = up->gch.next)
        gcotouv(up)->v = (gcotouv(up)->v - oldstack) + L->stack;
    for (CallInfo* ci = L->base_ci; ci <= L->ci; ci++)
    {
        ci->top = (ci->top - oldstack) + L->stack;
        ci->base = (ci->base - oldstack) + L->stack;
    }
    L->base = L->ci->base;
}

void luaD_reallocstack(lua_State* L, int newsize)
{
    TObject* oldstack = L->stack;
    // With newsize 100 the block has 101 + EXTRA_STACK slots and stack_last points at slot 100,
    // leaving the extra slots beyond the limit.
    int realsize = newsize + 1 + EXTRA_STACK;
    luaM_reallocvector(L, L->stack, L->stacksize, realsize, TObject);
    for (int i = L->stacksize; i < realsize; i++)
        setnilvalue(L->stack + i);
    L->stacksize = realsize;
    L->stack_last = L->stack + newsize;
    correctstack(L, oldstack);
}

void luaD_reallocCI(lua_State* L, int newsize)
{
    CallInfo* oldci = L->base_ci;
    luaM_reallocvector(L, L->base_ci, L->size_ci, newsize, CallInfo);
    // The size is kept in an unsigned short, so newsize must fit in one.
    L->size_ci = (unsigned short)newsize;
    L->ci = (L->ci - oldci) + L->base_ci;
    L->end_ci = L->base_ci + L->size_ci;
}

// Doubles the stack when n fits in its current size, else adds n.
void luaD_growstack(lua_State* L, int n)
{
    if (n <= L->stacksize)
        luaD_reallocstack(L, 2 * L->stacksize);
    else
        luaD_reallocstack(L, L->stacksize + n + EXTRA_STACK);
}

// The array is enlarged before "stack overflow" is raised, which leaves frames for handling that
// error. Filling those as well ends in LUA_ERRERR.
static void growCI(lua_State* L)
{
    if (L->size_ci > LUA_MAXCALLS) // overflow while handling overflow
        luaD_throw(L, LUA_ERRERR);
    luaD_reallocCI(L, 2 * L->size_ci);
    if (L->size_ci > LUA_MAXCALLS)
        luaG_runerror(L, "stack overflow");
}

static inline CallInfo* next_ci(lua_State* L)
{
    if (L->ci + 1 == L->end_ci)
        growCI(L);
    return ++L->ci;
}

// Missing parameters become nil; the extra arguments move into the hidden `arg' table.
static void adjust_varargs(lua_State* L, int nfixargs, StkId base)
{
    int actual = int(L->top - base);
    if (actual < nfixargs)
    {
        // This can move the stack and leave base stale, so the count is taken beforehand and the
        // rest works from L->top.
        luaD_checkstack(L, nfixargs - actual);
        for (; actual < nfixargs; actual++)
            setnilvalue(L->top++);
    }
    actual -= nfixargs;
    // With 2 fixed parameters and 5 arguments, actual is 3: arguments 3 to 5 become entries 1 to
    // 3, n is 3, and the table takes the third argument's slot. With too few arguments the table
    // holds only n = 0.
    Table* htab = luaH_new(L, actual, 1);
    for (int i = 0; i < actual; i++)
        setobj(luaH_setnum(L, htab, i + 1), L->top - actual + i);
    setnvalue(luaH_setstr(L, htab, luaS_newliteral(L, "n")), lua_Number(actual));
    L->top -= actual;
    sethvalue(L->top, htab);
    incr_top(L);
}

// A call f(a, b) on a non-function turns the slots f, a, b into tm, f, a, b, so the called object
// becomes the metamethod's first argument.
static StkId tryfuncTM(lua_State* L, StkId func)
{
    const TObject* tm = luaT_gettmbyobj(L, func, TM_CALL);
    ptrdiff_t funcr = savestack(L, func);
    if (!ttisfunction(tm))
        luaG_typeerror(L, func, "call");
    // open a hole below the arguments for the metamethod
    for (StkId p = L->top; p > func; p--)
        setobj(p, p - 1);
    incr_top(L);
    func = restorestack(L, funcr);
    setobj(func, tm);
    return func;
}

// Arguments lie between func and L->top. PCRLUA means the frame is ready but the caller must still
// run luaV_execute; PCRC means the C function has finished and its results are in place.
int luaD_precall(lua_State* L, StkId func, int nresults)
{
    if (!ttisfunction(func))
        func = tryfuncTM(L, func);
    Closure* cl = clvalue(func);
    if (!cl->c.isC)
    {
        Proto* p = cl->l.p;
        ptrdiff_t funcr = savestack(L, func);
        luaD_checkstack(L, p->maxstacksize);
        func = restorestack(L, funcr);
        StkId base = func + 1;
        if (p->is_vararg)
            adjust_varargs(L, p->numparams, base);
        CallInfo* ci = next_ci(L);
        L->base = ci->base = restorestack(L, funcr) + 1;
        ci->top = L->base + p->maxstacksize;
        ci->savedpc = p->code;
        ci->tailcalls = 0;
        ci->state = CI_SAVEDPC;
        ci->nresults = nresults;
        StkId st = L->top;
        // Registers above the arguments start as nil instead of holding leftovers of earlier
        // calls.
        while (st < ci->top)
            setnilvalue(st++);
        L->top = ci->top;
        return PCRLUA;
    }
    ptrdiff_t funcr = savestack(L, func);
    luaD_checkstack(L, LUA_MINSTACK);
    CallInfo* ci = next_ci(L);
    L->base = ci->base = restorestack(L, funcr) + 1;
    ci->top = L->top + LUA_MINSTACK;
    ci->state = CI_C;
    ci->nresults = nresults;
    ci->tailcalls = 0;
    int n = (*clvalue(L->base - 1)->c.f)(L);
    // A negative count comes from lua_yield. The frame stays open so that resume can finish it
    // later with luaD_poscall.
    if (n < 0)
        return PCRYIELD;
    luaD_poscall(L, nresults, L->top - n);
    return PCRC;
}

void luaD_poscall(lua_State* L, int wanted, StkId firstResult)
{
    StkId res = L->base - 1; // results go where the function was
    L->ci--;
    L->base = L->ci->base;
    // Wanting 3 with 2 results copies two and adds one nil. A negative count, LUA_MULTRET, never
    // reaches 0, so everything up to L->top is copied and no nil is added.
    while (wanted != 0 && firstResult < L->top)
    {
        setobj(res++, firstResult++);
        wanted--;
    }
    while (wanted-- > 0)
        setnilvalue(res++);
    L->top = res;
}

void luaD_call(lua_State* L, StkId func, int nResults)
{
    // An error skips the decrement below; luaD_pcall restores the saved count and lua_resume
    // resets it to zero.
    if (++L->nCcalls >= LUA_MAXCCALLS)
    {
        // Only the call that exactly reaches the limit gets the ordinary error, so its handler can
        // still make calls. Were the limit 200, calls 201 to 224 would pass and 225 would raise
        // LUA_ERRERR.
        if (L->nCcalls == LUA_MAXCCALLS)
            luaG_runerror(L, "C stack overflow");
        else if (L->nCcalls >= LUA_MAXCCALLS + (LUA_MAXCCALLS >> 3))
            luaD_throw(L, LUA_ERRERR);
    }
    if (luaD_precall(L, func, nResults) == PCRLUA)
        luaV_execute(L);
    L->nCcalls--;
    luaC_checkGC(L);
}

int luaD_pcall(lua_State* L, Pfunc func, void* u, ptrdiff_t old_top, ptrdiff_t ef)
{
    unsigned short oldnCcalls = L->nCcalls;
    ptrdiff_t old_ci = saveci(L, L->ci);
    lu_byte old_allowhooks = L->allowhook;
    ptrdiff_t old_errfunc = L->errfunc;
    L->errfunc = ef;
    int status = luaD_rawrunprotected(L, func, u);
    if (status != 0)
    {
        StkId oldtop = restorestack(L, old_top);
        // Open upvalues from oldtop upward must take their values before the error object
        // overwrites that slot.
        luaF_close(L, oldtop);
        seterrorobj(L, status, oldtop);
        L->nCcalls = oldnCcalls;
        L->ci = restoreci(L, old_ci);
        L->base = L->ci->base;
        L->allowhook = old_allowhooks;
        restore_stack_limit(L);
    }
    L->errfunc = old_errfunc;
    return status;
}

// Coroutines.

static void resume(lua_State* L, void* ud)
{
    int nargs = *static_cast<int*>(ud);
    CallInfo* ci = L->ci;
    // At the base level the coroutine has not started: its function lies just below the nargs
    // arguments.
    if (ci == L->base_ci)
    {
        if (luaD_precall(L, L->top - (nargs + 1), LUA_MULTRET) != PCRLUA)
            return; // a C function ran (or yielded) to its end
    }
    else if (ci->state & CI_C)
    {
        // finish the interrupted call: the resume's arguments are the C function's results
        CallInfo* caller = ci - 1;
        int nresults = ci->nresults;
        ci->state &= ~CI_YIELD;
        luaD_poscall(L, nresults, L->top - nargs);
        // With a fixed result count the Lua caller expects its full frame again; with LUA_MULTRET,
        // L->top must keep marking the end of the results.
        if (nresults >= 0)
            L->top = caller->top;
        if (!isLua(L->ci))
            return;
    }
    else
        ci->state &= ~CI_YIELD;
    luaV_execute(L);
}

// The message replaces the arguments and is returned, not thrown, so the coroutine's frames stay
// untouched.
static int resume_error(lua_State* L, const char* msg)
{
    L->top = L->ci->base;
    setsvalue(L->top, luaS_new(L, msg));
    incr_top(L);
    return LUA_ERRRUN;
}

int lua_resume(lua_State* L, int nargs)
{
    CallInfo* ci = L->ci;
    if (ci == L->base_ci)
    {
        // A fresh coroutine holds its function plus the arguments. With 2 arguments and only 2
        // values on the stack there is no function left to start.
        if (nargs >= L->top - L->base)
            return resume_error(L, "cannot resume dead coroutine");
    }
    else if (!(ci->state & CI_YIELD))
        return resume_error(L, "cannot resume non-suspended coroutine");
    // resumes nest on the C stack, so their depth is bounded like nested C calls
    if (G(L)->nresumes >= LUA_MAXCCALLS)
        return resume_error(L, "C stack overflow");
    lu_byte old_allowhooks = L->allowhook;
    struct ResumeDepth // also undone when an error of another thread passes through
    {
        global_State* g;
        ~ResumeDepth() { g->nresumes--; }
    } depth{G(L)};
    G(L)->nresumes++;
    int status = luaD_rawrunprotected(L, resume, &nargs);
    if (status != 0)
    {
        // the coroutine is dead: only its error value stays
        L->ci = L->base_ci;
        L->base = L->ci->base;
        L->nCcalls = 0;
        luaF_close(L, L->base);
        seterrorobj(L, status, L->base);
        L->allowhook = old_allowhooks;
        restore_stack_limit(L);
    }
    return status;
}

int lua_yield(lua_State* L, int nresults)
{
    CallInfo* ci = L->ci;
    // luaD_call keeps this count above zero while it runs, and its C frame could not be re-entered
    // after a yield.
    if (L->nCcalls > 0)
        luaG_runerror(L, "attempt to yield across metamethod/C-call boundary");
    if (ci->state & CI_C)
    {
        if ((ci - 1)->state & CI_C)
            luaG_runerror(L, "cannot yield a C function");
        // Values below the yielded ones are dropped: with 3 on the stack and nresults 1, the third
        // moves to L->base and L->top becomes L->base + 1.
        if (L->top - nresults > L->base)
        {
            for (int i = 0; i < nresults; i++)
                setobj(L->base + i, L->top - nresults + i);
            L->top = L->base + nresults;
        }
    }
    ci->state |= CI_YIELD;
    // The C function must return this value, since luaD_precall recognises a yield by the negative
    // count.
    return -1;
}

// The protected parser.

struct SParser
{
    ZIO* z;
    Mbuffer buff;
    int bin;
};

static void f_parser(lua_State* L, void* ud)
{
    SParser* p = static_cast<SParser*>(ud);
    luaC_checkGC(L);
    Proto* tf;
    if (p->bin)
        tf = luaU_undump(L, p->z, &p->buff);
    else
    {
        // 0xFEFF is the Unicode byte order mark; its two bytes are consumed here so that the
        // parser does not see them.
        if (luaZ_lookahead16(p->z) == 0xFEFF)
        {
            zgetc(p->z);
            zgetc(p->z);
            p->z->wide = 1;
        }
        tf = luaY_parser(L, p->z, &p->buff);
    }
    Closure* cl = luaF_newLclosure(L, 0, gt(L));
    cl->l.p = tf;
    setclvalue(L->top, cl);
    incr_top(L);
}

int luaD_protectedparser(lua_State* L, ZIO* z, int bin)
{
    SParser p;
    p.z = z;
    p.bin = bin;
    // An empty buffer keeps the release below valid even if loading fails before the buffer is
    // used.
    p.buff.buffer = nullptr;
    p.buff.size = 0;
    lu_byte old_allowhooks = L->allowhook;
    ptrdiff_t oldtopr = savestack(L, L->top);
    int status = luaD_rawrunprotected(L, f_parser, &p);
    // Released here, not in f_parser, because an error would unwind past any cleanup there.
    luaM_free(L, p.buff.buffer, p.buff.size);
    if (status != 0)
    {
        StkId oldtop = restorestack(L, oldtopr);
        seterrorobj(L, status, oldtop);
        L->allowhook = old_allowhooks;
    }
    return status;
}
