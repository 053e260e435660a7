// The virtual machine and the generic value operations.
#pragma once

#include "lua/state.h"

#define tostring(L, o) ((ttisstring(o)) || (luaV_tostring(L, o)))
#define tonumber(o, n) (ttisnumber(o) || (((o) = luaV_tonumber(o, n)) != nullptr))
#define equalobj(L, o1, o2) (((o1)->tt == (o2)->tt) && luaV_equalObj(L, o1, o2))

int luaV_lessthan(lua_State* L, const TObject* l, const TObject* r);
int luaV_equalObj(lua_State* L, const TObject* t1, const TObject* t2);
const TObject* luaV_tonumber(const TObject* obj, TObject* n);
int luaV_tostring(lua_State* L, StkId obj);
int luaV_towstring(lua_State* L, StkId obj);
const TObject* luaV_gettable(lua_State* L, const TObject* t, TObject* key, int loop);
void luaV_settable(lua_State* L, const TObject* t, TObject* key, StkId val);
void luaV_execute(lua_State* L);
void luaV_concat(lua_State* L, int total, int last);
// Makes loops fail after n more backward steps (0: no limit); for running untrusted chunks.
void luaV_setlooplimit(lua_State* L, lu_int32 n);
