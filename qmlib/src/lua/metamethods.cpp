// Event names and metamethod lookup.
#include "lua/metamethods.h"

#include "lua/strings.h"
#include "lua/table.h"

const char* const luaT_typenames[] = {"nil",      "boolean",  "userdata", "number",  "string", "table",
                                      "function", "userdata", "thread",   "wstring", "proto",  "upval"};

void luaT_init(lua_State* L)
{
    static const char* const eventname[] = {"__index", "__newindex", "__gc",  "__mode",   "__eq",
                                            "__add",   "__sub",      "__mul", "__div",    "__pow",
                                            "__unm",   "__lt",       "__le",  "__concat", "__call"};
    for (int i = 0; i < TM_N; i++)
    {
        G(L)->tmname[i] = luaS_new(L, eventname[i]);
        luaS_fix(G(L)->tmname[i]);
    }
}

Table* luaT_metatable(lua_State* L, const TObject* o)
{
    switch (o->tt)
    {
    case LUA_TTABLE:
        return hvalue(o)->metatable;
    case LUA_TUSERDATA:
        return uvalue(o)->metatable;
    default:
    {
        const TObject* slot = &G(L)->typemt[o->tt];
        return ttistable(slot) ? hvalue(slot) : nullptr;
    }
    }
}

// Tables and userdata look the event up in their metatable; any other value answers
// its per-type slot itself.
const TObject* luaT_gettmbyobj(lua_State* L, const TObject* o, TMS event)
{
    Table* mt;
    switch (o->tt)
    {
    case LUA_TTABLE:
        mt = hvalue(o)->metatable;
        break;
    case LUA_TUSERDATA:
        mt = uvalue(o)->metatable;
        break;
    default:
        return &G(L)->typemt[o->tt];
    }
    return mt ? luaH_getstr(mt, G(L)->tmname[event]) : &luaO_nilobject;
}
