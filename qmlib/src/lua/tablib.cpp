// Table library: array helpers over the auxiliary library's table sizes
// ("n", else the sizes table, else consecutive keys from 1).
#include "lua/lauxlib.h"
#include "lua/lualibs.h"
#include "lua/calls.h"
#include "lua/state.h"
#include "lua/table.h"
#include "lua/vm.h"

namespace
{
int CheckedSize(lua_State* L, int t)
{
    luaL_checktype(L, t, LUA_TTABLE);
    return luaL_getn(L, t);
}

int Concat(lua_State* L)
{
    size_t lsep;
    const char* sep = luaL_optlstring(L, 2, "", &lsep);
    // Positions run in 64 bits, so a range ending at the largest int cannot wrap around.
    long long i = LibOptInt(L, 3, 1);
    luaL_checktype(L, 1, LUA_TTABLE);
    long long last = lua_isnoneornil(L, 4) ? luaL_getn(L, 1) : LibCheckInt(L, 4);
    size_t total = 0;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (; i <= last; i++)
    {
        // Byte strings are copied straight from the table; the rest go through the stack.
        size_t len;
        const char* s = LibRawGetLString(L, 1, static_cast<int>(i), &len);
        if (s == nullptr)
        {
            lua_rawgeti(L, 1, static_cast<int>(i));
            // Wide strings pass lua_isstring but have no bytes for this buffer.
            int t = lua_type(L, -1);
            luaL_argcheck(L, t == LUA_TSTRING || t == LUA_TNUMBER, 1, "table contains non-strings");
            len = lua_strlen(L, -1);
        }
        size_t piece = len + (i != last ? lsep : 0);
        if (piece > LIB_MAXSTRLEN - total)
            return luaL_error(L, "resulting string too large");
        total += piece;
        if (s != nullptr)
            luaL_addlstring(&b, s, len);
        else
            luaL_addvalue(&b);
        if (i != last)
            luaL_addlstring(&b, sep, lsep);
    }
    luaL_pushresult(&b);
    return 1;
}

int ForEach(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushnil(L);
    while (lua_next(L, 1))
    {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, -3);
        lua_pushvalue(L, -3);
        lua_call(L, 2, 1);
        if (!lua_isnil(L, -1))
            return 1;
        lua_pop(L, 2); // result and value; the key stays for lua_next
    }
    return 0;
}

int ForEachI(lua_State* L)
{
    int n = CheckedSize(L, 1);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    for (int i = 1; i <= n; i++)
    {
        lua_pushvalue(L, 2);
        lua_pushnumber(L, i);
        lua_rawgeti(L, 1, i);
        lua_call(L, 2, 1);
        if (!lua_isnil(L, -1))
            return 1;
        lua_pop(L, 1);
    }
    return 0;
}

int GetN(lua_State* L)
{
    lua_pushnumber(L, CheckedSize(L, 1));
    return 1;
}

int SetN(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_setn(L, 1, LibCheckInt(L, 2));
    return 0;
}

int Insert(lua_State* L)
{
    int v = lua_gettop(L);
    int size = CheckedSize(L, 1);
    if (size == 2147483647)
        return luaL_error(L, "table overflow");
    int n = size + 1;
    int pos = n;
    if (v != 2)
    {
        pos = LibCheckInt(L, 2);
        // Below 1 every element down to the position would move first.
        luaL_argcheck(L, pos >= 1, 2, "position out of bounds");
        if (pos > n)
            n = pos;
        v = 3; // further arguments are ignored
    }
    luaL_setn(L, 1, n);
    while (--n >= pos)
    {
        lua_rawgeti(L, 1, n);
        lua_rawseti(L, 1, n + 1);
    }
    lua_pushvalue(L, v);
    lua_rawseti(L, 1, pos);
    return 0;
}

int Remove(lua_State* L)
{
    int n = CheckedSize(L, 1);
    int pos = LibOptInt(L, 2, n);
    if (n <= 0)
        return 0;
    // Checked before anything moves: a position far below 1 would shift elements for as long
    // as the distance, one beyond the size would drop the last element in its place.
    luaL_argcheck(L, pos >= 1 && pos <= n, 2, "position out of bounds");
    luaL_setn(L, 1, n - 1);
    lua_rawgeti(L, 1, pos);
    for (; pos < n; pos++)
    {
        lua_rawgeti(L, 1, pos + 1);
        lua_rawseti(L, 1, pos);
    }
    lua_pushnil(L);
    lua_rawseti(L, 1, n);
    return 1;
}

// ---------------------------------------------------------------------------
// sort: quicksort with a median of three; the shorter part is sorted by
// recursion and the longer one by the loop, so the depth stays logarithmic.

