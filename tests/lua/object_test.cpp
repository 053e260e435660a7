// Wide strings, number scanning, chunk names and the floating-byte helpers.
#include "luatest.h"

#include "lua/object.h"
#include "lua/strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(LuaObject, WideHashOfEmptyAndA)
{
    const lua_WChar a[] = {'A'};
    // A length of 0 must give 0 without reading the unit that is there.
    EXPECT_EQ(luaS_hashwide(a, 0), 0u);
    EXPECT_EQ(luaS_hashwide(a, 1), 96u);
}

// The wide scanner is lenient about missing digits: a lone point, sign, exponent or `0x` converts
// to zero. It allows blanks after the number but not before it. Hex takes a fraction and a binary
// exponent, so `0x1.8p1` is 1.5 * 2 = 3.
TEST(LuaObject, WideStringConversion)
{
    struct Case
    {
        std::u16string text;
        bool ok;
        double value;
    } cases[] = {
        {u".", true, 0},       {u"-", true, -0.0},    {u"e5", true, 0},      {u"0x", true, 0},
        {u"0x1.8p1", true, 3}, {u"0x1p4", true, 16},  {u"1e2", true, 100},   {u" 5", false, 0},
        {u"5 ", true, 5},      {u"1,5", false, 0},    {u"12", true, 12},     {u"0x10", true, 16},
        {u"", false, 0},       {u"-2.5", true, -2.5}, {u"1e-2", true, 0.01}, {u"5\t\n", true, 5},
    };
    for (const Case& c : cases)
    {
        lua_Number v = 99;
        bool ok = luaO_wstr2d(c.text.c_str(), &v);
        EXPECT_EQ(ok, c.ok) << std::string(c.text.begin(), c.text.end());
        // The value is compared only when the conversion was expected and did succeed; refused
        // texts have just a placeholder 0 in the table.
        if (ok && c.ok)
        {
            EXPECT_DOUBLE_EQ(v, c.value) << std::string(c.text.begin(), c.text.end());
        }
    }
    lua_Number v;
    // Overflow is still a successful conversion, with infinity as the value.
    ASSERT_TRUE(luaO_wstr2d(u"1e400", &v));
    EXPECT_TRUE(std::isinf(v));
    ASSERT_TRUE(luaO_wstr2d(u"1e4294967295", &v)); // a huge exponent is computed, not looped
    EXPECT_TRUE(std::isinf(v));
}

// Unlike the wide scanner, this one allows blanks on both sides but refuses hex, and an exponent
// needs digits: `1e` fails where the wide `e5` passes.
TEST(LuaObject, ByteStringConversionIsDecimalOnly)
{
    struct Case
    {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"12", true, 12},  {" 12 ", true, 12},        {"1e2", true, 100},
        {".5", true, 0.5}, {"5.", true, 5},           {"0x10", false, 0},
        {"inf", false, 0}, {"nan", false, 0},         {"1e", false, 0},
        {"", false, 0},    {"-3", true, -3},          {"+3", true, 3},
        {"1,5", false, 0}, {"1e400", true, HUGE_VAL},
    };
    for (const Case& c : cases)
    {
        lua_Number v = 99;
        bool ok = luaO_str2d(c.text, &v);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (ok && c.ok)
        {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

// Numbers are written with 14 significant digits, so the 15-digit 123456789012345 loses its last
// one. Minus zero keeps its sign, and 4294967296 is 2^32, one more than 32 bits can hold.
TEST(LuaObject, NumberText)
{
    char buf[32];
    struct Case
    {
        double n;
        const char* text;
    } cases[] = {{1, "1"},
                 {0.1, "0.1"},
                 {1e15, "1e+15"},
                 {123456789012345.0, "1.2345678901234e+14"},
                 {-2.5, "-2.5"},
                 // whole numbers: plain digits up to 14 of them, the exponent form from 10^14 on
                 {0, "0"},
                 {-0.0, "-0"},
                 {-7, "-7"},
                 {99999999999999.0, "99999999999999"},
                 {-99999999999999.0, "-99999999999999"},
                 {1e14, "1e+14"},
                 {-1e14, "-1e+14"},
                 {4294967296.0, "4294967296"}};
    for (const Case& c : cases)
    {
        luaO_num2str(c.n, buf);
        EXPECT_STREQ(buf, c.text);
    }
}

TEST(LuaObject, FloatingByteAndLog2)
{
    EXPECT_EQ(luaO_log2(0), -1);
    EXPECT_EQ(luaO_log2(8), 3);
    EXPECT_EQ(luaO_int2fb(7), 7);
    // 39 is 4 * 8 + 7, a mantissa of 7 and an exponent of 4, which decodes to 7 * 2^4 = 112.
    // Values below 8 are stored exactly.
    EXPECT_EQ(luaO_int2fb(100), 39);
    EXPECT_GE(fb2int(luaO_int2fb(100)), 100);
    // The encoding may round up but never down, or a size passed through it would come back too
    // small.
    for (unsigned x = 0; x < 5000; x += 7)
        EXPECT_GE(unsigned(fb2int(luaO_int2fb(x))), x);
}

TEST(LuaObject, ChunkIds)
{
    char out[80];
    luaO_chunkid(out, "=stdin", 80);
    EXPECT_STREQ(out, "stdin");
    luaO_chunkid(out, "@file.lua", 80);
    EXPECT_STREQ(out, "file.lua");
    // Source text is cut at its first newline and the dots mark the cut.
    luaO_chunkid(out, "x = 1\ny = 2", 80);
    EXPECT_STREQ(out, "[string \"x = 1...\"]");
    luaO_chunkid(out, "return 1", 80);
    EXPECT_STREQ(out, "[string \"return 1\"]");
    // The 105-character name does not fit in 60, so the front is replaced by dots and the end,
    // with the file name, is kept. The result must leave room for the terminating zero.
    std::string longname = "@" + std::string(100, 'a') + ".lua";
    luaO_chunkid(out, longname.c_str(), 60);
    EXPECT_EQ(std::string(out).substr(0, 3), "...");
    EXPECT_LT(strlen(out), 60u);
}

TEST(LuaObject, WideStringsAreInternedWithZeroUnits)
{
    lua_State* L = lua_open();
    const lua_WChar units[] = {'a', 0, 'b'};
    // The length is passed explicitly, so the zero in the middle is an ordinary unit. The second
    // push must yield the same string as the first.
    lua_pushlwstring(L, units, 3);
    lua_pushlwstring(L, units, 3);
    EXPECT_EQ(lua_strlen(L, -1), 3u);
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    EXPECT_EQ(lua_topointer(L, -1), nullptr); // strings have no identity pointer
    lua_pushstring(L, "ab");
    lua_pushwstring(L, u"ab");
    EXPECT_FALSE(lua_rawequal(L, -1, -2)); // a byte string never equals a wide string
    lua_close(L);
}
