// Compiles arbitrary text as a script source; every outcome must be a clean status.
#include "lua/lua.h"

#include <cstddef>
#include <cstdint>

namespace
{
struct Input
{
    const uint8_t* data;
    size_t size;
    bool done;
};

const char* reader(lua_State*, void* ud, size_t* size)
{
    Input* in = static_cast<Input*>(ud);
    if (in->done || in->size == 0)
    {
        *size = 0;
        return nullptr;
    }
    in->done = true;
    *size = in->size;
    return reinterpret_cast<const char*>(in->data);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0 && data[0] == 27)
        return 0; // binary chunks have their own target
    lua_State* L = lua_open();
    if (L == nullptr)
        return 0;
    Input in{data, size, false};
    lua_load(L, reader, &in, "=fuzz");
    lua_close(L);
    return 0;
}
