/*
 * Calls native functions from scripts and checks how arguments and results convert on the way. The
 * fixture registers the methods of one Probe object and several free functions as script globals;
 * a test runs a script, then reads back script globals or the lines the called functions recorded
 * in Probe::calls and gFreeCalls. Recorded lines are compared as whole lists, so the order of
 * calls counts as well as their content. The last three tests follow table arguments instead, two
 * of them with a weak table and forced collections that show when the binding lets a table go.
 */
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/scriptfixture.h"
#include "ui/tluabinding.h"
#include "ui/tmessage.h"

namespace
{

// Stands for a native message: only its address travels through scripts.
TMessage* TokenMessage()
{
    // Static, so each call hands out the same address and FreeTakeMessage can recognise the
    // message by comparing pointers.
    static TMessage token(kGeneric, "token");
    return &token;
}

// Free functions have no object to record into, so they share this list; SetUp empties it because
// it outlives a single test.
std::vector<std::string> gFreeCalls;

TString FreeConfig(const TString& key, const TString& def)
{
    return key + TString("=") + def;
}
bool FreeIsEnabled(const TString& name)
{
    return name == TString("on");
}
TMessage* FreeCreateMessage(int type, const TString& name)
{
    // Recorded as type and name, so CreateNamedMessage( 1000, 'hello' ) leaves "1000:hello".
    gFreeCalls.push_back(std::to_string(type) + ":" + name.CStr());
    return TokenMessage();
}
void FreeDebugOut(const TString& text)
{
    gFreeCalls.push_back(text.CStr());
}
void FreeTakeMessage(TMessage* message)
{
    // Compares addresses, not contents: a script value that did not carry the token's pointer is
    // recorded as "other".
    gFreeCalls.push_back(message == TokenMessage() ? "token" : "other");
}
int FreeRaw(lua_State* L)
{
    // The top is read before the push takes effect, so the number is the argument count alone: 3
    // for FreeRaw( 1, 2, 3 ). The return value tells Lua how many results were pushed.
    lua_pushnumber(L, lua_gettop(L));
    return 1;
}

// One method per signature that the window script and later subsystems bind.
class Probe
{
public:
    std::vector<std::string> calls;
    // Borrowed from the binding, which decides when the table is released. After the call it may
    // be compared with null but not dereferenced.
    TLuaTable* keptTable = nullptr;

