// String library: methods, format with the engine's conversions, patterns,
// escape decoding and binary records.
#include "lib_fixture.h"

namespace
{
// Adds a check for results that are raw bytes. ExpectCases compares with a C string, which ends at
// the first zero byte, so binary output needs expected values that carry their own length.
class StringLibTest : public LibTest
{
protected:
    // Uses Bytes and not Eval, so a result that is not a byte string shows up as a mismatch
    // instead of being converted by tostring. Expected values with zero bytes must be built with
    // an explicit length, or the literal would be cut at the first one.
    void ExpectBytes(std::initializer_list<std::pair<const char*, std::string>> cases)
    {
        for (const auto& [expr, expected] : cases)
            EXPECT_EQ(Bytes(expr), expected) << expr;
    }
};

TEST_F(StringLibTest, StringsHaveMethods)
{
    // Method calls on a string work because the metatable of strings is the string table itself.
    // Negative positions count from the end, so sub(2, -2) takes characters 2 to 4 of "hello".
    ExpectCases({
        {R"~(("abc"):upper())~", "ABC"},
        {R"~(("%d"):format(5))~", "5"},
        {R"~(("x"):rep(3))~", "xxx"},
        {R"~(getmetatable("") == string)~", "true"},
        {R"~(("hello"):sub(2, -2))~", "ell"},
    });
}

TEST_F(StringLibTest, InheritedFunctions)
{
    // Positions outside the string are clamped, even at 1e300: the first half of that case gives
    // "ello" and the second "h". A byte position past the end returns no value at all, so J gives
    // an empty text. A dumped function can be loaded again and still returns 42.
    ExpectCases({
        {R"~(string.len("\0a"))~", "2"},
        {R"~(string.len(123))~", "3"},
        {R"~(string.sub("hello", -3))~", "llo"},
        {R"~(string.sub("hello", 0))~", "hello"},
        {R"~(string.sub("hello", 4, 2))~", ""},
        {R"~(string.sub("hello", 2, 1e300) .. string.sub("hello", -1e300, 1))~", "elloh"},
        {R"~(string.lower("MiXeD 1"))~", "mixed 1"},
        {R"~(string.char(72, 105))~", "Hi"},
        {R"~(string.byte("A"))~", "65"},
        {R"~(string.byte("abc", -1))~", "99"},
        {R"~(J(string.byte("abc", 10)))~", ""},
        {R"~(string.rep("ab", 3))~", "ababab"},
        {R"~(string.rep("x", 0))~", ""},
        {R"~(loadstring(string.dump(function() return 42 end))())~", "42"},
    });
    // Numbers are accepted as strings, as len(123) showed, but wide strings are not. string.dump
    // refuses natives and also a Lua function that uses an outer local, here u.
    ExpectErrors({
        {R"~(string.char(256))~", "bad argument #1 to `char' (invalid value)"},
        {R"~(string.len(L"ab"))~", "bad argument #1 to `len' (string expected, got wstring)"},
        {R"~(string.dump(print))~", "unable to dump given function"},
        {R"~((function() local u = 1 return string.dump(function() return u end) end)())~",
         "unable to dump given function"},
    });
}

TEST_F(StringLibTest, FormatConversions)
{
    // Integers are cut to 32 bits: 4294967297 is 2^32 + 1 and prints as 1, and -1 in hex is
    // ffffffff. Fractions are dropped towards zero, so -2.9 gives -2. With precision 0 the value 0
    // prints no digits, except that # with o still forces one 0. Once a width or precision is
    // given, %s stops at a zero byte, so "a\0b" in %3s becomes two blanks and "a". %q writes a
    // line break as a backslash plus the break, whereas %Q uses escapes.
    ExpectCases({
        {R"~(string.format("%5B", false))~", "false"},
        {R"~(string.format("%B|%B", true, nil))~", "true|false"},
        {R"~(string.format("%d", 4294967297))~", "1"},
        {R"~(string.format("%d", -2.9))~", "-2"},
        {R"~(string.format("%x", -1))~", "ffffffff"},
        {R"~(string.format("%5.2f", 3.14159))~", " 3.14"},
        {R"~(string.format("%e", 12345.678))~", "1.234568e+04"},
        {R"~(string.format("%g|%g|%g", 0.0001, 1e20, 100000))~", "0.0001|1e+20|100000"},
        {R"~(string.format("%g|%G", 1000000, 1e-5))~", "1e+06|1E-05"},
        {R"~(string.format("%+.3g|%#g", 2, 2))~", "+2|2.00000"},
        {R"~(string.format("%010.3f|%-8.2f|", -3.5, 1.5))~", "-00003.500|1.50    |"},
        {R"~(string.format("%.3s|%5s|%-3c|", "abcdef", "ab", 65))~", "abc|   ab|A  |"},
        {R"~(string.len(string.format("%s", string.rep("x", 150))))~", "150"},
        {R"~(string.format("%5.1f%%", 99.44))~", " 99.4%"},
        // Integers and strings follow the C library's rules for flags, width and precision.
        {R"~(string.format("[%.0d|%.0x|%#.0o|%#x|%#X|%#o]", 0, 0, 0, 0, 255, 8))~", "[||0|0|0XFF|010]"},
        {R"~(string.format("[%05d|%-05d|%05.3d|%+d|% d|%+u|% x]", -42, -42, 7, 5, 5, 5, 5))~",
         "[-0042|-42  |  007|+5| 5|5|5]"},
        {R"~(string.format("[%08.3x|%#08x|%-#8o|%.3i]", 10, 10, 8, -2147483648))~",
         "[     00a|0x00000a|010     |-2147483648]"},
        {R"~(string.format("[%05s|%-4s|%.5s|%3s]", "ab", "ab", "a\0bcdef", "a\0b"))~", "[   ab|ab  |a|  a]"},
        {R"~(string.format("%q", 'a"b\n\0'))~", "\"a\\\"b\\\n\\000\""},
        {R"~(string.format("%Q", "\t\"\233"))~", R"~("\t\"\xe9")~"},
        {R"~(string.format("%Q", L"A\x263A"))~", R"~(L"A\x263a")~"},
        {R"~(string.format("%Q", "a\\b\1"))~", R"~("a\\b\x01")~"},
    });
    // The %b conversions write binary values with the low byte first and keep just the bytes that
    // fit: 258 is 0x0102 and becomes 02 01, and 300 is 0x12C and becomes 2C. %bz writes nothing
    // but uses up its argument, so the 5 vanishes and %d prints 6.
    ExpectBytes({
        {R"~(string.format("%bw", 258))~", std::string("\x02\x01", 2)},
        {R"~(string.format("%bd", -1))~", std::string("\xff\xff\xff\xff", 4)},
        {R"~(string.format("%bb", 300))~", std::string("\x2c", 1)},
        {R"~(string.format("%bf", 1))~", std::string("\x00\x00\x80\x3f", 4)},
        {R"~(string.format("%bF", 1))~", std::string("\x00\x00\x00\x00\x00\x00\xf0\x3f", 8)},
        {R"~(string.format("a%bzb%d", 5, 6))~", "ab6"},
    });
    // The format string is argument 1, so the first value to convert is reported as argument 2.
    // Width may have two digits, which makes %123d an error, and a long run of flags is refused as
    // well.
    ExpectErrors({
        {R"~(string.format("%B", 1))~", "bad argument #2 to `format' (boolean expected, got number)"},
        {R"~(string.format("%y", 1))~", "invalid option to `format'"},
        {R"~(string.format("abc%"))~", "invalid option to `format'"},
        {R"~(string.format("%123d", 1))~", "invalid format (width or precision too long)"},
        {R"~(string.format("%1$d", 1))~", "obsolete option (d$) to `format'"},
        {R"~(string.format("%-+ #0-+ #0-+ #0-+ #0d", 1))~", "invalid format (too long)"},
        {R"~(string.format("%d", "x"))~", "bad argument #2 to `format' (number expected, got string)"},
        {R"~(string.format("%d"))~", "bad argument #2 to `format' (number expected, got no value)"},
        // Pieces of the result already on the stack are never taken for missing arguments.
        {R"~(string.format(string.rep("%Q", 3), string.rep("\0", 400)))~",
         "bad argument #3 to `format' (string expected, got no value)"},
    });
}

TEST_F(StringLibTest, LualexDecodesEscapes)
{
    ExpectBytes({
        {R"~(string.lualex("\\x41B", 0))~", "AB"},
        {R"~(string.lualex("\\065B", 0))~", "AB"},
        {R"~(string.lualex("\\q", 0))~", "q"},
        {R"~(string.lualex("\\xZ", 0))~", "xZ"},
        {R"~(string.lualex("\\", 0))~", std::string(1, '\0')},
        {R"~(string.lualex("a\\tb\\n\\\\", 0))~", "a\tb\n\\"},
        {R"~(string.lualex("\\x263A", 0))~", "&3A"},
        {R"~(string.lualex("\\x263A", 1))~", std::string("\x3a\x26", 2)},
        {R"~(string.lualex("A\\n", 1))~", std::string("A\0\n\0", 4)},
        {R"~(string.lualex("\\300", 0))~", std::string(1, '\x2c')},
    });
    ExpectErrors(
        {{R"~(string.lualex("x"))~", "bad argument #2 to `lualex' (number expected, got no value)"}});
}

TEST_F(StringLibTest, PackWritesRecords)
{
    // Numbers are written low byte first unless > comes before them. @8:32 pads with byte 32, a
    // blank, up to a multiple of 8, and a further @ at a full multiple adds nothing; without a
    // fill byte the padding is zero. The length prefix takes one byte for p, four for a and two
    // for P, and z ends with a zero instead. In the wide form the prefix counts characters, not
    // bytes, so L"A" has length 1.
    ExpectBytes({
        {R"~(string.pack("hH", -2, 65535))~", std::string("\xfe\xff\xff\xff", 4)},
        {R"~(string.pack(">h", 1))~", std::string("\x00\x01", 2)},
        {R"~(string.pack(">I", 1))~", std::string("\x00\x00\x00\x01", 4)},
        {R"~(string.pack("@8:32 A @", "ab"))~", "ab      "},
        {R"~(string.pack("@8:32 A @ @", "ab"))~", "ab      "},
        {R"~(string.pack("@4 b @ b", 1, 2))~", std::string("\x01\0\0\0\x02", 5)},
        {R"~(string.pack("b3", 1, 2, 3))~", "\x01\x02\x03"},
        {R"~(string.pack("p", "abc"))~", "\x03"
                                         "abc"},
        {R"~(string.pack("a", "hi"))~", std::string("\x02\0\0\0hi", 6)},
        {R"~(string.pack("z", "hi"))~", std::string("hi\0", 3)},
        {R"~(string.pack("wz", L"AB"))~", std::string("A\0B\0\0\0", 6)},
        {R"~(string.pack(">wP", L"A"))~", std::string("\0\x01\0A", 4)},
        {R"~(string.pack("B B", true, false))~", "\x01" + std::string(1, '\0')},
        {R"~(string.pack("wA", 12))~", std::string("1\0"
                                                   "2\0",
                                                   4)},
    });
    // The prefix of p is one byte, so it can hold lengths up to 255; 300 would turn into 300 - 256
    // = 44. In wide mode a number is accepted, as with 12 above, but a byte string is not.
    ExpectErrors({
        {R"~(string.pack("x"))~", "bad argument #1 to `pack' (bad code `x')"},
        {R"~(string.pack("B", 1))~", "bad argument #2 to `pack' (expected a boolean)"},
        // A length beyond its prefix would be written modulo the prefix and read back wrong.
        {R"~(string.pack("p", string.rep("x", 300)))~", "string too long for its length prefix"},
        {R"~(string.pack("wA", "ab"))~", "wstring expected, got string"},
    });
}

TEST_F(StringLibTest, UnpackReadsRecords)
{
    // The first result is the position after the last byte read, then come the values. A value
    // that does not fit in the remaining data ends the reading without an error: "abc" is too
    // short for the four bytes of i, so just position 1 returns. The prefix in "\3ab" promises
    // three bytes where two follow, with the same outcome. A missing terminator for z counts as if
    // it were there, hence 4 for "ab". The long record takes 1+1+1+2+2+4+4+4+8+8 = 35 bytes, so
    // the next position is 36.
    ExpectCases({
        {R"~(J(string.unpack(string.pack(">h", 1), ">h")))~", "3,1"},
        {R"~(J(string.unpack("abc", "i")))~", "1"},
        {R"~(J(string.unpack("abcdef", "A3")))~", "4,abc"},
        {R"~(J(string.unpack("ab", "z")))~", "4,ab"},
        {R"~(J(string.unpack("ab", "A2z")))~", "3,ab"},
        {R"~(J(string.unpack("\1\2\3", "b3")))~", "4,1,2,3"},
        {R"~(J(string.unpack("\1\2\3", "b2 b", 2)))~", "4,2,3"},
        {R"~(J(string.unpack("ab", "b", 3)))~", "3"},
        {R"~(J(string.unpack(string.pack("a", "hi"), "a")))~", "7,hi"},
        {R"~(J(string.unpack("\3ab", "p")))~", "1"},
        {R"~(J(string.unpack("\65\0\66\0", "wA2")))~", "5,AB"},
        {R"~(type(({string.unpack("\65\0\66\0", "wA2")})[2]))~", "wstring"},
        {R"~(J(string.unpack("\0\65\0\66", ">wA2")))~", "5,AB"},
        {R"~(J(string.unpack("\65\0\66", "wz")))~", "4,A"},
        {R"~(J(string.unpack("\65\0\0\0\66\0", "wzwz")))~", "7,A,B"},
        {R"~(J(string.unpack(string.pack("bcBhHiIfdn", 255, -1, true, -3, 40000, -5, 4000000000, 0.5, 1.25, -2),
                            "bcBhHiIfdn")))~",
         "36,255,-1,true,-3,40000,-5,4000000000,0.5,1.25,-2"},
    });
    // One past the end is still a valid start, as the case with position 3 above shows; for two
    // bytes of data, 4 is too far and 0 is too low.
    ExpectErrors({
        {R"~(string.unpack("ab", "@"))~", "bad code `@'"},
        // Reading must never start outside the data.
        {R"~(string.unpack("ab", "b", 4))~", "bad argument #3 to `unpack' (start position out of range)"},
        {R"~(string.unpack("ab", "b", 0))~", "start position out of range"},
    });
}

TEST_F(StringLibTest, FindAndPatterns)
{
    // The results are the first and last position of the match, then the captures. An empty match
    // ends before it starts: a start of 10 in "abc" is clamped to 4 and gives 4,3. An empty
    // capture () returns a position, so "()b()" adds 2 and 3. %b() pairs nested brackets and takes
    // 2 to 8, and %f[%a] matches where letters begin, at 6 behind the bracket. The ] right after [
    // is an ordinary member of the set.
    ExpectCases({
        {R"~(J(string.find("hello", "l")))~", "3,3"},
        {R"~(J(string.find("hello", "l+")))~", "3,4"},
        {R"~(J(string.find("a.b", ".", 1, true)))~", "2,2"},
        {R"~(J(string.find("a.b", "%.")))~", "2,2"},
        {R"~(J(string.find("hello", "(h)(e)")))~", "1,2,h,e"},
        {R"~(J(string.find("hello", "xyz")))~", "nil"},
        // A plain search finds a match that ends on the subject's last character,
        // and none that would run one character past it.
        {R"~(J(string.find("hello", "lo")))~", "4,5"},
        {R"~(J(string.find("hello", "lo", 4, true)))~", "4,5"},
        {R"~(J(string.find("hello", "hello")))~", "1,5"},
        {R"~(J(string.find("hello", "o")))~", "5,5"},
        {R"~(J(string.find("hello", "lo", 5)))~", "nil"},
        {R"~(J(string.find("hello", "hellos")))~", "nil"},
        {R"~(J(string.find("hello", "lox", 1, true)))~", "nil"},
        {R"~(J(string.find("abc", "", 10)))~", "4,3"},
        {R"~(J(string.find("x(a(b)c)y", "%b()")))~", "2,8"},
        {R"~(J(string.find("THE (quick) fox", "%f[%a]%a+", 5)))~", "6,10"},
        {R"~(J(string.find("abc", "()b()")))~", "2,2,2,3"},
        {R"~(J(string.find("say 'hi'", "([\"'])(.-)%1")))~", "5,8,',hi"},
        {R"~(J(string.find("  x", "^%s*(%a)$")))~", "1,3,x"},
        {R"~(J(string.find("aaab", "a-b")))~", "1,4"},
        {R"~(J(string.find("ab12", "[%d]+")))~", "3,4"},
        {R"~(J(string.find("a]b", "[]]")))~", "2,2"},
        {R"~(J(string.find("xyz", "[^x-y]")))~", "3,3"},
        {R"~(J(string.find("a1", "%W")))~", "nil"},
    });
    // Each pattern is broken in one way, so the message shows which check caught it. The last one
    // asks for 33 captures, more than the matcher can record.
    ExpectErrors({
        {R"~(string.find("a", "%"))~", "malformed pattern (ends with `%')"},
        {R"~(string.find("a", "[a"))~", "malformed pattern (missing `]')"},
        {R"~(string.find("a", "(a"))~", "unfinished capture"},
        {R"~(string.find("a", "%a)"))~", "invalid pattern capture"},
        {R"~(string.find("a", "%1"))~", "invalid capture index"},
        {R"~(string.find("a", "%b"))~", "unbalanced pattern"},
        {R"~(string.find("a", "%fa"))~", "missing `[' after `%f' in pattern"},
        {R"~(string.find("a", string.rep("()", 33)))~", "too many captures"},
    });
}

TEST_F(StringLibTest, GsubAndGfind)
{
    // The count of matches follows the text. A match whose table entry or function result is nil
    // is replaced with nothing: $c has no entry, so a blank is left at the end, yet it counts as
    // the third match. An anchored pattern is tried just once, so "aaa" changes only its first
    // letter. An empty pattern matches before each letter and at the end, which makes 4 in "abc".
    // A position capture can be used in the replacement too: "[%2%1]" gives [b2].
    ExpectCases({
        {R"~(J(string.gsub("hello world", "o", "0")))~", "hell0 w0rld,2"},
        {R"~(J(string.gsub("$a $b $c", "%$(%w+)", {a = "1", b = 2})))~", "1 2 ,3"},
        {R"~(J(string.gsub("abc", "%w", function(c) return c .. c end)))~", "aabbcc,3"},
        {R"~(J(string.gsub("abc", "%w", function(c) if c == "b" then return 1 end end)))~", "1,3"},
        {R"~(J(string.gsub("hello", "(h)(e)", "%2%1")))~", "ehllo,1"},
        {R"~(J(string.gsub("abc", "()(b)", "[%2%1]")))~", "a[b2]c,1"},
        {R"~(J(string.gsub("50", "%d", "%%")))~", "%%,2"},
        {R"~(J(string.gsub("aaa", "^a", "b")))~", "baa,1"},
        {R"~(J(string.gsub("aaa", "a", "b", 2)))~", "bba,2"},
        {R"~(J(string.gsub("abc", "", "-")))~", "-a-b-c-,4"},
        {R"~((function() local t = {} for w in string.gfind("one two three", "%a+") do
               table.insert(t, w) end return table.concat(t, "|") end)())~",
         "one|two|three"},
        {R"~((function() local t = {} for k, v in string.gfind("a=1, b=2", "(%w+)=(%w+)") do
               table.insert(t, k .. v) end return table.concat(t, "|") end)())~",
         "a1|b2"},
    });
    // The type of the replacement is checked, so a boolean or a wide string is an error and is not
    // converted. %1 fits a pattern without captures neither here nor in find.
    ExpectErrors({
        {R"~(string.gsub("a", "a", true))~", "bad argument #3 to `gsub' (string or function expected)"},
        {R"~(string.gsub("a", "a", L"x"))~", "string expected, got wstring"},
        {R"~(string.gsub("a", "a", "%1"))~", "invalid capture index"},
    });
}
} // namespace

