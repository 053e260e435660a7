// Base and coroutine libraries: conversions with wide strings, printing,
// metatables, environments, errors, loading, require and coroutines.
#include "lib_fixture.h"

#include <new>
#include <string>

namespace
{
using BaseLibTest = LibTest;

// Eval wraps an expression in tostring, which hides whether a result is a byte or a wide string.
// That is why type(...) cases stand beside the value cases here.
TEST_F(BaseLibTest, WideStringConversions)
{
    // The byte \233 is 0xE9, or -23 as a signed char, so it widens to 0xFFE9; taking the low byte
    // gives 0xE9 back. In the same way L"\x141" narrows to 0x41, "A". With base 36, "1z" is 1 * 36
    // + 35 = 71 after its leading blanks are skipped. Digits beyond 32 bits saturate at
    // 4294967295, while a text of 100 characters is refused with nil.
    ExpectCases({
        {R"~(type(towstring(nil)))~", "string"},
        {R"~(towstring(nil))~", "nil"},
        {R"~(type(towstring(65)))~", "wstring"},
        {R"~(towstring(65))~", "65"},
        {R"~(string.sub(tostring(towstring({})), 1, 7))~", "table: "},
        {R"~(type(towstring({})))~", "wstring"},
        // Bytes widen as signed values and come back through tostring's low bytes.
        {R"~(string.format("%Q", towstring("\233")))~", R"~(L"\xffe9")~"},
        {R"~(tostring(towstring("\233")) == "\233")~", "true"},
        {R"~(tostring(L"\x141"))~", "A"},
        {R"~(string.len(tostring(towstring(""))))~", "0"},
        {R"~(type(L"a"))~", "wstring"},
        {R"~(towstring(L"x") == L"x")~", "true"},
        {R"~(tonumber(L"ff", 16))~", "255"},
        {R"~(tonumber(towstring(string.rep("1", 100)), 16))~", "nil"},
        {R"~(tonumber(towstring(string.rep("1", 99)), 16))~", "4294967295"},
        {R"~(tonumber(L"12"))~", "12"},
        {R"~(tonumber(L"  1z", 36))~", "71"},
        {R"~(tonumber(L"1 x", 16))~", "nil"},
    });
    // A boolean is reported just like a missing argument, so towstring(true) and towstring() share
    // one message.
    ExpectErrors({
        {R"~(towstring(true))~", "bad argument #1 to `towstring' (value expected)"},
        {R"~(towstring())~", "bad argument #1 to `towstring' (value expected)"},
        {R"~(tonumber(L"1", 1))~", "bad argument #2 to `tonumber' (base out of range)"},
    });
}

// Script text has no way to write a light userdata, so this case calls the function through the C
// API instead of using ExpectErrors.
TEST_F(BaseLibTest, TowstringRejectsLightUserdata)
{
    // lua_gettable replaces the name on the stack with the global function, which leaves it in the
    // place where lua_pcall expects the callee, below its argument.
    lua_pushliteral(L, "towstring");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushlightuserdata(L, this);
    // A failed lua_pcall removes the function and its argument and leaves the message on top. The
    // assertion stops the test otherwise, because the next line would read a result as if it were
    // an error text.
    ASSERT_NE(lua_pcall(L, 1, 1, 0), 0);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("value expected"), std::string::npos);
}

TEST_F(BaseLibTest, Conversions)
{
    // A digit must be below the base: "z" counts as 35 in base 36, but "8" in base 8 gives nil. A
    // table argument also gives nil, whereas leaving the argument out is an error, as checked
    // below.
    ExpectCases({
        {R"~(tonumber("ff", 16))~", "255"},
        {R"~(tonumber("  10  "))~", "10"},
        {R"~(tonumber("z", 36))~", "35"},
        {R"~(tonumber("8", 8))~", "nil"},
        {R"~(tonumber("1e1"))~", "10"},
        {R"~(tonumber("abc"))~", "nil"},
        {R"~(tonumber({}))~", "nil"},
        {R"~(tostring(nil) .. tostring(true) .. tostring(12))~", "niltrue12"},
        {R"~(tostring(setmetatable({}, {__tostring = function() return "obj" end})))~", "obj"},
        {R"~(type(print))~", "function"},
        {R"~(_VERSION)~", "Lua 5.0.2"},
        {R"~(_G._G == _G)~", "true"},
    });
    ExpectErrors({{R"~(tonumber("1", 99))~", "base out of range"}, {R"~(tonumber())~", "value expected"}});
}

