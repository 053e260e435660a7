// Mark and sweep. Marking walks a gray list; weak tables are cleared after userdata with
// finalisers have been separated and kept alive; the sweep frees every unmarked object.
#include "lua/gc.h"

#include "lua/calls.h"
#include "lua/functions.h"
#include "lua/memory.h"
#include "lua/metamethods.h"
#include "lua/strings.h"
#include "lua/table.h"

#include <cstring>

#define MARKBIT 0
#define FINALIZEDBIT 1
#define KEYWEAKBIT 2
#define VALUEWEAKBIT 3

// A fixed object counts as marked whether or not it was reached, so markvalue and markobject pass
// it by.
#define ismarked(x) ((x)->gch.marked & ((1 << MARKBIT) | (1 << FIXEDBIT)))
#define setmark(x) ((x)->gch.marked |= (1 << MARKBIT))
#define unmark(x) ((x)->gch.marked &= lu_byte(~(1 << MARKBIT)))
#define isfinalized(u) ((u)->marked & (1 << FINALIZEDBIT))
#define markfinalized(u) ((u)->marked |= (1 << FINALIZEDBIT))

namespace
{

struct GCState
{
    GCObject* tmark;   // gray objects still to traverse
    GCObject* weak;    // weak tables met while marking
    GCObject* threads; // traversed threads, whose stacks may shrink after the sweep
    global_State* g;
};

void reallymarkobject(GCState* st, GCObject* o);

inline void markvalue(GCState* st, const TObject* o)
{
    if (iscollectable(o) && !ismarked(gcvalue(o)))
        reallymarkobject(st, gcvalue(o));
}

inline void markobject(GCState* st, GCObject* o)
{
    if (o != nullptr && !ismarked(o))
        reallymarkobject(st, o);
}

// The mark is set first, so a cycle of references ends here. Functions, tables, threads and
// prototypes are only queued on tmark through their own gclist field, and propagatemarks traverses
// them later; this keeps deep structures from causing deep recursion. Userdata and upvalues refer
// to a single object and pass the mark straight on.
void reallymarkobject(GCState* st, GCObject* o)
{
    setmark(o);
    switch (o->gch.tt)
    {
    case LUA_TSTRING:
    case LUA_TWSTRING:
        return;
    case LUA_TUSERDATA:
        markobject(st, valtogco(gcotou(o)->metatable));
        return;
    case LUA_TUPVAL:
    {
        UpVal* uv = gcotouv(o);
        markvalue(st, uv->v);
        return;
    }
    case LUA_TFUNCTION:
        gcotocl(o)->c.gclist = st->tmark;
        break;
    case LUA_TTABLE:
        gcotoh(o)->gclist = st->tmark;
        break;
    case LUA_TTHREAD:
        gcototh(o)->gclist = st->tmark;
        break;
    case LUA_TPROTO:
        gcotop(o)->gclist = st->tmark;
        break;
    default:
        lua_assert(0);
    }
    st->tmark = o;
}

void traversetable(GCState* st, Table* h)
{
    markobject(st, valtogco(h->metatable));
    const TObject* mode = nullptr;
    if (h->metatable)
        mode = luaH_getstr(h->metatable, st->g->tmname[TM_MODE]);
    bool weakkey = false, weakvalue = false;
    if (mode && ttisstring(mode))
    {
        weakkey = strchr(svalue(mode), 'k') != nullptr;
        weakvalue = strchr(svalue(mode), 'v') != nullptr;
    }
    // The weak bits are worked out anew each time, as the metatable or its mode may have changed
    // since the last cycle.
    h->marked &= lu_byte(~((1 << KEYWEAKBIT) | (1 << VALUEWEAKBIT)));
    if (weakkey || weakvalue)
    {
        h->marked |= lu_byte((weakkey << KEYWEAKBIT) | (weakvalue << VALUEWEAKBIT));
        h->gclist = st->weak;
        st->weak = valtogco(h);
    }
    // The array part of a table with weak values is skipped whole; strings in it receive their
    // mark later, from valismarked.
    if (!weakvalue)
    {
        for (int i = h->sizearray - 1; i >= 0; i--)
            markvalue(st, &h->array[i]);
    }
    for (int i = sizenode(h) - 1; i >= 0; i--)
    {
        Node* n = gnode(h, i);
        if (ttisnil(gval(n)))
            continue;
        // strings are values, never references: weak tables keep them
        if (!weakkey || ttisanystring(gkey(n)))
            markvalue(st, gkey(n));
        // With weak keys alone the value is still marked, so a value that refers to its own key
        // keeps the entry alive.
        if (!weakvalue || ttisanystring(gval(n)))
            markvalue(st, gval(n));
    }
}

void traverseproto(GCState* st, Proto* f)
{
    markobject(st, valtogco(f->source));
    for (int i = 0; i < f->sizek; i++)
        markvalue(st, &f->k[i]);
    for (int i = 0; i < f->sizeupvalues; i++)
        markobject(st, valtogco(f->upvalues[i]));
    for (int i = 0; i < f->sizep; i++)
        markobject(st, valtogco(f->p[i]));
    for (int i = 0; i < f->sizelocvars; i++)
        markobject(st, valtogco(f->locvars[i].varname));
}

void traverseclosure(GCState* st, Closure* cl)
{
    if (cl->c.isC)
    {
        for (int i = 0; i < cl->c.nupvalues; i++)
            markvalue(st, &cl->c.upvalue[i]);
        return;
    }
    markobject(st, valtogco(cl->l.p));
    markvalue(st, &cl->l.g);
    for (int i = 0; i < cl->l.nupvalues; i++)
    {
        UpVal* u = cl->l.upvals[i];
        if (u == nullptr)
            continue;
        if (u->v != &u->value)
            markvalue(st, u->v); // open: its thread may be unreachable and close it in this sweep
        else if (!ismarked(valtogco(u)))
        {
            setmark(valtogco(u));
            markvalue(st, u->v);
        }
    }
}

// Runs after the sweep, so a failed reallocation leaves a consistent heap.
void checkstacksizes(lua_State* L)
{
    StkId max = L->top;
    for (CallInfo* ci = L->base_ci; ci <= L->ci; ci++)
    {
        if (max < ci->top)
            max = ci->top;
    }
    // Halving happens only when less than a quarter is in use, so the smaller block still has at
    // least twice the room needed and need not grow back at once. With 64 call records, 15 in use
    // gives 60 < 64 and allows a cut to 32, while 16 does not. The second test sets a floor on the
    // size.
    int used = int(L->ci - L->base_ci);
    if (4 * used < L->size_ci && 2 * BASIC_CI_SIZE < L->size_ci)
        luaD_reallocCI(L, L->size_ci / 2);
    used = int(max - L->stack);
    if (4 * used < L->stacksize && 2 * (BASIC_STACK_SIZE + EXTRA_STACK) < L->stacksize)
        luaD_reallocstack(L, L->stacksize / 2);
}

void traversestack(GCState* st, lua_State* L1)
{
    markvalue(st, gt(L1));
    // A call may reserve slots above top, so the highest reserved slot is found first; slots below
    // top are then marked and those from top up to lim are cleared.
    StkId lim = L1->top;
    for (CallInfo* ci = L1->base_ci; ci <= L1->ci; ci++)
    {
        if (lim < ci->top)
            lim = ci->top;
    }
    StkId o = L1->stack;
    for (; o < L1->top; o++)
        markvalue(st, o);
    for (; o <= lim; o++)
        setnilvalue(o); // dead slots must not keep values alive later
    for (GCObject* u = L1->openupval; u != nullptr; u = u->gch.next)
        setmark(u);
    L1->gclist = st->threads;
    st->threads = valtogco(L1);
}

void propagatemarks(GCState* st)
{
    // Each object is taken off the list before it is traversed, since traversal pushes new gray
    // objects onto the front and may reuse the gclist field for the weak or threads list. Marking
    // is complete when the list is empty.
    while (st->tmark)
    {
        GCObject* o = st->tmark;
        switch (o->gch.tt)
        {
        case LUA_TTABLE:
            st->tmark = gcotoh(o)->gclist;
            traversetable(st, gcotoh(o));
            break;
        case LUA_TFUNCTION:
            st->tmark = gcotocl(o)->c.gclist;
            traverseclosure(st, gcotocl(o));
            break;
        case LUA_TTHREAD:
            st->tmark = gcototh(o)->gclist; // before traversestack reuses the link
            traversestack(st, gcototh(o));
            break;
        case LUA_TPROTO:
            st->tmark = gcotop(o)->gclist;
            traverseproto(st, gcotop(o));
            break;
        default:
            lua_assert(0);
            st->tmark = nullptr;
        }
    }
}

bool valismarked(const TObject* o)
{
    if (ttisanystring(o))
        setmark(gcvalue(o)); // strings are never cleared from weak tables
    return !iscollectable(o) || ismarked(gcvalue(o));
}

// Must run after the last propagatemarks, when a missing mark really means unreachable, and before
// the sweep, which frees those objects and clears the marks of the others.
void clearweaktables(GCObject* l)
{
    for (; l != nullptr; l = gcotoh(l)->gclist)
    {
        Table* h = gcotoh(l);
        if (h->marked & (1 << VALUEWEAKBIT))
        {
            for (int i = h->sizearray - 1; i >= 0; i--)
            {
                if (!valismarked(&h->array[i]))
                    setnilvalue(&h->array[i]);
            }
        }
        for (int i = sizenode(h) - 1; i >= 0; i--)
        {
            Node* n = gnode(h, i);
            // The nil test comes first: traversetable does not mark the key of an empty entry,
            // which may therefore point to an object freed in an earlier cycle and must not be
            // looked at.
            if (!ttisnil(gval(n)) && (!valismarked(gkey(n)) || !valismarked(gval(n))))
                setnilvalue(gval(n)); // the key stays as a dead key for `next'
        }
    }
}

void freeobj(lua_State* L, GCObject* o)
{
    switch (o->gch.tt)
    {
    case LUA_TPROTO:
        luaF_freeproto(L, gcotop(o));
        break;
    case LUA_TFUNCTION:
        luaF_freeclosure(L, gcotocl(o));
        break;
    case LUA_TUPVAL:
        luaM_freelem(L, gcotouv(o));
        break;
    case LUA_TTABLE:
        luaH_free(L, gcotoh(o));
        break;
    case LUA_TTHREAD:
        luaE_freethread(L, gcototh(o));
        break;
    case LUA_TSTRING:
        G(L)->strt.nuse--;
        luaM_free(L, o, sizestring(gcotots(o)->len));
        break;
    case LUA_TWSTRING:
        G(L)->strt.nuse--;
        luaM_free(L, o, sizewstring(gcotots(o)->len));
        break;
    case LUA_TUSERDATA:
        luaM_free(L, o, sizeof(Udata) + udata_blocksize(gcotou(o)));
        break;
    default:
        lua_assert(0);
    }
}

// Frees every unmarked, unfixed object of a list; every object when all is set.
void sweeplist(lua_State* L, GCObject** p, int all)
{
    // p is the link that leads to curr, so removing the head needs no special case. Survivors lose
    // their mark here, which is the state the next cycle expects to start from.
    GCObject* curr;
    while ((curr = *p) != nullptr)
    {
        if (!all && (curr->gch.marked & ((1 << FIXEDBIT) | (1 << MARKBIT))))
        {
            unmark(curr);
            p = &curr->gch.next;
        }
        else
        {
            *p = curr->gch.next;
            freeobj(L, curr);
        }
    }
}

void sweepstrings(lua_State* L, int all)
{
    for (int i = 0; i < G(L)->strt.size; i++)
        sweeplist(L, &G(L)->strt.hash[i], all);
}

void checkSizes(lua_State* L, size_t deadmem)
{
    global_State* g = G(L);
    // The string table halves when it is less than a quarter full: 256 buckets become 128 once
    // fewer than 64 strings remain.
    if (g->strt.nuse < lu_int32(g->strt.size / 4) && g->strt.size > 64)
        luaS_resize(L, g->strt.size / 2);
    if (g->buff.size > 64)
    {
        size_t newsize = g->buff.size / 2;
        g->buff.buffer = static_cast<char*>(luaM_realloc(L, g->buff.buffer, g->buff.size, newsize));
        g->buff.size = newsize;
    }
    // The next collection is due when memory in use has about doubled. deadmem belongs to userdata
    // still waiting for their finaliser; it is part of nblocks but can go in a later cycle, so it
    // is taken off to bring that cycle forward. With 1000 bytes in use and 100 of them pending,
    // the threshold is 1900.
    g->GCthreshold = 2 * g->nblocks - deadmem;
}

void markroot(GCState* st, lua_State* L)
{
    global_State* g = st->g;
    markvalue(st, defaultmeta(L));
    for (int i = 0; i < NUM_TYPESLOTS; i++)
        markvalue(st, &g->typemt[i]);
    markvalue(st, registry(L));
    unmark(valtogco(g->mainthread)); // not in any list, so no sweep clears its mark
    markobject(st, valtogco(g->mainthread));
    // The running thread may be a coroutine that nothing else refers to, so it is a root of its
    // own.
    if (L != g->mainthread)
        markobject(st, valtogco(L));
    // Marking must be complete here, because luaC_separateudata takes a userdata without a mark
    // for dead.
    propagatemarks(st);
}

// Pending userdata and whatever they refer to must live until the finaliser has run. This only
// queues their metatables, so another propagatemarks has to follow.
void marktmu(GCState* st)
{
    for (GCObject* u = st->g->tmudata; u != nullptr; u = u->gch.next)
    {
        unmark(u); // may have been marked by an earlier cycle
        reallymarkobject(st, u);
    }
}

} // namespace

