// Shared pieces of the script fuzz targets: a reader that hands the whole input
// to the loader in one piece, and an allocator with a memory budget.
#pragma once

#include "lua/lua.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

struct FuzzInput
{
    const uint8_t* data;
    size_t size;
    bool done;
};

inline const char* FuzzReader(lua_State*, void* ud, size_t* size)
{
    FuzzInput* in = static_cast<FuzzInput*>(ud);
    if (in->done || in->size == 0)
    {
        *size = 0;
        return nullptr;
    }
    in->done = true;
    *size = in->size;
    return reinterpret_cast<const char*>(in->data);
}

// Refuses to hold more than 64 MB, so hostile sizes and runaway programs fail
// as memory errors.
inline size_t fuzzHeld = 0;
inline void* FuzzBudgetAlloc(void*, void* block, size_t oldsize, size_t newsize, int, int)
{
    if (newsize == 0)
    {
        fuzzHeld -= oldsize;
        free(block);
        return nullptr;
    }
    if (fuzzHeld - oldsize + newsize > (64u << 20))
        return nullptr;
    void* p = realloc(block, newsize);
    if (p)
        fuzzHeld = fuzzHeld - oldsize + newsize;
    return p;
}
