#include "ui/tluaobject.h"

#include "lua/lua.h"

TLuaObjectWrapper::TLuaObjectWrapper(lua_State* L) : mState(L)
{
    lua_pushlightuserdata(L, this);
    lua_insert(L, -2);
    lua_settable(L, LUA_REGISTRYINDEX);
}

TLuaObjectWrapper::~TLuaObjectWrapper()
{
    lua_pushlightuserdata(mState, this);
    lua_pushnil(mState);
    lua_settable(mState, LUA_REGISTRYINDEX);
}

void TLuaObjectWrapper::Push() const
{
    lua_pushlightuserdata(mState, const_cast<TLuaObjectWrapper*>(this));
    lua_gettable(mState, LUA_REGISTRYINDEX);
}

TLuaThread::TLuaThread(lua_State* L)
{
    mThreadState = lua_newthread(L);
    mWrapper = new TLuaObjectWrapper(L);
}

TLuaThread::~TLuaThread()
{
    delete mWrapper;
}
