// String library: byte-string functions, patterns, formatting, escape
// decoding and binary records. Its table is also the per-type metatable of
// byte strings, which gives strings their methods.
#include "lua/lauxlib.h"
#include "lua/lualibs.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// ---------------------------------------------------------------------------
// Character classes of the "C" locale, kept here so that no locale can change them.

constexpr bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}
// Like its neighbours it expects a byte value from 0 to 255. Bytes from 0x80 up belong to none of
// these classes, and a raw char should go through UChar first.
constexpr bool IsLower(int c)
{
    return c >= 'a' && c <= 'z';
}
constexpr bool IsUpper(int c)
{
    return c >= 'A' && c <= 'Z';
}
constexpr bool IsAlpha(int c)
{
    return IsLower(c) || IsUpper(c);
}
constexpr bool IsAlnum(int c)
{
    return IsAlpha(c) || IsDigit(c);
}
constexpr bool IsSpace(int c)
{
    // The range from tab to carriage return covers the codes 9 to 13: tab, newline, vertical tab,
    // form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}
constexpr bool IsCntrl(int c)
{
    return (c >= 0 && c < 0x20) || c == 0x7F;
}
constexpr bool IsPrint(int c)
{
    return c >= 0x20 && c <= 0x7E;
}
constexpr bool IsPunct(int c)
{
    return IsPrint(c) && c != ' ' && !IsAlnum(c);
}
constexpr bool IsXDigit(int c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr int ToLower(int c)
{
    return IsUpper(c) ? c - 'A' + 'a' : c;
}
constexpr int ToUpper(int c)
{
    return IsLower(c) ? c - 'a' + 'A' : c;
}
// The caller must have checked the character with IsXDigit; for other input the subtraction gives
// a meaningless number. 'B' is lowered to 'b' and gives 1 + 10 = 11.
int HexValue(int c)
{
    return IsDigit(c) ? c - '0' : ToLower(c) - 'a' + 10;
}

// Where char is signed, the byte 0xE9 would read as -23, which would break range tests and index
// before the start of the class tables.
constexpr unsigned char UChar(char c)
{
    return static_cast<unsigned char>(c);
}

// Truncates toward zero to 64 bits and keeps the low 32, as the bit operators
// do; values outside the 64-bit range (and NaN) give 0.
uint32_t Low32(lua_Number x)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, also ends
    // here. The cast below would be undefined for such values.
    if (!(x > -9223372036854775808.0 && x < 9223372036854775808.0))
        return 0;
    // -1.9 truncates to -1 and gives 0xFFFFFFFF; 4294967301 is 2^32 + 5 and gives 5.
    return static_cast<uint32_t>(static_cast<int64_t>(x));
}

// A string position counted from the end when negative.
long RelativePos(long pos, size_t len)
{
    // With length 5, -1 becomes 5 and -5 becomes 1, while -7 becomes -1. The result may lie
    // outside the string, so callers clamp or reject it themselves.
    return pos >= 0 ? pos : static_cast<long>(len) + pos + 1;
}

// ---------------------------------------------------------------------------
// Simple functions

int StrLen(lua_State* L)
{
    size_t l;
    luaL_checklstring(L, 1, &l);
    lua_pushnumber(L, static_cast<lua_Number>(l));
    return 1;
}

// Takes the characters from start to end, both counted from 1 and included. For "hello" with -3
// and no third argument the range is 3 to 5, giving "llo". Positions beyond the ends are clamped,
// and a range that is then empty gives an empty string, not an error.
int StrSub(lua_State* L)
{
    size_t l;
    const char* s = luaL_checklstring(L, 1, &l);
    long start = RelativePos(LibCheckInt(L, 2), l);
    long end = RelativePos(LibOptInt(L, 3, -1), l);
    if (start < 1)
        start = 1;
    if (end > static_cast<long>(l))
        end = static_cast<long>(l);
    if (start <= end)
        lua_pushlstring(L, s + start - 1, static_cast<size_t>(end - start + 1));
    else
        lua_pushliteral(L, "");
    return 1;
}

// Maps by byte and by stored length, so zero bytes survive and the result is as long as the input.
// The map function receives values from 0 to 255.
int MapCase(lua_State* L, int (*map)(int))
{
    size_t l;
    const char* s = luaL_checklstring(L, 1, &l);
    std::string out(l, '\0');
    for (size_t i = 0; i < l; i++)
        out[i] = static_cast<char>(map(UChar(s[i])));
    lua_pushlstring(L, out.data(), l);
    return 1;
}

int StrLower(lua_State* L)
{
    return MapCase(L, ToLower);
}

int StrUpper(lua_State* L)
{
    return MapCase(L, ToUpper);
}

int StrRep(lua_State* L)
{
    size_t l;
    const char* s = luaL_checklstring(L, 1, &l);
    int n = LibCheckInt(L, 2);
    // Handled first because the doubling loop below would not end with a zero-length start block,
    // and a negative count must not be cast to size_t.
    if (l == 0 || n <= 0)
    {
        lua_pushliteral(L, "");
        return 1;
    }
    // The count as given, not as saturated: a result beyond what a string can hold is refused
    // before anything is built.
    if (static_cast<double>(l) * luaL_checknumber(L, 2) > static_cast<double>(LIB_MAXSTRLEN))
        return luaL_error(L, "resulting string too large");
    // Cannot wrap, as the product was compared with the limit in floating point above.
    size_t total = l * static_cast<size_t>(n);
    // Built in a scratch block by doubling what is already there, then copied out once.
    char* out = static_cast<char*>(lua_newuserdata(L, total));
    // The scratch block is a userdata on the stack, so the collector reclaims it even if pushing
    // the result raises an error.
    std::memcpy(out, s, l);
    // For "ab" three times, total is 6: the first round copies 2 bytes, done becomes 4, the second
    // copies just the missing 2, and done = 8 ends the loop.
    for (size_t done = l; done < total; done *= 2)
        std::memcpy(out + done, out, done < total - done ? done : total - done);
    lua_pushlstring(L, out, total);
    return 1;
}

// Gives the byte value at one position, by default the first. A position outside the string
// returns no value at all, not nil, so an empty string gives nothing.
int StrByte(lua_State* L)
{
    size_t l;
    const char* s = luaL_checklstring(L, 1, &l);
    long pos = RelativePos(LibOptInt(L, 2, 1), l);
    if (pos <= 0 || static_cast<size_t>(pos) > l)
        return 0;
    lua_pushnumber(L, UChar(s[pos - 1]));
    return 1;
}

// Builds a string with one byte per argument; without arguments the result is empty.
int StrChar(lua_State* L)
{
    int n = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; i++)
    {
        int c = LibCheckInt(L, i);
        // The round trip through unsigned char changes whatever lies outside 0 to 255: 256 comes
        // back as 0 and -1 as 255, so both are refused.
        luaL_argcheck(L, static_cast<unsigned char>(c) == c, i, "invalid value");
        luaL_putchar(&b, c);
    }
    luaL_pushresult(&b);
    return 1;
}

// Callback for lua_dump: appends each block to the buffer passed as user data. Returning 0 lets
// the dump continue.
int DumpWriter(lua_State*, const void* p, size_t size, void* ud)
{
    luaL_addlstring(static_cast<luaL_Buffer*>(ud), static_cast<const char*>(p), size);
    return 0;
}

int StrDump(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    // Drops further arguments so that the function is on top of the stack, where lua_dump expects
    // it.
    lua_settop(L, 1);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    if (!lua_dump(L, DumpWriter, &b))
        luaL_error(L, "unable to dump given function");
    luaL_pushresult(&b);
    return 1;
}

// ---------------------------------------------------------------------------
// Patterns

constexpr int kMaxCaptures = 32;
// Both marks are negative so they cannot be mistaken for a real capture length; AddReplacement
// relies on this with its test for len >= 0.
constexpr long kCapUnfinished = -1;
constexpr long kCapPosition = -2;
constexpr char kEsc = '%';
// A pattern without one of these characters is searched as plain text. A ']' or ')' is missing
// from the list, so on its own it is an ordinary character to find.
constexpr const char* kSpecials = "^$*+?.([%-";

// Nested calls of the matcher one match may make: each pattern item can add one, and the
// C stack must not run out on a long pattern.
constexpr int kMaxMatchDepth = 200;

// State of one match, shared by the mutually recursive matcher functions below. The subject and
// the pattern are passed as pointers, so backtracking restores them by returning; the captures
// live here and must be undone by hand on failure.
struct MatchState
{
    const char* srcInit; // start of the subject
    const char* srcEnd;  // end of the subject ('\0')
    lua_State* L;
    int level;     // captures opened so far
    int depthLeft; // further nested matcher calls allowed
    // The start and length of a capture, where len may instead be one of the two kCap marks.
    // Entries from level upwards hold stale data and must not be read.
    struct
    {
        const char* init;
        long len;
    } capture[kMaxCaptures];
};

