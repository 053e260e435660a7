// Opening and closing states, and coroutine records.
#include "lua/state.h"

#include "lua/calls.h"
#include "lua/functions.h"
#include "lua/gc.h"
#include "lua/lexer.h"
#include "lua/memory.h"
#include "lua/metamethods.h"
#include "lua/strings.h"
#include "lua/table.h"

#include <cstring>

// Builds and tears down the runtime's states. lua_open allocates the main thread directly through
// the memory hook, parks a temporary global state on the C stack behind it and runs f_luaopen
// protected, which swaps in the real global state and fills it. Extra threads share that global
// state and get their own stack and call records here. Closing runs the pending finalisers first,
// then frees objects, strings, buffer and stack, and finally the global state and the main thread.
static void stack_init(lua_State* L1, lua_State* L)
{
    L1->stack = luaM_newvector(L, BASIC_STACK_SIZE + EXTRA_STACK, TObject);
    L1->stacksize = BASIC_STACK_SIZE + EXTRA_STACK;
    for (int i = 0; i < L1->stacksize; i++)
        setnilvalue(L1->stack + i);
    L1->top = L1->stack;
    // The EXTRA_STACK slots at the end stay above stack_last, so the last usable index is
    // BASIC_STACK_SIZE - 1.
    L1->stack_last = L1->stack + (L1->stacksize - EXTRA_STACK) - 1;
    L1->base_ci = luaM_newvector(L, BASIC_CI_SIZE, CallInfo);
    L1->ci = L1->base_ci;
    L1->ci->state = CI_C;
    L1->ci->savedpc = nullptr;
    L1->ci->tailcalls = 0;
    L1->ci->nresults = 0;
    // curr_func reads the slot below base, so even the base record needs one there.
    setnilvalue(L1->top++); // the base record's function entry
    L1->base = L1->ci->base = L1->top;
    L1->ci->top = L1->top + LUA_MINSTACK;
    L1->size_ci = BASIC_CI_SIZE;
    L1->end_ci = L1->base_ci + L1->size_ci;
}

static void freestack(lua_State* L, lua_State* L1)
{
    luaM_freearray(L, L1->base_ci, L1->size_ci, CallInfo);
    luaM_freearray(L, L1->stack, L1->stacksize, TObject);
}

// Nulls and zero sizes let close_state or the collector handle a thread whose stack was not
// allocated yet.
static void preinit_state(lua_State* L)
{
    L->stack = nullptr;
    L->stacksize = 0;
    L->errorJmp = nullptr;
    L->allowhook = 1;
    L->alloctag = 0;
    L->openupval = nullptr;
    L->size_ci = 0;
    L->nCcalls = 0;
    L->base_ci = L->ci = nullptr;
    L->end_ci = nullptr;
    L->top = L->base = L->stack_last = nullptr;
    L->errfunc = 0;
    L->gclist = nullptr;
    setnilvalue(gt(L));
}

static int default_panic(lua_State*)
{
    return 0;
}

// Needs defaultmeta to hold a table already, as hvalue reads it unchecked.
static Table* new_typetable(lua_State* L)
{
    Table* t = luaH_new(L, 0, 0);
    t->metatable = hvalue(defaultmeta(L));
    return t;
}

