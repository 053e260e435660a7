// The built-in chunks: dialect sources under lua/builtin/, compiled by the
// project's compiler at build time and embedded in the qmluabuiltin library.
#pragma once

#include "lua/lua.h"

#include <cstddef>

// The bytes of the compiled chunk with that chunk name, or null when there is none.
const char* FindBuiltinChunk(const char* name, std::size_t* size);

// Runs the chunk with lua_dobuffer under its chunk name and returns its status
// (failures go to "_ALERT" or the standard error stream); LUA_ERRFILE, with
// nothing run or pushed, when no chunk has that name.
int RunBuiltinChunk(lua_State* L, const char* name);
