// Closures, prototypes and the open-upvalue list of a thread.
#include "lua/functions.h"

#include "lua/gc.h"
#include "lua/memory.h"
#include "lua/state.h"

// The block ends in the upvalue array, so its size depends on nelems; luaF_freeclosure recomputes
// the same size from nupvalues. The upvalues are left unset, and the caller must fill them before
// a collection can traverse the closure.
Closure* luaF_newCclosure(lua_State* L, int nelems)
{
    Closure* c = static_cast<Closure*>(luaM_malloc(L, sizeCclosure(nelems)));
    luaC_link(L, valtogco(c), LUA_TFUNCTION);
    c->c.isC = 1;
    c->c.nupvalues = lu_byte(nelems);
    c->c.f = nullptr;
    return c;
}

Closure* luaF_newLclosure(lua_State* L, int nelems, TObject* gt)
{
    Closure* c = static_cast<Closure*>(luaM_malloc(L, sizeLclosure(nelems)));
    luaC_link(L, valtogco(c), LUA_TFUNCTION);
    c->l.isC = 0;
    c->l.p = nullptr;
    setobj(&c->l.g, gt);
    c->l.nupvalues = lu_byte(nelems);
    // Null entries let the collector traverse the closure before its upvalues are attached;
    // traverseclosure skips them.
    for (int i = 0; i < nelems; i++)
        c->l.upvals[i] = nullptr;
    return c;
}

// The open upvalue list is ordered by stack level, highest first.
UpVal* luaF_findupval(lua_State* L, StkId level)
{
    GCObject** pp = &L->openupval;
    UpVal* p;
    // Stops at the first upvalue below level. As the order is descending, pp is then the link
    // where a new one keeps the list sorted: with slots 9 and 4 open, level 6 goes between them.
    while (*pp != nullptr && (p = gcotouv(*pp))->v >= level)
    {
        if (p->v == level)
            return p;
        pp = &p->next;
    }
    UpVal* v = luaM_new(L, UpVal);
    v->tt = LUA_TUPVAL;
    v->marked = 1; // open upvalues are never swept while their thread lives
    v->v = level;
    v->next = *pp;
    *pp = valtogco(v);
    return v;
}

// Closed upvalues hold their value and join the collector's object list.
void luaF_close(lua_State* L, StkId level)
{
    UpVal* p;
    while (L->openupval != nullptr && (p = gcotouv(L->openupval))->v >= level)
    {
        setobj(&p->value, p->v);
        p->v = &p->value;
        // Unlink first: luaC_link overwrites next, and it also clears the mark that was set at
        // creation.
        L->openupval = p->next;
        luaC_link(L, valtogco(p), LUA_TUPVAL);
    }
}

Proto* luaF_newproto(lua_State* L)
{
    Proto* f = luaM_new(L, Proto);
    luaC_link(L, valtogco(f), LUA_TPROTO);
    // The prototype is already on the collector's list, so its pointers start as null and its
    // sizes as zero; a collection or luaF_freeproto can then handle one that is still being built.
    f->k = nullptr;
    f->sizek = 0;
    f->p = nullptr;
    f->sizep = 0;
    f->code = nullptr;
    f->sizecode = 0;
    f->sizelineinfo = 0;
    f->sizeupvalues = 0;
    f->nups = 0;
    f->upvalues = nullptr;
    f->numparams = 0;
    f->is_vararg = 0;
    f->maxstacksize = 0;
    f->lineinfo = nullptr;
    f->sizelocvars = 0;
    f->locvars = nullptr;
    f->lineDefined = 0;
    f->source = nullptr;
    f->gclist = nullptr;
    return f;
}

void luaF_freeproto(lua_State* L, Proto* f)
{
    luaM_freearray(L, f->code, f->sizecode, Instruction);
    luaM_freearray(L, f->p, f->sizep, Proto*);
    luaM_freearray(L, f->k, f->sizek, TObject);
    luaM_freearray(L, f->lineinfo, f->sizelineinfo, int);
    luaM_freearray(L, f->locvars, f->sizelocvars, LocVar);
    luaM_freearray(L, f->upvalues, f->sizeupvalues, LString*);
    luaM_freelem(L, f);
}

void luaF_freeclosure(lua_State* L, Closure* c)
{
    size_t size = c->c.isC ? sizeCclosure(c->c.nupvalues) : sizeLclosure(c->l.nupvalues);
    luaM_free(L, c, size);
}

// Name of the n-th local variable active at pc, or null.
const char* luaF_getlocalname(const Proto* f, int local_number, int pc)
{
    // locvars must be ordered by startpc, for the scan ends at the first variable that starts
    // after pc. A variable's range includes startpc and excludes endpc.
    for (int i = 0; i < f->sizelocvars && f->locvars[i].startpc <= pc; i++)
    {
        if (pc < f->locvars[i].endpc)
        {
            local_number--;
            if (local_number == 0)
                return getstr(f->locvars[i].varname);
        }
    }
    return nullptr;
}
