/*
 * Checks how TWindowStyle finds and converts values: first in the Lua table it wraps, then in the
 * chain of tables that starts at the global gCurrentDefaultStyle and continues through parent
 * keys. The tests build their subject with Style, which evaluates a table expression and fills
 * mTable and then mStyle, and read it back through the typed getters. The default chain is looked
 * up at each read, so Run can change the global after the style was made. Comparisons of
 * lua_gettop show that lookups leave the Lua stack as they found it.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/ui/scriptfixture.h"
#include "ui/tluaobject.h"
#include "ui/twindowstyle.h"

namespace
{

class WindowStyleTest : public ScriptTest
{
protected:
    void TearDown() override
    {
        // The style was given a raw pointer to the table, so it goes first, and both go before the
        // fixture's own teardown.
        mStyle.reset();
        mTable.reset();
        ScriptTest::TearDown();
    }

    // A style of the table the expression gives.
    void Style(const char* expression)
    {
        std::string text = std::string("return ") + expression;
        // The one result asked for stays on the Lua stack, where the TLuaTable constructor takes
        // it.
        ASSERT_EQ(mScript->DoLuaString(text.c_str(), -1, 1), 0);
        mTable = std::make_unique<TLuaTable>(L);
        mStyle = std::make_unique<TWindowStyle>(mTable.get());
    }

    std::unique_ptr<TLuaTable> mTable;
    std::unique_ptr<TWindowStyle> mStyle;
};

TEST_F(WindowStyleTest, MissingKeysFallBackToTheDefaultStyleChain)
{
    Run("gCurrentDefaultStyle = { w = 200, parent = { h = 50, font = 'deep', parent = { x = 3 } } }");
    Style("{ name = 'b', w = 10, parent = { y = 99, font = 'own parent' } }");
    EXPECT_EQ(mStyle->GetInt("w", -1), 10);
    // Two steps of the chain: h is found in the first parent of the default style, x in the parent
    // of that parent.
    EXPECT_EQ(mStyle->GetInt("h", -1), 50);
    EXPECT_EQ(mStyle->GetInt("x", -1), 3);
    // The style's own "parent" is not a fallback.
    EXPECT_EQ(mStyle->GetInt("y", -1), -1);
    EXPECT_STREQ(mStyle->GetString("font", "none").CStr(), "deep");

    Style("{}");
    EXPECT_EQ(mStyle->GetInt("w", -1), 200);
    // The style object is unchanged; with the global gone, the same read ends at the caller's
    // fallback.
    Run("gCurrentDefaultStyle = nil");
    EXPECT_EQ(mStyle->GetInt("w", -1), -1);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(WindowStyleTest, TypedReads)
{
    Run("gCurrentDefaultStyle = { dflt = 4 }");
    Style("{ a = 2.9, b = -2.9, s = 'text', n = 12, t = {}, fit = 'yes', on = 1, off = 0, f = false,"
          " c = { 0.5, 1 }, nc = 5, fn = function() end }");
    int top = lua_gettop(L);
    struct IntCase
    {
        const char* key;
        // Fractions are cut toward zero, so -2.9 gives -2 and not -3. A text value gives 0, not
        // 77: the fallback is for keys that are found nowhere.
        int expected;
    } ints[] = {{"a", 2}, {"b", -2}, {"s", 0}, {"missing", 77}, {"dflt", 4}};
    for (const IntCase& c : ints)
        EXPECT_EQ(mStyle->GetInt(c.key, 77), c.expected) << c.key;
    EXPECT_DOUBLE_EQ(mStyle->GetNumber("a", 0), 2.9);
    EXPECT_DOUBLE_EQ(mStyle->GetNumber("missing", 1.5), 1.5);

    EXPECT_STREQ(mStyle->GetString("s", "d").CStr(), "text");
    EXPECT_STREQ(mStyle->GetString("n", "d").CStr(), "12");
    EXPECT_STREQ(mStyle->GetString("t", "d").CStr(), "");
    EXPECT_STREQ(mStyle->GetString("missing", "d").CStr(), "d");

    EXPECT_TRUE(mStyle->GetBool("on", false));
    EXPECT_FALSE(mStyle->GetBool("off", true));
    EXPECT_FALSE(mStyle->GetBool("f", true));
    EXPECT_TRUE(mStyle->GetBool("missing", true));
    EXPECT_FALSE(mStyle->GetBool("fit", true));
    EXPECT_NE(Log().find("PopBool used on lua string yes"), std::string::npos);

    TVec4 def(9, 9, 9, 9);
    TVec4 c = mStyle->GetColor("c", def);
    EXPECT_FLOAT_EQ(c.x, 0.5f);
    EXPECT_FLOAT_EQ(c.y, 1);
    // Components the table lacks become 0 and do not come from def; a value that is no table, such
    // as nc, gives def whole.
    EXPECT_FLOAT_EQ(c.z, 0);
    EXPECT_FLOAT_EQ(c.w, 0);
    EXPECT_FLOAT_EQ(mStyle->GetColor("nc", def).x, 9);
    EXPECT_FLOAT_EQ(mStyle->GetColor("missing", def).w, 9);

    // The getter hands over a new wrapper that the caller must delete.
    std::unique_ptr<TLuaTable> t(mStyle->GetTable("t"));
    EXPECT_TRUE(t);
    std::unique_ptr<TLuaTable> notTable(mStyle->GetTable("n")); // the type is not checked
    EXPECT_TRUE(notTable);
    EXPECT_EQ(mStyle->GetTable("missing"), nullptr);
    std::unique_ptr<TLuaFunction> fn(mStyle->GetFunction("fn"));
    EXPECT_TRUE(fn);
    EXPECT_EQ(mStyle->GetFunction("missing"), nullptr);
    // The wrappers are still alive here, so they keep nothing on the stack.
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(WindowStyleTest, MetamethodsApplyToTheStyleTable)
{
    Style("setmetatable( {}, { __index = function( t, k ) return k == 'w' and 31 or nil end } )");
    Run("gCurrentDefaultStyle = { h = 8 }");
    EXPECT_EQ(mStyle->GetInt("w", 0), 31);
    EXPECT_EQ(mStyle->GetInt("h", 0), 8);
}

// A style appended twice becomes its own parent; a longer loop comes back
// after a detour. A key on the chain is still found; a missing one ends the
// lookup with a log line instead of searching for ever.
TEST_F(WindowStyleTest, ParentChainThatLoopsEndsTheLookup)
{
    // In the third chain the loop is b, c, b and never returns to a, so comparing only with the
    // first table would not end it.
    const char* chains[] = {
        "local s = { w = 5 }; s.parent = s; gCurrentDefaultStyle = s",
        "local a = { w = 5 }; local b = { h = 6 }; a.parent = b; b.parent = a; gCurrentDefaultStyle = a",
        "local a = { w = 5 }; local b = {}; local c = {}; a.parent = b; b.parent = c; c.parent = b;"
        " gCurrentDefaultStyle = a",
    };
    Style("{ x = 1 }");
    int top = lua_gettop(L);
    for (const char* chain : chains)
    {
        Run(chain);
        EXPECT_EQ(mStyle->GetInt("x", -1), 1) << chain;
        EXPECT_EQ(mStyle->GetInt("w", -1), 5) << chain;
        // The log keeps growing, so only the text added after this point counts for the current
        // chain.
        std::string before = Log();
        EXPECT_EQ(mStyle->GetInt("missing", -1), -1) << chain;
        EXPECT_EQ(mStyle->GetTable("missing"), nullptr) << chain;
        std::string logged = Log().substr(before.size());
        EXPECT_NE(logged.find("chain of the default style loops; 'missing' not found"), std::string::npos)
            << chain << "\n"
            << logged;
        EXPECT_EQ(lua_gettop(L), top) << chain;
    }
}

} // namespace
