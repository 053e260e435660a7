// Compiles arbitrary text and runs what compiles, with a loop limit and a memory budget.
// A few native helpers (metatables, protected calls, coroutines, collection) let the
// programs reach metamethods, errors, yields and the collector.
#include "lua/lua.h"
#include "lua/vm.h"
#include "fuzz/lua_fuzz.h"

namespace
{
int setmeta(lua_State* L)
{
    // Leaves exactly two slots: a missing metatable becomes nil, and extra arguments can't be
    // mistaken for it, since lua_setmetatable takes the top value.
    lua_settop(L, 2);
    lua_setmetatable(L, 1);
    return 1;
}

int getmeta(lua_State* L)
{
    if (!lua_getmetatable(L, 1))
        lua_pushnil(L);
    return 1;
}

int pcall(lua_State* L)
{
    // Without this nil, an empty call would give lua_pcall an argument count of -1.
    if (lua_gettop(L) == 0)
        lua_pushnil(L);
    int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    lua_pushboolean(L, status == 0);
    // The flag goes below the results, so the script gets true and the results, or false and the
    // error.
    lua_insert(L, 1);
    return lua_gettop(L);
}

int error(lua_State* L)
{
    lua_settop(L, 1);
    return lua_error(L);
}

int newud(lua_State* L)
{
    // The mask keeps sizes within 0 to 63: 100 gives 36, 64 gives 0.
    lua_newuserdata(L, size_t(lua_tonumber(L, 1)) & 63);
    return 1;
}

int collect(lua_State* L)
{
    // A threshold of 0 is already exceeded, so a collection runs at once.
    lua_setgcthreshold(L, 0);
    return 0;
}

int cocreate(lua_State* L)
{
    lua_State* co = lua_newthread(L);
    // The copy moves to the new thread's stack, leaving the thread on top as the result.
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    return 1;
}

int coresume(lua_State* L)
{
    lua_State* co = lua_tothread(L, 1);
    if (co == nullptr)
        return 0;
    // Slot 1 holds the thread itself, so coresume(co, a, b) passes n = 2.
    int n = lua_gettop(L) - 1;
    lua_xmove(L, co, n);
    int status = lua_resume(co, n);
    int r = lua_gettop(co);
    lua_pushboolean(L, status == 0);
    lua_xmove(co, L, r);
    return r + 1;
}

int yield(lua_State* L)
{
    return lua_yield(L, lua_gettop(L));
}

int next(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TTABLE)
        return 0;
    // A missing key becomes nil, which starts the traversal.
    lua_settop(L, 2);
    if (lua_next(L, 1))
        return 2;
    lua_pushnil(L);
    return 1;
}

int getn(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TTABLE)
        return 0;
    lua_pushnumber(L, lua_getn(L, 1));
    return 1;
}

int concat(lua_State* L)
{
    // Zero arguments yield an empty string, so there is one result even then.
    lua_concat(L, lua_gettop(L));
    return 1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0 && data[0] == 27)
        return 0; // binary chunks have their own target
    // Set before lua_open and cleared after lua_close, so fuzzHeld counts both the allocation and
    // the release of the state's blocks.
    lua_setallochook(FuzzBudgetAlloc, nullptr);
    lua_State* L = lua_open();
    if (L != nullptr)
    {
        const struct
        {
            const char* name;
            lua_CFunction f;
        } helpers[] = {{"setmetatable", setmeta},
                       {"getmetatable", getmeta},
                       {"pcall", pcall},
                       {"error", error},
                       {"newud", newud},
                       {"collect", collect},
                       {"cocreate", cocreate},
                       {"coresume", coresume},
                       {"yield", yield},
                       {"next", next},
                       {"getn", getn},
                       {"concat", concat}};
        for (const auto& h : helpers)
            lua_register(L, h.name, h.f);
        FuzzInput in{data, size, false};
        if (lua_load(L, FuzzReader, &in, "=fuzz") == 0)
        {
            luaV_setlooplimit(L, 5000);
            lua_pcall(L, 0, 0, 0);
        }
        lua_close(L);
    }
    lua_setallochook(nullptr, nullptr);
    return 0;
}