TEST_F(BaseLibTest, PrintWritesByteAndWideText)
{
    // The expected text is a std::string so that the 3000-character line can be built instead of
    // written out. The order of the cases matters: the last one replaces the global tostring, and
    // that stays in force for whatever runs later in this state.
    struct Case
    {
        const char* code;
        std::string out;
    } cases[] = {
        {R"~(print(1, "a", nil, true))~", "1\ta\tnil\ttrue\n"},
        {R"~(print())~", "\n"},
        {R"~(print(towstring(string.rep("a", 3000))))~", std::string(3000, 'a') + "\n"},
        // Wide text reaches the byte stream as UTF-8.
        {R"~(print(L"\x263A", L"\xD83D\xDE00", L"\xD800"))~",
         "\xE2\x98\xBA\t\xF0\x9F\x98\x80\t\xEF\xBF\xBD\n"},
        {R"~(tostring = function() return "T" end print(1, 2))~", "T\tT\n"},
    };
    for (const Case& c : cases)
    {
        // Capturing starts anew for each case, so the output of one script can't be mistaken for
        // that of the next.
        testing::internal::CaptureStdout();
        std::string err = Run(c.code);
        // The printed text may still sit in the stdio buffer; flushing puts it into the capture of
        // this case.
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.code;
        EXPECT_EQ(err, "") << c.code;
    }
    // print looks up the global tostring when it runs, so a replacement that returns a table makes
    // print itself fail. Run hands back the error message, which is searched for the fragment.
    EXPECT_NE(Run(R"~(tostring = function() return {} end print(1))~")
                  .find("`tostring' must return a string to `print'"),
              std::string::npos);
}

TEST_F(BaseLibTest, Metatables)
{
    // A plain table already answers with the metatable of its type, while nil has none. A
    // __metatable field is returned in place of the real metatable, so the fourth case sees
    // "locked" and not a table.
    ExpectCases({
        {R"~(getmetatable("") == string)~", "true"},
        {R"~(type(getmetatable({})))~", "table"},
        {R"~(getmetatable(nil))~", "nil"},
        {R"~(getmetatable(setmetatable({}, {__metatable = "locked"})))~", "locked"},
        {R"~((function() local m = {} local t = setmetatable({}, m) return getmetatable(t) == m end)())~",
         "true"},
    });
    // The value of __metatable does not matter for the protection: the number 1 blocks a change
    // just as a string would.
    ExpectErrors({
        {R"~(setmetatable(setmetatable({}, {__metatable = 1}), {}))~", "cannot change a protected metatable"},
        {R"~(setmetatable(1, {}))~", "bad argument #1 to `setmetatable' (table expected, got number)"},
        {R"~(setmetatable({}, 1))~", "bad argument #2 to `setmetatable' (nil or table expected)"},
    });
}

TEST_F(BaseLibTest, RegistryHoldsPerTypeTablesAsOpened)
{
    // The order follows the type tags from 1 to 9, so names[t - 1] belongs to tag t; for example
    // tag 4, the string type, is names[3]. Nil has tag 0 and no entry.
    const char* names[] = {"_boolean",  "_lightuserdata", "_number", "_string", "_table",
                           "_function", "_userdata",      "_thread", "_wstring"};
    for (int t = 1; t <= 9; t++)
    {
        // The raw read replaces the pushed name with the registry's value, so one slot is used up
        // to here.
        lua_pushstring(L, names[t - 1]);
        lua_rawget(L, LUA_REGISTRYINDEX);
        EXPECT_EQ(lua_type(L, -1), LUA_TTABLE) << names[t - 1];
        // This pushes the metatable now in force for the type, so -1 is the live table and -2 the
        // one kept in the registry when they are compared.
        lua_gettypemetatable(L, t);
        // The string library replaced type 4's table after the snapshot was taken.
        EXPECT_EQ(lua_rawequal(L, -1, -2) != 0, t != LUA_TSTRING) << names[t - 1];
        // Drops both tables so that the stack is as high after a round as before it.
        lua_pop(L, 2);
    }
}