const char* Match(MatchState* ms, const char* s, const char* p);

// Turns the digit character of a back reference into a capture index: '1' gives 0. It raises an
// error for '0', for a capture that was not opened and for one still open, so the index returned
// refers to a closed or position capture.
int CheckCapture(MatchState* ms, int l)
{
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished)
        return luaL_error(ms->L, "invalid capture index");
    return l;
}

// Searches from the newest capture down, so a ')' closes the innermost one still open. Position
// captures carry a different mark and are passed over; with nothing open the ')' is an error.
int CaptureToClose(MatchState* ms)
{
    for (int level = ms->level - 1; level >= 0; level--)
        if (ms->capture[level].len == kCapUnfinished)
            return level;
    return luaL_error(ms->L, "invalid pattern capture");
}

// Returns the end of the single-character class starting at p.
const char* ClassEnd(MatchState* ms, const char* p)
{
    // Moves p past the first character, so the cases below look at the one after it.
    switch (*p++)
    {
    case kEsc:
        if (*p == '\0')
            luaL_error(ms->L, "malformed pattern (ends with `%%')");
        return p + 1;
    case '[':
        if (*p == '^')
            p++;
        // Testing the end condition after the first character is what lets a ']' directly after
        // '[' or '[^' be an ordinary member.
        do
        {
            // The first character is taken as it is, so "[]]" holds a bracket.
            if (*p == '\0')
                luaL_error(ms->L, "malformed pattern (missing `]')");
            // An escaped character is skipped as a pair, so the bracket in "[%]]" does not end the
            // set. At the end of the pattern nothing is skipped, and the next round reports the
            // missing bracket.
            if (*(p++) == kEsc && *p != '\0')
                p++;
        } while (*p != ']');
        return p + 1;
    default:
        return p;
    }
}

// The pattern classes as bits, one mask per byte value, so a class test is one lookup.
enum : uint16_t
{
    // The bit numbers must follow the order of the letters in the names string of ClassTables,
    // which computes the bit from the position of the letter.
    kClassA = 1 << 0, // letters
    kClassC = 1 << 1, // control characters
    kClassD = 1 << 2, // digits
    kClassL = 1 << 3, // lower case
    kClassP = 1 << 4, // punctuation
    kClassS = 1 << 5, // white space
    kClassU = 1 << 6, // upper case
    kClassW = 1 << 7, // letters and digits
    kClassX = 1 << 8, // hexadecimal digits
    kClassZ = 1 << 9, // the zero byte
};

// Built at compile time: the first table gives the classes of a byte, the second turns a pattern
// letter into its class bit. A class test is then a single AND of two entries.
struct ClassTables
{
    uint16_t of[256] = {};     // the classes each byte belongs to
    uint16_t letter[256] = {}; // the class a pattern letter (either case) names; 0 for none

    constexpr ClassTables()
    {
        for (int c = 0; c < 256; c++)
        {
            uint16_t m = 0;
            m |= IsAlpha(c) ? kClassA : 0;
            m |= IsCntrl(c) ? kClassC : 0;
            m |= IsDigit(c) ? kClassD : 0;
            m |= IsLower(c) ? kClassL : 0;
            m |= IsPunct(c) ? kClassP : 0;
            m |= IsSpace(c) ? kClassS : 0;
            m |= IsUpper(c) ? kClassU : 0;
            m |= IsAlnum(c) ? kClassW : 0;
            m |= IsXDigit(c) ? kClassX : 0;
            m |= c == 0 ? kClassZ : 0;
            of[c] = m;
        }
        // Position i stands for bit i: 'd' is at index 2 and gets 1 << 2, which is kClassD. A new
        // class needs its letter here at the index of its bit.
        const char* names = "acdlpsuwxz";
        for (int i = 0; names[i] != '\0'; i++)
        {
            letter[UChar(names[i])] = static_cast<uint16_t>(1 << i);
            // The upper-case letter gets the same bit; MatchClass applies the complement
            // afterwards.
            letter[ToUpper(UChar(names[i]))] = static_cast<uint16_t>(1 << i);
        }
    }
};

constexpr ClassTables kClasses;

// c is a byte value; cl the letter after '%'. Upper-case class letters take the complement.
bool MatchClass(int c, int cl)
{
    uint16_t bit = kClasses.letter[cl & 0xFF];
    // A character that names no class stands for itself, so "%." matches just a point and "%%" a
    // percent sign.
    if (bit == 0)
        return cl == c;
    bool res = (kClasses.of[c & 0xFF] & bit) != 0;
    // For the digit '7', "%d" finds the bit and gives true, while "%D" turns the same result into
    // false.
    return IsUpper(cl) ? !res : res;
}

// p points at '[' and ec at the closing ']'.
bool MatchBracketClass(int c, const char* p, const char* ec)
{
    // Holds the answer to give once a member matches; a leading '^' turns it round, and falling
    // out of the loop gives the opposite.
    bool found = true;
    if (*(p + 1) == '^')
    {
        found = false;
        p++;
    }
    while (++p < ec)
    {
        // After an escape the pair is used up, so a class cannot start a range: "[%a-z]" means
        // letters, '-' and 'z'.
        if (*p == kEsc)
        {
            p++;
            if (MatchClass(c, UChar(*p)))
                return found;
        }
        else if (*(p + 1) == '-' && p + 2 < ec)
        {
            // Steps to the upper end of the range, leaving the lower end two characters back.
            // Because of the bound in the condition above, a '-' just before the closing bracket
            // is an ordinary member, as in "[a-]".
            p += 2;
            if (UChar(*(p - 2)) <= c && c <= UChar(*p))
                return found;
        }
        else if (UChar(*p) == c)
            return found;
    }
    return !found;
}

// Tests one byte against the single-character item from p to ep, as delimited by ClassEnd. The
// caller checks for the end of the subject first, because '.' accepts whatever byte it is given.
bool SingleMatch(int c, const char* p, const char* ep)
{
    switch (*p)
    {
    case '.':
        return true;
    case kEsc:
        return MatchClass(c, UChar(*(p + 1)));
    case '[':
        return MatchBracketClass(c, p, ep - 1);
    default:
        return UChar(*p) == c;
    }
}

// Handles "%bxy" with p at the x: the subject must start with x, and the match runs to the y that
// brings the depth back to zero. For "(a(b)c)d" and "%b()" the depth goes 1, 2, 1, 0 and the match
// ends before the d. Running out of subject means no match.
const char* MatchBalance(MatchState* ms, const char* s, const char* p)
{
    if (*p == '\0' || *(p + 1) == '\0')
        luaL_error(ms->L, "unbalanced pattern");
    if (*s != *p)
        return nullptr;
    char open = *p, close = *(p + 1);
    int depth = 1;
    while (++s < ms->srcEnd)
    {
        // The closing character is tested first, so when both delimiters are the same, the next
        // occurrence closes the match instead of nesting deeper.
        if (*s == close)
        {
            if (--depth == 0)
                return s + 1;
        }
        else if (*s == open)
            depth++;
    }
    return nullptr;
}

// Greedy repetition: counts how many characters the item accepts, then tries the rest of the
// pattern after the longest run and shorter ones. A run of zero is tried too, which serves '*';
// for '+' the caller has already consumed one character.
const char* MaxExpand(MatchState* ms, const char* s, const char* p, const char* ep)
{
    long i = 0;
    while (s + i < ms->srcEnd && SingleMatch(UChar(s[i]), p, ep))
        i++;
    // Longest run first, then give back one character at a time.
    for (; i >= 0; i--)
        if (const char* res = Match(ms, s + i, ep + 1))
            return res;
    return nullptr;
}

// Lazy repetition: tries the rest of the pattern first and takes one more character only when that
// fails. On "<a><b>" the pattern "<.->" therefore stops at the first '>'.
const char* MinExpand(MatchState* ms, const char* s, const char* p, const char* ep)
{
    for (;;)
    {
        if (const char* res = Match(ms, s, ep + 1))
            return res;
        if (s < ms->srcEnd && SingleMatch(UChar(*s), p, ep))
            s++;
        else
            return nullptr;
    }
}

// Opens a capture and matches the rest of the pattern before returning, so its return value
// decides whether the capture stands. The argument what is the mark for an open capture or for a
// position capture, which needs no ')'.
const char* StartCapture(MatchState* ms, const char* s, const char* p, long what)
{
    int level = ms->level;
    if (level >= kMaxCaptures)
        luaL_error(ms->L, "too many captures");
    ms->capture[level].init = s;
    ms->capture[level].len = what;
    ms->level = level + 1;
    const char* res = Match(ms, s, p);
    // The rest failed, so the capture is withdrawn before the caller tries another alternative;
    // otherwise numbering and the count of results would be off.
    if (!res)
        ms->level--;
    return res;
}