// Builds the global state; runs protected, so a failure anywhere unwinds to lua_open.
static void f_luaopen(lua_State* L, void*)
{
    global_State* boot = G(L);
    global_State* g = luaM_new(L, global_State);
    g->frealloc = boot->frealloc;
    g->ud = boot->ud;
    // Copied after the allocation above, so what the bootstrap state counted is carried over.
    g->nblocks = boot->nblocks;
    g->mainthread = L;
    g->GCthreshold = 0; // no collection while opening
    g->strt.size = 0;
    g->strt.nuse = 0;
    g->strt.hash = nullptr;
    setnilvalue(registry(L));
    setnilvalue(defaultmeta(L));
    g->buff.buffer = nullptr;
    g->buff.size = 0;
    g->panic = default_panic;
    g->rootgc = nullptr;
    g->rootudata = nullptr;
    g->tmudata = nullptr;
    g->looplimit = 0;
    g->nresumes = 0;
    setnilvalue(gkey(g->dummynode));
    setnilvalue(gval(g->dummynode));
    g->dummynode->next = nullptr;
    for (int i = 0; i < TM_N; i++)
        g->tmname[i] = nullptr;
    for (int i = 0; i < NUM_TYPESLOTS; i++)
        setnilvalue(&g->typemt[i]);
    // A failure before this line leaves G(L) at the bootstrap state, which is how lua_open tells
    // whether there is a global state to close.
    L->l_G = g;
    // These macros go through G(L), so they now reach the fields of g; the same two lines above
    // wrote to the bootstrap state.
    setnilvalue(registry(L));
    setnilvalue(defaultmeta(L));

    stack_init(L, L);
    Table* dm = luaH_new(L, 0, 0);
    sethvalue(defaultmeta(L), dm);
    dm->metatable = dm;
    for (int i = 1; i < NUM_TYPESLOTS; i++)
        sethvalue(&g->typemt[i], new_typetable(L));
    sethvalue(gt(L), luaH_new(L, 0, 4));
    sethvalue(registry(L), luaH_new(L, 4, 4));
    // Must precede the first interned string, since the table still has size 0 and no chains to
    // search.
    luaS_resize(L, 32);
    luaT_init(L);
    luaX_init(L);
    // Interned and fixed now, so reporting exhausted memory needs no new string.
    luaS_fix(luaS_newliteral(L, MEMERRMSG));
    g->GCthreshold = 4 * g->nblocks;
}

static void close_state(lua_State* L)
{
    global_State* g = G(L);
    // Open upvalues point into the stack and must be closed before it is freed.
    luaF_close(L, L->stack);
    luaC_sweep(L, 1);
    luaS_freeall(L);
    luaM_free(L, g->buff.buffer, g->buff.size);
    freestack(L, L);
    // the last two blocks go through a bootstrap state that holds only the hook
    global_State boot;
    boot.frealloc = g->frealloc;
    boot.ud = g->ud;
    boot.nblocks = g->nblocks;
    // Keeps the release of g from going through g itself.
    L->l_G = &boot;
    luaM_free(L, g, sizeof(global_State));
    boot.frealloc(boot.ud, L, sizeof(lua_State), 0, 0, 0);
}

lua_State* lua_open(void)
{
    global_State boot;
    boot.frealloc = lua_getallochook(&boot.ud);
    boot.nblocks = sizeof(lua_State);
    lua_State* L = static_cast<lua_State*>(boot.frealloc(boot.ud, nullptr, 0, sizeof(lua_State), 0, 0));
    if (L == nullptr)
    {
        luaM_noterefusal();
        return nullptr;
    }
    L->tt = LUA_TTHREAD;
    L->marked = 0;
    L->next = nullptr;
    preinit_state(L);
    L->l_G = &boot;
    if (luaD_rawrunprotected(L, f_luaopen, nullptr) != 0)
    {
        if (G(L) != &boot)
            close_state(L);
        else
            boot.frealloc(boot.ud, L, sizeof(lua_State), 0, 0, 0);
        return nullptr;
    }
    return L;
}

static void callallgcTM(lua_State* L, void*)
{
    luaC_callGCTM(L);
}

void lua_close(lua_State* L)
{
    L = G(L)->mainthread; // only the main thread can be closed
    luaF_close(L, L->stack);
    luaC_separateudata(L);
    L->errfunc = 0;
    // An error in a finaliser ends the protected run with a non-zero status; the stack is then
    // reset to the base record and the remaining finalisers are run.
    do
    {
        L->ci = L->base_ci;
        L->base = L->top = L->ci->base;
        L->nCcalls = 0;
    } while (luaD_rawrunprotected(L, callallgcTM, nullptr) != 0);
    close_state(L);
}

lua_State* luaE_newthread(lua_State* L)
{
    lua_State* L1 = static_cast<lua_State*>(luaM_malloc(L, sizeof(lua_State)));
    preinit_state(L1);
    // Linked before the stack is allocated, so the collector already owns the record if that
    // allocation fails.
    luaC_link(L, valtogco(L1), LUA_TTHREAD);
    L1->l_G = G(L);
    stack_init(L1, L);
    setobj(gt(L1), gt(L));
    return L1;
}

void luaE_freethread(lua_State* L, lua_State* L1)
{
    luaF_close(L1, L1->stack);
    freestack(L, L1);
    luaM_free(L, L1, sizeof(lua_State));
}
