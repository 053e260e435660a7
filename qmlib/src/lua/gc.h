// Stop-the-world mark-and-sweep collector.
#pragma once

#include "lua/state.h"

// Runs a collection through luaC_collectgarbage once nblocks has reached GCthreshold. Since that
// can happen wherever the macro is used, an object still needed must already be reachable from a
// root at that point.
#define luaC_checkGC(L)                                                                                      \
    {                                                                                                        \
        if (G(L)->nblocks >= G(L)->GCthreshold)                                                              \
            luaC_collectgarbage(L);                                                                          \
    }

size_t luaC_separateudata(lua_State* L);
void luaC_callGCTM(lua_State* L);
void luaC_sweep(lua_State* L, int all);
void luaC_collectgarbage(lua_State* L);
void luaC_link(lua_State* L, GCObject* o, lu_byte tt);