// Closes the innermost open capture at s and goes on with the pattern after the ')'.
const char* EndCapture(MatchState* ms, const char* s, const char* p)
{
    int l = CaptureToClose(ms);
    ms->capture[l].len = s - ms->capture[l].init;
    const char* res = Match(ms, s, p);
    // Opened again on failure, because an enclosing repetition may reach this same ')' with a
    // different end.
    if (!res)
        ms->capture[l].len = kCapUnfinished;
    return res;
}

// A back reference such as "%1": the text of the earlier capture must appear again at s, compared
// byte for byte. An empty capture matches without consuming anything.
const char* MatchCapture(MatchState* ms, const char* s, int l)
{
    l = CheckCapture(ms, l);
    // For a position capture the mark -2 becomes a huge unsigned length, which fails the
    // comparison with the remaining subject, so such a reference does not match.
    size_t len = static_cast<size_t>(ms->capture[l].len);
    if (static_cast<size_t>(ms->srcEnd - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0)
        return s + len;
    return nullptr;
}

const char* MatchItems(MatchState* ms, const char* s, const char* p);

// Matches the pattern p at s; returns the end of the match or null.
const char* Match(MatchState* ms, const char* s, const char* p)
{
    // The counter drops on entry and is restored on return, so it measures depth and not the
    // number of calls. The error leaves it unrestored, which does no harm as the match is
    // abandoned.
    if (ms->depthLeft == 0)
        luaL_error(ms->L, "pattern too complex");
    ms->depthLeft--;
    const char* res = MatchItems(ms, s, p);
    ms->depthLeft++;
    return res;
}

// Walks through the pattern item by item. Items with a single possible outcome advance s and p and
// stay in the loop; captures and repetitions hand the rest of the pattern to a nested Match, which
// gives them a point to backtrack to.
const char* MatchItems(MatchState* ms, const char* s, const char* p)
{
    for (;;)
    {
        switch (*p)
        {
        case '(':
            // "()" records only the current position, so both brackets are skipped at once and
            // there is nothing to close later.
            if (*(p + 1) == ')')
                return StartCapture(ms, s, p + 2, kCapPosition);
            return StartCapture(ms, s, p + 1, kCapUnfinished);
        case ')':
            return EndCapture(ms, s, p + 1);
        case '\0':
            // The pattern is used up, so the match ends here. The terminator also ends a pattern
            // that contains a zero byte, which is why the class 'z' exists.
            return s;
        case '$':
            // Only a '$' at the very end is an anchor; elsewhere it is an ordinary character and
            // is handled as a single-character item below.
            if (*(p + 1) == '\0')
                return s == ms->srcEnd ? s : nullptr;
            break;
        case kEsc:
            if (*(p + 1) == 'b')
            {
                s = MatchBalance(ms, s, p + 2);
                if (!s)
                    return nullptr;
                // Skips "%b" and its two delimiters, which MatchBalance has checked to exist.
                p += 4;
                continue;
            }
            if (*(p + 1) == 'f')
            {
                p += 2;
                if (*p != '[')
                    luaL_error(ms->L, "missing `[' after `%%f' in pattern");
                const char* ep = ClassEnd(ms, p);
                // The frontier test looks at the characters on both sides of s without consuming
                // them. The start of the subject counts as a zero byte before it, and the
                // terminator serves as the one after the end, so "%f[%w]" can match at the first
                // character and "%f[%W]" at the end.
                int previous = s == ms->srcInit ? 0 : UChar(*(s - 1));
                if (MatchBracketClass(previous, p, ep - 1) || !MatchBracketClass(UChar(*s), p, ep - 1))
                    return nullptr;
                p = ep;
                continue;
            }
            if (IsDigit(UChar(*(p + 1))))
            {
                s = MatchCapture(ms, s, UChar(*(p + 1)));
                if (!s)
                    return nullptr;
                p += 2;
                continue;
            }
            break;
        default:
            break;
        }
        // A single-character class, maybe with a repetition suffix.
        const char* ep = ClassEnd(ms, p);
        // False at the end of the subject, so the terminating zero is not matched as a character;
        // the suffixes below still allow for zero repetitions.
        bool m = s < ms->srcEnd && SingleMatch(UChar(*s), p, ep);
        switch (*ep)
        {
        case '?':
            // First tries with the character taken; if the rest then fails, the loop goes on as if
            // the optional item were absent. That second way needs no nested call.
            if (m)
                if (const char* res = Match(ms, s + 1, ep + 1))
                    return res;
            p = ep + 1;
            continue;
        case '*':
            return MaxExpand(ms, s, p, ep);
        case '+':
            // One occurrence is required, and MaxExpand adds zero or more after it.
            return m ? MaxExpand(ms, s + 1, p, ep) : nullptr;
        case '-':
            return MinExpand(ms, s, p, ep);
        default:
            if (!m)
                return nullptr;
            s++;
            p = ep;
            continue;
        }
    }
}

// Pushes one value for capture i: a number counted from 1 for a position capture, otherwise the
// captured text. A capture still open at this point means that the pattern lacks a ')'.
void PushOneCapture(MatchState* ms, int i)
{
    long l = ms->capture[i].len;
    if (l == kCapUnfinished)
        luaL_error(ms->L, "unfinished capture");
    if (l == kCapPosition)
        lua_pushnumber(ms->L, static_cast<lua_Number>(ms->capture[i].init - ms->srcInit + 1));
    else
        lua_pushlstring(ms->L, ms->capture[i].init, static_cast<size_t>(l));
}

// Pushes the captures, or the whole match when the pattern has none.
int PushCaptures(MatchState* ms, const char* s, const char* e)
{
    luaL_checkstack(ms->L, ms->level, "too many captures");
    // StrFind passes a null s because it has already pushed the positions; without captures it
    // then gets 0 extra values instead of the whole match.
    if (ms->level == 0 && s)
    {
        lua_pushlstring(ms->L, s, static_cast<size_t>(e - s));
        return 1;
    }
    for (int i = 0; i < ms->level; i++)
        PushOneCapture(ms, i);
    return ms->level;
}

// Called once per search. Before each attempt at a new start the callers reset level themselves,
// while depthLeft has returned to its full value when a match returns normally.
void InitMatch(MatchState& ms, lua_State* L, const char* s, size_t l)
{
    ms.L = L;
    ms.srcInit = s;
    ms.srcEnd = s + l;
    ms.level = 0;
    ms.depthLeft = kMaxMatchDepth;
}

// Plain search by stored lengths, so zero bytes in both strings take part. An empty needle is
// found at once at the start.
const char* FindPlain(const char* s, size_t ls, const char* p, size_t lp)
{
    if (lp == 0)
        return s;
    if (lp > ls)
        return nullptr;
    // The last start at which the needle still fits; the length test above keeps this subtraction
    // from wrapping.
    const char* last = s + (ls - lp);
    // The first byte is compared inline to avoid a memcmp call at most positions that cannot
    // match.
    for (; s <= last; s++)
        if (*s == *p && std::memcmp(s + 1, p + 1, lp - 1) == 0)
            return s;
    return nullptr;
}

// Returns the first and last position of a match and its captures, or nil. A true fourth argument
// or a pattern without special characters takes the plain search; otherwise the matcher is tried
// at successive starts.
int StrFind(lua_State* L)
{
    size_t ls, lp;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    // Turns the position into an offset from 0: for "hello", -3 becomes position 3 and offset 2.
    // The clamping that follows allows an offset equal to the length, where an empty match is
    // still possible.
    long init = RelativePos(LibOptInt(L, 3, 1), ls) - 1;
    if (init < 0)
        init = 0;
    else if (static_cast<size_t>(init) > ls)
        init = static_cast<long>(ls);
    if (lua_toboolean(L, 4) || std::strpbrk(p, kSpecials) == nullptr)
    {
        if (const char* found = FindPlain(s + init, ls - init, p, lp))
        {
            lua_pushnumber(L, static_cast<lua_Number>(found - s + 1));
            // The last position is included, so an empty match ends one before it starts: an empty
            // pattern on "abc" gives 1 and 0.
            lua_pushnumber(L, static_cast<lua_Number>(found - s + lp));
            return 2;
        }
    }
    else
    {
        MatchState ms;
        InitMatch(ms, L, s, ls);
        // The '^' is handled here and not by the matcher: it is skipped and the loop limited to
        // one attempt at the starting offset, which need not be the start of the subject.
        bool anchor = *p == '^';
        if (anchor)
            p++;
        const char* s1 = s + init;
        do
        {
            // A failed attempt must not leave captures behind for the next start.
            ms.level = 0;
            if (const char* e = Match(&ms, s1, p))
            {
                lua_pushnumber(L, static_cast<lua_Number>(s1 - s + 1));
                lua_pushnumber(L, static_cast<lua_Number>(e - s));
                // The two positions are already on the stack, hence the addition. The loop
                // condition compares before it advances, so the terminator position is tried as
                // well.
                return PushCaptures(&ms, nullptr, nullptr) + 2;
            }
        } while (s1++ < ms.srcEnd && !anchor);
    }
    lua_pushnil(L);
    return 1;
}

// The iterator of gfind; upvalues: subject, pattern, next start offset.
int GFindStep(lua_State* L)
{
    const char* s = lua_tostring(L, lua_upvalueindex(1));
    size_t ls = lua_strlen(L, lua_upvalueindex(1));
    const char* p = lua_tostring(L, lua_upvalueindex(2));
    MatchState ms;
    InitMatch(ms, L, s, ls);
    // Resumes where the previous call stopped. The offset may be one past the length after an
    // empty match at the end, and then the loop does not run and the iteration finishes. A leading
    // '^' is not treated as an anchor here and matches itself.
    for (const char* src = s + static_cast<size_t>(lua_tonumber(L, lua_upvalueindex(3))); src <= ms.srcEnd;
         src++)
    {
        ms.level = 0;
        if (const char* e = Match(&ms, src, p))
        {
            long next = e - s;
            // Without this step the next call would find the same empty match again and the
            // iteration would not end.
            if (e == src)
                next++; // an empty match moves on by one
            lua_pushnumber(L, static_cast<lua_Number>(next));
            lua_replace(L, lua_upvalueindex(3));
            return PushCaptures(&ms, src, e);
        }
    }
    return 0;
}

// Checks both arguments now, so a bad one is reported at the call and not at the first step. The
// subject and the pattern stay referenced as upvalues while the iterator lives.
int StrGFind(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    // The closure takes the top three values as its upvalues, so extra arguments have to go first.
    lua_settop(L, 2);
    lua_pushnumber(L, 0);
    lua_pushcclosure(L, GFindStep, 3);
    return 1;
}

// Adds a replacement value on top of the stack: a byte string or number is
// added, anything else drops the match. Wide strings have no bytes to add.
void AddReplacementValue(lua_State* L, luaL_Buffer* b)
{
    int t = lua_type(L, -1);
    if (t == LUA_TWSTRING)
        luaL_typerror(L, 3, "string");
    // nil and false end up in the other branch, and there the matched text is left out of the
    // result rather than kept.
    if (t == LUA_TSTRING || t == LUA_TNUMBER)
        luaL_addvalue(b);
    else
        lua_pop(L, 1);
}

// Appends the replacement for the match from s to e, depending on the type of argument 3. In a
// string, '%' and a digit insert a capture, and '%' before another character inserts that
// character. A table is indexed and a function is called, both through AddReplacementValue.
void AddReplacement(MatchState* ms, luaL_Buffer* b, const char* s, const char* e)
{
    lua_State* L = ms->L;
    int t = lua_type(L, 3);
    if (t == LUA_TSTRING || t == LUA_TNUMBER)
    {
        const char* news = lua_tostring(L, 3);
        size_t l = lua_strlen(L, 3);
        for (size_t i = 0; i < l; i++)
        {
            if (news[i] != kEsc)
                luaL_putchar(b, news[i]);
            else
            {
                i++;
                if (!IsDigit(UChar(news[i])))
                    luaL_putchar(b, news[i]);
                else
                {
                    // a string capture is copied straight from the subject, without
                    // making (and interning) a string for it
                    int c = CheckCapture(ms, news[i]);
                    // A negative length here can only mean a position capture, since CheckCapture
                    // has refused open ones; its number has to be converted through the stack.
                    if (ms->capture[c].len >= 0)
                        luaL_addlstring(b, ms->capture[c].init, static_cast<size_t>(ms->capture[c].len));
                    else
                    {
                        PushOneCapture(ms, c);
                        luaL_addvalue(b);
                    }
                }
            }
        }
    }
    else if (t == LUA_TTABLE)
    {
        // The first capture (or the whole match) is the key.
        if (ms->level == 0)
            lua_pushlstring(L, s, static_cast<size_t>(e - s));
        else
            PushOneCapture(ms, 0);
        lua_gettable(L, 3);
        AddReplacementValue(L, b);
    }
    else
    {
        // The function goes below its arguments: the captures, or the whole match when there are
        // none.
        lua_pushvalue(L, 3);
        int n = PushCaptures(ms, s, e);
        lua_call(L, n, 1);
        AddReplacementValue(L, b);
    }
}

// The replacement may be a string, a table (indexed by the first capture) or a
// function; the argument message keeps its older wording.
int StrGSub(lua_State* L)
{
    size_t srcl;
    const char* src = luaL_checklstring(L, 1, &srcl);
    const char* p = luaL_checkstring(L, 2);
    int t = lua_type(L, 3);
    luaL_argcheck(
        L, t == LUA_TSTRING || t == LUA_TNUMBER || t == LUA_TFUNCTION || t == LUA_TTABLE || t == LUA_TWSTRING,
        3, "string or function expected");
    // Wide strings pass the check above on purpose, so that they get the message asking for a
    // string here.
    if (t == LUA_TWSTRING)
        luaL_typerror(L, 3, "string");
    // The default is enough for one match at each character and one at the end: an empty pattern
    // on "abc" matches 4 times. A limit of zero or less returns the subject unchanged.
    int maxn = LibToInt(luaL_optnumber(L, 4, static_cast<lua_Number>(srcl) + 1));
    bool anchor = *p == '^';
    if (anchor)
        p++;
    MatchState ms;
    InitMatch(ms, L, src, srcl);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    int n = 0;
    while (n < maxn)
    {
        ms.level = 0;
        const char* e = Match(&ms, src, p);
        if (e)
        {
            n++;
            AddReplacement(&ms, &b, src, e);
        }
        // A match that consumed something moves src to its end. After an empty match or none, one
        // character is copied instead so that the loop advances; at the end of the subject it
        // stops. With an empty pattern and "-" as the replacement, "abc" becomes "-a-b-c-".
        if (e && e > src)
            src = e;
        else if (src < ms.srcEnd)
            luaL_putchar(&b, *src++);
        else
            break;
        if (anchor)
            break;
    }
    // Copies what was not examined, because the limit was reached or the pattern was anchored.
    luaL_addlstring(&b, src, static_cast<size_t>(ms.srcEnd - src));
    luaL_pushresult(&b);
    lua_pushnumber(L, n);
    return 2;
}

// ---------------------------------------------------------------------------
// format

constexpr const char* kFormatFlags = "-+ #0";
constexpr int kMaxFormat = 20; // longest directive, with its '%'

// One parsed directive. AddFloat and AddInteger work from the separate fields; form keeps the
// original text and is given to the C library for "%c" alone.
struct Directive
{
    // "%" flags width precision, then room for the conversion and the terminator
    char form[kMaxFormat + 1] = {};
    int formLen = 0;
    bool hasPrecision = false;
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    // Stays -1 without a point; a point without digits gives 0, as in C.
    int precision = -1;
};

// Reads flags, width and precision after the '%'; returns the conversion character's position.
const char* ScanDirective(lua_State* L, const char* strfrmt, Directive& d)
{
    const char* p = strfrmt;
    // The terminator has to be excluded explicitly, because strchr also finds the zero that ends
    // its string.
    while (*p != '\0' && std::strchr(kFormatFlags, *p))
    {
        switch (*p)
        {
        case '-':
            d.left = true;
            break;
        case '+':
            d.plus = true;
            break;
        case ' ':
            d.space = true;
            break;
        case '#':
            d.alt = true;
            break;
        case '0':
            d.zero = true;
            break;
        }
        p++;
    }
    const char* widthStart = p;
    // At most two digits are taken, so the width is at most 99; a third digit is caught by the
    // check after the precision. The fixed buffers rely on these limits.
    if (IsDigit(UChar(*p)))
        p++;
    if (IsDigit(UChar(*p)))
        p++;
    for (const char* q = widthStart; q < p; q++)
        d.width = d.width * 10 + (*q - '0');
    if (*p == '.')
    {
        p++;
        d.hasPrecision = true;
        d.precision = 0;
        const char* precStart = p;
        if (IsDigit(UChar(*p)))
            p++;
        if (IsDigit(UChar(*p)))
            p++;
        for (const char* q = precStart; q < p; q++)
            d.precision = d.precision * 10 + (*q - '0');
    }
    if (IsDigit(UChar(*p)))
        luaL_error(L, "invalid format (width or precision too long)");
    // Repeated flags could make the text arbitrarily long. Up to 18 characters pass, which with
    // the '%', the conversion and the terminator fill the 21 bytes of form.
    if (p - strfrmt + 2 > kMaxFormat)
        luaL_error(L, "invalid format (too long)");
    d.form[0] = '%';
    std::memcpy(d.form + 1, strfrmt, static_cast<size_t>(p - strfrmt));
    d.formLen = static_cast<int>(p - strfrmt) + 1;
    return p;
}

// Puts a point before the exponent (or at the end) of the digits in out[0, n) when
// they have none, as the '#' flag asks; returns the new length.
size_t AddPoint(char* out, size_t n)
{
    // Expects room for one more byte in out.
    if (std::memchr(out, '.', n) != nullptr)
        return n;
    const char* e = static_cast<const char*>(std::memchr(out, 'e', n));
    size_t at = e ? static_cast<size_t>(e - out) : n;
    // For "1e+20" the exponent starts at 1, so four bytes move up by one and the result is
    // "1.e+20". Without an exponent nothing moves and the point goes at the end.
    std::memmove(out + at + 1, out + at, n - at);
    out[at] = '.';
    return n + 1;
}

// The digits of a finite non-negative x for %e, %f or %g without flags, written to out
// (kFloatDigitsSize bytes); the C library's conversions in the "C" locale, produced
// without any locale. Returns their length.
constexpr size_t kFloatDigitsSize = 512;
size_t FloatDigits(double x, char conv, int precision, bool alt, char* out)
{
    // One byte stays free for a point added after the digits.
    char* last = out + kFloatDigitsSize - 1;
    std::to_chars_result r{};
    // Without a precision the C default of 6 applies. The largest output is a fixed number with
    // 309 digits before the point and 99 after it, which fits the buffer.
    int p = precision < 0 ? 6 : precision;
    if (conv == 'f')
        r = std::to_chars(out, last, x, std::chars_format::fixed, p);
    else if (conv == 'e')
        r = std::to_chars(out, last, x, std::chars_format::scientific, p);
    else
    {
        // For %g the precision counts significant digits, and 0 is treated as 1.
        int P = p == 0 ? 1 : p;
        // The exponent the number has once rounded to P significant digits decides the style.
        r = std::to_chars(out, last, x, std::chars_format::scientific, P - 1);
        const char* e = static_cast<const char*>(std::memchr(out, 'e', static_cast<size_t>(r.ptr - out)));
        int exp = 0;
        // from_chars does not accept a leading '+', so it is skipped; a '-' is left for it to
        // read.
        std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exp);
        // With P = 6, 100000 has exponent 5 and is written again as fixed with 6 - 1 - 5 = 0
        // decimals. 999999.5 rounds to 1.00000e+06, so its exponent 6 keeps the scientific form.
        if (P > exp && exp >= -4)
            r = std::to_chars(out, last, x, std::chars_format::fixed, P - 1 - exp);
        size_t n = static_cast<size_t>(r.ptr - out);
        if (alt)
            return AddPoint(out, n);
        // Trailing zeros of the fraction go, and the point with them.
        e = static_cast<const char*>(std::memchr(out, 'e', n));
        size_t mant = e ? static_cast<size_t>(e - out) : n;
        // An integer has no fraction to trim; without this test the zeros of "100000" would be
        // removed.
        if (std::memchr(out, '.', mant) == nullptr)
            return n;
        size_t keep = mant;
        while (keep > 0 && out[keep - 1] == '0')
            keep--;
        if (keep > 0 && out[keep - 1] == '.')
            keep--;
        // Closes the gap between the shortened mantissa and the exponent: "1.00000e+06" becomes
        // "1e+06". For fixed output there is nothing to move.
        std::memmove(out + keep, out + mant, n - mant);
        return keep + (n - mant);
    }
    size_t n = static_cast<size_t>(r.ptr - out);
    return alt ? AddPoint(out, n) : n;
}

