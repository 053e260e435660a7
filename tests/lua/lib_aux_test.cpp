// Auxiliary library: file loading, buffers, argument checks, table sizes and
// the protected runners with their error reports.
#include "lib_fixture.h"
#include "luatest.h"

#include <filesystem>
#include <fstream>

namespace
{
// Files are reached through the file layer: disk files by "::" names below the
// working folder, memory files by their registered asset names.
class AuxLibTest : public LibTest
{
protected:
    // The folder is named after the running test, so tests do not see each other's files. It is
    // relative to the working folder, as the "::" names need.
    void SetUp() override
    {
        LibTest::SetUp();
        folder = std::string("qm_auxlib_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(folder);
    }

    // Also runs after a fatal failure in the test body, so the folder does not stay behind.
    void TearDown() override
    {
        LibTest::TearDown();
        std::filesystem::remove_all(folder);
    }

    // Writes a disk file and answers its name for the file layer.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before its name is returned. Binary mode keeps CR LF and zero bytes as given.
        std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
        return "::" + folder + "/" + name;
    }

    // Loads a file and calls it for one result, given as text ("error: ..." on failure).
    std::string LoadAndCall(const std::string& name)
    {
        // Empties the stack first, so anything a caller wants to keep from it must be copied out
        // beforehand.
        lua_settop(L, 0);
        int status = luaL_loadfile(L, name.c_str());
        if (status != 0)
            return "error " + std::to_string(status) + ": " + lua_tostring(L, -1);
        // Asks for exactly one result, so a file that returns nothing gives nil.
        if (lua_pcall(L, 0, 1, 0) != 0)
            return std::string("error: ") + lua_tostring(L, -1);
        // The global `tostring` is used because lua_tostring gives a null pointer for nil. The
        // function is fetched after the value and then moved below it, where lua_call expects it.
        lua_pushliteral(L, "tostring");
        lua_gettable(L, LUA_GLOBALSINDEX);
        lua_insert(L, -2);
        lua_call(L, 1, 1);
        return lua_tostring(L, -1);
    }

    std::string folder;
};

TEST_F(AuxLibTest, LoadFileReportsMissingFiles)
{
    // A marker below the call: afterwards the stack must hold it and the message and nothing else.
    lua_pushliteral(L, "below");
    std::string name = "::" + folder + "/missing.lua";
    EXPECT_EQ(luaL_loadfile(L, name.c_str()), LUA_ERRFILE);
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_EQ(std::string(lua_tostring(L, -1)), "cannot read " + name + ": No such file or directory");
    EXPECT_EQ(std::string(lua_tostring(L, 1)), "below");
}

TEST_F(AuxLibTest, LoadFileTakesTextChunksAndUtf16)
{
    EXPECT_EQ(LoadAndCall(Write("empty.lua", "")), "nil");
    EXPECT_EQ(LoadAndCall(Write("space.lua", " return 1")), "1");
    EXPECT_EQ(LoadAndCall(Write("letter.lua", "return 2")), "2");
    EXPECT_EQ(LoadAndCall(Write("dash.lua", "-- comment\nreturn 3")), "3");
    EXPECT_EQ(LoadAndCall(Write("hash.lua", "#!/usr/bin/env qmlua\nreturn 4")), "4");
    // A backslash before CR LF in a string gives a single line break, so the pair must be taken as
    // one line end.
    EXPECT_EQ(LoadAndCall(Write("crlf.lua", "local x = 'a\\\r\nb'\r\nreturn x\r\n")), "a\nb");
    std::string utf16 = "\xff\xfe";
    for (char c : std::string("return 5 .. L\"\\x263A\""))
        utf16 += std::string{c, '\0'};
    // The result is a wide string, and reading it as bytes keeps the low half of each unit: 0x263A
    // becomes 0x3A, a colon.
    EXPECT_EQ(LoadAndCall(Write("wide.lua", utf16)), "5:");

    ASSERT_EQ(Run("return string.dump(loadstring('return 6 * 7'))"), "");
    // Built with an explicit length because a precompiled chunk contains zero bytes. The copy is
    // needed since LoadAndCall clears the stack.
    std::string chunk(lua_tostring(L, 1), lua_strlen(L, 1));
    ASSERT_EQ(chunk[0], '\x1b');
    EXPECT_EQ(LoadAndCall(Write("chunk.luac", chunk)), "42");
    // The same chunk again as a memory file, so that precompiled code is loaded through both kinds
    // of file.
    AddMemoryFile("mem/chunk.luac", chunk);
    EXPECT_EQ(LoadAndCall("mem/chunk.luac"), "42");
    AddMemoryFile("mem/text.lua", "return 'from memory'");
    EXPECT_EQ(LoadAndCall("mem/text.lua"), "from memory");

    std::string syntax = LoadAndCall(Write("bad.lua", "return +"));
    // Searching backwards from position 0 can match only there, so this tests the start of the
    // text.
    EXPECT_EQ(syntax.rfind("error 3: ", 0), 0u) << syntax;
    EXPECT_NE(syntax.find("bad.lua:1:"), std::string::npos) << syntax;
}

int PushWide300(lua_State* L)
{
    luaL_Buffer b;
    luaL_wbuffinit(L, &b);
    for (int i = 0; i < 300; i++)
    {
        // The units run from 0x4E00 to 0x4F2B and are all different, so a piece that is lost,
        // repeated or out of order is found by the loop in the test.
        lua_WChar unit = static_cast<lua_WChar>(0x4E00 + i);
        luaL_addlwstring(&b, &unit, 1);
    }
    luaL_pushresult(&b);
    return 1;
}

TEST_F(AuxLibTest, WideBufferJoinsPieces)
{
    lua_pushcfunction(L, PushWide300);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    ASSERT_EQ(lua_type(L, -1), LUA_TWSTRING);
    ASSERT_EQ(lua_strlen(L, -1), 300u);
    const lua_WChar* w = lua_towstring(L, -1);
    for (int i = 0; i < 300; i++)
        ASSERT_EQ(w[i], 0x4E00 + i) << i;
}

// Builds one text through three routes in turn, a value from the stack, a block and single
// characters, next to a plain std::string. Both are returned, the buffer's result first.
int BuildBytes(lua_State* L)
{
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    std::string expected;
    for (int i = 0; i < 40; i++)
    {
        // The lengths jump between 0 and 699, for example 666 at i = 18 and 3 at i = 19, and piece
        // 0 is empty. Small and large additions therefore follow each other in the same buffer.
        std::string piece(static_cast<size_t>(i * 37 % 700), static_cast<char>('a' + i % 26));
        expected += piece;
        if (i % 3 == 0)
        {
            // luaL_addvalue takes its piece from the top of the stack and removes it, so the piece
            // has to be pushed right before.
            lua_pushlstring(L, piece.data(), piece.size());
            luaL_addvalue(&b);
        }
        else if (i % 3 == 1)
            luaL_addlstring(&b, piece.data(), piece.size());
        else
            for (char c : piece)
                luaL_putchar(&b, c);
    }
    luaL_pushresult(&b);
    lua_pushlstring(L, expected.data(), expected.size());
    return 2;
}

TEST_F(AuxLibTest, ByteBufferKeepsEveryPiece)
{
    lua_pushcfunction(L, BuildBytes);
    ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0);
    EXPECT_EQ(std::string(lua_tostring(L, -2), lua_strlen(L, -2)),
              std::string(lua_tostring(L, -1), lua_strlen(L, -1)));

