// Tables, the collector and the state's memory accounting.
#include "luatest.h"

#include "lua/lualibs.h"

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <random>
#include <string>

using luatest::CountingHook;

TEST(LuaCore, OpenAndCloseReturnEveryByte)
{
    CountingHook hook;
    // Installed before lua_open and removed after lua_close, so the count covers the state's whole
    // life and has to come back to 0.
    hook.install();
    lua_State* L = lua_open();
    ASSERT_NE(L, nullptr);
    EXPECT_GT(hook.bytes, 0);
    std::string sink;
    luatest::openhelpers(L, &sink);
    // Leaves a table, many strings and a function in globals, so lua_close has live objects to
    // free and not just garbage.
    EXPECT_EQ(luatest::run(L, "local t = {} for i = 1, 1000 do t[i] = 'x' .. i end g = t "
                              "co = function() local a = {1,2,3} return function() return a end end"),
              0);
    lua_close(L);
    CountingHook::uninstall();
    EXPECT_EQ(hook.bytes, 0);
    EXPECT_TRUE(hook.sawScannerTag); // the scanner's buffer grew under tag 1
}

TEST(LuaCore, OpenFailsCleanlyWhenMemoryRunsOut)
{
    // The budget is the number of allocations granted before the hook refuses, so each round stops
    // lua_open at a later point. Both a null state and a working one are fine; what counts is that
    // no bytes remain.
    for (int budget = 0; budget < 60; budget++)
    {
        CountingHook hook;
        hook.failAfter = budget;
        hook.install();
        lua_State* L = lua_open();
        if (L)
            lua_close(L);
        CountingHook::uninstall();
        EXPECT_EQ(hook.bytes, 0) << budget;
    }
}

TEST(LuaCore, AllocationFailureGivesMemoryError)
{
    for (int budget = 5; budget < 400; budget += 3)
    {
        CountingHook hook;
        hook.install();
        lua_State* L = lua_open();
        ASSERT_NE(L, nullptr);
        // `failAfter` is compared with a running total, so the allocations made so far are added.
        // Without them the budget would already be spent by lua_open.
        hook.failAfter = hook.allocations + budget;
        std::string message;
        int status = luatest::run(L, "local t = {} for i = 1, 300 do t[i] = {i, 'k' .. i} end", &message);
        EXPECT_TRUE(status == 0 || (status == LUA_ERRMEM && message == "not enough memory"))
            << status << message;
        // -1 lifts the limit. The next run then shows that the failed script left the state in
        // working order.
        hook.failAfter = -1;
        EXPECT_EQ(luatest::run(L, "x = 1"), 0); // still usable
        lua_close(L);
        CountingHook::uninstall();
        EXPECT_EQ(hook.bytes, 0);
    }
}

// Memory the system refused is counted wherever it met a script, so that a
// caller can tell a script that stopped for memory; a request the runtime or
// a library turns down as too long, and any other error, is not such a refusal.
TEST(LuaCore, MemoryRefusedToAScriptIsCounted)
{
    struct Case
    {
        // Names the case in a failure message and has no part in the check.
        const char* what;
        int failAfter; // the hook's budget from the run's start; -1: none
        const char* text;
        bool counted;
    };
    const Case cases[] = {
        {"the hook refuses a block", 0, "local t = {} for i = 1, 300 do t[i] = {i} end", true},
        {"a native's buffer is refused", -1, "refused()", true},
        {"a native's buffer is refused under pcall", -1, "pcall(refused)", true},
        {"a native asks for more than a string holds", -1, "overlong()", false},
        {"a script error", -1, "error('x')", false},
        {"a script that runs", -1, "local t = {} for i = 1, 300 do t[i] = {i} end", false},
    };
    for (const Case& c : cases)
    {
        CountingHook hook;
        hook.install();
        lua_State* L = lua_open();
        ASSERT_NE(L, nullptr);
        luaopen_base(L);
        // Clears what opening the library left on the stack.
        lua_settop(L, 0);
        // The exception leaves a native function and must be turned into a Lua error. It never
        // passes through the hook, so this tests a second way for a refusal to be counted.
        lua_register(L, "refused", [](lua_State*) -> int { throw std::bad_alloc(); });
        lua_register(L, "overlong",
                     [](lua_State*) -> int
                     {
                         std::string text;
                         // This length is above max_size, so reserve throws std::length_error
                         // without asking for memory. That must not be counted as a refusal.
                         text.reserve(std::string::npos);
                         return 0;
                     });
        // The counter takes no state and keeps its value between cases, so only a change from this
        // point means anything.
        const unsigned long before = lua_memoryrefusals();
        if (c.failAfter >= 0)
            hook.failAfter = hook.allocations + c.failAfter;
        // The status is ignored on purpose, because under pcall the script ends normally although
        // memory was refused.
        luatest::run(L, c.text);
        hook.failAfter = -1;
        EXPECT_EQ(lua_memoryrefusals() != before, c.counted) << c.what;
        lua_close(L);
        CountingHook::uninstall();
    }

    // A state refused its very first block.
    CountingHook hook;
    // With no budget at all lua_open has no state to return, yet the refusal must still be
    // counted, which is possible because the counter does not belong to a state.
    hook.failAfter = 0;
    hook.install();
    const unsigned long before = lua_memoryrefusals();
    EXPECT_EQ(lua_open(), nullptr);
    CountingHook::uninstall();
    EXPECT_NE(lua_memoryrefusals(), before);
}