// A float directive's text: sign, digits and padding as the C library gives them.
void AddFloat(luaL_Buffer* b, const Directive& d, char conv, double x)
{
    bool upper = conv == 'E' || conv == 'G';
    char lower = static_cast<char>(ToLower(conv));
    // Read from the sign bit, so negative zero also gets its '-'. The digits are then made from
    // the absolute value.
    bool negative = std::signbit(x);
    double mag = std::fabs(x);
    char body[kFloatDigitsSize];
    size_t len;
    bool finite = std::isfinite(x);
    if (std::isnan(x))
        len = 3, std::memcpy(body, "nan", 3);
    else if (std::isinf(x))
        len = 3, std::memcpy(body, "inf", 3);
    else
        len = FloatDigits(mag, lower, d.precision, d.alt, body);
    if (upper)
        for (size_t i = 0; i < len; i++)
            body[i] = static_cast<char>(ToUpper(UChar(body[i])));
    // A '-' comes first, and '+' takes precedence over the blank flag.
    const char* sign = negative ? "-" : d.plus ? "+" : d.space ? " " : "";
    size_t signLen = std::strlen(sign);
    size_t width = static_cast<size_t>(d.width);
    size_t pad = signLen + len >= width ? 0 : width - signLen - len;
    auto padWith = [&](char c)
    {
        for (size_t i = 0; i < pad; i++)
            luaL_putchar(b, c);
    };
    // Blanks go before the sign but zeros after it: 3.14159 with "%+08.2f" has a pad of 3 and
    // gives "+0003.14". Infinity and NaN are padded with blanks even when the '0' flag is set.
    if (pad > 0 && !d.left && !(d.zero && finite))
        padWith(' ');
    luaL_addlstring(b, sign, signLen);
    if (pad > 0 && !d.left && d.zero && finite)
        padWith('0');
    luaL_addlstring(b, body, len);
    if (pad > 0 && d.left)
        padWith(' ');
}

