// Every block of the runtime comes from the process-wide memory hook through here.
#pragma once

#include "lua/object.h"

#define MEMERRMSG "not enough memory"
// Requests of this many bytes or more are refused outright.
#define MAX_SIZET_BLOCK 4294967293u
#define MINSIZEARRAY 4

void* luaM_realloc(lua_State* L, void* block, size_t oldsize, size_t size);
// Counts a block the memory hook (or a library's own buffer) was refused.
void luaM_noterefusal(void);
void* luaM_growaux(lua_State* L, void* block, int* size, size_t size_elem, int limit, const char* errormsg);

#define luaM_free(L, b, s) luaM_realloc(L, (b), (s), 0)
#define luaM_freelem(L, b) luaM_realloc(L, (b), sizeof(*(b)), 0)
#define luaM_freearray(L, b, n, t) luaM_realloc(L, (b), size_t(n) * sizeof(t), 0)
#define luaM_malloc(L, t) luaM_realloc(L, nullptr, 0, (t))
#define luaM_new(L, t) static_cast<t*>(luaM_malloc(L, sizeof(t)))
#define luaM_newvector(L, n, t) static_cast<t*>(luaM_malloc(L, size_t(n) * sizeof(t)))
#define luaM_growvector(L, v, nelems, size, t, limit, e)                                                     \
    if ((nelems) + 1 > (size))                                                                               \
    ((v) = static_cast<t*>(luaM_growaux(L, v, &(size), sizeof(t), limit, e)))
#define luaM_reallocvector(L, v, oldn, n, t)                                                                 \
    ((v) = static_cast<t*>(luaM_realloc(L, v, size_t(oldn) * sizeof(t), size_t(n) * sizeof(t))))
