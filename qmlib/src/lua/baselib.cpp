// Base library (global functions) and the "coroutine" table.
#include "lua/lauxlib.h"
#include "lua/lualibs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// ---------------------------------------------------------------------------
// Text helpers

// Replaces the byte string at idx by a wide string of the same bytes. Used to
// join a position prefix to a wide error message: byte and wide strings never
// concatenate, so without it the message would turn into a concatenation error.
void WidenInPlace(lua_State* L, int idx)
{
    if (idx < 0 && idx > LUA_REGISTRYINDEX)
        idx = lua_gettop(L) + idx + 1;
    size_t n = lua_strlen(L, idx);
    const char* s = lua_tostring(L, idx);
    std::u16string w(n, u'\0');
    for (size_t i = 0; i < n; i++)
        w[i] = static_cast<unsigned char>(s[i]);
    lua_pushlwstring(L, w.data(), n);
    lua_replace(L, idx);
}

// Pushes the position of the code at `level` and joins it in front of the
// message on top, widening the prefix when the message is a wide string.
void PrefixPosition(lua_State* L, int level)
{
    bool wide = lua_type(L, -1) == LUA_TWSTRING;
    luaL_where(L, level);
    if (wide)
        WidenInPlace(L, -1);
    lua_insert(L, -2);
    lua_concat(L, 2);
}