void AddPadding(luaL_Buffer* b, char c, size_t n)
{
    for (size_t i = 0; i < n; i++)
        luaL_putchar(b, c);
}

// An integer directive's text (d, i, o, u, x, X) by the C library's rules: precision is
// the least number of digits (0 gives none for a zero), '#' puts "0x" before a non-zero
// hexadecimal value and a leading zero on octal, '0' pads with zeros unless there is a
// precision or '-', and only d and i take a sign.
void AddInteger(luaL_Buffer* b, const Directive& d, char conv, uint32_t mag, bool negative)
{
    unsigned base = conv == 'o' ? 8u : (conv == 'x' || conv == 'X') ? 16u : 10u;
    const char* set = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // Large enough for 32 bits in the smallest base used, which needs 11 octal digits.
    char digits[16]; // in reverse order
    size_t nd = 0;
    // Zero produces no digits here; the default precision of 1 then supplies a single '0', whereas
    // "%.0d" leaves nothing.
    for (uint32_t v = mag; v != 0; v /= base)
        digits[nd++] = set[v % base];
    size_t precision = d.hasPrecision ? static_cast<size_t>(d.precision) : 1;
    size_t zeros = precision > nd ? precision - nd : 0;
    // Octal gets its leading zero only if the precision has not already put one there. With
    // "%#.0o" a zero value is still printed as "0".
    if (conv == 'o' && d.alt && zeros == 0 && (nd == 0 || digits[nd - 1] != '0'))
        zeros = 1;
    const char* prefix = "";
    if (conv == 'd' || conv == 'i')
        prefix = negative ? "-" : d.plus ? "+" : d.space ? " " : "";
    else if (d.alt && mag != 0 && conv == 'x')
        prefix = "0x";
    else if (d.alt && mag != 0 && conv == 'X')
        prefix = "0X";
    size_t plen = std::strlen(prefix);
    size_t len = plen + zeros + nd;
    size_t width = static_cast<size_t>(d.width);
    size_t pad = len < width ? width - len : 0;
    // The padding turns into zeros behind the prefix: 255 with "%#06x" has length 4 and pad 2,
    // which gives "0x00ff". With a precision blanks are used instead, so -5 with "%8.3d" is four
    // blanks and "-005".
    if (!d.left && d.zero && !d.hasPrecision)
    {
        zeros += pad;
        pad = 0;
    }
    if (!d.left)
        AddPadding(b, ' ', pad);
    luaL_addlstring(b, prefix, plen);
    AddPadding(b, '0', zeros);
    while (nd > 0)
        luaL_putchar(b, digits[--nd]);
    if (d.left)
        AddPadding(b, ' ', pad);
}

