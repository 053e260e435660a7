/*
 * Checks the text of a TString together with its capacity, since how a body is sized is part of
 * what these tests hold fixed. Copies share one body, seen as equal CStr() pointers, and a write
 * through one copy must leave the others as they were. Larger tests walk a table of cases and
 * print the case on failure. The collation loader outlives a test, so the test that sets it also
 * clears it. The UTF-8 helpers are tested on plain char text.
 */
#include "base/tstring.h"

#include <climits>

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(TString, NullAndEmptyBehaveAlike)
{
    TString null;
    TString fromNullPointer(static_cast<const char*>(nullptr));
    EXPECT_EQ(null.Length(), 0);
    EXPECT_EQ(fromNullPointer.Length(), 0);
    EXPECT_STREQ(null.CStr(), "");
    EXPECT_STREQ(fromNullPointer.CStr(), "");
    // A default string reports no capacity at all, while one made from a null pointer has the
    // least body of 16; they must still compare equal.
    EXPECT_EQ(null.Capacity(), 0);
    EXPECT_EQ(fromNullPointer.Capacity(), 16);
    EXPECT_TRUE(null == fromNullPointer);
    EXPECT_TRUE(fromNullPointer == null);
    EXPECT_EQ(null.ToInt(), 0);
    EXPECT_EQ(null.ToFloat(), 0.0f);
}

TEST(TString, CapacityByHowItIsMade)
{
    struct Case
    {
        const char* what;
        TString value;
        int capacity;
        const char* text;
    };
    TString abc("abc");
    TString reserved("xy");
    reserved.Reserve(40);
    TString reservedSmall("xy");
    reservedSmall.Reserve(3);
    // A C string gets its length plus one, 6 for "hello". Buffers, sums and substrings get the
    // same figure but at least 16: 3 + 1 becomes 16, 20 + 1 stays 21. Text ends at the first NUL,
    // so adding '\0' changes nothing.
    const Case cases[] = {
        {"C string", TString("hello"), 6, "hello"},
        {"buffer", TString("hello", 3), 16, "hel"},
        {"long buffer", TString("abcdefghijklmnopqrst", 20), 21, "abcdefghijklmnopqrst"},
        {"buffer with NUL", TString("ab\0cd", 5), 16, "ab"},
        {"concatenation", abc + TString("de"), 16, "abcde"},
        {"long concatenation", TString("0123456789") + TString("0123456789"), 21, "01234567890123456789"},
        {"plus char", abc + 'd', 16, "abcd"},
        {"plus NUL char", abc + '\0', 16, "abc"},
        {"substring", TString("abcdefghijklmnopqrstuvwxyz").Substr(0, 20), 21, "abcdefghijklmnopqrst"},
        {"reserve", reserved, 40, "xy"},
        {"reserve below 16", reservedSmall, 16, "xy"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.value.Capacity(), c.capacity) << c.what;
        EXPECT_STREQ(c.value.CStr(), c.text) << c.what;
    }
}

TEST(TString, CopiesShareTheBodyUntilOneChanges)
{
    TString a("shared text");
    TString b = a;
    TString c;
    c = b;
    // On const char* EXPECT_EQ compares addresses, so this shows one shared body, not merely equal
    // text.
    EXPECT_EQ(a.CStr(), b.CStr());
    EXPECT_EQ(a.CStr(), c.CStr());

    b += "!";
    EXPECT_STREQ(a.CStr(), "shared text");
    EXPECT_STREQ(b.CStr(), "shared text!");
    EXPECT_EQ(a.CStr(), c.CStr());

    c.ToLower(); // un-sharing copies the text into an exactly sized body
    EXPECT_NE(a.CStr(), c.CStr());
    EXPECT_EQ(c.Capacity(), 12);

    // By now b and c have bodies of their own and a is the sole holder of this one. An assignment
    // that let go of the old body before taking the new one would lose the text.
    TString& self = a;
    a = self;
    EXPECT_STREQ(a.CStr(), "shared text");
}

