// The C interface. Every push grows the stack by itself, so bindings need no checks.
#include "lua/lua.h"

#include "lua/calls.h"
#include "lua/chunk.h"
#include "lua/debuginfo.h"
#include "lua/functions.h"
#include "lua/gc.h"
#include "lua/lualibs.h"
#include "lua/memory.h"
#include "lua/metamethods.h"
#include "lua/strings.h"
#include "lua/table.h"
#include "lua/vm.h"

#include <cstring>

// Stores have already happened at the top; the spare slots make that safe before growing.
static inline void api_incr_top(lua_State* L)
{
    // Growing may move the whole stack, so any StkId taken before a push may be stale after it.
    if (L->top >= L->stack_last - 1)
        luaD_growstack(L, 1);
    L->top++;
}

// The pseudo-indices: registry, globals, C upvalues and registry slots.
static TObject* pseudo2adr(lua_State* L, int idx)
{
    if (idx == LUA_REGISTRYINDEX)
        return registry(L);
    if (idx == LUA_GLOBALSINDEX)
        return gt(L);
    if (idx >= LUA_REGISTRYSLOTBASE)
    {
        // The running function lies in the slot just below base; upvalue indices have a meaning
        // only while that is a C function.
        StkId func = L->base - 1;
        if (!iscfunction(func))
            return nullptr;
        // Upvalues count down from the globals index: one below it is n = 1, stored in upvalue[0].
        // Beyond the closure's count the index names nothing.
        int n = LUA_GLOBALSINDEX - idx;
        Closure* c = clvalue(func);
        return n <= c->c.nupvalues ? &c->c.upvalue[n - 1] : nullptr;
    }
    // registry slots are read-only views of registry[n]
    int n = LUA_REGISTRYSLOTBASE - idx;
    // An absent slot yields the shared nil object, which the whole interpreter uses. The cast does
    // not make it writable; functions that would change the value in place must exclude these
    // indices.
    return const_cast<TObject*>(luaH_getnum(hvalue(registry(L)), n));
}

// The value an index names, or null when it names none. Stack indices resolve inline in
// every entry point; only pseudo-indices take a call.
static inline TObject* index2adr(lua_State* L, int idx)
{
    // Index 1 is the slot at base, and a slot at or above top names no value.
    if (idx > 0)
    {
        TObject* o = L->base + (idx - 1);
        return o < L->top ? o : nullptr;
    }
    // Ordinary negative indices lie above the pseudo-indices. With three values on the stack, -1
    // is the last and -3 the first, while -4 and 0 name nothing.
    if (idx > LUA_REGISTRYINDEX)
        return (idx != 0 && -idx <= L->top - L->base) ? L->top + idx : nullptr;
    return pseudo2adr(L, idx);
}

// For callers that just read: an index that names nothing looks like nil. Writing through the
// result could damage the shared nil object.
static inline TObject* luaA_index(lua_State* L, int idx)
{
    TObject* o = index2adr(L, idx);
    return o ? o : const_cast<TObject*>(&luaO_nilobject);
}

static void pushobj(lua_State* L, const TObject* o)
{
    // The copy is made before the stack can grow, so o may itself point into the stack.
    setobj(L->top, o);
    api_incr_top(L);
}

lua_CFunction lua_atpanic(lua_State* L, lua_CFunction panicf)
{
    lua_CFunction old = G(L)->panic;
    G(L)->panic = panicf;
    return old;
}

lua_State* lua_newthread(lua_State* L)
{
    // A due collection runs before the new object exists. Run after it, the collection could free
    // the object, as nothing refers to it until it is on the stack. The other creating functions
    // keep the same order.
    luaC_checkGC(L);
    lua_State* L1 = luaE_newthread(L);
    setthvalue(L->top, L1);
    api_incr_top(L);
    return L1;
}

// Stack manipulation.

int lua_gettop(lua_State* L)
{
    return int(L->top - L->base);
}

