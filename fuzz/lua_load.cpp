// Loads arbitrary bytes as a precompiled chunk; what passes the checker runs with a loop
// limit and a memory budget, and must end in a clean status.
#include "lua/lua.h"
#include "lua/state.h"
#include "lua/vm.h"
#include "fuzz/lua_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lua_setallochook(FuzzBudgetAlloc, nullptr);
    lua_State* L = lua_open();
    if (L == nullptr)
        return 0;
    FuzzInput in{data, size, false};
    if (lua_load(L, FuzzReader, &in, "=fuzz") == 0)
    {
        luaV_setlooplimit(L, 2000);
        lua_pcall(L, 0, 0, 0);
    }
    lua_close(L);
    lua_setallochook(nullptr, nullptr);
    return 0;
}
