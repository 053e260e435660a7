// The C interface's changes: wide strings, registry slots, sizes, metatables, growth.
#include "luatest.h"

#include <gtest/gtest.h>

TEST(LuaApi, WideAndByteStringReads)
{
    lua_State* L = lua_open();
    lua_pushnumber(L, 12);
    // The conversion happens in place: the number 12 on the stack is replaced by the wide string,
    // as the type check below shows.
    const lua_WChar* w = lua_towstring(L, -1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::u16string(w), u"12");
    EXPECT_EQ(lua_type(L, -1), LUA_TWSTRING);
    // A wide string is not narrowed on reading, so lua_tostring gives null although lua_isstring
    // says true. Callers cannot take lua_isstring as proof that lua_tostring succeeds.
    EXPECT_EQ(lua_tostring(L, -1), nullptr);
    EXPECT_TRUE(lua_isstring(L, -1));
    lua_pushwstring(L, u"ab");
    EXPECT_EQ(lua_strlen(L, -1), 2u);
    lua_pushnumber(L, 12);
    // Asking for the length also converts in place, but to a byte string: 12 becomes "12" with
    // length 2.
    EXPECT_EQ(lua_strlen(L, -1), 2u);
    EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);
    lua_pushstring(L, "x");
    // Byte strings are not widened either; of the values tried here only the number is converted.
    EXPECT_EQ(lua_towstring(L, -1), nullptr);
    lua_newtable(L);
    EXPECT_EQ(lua_towstring(L, -1), nullptr);
    // An index above the top of the stack reads as no value and gives null instead of failing.
    EXPECT_EQ(lua_towstring(L, 100), nullptr);
    lua_pushwstring(L, nullptr);
    EXPECT_TRUE(lua_isnil(L, -1));
    // Wide strings take part in the conversion to numbers just as byte strings do.
    lua_pushwstring(L, u"42");
    EXPECT_TRUE(lua_isnumber(L, -1));
    EXPECT_EQ(lua_tonumber(L, -1), 42);
    EXPECT_EQ(lua_wstrlen(u"hello"), 5u);
    lua_close(L);
}

TEST(LuaApi, RegistrySlotsAndPseudoIndices)
{
    lua_State* L = lua_open();
    // Indices below -40000 read the registry's numbered slots: -40001 is slot 1, which is nil
    // until the rawseti below fills it.
    EXPECT_TRUE(lua_isnil(L, -40001));
    lua_pushstring(L, "first");
    lua_rawseti(L, LUA_REGISTRYINDEX, 1);
    EXPECT_STREQ(lua_tostring(L, -40001), "first");
    // -40000 itself would be slot 0 and counts as no value, the same answer as for an index above
    // the top of the empty stack.
    EXPECT_EQ(lua_type(L, -40000), LUA_TNONE);
    EXPECT_EQ(lua_type(L, 5), LUA_TNONE);
    EXPECT_STREQ(lua_typename(L, LUA_TNONE), "no value");
    EXPECT_STREQ(lua_typename(L, LUA_TWSTRING), "wstring");
    EXPECT_STREQ(lua_typename(L, LUA_TLIGHTUSERDATA), "userdata");
    lua_close(L);
}

TEST(LuaApi, TableSizeByTheOlderRule)
{
    // A numeric field n decides the size. Without one it is the largest positive numeric key, cut
    // to an integer: {1, 2, nil, 4} gives 4 despite the hole and {[2.5] = 1} gives 2. A
    // non-numeric n is ignored, so {n = 'x', 1} falls back to key 1, and a table with only
    // negative keys has size 0.
    struct Case
    {
        const char* table;
        int n;
    } cases[] = {
        {"{n = 3}", 3},
        {"{1, 2, nil, 4}", 4},
        {"{[10] = 1}", 10},
        {"{[2.5] = 1}", 2},
        {"{n = 'x', 1}", 1},
        {"{}", 0},
        {"{[-3] = 1}", 0},
        {"{1, 2, 3, n = 1}", 1},
        // sizes beyond the range of int are held at its ends
        {"{[1e10] = 1}", 2147483647},
        {"{n = 1e12}", 2147483647},
        {"{n = -1e12}", -2147483647 - 1},
        {"{n = 2147483647.5}", 2147483647},
    };
    lua_State* L = lua_open();
    for (const Case& c : cases)
    {
        ASSERT_EQ(luatest::load(L, std::string("return ") + c.table), 0);
        lua_call(L, 0, 1);
        EXPECT_EQ(lua_getn(L, -1), c.n) << c.table;
        // Removes the table so that each case starts from an empty stack.
        lua_pop(L, 1);
    }
    lua_close(L);
}