void lua_settop(lua_State* L, int idx)
{
    // A negative index counts from the top: -1 changes nothing, -2 drops one value.
    if (idx >= 0)
    {
        luaD_checkstack(L, idx - int(L->top - L->base));
        // Newly exposed slots are cleared, otherwise old values left above top would come back.
        while (L->top < L->base + idx)
            setnilvalue(L->top++);
        L->top = L->base + idx;
    }
    else
        L->top += idx + 1; // `subtract' index (index is negative)
}

void lua_remove(lua_State* L, int idx)
{
    // idx must name a real stack slot. For anything else the pointer lies outside the stack and
    // the shifting loop would not be working on it.
    StkId p = luaA_index(L, idx);
    while (++p < L->top)
        setobj(p - 1, p);
    L->top--;
}

void lua_insert(lua_State* L, int idx)
{
    // Uses the free slot at top as scratch space: inserting the last of a, b, c at 1 gives a, a,
    // b, c, and then c is copied down to leave c, a, b. The same rule for idx holds as in
    // lua_remove.
    StkId p = luaA_index(L, idx);
    for (StkId q = L->top; q > p; q--)
        setobj(q, q - 1);
    setobj(p, L->top);
}

void lua_replace(lua_State* L, int idx)
{
    TObject* o = index2adr(L, idx);
    // Registry slots are views that must not be written, so the value is dropped for them as it is
    // for an invalid index. It is popped in each case.
    if (o != nullptr && idx > LUA_REGISTRYSLOTBASE)
        setobj(o, L->top - 1);
    L->top--;
}

void lua_pushvalue(lua_State* L, int idx)
{
    pushobj(L, luaA_index(L, idx));
}

int lua_checkstack(lua_State* L, int size)
{
    if ((L->top - L->base + size) > LUAI_MAXCSTACK || size < 0)
        return 0;
    luaD_checkstack(L, size);
    // Raises the limit of the current call as well, so that the promised slots belong to its
    // frame.
    if (L->ci->top < L->top + size)
        L->ci->top = L->top + size;
    return 1;
}

void lua_xmove(lua_State* from, lua_State* to, int n)
{
    // The values are popped first but remain readable above the top, and are copied in their old
    // order.
    from->top -= n;
    for (int i = 0; i < n; i++)
    {
        setobj(to->top, from->top + i);
        api_incr_top(to);
    }
}

// Access functions.

int lua_type(lua_State* L, int idx)
{
    TObject* o = index2adr(L, idx);
    // Tells an index that names nothing from one that holds nil.
    return o == nullptr ? LUA_TNONE : o->tt;
}

const char* lua_typename(lua_State*, int t)
{
    if (t == LUA_TNONE)
        return "no value";
    if (t < 0 || t > LUA_TUPVAL)
        return "?";
    return luaT_typenames[t];
}

int lua_iscfunction(lua_State* L, int idx)
{
    TObject* o = index2adr(L, idx);
    return o != nullptr && iscfunction(o);
}

int lua_isnumber(lua_State* L, int idx)
{
    TObject n;
    const TObject* o = index2adr(L, idx);
    // For a numeric string tonumber puts the converted value in n and points o at it, so the stack
    // keeps the string.
    return o != nullptr && tonumber(o, &n);
}

int lua_isstring(lua_State* L, int idx)
{
    int t = lua_type(L, idx);
    // Numbers count as strings because lua_tostring converts them.
    return t == LUA_TSTRING || t == LUA_TNUMBER || t == LUA_TWSTRING;
}

int lua_isuserdata(lua_State* L, int idx)
{
    const TObject* o = index2adr(L, idx);
    return o != nullptr && (ttisuserdata(o) || ttislightuserdata(o));
}

int lua_rawequal(lua_State* L, int index1, int index2)
{
    StkId o1 = index2adr(L, index1);
    StkId o2 = index2adr(L, index2);
    // An invalid index equals nothing, not even another invalid one.
    return (o1 == nullptr || o2 == nullptr) ? 0 : luaO_rawequalObj(o1, o2);
}