TEST(TString, CompareOrdersByBytesAndReturnsTheSign)
{
    struct Case
    {
        TString a, b;
        int sign;
    };
    // The "\x80" case needs bytes compared as unsigned: 128 sorts after 'a' (97), where a signed
    // char would hold -128 and sort before it.
    const Case cases[] = {
        {TString(), TString("abc"), -1},     {TString("abc"), TString(), 1},
        {TString(), TString(""), 0},         {TString("B"), TString("a"), -1},
        {TString("a"), TString("\x80"), -1}, {TString("abc"), TString("abcd"), -1},
        {TString("abc"), TString("abc"), 0}, {TString("b"), TString("abc"), 1},
    };
    for (const Case& c : cases)
    {
        int r = c.a.Compare(c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.CStr() << " vs " << c.b.CStr();
    }
    EXPECT_TRUE(TString("a") < TString("b"));
    EXPECT_TRUE(TString("a") <= TString("a"));
    EXPECT_TRUE(TString("b") >= TString("a"));
}

int gCollateCalls = 0;
// Looks at the first bytes only. The low byte of -512 is 0 and would read as equal; 384 is 0x180,
// whose low byte 0x80 is -128 as a signed char and would turn greater into less. Compare must keep
// the sign of the full int.
int WideCollate(const char* a, const char* b)
{
    ++gCollateCalls;
    // Answers values whose low 8 bits are 0 or negative.
    return a[0] == b[0] ? 0 : (a[0] < b[0] ? -512 : 384);
}

TEST(TString, CompareKeepsTheSignOfACollationModule)
{
    // The checks that follow are EXPECT, not ASSERT, so a failing one still lets the test reach
    // the reset of the loader.
    SetCollateLoader([]() -> TCollateFunc { return &WideCollate; });
    gCollateCalls = 0;
    TString x("x");
    TString copy = x;
    EXPECT_LT(TString("a").Compare(TString("b")), 0);
    EXPECT_GT(TString("b").Compare(TString("a")), 0);
    EXPECT_EQ(gCollateCalls, 2);
    EXPECT_EQ(x.Compare(copy), 0); // one body: no collation call
    EXPECT_EQ(gCollateCalls, 2);
    SetCollateLoader(nullptr);
    // WideCollate would also put "B" before "a", so the sign does not show that byte order is
    // back; the unchanged call count does.
    EXPECT_LT(TString("B").Compare(TString("a")), 0);
    EXPECT_EQ(gCollateCalls, 2);
}

TEST(TString, Find)
{
    struct Case
    {
        const char* text;
        const char* needle;
        int flags;
        int start;
        int expected;
    };
    // With kReverse, start counts back from the end: the last "l" of "hello" is at 3, but a start
    // of 2 leaves "hel" and finds 2, and 3 leaves "he" and finds nothing. The result is still an
    // index from the front. An empty needle matches at start going forward, but not in reverse or
    // in an empty text.
    const Case cases[] = {
        {"hello", "l", 0, 0, 2},
        {"hello", "l", TString::kReverse, 0, 3},
        {"hello", "l", TString::kReverse, 2, 2},
        {"hello", "l", TString::kReverse, 3, -1},
        {"hello", "lo", 0, 0, 3},
        {"hello", "LL", TString::kNoCase, 0, 2},
        {"hello", "LL", 0, 0, -1},
        {"hello", "hello!", 0, 0, -1},
        {"hello", "hello", TString::kReverse, 0, 0},
        {"abc", "", 0, 1, 1},
        {"abc", "", TString::kReverse, 0, -1},
        {"abc", "a", 0, 3, -1},
        {"abc", "a", 0, -1, -1},
        {"abc", "c", TString::kReverse, 3, -1},
        {"", "", 0, 0, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(TString(c.text).Find(c.needle, c.flags, c.start), c.expected)
            << c.text << " / " << c.needle << " flags " << c.flags << " start " << c.start;
    }
    EXPECT_EQ(TString().Find("", 0, 0), -1);
}

TEST(TString, FindChar)
{
    struct Case
    {
        const char* text;
        char ch;
        int flags;
        int start;
        int expected;
    };
    // Reverse from 4 passes over "ello" and leaves 'H' at index 0; a start of 5, the whole length,
    // finds nothing in either direction.
    const Case cases[] = {
        {"Hello", 'h', TString::kNoCase, 0, 0},
        {"Hello", 'h', 0, 0, -1},
        {"Hello", 'l', 0, 3, 3},
        {"Hello", 'l', TString::kReverse, 0, 3},
        {"Hello", 'l', TString::kReverse, 2, 2},
        {"Hello", 'H', TString::kReverse, 4, 0},
        {"Hello", 'o', 0, 5, -1},
        {"Hello", 'o', TString::kReverse, 5, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(TString(c.text).FindChar(c.ch, c.flags, c.start), c.expected)
            << c.text << " / " << c.ch << " flags " << c.flags << " start " << c.start;
    }
    EXPECT_EQ(TString().FindChar('a'), -1);
}

TEST(TString, Replace)
{
    struct Case
    {
        const char* text;
        const char* search;
        const char* replacement;
        int flags;
        int start;
        const char* expected;
    };
    // Without kAll one match is replaced: the first, or with kReverse the last. Going forward, the
    // search resumes after the inserted text, so "aaaa" gives "aa" and not "a". Going backward,
    // "aaa" is matched from the right and gives "ab", and start 2 in "a-b-c-d" passes over "-d".
    const Case cases[] = {
        {"a-b-c", "-", "--", TString::kAll, 0, "a--b--c"},
        {"a-b-c", "-", "--", 0, 0, "a--b-c"},
        {"a:b:c", ":", "", TString::kAll, 0, "abc"},
        {"C:\\dir\\file", "\\", "/", TString::kAll, 0, "C:/dir/file"},
        {"aXbxc", "x", "yy", TString::kAll | TString::kNoCase, 0, "ayybyyc"},
        {"a-b-c", "-", "+", TString::kAll, 2, "a-b+c"},
        {"a-b-c", "-", "+", TString::kReverse, 0, "a-b+c"},
        {"aaaa", "aa", "a", TString::kAll, 0, "aa"},
        {"abc", "", "x", TString::kAll, 0, "abc"},
        {"abc", "zz", "x", TString::kAll, 0, "abc"},
        // Backward through the whole text, right to left, never into what
        // was inserted (else the first would grow without end).
        {"ab", "a", "aa", TString::kAll | TString::kReverse, 0, "aab"},
        {"a-b-c", "-", "--", TString::kAll | TString::kReverse, 0, "a--b--c"},
        {"xaxa", "a", "", TString::kAll | TString::kReverse, 0, "xx"},
        {"aaa", "aa", "b", TString::kAll | TString::kReverse, 0, "ab"},
        {"a-b-c-d", "-", "+", TString::kAll | TString::kReverse, 2, "a+b+c-d"},
    };
    for (const Case& c : cases)
    {
        TString s(c.text);
        s.Replace(c.search, c.replacement, c.flags, c.start);
        EXPECT_STREQ(s.CStr(), c.expected) << c.text << " / " << c.search << " -> " << c.replacement;
    }

    // Growth reserves exactly what the replacement needs, and a shared body
    // is left alone.
    TString path("a/b/c/d/e/f/g/h/i"); // 17 bytes, capacity 18
    TString copy = path;
    // Eight slashes add a byte each: 17 + 8 + 1 for the terminator is 26.
    path.Replace("/", "//", TString::kAll);
    EXPECT_STREQ(path.CStr(), "a//b//c//d//e//f//g//h//i");
    EXPECT_EQ(path.Capacity(), 26);
    EXPECT_STREQ(copy.CStr(), "a/b/c/d/e/f/g/h/i");

    TString null;
    null.Replace("a", "b", TString::kAll);
    EXPECT_EQ(null.Capacity(), 0);
}

TEST(TString, Substr)
{
    struct Case
    {
        int pos, len;
        const char* expected;
        int capacity;
    };
    // A length of -1 means up to the end, and a longer one is cut to what is there. For position 3
    // with INT_MAX the two must not simply be added, as the sum overflows an int.
    const Case cases[] = {
        {2, -1, "cdef", 16},
        {10, 3, "", 16},
        {4, 10, "ef", 16},
        {0, 0, "", 16},
        {0, 3, "abc", 16},
        {6, -1, "", 16},
        {-1, 2, "", 16},
        // A position before the start gives an empty text of the least
        // capacity, never one sized by how far before the start it lies.
        {-1, -1, "", 16},
        {-1000000, -1, "", 16},
        {INT_MIN, -1, "", 16},
        {INT_MIN, INT_MAX, "", 16},
        {3, INT_MAX, "def", 16},
    };
    TString s("abcdef");
    for (const Case& c : cases)
    {
        TString r = s.Substr(c.pos, c.len);
        EXPECT_STREQ(r.CStr(), c.expected) << c.pos << "," << c.len;
        EXPECT_EQ(r.Capacity(), c.capacity) << c.pos << "," << c.len;
    }
    EXPECT_STREQ(TString().Substr(0, 5).CStr(), "");
    std::string longText(40, 'x');
    EXPECT_EQ(TString(longText.c_str()).Substr(5, -1).Capacity(), 37); // the terminator counted in
}

TEST(TString, Erase)
{
    struct Case
    {
        const char* text;
        int pos, len;
        const char* expected;
    };
    // A length of -1 or one past the end removes the rest; a position that is negative, at the end
    // or beyond it changes nothing.
    const Case cases[] = {
        {"abc", 1, -1, "a"},      {"abc", 5, 1, "abc"}, {"abc", 0, 1, "bc"},   {"abcdef", 1, 2, "adef"},
        {"abcdef", 4, 2, "abcd"}, {"abc", 3, 1, "abc"}, {"abc", -1, 1, "abc"}, {"abc", 1, 10, "a"},
    };
    for (const Case& c : cases)
    {
        TString s(c.text);
        TString copy = s;
        s.Erase(c.pos, c.len);
        EXPECT_STREQ(s.CStr(), c.expected) << c.text << " " << c.pos << "," << c.len;
        EXPECT_STREQ(copy.CStr(), c.text);
    }
    TString null;
    null.Erase(0, 1);
    EXPECT_EQ(null.Capacity(), 0);
}

TEST(TString, AppendingToASharedBodyWithRoomLeavesTheOtherCopyAlone)
{
    // Bodies with room to spare, shared before the append: the appending
    // string gets a private body reserved at the size it needs.
    struct Case
    {
        const char* how;
        TString made;
    };
    TString reserved("abc");
    reserved.Reserve(100);
    const Case cases[] = {
        {"reserve", reserved},
        {"substring", TString("abcdef").Substr(0, 3)},
        {"bytes", TString("abc", 3)},
        {"concatenation", TString("a") + TString("bc")},
        {"character", TString("ab") + 'c'},
    };
    for (const Case& c : cases)
    {
        for (int way = 0; way < 3; ++way)
        {
            TString s = c.made;
            TString other = s;
            // "abcxyz" and its terminator need 7 bytes, so there is room already and only the
            // sharing calls for a new body.
            ASSERT_GT(s.Capacity(), 7) << c.how;
            if (way == 0)
                s.Append("xyz", 3);
            else if (way == 1)
                s += TString("xyz");
            else
                s += 'x';
            const char* expected = way == 2 ? "abcx" : "abcxyz";
            EXPECT_STREQ(s.CStr(), expected) << c.how << " " << way;
            EXPECT_EQ(s.Capacity(), 16) << c.how << " " << way; // a reserve of the need, at least 16
            EXPECT_STREQ(other.CStr(), "abc") << c.how << " " << way;
        }
    }
}

TEST(TString, AppendAndConcatenate)
{
    TString s;
    s += TString("ab");
    EXPECT_STREQ(s.CStr(), "ab");
    EXPECT_EQ(s.Capacity(), 16); // reserve of exactly 3, at least 16
    s.Append("cdefgh", 3);
    s += 'x';
    s += '\0';
    EXPECT_STREQ(s.CStr(), "abcdex");
    // Split in two because "\034" in one literal would be a single octal escape. The 5 bytes are
    // 1, 2, NUL, 3, 4, and the text ends at the NUL.
    s.Append("12\0"
             "34",
             5);
    EXPECT_STREQ(s.CStr(), "abcdex12");

    TString self("self");
    // Source and destination are one body, and 4 + 4 + 1 bytes do not fit its capacity of 5, so
    // the old text must outlast the growth.
    self += self;
    EXPECT_STREQ(self.CStr(), "selfself");
    self.Append(self.CStr() + 4, 4);
    EXPECT_STREQ(self.CStr(), "selfselfself");

    TString grow("0123456789abcdef"); // capacity 17
    grow += TString("g");
    EXPECT_EQ(grow.Capacity(), 18);
    EXPECT_STREQ((TString("ab") + TString()).CStr(), "ab");
}

TEST(TString, WriteAt)
{
    TString s;
    // Position -1 writes at the end of the text, and the result is the position just past the
    // written bytes.
    EXPECT_EQ(s.WriteAt(-1, "abc", 3, true), 3);
    EXPECT_STREQ(s.CStr(), "abc");
    EXPECT_EQ(s.Capacity(), 16);

    // Inside the text without a terminator: overwrites without shortening.
    EXPECT_EQ(s.WriteAt(1, "X", 1, false), 2);
    EXPECT_STREQ(s.CStr(), "aXc");
    // With a terminator the text ends after the written bytes.
    s.WriteAt(1, "Y", 1, true);
    EXPECT_STREQ(s.CStr(), "aY");

    // Growth doubles from the current capacity.
    std::string twenty(20, 'z');
    // 2 + 20 + 1 bytes take the capacity from 16 to 32; the next write needs 43 and takes it to
    // 64. Appending with += grows to the exact need instead.
    s.WriteAt(-1, twenty.c_str(), 20, true);
    EXPECT_EQ(s.Length(), 22);
    EXPECT_EQ(s.Capacity(), 32);
    s.WriteAt(-1, twenty.c_str(), 20, true);
    EXPECT_EQ(s.Capacity(), 64);

    TString shared("keep");
    TString copy = shared;
    copy.WriteAt(0, "K", 1, false);
    EXPECT_STREQ(shared.CStr(), "keep");
    EXPECT_STREQ(copy.CStr(), "Keep");
}

TEST(TString, ReadingAndLowerCase)
{
    TString s("AbC");
    EXPECT_EQ(s.At(0), 'A');
    EXPECT_EQ(s.At(2), 'C');
    EXPECT_EQ(s.At(3), 0);
    EXPECT_EQ(s.At(-1), 0);
    s.ToLower();
    EXPECT_STREQ(s.CStr(), "abc");

    struct Case
    {
        const char* text;
        int i;
        float f;
    };
    // ToInt stops at the first character that is not a decimal digit, so "1e3" is 1 and "0x10" is
    // 0, while ToFloat takes the exponent and the hex prefix. A value too large for an int is held
    // at 2147483647.
    const Case cases[] = {
        {"42", 42, 42.0f},   {"  -17xyz", -17, -17.0f},
        {"+3.5", 3, 3.5f},   {"abc", 0, 0.0f},
        {"1e3", 1, 1000.0f}, {"0x10", 0, 16.0f},
        {".25", 0, 0.25f},   {"99999999999", 2147483647, 99999999999.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(TString(c.text).ToInt(), c.i) << c.text;
        EXPECT_FLOAT_EQ(TString(c.text).ToFloat(), c.f) << c.text;
    }
}

// A text formats to its exact size on either side of the stack buffer's 512
// bytes, and well past it.
TEST(TString, FormatTakesOnePassBelow512Bytes)
{
    TString s = TString::Format("%s=%d", "key", 12);
    EXPECT_STREQ(s.CStr(), "key=12");
    EXPECT_EQ(s.Capacity(), 7);

    // 511 characters and the terminator fill 512 bytes exactly; 512 characters are the first to
    // need more.
    for (int length : {511, 512, 513, 4095, 4096, 4097, 10000})
    {
        std::string text(size_t(length), 'q');
        TString f = TString::Format("%s", text.c_str());
        EXPECT_EQ(f.Length(), length);
        EXPECT_EQ(std::string(f.CStr()), text);
        EXPECT_EQ(f.Capacity(), length + 1);
    }

    TString p("old");
    p.Printf("%03d|%s", 7, "x");
    EXPECT_STREQ(p.CStr(), "007|x");
}

TEST(TString, Map)
{
    TStringMap map;
    map["b"] = "2";
    map["a"] = "1";
    map["B"] = "0";
    std::string order;
    for (const auto& [key, value] : map)
    {
        order += key.CStr();
    }
    // Keys sort by byte value: 'B' is 0x42, 'a' is 0x61.
    EXPECT_EQ(order, "Bab");
    EXPECT_EQ(map.count(TString("a")), 1u);
}

TEST(Utf8, EncodeAndDecode)
{
    struct Case
    {
        uint32_t cp;
        int bytes;
        const char* utf8;
    };
    // 0xE9 splits into 3 and 0x29, which become C3 and A9. The surrogate 0xD800 is encoded like
    // other 3 byte values, while 0xFEFF, 0xFFFE, 0xFFFF and 0x110000 give no bytes.
    const Case cases[] = {
        {0x41, 1, "A"},
        {0xE9, 2, "\xC3\xA9"},
        {0x20AC, 3, "\xE2\x82\xAC"},
        {0xD800, 3, "\xED\xA0\x80"},
        {0xFEFF, 0, ""},
        {0xFFFE, 0, ""},
        {0xFFFF, 0, ""},
        {0x10FFFF, 4, "\xF4\x8F\xBF\xBF"},
        {0x110000, 0, ""},
    };
    for (const Case& c : cases)
    {
        // Four bytes leave no room for a terminator, so the output is read by its count.
        char out[4] = {};
        int n = Utf8Encode(c.cp, out);
        EXPECT_EQ(n, c.bytes) << std::hex << c.cp;
        EXPECT_EQ(std::string(out, size_t(n)), c.utf8) << std::hex << c.cp;
        EXPECT_STREQ(Utf8FromCodePoint(c.cp).CStr(), c.utf8);
        if (n)
        {
            EXPECT_EQ(Utf8Decode(c.utf8), c.cp);
            EXPECT_EQ(Utf8CharLength(c.utf8), n);
        }
    }
    EXPECT_EQ(Utf8FromCodePoint(0xFEFF).Capacity(), 0);
    EXPECT_EQ(Utf8Decode("\xC3\xA9"), 0xE9u);
    // 0x29 is no continuation byte, and 0xA9 is one without a lead byte. Both give 0, as the empty
    // text does, so 0 alone does not tell an error from the end.
    EXPECT_EQ(Utf8Decode("\xC3\x29"), 0u);
    EXPECT_EQ(Utf8Decode("\xA9"), 0u);
    EXPECT_EQ(Utf8Decode(""), 0u);
    EXPECT_EQ(Utf8Decode("\xE2\x82"), 0u); // cut short by the terminator
    EXPECT_EQ(Utf8CharLength(""), 0);
    EXPECT_EQ(Utf8CharLength("\x80"), 1);
    // The length comes from the lead byte alone: 4, though one byte stands before the terminator.
    // A caller stepping by it must watch for the end itself.
    EXPECT_EQ(Utf8CharLength("\xFF"), 4);
}

TEST(Utf8, LengthAndPreviousCharacter)
{
    EXPECT_EQ(Utf8Length(""), 0);
    EXPECT_EQ(Utf8Length("abc"), 3);
    EXPECT_EQ(Utf8Length("a\xC3\xA9\xE2\x82\xAC"), 3);
    EXPECT_EQ(Utf8Length("a\xE2\x82"), 2); // a cut sequence counts once

    const char* text = "a\xC3\xA9\xE2\x82\xAC"; // a, e-acute, euro: offsets 0, 1, 3, 6
    struct Case
    {
        unsigned n;
        int expected;
    };
    // Each answer is the distance from offset n back to the start of the character before it: 6 -
    // 3 is 3 for the euro. Offset 8 lies past the end and still leads back to 3, hence 5. With no
    // character before it the answer is n + 1, so at offset 0 it must not be subtracted unchecked.
    const Case cases[] = {{0, 1}, {1, 1}, {3, 2}, {6, 3}, {8, 5}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(Utf8PrevCharLength(c.n, text), c.expected) << c.n;
    }
    EXPECT_EQ(Utf8PrevCharLength(2, ""), 3);
}

} // namespace