    void TableString(TLuaTable* t, const TString& s)
    {
        // The fallback "?" in the recorded line would show that the field was not found in the
        // table handed over.
        keptTable = t;
        calls.push_back("TableString " + std::string(t->GetString("name", "?").CStr()) + " " + s.CStr());
    }
    TString StringToString(const TString& s) { return TString("<") + s + TString(">"); }
    void TwoStrings(const TString& a, const TString& b)
    {
        calls.push_back(std::string("TwoStrings ") + a.CStr() + "|" + b.CStr());
    }
    TString ThreeStrings(const TString& a, const TString& b, const TString& c) { return a + b + c; }
    void StringStringFloat(const TString& a, const TString& b, float f)
    {
        calls.push_back(std::string("SSF ") + a.CStr() + b.CStr() + " " + std::to_string(f));
    }
    void StringIntInt(const TString& a, int x, int y)
    {
        calls.push_back(std::string("SII ") + a.CStr() + " " + std::to_string(x) + " " + std::to_string(y));
    }
    void OneString(const TString& a) { calls.push_back(std::string("S ") + a.CStr()); }
    void TwoTables(TLuaTable* a, TLuaTable* b)
    {
        // The two indices tell the tables apart. With { 7 } and { 1, 2, 3, 4 } the line reads 7
        // and 4; swapped arguments would give 1 and the fallback -1.
        calls.push_back("TT " + std::to_string(a->GetNumberAt(1, -1)) + " " +
                        std::to_string(b->GetNumberAt(4, -1)));
    }
    // Larger than a 32-bit signed int can hold, so a result pushed by way of int would not come
    // out as 4000000000.
    unsigned GetUnsigned() const { return 4000000000u; }
    void OneInt(int v) { calls.push_back("I " + std::to_string(v)); }
    bool StringBoolToBool(const TString& a, bool on) { return a == TString("yes") && on; }
    bool StringToBool(const TString& a) { return a.Length() > 2; }
    void StringBool(const TString& a, bool on)
    {
        calls.push_back(std::string("SB ") + a.CStr() + (on ? " 1" : " 0"));
    }
    void Nothing() { calls.push_back("Nothing"); }
    int GetInt() { return -7; }
    TMessage* GetMessage() { return TokenMessage(); }
    TString SixStrings(const TString& a, const TString& b, const TString& c, const TString& d,
                       const TString& e, const TString& f)
    {
        return a + b + c + d + e + f;
    }
    // True just for an empty string, then true, then false, so a mix-up of the two flags changes
    // the result.
    bool StringBoolBool(const TString& a, bool x, bool y) { return a.Length() == 0 && x && !y; }
    bool GetBool() { return true; }
    void OneBool(bool on) { calls.push_back(on ? "B 1" : "B 0"); }
    int Raw(lua_State* L)
    {
        // The string goes on first and is therefore counted by the lua_gettop below: two arguments
        // plus this push make 3.
        lua_pushstring(L, "raw");
        lua_pushnumber(L, lua_gettop(L));
        return 2;
    }
    double Halve(double d) { return d / 2; }
    // Reads s[0] without a null check, so a nil argument has to arrive here as an empty string and
    // not as a null pointer.
    const char* Label(const char* s) { return s[0] ? s : "empty"; }
};

class LuaBindingTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because the registrations below need the state L.
        ScriptTest::SetUp();
        gFreeCalls.clear();
        RegisterLuaMember(L, "TableString", &probe, &Probe::TableString);
        RegisterLuaMember(L, "StringToString", &probe, &Probe::StringToString);
        RegisterLuaMember(L, "TwoStrings", &probe, &Probe::TwoStrings);
        RegisterLuaMember(L, "ThreeStrings", &probe, &Probe::ThreeStrings);
        RegisterLuaMember(L, "StringStringFloat", &probe, &Probe::StringStringFloat);
        RegisterLuaMember(L, "StringIntInt", &probe, &Probe::StringIntInt);
        RegisterLuaMember(L, "OneString", &probe, &Probe::OneString);
        RegisterLuaMember(L, "TwoTables", &probe, &Probe::TwoTables);
        RegisterLuaMember(L, "GetUnsigned", &probe, &Probe::GetUnsigned);
        RegisterLuaMember(L, "OneInt", &probe, &Probe::OneInt);
        RegisterLuaMember(L, "StringBoolToBool", &probe, &Probe::StringBoolToBool);
        RegisterLuaMember(L, "StringToBool", &probe, &Probe::StringToBool);
        RegisterLuaMember(L, "StringBool", &probe, &Probe::StringBool);
        RegisterLuaMember(L, "Nothing", &probe, &Probe::Nothing);
        RegisterLuaMember(L, "GetInt", &probe, &Probe::GetInt);
        RegisterLuaMember(L, "GetMessage", &probe, &Probe::GetMessage);
        RegisterLuaMember(L, "SixStrings", &probe, &Probe::SixStrings);
        RegisterLuaMember(L, "StringBoolBool", &probe, &Probe::StringBoolBool);
        RegisterLuaMember(L, "GetBool", &probe, &Probe::GetBool);
        RegisterLuaMember(L, "OneBool", &probe, &Probe::OneBool);
        // Raw has the signature of a Lua C function, so it gets the state itself and reads and
        // pushes its own values instead of having them converted.
        RegisterLuaMember(L, "Raw", &probe, &Probe::Raw);
        RegisterLuaMember(L, "Halve", &probe, &Probe::Halve);
        RegisterLuaMember(L, "Label", &probe, &Probe::Label);
        RegisterLuaFunction(L, "GetConfig", &FreeConfig);
        RegisterLuaFunction(L, "IsEnabled", &FreeIsEnabled);
        RegisterLuaFunction(L, "CreateNamedMessage", &FreeCreateMessage);
        RegisterLuaFunction(L, "DebugOut", &FreeDebugOut);
        RegisterLuaFunction(L, "TakeMessage", &FreeTakeMessage);
        RegisterLuaFunction(L, "FreeRaw", &FreeRaw);
    }

    // Registered by address, and read by the tests after the scripts have run; it has to outlive
    // any script that calls it.
    Probe probe;
};