TEST_F(BaseLibTest, Environments)
{
    // The function f finds x through its own environment, so it returns 3 though no global x was
    // set. A __fenv field in the environment is returned by getfenv instead of the environment, as
    // with "hidden".
    ExpectCases({
        {R"~((function() local function f() return x end setfenv(f, {x = 3}) return f() end)())~", "3"},
        {R"~(getfenv(1) == _G)~", "true"},
        {R"~(getfenv(print) == _G)~", "true"},
        {R"~((function() local e = {__fenv = "hidden"} local f = function() end setfenv(f, e)
               return getfenv(f) end)())~",
         "hidden"},
    });
    // In the last case the first setfenv succeeds, because the environment it replaces has no
    // __fenv. The second one meets the table with __fenv = 1 and is refused. Level 100 is deeper
    // than the call stack, and a native such as print can't be given an environment.
    ExpectErrors({
        {R"~(getfenv(100))~", "bad argument #1 to `getfenv' (invalid level)"},
        {R"~(getfenv(-1))~", "level must be non-negative"},
        {R"~(setfenv(print, {}))~", "`setfenv' cannot change environment of given function"},
        {R"~((function() local f = function() end setfenv(f, {__fenv = 1}) setfenv(f, {}) end)())~",
         "`setfenv' cannot change a protected environment"},
    });
}

TEST_F(BaseLibTest, RawAccessAndTraversal)
{
    // ipairs stops at the first nil, so "d" at index 4 is not visited, while pairs also reaches
    // the key x and sums 1 + 2 + 3 = 6. unpack obeys a field n: with n = 2 and one element it
    // returns 5 and nil, and J keeps that trailing nil because it counts with arg.n. A proxy made
    // from another proxy shares its metatable.
    ExpectCases({
        {R"~((function() local s = "" for i, v in ipairs({"a", "b", nil, "d"}) do s = s .. i .. v end
               return s end)())~",
         "1a2b"},
        {R"~((function() local n = 0 for k, v in pairs({1, 2, x = 3}) do n = n + v end return n end)())~",
         "6"},
        {R"~(next({}))~", "nil"},
        {R"~(J(unpack({1, 2, 3})))~", "1,2,3"},
        {R"~(J(unpack({n = 2, 5})))~", "5,nil"},
        {R"~(rawequal("a", "a"))~", "true"},
        {R"~(rawget(setmetatable({}, {__index = function() return 1 end}), "x"))~", "nil"},
        {R"~(rawget(rawset({}, "k", 7), "k"))~", "7"},
        {R"~((function() local a, b = gcinfo() return type(a) .. type(b) end)())~", "numbernumber"},
        {R"~(type(newproxy()))~", "userdata"},
        {R"~(type(getmetatable(newproxy(true))))~", "table"},
        {R"~((function() local p = newproxy(true) return getmetatable(newproxy(p)) == getmetatable(p) end)())~",
         "true"},
    });
    ExpectErrors({
        {R"~(newproxy(1))~", "bad argument #1 to `newproxy' (boolean or proxy expected)"},
        {R"~(rawset({}, 1))~", "value expected"},
        {R"~(ipairs(1))~", "table expected, got number"},
    });
}

TEST_F(BaseLibTest, ErrorsAndProtectedCalls)
{
    // Level 0 adds no position and level 1, the default, adds "test:1:", from the chunk name that
    // Run passes. Level 2 points at the caller, here the native pcall, which has no source line,
    // so the message stays "x". An error value that is a table arrives as the same table. assert
    // returns just its first argument, so J shows "1".
    ExpectCases({
        {R"~(J(pcall(error, "x", 0)))~", "false,x"},
        {R"~(J(pcall(function() error("x") end)))~", "false,test:1: x"},
        {R"~(J(pcall(function() error("x", 2) end)))~", "false,x"},
        {R"~((function() local t = {} local ok, e = pcall(error, t) return e == t end)())~", "true"},
        {R"~(J(pcall(function(a, b) return a + b end, 1, 2)))~", "true,3"},
        {R"~(J(xpcall(function() error("e") end, function(m) return "handled: " .. m end)))~",
         "false,handled: test:1: e"},
        {R"~(J(assert(1, 2)))~", "1"},
        // A wide message gets a widened position prefix instead of a concatenation error.
        {R"~((function() local ok, e = pcall(function() error(L"boom") end)
               return type(e) .. ":" .. tostring(e) end)())~",
         "wstring:test:1: boom"},
    });
    ExpectErrors({
        {R"~(assert(false))~", "assertion failed!"},
        {R"~(assert(nil, "my message"))~", "my message"},
        {R"~(error())~", "bad argument #1 to `error' (value expected)"},
    });
}