// Random inserts and deletes through the C interface; `next' must visit each key once.
TEST(LuaCore, TableSurvivesRandomInsertsAndDeletes)
{
    lua_State* L = lua_open();
    lua_newtable(L);
    std::map<double, double> model;
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    for (int step = 0; step < 100000; step++)
    {
        // 100000 steps over 5000 whole numbers and their .5 neighbours hit the same keys again and
        // again, so slots are overwritten, emptied and filled again.
        double key = double(rng() % 5000);
        if (rng() % 3 == 0)
            key += 0.5; // keys outside the array part
        bool erase = rng() % 4 == 0;
        lua_pushnumber(L, key);
        if (erase)
        {
            lua_pushnil(L);
            model.erase(key);
        }
        else
        {
            lua_pushnumber(L, step);
            model[key] = step;
        }
        // The table is at -3, below the key and the value. Storing nil is how a key is deleted,
        // including one that was never there.
        lua_rawset(L, -3);
        // A threshold of 0 forces a collection, here at steps 0, 20000, 40000, 60000 and 80000, so
        // the table also has to survive the collector while it holds deleted entries.
        if (step % 20000 == 0)
            lua_setgcthreshold(L, 0);
    }
    std::map<double, double> seen;
    // nil asks lua_next for the first entry. The loop pops just the value, since the key must stay
    // on top for the next call, and after the last entry nothing is left above the table.
    lua_pushnil(L);
    while (lua_next(L, -2))
    {
        double k = lua_tonumber(L, -2);
        // Catches a key visited twice, which the comparison of the two maps below could not show.
        EXPECT_EQ(seen.count(k), 0u) << k;
        seen[k] = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    EXPECT_EQ(seen, model);
    lua_close(L);
}

TEST(LuaCore, TableWithStringAndMixedKeys)
{
    // The sum of 1 to 200 is 200 * 201 / 2 = 20100. The keys 1.5, true, -1 and 0 fall outside the
    // usual 1..n range and must not be mixed up with each other.
    EXPECT_EQ(luatest::eval("local t = {} for i = 1, 200 do t['k' .. i] = i end "
                            "local s = 0 for i = 1, 200 do s = s + t['k' .. i] end "
                            "t[1.5] = 'a' t[true] = 'b' t[-1] = 'c' t[0] = 'd' "
                            "out(s, t[1.5], t[true], t[-1], t[0], t.k7)"),
              "20100\ta\tb\tc\td\t7\n");
}

TEST(LuaCore, WeakTablesAreClearedByACollection)
{
    lua_State* L = lua_open();
    std::string sink;
    luatest::openhelpers(L, &sink);
    lua_newtable(L); // metatable with __mode
    lua_pushstring(L, "__mode");
    lua_pushstring(L, "kv");
    lua_rawset(L, -3);
    lua_newtable(L);
    // Copies the metatable to the top because lua_setmetatable pops it. The original stays at the
    // bottom until the lua_pop below.
    lua_pushvalue(L, -2);
    lua_setmetatable(L, -2);
    lua_pushstring(L, "weak");
    // lua_settable wants the key below the value, so the name is moved under the table.
    lua_insert(L, -2);
    lua_settable(L, LUA_GLOBALSINDEX);
    lua_pop(L, 1);
    // Two entries have to go: weak[1], whose value nothing else refers to, and the one whose key
    // is a fresh table. `keep` is held by a global, and strings, wide ones too, are not removed
    // from weak tables. That leaves 3 entries.
    ASSERT_EQ(
        luatest::run(L, "keep = {} weak[1] = {} weak[2] = keep weak[3] = 'str' weak[{}] = 1 weak.k = L\"w\""),
        0);
    lua_setgcthreshold(L, 0);
    ASSERT_EQ(luatest::run(L, "local n = 0 for k, v in next, weak do n = n + 1 end "
                              "out(n, weak[1], weak[2] == keep, weak[3], weak.k)"),
              0);
    EXPECT_EQ(sink, "3\tnil\ttrue\tstr\tL\"w\"\n");
    lua_close(L);
}

TEST(LuaCore, UserdataSizesAndBoxedPointers)
{
    CountingHook hook;
    hook.install();
    lua_State* L = lua_open();
    long long before = hook.bytes;
    void* block = lua_newuserdata(L, 3);
    // The block is larger than the 3 bytes asked for, since it also holds the userdata's own
    // header.
    long long grown = hook.bytes - before;
    memset(block, 0xAB, 4); // four usable bytes
    int target = 7;
    lua_pushboxedpointer(L, &target);
    // Both calls see through the box and return the pointer stored in it, not the address of the
    // box. The box does not own `target`, which lives on the C stack.
    EXPECT_EQ(lua_touserdata(L, -1), &target);
    EXPECT_EQ(lua_topointer(L, -1), &target);
    lua_settop(L, 0);
    lua_setgcthreshold(L, 0);
    EXPECT_GT(grown, 3);
    lua_close(L);
    CountingHook::uninstall();
    EXPECT_EQ(hook.bytes, 0);
}

// Sizes near the top of the address range are refused, not wrapped to a small block.
TEST(LuaCore, HugeUserdataSizesAreRefused)
{
    lua_State* L = lua_open();
    // Adding a header to sizes this close to the top would overflow a size_t of the same width.
    // The last value is just below 4 GiB, so on a 64-bit build it is a large size that does not
    // overflow but must still be refused.
    for (size_t size : {size_t(-1), size_t(-2), size_t(-30), size_t(4294967293u)})
    {
        EXPECT_EQ(lua_cpcall(
                      L,
                      [](lua_State* L)
                      {
                          // lua_cpcall passes its last argument as a light userdata at index 1.
                          // The size is reached through it because a lambda with captures does not
                          // convert to a lua_CFunction.
                          size_t size = *static_cast<size_t*>(lua_touserdata(L, 1));
                          lua_newuserdata(L, size);
                          return 0;
                      },
                      &size),
                  LUA_ERRRUN)
            << size;
        EXPECT_STREQ(lua_tostring(L, -1), "memory allocation error: block too big");
        lua_pop(L, 1);
    }
    lua_close(L);
}

TEST(LuaCore, PerTypeMetatables)
{
    // Assigning a field on 5 stores it for the number type, so 7 sees it and `true` does not. The
    // semicolon is needed: without it the bracket that follows would be read as a call on the
    // result of out.
    EXPECT_EQ(luatest::eval("local t = {} out(t.x); (5).x = 1 out((7).x, (true).x)"), "nil\n1\tnil\n");
    lua_State* L = lua_open();
    lua_newtable(L);
    // A new table already has a metatable without one being set: the one shared by the table type.
    EXPECT_EQ(lua_getmetatable(L, -1), 1);
    lua_gettypemetatable(L, LUA_TTABLE);
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_settop(L, 1);
    lua_pushnil(L);
    // Setting nil does not leave the table bare but puts it back on the type's default.
    EXPECT_EQ(lua_setmetatable(L, 1), 1);
    EXPECT_EQ(lua_getmetatable(L, 1), 1); // the default metatable
    EXPECT_EQ(lua_getmetatable(L, -1), 1);
    EXPECT_TRUE(lua_rawequal(L, -1, -2)); // which is its own metatable
    lua_pushnil(L);
    EXPECT_EQ(lua_getmetatable(L, -1), 0);
    lua_close(L);
}

// Every allocation of compiling and running a program fails in turn; each failure must
// surface as the memory error and leave nothing behind.
TEST(LuaCore, EveryAllocationFailureIsHandled)
{
    const char* program = "local t = {} for i = 1, 20 do t[i] = function() return i .. L\"w\" end end "
                          "local s = '' for i = 1, 20 do s = s .. tostr(t[i]()) end "
                          "local mt = {__index = function(t, k) return k end} setmetatable(t, mt) return t.x";
    // -1 means that no budget has been enough yet. The loop stops at the first one that lets the
    // program finish, and if 1200 were too small the last check would fail.
    int succeeded = -1;
    for (int budget = 0; budget < 1200 && succeeded < 0; budget += 1)
    {
        CountingHook hook;
        hook.install();
        lua_State* L = lua_open();
        ASSERT_NE(L, nullptr);
        std::string sink;
        luatest::openhelpers(L, &sink);
        // Counted from here so that opening the state and the helpers is outside the budget and
        // the failures fall within compiling and running.
        hook.failAfter = hook.allocations + budget;
        std::string message;
        int status = luatest::run(L, program, &message);
        EXPECT_TRUE(status == 0 || message == "not enough memory") << budget << ": " << message;
        hook.failAfter = -1;
        lua_close(L);
        CountingHook::uninstall();
        EXPECT_EQ(hook.bytes, 0) << budget;
        if (status == 0)
            succeeded = budget;
    }
    EXPECT_GT(succeeded, 100); // the program needs that many allocations, each failed once
}