TEST_F(LuaBindingTest, ResultsOfEverySignature)
{
    // Among the cases, nil stands for false and for an empty string, 1 counts as true, numbers
    // become text, and the seventh argument of SixStrings is dropped. The last case counts results
    // through arg.n: a void method must return no value at all, which differs from returning nil.
    struct Case
    {
        const char* expression;
        const char* expected; // tostring of the result
    } cases[] = {
        {"StringToString( 'a' )", "<a>"},
        {"ThreeStrings( 'a', 'b', 'c' )", "abc"},
        {"GetUnsigned()", "4000000000"},
        {"StringBoolToBool( 'yes', true )", "true"},
        {"StringBoolToBool( 'yes', nil )", "false"},
        {"StringToBool( 'abc' )", "true"},
        {"GetInt()", "-7"},
        {"SixStrings( 1, 2, 3, 4, 5, 6, 7 )", "123456"},
        {"StringBoolBool( nil, 1, false )", "true"},
        {"GetBool()", "true"},
        {"Halve( 5 )", "2.5"},
        {"Label( nil )", "empty"},
        {"GetConfig( 'k', 'v' )", "k=v"},
        {"IsEnabled( 'on' )", "true"},
        {"IsEnabled( 'off' )", "false"},
        {"( function( ... ) return arg.n end )( Nothing() )", "0"},
    };
    for (const Case& c : cases)
    {
        // Turning each result into text lets one string comparison serve booleans, numbers and
        // strings alike.
        std::string text = std::string("result = tostring( ") + c.expression + " )";
        Run(text.c_str());
        EXPECT_EQ(String("result"), c.expected) << c.expression;
    }
    // Holds after all the runs together, so a single call that left a value behind would be
    // noticed.
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaBindingTest, ArgumentsOfEverySignature)
{
    // Fractions are cut towards zero, so 2.9 and -2.9 arrive as 2 and -2. Truth follows the script
    // rules: 0 and 'text' are true, nil is false.
    Run("TableString( { name = 'tbl' }, 'x' ); TwoStrings( 'a', 'b' ); StringStringFloat( 'a', 'b', 0.5 );"
        "StringIntInt( 'w', 2.9, -2.9 ); OneString( 's' ); TwoTables( { 7 }, { 1, 2, 3, 4 } ); OneInt( 3 );"
        "StringBool( 'k', 0 ); Nothing(); OneBool( nil ); OneBool( 'text' )");
    std::vector<std::string> expected = {"TableString tbl x",
                                         "TwoStrings a|b",
                                         "SSF ab 0.500000",
                                         "SII w 2 -2",
                                         "S s",
                                         "TT 7.000000 4.000000",
                                         "I 3",
                                         "SB k 1",
                                         "Nothing",
                                         "B 0",
                                         "B 1"};
    EXPECT_EQ(probe.calls, expected);
}

TEST_F(LuaBindingTest, WrongTypesConvertWithoutErrors)
{
    // Missing arguments behave like nil, and a table given for a string reads as empty. For int
    // parameters 'nope' and the NaN from 0/0 become 0, '4' is parsed, and 1e300 stops at INT_MAX;
    // C++ leaves a plain cast of such a double undefined, so the limits must be applied before it.
    Run("TwoStrings( 12, 1.5 ); TwoStrings( nil, {} ); TwoStrings(); StringIntInt( 'x', 'nope', 1e300 );"
        "StringIntInt( 'y', -1e300, '4' ); OneInt( 0/0 )");
    std::vector<std::string> expected = {"TwoStrings 12|1.5",
                                         "TwoStrings |",
                                         "TwoStrings |",
                                         "SII x 0 " + std::to_string(INT_MAX),
                                         "SII y " + std::to_string(INT_MIN) + " 4",
                                         "I 0"};
    EXPECT_EQ(probe.calls, expected);
}

TEST_F(LuaBindingTest, MessagesAreBoxedWithTheMessageMetatable)
{
    Run("meta = { __index = function( m, k ) return 'field ' .. k end }");
    // lua_settable wants the key below the value, so the registry key is pushed first. The name
    // "meta" above it is then replaced by the global table of that name.
    lua_pushstring(L, "qmMessageMetatable");
    lua_pushstring(L, "meta");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_settable(L, LUA_REGISTRYINDEX);

    // Reading m.name reaches __index with the key 'name', which gives 'field name' and proves that
    // the metatable is attached to the boxed message.
    Run("m = GetMessage(); kind = type( m ); name = m.name; TakeMessage( m );"
        "TakeMessage( CreateNamedMessage( 1000, 'hello' ) ); TakeMessage( {} )");
    EXPECT_EQ(String("kind"), "userdata");
    EXPECT_EQ(String("name"), "field name");
    // CreateNamedMessage runs before the TakeMessage around it, hence "1000:hello" ahead of the
    // second "token". The empty table holds no message and ends up as "other".
    std::vector<std::string> expected = {"token", "1000:hello", "token", "other"};
    EXPECT_EQ(gFreeCalls, expected);
}