int lua_equal(lua_State* L, int index1, int index2)
{
    StkId o1 = index2adr(L, index1);
    StkId o2 = index2adr(L, index2);
    return (o1 == nullptr || o2 == nullptr) ? 0 : equalobj(L, o1, o2);
}

int lua_lessthan(lua_State* L, int index1, int index2)
{
    StkId o1 = index2adr(L, index1);
    StkId o2 = index2adr(L, index2);
    if (o1 == nullptr || o2 == nullptr)
        return 0;
    if (ttisnumber(o1) && ttisnumber(o2)) // table.sort's default order comes here
        return nvalue(o1) < nvalue(o2);
    return luaV_lessthan(L, o1, o2);
}

lua_Number lua_tonumber(lua_State* L, int idx)
{
    TObject n;
    const TObject* o = index2adr(L, idx);
    // After a conversion o points at the local n, which is why the result is read through o.
    if (o != nullptr && tonumber(o, &n))
        return nvalue(o);
    return 0;
}

int lua_toboolean(lua_State* L, int idx)
{
    const TObject* o = index2adr(L, idx);
    return o != nullptr && !l_isfalse(o);
}

const char* lua_tostring(lua_State* L, int idx)
{
    StkId o = index2adr(L, idx);
    if (o == nullptr)
        return nullptr;
    if (ttisstring(o))
        return svalue(o);
    // Converts the stack slot itself, so the value is a string from then on. During a lua_next
    // walk this must not be done to a numeric key, which the next step could then not find.
    // Registry slots are read-only and give null instead.
    if (ttisnumber(o) && idx > LUA_REGISTRYSLOTBASE)
    {
        luaV_tostring(L, o);
        return svalue(o);
    }
    return nullptr;
}

const lua_WChar* lua_towstring(lua_State* L, int idx)
{
    StkId o = index2adr(L, idx);
    if (o == nullptr)
        return nullptr;
    if (ttiswstring(o))
        return getwstr(tsvalue(o));
    if (ttisnumber(o) && idx > LUA_REGISTRYSLOTBASE)
    {
        luaV_towstring(L, o);
        return getwstr(tsvalue(o));
    }
    return nullptr;
}

const char* LibToLString(lua_State* L, int idx, size_t* len)
{
    StkId o = index2adr(L, idx);
    if (o == nullptr)
        return nullptr;
    // len is written only on success; after a null answer it holds what the caller put there.
    if (!ttisstring(o))
    {
        if (!ttisnumber(o) || idx <= LUA_REGISTRYSLOTBASE)
            return nullptr;
        luaV_tostring(L, o);
    }
    *len = tsvalue(o)->len;
    return svalue(o);
}

size_t lua_strlen(lua_State* L, int idx)
{
    StkId o = index2adr(L, idx);
    if (o == nullptr)
        return 0;
    if (ttisanystring(o))
        return tsvalue(o)->len;
    // A number becomes a string in its slot, as in lua_tostring, so a later call there sees the
    // same text.
    if (ttisnumber(o) && idx > LUA_REGISTRYSLOTBASE)
    {
        luaV_tostring(L, o);
        return tsvalue(o)->len;
    }
    return 0;
}

size_t lua_wstrlen(const lua_WChar* s)
{
    size_t n = 0;
    while (s[n] != 0)
        n++;
    return n;
}

lua_CFunction lua_tocfunction(lua_State* L, int idx)
{
    StkId o = index2adr(L, idx);
    return (o == nullptr || !iscfunction(o)) ? nullptr : clvalue(o)->c.f;
}

void* lua_touserdata(lua_State* L, int idx)
{
    StkId o = index2adr(L, idx);
    if (o == nullptr)
        return nullptr;
    if (ttislightuserdata(o))
        return pvalue(o);
    if (ttisuserdata(o))
    {
        // A boxed userdata holds a foreign pointer; callers get that pointer and not the address
        // of the block storing it.
        Udata* u = uvalue(o);
        if (udata_isboxed(u))
            return *static_cast<void**>(udata_block(u));
        return udata_block(u);
    }
    return nullptr;
}

