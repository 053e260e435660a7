/*
 * Keeps Lua values reachable from C++ and reads them back through the Lua stack. A handle stores
 * its value in the registry under its own address, and Push brings it back when it is needed. The
 * typed field readers go through PushKey, which leaves exactly one value on the stack, and a
 * TLuaStackGuard made before that push drops it after the result has been built.
 */
#include "ui/tluaobject.h"

#include "lua/lua.h"
#include "lua/state.h"

TLuaStackGuard::TLuaStackGuard(lua_State* L) : mState(L), mTop(lua_gettop(L)) {}

TLuaStackGuard::~TLuaStackGuard()
{
    lua_settop(mState, mTop);
}

// The registry is shared by every thread of a state; the handle works on the
// main thread, which lives as long as the state, so a handle made inside a
// coroutine (a command run by the window script) outlives the coroutine.
TLuaObjectWrapper::TLuaObjectWrapper(lua_State* L) : mState(G(L)->mainthread)
{
    lua_pushlightuserdata(L, this);
    // lua_settable wants the value on top and its key beneath, so the address is moved under the
    // value; both are popped.
    lua_insert(L, -2);
    lua_settable(L, LUA_REGISTRYINDEX);
}

TLuaObjectWrapper::~TLuaObjectWrapper()
{
    // This needs an open Lua state, so handles must be deleted before the state is closed.
    lua_pushlightuserdata(mState, this);
    lua_pushnil(mState);
    lua_settable(mState, LUA_REGISTRYINDEX);
}

void TLuaObjectWrapper::Push() const
{
    lua_pushlightuserdata(mState, const_cast<TLuaObjectWrapper*>(this));
    lua_gettable(mState, LUA_REGISTRYINDEX);
}

void TLuaFunction::Call() const
{
    lua_State* L = GetState();
    TLuaStackGuard guard(L);
    // The error handler goes on first: with no arguments it sits right below the function, at -2,
    // where lua_pcall is told to find it.
    lua_pushstring(L, "_ALERT");
    lua_gettable(L, LUA_GLOBALSINDEX);
    Push();
    if (!lua_isfunction(L, -1))
        return;
    lua_pcall(L, 0, 1, -2);
}

// A null name selects the numeric key. Success and failure both leave one value, so the readers
// can look at -1 without testing the result.
bool TLuaTable::PushKey(const char* name, int index) const
{
    lua_State* L = GetState();
    Push();
    int type = lua_type(L, -1);
    if (type != LUA_TTABLE && type != LUA_TUSERDATA)
    {
        lua_pop(L, 1);
        lua_pushnil(L);
        return false;
    }
    if (name)
        lua_pushstring(L, name);
    else
        lua_pushnumber(L, index);
    lua_gettable(L, -2);
    lua_remove(L, -2);
    return !lua_isnil(L, -1);
}

bool TLuaTable::PushField(const char* name) const
{
    if (PushKey(name, 0))
        return true;
    lua_pop(GetState(), 1);
    return false;
}

bool TLuaTable::PushIndex(int index) const
{
    if (PushKey(nullptr, index))
        return true;
    lua_pop(GetState(), 1);
    return false;
}

namespace
{

TString ReadString(lua_State* L, const TString& def)
{
    // lua_isstring also accepts numbers, so a field holding 12 reads as "12". The conversion
    // changes the stack copy, not the table's field.
    if (!lua_isstring(L, -1))
        return def;
    return TString(lua_tostring(L, -1), static_cast<int>(lua_strlen(L, -1)));
}

double ReadNumber(lua_State* L, double def)
{
    return lua_isnumber(L, -1) ? lua_tonumber(L, -1) : def;
}

} // namespace

TString TLuaTable::GetString(const char* name, const TString& def) const
{
    TLuaStackGuard guard(GetState());
    PushKey(name, 0);
    return ReadString(GetState(), def);
}

TString TLuaTable::GetStringAt(int index, const TString& def) const
{
    TLuaStackGuard guard(GetState());
    PushKey(nullptr, index);
    return ReadString(GetState(), def);
}

double TLuaTable::GetNumber(const char* name, double def) const
{
    TLuaStackGuard guard(GetState());
    PushKey(name, 0);
    return ReadNumber(GetState(), def);
}

double TLuaTable::GetNumberAt(int index, double def) const
{
    TLuaStackGuard guard(GetState());
    PushKey(nullptr, index);
    return ReadNumber(GetState(), def);
}

bool TLuaTable::GetBool(const char* name, bool def) const
{
    TLuaStackGuard guard(GetState());
    // A stored false is not nil, so it is read as false; only a nil field gives the default.
    if (!PushKey(name, 0))
        return def;
    return lua_toboolean(GetState(), -1) != 0;
}

std::unique_ptr<TLuaTable> TLuaTable::GetTable(const char* name) const
{
    lua_State* L = GetState();
    TLuaStackGuard guard(L);
    PushKey(name, 0);
    return lua_istable(L, -1) ? std::make_unique<TLuaTable>(L) : nullptr;
}

std::unique_ptr<TLuaTable> TLuaTable::GetTableAt(int index) const
{
    lua_State* L = GetState();
    TLuaStackGuard guard(L);
    PushKey(nullptr, index);
    return lua_istable(L, -1) ? std::make_unique<TLuaTable>(L) : nullptr;
}

TVec4 TLuaTable::GetVec4At(int index, const TVec4& def) const
{
    lua_State* L = GetState();
    TLuaStackGuard guard(L);
    PushKey(nullptr, index);
    if (!lua_istable(L, -1))
        return def;
    // Starting from the default lets gaps keep it: {1, 0.5} with default (0, 0, 0, 1) gives (1,
    // 0.5, 0, 1).
    float out[4] = {def.x, def.y, def.z, def.w};
    for (int i = 0; i < 4; ++i)
    {
        lua_pushnumber(L, i + 1);
        lua_gettable(L, -2);
        if (lua_isnumber(L, -1))
            out[i] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    return TVec4(out[0], out[1], out[2], out[3]);
}

int TLuaTable::GetCount() const
{
    lua_State* L = GetState();
    TLuaStackGuard guard(L);
    Push();
    return lua_istable(L, -1) ? lua_getn(L, -1) : 0;
}

TLuaThread::TLuaThread(lua_State* L)
{
    mThreadState = lua_newthread(L);
    // lua_newthread leaves the coroutine on the stack of L; the wrapper pops it into the registry,
    // without which it could be collected while mThreadState still points to it.
    mWrapper = new TLuaObjectWrapper(L);
}

TLuaThread::~TLuaThread()
{
    delete mWrapper;
}