// A native whose own buffers cannot be allocated fails like a refused block of the runtime:
// the memory error at the protected call, in a coroutine too, and the state goes on.
TEST_F(BaseLibTest, AllocationFailureOfANativeIsTheMemoryError)
{
    // The lambda captures nothing, so it converts to the plain function pointer that lua_register
    // takes. Throwing directly simulates the failure without using up real memory.
    lua_register(L, "exhaust", [](lua_State*) -> int { throw std::bad_alloc(); });
    lua_register(L, "overlong",
                 [](lua_State*) -> int
                 {
                     std::string text;
                     // The request exceeds max_size, so the library throws std::length_error, not
                     // std::bad_alloc. Scripts must see the same memory error for both.
                     text.reserve(std::string::npos); // beyond what a string can hold
                     return 0;
                 });
    // In the last case the inner pcall catches the failure and returns false with the message. The
    // outer call therefore succeeded and puts its own true in front.
    ExpectCases({
        {R"~(J(pcall(exhaust)))~", "false,not enough memory"},
        {R"~(J(pcall(overlong)))~", "false,not enough memory"},
        {R"~(J(coroutine.resume(coroutine.create(function() exhaust() end))))~", "false,not enough memory"},
        {R"~(J(pcall(function() return pcall(exhaust) end)))~", "true,false,not enough memory"},
    });
    lua_settop(L, 0);
    // A script's pcall shows just false and a message. Calling from C also checks the status code,
    // which must be LUA_ERRMEM and not the one for an ordinary runtime error.
    lua_pushcfunction(L, [](lua_State*) -> int { throw std::bad_alloc(); });
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRMEM);
    EXPECT_STREQ(lua_tostring(L, -1), "not enough memory");
    // Evaluating something afterwards shows that the state still compiles and runs code after the
    // failures.
    EXPECT_EQ(Eval("1 + 1"), "2");
}

TEST_F(BaseLibTest, LoadString)
{
    // A syntax error is returned as nil plus a message instead of being raised, and the message
    // carries the chunk name given as the second argument.
    ExpectCases({
        {R"~(loadstring("return 1 + 1")())~", "2"},
        {R"~((loadstring("x =")) == nil)~", "true"},
        {R"~((function() local f, e = loadstring("x =", "chunky") return f == nil and string.find(e, "chunky") ~= nil
               end)())~",
         "true"},
    });
}

TEST_F(BaseLibTest, Coroutines)
{
    ExpectCases({
        {R"~((function() local co = coroutine.create(function() coroutine.yield(1) end)
               local a = coroutine.status(co) coroutine.resume(co) local b = coroutine.status(co)
               coroutine.resume(co) return a .. b .. coroutine.status(co) end)())~",
         "suspendedsuspendeddead"},
        {R"~((function() local co co = coroutine.create(function() return coroutine.status(co) end)
               local ok, s = coroutine.resume(co) return s end)())~",
         "running"},
        // No "normal" state: a coroutine that resumed another answers "suspended".
        {R"~((function() local co1, co2
               co2 = coroutine.create(function() return coroutine.status(co1) end)
               co1 = coroutine.create(function() local ok, s = coroutine.resume(co2) return s end)
               local ok, s = coroutine.resume(co1) return s end)())~",
         "suspended"},
        {R"~((function() local co = coroutine.create(function() end) coroutine.resume(co)
               return J(coroutine.resume(co)) end)())~",
         "false,cannot resume dead coroutine"},
        {R"~((function() local co = coroutine.create(function(a, b) local c = coroutine.yield(a + b) return c * 2 end)
               return J(coroutine.resume(co, 1, 2)) .. ";" .. J(coroutine.resume(co, 10)) end)())~",
         "true,3;true,20"},
        {R"~((function() local f = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) return b * 2 end)
               return f(1) .. "," .. f(10) end)())~",
         "2,20"},
        {R"~((function() local f = coroutine.wrap(function() error("oops") end)
               local ok, e = pcall(function() return f() end) return e end)())~",
         "test:2: test:1: oops"},
        {R"~((function() local f = coroutine.wrap(function() error(L"w", 0) end)
               local ok, e = pcall(function() return f() end) return type(e) .. ":" .. tostring(e) end)())~",
         "wstring:test:2: w"},
        {R"~(J(coroutine.resume(coroutine.create(function() error({}) end))) ~= nil)~", "true"},
    });
    // create accepts Lua functions but not natives, so print is refused although it is a function.
    ExpectErrors({
        {R"~(coroutine.create(print))~", "bad argument #1 to `create' (Lua function expected)"},
        {R"~(coroutine.resume(1))~", "bad argument #1 to `resume' (coroutine expected)"},
        {R"~(coroutine.status({}))~", "coroutine expected"},
    });
}

