// Precompiled chunks: writing a prototype and loading one back with every check.
#pragma once

#include "lua/state.h"
#include "lua/stream.h"

#define LUA_SIGNATURE "\033Lua"
#define VERSION 0x50
#define TEST_NUMBER 3.14159265358979323846E7

Proto* luaU_undump(lua_State* L, ZIO* Z, Mbuffer* buff);
void luaU_dump(lua_State* L, const Proto* Main, lua_Chunkwriter w, void* data);
