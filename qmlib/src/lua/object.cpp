// Number scanning and printing, chunk names and formatted pushes.
#include "lua/object.h"

#include "lua/state.h"
#include "lua/strings.h"
#include "lua/vm.h"

#include <charconv>
#include <cmath>
#include <cstring>

const TObject luaO_nilobject = {LUA_TNIL, {nullptr}};

int luaO_int2fb(unsigned int x)
{
    int e = 0;
    while (x >= 8)
    {
        x = (x + 1) >> 1;
        e++;
    }
    return (e << 3) | int(x);
}

int luaO_log2(unsigned int x)
{
    int l = -1;
    while (x)
    {
        x >>= 1;
        l++;
    }
    return l;
}

int luaO_rawequalObj(const TObject* t1, const TObject* t2)
{
    if (t1->tt != t2->tt)
        return 0;
    switch (t1->tt)
    {
    case LUA_TNIL:
        return 1;
    case LUA_TNUMBER:
        return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN:
        return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA:
        return pvalue(t1) == pvalue(t2);
    default:
        return gcvalue(t1) == gcvalue(t2);
    }
}

static bool isspace_ascii(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
static bool isdigit_ascii(int c)
{
    return c >= '0' && c <= '9';
}

// Decimal numbers only, whatever the locale: blanks, sign, digits, point, exponent, blanks.
bool luaO_str2d(const char* s, lua_Number* result)
{
    while (isspace_ascii((unsigned char)*s))
        s++;
    const char* start = s;
    if (*s == '+' || *s == '-')
        s++;
    const char* digits = s;
    int ndigits = 0;
    while (isdigit_ascii(*s))
        s++, ndigits++;
    if (*s == '.')
    {
        s++;
        while (isdigit_ascii(*s))
            s++, ndigits++;
    }
    if (ndigits == 0)
        return false;
    if (*s == 'e' || *s == 'E')
    {
        const char* e = s + 1;
        if (*e == '+' || *e == '-')
            e++;
        if (isdigit_ascii(*e))
        {
            while (isdigit_ascii(*e))
                e++;
            s = e;
        }
    }
    const char* end = s;
    while (isspace_ascii((unsigned char)*s))
        s++;
    if (*s != '\0')
        return false;
    double v = 0;
    auto r = std::from_chars(digits, end, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range)
    {
        // from_chars refuses to round; decide between zero and infinity by the exponent sign.
        const char* e = digits;
        while (e < end && *e != 'e' && *e != 'E')
            e++;
        bool small = (e < end && e[1] == '-');
        v = small ? 0.0 : HUGE_VAL;
    }
    else if (r.ptr != end)
        return false;
    *result = (*start == '-') ? -v : v;
    return true;
}

static int hexdigit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Lenient scanner of wide text: no leading blanks, hex with binary exponents, trailing blanks.
bool luaO_wstr2d(const lua_WChar* s, lua_Number* result)
{
    const lua_WChar* p = s;
    bool neg = false, hex = false;
    double value = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
    {
        hex = true;
        p += 2;
        for (int d; (d = hexdigit(*p)) >= 0; p++)
            value = value * 16 + d;
        if (*p == '.')
        {
            p++;
            double scale = 1.0 / 16;
            for (int d; (d = hexdigit(*p)) >= 0; p++, scale /= 16)
                value += d * scale;
        }
    }
    else
    {
        if (*p == '+' || *p == '-')
            neg = (*p++ == '-');
        for (; isdigit_ascii(*p); p++)
            value = value * 10 + (*p - '0');
        if (*p == '.')
        {
            p++;
            double scale = 0.1;
            for (; isdigit_ascii(*p); p++, scale /= 10)
                value += (*p - '0') * scale;
        }
    }
    int expchar = hex ? 'p' : 'e';
    if (*p == expchar || *p == expchar - 32)
    {
        p++;
        bool eneg = false;
        if (*p == '+' || *p == '-')
            eneg = (*p++ == '-');
        uint32_t e = 0;
        for (; isdigit_ascii(*p); p++)
            e = e * 10 + uint32_t(*p - '0');
        if (e != 0)
        {
            double f = std::pow(hex ? 2.0 : 10.0, double(e));
            value = eneg ? value / f : value * f;
        }
    }
    if (p == s)
        return false;
    while (*p < 256 && isspace_ascii(*p))
        p++;
    if (*p != 0)
        return false;
    *result = neg ? -value : value;
    return true;
}

int luaO_num2str(lua_Number n, char* buff)
{
    // Whole numbers below 10^14 print as their digits under "%.14g"; they are the most
    // common by far (counters, keys, indices) and an integer conversion is much cheaper.
    // Negative zero keeps its sign through the general conversion.
    if (n > -1e14 && n < 1e14)
    {
        long long i = static_cast<long long>(n);
        if (static_cast<lua_Number>(i) == n && (i != 0 || !std::signbit(n)))
        {
            auto r = std::to_chars(buff, buff + 31, i);
            *r.ptr = '\0';
            return int(r.ptr - buff);
        }
    }
    auto r = std::to_chars(buff, buff + 31, n, std::chars_format::general, 14);
    *r.ptr = '\0';
    return int(r.ptr - buff);
}

static void pushstr(lua_State* L, const char* str)
{
    setsvalue(L->top, luaS_new(L, str));
    incr_top(L);
}

// Formats %s %c %d %f %% by pushing the pieces and joining them.
const char* luaO_pushvfstring(lua_State* L, const char* fmt, va_list argp)
{
    int n = 1;
    pushstr(L, "");
    for (;;)
    {
        const char* e = strchr(fmt, '%');
        if (e == nullptr)
            break;
        setsvalue(L->top, luaS_newlstr(L, fmt, size_t(e - fmt)));
        incr_top(L);
        switch (e[1])
        {
        case 's':
        {
            const char* s = va_arg(argp, char*);
            pushstr(L, s ? s : "(null)");
            break;
        }
        case 'c':
        {
            char buff[2] = {char(va_arg(argp, int)), '\0'};
            pushstr(L, buff);
            break;
        }
        case 'd':
            setnvalue(L->top, lua_Number(va_arg(argp, int)));
            incr_top(L);
            break;
        case 'f':
            setnvalue(L->top, lua_Number(va_arg(argp, double)));
            incr_top(L);
            break;
        case '%':
            pushstr(L, "%");
            break;
        default:
        {
            char buff[3] = {'%', e[1], '\0'};
            pushstr(L, buff);
            break;
        }
        }
        n += 2;
        fmt = e + 2;
    }
    pushstr(L, fmt);
    luaV_concat(L, n + 1, int(L->top - L->base) - 1);
    L->top -= n;
    return svalue(L->top - 1);
}

const char* luaO_pushfstring(lua_State* L, const char* fmt, ...)
{
    va_list argp;
    va_start(argp, fmt);
    const char* msg = luaO_pushvfstring(L, fmt, argp);
    va_end(argp);
    return msg;
}

// "=name" as is, "@file" cut from the front, anything else as [string "first line..."].
void luaO_chunkid(char* out, const char* source, int bufflen)
{
    if (*source == '=')
    {
        strncpy(out, source + 1, size_t(bufflen));
        out[bufflen - 1] = '\0';
        return;
    }
    if (*source == '@')
    {
        source++;
        int room = bufflen - 8; // room for " `...' "
        int l = int(strlen(source));
        out[0] = '\0';
        if (l > room)
        {
            source += l - room;
            strcpy(out, "...");
        }
        strcat(out, source);
        return;
    }
    int len = int(strcspn(source, "\n"));
    int room = bufflen - 17; // room for " [string \"...\"] "
    if (len > room)
        len = room;
    strcpy(out, "[string \"");
    if (source[len] != '\0')
    {
        strncat(out, source, size_t(len));
        strcat(out, "...");
    }
    else
        strcat(out, source);
    strcat(out, "\"]");
}
