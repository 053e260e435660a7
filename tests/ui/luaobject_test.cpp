/*
 * Checks the native handles that keep script values alive: a plain wrapper, tables, functions and
 * threads. The first three are built from the value on top of the stack, which they pop, while a
 * thread handle creates its own coroutine. A handle holds its value against the collector until it
 * is destroyed. Most tests also compare the stack height, since readers and calls have to leave
 * the stack as they found it, except for the push methods when they succeed.
 */
#include <memory>

#include <gtest/gtest.h>

#include "tests/ui/scriptfixture.h"
#include "ui/tluaobject.h"

namespace
{

class LuaObjectTest : public ScriptTest
{
protected:
    // Compiles "return <expression>" and runs it, which leaves the table on the stack for the
    // TLuaTable constructor to pop. The call is unprotected, so the expression must not raise an
    // error.
    std::unique_ptr<TLuaTable> TableOf(const char* expression)
    {
        std::string text = std::string("return ") + expression;
        EXPECT_EQ(luaL_loadbuffer(L, text.c_str(), text.size(), "t"), 0);
        lua_call(L, 0, 1);
        return std::make_unique<TLuaTable>(L);
    }
};

TEST_F(LuaObjectTest, DeletingHandleLetsCollectorTakeTable)
{
    // The global gives native code a way to fetch the table, and the weak entry later tells
    // whether it still exists without keeping it alive.
    Run("weak = setmetatable( {}, { __mode = 'v' } ); local t = {}; weak[1] = t; held = t");
    lua_pushstring(L, "held");
    lua_gettable(L, LUA_GLOBALSINDEX);
    auto handle = std::make_unique<TLuaObjectWrapper>(L);
    // From here on the handle is the one strong reference left.
    Run("held = nil");

    lua_setgcthreshold(L, 0);
    Run("alive = weak[1] ~= nil");
    EXPECT_TRUE(Truth("alive"));

    // Drops that last reference, so the next collection empties the weak entry.
    handle.reset();
    lua_setgcthreshold(L, 0);
    Run("alive = weak[1] ~= nil");
    EXPECT_FALSE(Truth("alive"));
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaObjectTest, ConstructionPopsAndPushReturnsTheValue)
{
    // The number lies below the string to show that construction pops exactly one value: a height
    // of 1 remains.
    lua_pushnumber(L, 5);
    lua_pushstring(L, "kept");
    TLuaObjectWrapper handle(L);
    ASSERT_EQ(lua_gettop(L), 1);
    handle.Push();
    EXPECT_STREQ(lua_tostring(L, -1), "kept");
    lua_settop(L, 0);
}

TEST_F(LuaObjectTest, ReadersByName)
{
    // Answers for absent keys, so a reader that bypassed metamethods would return its default
    // instead of 'via missing'.
    Run("meta = { __index = function( t, k ) return 'via ' .. k end }");
    auto t = TableOf(
        "setmetatable( { s = 'text', n = 2.5, ns = '7', f = false, z = 0, sub = { 1 }, num = 3 }, meta )");
    int top = lua_gettop(L);

    EXPECT_STREQ(t->GetString("s", "d").CStr(), "text");
    EXPECT_STREQ(t->GetString("n", "d").CStr(), "2.5");
    EXPECT_STREQ(t->GetString("missing", "d").CStr(), "via missing"); // metamethods apply
    // A table has no text form here, so the default is returned; the number 2.5 above does
    // convert.
    EXPECT_STREQ(t->GetString("sub", "d").CStr(), "d");
    EXPECT_DOUBLE_EQ(t->GetNumber("n", 9), 2.5);
    EXPECT_DOUBLE_EQ(t->GetNumber("ns", 9), 7);
    EXPECT_DOUBLE_EQ(t->GetNumber("s", 9), 9);
    // A stored false must win over the default true; the default is for fields that are missing.
    EXPECT_FALSE(t->GetBool("f", true));
    EXPECT_TRUE(t->GetBool("z", false)); // 0 is true in scripts
    // The caller owns the handle that GetTable returns; for a field that is not a table, such as
    // num, it is null.
    std::unique_ptr<TLuaTable> sub(t->GetTable("sub"));
    ASSERT_TRUE(sub);
    EXPECT_DOUBLE_EQ(sub->GetNumberAt(1, 0), 1);
    EXPECT_EQ(t->GetTable("num"), nullptr);
    EXPECT_EQ(lua_gettop(L), top);

    // On success the value stays on the stack and the caller has to pop it.
    EXPECT_TRUE(t->PushField("s"));
    EXPECT_EQ(lua_gettop(L), top + 1);
    lua_pop(L, 1);
}

TEST_F(LuaObjectTest, ReadersByIndexAndMissingFields)
{
    auto t = TableOf("{ 'a', 4, { 1, 0.5 }, nil, 'e' }");
    int top = lua_gettop(L);
    EXPECT_STREQ(t->GetStringAt(1, "d").CStr(), "a");
    EXPECT_STREQ(t->GetStringAt(2, "d").CStr(), "4");
    // The nil at index 4 and the index 9 beyond the end are treated alike: the default comes back.
    EXPECT_STREQ(t->GetStringAt(4, "d").CStr(), "d");
    EXPECT_DOUBLE_EQ(t->GetNumberAt(2, 0), 4);
    EXPECT_DOUBLE_EQ(t->GetNumberAt(9, -1), -1);
    EXPECT_FALSE(t->GetBool("nope", false));
    EXPECT_TRUE(t->GetBool("nope", true));
    EXPECT_EQ(t->GetTableAt(1), nullptr);
    std::unique_ptr<TLuaTable> inner(t->GetTableAt(3));
    EXPECT_TRUE(inner);
    // On failure nothing is pushed, not even nil, so there is nothing to pop.
    EXPECT_FALSE(t->PushIndex(4));
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(LuaObjectTest, GetVec4AtFillsMissingElementsFromDefault)
{
    auto t = TableOf("{ { 1, 0.5 }, 'x', { 0.25, 'bad', 3, 4, 5 } }");
    const TVec4 nines(9, 9, 9, 9);
    // Each element falls back on its own: { 0.25, 'bad', 3, 4, 5 } keeps 0.25, 3 and 4, takes 9
    // for the text and ignores the fifth. An entry that is no table, or is absent, yields the
    // whole default.
    struct Case
    {
        int index;
        TVec4 expected;
    } cases[] = {
        {1, TVec4(1, 0.5f, 9, 9)},
        {2, nines},
        {3, TVec4(0.25f, 9, 3, 4)},
        {7, nines},
    };
    for (const Case& c : cases)
    {
        TVec4 v = t->GetVec4At(c.index, nines);
        EXPECT_FLOAT_EQ(v.x, c.expected.x) << c.index;
        EXPECT_FLOAT_EQ(v.y, c.expected.y) << c.index;
        EXPECT_FLOAT_EQ(v.z, c.expected.z) << c.index;
        EXPECT_FLOAT_EQ(v.w, c.expected.w) << c.index;
    }
    EXPECT_EQ(lua_gettop(L), 0 + 0); // the handle popped its value
}

TEST_F(LuaObjectTest, GetCountUsesEngineTableLength)
{
    // A hole does not end the count, so { 1, nil, 3 } gives 3 and a lone [5] gives 5. A field n
    // overrides the elements, and named keys such as a are not counted.
    struct Case
    {
        const char* table;
        int count;
    } cases[] = {
        {"{}", 0},
        {"{ 1, 2, 3 }", 3},
        {"{ 1, nil, 3 }", 3},
        {"{ n = 2, 1, 2, 3 }", 2},
        {"{ [5] = 'x', a = 1 }", 5},
    };
    for (const Case& c : cases)
    {
        auto t = TableOf(c.table);
        EXPECT_EQ(t->GetCount(), c.count) << c.table;
    }
}

TEST_F(LuaObjectTest, HandleToNonTableReadsAsEmpty)
{
    // Indexing a number would be an error in a script; through the handle it gives defaults, a
    // count of 0 and no push.
    lua_pushnumber(L, 3);
    TLuaTable t(L);
    EXPECT_STREQ(t.GetString("a", "d").CStr(), "d");
    EXPECT_DOUBLE_EQ(t.GetNumberAt(1, 2), 2);
    EXPECT_EQ(t.GetCount(), 0);
    EXPECT_FALSE(t.PushField("a"));
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaObjectTest, FunctionCallKeepsStackAndReportsErrors)
{
    Run("calls = 0; function f() calls = calls + 1; return 1, 2 end; function bad() error( 'boom' ) end");
    // A marker at the bottom of the stack: it must be the sole value left after the calls, whose
    // results and error messages are discarded.
    lua_pushnumber(L, 42);
    lua_pushstring(L, "f");
    lua_gettable(L, LUA_GLOBALSINDEX);
    TLuaFunction f(L);
    lua_pushstring(L, "bad");
    lua_gettable(L, LUA_GLOBALSINDEX);
    TLuaFunction bad(L);
    // The string itself goes into the handle, with no global looked up, so calling it must fail
    // without disturbing the rest.
    lua_pushstring(L, "nope");
    TLuaFunction notFunction(L);

    f.Call();
    f.Call();
    bad.Call();
    notFunction.Call();
    EXPECT_DOUBLE_EQ(Number("calls"), 2);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_DOUBLE_EQ(lua_tonumber(L, 1), 42);
    EXPECT_NE(Log().find("Lua error: "), std::string::npos);
    EXPECT_NE(Log().find("boom"), std::string::npos);
    lua_settop(L, 0);
}

TEST_F(LuaObjectTest, ThreadIsKeptUntilDeleted)
{
    auto thread = std::make_unique<TLuaThread>(L);
    EXPECT_EQ(lua_gettop(L), 0);
    // The state belongs to the coroutine, so co may be used just as long as the handle exists.
    lua_State* co = thread->GetState();
    ASSERT_NE(co, nullptr);
    lua_setgcthreshold(L, 0);
    // Still usable after a full collection: the handle keeps it.
    lua_pushstring(co, "x");
    EXPECT_STREQ(lua_tostring(co, -1), "x");
    lua_settop(co, 0);
    thread.reset();
    lua_setgcthreshold(L, 0);
}

} // namespace