    // A buffer that received nothing must give an empty string, not nil.
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    luaL_pushresult(&b);
    EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);
    EXPECT_EQ(lua_strlen(L, -1), 0u);
}

// A long text grows in one block off the stack: values pushed between additions stay where
// they are, and the block goes back to the allocator when an error unwinds the native.
int BuildThenFail(lua_State* L)
{
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    // Taken after the buffer is set up, so the check in the loop measures only what additions do
    // to the stack.
    int top = lua_gettop(L);
    for (int i = 0; i < 2000; i++)
    {
        lua_pushnumber(L, i);
        luaL_addlstring(&b, "0123456789abcdef", 16);
        // The number pushed before the addition must still be on top with nothing else above
        // `top`. A buffer that kept its pieces on the stack would fail here.
        if (lua_gettop(L) != top + 1 || lua_tonumber(L, -1) != i)
            return luaL_error(L, "stack moved at %d", i);
        lua_pop(L, 1);
    }
    // Raises the error while the buffer is still open, before luaL_pushresult could hand over its
    // text. 2000 pieces of 16 bytes make 32000.
    return luaL_error(L, "built %d bytes", 2000 * 16);
}

TEST(AuxLibBuffer, ErrorUnwindingReturnsTheBlock)
{
    luatest::CountingHook hook;
    // The state is opened by the test itself, after the hook, so the byte count includes
    // everything and can be expected to return to 0.
    hook.install();
    lua_State* L = lua_open();
    ASSERT_NE(L, nullptr);
    lua_pushcfunction(L, BuildThenFail);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    EXPECT_EQ(std::string(lua_tostring(L, -1)), "built 32000 bytes");
    lua_close(L);
    luatest::CountingHook::uninstall();
    EXPECT_EQ(hook.bytes, 0);
}

// Returns the argument as the check delivered it, followed by its length, so the test can see any
// conversion.
int CheckWide(lua_State* L)
{
    size_t n;
    const lua_WChar* w = luaL_checklwstring(L, 1, &n);
    lua_pushlwstring(L, w, n);
    lua_pushnumber(L, static_cast<lua_Number>(n));
    return 2;
}

