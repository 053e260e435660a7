// Scanner and parser messages, literals, and golden instruction listings.
#include "luatest.h"

#include "lua/listing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{

// Returns "ok" or the message. A status other than a syntax error is put in front, so that running
// out of memory, for example, cannot pass for an expected syntax message.
std::string compile_error(const std::string& text)
{
    lua_State* L = lua_open();
    int status = luatest::load(L, text, "=chunk");
    // Copied into a std::string because the state owns the text and lua_close frees it.
    std::string msg = status == 0 ? "ok" : lua_tostring(L, -1);
    if (status != 0 && status != LUA_ERRSYNTAX)
        msg = "status " + std::to_string(status) + ": " + msg;
    lua_close(L);
    return msg;
}

// A source that does not compile gives its error message in place of the listing, so a golden
// comparison then shows the reason.
std::string listing(const std::string& text)
{
    lua_State* L = lua_open();
    std::string out;
    if (luatest::load(L, text, "=golden") == 0)
        luaP_listfunction(L, true, out);
    else
        out = lua_tostring(L, -1);
    lua_close(L);
    return out;
}

// Binary mode keeps line endings as stored. A file that cannot be opened gives an empty string and
// no error, so a missing .lst shows up as a mismatch against the full listing.
std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace

TEST(LuaCompiler, ErrorMessages)
{
    struct Case
    {
        // Some texts hold raw bytes. The one starting with \xef shows that a UTF-8 byte order mark
        // is not skipped: its first byte becomes an unexpected symbol.
        std::string text;
        // Compared in full, including the token after "near". That token tells where scanning
        // stopped: 0x123456789 takes eight hex digits and leaves `9', while 0X10 is the number 0
        // followed by the name X10, which then lacks its `='. Likewise `break 2' in a single loop
        // has a valid number but no second loop to leave, whereas 0 and 101 are out of range.
        const char* message;
    } cases[] = {
        {"x = \"abc", "chunk:1: unfinished string near `<eof>'"},
        {"x = \"abc\ny\"", "chunk:1: unfinished string near `\"abc'"},
        {"x = [[abc", "chunk:1: unfinished long string near `<eof>'"},
        {"--[[ abc", "chunk:1: unfinished long comment near `<eof>'"},
        {"x = \"\\300\"", "chunk:1: escape sequence too large near `\"'"},
        {"x = L\"\\300\"", "chunk:1: escape sequence too large near `'"},
        {"x = 3..", "chunk:1: ambiguous syntax (decimal point x string concatenation) near `3..'"},
        {"x = 1e", "chunk:1: malformed number near `1e'"},
        {"x = \x01", "chunk:1: invalid control char near `char(1)'"},
        {"x = \xff", "chunk:1: invalid wide char near `char(255)'"},
        {"\xef\xbb\xbfx = 1", "chunk:1: unexpected symbol near `\xef'"},
        {"break", "chunk:1: no loop to break near `<eof>'"},
        {"continue", "chunk:1: no loop to continue near `<eof>'"},
        {"while 1 do break 0 end", "chunk:1: loop block number out of range near `0'"},
        {"while 1 do break 101 end", "chunk:1: loop block number out of range near `101'"},
        {"while 1 do break 1.5 end", "chunk:1: loop block number must be integer near `1.5'"},
        {"while 1 do break 2 end", "chunk:1: no loop to break near `end'"},
        {"while 1 do break x = 1 end", "chunk:1: `end' expected near `x'"},
        {"t = { & x }", "chunk:1: size expected following & (line 1) near `x'"},
        {"t = { & 4 , 1 }", "chunk:1: unexpected symbol near `,'"},
        {"x = = 1", "chunk:1: unexpected symbol near `='"},
        {"f(\n)", "ok"},
        {"x = g\n(f)()", "chunk:2: ambiguous syntax (function call x new statement) near `('"},
        {"if x then", "chunk:1: `end' expected near `<eof>'"},
        {"if x then\n\nelse", "chunk:3: `end' expected (to close `if' at line 1) near `<eof>'"},
        {"local function f() return 1 x = 2 end", "chunk:1: `end' expected near `x'"},
        {"x = 1 y", "chunk:1: `=' expected near `<eof>'"},
        {"for i do end", "chunk:1: `=' or `in' expected near `do'"},
        {"f(1 2)", "chunk:1: `)' expected near `2'"},
        {"local continue = 1", "chunk:1: <name> expected near `continue'"},
        {"return return", "chunk:1: unexpected symbol near `return'"},
        {"x = 1 end", "chunk:1: <eof> expected near `end'"},
        {"x = 0x123456789", "chunk:1: unexpected symbol near `9'"},
        {"x = 0X10", "chunk:1: `=' expected near `<eof>'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compile_error(c.text), c.message) << c.text;
}

TEST(LuaCompiler, Limits)
{
    std::string locals = "local a0";
    // a0 plus a1 to a200 makes 201 names, one more than the limit.
    for (int i = 1; i < 201; i++)
        locals += ", a" + std::to_string(i);
    EXPECT_EQ(compile_error(locals), "chunk:1: too many local variables (limit=200) near `<eof>'");
    std::string nested;
    for (int i = 0; i < 300; i++)
        nested += "(";
    EXPECT_EQ(compile_error("x = " + nested), "chunk:1: too many syntax levels near `('");
    std::string cond = "while x";
    // 61 operands joined by 60 `and's are valid syntax, so the refusal comes from the size of the
    // condition. It is reported at `do', after the condition has been read.
    for (int i = 0; i < 60; i++)
        cond += " and x";
    EXPECT_EQ(compile_error(cond + " do end"), "chunk:1: `while' condition too complex near `do'");
}

TEST(LuaCompiler, ConstantTableOverflow)
{
    std::string text = "local t = {";
    // The numbers 0 to 262143 are all different, which matters because equal constants share one
    // slot. That makes 262144 (2^18) constants in a single function.
    for (int i = 0; i < 262144; i++)
        text += std::to_string(i) + ",";
    text += "}";
    // 32 characters cover the position and the message and leave out the token after "near", which
    // depends on where the table filled up.
    EXPECT_EQ(compile_error(text).substr(0, 32), "chunk:1: constant table overflow");
}

TEST(LuaCompiler, Literals)
{
    // 0xffffffff must stay positive: hex literals are read as unsigned and do not wrap to -1.
    EXPECT_EQ(luatest::eval("out(0xFF, 0xffffffff, 0x10)"), "255\t4294967295\t16\n");
    // A leading zero does not mean octal, so 08 is simply 8.
    EXPECT_EQ(luatest::eval("out(08, .5, 1e2)"), "8\t0.5\t100\n");
    EXPECT_EQ(luatest::eval("out(0x12345678, 0xABCDEF)"), "305419896\t11259375\n");
    // \x takes one or two hex digits here, so "\x4" equals "\4". With no hex digit after it the
    // backslash is dropped and \xg gives xg. A backslash before a line break keeps the break.
    EXPECT_EQ(luatest::eval("out(\"a\\x41\", \"\\x4\" == \"\\4\", \"\\xg\", \"a\\\nb\")"),
              "aA\ttrue\txg\ta\nb\n");
    // A raw byte such as 0xE9 inside a wide literal becomes the unit of the same value, 0x00E9.
    EXPECT_EQ(luatest::eval("out(L\"\\x263A\", L\"\xe9\", L\"\\xg\")"),
              "L\"\\x263a\"\tL\"\\x00e9\"\tL\"xg\"\n");
    // L is an ordinary name unless a double quote follows it directly. L'x' is therefore a call of
    // L with the string 'x', which here adds the exclamation mark.
    EXPECT_EQ(luatest::eval("L = 1 out(L) local function f(s) return s .. '!' end L = f out(L'x')"),
              "1\nx!\n");
    EXPECT_EQ(luatest::eval("#!shebang line\nout(1)"), "1\n");
    // The line break right after the opening brackets is dropped, inner [[ ]] pairs nest, and the
    // last line break is kept, so the output ends in two.
    EXPECT_EQ(luatest::eval("out([[\nab\n[[c]]\n]])"), "ab\n[[c]]\n\n");
}

TEST(LuaCompiler, Utf16SourceCompilesLikeBytes)
{
    std::string text = "out(\"h\xe9\", L\"x\", 1 + 2)";
    std::string wide = "\xff\xfe";
    // Adding a zero byte after each character turns it into a little-endian 16-bit unit. The byte
    // 0xE9 becomes 0x00E9, which must compile like the single byte did.
    for (char c : text)
    {
        wide += c;
        wide += '\0';
    }
    wide += "\x3a\x26"; // a unit above 255 outside a string
    EXPECT_EQ(compile_error(wide), "chunk:1: invalid wide char near `char(9786)'");
    // Removes the two bytes of the bad unit, leaving the same program as `text`.
    wide.resize(wide.size() - 2);
    EXPECT_EQ(luatest::eval(wide), luatest::eval(text));
    std::string widestr = "\xff\xfeo\0u\0t\0(\0L\0\"\0\x3a\x26\"\0)\0";
    // The length is given because the text is full of zero bytes: 2 for the mark, 12 for the six
    // units up to the quote, 2 for 0x263A and 4 for the end.
    widestr.assign("\xff\xfeo\0u\0t\0(\0L\0\"\0\x3a\x26\"\0)\0", 20);
    EXPECT_EQ(luatest::eval(widestr), "L\"\\x263a\"\n");
}

TEST(LuaCompiler, GoldenListings)
{
    const char* names[] = {"bitops", "compare", "sizehints", "loops", "literals"};
    for (const char* name : names)
    {
        std::string base = std::string(QM_TEST_DATA) + "/lua/" + name;
        std::string got = listing(read_file(base + ".lua"));
        std::string expected = read_file(base + ".lst");
        // Setting this variable to any value, even an empty one, rewrites the expected files and
        // skips the comparison. A source that fails to compile would have its error message stored
        // as the listing, so look at the changed files before keeping them.
        if (getenv("QM_UPDATE_GOLDEN"))
        {
            std::ofstream(base + ".lst", std::ios::binary) << got;
            continue;
        }
        EXPECT_EQ(got, expected) << name;
    }
}
