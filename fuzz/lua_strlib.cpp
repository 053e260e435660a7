// Runs the string library's format, pack and unpack on hostile input: the
// first byte splits the rest into a format and the data, which go to
// string.unpack, string.format (with the data as every argument) and
// string.pack (with the values unpack read). Each must end in a clean status.
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "lua/lualibs.h"

#include <cstddef>
#include <cstdint>

namespace
{
// Calls string.<name> on the stack's arguments, protected; drops whatever it left.
void CallString(lua_State* L, const char* name, int nargs)
{
    lua_pushliteral(L, "string");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushstring(L, name);
    lua_gettable(L, -2);
    lua_remove(L, -2);
    lua_insert(L, -(nargs + 1));
    lua_pcall(L, nargs, LUA_MULTRET, 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t split = data[0] < size - 1 ? data[0] : size - 1;
    const char* fmt = reinterpret_cast<const char*>(data + 1);
    const char* bytes = fmt + split;
    size_t nbytes = size - 1 - split;

    lua_State* L = lua_open();
    luaopen_base(L);
    luaopen_string(L);
    lua_settop(L, 0);

    // unpack(data, format): its results, without the position, feed pack.
    lua_pushlstring(L, bytes, nbytes);
    lua_pushlstring(L, fmt, split);
    CallString(L, "unpack", 2);
    int results = lua_gettop(L);
    if (results >= 1 && lua_type(L, 1) == LUA_TNUMBER)
    {
        lua_remove(L, 1);
        lua_pushlstring(L, fmt, split);
        lua_insert(L, 1);
        CallString(L, "pack", results);
    }
    lua_settop(L, 0);

    // format(format, data, data, ...) and with numbers.
    lua_pushlstring(L, fmt, split);
    for (int i = 0; i < 8; i++)
        lua_pushlstring(L, bytes, nbytes);
    CallString(L, "format", 9);
    lua_settop(L, 0);
    lua_pushlstring(L, fmt, split);
    for (int i = 0; i < 8; i++)
        lua_pushnumber(L, static_cast<double>(nbytes) * (i - 3.5) * 1e30 / (i + 1));
    CallString(L, "format", 9);
    lua_settop(L, 0);

    lua_close(L);
    return 0;
}
