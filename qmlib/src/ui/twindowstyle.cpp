#include "ui/twindowstyle.h"

#include "base/log.h"
#include "lua/lua.h"
#include "ui/tluabinding.h"
#include "ui/tluaobject.h"
#include "ui/tscript.h"

#include <algorithm>
#include <vector>

namespace
{

// Looks the key up in the table on top (with metamethods; among the globals
// when the value there is not a table). Found: the value is pushed.
bool LookUp(lua_State* L, const char* key, int where)
{
    lua_pushstring(L, key);
    lua_gettable(L, where);
    if (!lua_isnil(L, -1))
        return true;
    lua_pop(L, 1);
    return false;
}

// With the table to search on top: looks the key up in it and, when absent,
// in the default style and along its "parent" chain. Found: the value is
// pushed above the table. Not found: the stack is as before. A chain that
// comes back to a table it has passed (a style appended to itself) ends the
// lookup, or it would never end.
bool FindValue(lua_State* L, const char* key)
{
    if (LookUp(L, key, lua_istable(L, -1) ? lua_gettop(L) : LUA_GLOBALSINDEX))
        return true;

    lua_pushstring(L, "gCurrentDefaultStyle");
    lua_gettable(L, LUA_GLOBALSINDEX);
    std::vector<const void*> passed;
    while (lua_istable(L, -1))
    {
        const void* table = lua_topointer(L, -1);
        if (std::find(passed.begin(), passed.end(), table) != passed.end())
        {
            WriteLog("Window style: the \"parent\" chain of the default style loops; '%s' not found", key);
            break;
        }
        passed.push_back(table);
        if (LookUp(L, key, lua_gettop(L)))
        {
            lua_remove(L, -2);
            return true;
        }
        lua_pushstring(L, "parent");
        lua_gettable(L, -2);
        lua_remove(L, -2);
    }
    lua_pop(L, 1);
    return false;
}

} // namespace

bool TWindowStyle::PushValue(const char* key) const
{
    lua_State* L = mTable->GetState();
    mTable->Push();
    if (FindValue(L, key))
    {
        lua_remove(L, -2);
        return true;
    }
    lua_pop(L, 1);
    return false;
}

double TWindowStyle::GetNumber(const char* key, double def) const
{
    lua_State* L = mTable->GetState();
    TLuaStackGuard guard(L);
    return PushValue(key) ? TScript::PopNumber(L) : def;
}

int TWindowStyle::GetInt(const char* key, int def) const
{
    lua_State* L = mTable->GetState();
    TLuaStackGuard guard(L);
    return PushValue(key) ? LuaNumberToInt(TScript::PopNumber(L)) : def;
}

TString TWindowStyle::GetString(const char* key, const TString& def) const
{
    lua_State* L = mTable->GetState();
    TLuaStackGuard guard(L);
    return PushValue(key) ? TScript::PopString(L) : def;
}

bool TWindowStyle::GetBool(const char* key, bool def) const
{
    lua_State* L = mTable->GetState();
    TLuaStackGuard guard(L);
    return PushValue(key) ? TScript::PopBool(L) : def;
}

TVec4 TWindowStyle::GetColor(const char* key, const TVec4& def) const
{
    lua_State* L = mTable->GetState();
    TLuaStackGuard guard(L);
    if (!PushValue(key) || !lua_istable(L, -1))
        return def;
    return TScript::PopColor(L);
}

std::unique_ptr<TLuaTable> TWindowStyle::GetTable(const char* key) const
{
    lua_State* L = mTable->GetState();
    TLuaStackGuard guard(L);
    return PushValue(key) ? std::make_unique<TLuaTable>(L) : nullptr;
}

std::unique_ptr<TLuaFunction> TWindowStyle::GetFunction(const char* key) const
{
    lua_State* L = mTable->GetState();
    TLuaStackGuard guard(L);
    return PushValue(key) ? std::make_unique<TLuaFunction>(L) : nullptr;
}