lua_State* lua_tothread(lua_State* L, int idx)
{
    StkId o = index2adr(L, idx);
    return (o == nullptr || !ttisthread(o)) ? nullptr : thvalue(o);
}

const void* lua_topointer(lua_State* L, int idx)
{
    StkId o = index2adr(L, idx);
    if (o == nullptr)
        return nullptr;
    switch (o->tt)
    {
    case LUA_TTABLE:
        return hvalue(o);
    case LUA_TFUNCTION:
        return clvalue(o);
    case LUA_TTHREAD:
        return thvalue(o);
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
        return lua_touserdata(L, idx);
    default:
        return nullptr;
    }
}

// Push functions.

void lua_pushnil(lua_State* L)
{
    setnilvalue(L->top);
    api_incr_top(L);
}

void lua_pushnumber(lua_State* L, lua_Number n)
{
    setnvalue(L->top, n);
    api_incr_top(L);
}

void lua_pushlstring(lua_State* L, const char* s, size_t len)
{
    luaC_checkGC(L);
    setsvalue(L->top, luaS_newlstr(L, s, len));
    api_incr_top(L);
}

void lua_pushstring(lua_State* L, const char* s)
{
    if (s == nullptr)
        lua_pushnil(L);
    else
        lua_pushlstring(L, s, strlen(s));
}

void lua_pushlwstring(lua_State* L, const lua_WChar* s, size_t len)
{
    luaC_checkGC(L);
    setsvalue(L->top, luaS_newlwstr(L, s, len));
    api_incr_top(L);
}

void lua_pushwstring(lua_State* L, const lua_WChar* s)
{
    if (s == nullptr)
        lua_pushnil(L);
    else
        lua_pushlwstring(L, s, lua_wstrlen(s));
}

const char* lua_pushvfstring(lua_State* L, const char* fmt, va_list argp)
{
    luaC_checkGC(L);
    return luaO_pushvfstring(L, fmt, argp);
}

const char* lua_pushfstring(lua_State* L, const char* fmt, ...)
{
    luaC_checkGC(L);
    va_list argp;
    va_start(argp, fmt);
    const char* ret = luaO_pushvfstring(L, fmt, argp);
    va_end(argp);
    return ret;
}

void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n)
{
    luaC_checkGC(L);
    Closure* cl = luaF_newCclosure(L, n);
    cl->c.f = fn;
    // The values stay on the stack until the closure has been allocated. Lowering top then leaves
    // them readable while they are copied, the first one pushed becoming upvalue[0], and the
    // closure takes their place.
    L->top -= n;
    while (n--)
        setobj(&cl->c.upvalue[n], L->top + n);
    setclvalue(L->top, cl);
    api_incr_top(L);
}

void lua_pushboolean(lua_State* L, int b)
{
    setbvalue(L->top, (b != 0));
    api_incr_top(L);
}

void lua_pushlightuserdata(lua_State* L, void* p)
{
    setpvalue(L->top, p);
    api_incr_top(L);
}

void lua_pushboxedpointer(lua_State* L, void* p)
{
    luaC_checkGC(L);
    Udata* u = luaS_newboxed(L, p);
    setuvalue(L->top, u);
    api_incr_top(L);
}

// Get functions.

void lua_gettable(lua_State* L, int idx)
{
    StkId t = luaA_index(L, idx);
    // A metamethod may run here and move the stack, so the slot for the result is worked out again
    // from top. The value replaces the key.
    const TObject* v = luaV_gettable(L, t, L->top - 1, 0);
    setobj(L->top - 1, v);
}

void lua_rawget(lua_State* L, int idx)
{
    // No type check is made: idx must name a table, as in the other raw functions.
    StkId t = luaA_index(L, idx);
    setobj(L->top - 1, luaH_get(hvalue(t), L->top - 1));
}

