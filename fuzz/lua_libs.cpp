// Runs arbitrary input as a script file with the libraries the game's script
// hosts open (base, string, table): the input is a file that luaL_loadfile
// reads through the engine's file layer, text or precompiled as its first
// byte says, and what loads runs with a loop limit and a memory budget. The
// script can reach the file again through dofile, loadfile and require.
#include <cstdio>

#include "files/assetindex.h"
#include "fuzz/lua_fuzz.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "lua/lualibs.h"
#include "lua/vm.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // print writes to standard output; the fuzzer reports on standard error.
    if (!freopen("/dev/null", "w", stdout))
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    RegisterMemoryFile("fuzz.lua", data, static_cast<unsigned long>(size));
    lua_setallochook(FuzzBudgetAlloc, nullptr);
    lua_State* L = lua_open();
    if (L != nullptr)
    {
        for (lua_CFunction open : {luaopen_base, luaopen_string, luaopen_table})
        {
            open(L);
            lua_settop(L, 0);
        }
        if (luaL_loadfile(L, "fuzz.lua") == 0)
        {
            luaV_setlooplimit(L, 5000);
            lua_pcall(L, 0, 0, 0);
        }
        lua_close(L);
    }
    lua_setallochook(nullptr, nullptr);
    RegisterMemoryFile("fuzz.lua", nullptr, 0);
    return 0;
}
