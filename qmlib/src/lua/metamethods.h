// Metamethod lookup, with per-type metatables standing in for values without their own.
#pragma once

#include "lua/state.h"
#include "lua/table.h"

// Remembers absent events in the table's flags, so the common case costs one test.
inline const TObject* luaT_gettm(Table* events, TMS event, LString* ename)
{
    const TObject* tm = luaH_getstr(events, ename);
    if (ttisnil(tm))
    {
        if (event <= TM_EQ)
            events->flags |= lu_byte(1u << event);
        return nullptr;
    }
    return tm;
}

const TObject* luaT_gettmbyobj(lua_State* L, const TObject* o, TMS event);
// The metatable of a table or userdata, or the per-type table of any other value (null for nil).
Table* luaT_metatable(lua_State* L, const TObject* o);
void luaT_init(lua_State* L);

extern const char* const luaT_typenames[];

#define fasttm(l, et, e)                                                                                     \
    ((et) == nullptr ? nullptr : ((et)->flags & (1u << (e))) ? nullptr : luaT_gettm(et, e, G(l)->tmname[e]))