// Overwrites next, mark and type, so the object must not be on another list when it is passed in;
// luaF_close, for one, takes an upvalue off the open list first.
void luaC_link(lua_State* L, GCObject* o, lu_byte tt)
{
    o->gch.next = G(L)->rootgc;
    G(L)->rootgc = o;
    o->gch.marked = 0;
    o->gch.tt = tt;
}

// Moves unreached userdata with a finaliser to the pending list; returns their size.
size_t luaC_separateudata(lua_State* L)
{
    size_t deadmem = 0;
    GCObject** p = &G(L)->rootudata;
    GCObject* collected = nullptr;
    // Appending at the tail keeps the order of rootudata; userdata still pending from before end
    // up behind the new ones.
    GCObject** lastcollected = &collected;
    GCObject* curr;
    while ((curr = *p) != nullptr)
    {
        Udata* u = gcotou(curr);
        if (ismarked(curr) || isfinalized(u))
            p = &curr->gch.next;
        else if (u->metatable == nullptr || fasttm(L, u->metatable, TM_GC) == nullptr)
        {
            markfinalized(u); // nothing to call; the sweep frees it
            p = &curr->gch.next;
        }
        else
        {
            deadmem += sizeof(Udata) + udata_blocksize(u);
            *p = curr->gch.next;
            curr->gch.next = nullptr;
            *lastcollected = curr;
            lastcollected = &curr->gch.next;
        }
    }
    *lastcollected = G(L)->tmudata;
    G(L)->tmudata = collected;
    return deadmem;
}