TEST(LuaApi, PushesGrowTheStackByThemselves)
{
    lua_State* L = lua_open();
    // The function pushes 100 values without calling lua_checkstack first; the pushes themselves
    // must enlarge the stack.
    lua_pushcfunction(L,
                      [](lua_State* L)
                      {
                          for (int i = 0; i < 100; i++)
                              lua_pushnumber(L, i);
                          return 100;
                      });
    // LUA_MULTRET keeps the results uncut, so the count and the order of the whole hundred can be
    // checked.
    lua_call(L, 0, LUA_MULTRET);
    ASSERT_EQ(lua_gettop(L), 100);
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(lua_tonumber(L, i + 1), i);
    lua_settop(L, 0);
    for (int i = 0; i < 10000; i++)
        lua_pushnumber(L, i);
    EXPECT_EQ(lua_tonumber(L, 1), 0);
    EXPECT_EQ(lua_tonumber(L, -1), 9999);
    // An explicit request can still be refused: with 10000 values already held, 3000 more gives 0
    // and raises no error.
    EXPECT_EQ(lua_checkstack(L, 3000), 0);
    lua_close(L);
}

TEST(LuaApi, TypeMetatables)
{
    lua_State* L = lua_open();
    lua_pushnumber(L, 1);
    lua_settypemetatable(L, LUA_TSTRING); // a number is popped and changes nothing
    EXPECT_EQ(lua_gettop(L), 0);
    lua_newtable(L);
    lua_pushstring(L, "__index");
    lua_newtable(L);
    lua_pushstring(L, "upper");
    lua_pushstring(L, "method");
    // Completes the inner table {upper = "method"}; the next rawset stores it as __index of the
    // outer table, which is then on top for lua_settypemetatable to take.
    lua_rawset(L, -3);
    lua_rawset(L, -3);
    lua_settypemetatable(L, LUA_TSTRING);
    std::string sink;
    luatest::openhelpers(L, &sink);
    // the type's table itself stands in for the metatable: fields are read from it directly
    lua_gettypemetatable(L, LUA_TSTRING);
    lua_pushstring(L, "upper");
    lua_pushstring(L, "direct");
    // Puts "upper" into the type's table itself. From here the name exists both there and under
    // __index, with different values, so the result tells which is looked up first.
    lua_rawset(L, -3);
    lua_pop(L, 1);
    // The direct field wins over the one under __index, and __index itself can be read as a field
    // of any string.
    EXPECT_EQ(luatest::run(L, "out(('abc').upper, ('abc').__index ~= nil)"), 0);
    EXPECT_EQ(sink, "direct\ttrue\n");
    lua_pushstring(L, "s");
    EXPECT_EQ(lua_getmetatable(L, -1), 1);
    lua_close(L);
}

TEST(LuaApi, ConcatAndErrorsThroughTheInterface)
{
    lua_State* L = lua_open();
    // Joining zero values pushes an empty string instead of leaving the stack as it was.
    lua_concat(L, 0);
    EXPECT_STREQ(lua_tostring(L, -1), "");
    lua_pushwstring(L, u"a");
    lua_pushnumber(L, 1);
    // One wide operand makes the result wide, and the number is converted along the way. Only the
    // top two values are joined; the empty string below stays.
    lua_concat(L, 2);
    EXPECT_EQ(std::u16string(lua_towstring(L, -1)), u"a1");
    EXPECT_STREQ(lua_pushfstring(L, "%s=%d %f%%%c", "x", 5, 2.5, 'z'), "x=5 2.5%z");
    lua_pushcfunction(L,
                      [](lua_State* L)
                      {
                          lua_pushstring(L, "raised");
                          return lua_error(L);
                      });
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(L, -1), "raised");
    static int zero = 0;
    // lua_cpcall hands the pointer over as the only argument, a light userdata at index 1. The
    // function returns the 0 it reads there as its result count, so a wrong pointer would be
    // likely to upset the call.
    EXPECT_EQ(lua_cpcall(
                  L, [](lua_State* L) { return *(int*)lua_touserdata(L, 1); }, &zero),
              0);
    lua_close(L);
}

