// Calls and returns, stack growth, errors and recovery points, coroutines, and the
// protected parser.
#pragma once

#include "lua/state.h"
#include "lua/stream.h"

#define savestack(L, p) ((char*)(p) - (char*)L->stack)
#define restorestack(L, n) ((TObject*)((char*)L->stack + (n)))
#define saveci(L, p) ((char*)(p) - (char*)L->base_ci)
#define restoreci(L, n) ((CallInfo*)((char*)L->base_ci + (n)))

// Results of luaD_precall.
enum
{
    PCRLUA,  // a Lua frame is ready to run
    PCRC,    // a C function ran and its results are in place
    PCRYIELD // a C function yielded
};

typedef void (*Pfunc)(lua_State* L, void* ud);

void luaD_resetprotection(lua_State* L);
int luaD_protectedparser(lua_State* L, ZIO* z, int bin);
int luaD_precall(lua_State* L, StkId func, int nresults);
void luaD_call(lua_State* L, StkId func, int nResults);
int luaD_pcall(lua_State* L, Pfunc func, void* u, ptrdiff_t oldtop, ptrdiff_t ef);
void luaD_poscall(lua_State* L, int wanted, StkId firstResult);
void luaD_reallocCI(lua_State* L, int newsize);
void luaD_reallocstack(lua_State* L, int newsize);
void luaD_growstack(lua_State* L, int n);

[[noreturn]] void luaD_throw(lua_State* L, int errcode);
int luaD_rawrunprotected(lua_State* L, Pfunc f, void* ud);
