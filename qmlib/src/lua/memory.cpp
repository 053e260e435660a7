// The memory hook and the growth of the runtime's arrays.
#include "lua/memory.h"

#include "lua/calls.h"
#include "lua/debuginfo.h"
#include "lua/state.h"

#include <atomic>
#include <cstdlib>

static void* default_alloc(void*, void* block, size_t, size_t newsize, int, int)
{
    if (newsize == 0)
    {
        free(block);
        return nullptr;
    }
    return block ? realloc(block, newsize) : malloc(newsize);
}

// Process-wide: every state, every thread (particle systems run their own).
static std::atomic<unsigned long> refusals{0};

void luaM_noterefusal(void)
{
    refusals.fetch_add(1, std::memory_order_relaxed);
}

unsigned long lua_memoryrefusals(void)
{
    return refusals.load(std::memory_order_relaxed);
}

static lua_Alloc process_hook = default_alloc;
static void* process_ud = nullptr;

void lua_setallochook(lua_Alloc hook, void* ud)
{
    process_hook = hook ? hook : default_alloc;
    process_ud = hook ? ud : nullptr;
}

lua_Alloc lua_getallochook(void** ud)
{
    if (ud)
        *ud = process_ud;
    return process_hook;
}

void* luaM_growaux(lua_State* L, void* block, int* size, size_t size_elems, int limit, const char* errormsg)
{
    int newsize = (*size) * 2;
    if (newsize < MINSIZEARRAY)
        newsize = MINSIZEARRAY;
    else if (*size >= limit / 2)
    {
        if (*size < limit - MINSIZEARRAY)
            newsize = limit; // still have at least MINSIZEARRAY free places
        else
            luaG_runerror(L, errormsg);
    }
    void* newblock = luaM_realloc(L, block, size_t(*size) * size_elems, size_t(newsize) * size_elems);
    *size = newsize;
    return newblock;
}

void* luaM_realloc(lua_State* L, void* block, size_t oldsize, size_t size)
{
    global_State* g = G(L);
    if (size == 0)
    {
        if (block == nullptr)
            return nullptr;
        g->frealloc(g->ud, block, oldsize, 0, 0, L->alloctag);
        block = nullptr;
    }
    else if (size >= MAX_SIZET_BLOCK)
        luaG_runerror(L, "memory allocation error: block too big");
    else
    {
        block = g->frealloc(g->ud, block, oldsize, size, 0, L->alloctag);
        if (block == nullptr)
        {
            luaM_noterefusal();
            luaD_throw(L, LUA_ERRMEM);
        }
    }
    g->nblocks -= oldsize;
    g->nblocks += size;
    return block;
}