// "%q": a quoted string the script compiler reads back unchanged.
void AddQuoted(lua_State* L, luaL_Buffer* b, int arg)
{
    size_t l;
    const char* s = luaL_checklstring(L, arg, &l);
    luaL_putchar(b, '"');
    for (size_t i = 0; i < l; i++)
    {
        switch (s[i])
        {
        case '"':
        case '\\':
        case '\n':
            // A newline is written as a backslash followed by a real line break, not as the letter
            // n.
            luaL_putchar(b, '\\');
            luaL_putchar(b, s[i]);
            break;
        case '\0':
            // Three digits are written so that a digit following in the text is not read as part
            // of the escape.
            luaL_addlstring(b, "\\000", 4);
            break;
        default:
            luaL_putchar(b, s[i]);
            break;
        }
    }
    luaL_putchar(b, '"');
}

// The escape of the engine's quoting form for a control character, or null.
const char* QuoteEscape(unsigned c)
{
    switch (c)
    {
    case 7:
        return "\\a";
    case 8:
        return "\\b";
    case 9:
        return "\\t";
    case 10:
        return "\\n";
    case 11:
        return "\\v";
    case 12:
        return "\\f";
    case 13:
        return "\\r";
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    default:
        return nullptr;
    }
}

// "%Q": the engine's quoting form, for byte and wide strings.
void AddEngineQuoted(lua_State* L, luaL_Buffer* b, int arg)
{
    char hex[16];
    if (lua_type(L, arg) == LUA_TWSTRING)
    {
        size_t n = lua_strlen(L, arg);
        const lua_WChar* w = lua_towstring(L, arg);
        luaL_addlstring(b, "L\"", 2);
        for (size_t i = 0; i < n; i++)
        {
            unsigned c = w[i];
            if (const char* esc = QuoteEscape(c))
                luaL_addstring(b, esc);
            else if (c < 256 && IsPrint(static_cast<int>(c)))
                luaL_putchar(b, static_cast<char>(c));
            else
            {
                // The fixed four digits match the most that StrLualex reads in wide mode, so a
                // hexadecimal digit that follows stays a separate character.
                std::snprintf(hex, sizeof hex, "\\x%04x", c);
                luaL_addstring(b, hex);
            }
        }
        luaL_putchar(b, '"');
        return;
    }
    size_t l;
    const char* s = luaL_checklstring(L, arg, &l);
    luaL_putchar(b, '"');
    for (size_t i = 0; i < l; i++)
    {
        unsigned c = UChar(s[i]);
        if (const char* esc = QuoteEscape(c))
            luaL_addstring(b, esc);
        else if (IsPrint(static_cast<int>(c)))
            luaL_putchar(b, s[i]);
        else
        {
            // Two digits for the same reason, as the byte form reads at most two. Bytes from 0x80
            // up and a zero byte are written this way too.
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            luaL_addstring(b, hex);
        }
    }
    luaL_putchar(b, '"');
}

