// Handles that keep a script value alive from native code: the value lives in the
// script registry under the handle's own address for as long as the handle lives.
#pragma once

struct lua_State;

class TLuaObjectWrapper
{
public:
    // Takes the value on top of the stack into the registry and pops it.
    explicit TLuaObjectWrapper(lua_State* L);
    virtual ~TLuaObjectWrapper();
    TLuaObjectWrapper(const TLuaObjectWrapper&) = delete;
    TLuaObjectWrapper& operator=(const TLuaObjectWrapper&) = delete;

    // Pushes the held value.
    void Push() const;
    lua_State* GetState() const { return mState; }

private:
    lua_State* mState;
};

// A coroutine kept alive from native code.
class TLuaThread
{
public:
    explicit TLuaThread(lua_State* L);
    virtual ~TLuaThread();
    TLuaThread(const TLuaThread&) = delete;
    TLuaThread& operator=(const TLuaThread&) = delete;

    lua_State* GetState() const { return mThreadState; }

private:
    TLuaObjectWrapper* mWrapper;
    lua_State* mThreadState;
};
