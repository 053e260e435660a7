// Closures, prototypes and upvalues.
#pragma once

#include "lua/object.h"

Proto* luaF_newproto(lua_State* L);
Closure* luaF_newCclosure(lua_State* L, int nelems);
Closure* luaF_newLclosure(lua_State* L, int nelems, TObject* gt);
UpVal* luaF_findupval(lua_State* L, StkId level);
// Has to run before the stack slots from level upwards are reused, or closures would see the new
// contents through their open upvalues.
void luaF_close(lua_State* L, StkId level);
void luaF_freeproto(lua_State* L, Proto* f);
void luaF_freeclosure(lua_State* L, Closure* c);
const char* luaF_getlocalname(const Proto* func, int local_number, int pc);
