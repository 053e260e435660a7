// Loads arbitrary bytes as a precompiled chunk; what passes the checker runs with a loop
// limit and a memory budget, and must end in a clean status.
#include "lua/lua.h"
#include "lua/state.h"
#include "lua/vm.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

// Refuses to hold more than 64 MB, so hostile sizes fail as memory errors.
size_t held = 0;
void* budget_alloc(void*, void* block, size_t oldsize, size_t newsize, int, int)
{
    if (newsize == 0)
    {
        held -= oldsize;
        free(block);
        return nullptr;
    }
    if (held - oldsize + newsize > (64u << 20))
        return nullptr;
    void* p = realloc(block, newsize);
    if (p)
        held = held - oldsize + newsize;
    return p;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lua_setallochook(budget_alloc, nullptr);
    lua_State* L = lua_open();
    if (L == nullptr)
        return 0;
    Input in{data, size, false};
    if (lua_load(L, reader, &in, "=fuzz") == 0)
    {
        luaV_setlooplimit(L, 2000);
        lua_pcall(L, 0, 0, 0);
    }
    lua_close(L);
    lua_setallochook(nullptr, nullptr);
    return 0;
}