void lua_rawgeti(lua_State* L, int idx, int n)
{
    Table* h = hvalue(luaA_index(L, idx));
    // One unsigned comparison covers both ends: n = 0 wraps to 4294967295 and fails just like an n
    // beyond the array part, so both go to the general lookup.
    pushobj(L, unsigned(n) - 1u < unsigned(h->sizearray) ? &h->array[n - 1] : luaH_getnum(h, n));
}

int LibRawCount(lua_State* L, int idx)
{
    // The array part is scanned in place; only keys beyond it take a lookup each.
    Table* h = hvalue(luaA_index(L, idx));
    const TObject* array = h->array;
    int size = h->sizearray;
    int n = 0;
    while (n < size && !ttisnil(&array[n]))
        n++;
    // A nil inside the array part ends the count. Only a full array part goes on: with size 4
    // filled and key 5 held elsewhere, the answer is 5.
    if (n < size)
        return n;
    while (!ttisnil(luaH_getnum(h, n + 1)))
        n++;
    return n;
}

const char* LibRawGetLString(lua_State* L, int idx, int n, size_t* len)
{
    Table* h = hvalue(luaA_index(L, idx));
    const TObject* o = unsigned(n) - 1u < unsigned(h->sizearray) ? &h->array[n - 1] : luaH_getnum(h, n);
    // Unlike LibToLString this converts nothing, so a number in the table gives null and the table
    // stays as it is.
    if (!ttisstring(o))
        return nullptr;
    *len = tsvalue(o)->len;
    return svalue(o);
}

void lua_newtable(lua_State* L)
{
    luaC_checkGC(L);
    sethvalue(L->top, luaH_new(L, 0, 0));
    api_incr_top(L);
}

int lua_getmetatable(lua_State* L, int objindex)
{
    const TObject* obj = index2adr(L, objindex);
    Table* mt = obj ? luaT_metatable(L, obj) : nullptr;
    // Nothing is pushed in this case, so callers must pop only after a result of 1.
    if (mt == nullptr)
        return 0;
    sethvalue(L->top, mt);
    api_incr_top(L);
    return 1;
}

void lua_getfenv(lua_State* L, int idx)
{
    StkId o = luaA_index(L, idx);
    // Anything that is not a Lua function, C functions included, answers with the globals of this
    // thread.
    pushobj(L, isLfunction(o) ? &clvalue(o)->l.g : gt(L));
}

void lua_gettypemetatable(lua_State* L, int type)
{
    if (type < 0 || type >= NUM_TYPESLOTS)
        lua_pushnil(L);
    else
        pushobj(L, &G(L)->typemt[type]);
}

// Set functions.

void lua_settable(lua_State* L, int idx)
{
    StkId t = luaA_index(L, idx);
    // The key lies below the value. Both are popped afterwards, and a negative idx is counted with
    // them still on the stack.
    luaV_settable(L, t, L->top - 2, L->top - 1);
    L->top -= 2;
}

void lua_rawset(lua_State* L, int idx)
{
    StkId t = luaA_index(L, idx);
    // The slot luaH_set returns is filled at once, since a further insertion could rearrange the
    // table and leave it stale.
    setobj(luaH_set(L, hvalue(t), L->top - 2), L->top - 1);
    L->top -= 2;
}

void lua_rawseti(lua_State* L, int idx, int n)
{
    StkId o = luaA_index(L, idx);
    setobj(luaH_setnum(L, hvalue(o), n), L->top - 1);
    L->top--;
}

int lua_setmetatable(lua_State* L, int objindex)
{
    // An invalid index gives the shared nil object, whose type falls into the default case below,
    // so it is never changed.
    TObject* obj = luaA_index(L, objindex);
    TObject* mt = L->top - 1;
    int res = 1;
    Table* h = nullptr;
    if (ttisnil(mt))
        h = hvalue(defaultmeta(L)); // nil restores the default metatable
    else if (ttistable(mt))
        h = hvalue(mt);
    else
        res = 0;
    if (res)
    {
        switch (obj->tt)
        {
        case LUA_TTABLE:
            hvalue(obj)->metatable = h;
            break;
        case LUA_TUSERDATA:
            uvalue(obj)->metatable = h;
            break;
        default:
            res = 0;
        }
    }
    // The value is popped even when it was refused, which keeps the stack balance the same for
    // both results.
    L->top--;
    return res;
}