// Hostile sizes and patterns end in errors, not in a crash or a run of minutes.
TEST_F(StringLibTest, HostileCountsAndPatternsAreRefused)
{
    // A negative count gives an empty string, and a huge count does no harm when the piece is
    // empty, because the total length remains zero.
    ExpectCases({
        {R"~(string.rep("abc", 5))~", "abcabcabcabcabc"},
        {R"~(string.len(string.rep("xy", 1000)))~", "2000"},
        {R"~(string.rep("x", -1e300))~", ""},
        {R"~(string.rep("", 1e300))~", ""},
        // each pattern item nests the matcher once; a long but plausible pattern still matches
        {R"~(J(string.find(string.rep("a", 150), "^" .. string.rep("a?", 150) .. "$")))~", "1,150"},
    });
    // The total length is what counts: 3e9 copies of a two-byte text would need 6e9 bytes. The
    // matcher's nesting depth is limited, so the 150 items above pass, while 5000 and 200000 raise
    // an error before the native stack can run out. gsub has to obey the same limit as find.
    ExpectErrors({
        {R"~(string.rep("x", 1e300))~", "resulting string too large"},
        {R"~(string.rep("ab", 3e9))~", "resulting string too large"},
        {R"~(string.find(string.rep("a", 200000), string.rep("a?", 200000)))~", "pattern too complex"},
        {R"~(string.gsub(string.rep("a", 5000), string.rep("(a)", 1) .. string.rep("a?", 5000), ""))~",
         "pattern too complex"},
    });
}