TEST_F(LuaBindingTest, StateAdaptorsReadAndPushOnTheirOwn)
{
    Run("a, b = Raw( 1, 2 ); c = FreeRaw( 1, 2, 3 )");
    EXPECT_EQ(String("a"), "raw");
    EXPECT_DOUBLE_EQ(Number("b"), 3); // its two arguments and its own push
    EXPECT_DOUBLE_EQ(Number("c"), 3);
}

TEST_F(LuaBindingTest, FreeFunctionWithNoSuchArguments)
{
    // The number 5 is converted to text for a free function just as it is for a member.
    Run("DebugOut( 'line' ); DebugOut( 5 )");
    std::vector<std::string> expected = {"line", "5"};
    EXPECT_EQ(gFreeCalls, expected);
}

TEST_F(LuaBindingTest, TableArgumentsLiveUntilTheNextRun)
{
    // The weak table does not keep its values alive and the local t ends with the chunk, so after
    // the run the table survives through the binding's reference alone.
    Run("weak = setmetatable( {}, { __mode = 'v' } ); local t = { name = 'kept' }; weak[1] = t;"
        "TableString( t, '' )");
    // In this Lua a threshold of 0 starts a full collection at once. It happens while the
    // reference is still held, so weak[1] must survive it.
    lua_setgcthreshold(L, 0);
    Run("alive = weak[1] ~= nil");
    // The run above cleared the release list only before it started.
    ASSERT_NE(probe.keptTable, nullptr);
    EXPECT_TRUE(Truth("alive"));

    // Starting another run clears the release list; the collection that follows then finds nothing
    // holding the table, and weak[1] turns nil.
    Run("x = 1");
    lua_setgcthreshold(L, 0);
    Run("alive = weak[1] ~= nil");
    EXPECT_FALSE(Truth("alive"));
}

// A native call that runs scripts itself (a window's set-up reading level data,
// say) still reads the tables it was handed afterwards.
class ScriptRunner
{
public:
    explicit ScriptRunner(TScript* script) : mScript(script) {}
    TString RunThenRead(TLuaTable* t)
    {
        // Each nested run forces a full collection. If starting a run released the arguments of
        // the call in progress, t would be gone here; the second run also catches a release made
        // as the first one ends.
        mScript->DoLuaString("collectgarbage( 0 )", -1, 0);
        mScript->DoLuaString("collectgarbage( 0 )", -1, 0);
        return t->GetString("name", "lost");
    }

private:
    // Not owned; the test passes the fixture's script.
    TScript* mScript;
};

TEST_F(LuaBindingTest, TablesHandedToANativeCallOutliveScriptsItRuns)
{
    ScriptRunner runner(mScript.get());
    // The runner is a local of this test, so no script may call RunThenRead once the test body has
    // returned.
    RegisterLuaMember(L, "RunThenRead", &runner, &ScriptRunner::RunThenRead);
    Run("weak = setmetatable( {}, { __mode = 'v' } ); local t = { name = 'kept' }; weak[1] = t;"
        "read = RunThenRead( t )");
    EXPECT_EQ(String("read"), "kept");
    // Released by the next run after the call.
    Run("x = 1");
    lua_setgcthreshold(L, 0);
    Run("alive = weak[1] ~= nil");
    EXPECT_FALSE(Truth("alive"));
}

TEST_F(LuaBindingTest, TableArgumentOnStateWithoutScriptIsReleasedAfterTheCall)
{
    // A bare state with no TScript behind it, so no next run exists that could release the table.
    // No libraries are opened either, which is why the script uses just a table constructor and
    // the bound function.
    lua_State* plain = lua_open();
    Probe other;
    RegisterLuaMember(plain, "TableString", &other, &Probe::TableString);
    ASSERT_EQ(lua_dostring(plain, "TableString( { name = 'n' }, 'v' )"), 0);
    EXPECT_EQ(other.calls.size(), 1u);
    EXPECT_EQ(other.calls[0], "TableString n v");
    lua_close(plain);
}

} // namespace