static void do1gcTM(lua_State* L, Udata* udata)
{
    const TObject* tm = udata->metatable ? fasttm(L, udata->metatable, TM_GC) : nullptr;
    if (tm != nullptr && ttisfunction(tm))
    {
        // Room is made before anything is pushed. tm points into the metatable, not the stack, so
        // a reallocated stack does not affect it.
        luaD_checkstack(L, 2);
        setobj(L->top, tm);
        setuvalue(L->top + 1, udata);
        L->top += 2;
        luaD_call(L, L->top - 2, 0);
    }
}

void luaC_callGCTM(lua_State* L)
{
    lu_byte oldah = L->allowhook;
    L->allowhook = 0;
    // The head is read again in each round, since a finaliser can run code that starts a
    // collection and adds to the list. The userdata is back on rootudata before its finaliser is
    // called, so such a collection finds it in its normal place.
    while (G(L)->tmudata != nullptr)
    {
        GCObject* o = G(L)->tmudata;
        Udata* udata = gcotou(o);
        G(L)->tmudata = udata->next;
        udata->next = G(L)->rootudata; // back to the normal list, freed by the next sweep
        G(L)->rootudata = o;
        markfinalized(udata);
        // The mark from marktmu is still set, because the sweep does not visit the pending list;
        // left in place, it would make the userdata look reached in the next cycle.
        unmark(o);
        do1gcTM(L, udata);
    }
    L->allowhook = oldah;
}

void luaC_sweep(lua_State* L, int all)
{
    if (all)
        all = 256; // larger than any mark
    sweeplist(L, &G(L)->rootudata, all);
    sweepstrings(L, all);
    sweeplist(L, &G(L)->rootgc, all);
    // freeing a thread closes its upvalues, which join the list again
    while (all && G(L)->rootgc != nullptr)
        sweeplist(L, &G(L)->rootgc, all);
}

void luaC_collectgarbage(lua_State* L)
{
    GCState st;
    st.g = G(L);
    st.tmark = nullptr;
    st.weak = nullptr;
    st.threads = nullptr;
    markroot(&st, L);
    size_t deadmem = luaC_separateudata(L);
    marktmu(&st);
    propagatemarks(&st);
    clearweaktables(st.weak);
    luaC_sweep(L, 0);
    // Only threads that were reached are chained here, so the sweep has not freed them.
    for (GCObject* t = st.threads; t != nullptr; t = gcototh(t)->gclist)
        checkstacksizes(gcototh(t));
    checkSizes(L, deadmem);
    // Finalisers come last, as they run ordinary code that may allocate and needs a swept heap and
    // the new threshold.
    luaC_callGCTM(L);
}
