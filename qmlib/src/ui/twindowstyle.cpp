#include "ui/twindowstyle.h"

#include "lua/lua.h"
#include "ui/tluabinding.h"
#include "ui/tluaobject.h"
#include "ui/tscript.h"

namespace
{

// With the table to search on top: looks the key up in it (with metamethods; in
// the globals when the value is not a table) and, when absent, in the default
// style and its parents. Found: the value is pushed above the table. Not
// found: the stack is as before.
bool FindValue(lua_State* L, const char* key, bool topLevel)
{
    if (lua_istable(L, -1))
    {
        lua_pushstring(L, key);
        lua_gettable(L, -2);
    }
    else
    {
        lua_pushstring(L, key);
        lua_gettable(L, LUA_GLOBALSINDEX);
    }
    if (!lua_isnil(L, -1))
        return true;
    lua_pop(L, 1);

    if (topLevel)
    {
        lua_pushstring(L, "gCurrentDefaultStyle");
        lua_gettable(L, LUA_GLOBALSINDEX);
    }
    else
    {
        lua_pushstring(L, "parent");
        lua_gettable(L, -2);
    }
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        return false;
    }
    if (FindValue(L, key, false))
    {
        lua_remove(L, -2);
        return true;
    }
    lua_pop(L, 1);
    return false;
}

} // namespace

bool TWindowStyle::PushValue(const char* key) const
{
    lua_State* L = mTable->GetState();
    mTable->Push();
    if (FindValue(L, key, true))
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
