// qmlua: runs a script source or a precompiled chunk with the base, coroutine,
// string, table and math libraries, printing to standard output.
//
//   qmlua script [arguments...]
//
// The arguments reach the script as the global table "arg" (arg[0] is the
// script's name). The exit status is 0 on success and 1 when the script fails
// to load or run; the message goes to standard error.
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "lua/lualibs.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
bool ReadWholeFile(const char* path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void ReportError(lua_State* L)
{
    const char* msg = lua_tostring(L, -1);
    if (msg)
        std::fprintf(stderr, "qmlua: %s\n", msg);
    else
        std::fprintf(stderr, "qmlua: (error object is a %s value)\n", lua_typename(L, lua_type(L, -1)));
    lua_pop(L, 1);
}

void OpenLibraries(lua_State* L)
{
    const lua_CFunction openers[] = {luaopen_base, luaopen_string, luaopen_table, luaopen_math};
    for (lua_CFunction open : openers)
    {
        open(L);
        lua_settop(L, 0);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: qmlua script [arguments...]\n");
        return 2;
    }
    std::string chunk;
    if (!ReadWholeFile(argv[1], chunk))
    {
        std::fprintf(stderr, "qmlua: cannot read %s\n", argv[1]);
        return 1;
    }
    lua_State* L = lua_open();
    OpenLibraries(L);

    lua_newtable(L);
    for (int i = 1; i < argc; i++)
    {
        lua_pushstring(L, argv[i]);
        lua_rawseti(L, -2, i - 1);
    }
    lua_pushliteral(L, "n");
    lua_pushnumber(L, argc - 2);
    lua_rawset(L, -3);
    lua_pushliteral(L, "arg");
    lua_insert(L, -2);
    lua_settable(L, LUA_GLOBALSINDEX);

    // Sources and chunks load alike: a first byte of 27 marks a chunk.
    std::string chunkname = std::string("@") + argv[1];
    int status = luaL_loadbuffer(L, chunk.data(), chunk.size(), chunkname.c_str());
    if (status == 0)
        status = lua_pcall(L, 0, 0, 0);
    if (status != 0)
        ReportError(L);
    std::fflush(stdout);
    lua_close(L);
    return status == 0 ? 0 : 1;
}