TEST_F(AuxLibTest, CheckWideString)
{
    lua_pushcfunction(L, CheckWide);
    // A number is accepted and converted to a wide string of one unit. The byte string further
    // down is refused, so the two kinds of string are not interchangeable as arguments.
    lua_pushnumber(L, 5);
    ASSERT_EQ(lua_pcall(L, 1, 2, 0), 0);
    EXPECT_EQ(lua_tonumber(L, -1), 1);
    ASSERT_EQ(lua_type(L, -2), LUA_TWSTRING);
    EXPECT_EQ(lua_towstring(L, -2)[0], u'5');

    lua_settop(L, 0);
    lua_pushcfunction(L, CheckWide);
    lua_pushliteral(L, "x");
    ASSERT_NE(lua_pcall(L, 1, 2, 0), 0);
    // The function is called straight from C, so no name is known and the message shows `?'.
    EXPECT_EQ(std::string(lua_tostring(L, -1)), "bad argument #1 to `?' (wstring expected, got string)");
}

TEST_F(AuxLibTest, ArgumentErrorsNameMethods)
{
    // In a method call self is not counted, so the table in x:rep({}) is argument 1, while in
    // string.rep("x", {}) it is argument 2. A wrong self has a message of its own.
    ExpectErrors({
        {R"~(("x"):rep({}))~", "bad argument #1 to `rep' (number expected, got table)"},
        {R"~((function() local t = {rep = string.rep} return t:rep(1) end)())~",
         "calling `rep' on bad self (string expected, got table)"},
        {R"~(string.rep("x", {}))~", "test:1: bad argument #2 to `rep' (number expected, got table)"},
    });
}

int GetSize(lua_State* L)
{
    lua_pushnumber(L, luaL_getn(L, 1));
    return 1;
}

int SetSize(lua_State* L)
{
    luaL_setn(L, 1, static_cast<int>(lua_tonumber(L, 2)));
    return 0;
}

TEST_F(AuxLibTest, TableSizes)
{
    lua_register(L, "auxgetn", GetSize);
    lua_register(L, "auxsetn", SetSize);
    // A numeric field `n` decides the size, and without one counting stops at the first nil,
    // giving 2 for {1, 2, nil, 4}. Setting a size updates `n` where it exists; otherwise the size
    // is kept outside the table, which is why the raw `n` stays nil.
    ExpectCases({
        {R"~(auxgetn({n = 3, 1}))~", "3"},
        {R"~(auxgetn({1, 2, nil, 4}))~", "2"},
        {R"~((function() local t = {} auxsetn(t, 9) return auxgetn(t) .. tostring(rawget(t, "n")) end)())~",
         "9nil"},
        {R"~((function() local t = {n = 1} auxsetn(t, 9) return t.n end)())~", "9"},
    });
    // The sizes table is registry[2], with weak keys.
    lua_rawgeti(L, LUA_REGISTRYINDEX, 2);
    ASSERT_EQ(lua_type(L, -1), LUA_TTABLE);
    ASSERT_TRUE(lua_getmetatable(L, -1));
    lua_pushliteral(L, "__mode");
    lua_rawget(L, -2);
    EXPECT_EQ(std::string(lua_tostring(L, -1)), "k");
}

TEST_F(AuxLibTest, DoStringReportsToStderrWithoutAlert)
{
    testing::internal::CaptureStderr();
    int status = lua_dostring(L, "x = = 1");
    // The capture ends before the checks, so that their own failure output is not swallowed.
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, LUA_ERRSYNTAX);
    EXPECT_EQ(err.rfind("[string \"x = = 1\"]:1:", 0), 0u) << err;
    EXPECT_EQ(err.back(), '\n');
    // The report also removes the message, so a failed run leaves the stack as it was.
    EXPECT_EQ(lua_gettop(L), 0);

    testing::internal::CaptureStderr();
    EXPECT_EQ(lua_dostring(L, "error('run failure')"), LUA_ERRRUN);
    // Searched for and not compared in full, because error puts a position in front of the
    // message.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("run failure\n"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(AuxLibTest, DoBufferReportsToAlert)
{
    // Defining the global _ALERT is enough to redirect the reports; here it collects them in a
    // table.
    ASSERT_EQ(Run("alerts = {} function _ALERT(m) table.insert(alerts, m) end"), "");
    const char code[] = "error('to alert', 0)";
    // The size leaves out the array's closing zero, which is not part of the source. Level 0 in
    // the error call adds no position, so the text can be compared exactly.
    EXPECT_EQ(lua_dobuffer(L, code, sizeof code - 1, "=alerting"), LUA_ERRRUN);
    EXPECT_EQ(Eval("alerts[1]"), "to alert");
    lua_settop(L, 0);
    // On success the results stay on the stack for the caller, here both of them.
    EXPECT_EQ(lua_dostring(L, "return 1, 2"), 0);
    EXPECT_EQ(lua_gettop(L), 2);
}
} // namespace