TEST(LuaApi, ManyFixedResultsFitTheStack)
{
    lua_State* L = lua_open();
    lua_pushcfunction(L, [](lua_State*) { return 0; });
    // The function returns nothing, so the 300 requested results are nil padding, and room for
    // them has to be made by the call itself.
    lua_call(L, 0, 300);
    EXPECT_EQ(lua_gettop(L), 300);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);
    ASSERT_EQ(luatest::load(L, "return 1"), 0);
    // The same for a protected call of a Lua function: the single result lands at index 1 and 199
    // nils follow.
    EXPECT_EQ(lua_pcall(L, 0, 200, 0), 0);
    EXPECT_EQ(lua_gettop(L), 200);
    EXPECT_EQ(lua_tonumber(L, 1), 1);
    lua_close(L);
}

TEST(LuaApi, CollectionThresholdInKilobytes)
{
    lua_State* L = lua_open();
    EXPECT_GT(lua_getgccount(L), 0);
    EXPECT_GE(lua_getgcthreshold(L), lua_getgccount(L));
    // 4194304 kilobytes are 2^32 bytes, one more than an unsigned 32-bit byte count can hold, yet
    // the value must read back unchanged.
    lua_setgcthreshold(L, 4194304); // never
    EXPECT_EQ(lua_getgcthreshold(L), 4194304);
    lua_setgcthreshold(L, 100000);
    EXPECT_EQ(lua_getgcthreshold(L), 100000);
    // A threshold below the memory in use makes a collection due at once, so 0 is not what reads
    // back afterwards.
    lua_setgcthreshold(L, 0); // collects at once and sets a new threshold
    EXPECT_GE(lua_getgcthreshold(L), lua_getgccount(L));
    lua_close(L);
}

// Error handlers of lua_pcall, function environments and the debug record's argument check.
TEST(LuaApi, ErrorHandlersAndEnvironments)
{
    lua_State* L = lua_open();
    struct Case
    {
        lua_CFunction handler;
        int status;
        const char* message;
    } cases[] = {
        {[](lua_State* L)
         {
             // The message arrives at index 1. The prefix is pushed above it and moved below it,
             // so that the concatenation puts the prefix first.
             lua_pushstring(L, "handled: ");
             lua_insert(L, 1);
             lua_concat(L, 2);
             return 1;
         },
         LUA_ERRRUN, "handled: test:1: attempt to call global `missing' (a nil value)"},
        {[](lua_State* L)
         {
             lua_pushstring(L, "again");
             return lua_error(L);
         },
         LUA_ERRERR, "error in error handling"},
        {nullptr, LUA_ERRERR, "error in error handling"}, // a handler that is no function
    };
    for (const Case& c : cases)
    {
        // The handler has to lie at index 1, below the chunk, because lua_pcall is given 1 as its
        // position. The number 5 stands in for a handler that cannot be called.
        if (c.handler)
            lua_pushcfunction(L, c.handler);
        else
            lua_pushnumber(L, 5);
        ASSERT_EQ(luatest::load(L, "missing()"), 0);
        EXPECT_EQ(lua_pcall(L, 0, 0, 1), c.status) << c.message;
        EXPECT_STREQ(lua_tostring(L, -1), c.message);
        // The handler stays on the stack below the message. Clearing both lets the next case's
        // handler land at index 1 again.
        EXPECT_EQ(lua_gettop(L), 2);
        lua_settop(L, 0);
    }

    ASSERT_EQ(luatest::load(L, "return x"), 0);
    lua_newtable(L);
    lua_pushstring(L, "x");
    lua_pushstring(L, "from the environment");
    lua_rawset(L, -3);
    // Takes the table off the stack and gives it to the chunk at index 1, whose global x is then
    // looked up there.
    EXPECT_EQ(lua_setfenv(L, 1), 1);
    lua_getfenv(L, 1);
    EXPECT_EQ(lua_type(L, -1), LUA_TTABLE);
    lua_pop(L, 1);
    lua_call(L, 0, 1);
    EXPECT_STREQ(lua_tostring(L, -1), "from the environment");
    lua_newtable(L);
    EXPECT_EQ(lua_setfenv(L, 1), 0); // a string takes no environment
    // The refused table is popped all the same, which leaves just the string.
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);

    // With ">" lua_getinfo takes the function from the stack, and a number there raises an error.
    // It is run inside lua_cpcall so that the error becomes a status instead of ending the
    // process.
    EXPECT_EQ(lua_cpcall(
                  L,
                  [](lua_State* L)
                  {
                      lua_Debug ar;
                      lua_pushnumber(L, 1);
                      return lua_getinfo(L, ">S", &ar);
                  },
                  nullptr),
              LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(L, -1), "value for `lua_getinfo' is not a function");
    lua_close(L);
}