// Writes UTF-16 text to standard output as UTF-8 (the byte stream cannot also
// take wide output); an unpaired surrogate comes out as U+FFFD.
void WriteWide(const lua_WChar* w, size_t n)
{
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; i++)
    {
        unsigned cp = w[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF)
        {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (w[i + 1] - 0xDC00u);
            i++;
        }
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD;
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else if (cp < 0x800)
        {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        else if (cp < 0x10000)
        {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// "table: %p" and friends for values without a text of their own.
void PushAddressText(lua_State* L, const char* kind, const void* p)
{
    char buff[64];
    std::snprintf(buff, sizeof buff, "%s: %p", kind, p);
    lua_pushstring(L, buff);
}

// Pushes the text tostring gives a value, leaving metafields aside; false for
// the values that have none (booleans are handled by the caller).
bool PushPlainText(lua_State* L, int idx)
{
    switch (lua_type(L, idx))
    {
    case LUA_TTABLE:
        PushAddressText(L, "table", lua_topointer(L, idx));
        return true;
    case LUA_TFUNCTION:
        PushAddressText(L, "function", lua_topointer(L, idx));
        return true;
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
        PushAddressText(L, "userdata", lua_touserdata(L, idx));
        return true;
    case LUA_TTHREAD:
        PushAddressText(L, "thread", lua_topointer(L, idx));
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Output and conversions

int Print(lua_State* L)
{
    int n = lua_gettop(L);
    lua_pushliteral(L, "towstring");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushliteral(L, "tostring");
    lua_gettable(L, LUA_GLOBALSINDEX);
    const int towstr = n + 1;
    const int tostr = n + 2;
    for (int i = 1; i <= n; i++)
    {
        bool wide = lua_type(L, i) == LUA_TWSTRING;
        lua_pushvalue(L, wide ? towstr : tostr);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        const lua_WChar* w = nullptr;
        const char* s = nullptr;
        if (wide)
            w = lua_towstring(L, -1);
        else
            s = lua_tostring(L, -1);
        if (!w && !s)
            return luaL_error(L, "`tostring' must return a string to `print'");
        if (i > 1)
            std::fputc('\t', stdout);
        if (w)
            WriteWide(w, lua_strlen(L, -1));
        else
            std::fwrite(s, 1, lua_strlen(L, -1), stdout);
        lua_pop(L, 1);
    }
    std::fputc('\n', stdout);
    return 0;
}

int ToString(lua_State* L)
{
    luaL_checkany(L, 1);
    if (luaL_callmeta(L, 1, "__tostring"))
        return 1;
    switch (lua_type(L, 1))
    {
    case LUA_TNUMBER:
        lua_pushstring(L, lua_tostring(L, 1));
        break;
    case LUA_TSTRING:
        lua_pushvalue(L, 1);
        break;
    case LUA_TBOOLEAN:
        lua_pushstring(L, lua_toboolean(L, 1) ? "true" : "false");
        break;
    case LUA_TNIL:
        lua_pushliteral(L, "nil");
        break;
    case LUA_TWSTRING:
    {
        // Each unit keeps its low byte, so the byte text of a wide string has the same length.
        size_t n = lua_strlen(L, 1);
        const lua_WChar* w = lua_towstring(L, 1);
        std::string s(n, '\0');
        for (size_t i = 0; i < n; i++)
            s[i] = static_cast<char>(w[i] & 0xFF);
        lua_pushlstring(L, s.data(), n);
        break;
    }
    default:
        PushPlainText(L, 1);
        break;
    }
    return 1;
}

int ToWString(lua_State* L)
{
    switch (lua_type(L, 1))
    {
    case LUA_TNIL:
        lua_pushliteral(L, "nil"); // a byte string, as the engine's scripts expect
        return 1;
    case LUA_TNUMBER:
        lua_pushvalue(L, 1);
        lua_towstring(L, -1);
        return 1;
    case LUA_TWSTRING:
        lua_pushvalue(L, 1);
        return 1;
    case LUA_TSTRING:
        break;
    case LUA_TTABLE:
    case LUA_TFUNCTION:
    case LUA_TUSERDATA:
    case LUA_TTHREAD:
        PushPlainText(L, 1);
        lua_replace(L, 1);
        break;
    default:
        return luaL_argerror(L, 1, "value expected");
    }
    // Bytes widen as signed 8-bit values (0xE9 gives 0xFFE9), so tostring's low
    // bytes give the original text back.
    size_t n = lua_strlen(L, 1);
    const char* s = lua_tostring(L, 1);
    std::u16string w(n, u'\0');
    for (size_t i = 0; i < n; i++)
        w[i] = static_cast<lua_WChar>(static_cast<signed char>(s[i]));
    lua_pushlwstring(L, w.data(), n);
    return 1;
}

// Reads an unsigned number in a base the way the C library's conversion does
// (white space, sign, "0x" for base 16), saturating at 32 bits. Returns the
// position after the digits, or null when there were none.
const char* ScanUnsigned(const char* s, int base, unsigned long& value)
{
    const char* p = s;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
    {
        int d = p[2];
        if ((d >= '0' && d <= '9') || (d >= 'a' && d <= 'f') || (d >= 'A' && d <= 'F'))
            p += 2;
    }
    unsigned long long v = 0;
    bool overflow = false;
    const char* start = p;
    for (;; p++)
    {
        int c = static_cast<unsigned char>(*p);
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'z' ? c - 'a' + 10
                : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                       : 99;
        if (d >= base)
            break;
        v = v * base + d;
        if (v > 0xFFFFFFFFull)
        {
            overflow = true;
            v = 0xFFFFFFFFull;
        }
    }
    if (p == start)
        return nullptr;
    if (overflow)
        value = 0xFFFFFFFFul;
    else
        value = static_cast<unsigned long>(negative ? (0x100000000ull - v) & 0xFFFFFFFFull : v);
    return p;
}

bool OnlySpaceLeft(const char* p)
{
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    return *p == '\0';
}

int ToNumber(lua_State* L)
{
    int base = LibOptInt(L, 2, 10);
    if (base == 10)
    {
        luaL_checkany(L, 1);
        if (lua_isnumber(L, 1))
        {
            lua_pushnumber(L, lua_tonumber(L, 1));
            return 1;
        }
    }
    else if (lua_type(L, 1) == LUA_TWSTRING)
    {
        size_t n;
        const lua_WChar* w = luaL_checklwstring(L, 1, &n);
        luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
        if (n <= 99)
        {
            char bytes[100];
            for (size_t i = 0; i < n; i++)
                bytes[i] = static_cast<char>(w[i] & 0xFF);
            bytes[n] = '\0';
            unsigned long value;
            const char* end = ScanUnsigned(bytes, base, value);
            // A unit 0 inside the text ends the scan as the zero byte would.
            if (end && OnlySpaceLeft(end) && static_cast<size_t>(end - bytes) <= n)
            {
                lua_pushnumber(L, static_cast<lua_Number>(value));
                return 1;
            }
        }
    }
    else
    {
        const char* s = luaL_checkstring(L, 1);
        luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
        unsigned long value;
        const char* end = ScanUnsigned(s, base, value);
        if (end && OnlySpaceLeft(end))
        {
            lua_pushnumber(L, static_cast<lua_Number>(value));
            return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

int Type(lua_State* L)
{
    luaL_checkany(L, 1);
    lua_pushstring(L, lua_typename(L, lua_type(L, 1)));
    return 1;
}

// ---------------------------------------------------------------------------
// Errors and protected calls

int Error(lua_State* L)
{
    int level = LibOptInt(L, 2, 1);
    luaL_checkany(L, 1);
    lua_settop(L, 1);
    if (lua_isstring(L, 1) && level > 0)
        PrefixPosition(L, level);
    return lua_error(L);
}

int Assert(lua_State* L)
{
    luaL_checkany(L, 1);
    if (!lua_toboolean(L, 1))
        return luaL_error(L, "%s", luaL_optstring(L, 2, "assertion failed!"));
    lua_settop(L, 1);
    return 1;
}

int PCall(lua_State* L)
{
    luaL_checkany(L, 1);
    int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    lua_pushboolean(L, status == 0);
    lua_insert(L, 1);
    return lua_gettop(L);
}

int XPCall(lua_State* L)
{
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_insert(L, 1); // the handler goes below the function
    int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    return lua_gettop(L);
}

// ---------------------------------------------------------------------------
// Metatables and environments

int GetMetatable(lua_State* L)
{
    luaL_checkany(L, 1);
    if (!lua_getmetatable(L, 1))
    {
        lua_pushnil(L);
        return 1;
    }
    luaL_getmetafield(L, 1, "__metatable");
    return 1;
}

int SetMetatable(lua_State* L)
{
    int t = lua_type(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
    if (luaL_getmetafield(L, 1, "__metatable"))
        luaL_error(L, "cannot change a protected metatable");
    lua_settop(L, 2);
    lua_setmetatable(L, 1);
    return 1;
}

// Pushes the function named by argument 1: a function itself, or the one running at a level.
void PushFunctionArg(lua_State* L)
{
    if (lua_isfunction(L, 1))
    {
        lua_pushvalue(L, 1);
        return;
    }
    int level = LibOptInt(L, 1, 1);
    luaL_argcheck(L, level >= 0, 1, "level must be non-negative");
    lua_Debug ar;
    if (lua_getstack(L, level, &ar) == 0)
        luaL_argerror(L, 1, "invalid level");
    lua_getinfo(L, "f", &ar);
    if (lua_isnil(L, -1))
        luaL_error(L, "no function environment for tail call at level %d", level);
}

// Pushes the environment of the function on top and its "__fenv" field; true when that field is set.
bool PushEnvironmentGuard(lua_State* L)
{
    lua_getfenv(L, -1);
    lua_pushliteral(L, "__fenv");
    lua_rawget(L, -2);
    return !lua_isnil(L, -1);
}

int GetFEnv(lua_State* L)
{
    PushFunctionArg(L);
    if (!PushEnvironmentGuard(L))
        lua_pop(L, 1); // no guard: answer the environment itself
    return 1;
}

int SetFEnv(lua_State* L)
{
    luaL_checktype(L, 2, LUA_TTABLE);
    PushFunctionArg(L);
    if (PushEnvironmentGuard(L))
        luaL_error(L, "`setfenv' cannot change a protected environment");
    lua_pop(L, 2);
    lua_pushvalue(L, 2);
    if (lua_isnumber(L, 1) && lua_tonumber(L, 1) == 0)
        lua_replace(L, LUA_GLOBALSINDEX); // level 0 is the running thread's globals
    else if (lua_setfenv(L, -2) == 0)
        luaL_error(L, "`setfenv' cannot change environment of given function");
    return 0;
}

// ---------------------------------------------------------------------------
// Raw access and traversal

int RawEqual(lua_State* L)
{
    luaL_checkany(L, 1);
    luaL_checkany(L, 2);
    lua_pushboolean(L, lua_rawequal(L, 1, 2));
    return 1;
}

int RawGet(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    lua_rawget(L, 1);
    return 1;
}

int RawSet(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    luaL_checkany(L, 3);
    lua_rawset(L, 1);
    return 1;
}

int Next(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2);
    if (lua_next(L, 1))
        return 2;
    lua_pushnil(L);
    return 1;
}

int Pairs(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushliteral(L, "next");
    lua_rawget(L, LUA_GLOBALSINDEX);
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}

// Called by a script it starts the loop (the global ipairs, the table, 0); called
// by the loop with a number it steps to the next index.
int IPairs(lua_State* L)
{
    lua_Number i = lua_tonumber(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    if (i == 0 && lua_isnone(L, 2))
    {
        lua_pushliteral(L, "ipairs");
        lua_rawget(L, LUA_GLOBALSINDEX);
        lua_pushvalue(L, 1);
        lua_pushnumber(L, 0);
        return 3;
    }
    i++;
    lua_pushnumber(L, i);
    lua_rawgeti(L, 1, static_cast<int>(i));
    return lua_isnil(L, -1) ? 0 : 2;
}

int Unpack(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    int n = luaL_getn(L, 1);
    luaL_checkstack(L, n, "table too big to unpack");
    for (int i = 1; i <= n; i++)
        lua_rawgeti(L, 1, i);
    return n;
}

// ---------------------------------------------------------------------------
// Collection

int CollectGarbage(lua_State* L)
{
    lua_setgcthreshold(L, LibOptInt(L, 1, 0));
    return 0;
}

int GcInfo(lua_State* L)
{
    lua_pushnumber(L, lua_getgccount(L));
    lua_pushnumber(L, lua_getgcthreshold(L));
    return 2;
}

// ---------------------------------------------------------------------------
// Loading

// The results of loadfile and loadstring: the function, or nil and the message.
int LoadResult(lua_State* L, int status)
{
    if (status == 0)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int LoadFile(lua_State* L)
{
    const char* fname = luaL_checkstring(L, 1);
    return LoadResult(L, luaL_loadfile(L, fname));
}

int LoadString(lua_State* L)
{
    size_t len;
    const char* s = luaL_checklstring(L, 1, &len);
    const char* chunkname = luaL_optstring(L, 2, s);
    return LoadResult(L, luaL_loadbuffer(L, s, len, chunkname));
}

int DoFile(lua_State* L)
{
    const char* fname = luaL_checkstring(L, 1);
    int n = lua_gettop(L);
    if (luaL_loadfile(L, fname) != 0)
        lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - n;
}

// Pushes the search path of require: the global LUA_PATH, the environment's, or the default.
void PushRequirePath(lua_State* L)
{
    lua_pushliteral(L, "LUA_PATH");
    lua_gettable(L, LUA_GLOBALSINDEX);
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)
    {
        lua_tostring(L, -1);
        return;
    }
    lua_pop(L, 1);
    const char* env = std::getenv("LUA_PATH");
    lua_pushstring(L, env ? env : "?;?.lua");
}

// Pushes the template starting at path (after one leading ";") and returns the
// rest of the path, or null when the path is used up.
const char* PushNextTemplate(lua_State* L, const char* path)
{
    if (*path == '\0')
        return nullptr;
    if (*path == ';')
        path++;
    const char* end = std::strchr(path, ';');
    if (!end)
        end = path + std::strlen(path);
    lua_pushlstring(L, path, static_cast<size_t>(end - path));
    return end;
}

// Replaces the template on top by the file name it gives for the module at index 1.
void ComposeName(lua_State* L)
{
    const char* tpl = lua_tostring(L, -1);
    int pieces = 1;
    for (const char* mark; (mark = std::strchr(tpl, '?')) != nullptr; tpl = mark + 1)
    {
        luaL_checkstack(L, 3, "too many marks in a path component");
        lua_pushlstring(L, tpl, static_cast<size_t>(mark - tpl));
        lua_pushvalue(L, 1);
        pieces += 2;
    }
    lua_pushstring(L, tpl);
    lua_concat(L, pieces);
    lua_remove(L, -2);
}

int Require(lua_State* L)
{
    luaL_checkstring(L, 1);
    lua_settop(L, 1);
    lua_pushliteral(L, "_LOADED");
    lua_gettable(L, LUA_GLOBALSINDEX); // 2: the loaded modules
    if (!lua_istable(L, 2))
        return luaL_error(L, "`_LOADED' is not a table");
    PushRequirePath(L); // 3: kept on the stack so its text stays valid
    lua_pushvalue(L, 1);
    lua_rawget(L, 2);
    if (lua_toboolean(L, -1))
        return 1;
    const char* path = lua_tostring(L, 3);
    int status = LUA_ERRFILE;
    while (status == LUA_ERRFILE)
    {
        lua_settop(L, 3);
        path = PushNextTemplate(L, path);
        if (!path)
            break;
        ComposeName(L);
        status = luaL_loadfile(L, lua_tostring(L, -1));
    }
    if (status == LUA_ERRFILE)
        return luaL_error(L, "could not load package `%s' from path `%s'", lua_tostring(L, 1),
                          lua_tostring(L, 3));
    if (status != 0)
    {
        const char* msg = lua_tostring(L, -1);
        return luaL_error(L, "error loading package `%s' (%s)", lua_tostring(L, 1), msg ? msg : "?");
    }
    // Stack: ..., file name, chunk. Run it with _REQUIREDNAME set to the module's name.
    lua_pushliteral(L, "_REQUIREDNAME");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_insert(L, -2);
    lua_pushliteral(L, "_REQUIREDNAME");
    lua_pushvalue(L, 1);
    lua_settable(L, LUA_GLOBALSINDEX);
    lua_call(L, 0, 1);
    lua_insert(L, -2);
    lua_pushliteral(L, "_REQUIREDNAME");
    lua_insert(L, -2);
    lua_settable(L, LUA_GLOBALSINDEX);
    if (lua_isnil(L, -1))
    {
        lua_pushboolean(L, 1);
        lua_replace(L, -2);
    }
    lua_pushvalue(L, 1);
    lua_pushvalue(L, -2);
    lua_rawset(L, 2);
    return 1;
}

// ---------------------------------------------------------------------------
// Proxies

int NewProxy(lua_State* L)
{
    lua_settop(L, 1);
    lua_newuserdata(L, 0);
    if (!lua_toboolean(L, 1))
        return 1; // keeps the per-type metatable of userdata
    if (lua_isboolean(L, 1))
    {
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_pushboolean(L, 1);
        lua_rawset(L, lua_upvalueindex(1)); // remember it as a proxy metatable
    }
    else
    {
        bool valid = false;
        if (lua_getmetatable(L, 1))
        {
            lua_rawget(L, lua_upvalueindex(1));
            valid = lua_toboolean(L, -1);
            lua_pop(L, 1);
        }
        luaL_argcheck(L, valid, 1, "boolean or proxy expected");
        lua_getmetatable(L, 1);
    }
    lua_setmetatable(L, 2);
    return 1;
}

// ---------------------------------------------------------------------------
// Coroutines

// Moves narg arguments into co and resumes it. Returns the number of results moved
// back, or -1 with the error value on top.
// Resumes co with the top narg values of L and moves its results (or its error value)
// onto L; with a status flag, the flag goes below them (true, or false for an error),
// so no value has to be moved a second time.
int ResumeWith(lua_State* L, lua_State* co, int narg, bool withStatus = false)
{
    if (!lua_checkstack(co, narg))
        luaL_error(L, "too many arguments to resume");
    lua_xmove(L, co, narg);
    int status = lua_resume(co, narg);
    if (status != 0)
    {
        if (withStatus)
            lua_pushboolean(L, 0);
        lua_xmove(co, L, 1);
        return -1;
    }
    int nres = lua_gettop(co);
    if (!lua_checkstack(L, nres))
        luaL_error(L, "too many results to resume");
    if (withStatus)
        lua_pushboolean(L, 1);
    lua_xmove(co, L, nres);
    return nres;
}

int CoCreate(lua_State* L)
{
    lua_State* co = lua_newthread(L);
    luaL_argcheck(L, lua_isfunction(L, 1) && !lua_iscfunction(L, 1), 1, "Lua function expected");
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    return 1;
}

int CoResume(lua_State* L)
{
    lua_State* co = lua_tothread(L, 1);
    luaL_argcheck(L, co, 1, "coroutine expected");
    int r = ResumeWith(L, co, lua_gettop(L) - 1, true);
    return r < 0 ? 2 : r + 1;
}

int CoWrapped(lua_State* L)
{
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    int r = ResumeWith(L, co, lua_gettop(L));
    if (r < 0)
    {
        if (lua_isstring(L, -1))
            PrefixPosition(L, 1);
        return lua_error(L);
    }
    return r;
}

int CoWrap(lua_State* L)
{
    CoCreate(L);
    lua_pushcclosure(L, CoWrapped, 1);
    return 1;
}

int CoYield(lua_State* L)
{
    return lua_yield(L, lua_gettop(L));
}

int CoStatus(lua_State* L)
{
    lua_State* co = lua_tothread(L, 1);
    luaL_argcheck(L, co, 1, "coroutine expected");
    if (L == co)
    {
        lua_pushliteral(L, "running");
        return 1;
    }
    lua_Debug ar;
    if (lua_getstack(co, 0, &ar) == 0 && lua_gettop(co) == 0)
        lua_pushliteral(L, "dead");
    else
        lua_pushliteral(L, "suspended");
    return 1;
}

const luaL_reg kBaseFunctions[] = {
    {"error", Error},
    {"getmetatable", GetMetatable},
    {"setmetatable", SetMetatable},
    {"getfenv", GetFEnv},
    {"setfenv", SetFEnv},
    {"next", Next},
    {"ipairs", IPairs},
    {"pairs", Pairs},
    {"print", Print},
    {"tonumber", ToNumber},
    {"tostring", ToString},
    {"towstring", ToWString},
    {"type", Type},
    {"assert", Assert},
    {"unpack", Unpack},
    {"rawequal", RawEqual},
    {"rawget", RawGet},
    {"rawset", RawSet},
    {"pcall", PCall},
    {"xpcall", XPCall},
    {"collectgarbage", CollectGarbage},
    {"gcinfo", GcInfo},
    {"loadfile", LoadFile},
    {"dofile", DoFile},
    {"loadstring", LoadString},
    {"require", Require},
    {nullptr, nullptr},
};

const luaL_reg kCoroutineFunctions[] = {
    {"create", CoCreate}, {"wrap", CoWrap},     {"resume", CoResume},
    {"yield", CoYield},   {"status", CoStatus}, {nullptr, nullptr},
};

// Registry names of the per-type metatables of types 1 to 9.
const char* const kTypeTableNames[] = {"_boolean",  "_lightuserdata", "_number", "_string", "_table",
                                       "_function", "_userdata",      "_thread", "_wstring"};
} // namespace

int luaopen_base(lua_State* L)
{
    lua_pushliteral(L, "_G");
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    luaL_openlib(L, nullptr, kBaseFunctions, 0);
    lua_pushliteral(L, "_VERSION");
    lua_pushliteral(L, LUA_VERSION);
    lua_rawset(L, -3);
    // newproxy remembers the metatables it made in a table with weak keys.
    lua_pushliteral(L, "newproxy");
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setmetatable(L, -2);
    lua_pushliteral(L, "__mode");
    lua_pushliteral(L, "k");
    lua_rawset(L, -3);
    lua_pushcclosure(L, NewProxy, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_rawset(L, LUA_GLOBALSINDEX); // _G
    luaL_openlib(L, LUA_COLIBNAME, kCoroutineFunctions, 0);
    lua_pop(L, 1);
    lua_pushliteral(L, "_LOADED");
    lua_newtable(L);
    lua_settable(L, LUA_GLOBALSINDEX);
    // A snapshot: a later replacement of a per-type table is not seen here.
    for (int t = 1; t <= 9; t++)
    {
        lua_pushstring(L, kTypeTableNames[t - 1]);
        lua_gettypemetatable(L, t);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    return 0;
}
