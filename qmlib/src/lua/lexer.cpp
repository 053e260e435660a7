// The scanner. Character classes are ASCII only, so the result never depends on a locale.
#include "lua/lexer.h"

#include "lua/calls.h"
#include "lua/parser.h"
#include "lua/state.h"
#include "lua/strings.h"

#include <cstring>

// Turns the characters read from a ZIO into tokens, one for each call of luaX_lex. ls->current
// holds the one character read but not yet used; a reader starts on it and leaves the first
// character after its token there. Text to be kept gathers in ls->buff, with nbuff bytes in use,
// and ends up as a number or string in the SemInfo. luaX_init has to mark the reserved words
// before names are scanned, and luaX_setinput has to prepare the LexState before the first token.
// Errors are thrown from luaX_errorline and do not return.
static const char* const token2string[] = {"and",     "break",    "continue", "do",       "else",   "elseif",
                                           "end",     "false",    "for",      "function", "if",     "in",
                                           "local",   "nil",      "not",      "or",       "repeat", "return",
                                           "then",    "true",     "until",    "while",    "*name",  "..",
                                           "...",     "==",       ">=",       "<=",       "~=",     "*number",
                                           "*string", "*wstring", "<<",       ">>",       "<eof>"};

static bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}
static bool is_alpha(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
static bool is_alnum(int c)
{
    return is_alpha(c) || is_digit(c);
}
static int hexvalue(int c)
{
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Creates the reserved words once as fixed strings, so the collector keeps them along with their
// mark. The mark is the index plus one, because 0 means an ordinary name: `and' gets 1 and
// `while', the last at index 21, gets 22.
void luaX_init(lua_State* L)
{
    for (int i = 0; i < NUM_RESERVED; i++)
    {
        LString* ts = luaS_new(L, token2string[i]);
        luaS_fix(ts);
        ts->reserved = lu_byte(i + 1);
    }
}

// Codes below FIRST_RESERVED are plain characters. The others index token2string, whose order must
// therefore follow enum RESERVED: 258 is TK_BREAK and picks entry 1, `break'.
const char* luaX_token2str(LexState* ls, int token)
{
    if (token < FIRST_RESERVED)
        return luaO_pushfstring(ls->L, "%c", token);
    return token2string[token - FIRST_RESERVED];
}

void luaX_errorline(LexState* ls, const char* s, const char* token, int line)
{
    lua_State* L = ls->L;
    char buff[MAXSRC];
    luaO_chunkid(buff, getstr(ls->source), MAXSRC);
    luaO_pushfstring(L, "%s:%d: %s near `%s'", buff, line, s, token);
    luaD_throw(L, LUA_ERRSYNTAX);
}

[[noreturn]] static void luaX_error(LexState* ls, const char* s, const char* token)
{
    luaX_errorline(ls, s, token, ls->linenumber);
}

// Appends the low byte of c, growing the buffer first when it is full. The size doubles from a
// minimum of 32, so 0 becomes 32 and then 64; a pointer into the buffer may go stale whenever it
// grows.
static void save(LexState* ls, int c)
{
    Mbuffer* b = ls->buff;
    if (ls->nbuff + 1 > b->size)
    {
        size_t newsize = b->size * 2;
        if (newsize > 0x7FFFFFF0u)
            luaX_error(ls, "lexical element too long", "");
        luaZ_openspace(ls->L, b, newsize < 32 ? 32 : newsize);
    }
    b->buffer[ls->nbuff++] = char(c);
}

// Ends the text with a zero and then takes it out of the count, so further saves overwrite it. The
// pointer holds only until the buffer next grows or is reused.
static const char* buffer_text(LexState* ls)
{
    save(ls, '\0');
    ls->nbuff--;
    return ls->buff->buffer;
}

void luaX_syntaxerror(LexState* ls, const char* msg)
{
    const char* lasttoken;
    switch (ls->t.token)
    {
    case TK_NAME:
        lasttoken = getstr(ls->t.seminfo.ts);
        break;
    // The buffer still holds the text of the token scanned last, quotes included. A wide string is
    // kept there as 16-bit units, so TK_WSTRING goes to the default and is shown as `*wstring'.
    case TK_STRING:
    case TK_NUMBER:
        lasttoken = buffer_text(ls);
        break;
    default:
        lasttoken = luaX_token2str(ls, ls->t.token);
        break;
    }
    luaX_error(ls, msg, lasttoken);
}

[[noreturn]] static void lexerror(LexState* ls, const char* s, int token)
{
    if (token == TK_EOS)
        luaX_error(ls, s, luaX_token2str(ls, token));
    luaX_error(ls, s, buffer_text(ls));
}

void luaX_checklimit(LexState* ls, int val, int limit, const char* msg)
{
    if (val > limit)
    {
        msg = luaO_pushfstring(ls->L, "too many %s (limit=%d)", msg, limit);
        luaX_syntaxerror(ls, msg);
    }
}

// Reads one byte, or two in a wide chunk, low byte first: 0x42 then 0x30 gives 0x3042. A lone last
// byte counts as the end of input.
static void next(LexState* ls)
{
    ZIO* z = ls->z;
    if (!z->wide)
    {
        ls->current = zgetc(z);
        return;
    }
    int lo = zgetc(z);
    int hi = (lo == EOZ) ? EOZ : zgetc(z);
    ls->current = (hi == EOZ) ? EOZ : (lo | (hi << 8));
}

static void save_and_next(LexState* ls)
{
    save(ls, ls->current);
    next(ls);
}

static void inclinenumber(LexState* ls)
{
    next(ls);
    ++ls->linenumber;
    luaX_checklimit(ls, ls->linenumber, 2147483645, "lines in a chunk");
}

// Leaves ls->buff alone, so the caller must set it before the first luaX_lex. Reading one
// character here gives ls->current its first valid value.
void luaX_setinput(lua_State* L, LexState* ls, ZIO* z, LString* source)
{
    ls->L = L;
    ls->lookahead.token = TK_EOS;
    ls->z = z;
    ls->fs = nullptr;
    ls->linenumber = 1;
    ls->lastline = 1;
    ls->source = source;
    ls->nbuff = 0;
    ls->nestlevel = 0;
    next(ls);
    // The newline is left as the current character so that luaX_lex counts it and later line
    // numbers stay right.
    if (ls->current == '#')
    {
        // skip a first line such as "#!/usr/bin/..."
        do
            next(ls);
        while (ls->current != '\n' && ls->current != EOZ);
    }
}

// With startsdot the caller has already consumed the dot, so it is saved here to make the text
// whole for luaO_str2d. isfloat only picks the wording of the error.
static void read_numeral(LexState* ls, bool startsdot, SemInfo* seminfo)
{
    bool isfloat = startsdot;
    if (startsdot)
        save(ls, '.');
    else if (ls->current == '0')
    {
        save_and_next(ls);
        if (ls->current == 'x')
        {
            // hexadecimal: at most 8 digits, an unsigned 32-bit value
            save_and_next(ls);
            lu_int32 v = 0;
            int ndigits = 0;
            // For 0x1F, v goes 1, then 1 * 16 + 15 = 31. A ninth digit is not consumed and starts
            // the next token.
            while (ndigits < 8 && hexvalue(ls->current) >= 0)
            {
                v = v * 16 + lu_int32(hexvalue(ls->current));
                save_and_next(ls);
                ndigits++;
            }
            if (ndigits == 0)
                lexerror(ls, "malformed number", TK_NUMBER);
            seminfo->r = lua_Number(v);
            return;
        }
    }
    while (is_digit(ls->current))
        save_and_next(ls);
    // After `1.' another dot could belong to a decimal point or a concatenation, so `1..2' is
    // refused, while `1 .. 2' scans as three tokens.
    if (ls->current == '.' && !startsdot)
    {
        isfloat = true;
        save_and_next(ls);
        if (ls->current == '.')
        {
            save_and_next(ls);
            lexerror(ls, "ambiguous syntax (decimal point x string concatenation)", TK_NUMBER);
        }
    }
    while (is_digit(ls->current))
        save_and_next(ls);
    if (ls->current == 'e' || ls->current == 'E')
    {
        isfloat = true;
        save_and_next(ls);
        if (ls->current == '+' || ls->current == '-')
            save_and_next(ls);
        while (is_digit(ls->current))
            save_and_next(ls);
    }
    if (!luaO_str2d(buffer_text(ls), &seminfo->r))
        lexerror(ls, isfloat ? "malformed number" : "malformed integer", TK_NUMBER);
}

// A null seminfo means a comment, whose text is dropped. cont counts the inner `[[' still open, so
// `[[a[[b]]c]]' ends at the last pair and yields `a[[b]]c'.
static void read_long_string(LexState* ls, SemInfo* seminfo)
{
    int cont = 0;
    save_and_next(ls); // the second `['
    if (ls->current == '\n')
        inclinenumber(ls); // a first newline is dropped
    for (;;)
    {
        switch (ls->current)
        {
        case EOZ:
            lexerror(ls, seminfo ? "unfinished long string" : "unfinished long comment", TK_EOS);
        case '[':
            save_and_next(ls);
            if (ls->current == '[')
            {
                cont++;
                save_and_next(ls);
            }
            continue;
        case ']':
            save_and_next(ls);
            if (ls->current == ']')
            {
                if (cont == 0)
                {
                    save_and_next(ls);
                    // Two brackets at each end are cut off: `[[ab]]' fills 6 bytes, leaving length
                    // 2 from offset 2.
                    if (seminfo)
                        seminfo->ts = luaS_newlstr(ls->L, ls->buff->buffer + 2, ls->nbuff - 4);
                    return;
                }
                cont--;
                save_and_next(ls);
            }
            continue;
        case '\n':
            save(ls, '\n');
            inclinenumber(ls);
            if (!seminfo)
                ls->nbuff = 0; // comments need not be kept
            continue;
        default:
            if (seminfo)
                save_and_next(ls);
            else
                next(ls);
        }
    }
}

// Stores one character of a literal: a byte, or a 16-bit unit in a wide literal.
static void save_char(LexState* ls, int c, bool wide)
{
    if (wide)
    {
        save(ls, c & 0xFF);
        save(ls, (c >> 8) & 0xFF);
    }
    else
        save(ls, c & 0xFF);
}

// For messages about a wide literal, its units are shown by their low bytes.
[[noreturn]] static void literal_error(LexState* ls, const char* msg, bool wide, size_t start)
{
    if (wide)
    {
        size_t n = (ls->nbuff - start) / 2;
        // Packing in place works since the source index 2 * i is never behind the target i: the
        // units of `AB', 4 bytes, become 2.
        for (size_t i = 0; i < n; i++)
            ls->buff->buffer[start + i] = ls->buff->buffer[start + 2 * i];
        ls->nbuff = start + n;
    }
    lexerror(ls, msg, TK_STRING);
}

// Returns the value of an escape and leaves ls->current just after it, or returns EOZ when the
// input ends behind the backslash. start serves only the error message.
static int read_escape(LexState* ls, bool wide, size_t start)
{
    next(ls); // skip the backslash
    int c = ls->current;
    switch (c)
    {
    case 'a':
        c = '\a';
        break;
    case 'b':
        c = '\b';
        break;
    case 'f':
        c = '\f';
        break;
    case 'n':
        c = '\n';
        break;
    case 'r':
        c = '\r';
        break;
    case 't':
        c = '\t';
        break;
    case 'v':
        c = '\v';
        break;
    case '\n':
        inclinenumber(ls);
        return '\n';
    case EOZ:
        return EOZ; // nothing stored; the caller reports the unfinished string
    case 'x':
    {
        next(ls);
        // A narrow literal holds bytes and a wide one 16-bit units, hence 2 or 4 digits: `\x41'
        // gives 4 * 16 + 1 = 65.
        int maxdigits = wide ? 4 : 2;
        int v = 0, n = 0;
        while (n < maxdigits && hexvalue(ls->current) >= 0)
        {
            v = v * 16 + hexvalue(ls->current);
            next(ls);
            n++;
        }
        return n == 0 ? 'x' : v; // `\x' without digits stands for the letter
    }
    default:
        if (!is_digit(c))
            break;
        {
            // Up to three decimal digits: `\065' goes 0, 6, 65, while `\300' is refused, in wide
            // literals too.
            int v = 0, n = 0;
            do
            {
                v = 10 * v + (ls->current - '0');
                next(ls);
            } while (++n < 3 && is_digit(ls->current));
            if (v > 255)
                literal_error(ls, "escape sequence too large", wide, start);
            return v;
        }
    }
    next(ls);
    return c;
}

static void read_string(LexState* ls, int del, SemInfo* seminfo, bool wide)
{
    size_t start = ls->nbuff; // 0: a token starts with an empty buffer
    if (!wide)
        save_and_next(ls); // the delimiter is kept for messages
    else
        next(ls);
    while (ls->current != del)
    {
        switch (ls->current)
        {
        case EOZ:
            lexerror(ls, "unfinished string", TK_EOS);
        case '\n':
            literal_error(ls, "unfinished string", wide, start);
        case '\\':
        {
            int c = read_escape(ls, wide, start);
            // On EOZ the loop comes round with ls->current still EOZ and raises the error there.
            if (c != EOZ)
                save_char(ls, c, wide);
            break;
        }
        default:
            save_char(ls, ls->current, wide);
            next(ls);
        }
    }
    if (wide)
    {
        next(ls); // skip the closing delimiter
        // the units start the (allocated, so aligned) buffer, in the host's little-endian order
        size_t n = (ls->nbuff - start) / 2;
        seminfo->ts = luaS_newlwstr(ls->L, reinterpret_cast<const lua_WChar*>(ls->buff->buffer + start), n);
    }
    else
    {
        save_and_next(ls);
        seminfo->ts = luaS_newlstr(ls->L, ls->buff->buffer + 1, ls->nbuff - 2);
    }
}

// Returns a character code for a one-character token and a TK_ code otherwise; seminfo is set only
// for numbers, strings and names. The buffer is emptied on entry, not on return, so
// luaX_syntaxerror can still quote the token.
int luaX_lex(LexState* ls, SemInfo* seminfo)
{
    ls->nbuff = 0;
    for (;;)
    {
        switch (ls->current)
        {
        case '\n':
            inclinenumber(ls);
            continue;
        case '-':
            next(ls);
            if (ls->current != '-')
                return '-';
            next(ls);
            if (ls->current == '[')
            {
                next(ls);
                if (ls->current == '[')
                {
                    read_long_string(ls, nullptr);
                    ls->nbuff = 0;
                    continue;
                }
            }
            while (ls->current != '\n' && ls->current != EOZ)
                next(ls);
            ls->nbuff = 0;
            continue;
        case '[':
            next(ls);
            if (ls->current != '[')
                return '[';
            // read_long_string cuts two bytes from the front, so the first bracket, already
            // consumed, must be in the buffer.
            save(ls, '[');
            read_long_string(ls, seminfo);
            return TK_STRING;
        case '=':
            next(ls);
            if (ls->current != '=')
                return '=';
            next(ls);
            return TK_EQ;
        case '<':
            next(ls);
            if (ls->current == '=')
            {
                next(ls);
                return TK_LE;
            }
            if (ls->current == '<')
            {
                next(ls);
                return TK_SHL;
            }
            return '<';
        case '>':
            next(ls);
            if (ls->current == '=')
            {
                next(ls);
                return TK_GE;
            }
            if (ls->current == '>')
            {
                next(ls);
                return TK_SHR;
            }
            return '>';
        case '~':
            next(ls);
            if (ls->current != '=')
                return '~';
            next(ls);
            return TK_NE;
        case '"':
        case '\'':
            read_string(ls, ls->current, seminfo, false);
            return TK_STRING;
        case '.':
            next(ls);
            if (ls->current == '.')
            {
                next(ls);
                if (ls->current == '.')
                {
                    next(ls);
                    return TK_DOTS;
                }
                return TK_CONCAT;
            }
            if (!is_digit(ls->current))
                return '.';
            read_numeral(ls, true, seminfo);
            return TK_NUMBER;
        case EOZ:
            return TK_EOS;
        case ' ':
        case '\t':
        case '\r':
        case '\v':
        case '\f':
            next(ls);
            continue;
        default:
        {
            int c = ls->current;
            if (is_digit(c))
            {
                read_numeral(ls, false, seminfo);
                return TK_NUMBER;
            }
            if (is_alpha(c))
            {
                // Seeing whether a quote follows the L means consuming the L; if none does, it is
                // put in the buffer and the name goes on. Only a double quote counts: L'x' gives
                // the name L and then a string.
                if (c == 'L')
                {
                    next(ls);
                    if (ls->current == '"')
                    {
                        read_string(ls, '"', seminfo, true);
                        return TK_WSTRING;
                    }
                    save(ls, 'L');
                }
                while (is_alnum(ls->current))
                    save_and_next(ls);
                LString* ts = luaS_newlstr(ls->L, ls->buff->buffer, ls->nbuff);
                // Strings are interned, so a reserved word comes back as the very object luaX_init
                // marked: `while' has 22, and 22 - 1 + 257 = 278 is TK_WHILE.
                if (ts->reserved > 0)
                    return ts->reserved - 1 + FIRST_RESERVED;
                seminfo->ts = ts;
                return TK_NAME;
            }
            // Returned as it is, a unit from 257 up could be taken for a TK_ code.
            if (c >= 255)
                luaX_error(ls, "invalid wide char", luaO_pushfstring(ls->L, "char(%d)", c));
            if (c < 32 || c == 127)
                luaX_error(ls, "invalid control char", luaO_pushfstring(ls->L, "char(%d)", c));
            next(ls);
            return c;
        }
        }
    }
}