// sort moves every element through the stack and compares it many times, so its stack
// operations work on the runtime's values directly rather than through the C interface;
// they do what lua_rawgeti, lua_rawseti, lua_lessthan and lua_call do here. The table
// is at index 1 and the order function, when there is one, at index 2.

// Pushes t[i].
void PushElement(lua_State* L, int i)
{
    Table* h = hvalue(L->base);
    const TObject* v = unsigned(i) - 1u < unsigned(h->sizearray) ? &h->array[i - 1] : luaH_getnum(h, i);
    setobj(L->top, v);
    incr_top(L);
}

void PopElements(lua_State* L, int n)
{
    L->top -= n;
}

// Stores the top value at t[i] and pops it.
void StoreElement(lua_State* L, int i)
{
    setobj(luaH_setnum(L, hvalue(L->base), i), L->top - 1);
    L->top--;
}

// Stores the top value at t[i] and the one below at t[j].
void Store2(lua_State* L, int i, int j)
{
    StoreElement(L, i);
    StoreElement(L, j);
}

// Whether the value at a sorts before the one at b (negative indices), by the order
// function when there is one.
bool Less(lua_State* L, bool byFunction, int a, int b)
{
    if (byFunction)
    {
        luaD_checkstack(L, 3);
        StkId top = L->top;
        setobj(top, L->base + 1);
        setobj(top + 1, top + a);
        setobj(top + 2, top + b);
        L->top = top + 3;
        luaD_call(L, top, 1);
        bool res = !l_isfalse(L->top - 1);
        L->top--;
        return res;
    }
    const TObject* x = L->top + a;
    const TObject* y = L->top + b;
    if (ttisnumber(x) && ttisnumber(y))
        return nvalue(x) < nvalue(y);
    return luaV_lessthan(L, x, y) != 0;
}

void InvalidOrder(lua_State* L)
{
    luaL_error(L, "invalid order function for sorting");
}

void SortRange(lua_State* L, bool byFunction, int lo, int up)
{
    while (lo < up)
    {
        // Order t[lo] and t[up].
        PushElement(L, lo);
        PushElement(L, up);
        if (Less(L, byFunction, -1, -2))
            Store2(L, lo, up);
        else
            PopElements(L, 2);
        if (up - lo == 1)
            break;
        // The middle element goes between them.
        int i = (lo + up) / 2;
        PushElement(L, i);
        PushElement(L, lo);
        if (Less(L, byFunction, -2, -1))
            Store2(L, i, lo);
        else
        {
            PopElements(L, 1);
            PushElement(L, up);
            if (Less(L, byFunction, -1, -2))
                Store2(L, i, up);
            else
                PopElements(L, 2);
        }
        if (up - lo == 2)
            break;
        // The pivot is parked at up - 1 and stays on the stack while the range is split.
        PushElement(L, i);
        PushElement(L, i); // the pivot twice: one copy is stored away
        PushElement(L, up - 1);
        Store2(L, i, up - 1);
        i = lo;
        int j = up - 1;
        for (;;)
        {
            // An order function that is not a strict order can run the scans off the range.
            while (PushElement(L, ++i), Less(L, byFunction, -1, -2))
            {
                if (i > up)
                    InvalidOrder(L);
                PopElements(L, 1);
            }
            while (PushElement(L, --j), Less(L, byFunction, -3, -1))
            {
                if (j < lo)
                    InvalidOrder(L);
                PopElements(L, 1);
            }
            if (j < i)
            {
                PopElements(L, 3);
                break;
            }
            Store2(L, i, j);
        }
        PushElement(L, up - 1);
        PushElement(L, i);
        Store2(L, up - 1, i);
        if (i - lo < up - i)
        {
            j = lo;
            i = i - 1;
            lo = i + 2;
        }
        else
        {
            j = i + 1;
            i = up;
            up = j - 2;
        }
        SortRange(L, byFunction, j, i);
    }
}

int Sort(lua_State* L)
{
    int n = CheckedSize(L, 1);
    luaL_checkstack(L, 40, "");
    if (!lua_isnoneornil(L, 2))
        luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);
    SortRange(L, !lua_isnil(L, 2), 1, n);
    return 0;
}

const luaL_reg kTableFunctions[] = {
    {"concat", Concat}, {"foreach", ForEach}, {"foreachi", ForEachI}, {"getn", GetN},     {"setn", SetN},
    {"sort", Sort},     {"insert", Insert},   {"remove", Remove},     {nullptr, nullptr},
};
} // namespace

int luaopen_table(lua_State* L)
{
    luaL_openlib(L, LUA_TABLIBNAME, kTableFunctions, 0);
    return 1;
}