// Modules are memory files of the file layer, so require sees asset names.
class BaseLibFileTest : public LibTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since it opens the state that Run needs below. The
        // base TearDown also unregisters the memory files added here.
        LibTest::SetUp();
        // The module copies _REQUIREDNAME while it runs, so a test can tell the value during
        // loading from the value afterwards.
        AddMemoryFile("mods/mod_a.lua", "local M = { x = 5, name = _REQUIREDNAME } return M\n");
        AddMemoryFile("mods/mod_nothing.lua", "loaded_nothing = (loaded_nothing or 0) + 1\n");
        AddMemoryFile("mods/mod_bad.lua", "return {\n");
        AddMemoryFile("mods/mod_err.lua", "error('inside module')\n");
        AddMemoryFile("mods/script.lua", "return 1, 2, 3\n");
        // Templates are separated by semicolons and the question mark stands for the package name,
        // so "mod_a" becomes mods/mod_a.lua.
        ASSERT_EQ(Run("LUA_PATH = 'mods/?.lua;mods/?'"), "");
    }
};

TEST_F(BaseLibFileTest, RequireLoadsThroughTheFileLoader)
{
    // The name field holds "mod_a" while the global _REQUIREDNAME reads nil again after loading.
    // The counter loaded_nothing would be 2 if the second require had run the module again.
    ExpectCases({
        {R"~(require("mod_a").x)~", "5"},
        {R"~(require("mod_a") == _LOADED.mod_a)~", "true"},
        {R"~(require("mod_a").name)~", "mod_a"},
        {R"~(_REQUIREDNAME)~", "nil"},
        // A module that returns nothing is recorded as true and runs only once.
        {R"~(require("mod_nothing"))~", "true"},
        {R"~(require("mod_nothing") and loaded_nothing)~", "1"},
    });
    // A module already in _LOADED is answered without touching any file.
    ExpectCases({{R"~((function() _LOADED.not_a_file = 7 return require("not_a_file") end)())~", "7"}});
    // A file that can't be found, one that can't be compiled and one that fails while running give
    // different messages. The case that overwrites _LOADED comes last because it spoils require
    // for the rest of this state.
    ExpectErrors({
        {R"~(require("nope"))~", "could not load package `nope' from path `"},
        {R"~(require("mod_bad"))~", "error loading package `mod_bad' ("},
        {R"~(require("mod_err"))~", "inside module"},
        {R"~(require(L"x"))~", "bad argument #1 to `require' (string expected, got wstring)"},
        {R"~((function() _LOADED = 1 return require("mod_a") end)())~", "`_LOADED' is not a table"},
    });
}

TEST_F(BaseLibFileTest, RequireFallsBackToTheDefaultPath)
{
    // Clears the path set by SetUp, so require has to look elsewhere for its templates.
    ASSERT_EQ(Run("LUA_PATH = nil"), "");
    std::string got = Eval(R"~(require("surely_missing_module"))~");
    // The built-in path can be expected only when the process environment has no LUA_PATH of its
    // own; otherwise the text of the message is left unchecked.
    if (std::getenv("LUA_PATH") == nullptr)
    {
        EXPECT_NE(got.find("from path `?;?.lua'"), std::string::npos) << got;
    }
}

TEST_F(BaseLibFileTest, LoadFileAndDoFile)
{
    // Both ways of running the script pass on its three results. For a missing file loadfile
    // returns nil and a message, whereas dofile raises the error, as the cases below show.
    ExpectCases({
        {R"~(J(dofile("mods/script.lua")))~", "1,2,3"},
        {R"~(J(loadfile("mods/script.lua")()))~", "1,2,3"},
        {R"~((function() local f, e = loadfile("mods/missing.lua") return tostring(f) .. " " .. e end)())~",
         "nil cannot read mods/missing.lua: No such file or directory"},
    });
    ExpectErrors({{R"~(dofile("mods/missing.lua"))~", "cannot read mods/missing.lua"},
                  {R"~(dofile())~", "string expected"}});
}
} // namespace