// "%b" plus a sub-letter: the number's raw little-endian bytes.
void AddBinary(lua_State* L, luaL_Buffer* b, int arg, char sub)
{
    unsigned char bytes[8];
    int n = 0;
    switch (sub)
    {
    case 'F':
    {
        double v = luaL_checknumber(L, arg);
        uint64_t bits;
        // Copied into an integer of the same size so that the shifts give the same byte order on
        // every machine.
        std::memcpy(&bits, &v, 8);
        for (n = 0; n < 8; n++)
            bytes[n] = static_cast<unsigned char>(bits >> (8 * n));
        break;
    }
    case 'f':
    {
        float v = static_cast<float>(luaL_checknumber(L, arg));
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (n = 0; n < 4; n++)
            bytes[n] = static_cast<unsigned char>(bits >> (8 * n));
        break;
    }
    case 'd':
    case 'w':
    case 'b':
    {
        uint32_t v = Low32(luaL_checknumber(L, arg));
        // The low 4, 2 or 1 bytes of the truncated number: 258 with the sub-letter w gives the
        // bytes 2 and 1, and with b just 2.
        int count = sub == 'd' ? 4 : sub == 'w' ? 2 : 1;
        for (n = 0; n < count; n++)
            bytes[n] = static_cast<unsigned char>(v >> (8 * n));
        break;
    }
    default:
        break; // the argument is consumed all the same
    }
    // With an unknown sub-letter n is still 0 and nothing is added.
    luaL_addlstring(b, reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
}

// The type a conversion takes, for the message about a missing argument.
const char* ConversionType(char conv)
{
    switch (conv)
    {
    case 'q':
    case 's':
    case 'Q':
        return "string";
    case 'B':
        return "boolean";
    default:
        return "number";
    }
}

int StrFormat(lua_State* L)
{
    // Values pushed while formatting lie above the arguments, so a directive
    // without an argument must not read them as one.
    const int top = lua_gettop(L);
    int arg = 1;
    size_t sfl;
    const char* strfrmt = luaL_checklstring(L, arg, &sfl);
    const char* strfrmtEnd = strfrmt + sfl;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    char buff[512];
    while (strfrmt < strfrmtEnd)
    {
        if (*strfrmt != kEsc)
        {
            luaL_putchar(&b, *strfrmt++);
            continue;
        }
        // Steps over the '%' in the test itself, so strfrmt is at the second character for "%%"
        // and at the first flag otherwise.
        if (*++strfrmt == kEsc)
        {
            luaL_putchar(&b, *strfrmt++);
            continue;
        }
        if (IsDigit(UChar(*strfrmt)) && *(strfrmt + 1) == '$')
            return luaL_error(L, "obsolete option (d$) to `format'");
        // Counts up for a directive of any kind, so the first one reads argument 2, after the
        // format string.
        arg++;
        Directive d;
        strfrmt = ScanDirective(L, strfrmt, d);
        // A format that ends inside a directive gives a zero here, which reaches the default case
        // and is reported as an invalid option.
        char conv = strfrmt < strfrmtEnd ? *strfrmt++ : '\0';
        // strchr would also find the terminator, hence the extra test. Unknown conversions are
        // left out so that they get their own message below.
        if (arg > top && std::strchr("cdiouxXeEfgGqsBQb", conv) && conv != '\0')
            luaL_argerror(L, arg, lua_pushfstring(L, "%s expected, got no value", ConversionType(conv)));
        int n = 0;
        switch (conv)
        {
        case 'c':
        {
            int32_t v = static_cast<int32_t>(Low32(luaL_checknumber(L, arg)));
            // form was zero-filled, so adding the conversion leaves it terminated.
            d.form[d.formLen] = conv;
            n = std::snprintf(buff, sizeof buff, d.form, static_cast<int>(v));
            break;
        }
        case 'd':
        case 'i':
        {
            int32_t v = static_cast<int32_t>(Low32(luaL_checknumber(L, arg)));
            // Negated in unsigned arithmetic, which is also defined for -2147483648 and gives
            // 2147483648.
            uint32_t mag = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
            AddInteger(&b, d, conv, mag, v < 0);
            continue;
        }
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            AddInteger(&b, d, conv, Low32(luaL_checknumber(L, arg)), false);
            continue;
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
        {
            AddFloat(&b, d, conv, luaL_checknumber(L, arg));
            continue;
        }
        case 'q':
            AddQuoted(L, &b, arg);
            continue;
        case 's':
        {
            size_t l;
            const char* s = luaL_checklstring(L, arg, &l);
            // The width has at most two digits, so a string this long could not be padded anyway.
            // It is added by its length, zero bytes included.
            if (!d.hasPrecision && l >= 100)
            {
                // Long strings go in whole, uncut by the item buffer.
                luaL_addlstring(&b, s, l);
                continue;
            }
            // As the C library's "%s": the text ends at a zero byte or after the precision,
            // and is padded with blanks whatever the flags.
            size_t len = strnlen(s, d.hasPrecision ? static_cast<size_t>(d.precision) : l);
            size_t width = static_cast<size_t>(d.width);
            size_t pad = len < width ? width - len : 0;
            if (!d.left)
                AddPadding(&b, ' ', pad);
            luaL_addlstring(&b, s, len);
            if (d.left)
                AddPadding(&b, ' ', pad);
            continue;
        }
        case 'B':
        {
            int t = lua_type(L, arg);
            // nil is accepted and prints as false; an absent argument was refused earlier.
            if (t != LUA_TBOOLEAN && t != LUA_TNIL)
                luaL_typerror(L, arg, "boolean");
            luaL_addstring(&b, lua_toboolean(L, arg) ? "true" : "false");
            continue;
        }
        case 'Q':
            AddEngineQuoted(L, &b, arg);
            continue;
        case 'b':
        {
            char sub = strfrmt < strfrmtEnd ? *strfrmt++ : '\0';
            AddBinary(L, &b, arg, sub);
            continue;
        }
        default:
            return luaL_error(L, "invalid option to `format'");
        }
        // Reached by "%c" alone, as the other conversions add their text directly. The count from
        // snprintf includes a zero character, which a string length would lose. It is cut to what
        // the buffer can hold.
        if (n > 0)
            luaL_addlstring(&b, buff,
                            static_cast<size_t>(n < static_cast<int>(sizeof buff) ? n : sizeof buff - 1));
    }
    luaL_pushresult(&b);
    return 1;
}

// ---------------------------------------------------------------------------
// lualex: decodes the escapes of a script string literal.

int StrLualex(lua_State* L)
{
    size_t l;
    const char* s = luaL_checklstring(L, 1, &l);
    // The flag is a number and is truncated first, so 0.5 counts as zero and selects the byte
    // form.
    bool wide = std::trunc(luaL_checknumber(L, 2)) != 0;
    std::string out;
    out.reserve(wide ? 2 * l : l);
    // Adds one character: a byte, or in wide mode two bytes with the low one first. The wide
    // result is therefore a byte string holding 16-bit units, not a wide string.
    auto put = [&](unsigned c)
    {
        out += static_cast<char>(c & 0xFF);
        if (wide)
            out += static_cast<char>((c >> 8) & 0xFF);
    };
    size_t i = 0;
    while (i < l)
    {
        unsigned char c = UChar(s[i++]);
        if (c != '\\')
        {
            put(c);
            continue;
        }
        if (i >= l)
        {
            put(0); // a trailing backslash stands for a zero character
            break;
        }
        unsigned char e = UChar(s[i++]);
        switch (e)
        {
        case 'a':
            put(7);
            break;
        case 'b':
            put(8);
            break;
        case 'f':
            put(12);
            break;
        case 'n':
            put(10);
            break;
        case 'r':
            put(13);
            break;
        case 't':
            put(9);
            break;
        case 'v':
            put(11);
            break;
        case 'x':
        {
            if (i >= l || !IsXDigit(UChar(s[i])))
            {
                // Without a hexadecimal digit after it the escape stands for the letter itself,
                // and the next character is processed normally.
                put('x');
                break;
            }
            unsigned v = 0;
            int maxDigits = wide ? 4 : 2;
            // Stops at the limit, so "\x414" in byte mode is 'A' followed by the digit 4, while
            // wide mode reads it as the single unit 0x414.
            for (int k = 0; k < maxDigits && i < l && IsXDigit(UChar(s[i])); k++)
                v = v * 16 + static_cast<unsigned>(HexValue(UChar(s[i++])));
            put(v);
            break;
        }
        default:
            if (IsDigit(e))
            {
                unsigned v = static_cast<unsigned>(e - '0');
                // Takes up to three decimal digits in total, so "\0651" is 'A' followed by '1'.
                for (int k = 1; k < 3 && i < l && IsDigit(UChar(s[i])); k++)
                    v = v * 10 + static_cast<unsigned>(s[i++] - '0');
                // Values beyond a byte wrap, in wide mode too: "\300" gives 44.
                put(v & 0xFF);
            }
            else
                put(e);
            break;
        }
    }
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

// ---------------------------------------------------------------------------
// pack and unpack: binary records.

void BadCode(lua_State* L, char code)
{
    char msg[] = "bad code `?'";
    // Index 10 is the place of the question mark in the text above and must move with its wording.
    msg[10] = code;
    luaL_argerror(L, 1, msg);
}

// A decimal count after a code; a count too large for an int saturates.
int ReadCount(const char*& f)
{
    // Advances the caller's pointer past the digits. No digits give 0, which callers treat as "no
    // count given".
    int n = 0;
    while (IsDigit(UChar(*f)))
    {
        int d = *f++ - '0';
        // Tests before multiplying: for 2147483648 the last step has n = 214748364 and d = 8,
        // which exceeds the bound 214748363, so the result is the largest int. Further digits
        // leave it there.
        n = n > (0x7FFFFFFF - d) / 10 ? 0x7FFFFFFF : n * 10 + d;
    }
    return n;
}

// Appends the low size bytes of v, independent of the machine's own order. 0x0102 in two bytes
// gives 1, 2 when big is set and 2, 1 otherwise.
void PutInt(std::string& out, uint64_t v, int size, bool big)
{
    for (int i = 0; i < size; i++)
    {
        int shift = big ? 8 * (size - 1 - i) : 8 * i;
        out += static_cast<char>((v >> shift) & 0xFF);
    }
}

// The inverse of PutInt. The caller must have checked that size bytes can be read at p.
uint64_t GetInt(const unsigned char* p, int size, bool big)
{
    uint64_t v = 0;
    for (int i = 0; i < size; i++)
    {
        int shift = big ? 8 * (size - 1 - i) : 8 * i;
        v |= static_cast<uint64_t>(p[i]) << shift;
    }
    return v;
}

// Bytes taken by the length in front of a counted string: 1 for p, 2 for P and 4 for a. StrPack
// and StrUnpack both use it, so the two sides agree.
int PrefixSize(char code)
{
    return code == 'p' ? 1 : code == 'P' ? 2 : 4;
}

// Reads the format code by code and appends the bytes of the matching arguments. A count repeats
// the code, with a new argument for each repetition: "b3" consumes three numbers. The byte order
// starts as little-endian and holds until it is changed.
int StrPack(lua_State* L)
{
    const char* f = luaL_checkstring(L, 1);
    int arg = 1;
    std::string out;
    bool big = false;
    bool wide = false;
    enum
    {
        kNoMark,
        kMarkOpen,
        kMarkDone
    } mark = kNoMark;
    size_t markPos = 0, markSize = 0;
    char markFill = 0;
    while (*f)
    {
        char code = *f++;
        if (code == 'w')
        {
            wide = true;
            continue;
        }
        bool w = wide;
        // The 'w' prefix applies to the next code alone, so it is cleared as soon as that code is
        // read, whether or not the code has a wide form.
        wide = false;
        switch (code)
        {
        case '<':
        case '=':
        case '>':
            big = code == '>';
            // Digits after a byte-order code are read and ignored; left in place they would be
            // taken for codes.
            ReadCount(f);
            continue;
        case '@':
            // A pair of '@' encloses a field of a minimum size: the first gives the size and an
            // optional fill byte after ':', the second pads up to it. "@4:255b@" with 7 writes 7
            // and three bytes of 255. Longer content is not cut, and a missing second '@' means no
            // padding.
            if (mark == kNoMark)
            {
                markSize = static_cast<size_t>(ReadCount(f));
                markFill = 0;
                if (*f == ':')
                {
                    f++;
                    markFill = static_cast<char>(ReadCount(f) % 256);
                }
                markPos = out.size();
                // A size of 0 opens nothing, so a later '@' may still start a field. After a
                // closed field further ones have no effect.
                if (markSize != 0)
                    mark = kMarkOpen;
            }
            else if (mark == kMarkOpen)
            {
                if (out.size() < markPos + markSize)
                    out.append(markPos + markSize - out.size(), markFill);
                mark = kMarkDone;
            }
            continue;
        default:
            break;
        }
        int count = ReadCount(f);
        if (count == 0 || code == ' ' || code == ',')
            count = 1; // separators do nothing however often they repeat
        for (int k = 0; k < count; k++)
        {
            switch (code)
            {
            case ' ':
            case ',':
                break;
            case 'b':
            case 'c':
                out += static_cast<char>(Low32(luaL_checknumber(L, ++arg)) & 0xFF);
                break;
            case 'B':
                arg++;
                // Unlike "%B" in format, nil is not accepted here.
                if (lua_type(L, arg) != LUA_TBOOLEAN)
                    luaL_argerror(L, arg, "expected a boolean");
                out += static_cast<char>(lua_toboolean(L, arg) ? 1 : 0);
                break;
            case 'h':
            case 'H':
                // Keeps the low 16 bits for both cases of the letter, so -1 and 65535 write the
                // same bytes; only reading distinguishes them.
                PutInt(out, Low32(luaL_checknumber(L, ++arg)) & 0xFFFF, 2, big);
                break;
            case 'i':
            case 'l':
            case 'I':
            case 'L':
                PutInt(out, Low32(luaL_checknumber(L, ++arg)), 4, big);
                break;
            case 'f':
            {
                float v = static_cast<float>(luaL_checknumber(L, ++arg));
                uint32_t bits;
                std::memcpy(&bits, &v, 4);
                PutInt(out, bits, 4, big);
                break;
            }
            case 'd':
            case 'n':
            {
                double v = luaL_checknumber(L, ++arg);
                uint64_t bits;
                std::memcpy(&bits, &v, 8);
                PutInt(out, bits, 8, big);
                break;
            }
            case 'A':
            case 'z':
            case 'p':
            case 'P':
            case 'a':
            {
                // The length is counted in characters: for a wide string the prefix holds the
                // number of 16-bit units, not bytes. The code A writes neither prefix nor
                // terminator, so the reader must know the length.
                arg++;
                size_t len;
                const char* bytes = nullptr;
                const lua_WChar* units = nullptr;
                if (w)
                    units = luaL_checklwstring(L, arg, &len);
                else
                    bytes = luaL_checklstring(L, arg, &len);
                if (code == 'p' || code == 'P')
                {
                    // A length that does not fit the prefix would read back wrong.
                    size_t limit = code == 'p' ? 0xFF : 0xFFFF;
                    if (len > limit)
                        luaL_argerror(L, arg, "string too long for its length prefix");
                }
                if (code == 'a' && len > 0xFFFFFFFFu)
                    luaL_argerror(L, arg, "string too long for its length prefix");
                if (code == 'p' || code == 'P' || code == 'a')
                    PutInt(out, len, PrefixSize(code), big);
                if (w)
                {
                    for (size_t i = 0; i < len; i++)
                        PutInt(out, units[i], 2, big);
                    // The terminator has the width of the characters. A zero inside the string is
                    // written as it is, and reading would stop there.
                    if (code == 'z')
                        PutInt(out, 0, 2, big);
                }
                else
                {
                    out.append(bytes, len);
                    if (code == 'z')
                        out += '\0';
                }
                break;
            }
            default:
                BadCode(L, code);
                break;
            }
        }
    }
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

// Returns the position after the last item read, followed by the values. For the bytes 1, 2, 3 and
// the format "bb" these are 3, 1 and 2. When the data ends early it returns the values read so
// far, so the caller must compare their number.
int StrUnpack(lua_State* L)
{
    size_t len;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(luaL_checklstring(L, 1, &len));
    const char* f = luaL_checkstring(L, 2);
    lua_Number start = luaL_optnumber(L, 3, 1);
    // Reading outside the data is refused rather than clamped.
    luaL_argcheck(L, start >= 1 && start <= static_cast<lua_Number>(len) + 1, 3,
                  "start position out of range");
    size_t pos = static_cast<size_t>(start) - 1;
    // Reserves the slot below the values for the next position, which is known only at the end.
    int placeholder = lua_gettop(L) + 1;
    lua_pushnil(L);
    bool big = false;
    bool wide = false;
    bool stop = false;
    // Whether n more bytes are left; when they are not, the reading stops there.
    auto need = [&](size_t n)
    {
        // After a byte string without its terminator pos can be len + 1; the first test then keeps
        // the subtraction from wrapping.
        if (pos <= len && len - pos >= n)
            return true;
        stop = true;
        return false;
    };
    while (*f && !stop)
    {
        char code = *f++;
        if (code == 'w')
        {
            wide = true;
            continue;
        }
        bool w = wide;
        wide = false;
        if (code == '<' || code == '=' || code == '>')
        {
            big = code == '>';
            ReadCount(f);
            continue;
        }
        int count = ReadCount(f);
        if (count == 0)
            count = 1;
        // For A the count is the length of one string, not a repetition: "A5" reads one string of
        // 5 characters, and "p2" reads two strings.
        int reps = code == 'A' || code == ' ' || code == ',' ? 1 : count;
        for (int k = 0; k < reps && !stop; k++)
        {
            switch (code)
            {
            case ' ':
            case ',':
                break;
            case 'b':
            case 'c':
            case 'B':
                if (!need(1))
                    break;
                if (code == 'b')
                    lua_pushnumber(L, data[pos]);
                else if (code == 'c')
                    lua_pushnumber(L, static_cast<signed char>(data[pos]));
                else
                    lua_pushboolean(L, data[pos] != 0);
                pos += 1;
                break;
            case 'h':
            case 'H':
            {
                if (!need(2))
                    break;
                uint16_t v = static_cast<uint16_t>(GetInt(data + pos, 2, big));
                // The cast to a signed type restores negative values: the bits 0xFFFF give -1 for
                // h and 65535 for H.
                lua_pushnumber(L, code == 'h' ? static_cast<lua_Number>(static_cast<int16_t>(v)) : v);
                pos += 2;
                break;
            }
            case 'i':
            case 'l':
            case 'I':
            case 'L':
            {
                if (!need(4))
                    break;
                uint32_t v = static_cast<uint32_t>(GetInt(data + pos, 4, big));
                bool isSigned = code == 'i' || code == 'l';
                lua_pushnumber(L, isSigned ? static_cast<lua_Number>(static_cast<int32_t>(v)) : v);
                pos += 4;
                break;
            }
            case 'f':
            {
                if (!need(4))
                    break;
                uint32_t bits = static_cast<uint32_t>(GetInt(data + pos, 4, big));
                float v;
                std::memcpy(&v, &bits, 4);
                lua_pushnumber(L, v);
                pos += 4;
                break;
            }
            case 'd':
            case 'n':
            {
                if (!need(8))
                    break;
                uint64_t bits = GetInt(data + pos, 8, big);
                double v;
                std::memcpy(&v, &bits, 8);
                lua_pushnumber(L, v);
                pos += 8;
                break;
            }
            case 'A':
            case 'p':
            case 'P':
            case 'a':
            {
                size_t n = static_cast<size_t>(count);
                if (code != 'A')
                {
                    int ps = PrefixSize(code);
                    if (!need(static_cast<size_t>(ps)))
                        break;
                    n = static_cast<size_t>(GetInt(data + pos, ps, big));
                    // Checks prefix and text together before pos moves, so a record cut short is
                    // left unread and the returned position still points at its prefix.
                    if (!need(static_cast<size_t>(ps) + (w ? 2 * n : n)))
                        break;
                    pos += static_cast<size_t>(ps);
                }
                else if (!need(w ? 2 * n : n))
                    break;
                if (w)
                {
                    // Units are assembled one by one, because the data may have the other byte
                    // order and may not be aligned for 16-bit access.
                    std::u16string units(n, u'\0');
                    for (size_t i = 0; i < n; i++)
                        units[i] = static_cast<lua_WChar>(GetInt(data + pos + 2 * i, 2, big));
                    lua_pushlwstring(L, units.data(), n);
                    pos += 2 * n;
                }
                else
                {
                    lua_pushlstring(L, reinterpret_cast<const char*>(data + pos), n);
                    pos += n;
                }
                break;
            }
            case 'z':
            {
                if (!need(1))
                    break;
                if (w)
                {
                    // Without a zero unit the rest of the data is the string.
                    std::u16string units;
                    size_t p = pos;
                    bool terminated = false;
                    while (len - p >= 2)
                    {
                        lua_WChar u = static_cast<lua_WChar>(GetInt(data + p, 2, big));
                        p += 2;
                        if (u == 0)
                        {
                            terminated = true;
                            break;
                        }
                        units += u;
                    }
                    lua_pushlwstring(L, units.data(), units.size());
                    // Continues behind the zero unit. Without one pos goes to the end, which also
                    // skips a single odd byte left over.
                    pos = terminated ? p : len;
                }
                else
                {
                    size_t e = pos;
                    while (e < len && data[e] != 0)
                        e++;
                    lua_pushlstring(L, reinterpret_cast<const char*>(data + pos), e - pos);
                    pos = e + 1;
                }
                break;
            }
            default:
                BadCode(L, code);
                break;
            }
        }
    }
    lua_pushnumber(L, static_cast<lua_Number>(pos + 1));
    lua_replace(L, placeholder);
    // Counts the position slot together with the values above it.
    return lua_gettop(L) - placeholder + 1;
}

const luaL_reg kStringFunctions[] = {
    {"len", StrLen},     {"sub", StrSub},   {"lower", StrLower},   {"upper", StrUpper}, {"char", StrChar},
    {"rep", StrRep},     {"byte", StrByte}, {"format", StrFormat}, {"dump", StrDump},   {"find", StrFind},
    {"gfind", StrGFind}, {"gsub", StrGSub}, {"lualex", StrLualex}, {nullptr, nullptr},
};

const luaL_reg kStringRecordFunctions[] = {
    {"pack", StrPack},
    {"unpack", StrUnpack},
    {nullptr, nullptr},
};
} // namespace

int luaopen_string(lua_State* L)
{
    luaL_openlib(L, LUA_STRLIBNAME, kStringFunctions, 0);
    // Byte strings index this table, so s:upper() reaches string.upper.
    lua_pushvalue(L, -1);
    lua_settypemetatable(L, LUA_TSTRING);
    // Without a library name the functions go into the table on top of the stack, which is the
    // string table again. That makes pack and unpack reachable as methods of byte strings too.
    luaL_openlib(L, nullptr, kStringRecordFunctions, 0);
    return 1;
}
