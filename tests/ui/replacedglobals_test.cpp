/*
 * Overwrites Lua globals from a script and checks that TReplacedGlobals brings the kept values
 * back, either when it goes out of scope or when Restore is called. Both tests follow the same
 * order: keep the names, let a script assign them, then end the keeping and read the globals
 * through Eval. Eval runs in the same state, so it sees whatever is in force at that moment.
 */
#include <string>

#include <gtest/gtest.h>

#include "lua/lua.h"
#include "ui/treplacedglobals.h"
#include "ui/tscript.h"

namespace
{

std::string Eval(TScript& script, const char* expression)
{
    // tostring makes the result a string, so a global without a value reads as "nil" instead of
    // giving lua_tostring a null.
    std::string code = std::string("gSeen = tostring( ") + expression + " )";
    if (script.DoLuaString(code.c_str(), -1, 0) != 0)
        return "<error>";
    lua_State* L = script.GetState();
    lua_pushstring(L, "gSeen");
    lua_gettable(L, LUA_GLOBALSINDEX);
    std::string value = lua_tostring(L, -1);
    lua_pop(L, 1);
    return value;
}

TEST(ReplacedGlobalsTest, KeptValuesComeBackInPlaceOfTheReplacements)
{
    TScript script;
    lua_State* L = script.GetState();
    ASSERT_EQ(script.DoLuaString("function Reader() return 'game' end; Count = 3", -1, 0), 0);
    {
        TReplacedGlobals replaced;
        for (const char* name : {"Reader", "Count", "Absent", "Reader"})
            replaced.Keep(L, name);
        ASSERT_EQ(script.DoLuaString("Reader = function() return 'window' end; Count = 9; Absent = 1", -1, 0),
                  0);
        EXPECT_EQ(Eval(script, "Reader()"), "window");
        // A second keep of a name does not take the replacement as the original.
        replaced.Keep(L, "Reader");
    }
    EXPECT_EQ(Eval(script, "Reader()"), "game");
    EXPECT_EQ(Eval(script, "Count"), "3");
    EXPECT_EQ(Eval(script, "Absent"), "nil");
}

TEST(ReplacedGlobalsTest, RestoreIsDoneOnce)
{
    TScript script;
    lua_State* L = script.GetState();
    TReplacedGlobals replaced;
    replaced.Keep(L, "Value");
    EXPECT_TRUE(replaced.IsKeeping());
    ASSERT_EQ(script.DoLuaString("Value = 1", -1, 0), 0);
    replaced.Restore();
    EXPECT_FALSE(replaced.IsKeeping());
    ASSERT_EQ(script.DoLuaString("Value = 2", -1, 0), 0);
    // Nothing is kept any more, so this must leave the later value 2 alone.
    replaced.Restore();
    EXPECT_EQ(Eval(script, "Value"), "2");
}

} // namespace
