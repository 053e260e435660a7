/*
 * Runs Lua text and files through TScript and checks what they leave behind in globals, on the Lua
 * stack and in the log. A chunk that returns a function is started as a coroutine: loading runs it
 * to its first yield, and later passes of the task list or direct calls of Resume carry it on. The
 * fixture's readers go through its member L, so L has to belong to a live script whenever Number,
 * Truth or String is used. Several tests compare the stack height before and after, because a
 * failing run must not leave values behind.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/ttask.h"
#include "lua/lauxlib.h"
#include "tests/ui/scriptfixture.h"
#include "ui/tluaobject.h"
#include "ui/tscriptcode.h"

namespace
{

// A script that waits for another pass has a due time; kNotScheduled marks one that the task list
// has nothing to do for.
bool Scheduled(const TScript& script)
{
    return script.GetDue() != TAnimTask::kNotScheduled;
}

// A script that takes calls offered while it is suspended, as the window
// script does: resumed with nil and the closure.
class CallTakingScript : public TScript
{
public:
    bool ResumeWithCall() override
    {
        // The closure is on top of the stack on entry. Inserting the nil at index -2 moves it
        // below the closure, so the suspended yield returns nil first and the closure second, and
        // Resume(2) hands over exactly these two. A resume that fails makes the method return
        // false.
        lua_pushnil(GetState());
        lua_insert(GetState(), -2);
        return Resume(2) == 0;
    }
};

TEST_F(ScriptTest, FileReturningFunctionIsResumedEachPassUntilItEnds)
{
    PutAsset("scripts/loop.lua",
             "return function() for i = 1, 3 do ticks = i; coroutine.yield() end; done = true end");
    TTaskList tasks;
    tasks.Add(mScript.get());

    ASSERT_TRUE(mScript->DoLuaFile("scripts/loop.lua"));
    // DoLuaFile has already run the first pass, so ticks is 1 before any Update. Two updates bring
    // 2 and 3, and the third lets the loop end and sets done.
    EXPECT_DOUBLE_EQ(Number("ticks"), 1);
    EXPECT_TRUE(mScript->IsYielded());
    EXPECT_TRUE(Scheduled(*mScript));

    tasks.Update(0);
    EXPECT_DOUBLE_EQ(Number("ticks"), 2);
    tasks.Update(0);
    EXPECT_DOUBLE_EQ(Number("ticks"), 3);
    EXPECT_FALSE(Truth("done"));
    tasks.Update(0);
    EXPECT_TRUE(Truth("done"));
    EXPECT_FALSE(mScript->IsYielded());
    EXPECT_FALSE(Scheduled(*mScript));
    // One pass more after the end: a finished script must not be resumed, which would put a
    // lua_resume error in the log checked below.
    tasks.Update(0);

    EXPECT_TRUE(tasks.Remove(mScript.get()));
    EXPECT_EQ(Log().find("lua_resume"), std::string::npos) << Log();
}

TEST_F(ScriptTest, CoroutineEndingAtOnceLeavesTaskUnscheduled)
{
    PutAsset("scripts/short.lua", "return function() ran = true end");
    ASSERT_TRUE(mScript->DoLuaFile("scripts/short.lua"));
    EXPECT_TRUE(Truth("ran"));
    EXPECT_FALSE(Scheduled(*mScript));
}

TEST_F(ScriptTest, FailingCoroutineIsUnscheduledAndLogged)
{
    PutAsset("scripts/fail.lua", "return function() coroutine.yield(); error( 'late failure' ) end");
    ASSERT_TRUE(mScript->DoLuaFile("scripts/fail.lua"));
    ASSERT_TRUE(Scheduled(*mScript));
    // Animate returns true although the coroutine fails in this pass; the failure shows only in
    // the cleared schedule and the log.
    EXPECT_TRUE(mScript->Animate());
    EXPECT_FALSE(Scheduled(*mScript));
    EXPECT_NE(Log().find("lua_resume ERROR: "), std::string::npos);
    EXPECT_NE(Log().find("late failure"), std::string::npos);
}

TEST_F(ScriptTest, FileIsCompiledOnceWhileItsCodeIsHeld)
{
    PutAsset("scripts/once.lua", "version = 1");
    // This reference keeps the compiled code alive, so the runs below find it instead of compiling
    // the changed file.
    std::shared_ptr<TScriptCode> held = TScriptCode::Get("scripts/once.lua", TString(), nullptr);
    ASSERT_TRUE(held);
    // A changed file is not read again while the compiled code lives.
    PutAsset("scripts/once.lua", "version = 2");
    ASSERT_TRUE(mScript->DoLuaFile("scripts/once.lua"));
    EXPECT_DOUBLE_EQ(Number("version"), 1);
    ASSERT_TRUE(mScript->DoLuaFile("scripts/once.lua"));
    EXPECT_EQ(TScriptCode::Get("scripts/once.lua", TString(), nullptr), held);

    // With the last reference gone the code is released, and the next run compiles the file anew
    // and sees version 2.
    held.reset();
    ASSERT_TRUE(mScript->DoLuaFile("scripts/once.lua"));
    EXPECT_DOUBLE_EQ(Number("version"), 2);
}

TEST_F(ScriptTest, ScriptCodeIsAnAsset)
{
    PutAsset("a.lua", "x = 1");
    std::shared_ptr<TScriptCode> code = TScriptCode::Get("a.lua", TString(), nullptr);
    ASSERT_TRUE(code);
    EXPECT_TRUE(code->IsKindOf(TScriptCode::ClassId));
    EXPECT_TRUE(code->IsKindOf(TAsset::ClassId));
    EXPECT_STREQ(code->GetClassName(), "TScriptCode");
    // The compiled code is found in the asset manager under its file name, as the same object that
    // Get returned.
    EXPECT_EQ(AssetCast<TScriptCode>(mAssets.FindAsset("a.lua").get()), code);
    ASSERT_GT(code->GetSize(), 4);
    EXPECT_EQ(code->GetCode()[0], 27); // a binary chunk
    EXPECT_EQ(TScriptCode::Get(TString(), TString(), nullptr), nullptr);
}

TEST_F(ScriptTest, FileFailures)
{
    PutAsset("scripts/syntax.lua", "x = = 1");
    PutAsset("scripts/throws.lua", "error( 'thrown' )");

    EXPECT_FALSE(mScript->DoLuaFile(""));
    EXPECT_FALSE(mScript->DoLuaFile("scripts/missing.lua"));
    EXPECT_NE(Log().find("Script 'scripts/missing.lua' not found"), std::string::npos) << Log();

    TString error;
    EXPECT_FALSE(TScriptCode::Get("scripts/syntax.lua", TString(), &error));
    EXPECT_NE(std::string(error.CStr()).find("syntax.lua"), std::string::npos) << error.CStr();
    EXPECT_FALSE(mScript->DoLuaFile("scripts/syntax.lua"));
    // The text that Get reports through its error argument is the same that DoLuaFile logs after
    // "Lua error: ".
    EXPECT_NE(Log().find(std::string("Lua error: ") + error.CStr()), std::string::npos) << Log();

    EXPECT_FALSE(mScript->DoLuaFile("scripts/throws.lua"));
    EXPECT_NE(Log().find("thrown"), std::string::npos);
    EXPECT_NE(Log().find("Failed to run script scripts/throws.lua: 1"), std::string::npos) << Log();
    // Four failed runs, by empty name, missing file, syntax error and thrown error, have left the
    // stack empty.
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptTest, ToParamsKeepsHolesAndHonoursN)
{
    // The hole at index 2 must not end the list, so { 1, nil, 3 } gives three values. An explicit
    // n wins over the contents: n = 2 drops 'z'. An argument that is no table gives no values,
    // hence a count of 0.
    Run("function count( ... ) return arg.n end;"
        "a, b, c = toparams( { 1, nil, 3 } ); n = count( toparams( { 1, nil, 3 } ) );"
        "m = count( toparams( { n = 2, 'x', 'y', 'z' } ) ); e = count( toparams( 5 ) )");
    EXPECT_DOUBLE_EQ(Number("a"), 1);
    EXPECT_FALSE(Truth("b"));
    EXPECT_DOUBLE_EQ(Number("c"), 3);
    EXPECT_DOUBLE_EQ(Number("n"), 3);
    EXPECT_DOUBLE_EQ(Number("m"), 2);
    EXPECT_DOUBLE_EQ(Number("e"), 0);
}

TEST_F(ScriptTest, ToParamsRefusesAnImpossibleCount)
{
    // So many values could not be put on the Lua stack, so the call has to fail with an error
    // before it tries to push them.
    EXPECT_NE(mScript->DoLuaString("toparams( { n = 100000000 } )", -1, 0), 0);
    EXPECT_NE(Log().find("toparams"), std::string::npos);
}

TEST_F(ScriptTest, ParseErrorIsLoggedAndReachesLuaErrorMessage)
{
    Run("function LuaErrorMessage( m ) reported = m end");
    // The number stands for a value the caller already had on the stack. After the failed parse
    // the height must still be 1: the error message is popped and the caller's value is kept.
    lua_pushnumber(L, 1);
    EXPECT_NE(mScript->DoLuaString("x = = 1", -1, 0), 0);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);
    std::string reported = String("reported");
    // rfind with position 0 matches only at the start, so this tests for a prefix.
    EXPECT_EQ(reported.rfind("Lua Error: ", 0), 0u) << reported;
    EXPECT_NE(reported.find("\n\twhen parsing"), std::string::npos) << reported;
    EXPECT_NE(Log().find("DoLuaString Lua Error: "), std::string::npos);
    EXPECT_NE(Log().find("when parsing x = = 1"), std::string::npos) << Log();
}

TEST_F(ScriptTest, RunErrorGoesToAlert)
{
    EXPECT_NE(mScript->DoLuaString("error( 'run failure' )", -1, 0), 0);
    EXPECT_NE(Log().find("Lua error: "), std::string::npos);
    EXPECT_NE(Log().find("run failure"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptTest, ResultsOfStringRuns)
{
    // The third argument is the number of results wanted; they stay on the stack in order, the
    // first one lowest, and the caller has to remove them.
    ASSERT_EQ(mScript->DoLuaString("return 4, 5", -1, 2), 0);
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_DOUBLE_EQ(lua_tonumber(L, 1), 4);
    EXPECT_DOUBLE_EQ(lua_tonumber(L, 2), 5);
    lua_settop(L, 0);
    // The length limits the text.
    ASSERT_EQ(mScript->DoLuaString("y = 7 garbage", 5, 0), 0);
    // The first five characters are "y = 7"; with the rest included the text would not parse.
    EXPECT_DOUBLE_EQ(Number("y"), 7);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptTest, TooManyResultsOnFailureIsLogged)
{
    Run("function bad() error( 'x' ) end");
    // RunFunction expects the function on the stack with its arguments above it. Here there are no
    // arguments, and three results are asked of a function that fails.
    lua_pushstring(L, "bad");
    lua_gettable(L, LUA_GLOBALSINDEX);
    EXPECT_NE(mScript->RunFunction(0, 3), 0);
    EXPECT_NE(Log().find("TScript::RunFunction failure. Too many return results? (3, FAILURE CODE 1)"),
              std::string::npos);
    lua_settop(L, 0);
}

TEST_F(ScriptTest, SearchPathReachesScriptsAsAValue)
{
    // The search path is static and so shared by every script in the process; it is saved here and
    // put back at the end for the tests that follow.
    TString old = TScript::GetSearchPath();
    EXPECT_STREQ(old.CStr(), "assets/?;?;../?;../../?");
    Run("p = LUA_PATH");
    EXPECT_EQ(String("p"), "assets/?;?;../?;../../?");

    // Pasted into a quoted Lua string, this path would close the quote and run x = 1. It has to
    // arrive in LUA_PATH character for character, with x still unset.
    TScript::SetSearchPath("odd'; x = 1; --/?");
    Run("p = LUA_PATH");
    EXPECT_EQ(String("p"), "odd'; x = 1; --/?");
    EXPECT_FALSE(Truth("x"));
    TScript::SetSearchPath(old);
}

TEST_F(ScriptTest, InitStateDefinesTheHelpers)
{
    // The kinds are four functions followed by three library tables. The calls to DebugOut and
    // DumpTable, the latter with tables nested six deep, only have to run without an error.
    Run("kinds = type( _ALERT ) .. type( DebugOut ) .. type( toparams ) .. type( DumpTable ) .."
        " type( coroutine ) .. type( string ) .. type( table );"
        "DebugOut( 'x' ); DumpTable( { a = 1, b = { c = { d = { e = { f = { g = 1 } } } } } } )");
    EXPECT_EQ(String("kinds"), "functionfunctionfunctionfunctiontabletabletable");
    EXPECT_EQ(TScript::FromState(L), mScript.get());
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptTest, SeventhArgumentIsDroppedWhenWrappedIntoASuspendedScript)
{
    mScript.reset();
    auto script = std::make_unique<CallTakingScript>();
    // The fixture's own script is gone, so L has to be pointed at the new state before any of the
    // readers use it.
    L = script->GetState();
    TScript* s = script.get();
    // The coroutine yields gYieldResult and waits for two values. When the second one is a closure
    // it calls it, stores the result in gYieldResult, and the next yield passes that back.
    ASSERT_EQ(s->DoLuaString("function Collect( ... ) got = arg.n; sixth = arg[6]; seventh = arg[7];"
                             " return 'collected' end;"
                             "return function() while true do"
                             " local m, call = coroutine.yield( gYieldResult );"
                             " if call then gYieldResult = call() end end end",
                             -1, 0),
              0);
    ASSERT_TRUE(s->IsYielded());

    int top = lua_gettop(L);
    lua_pushstring(L, "Collect");
    lua_gettable(L, LUA_GLOBALSINDEX);
    for (int i = 1; i <= 7; ++i)
        lua_pushnumber(L, i);
    // The script is suspended, so the call is wrapped into a closure and offered through
    // ResumeWithCall. Of the seven arguments six get through: arg.n is 6, arg[6] is 6 and arg[7]
    // is nil.
    ASSERT_EQ(s->RunFunction(7, 1), 0);
    lua_settop(L, top);
    EXPECT_TRUE(s->IsYielded());
    EXPECT_DOUBLE_EQ(Number("got"), 6);
    EXPECT_DOUBLE_EQ(Number("sixth"), 6);
    EXPECT_FALSE(Truth("seventh"));
    EXPECT_EQ(String("gYieldResult"), "collected");
    // Handing the script to the fixture lets TearDown destroy it while the log and the asset
    // manager are still set up.
    mScript = std::move(script);
}

TEST_F(ScriptTest, CallIntoSuspendedScriptRunsDirectlyWhenDeclined)
{
    ASSERT_EQ(mScript->DoLuaString("function Add( a, b ) return a + b end;"
                                   "return function() coroutine.yield() end",
                                   -1, 0),
              0);
    ASSERT_TRUE(mScript->IsYielded());
    int top = lua_gettop(L);
    lua_pushstring(L, "Add");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushnumber(L, 2);
    lua_pushnumber(L, 3);
    // This script has no override that takes calls, so Add runs directly although a coroutine is
    // suspended. The function and both arguments are replaced by the single result, 2 + 3 = 5, one
    // above the old top.
    ASSERT_EQ(mScript->RunFunction(2, 1), 0);
    ASSERT_EQ(lua_gettop(L), top + 1);
    EXPECT_DOUBLE_EQ(lua_tonumber(L, -1), 5);
    lua_settop(L, top);
}

TEST_F(ScriptTest, ThreadsRunTheirOwnCoroutine)
{
    std::unique_ptr<TScript> thread(mScript->NewThread());
    lua_State* co = thread->GetState();
    ASSERT_NE(co, L);
    // A thread's state leads back to the script that made it, not to the thread's own TScript.
    EXPECT_EQ(TScript::FromState(co), mScript.get());
    ASSERT_EQ(
        thread->DoLuaString("return function() for i = 1, 2 do step = i; coroutine.yield() end end", -1, 0),
        0);
    EXPECT_TRUE(thread->IsYielded());
    EXPECT_FALSE(mScript->IsYielded());
    // The thread shares its globals with the main state, so step can be read through L.
    EXPECT_DOUBLE_EQ(Number("step"), 1);
    EXPECT_EQ(thread->Resume(0), 0);
    EXPECT_DOUBLE_EQ(Number("step"), 2);
    thread.reset();
    // In this Lua a threshold of 0 starts a collection at once. It comes after the thread's object
    // is gone, and the main state must still be able to run a script afterwards.
    lua_setgcthreshold(L, 0);
    Run("still = 1");
}

TEST_F(ScriptTest, ResumeOfDeadScriptLogsAndPops)
{
    // No coroutine has been started, so there is nothing to resume. The error message has to be
    // popped as well as logged.
    EXPECT_NE(mScript->Resume(0), 0);
    EXPECT_NE(Log().find("lua_resume ERROR: "), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptTest, PopHelpers)
{
    // PopBool differs from Lua's own truth rule: the number 0 is false here and other numbers are
    // true. Strings and tables count as false and leave a log line, with the Lua type number for
    // the table.
    struct Case
    {
        const char* value;
        bool truth;
        const char* logged; // nullptr: no log line
    } cases[] = {
        {"nil", false, nullptr},
        {"true", true, nullptr},
        {"false", false, nullptr},
        {"0", false, nullptr},
        {"-2", true, nullptr},
        {"'yes'", false, "PopBool used on lua string yes"},
        {"{}", false, "PopBool used on a type that isn't a number, a boolean, or nil. (type: 5)"},
    };
    for (const Case& c : cases)
    {
        std::string text = std::string("return ") + c.value;
        ASSERT_EQ(mScript->DoLuaString(text.c_str(), -1, 1), 0);
        EXPECT_EQ(TScript::PopBool(L), c.truth) << c.value;
        EXPECT_EQ(lua_gettop(L), 0);
        if (c.logged)
        {
            EXPECT_NE(Log().find(c.logged), std::string::npos) << c.value;
        }
    }

    // The five results are popped from the last to the first: 4, then the table, which gives an
    // empty string, then '3', then 12, which is converted to text, and finally the colour. The two
    // components the colour table lacks become 0.
    ASSERT_EQ(mScript->DoLuaString("return { 0.5, 1 }, 12, '3', {}, 4", -1, 5), 0);
    EXPECT_DOUBLE_EQ(TScript::PopNumber(L), 4);
    EXPECT_STREQ(TScript::PopString(L).CStr(), "");
    EXPECT_STREQ(TScript::PopString(L).CStr(), "3");
    EXPECT_STREQ(TScript::PopString(L).CStr(), "12");
    TVec4 c = TScript::PopColor(L);
    EXPECT_FLOAT_EQ(c.x, 0.5f);
    EXPECT_FLOAT_EQ(c.y, 1);
    EXPECT_FLOAT_EQ(c.z, 0);
    EXPECT_FLOAT_EQ(c.w, 0);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptTest, SetGlobalString)
{
    mScript->SetGlobalString("gReturnValue", "ok");
    EXPECT_EQ(String("gReturnValue"), "ok");
}

TEST_F(ScriptTest, QuotedValuesReadBackUnchanged)
{
    std::string every;
    // Byte 0 is left out because the strings pass through c_str(), which would end there.
    for (int b = 1; b < 256; ++b)
        every += static_cast<char>(b);
    const std::string values[] = {"",   "plain", "it's \"quoted\"", "back\\slash", "two\nlines\r\n",
                                  "]]", every};
    for (const std::string& v : values)
    {
        TString quoted = TScript::QuoteString(TString(v.c_str()));
        std::string text = std::string("q = ") + quoted.CStr();
        ASSERT_EQ(mScript->DoLuaString(text.c_str(), -1, 0), 0) << quoted.CStr();
        EXPECT_EQ(String("q"), v);
    }
    EXPECT_STREQ(TScript::QuoteString("a\"b").CStr(), "\"a\\\"b\"");
}

TEST_F(ScriptTest, QuotingMatchesTheStringLibrary)
{
    std::string every;
    for (int b = 1; b < 256; ++b)
        every += static_cast<char>(b);
    // The bytes are set through the Lua API, not in script text, so that no quoting takes part
    // before string.format applies its own.
    lua_pushstring(L, "v");
    lua_pushstring(L, every.c_str());
    lua_settable(L, LUA_GLOBALSINDEX);
    Run("q = string.format( '%q', v )");
    EXPECT_EQ(String("q"), TScript::QuoteString(TString(every.c_str())).CStr());
}

} // namespace