int lua_setfenv(lua_State* L, int idx)
{
    StkId o = luaA_index(L, idx);
    // o was found before the pop because a negative idx counts the new table too. The popped value
    // is still read at top.
    L->top--;
    if (!isLfunction(o) || !ttistable(L->top))
        return 0;
    setobj(&clvalue(o)->l.g, L->top);
    return 1;
}

void lua_settypemetatable(lua_State* L, int type)
{
    // A value that is no table, or a type out of range, is ignored but popped all the same.
    if (ttistable(L->top - 1) && type >= 0 && type < NUM_TYPESLOTS)
        setobj(&G(L)->typemt[type], L->top - 1);
    L->top--;
}

// Truncates toward zero; sizes beyond the range of int are held at its ends.
static int size_to_int(lua_Number n)
{
    if (n >= 2147483647.0)
        return 2147483647;
    if (n <= -2147483648.0)
        return -2147483647 - 1;
    // Only NaN differs from itself; it becomes 0, as converting it to int has no defined result.
    return n == n ? int(n) : 0;
}

// The older size rule: a numeric "n", else the greatest positive numeric key.
int lua_getn(lua_State* L, int idx)
{
    Table* h = hvalue(luaA_index(L, idx));
    const TObject* n = luaH_getstr(h, luaS_newliteral(L, "n"));
    if (ttisnumber(n))
        return size_to_int(nvalue(n));
    lua_Number max = 0;
    // Walks down from the end, so the first value found is the greatest key in use there.
    for (int i = h->sizearray; i > 0; i--)
    {
        if (!ttisnil(&h->array[i - 1]))
        {
            max = i;
            break;
        }
    }
    // Looks for greater keys outside the array part. Entries whose value is nil are skipped, and
    // fractional keys count: with 2.5 as the greatest key the answer is 2.
    for (int i = sizenode(h) - 1; i >= 0; i--)
    {
        Node* nd = gnode(h, i);
        if (ttisnumber(gkey(nd)) && !ttisnil(gval(nd)) && nvalue(gkey(nd)) > max)
            max = nvalue(gkey(nd));
    }
    return size_to_int(max);
}

// Load and call.

struct CallS
{
    // Packs the arguments of a call, because luaD_pcall passes its function a single pointer.
    StkId func;
    int nresults;
};

static void f_call(lua_State* L, void* ud)
{
    CallS* c = static_cast<CallS*>(ud);
    luaD_call(L, c->func, c->nresults);
}

// Room for the results a caller asks for, since pushes need no checks from bindings.
static void reserve_results(lua_State* L, int nargs, int nresults)
{
    // Results start in the slot of the function, so the arguments already provide part of the
    // room. For 1 argument and 4 results this reserves 3 slots.
    if (nresults > nargs)
        luaD_checkstack(L, nresults - nargs);
}

void lua_call(lua_State* L, int nargs, int nresults)
{
    reserve_results(L, nargs, nresults);
    // Worked out after the reservation, which may have moved the stack.
    StkId func = L->top - (nargs + 1);
    luaD_call(L, func, nresults);
}

int lua_pcall(lua_State* L, int nargs, int nresults, int errfunc)
{
    reserve_results(L, nargs, nresults);
    // The handler is kept as an offset, not a pointer, because the stack may move during the call.
    // 0 means no handler.
    ptrdiff_t func = (errfunc == 0) ? 0 : savestack(L, luaA_index(L, errfunc));
    CallS c;
    c.func = L->top - (nargs + 1);
    c.nresults = nresults;
    return luaD_pcall(L, f_call, &c, savestack(L, c.func), func);
}

struct CCallS
{
    lua_CFunction func;
    void* ud;
};

