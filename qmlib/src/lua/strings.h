// The string table: interned 8-bit and wide strings, and userdata creation.
#pragma once

#include "lua/object.h"

#include <cstring>

// Marks an object that the collector never frees (reserved words, event names).
#define FIXEDBIT 4
#define luaS_fix(s) ((s)->marked |= (1 << FIXEDBIT))

void luaS_resize(lua_State* L, int newsize);
LString* luaS_newlstr(lua_State* L, const char* str, size_t l);
LString* luaS_newlwstr(lua_State* L, const lua_WChar* str, size_t l);
inline LString* luaS_new(lua_State* L, const char* s)
{
    return luaS_newlstr(L, s, strlen(s));
}
#define luaS_newliteral(L, s) luaS_newlstr(L, "" s, (sizeof(s) / sizeof(char)) - 1)
Udata* luaS_newudata(lua_State* L, size_t s);
Udata* luaS_newboxed(lua_State* L, void* p);
void luaS_freeall(lua_State* L);
lu_int32 luaS_hashwide(const lua_WChar* str, size_t l);
