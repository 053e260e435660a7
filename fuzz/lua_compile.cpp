// Compiles arbitrary text as a script source; every outcome must be a clean status.
#include "fuzz/lua_fuzz.h"
#include "lua/lua.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0 && data[0] == 27)
        return 0; // binary chunks have their own target
    lua_State* L = lua_open();
    if (L == nullptr)
        return 0;
    FuzzInput in{data, size, false};
    lua_load(L, FuzzReader, &in, "=fuzz");
    lua_close(L);
    return 0;
}