static void f_Ccall(lua_State* L, void* ud)
{
    CCallS* c = static_cast<CCallS*>(ud);
    // The closure is created inside the protected call, so running out of memory here comes back
    // as an error code instead of reaching the panic function.
    Closure* cl = luaF_newCclosure(L, 0);
    cl->c.f = c->func;
    setclvalue(L->top, cl);
    api_incr_top(L);
    setpvalue(L->top, c->ud);
    api_incr_top(L);
    // The function lies two below the top with its light userdata argument above it, and its
    // results are discarded.
    luaD_call(L, L->top - 2, 0);
}

int lua_cpcall(lua_State* L, lua_CFunction func, void* ud)
{
    CCallS c;
    c.func = func;
    c.ud = ud;
    return luaD_pcall(L, f_Ccall, &c, savestack(L, L->top), 0);
}

int lua_load(lua_State* L, lua_Chunkreader reader, void* data, const char* chunkname)
{
    ZIO z;
    if (!chunkname)
        chunkname = "?";
    luaZ_init(&z, reader, data, chunkname);
    // Peeks at the first byte without consuming it; the start of the binary signature selects the
    // loader for precompiled chunks, anything else the parser.
    int c = luaZ_lookahead(&z);
    return luaD_protectedparser(L, &z, c == LUA_SIGNATURE[0]);
}

int lua_dump(lua_State* L, lua_Chunkwriter writer, void* data)
{
    TObject* o = L->top - 1;
    // Only the prototype is written, so a function with upvalues is refused, as their values would
    // be lost.
    if (!isLfunction(o) || clvalue(o)->l.nupvalues != 0)
        return 0;
    luaU_dump(L, clvalue(o)->l.p, writer, data);
    return 1;
}

// Garbage collection, in KB.

int lua_getgcthreshold(lua_State* L)
{
    if (G(L)->GCthreshold == ~size_t(0))
        return 4194304; // never, as it was set
    // Held at the largest int, since the threshold in KB may exceed it where size_t has 64 bits.
    size_t kb = G(L)->GCthreshold >> 10;
    return kb > 2147483647u ? 2147483647 : int(kb);
}

int lua_getgccount(lua_State* L)
{
    return int(G(L)->nblocks >> 10);
}

void lua_setgcthreshold(lua_State* L, int newthreshold)
{
    // 4194304 KB is 4 GB; its byte count would no longer fit a size_t of 32 bits, while 4194303 KB
    // still does.
    if (newthreshold >= 4194304)
        G(L)->GCthreshold = ~size_t(0); // never
    else if (newthreshold <= 0)
        G(L)->GCthreshold = 0;
    else
        G(L)->GCthreshold = size_t(newthreshold) << 10;
    // A threshold below the current use starts a collection right away, so setting 0 forces one.
    luaC_checkGC(L);
}

// Miscellaneous.

const char* lua_version(void)
{
    return LUA_VERSION;
}

int lua_error(lua_State* L)
{
    luaG_errormsg(L);
}

int lua_next(lua_State* L, int idx)
{
    StkId t = luaA_index(L, idx);
    // Replaces the key at the top with the next one and puts its value just above; top is then
    // raised to take the value in. At the end the old key is popped instead.
    int more = luaH_next(L, hvalue(t), L->top - 1);
    if (more)
        api_incr_top(L);
    else
        L->top -= 1;
    return more;
}

void lua_concat(lua_State* L, int n)
{
    if (n >= 2)
    {
        luaC_checkGC(L);
        // The last argument is the position of the last operand relative to base. The result lands
        // in the slot of the first operand, so n - 1 values are dropped. A single operand stays as
        // it is.
        luaV_concat(L, n, int(L->top - L->base) - 1);
        L->top -= (n - 1);
    }
    else if (n == 0)
    {
        setsvalue(L->top, luaS_newlstr(L, "", 0));
        api_incr_top(L);
    }
}

void* lua_newuserdata(lua_State* L, size_t size)
{
    luaC_checkGC(L);
    Udata* u = luaS_newudata(L, size);
    setuvalue(L->top, u);
    api_incr_top(L);
    return udata_block(u);
}
