// Handles that keep a script value alive from native code: the value lives in the
// script registry under the handle's own address for as long as the handle lives,
// so a value held only by a handle is collected once the handle is deleted.
#pragma once

#include "base/tstring.h"
#include "base/tvec.h"

#include <memory>

struct lua_State;

// Puts the stack top back where it was when the guard was made.
class TLuaStackGuard
{
public:
    explicit TLuaStackGuard(lua_State* L);
    ~TLuaStackGuard();
    TLuaStackGuard(const TLuaStackGuard&) = delete;
    TLuaStackGuard& operator=(const TLuaStackGuard&) = delete;

private:
    lua_State* mState;
    int mTop;
};

class TLuaObjectWrapper
{
public:
    // Takes the value on top of the stack into the registry and pops it; callers
    // that still need the value push a copy first. The handle then works on the
    // state's main thread (GetState), also when made inside a coroutine, which
    // may end before the handle does.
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

// A value expected to be a function.
class TLuaFunction : public TLuaObjectWrapper
{
public:
    explicit TLuaFunction(lua_State* L) : TLuaObjectWrapper(L) {}

    // Calls the function without arguments in protected mode, errors going to
    // "_ALERT"; a value that is not a function is ignored. The stack is left as
    // it was.
    void Call() const;
};

// A value expected to be a table, with typed readers of its fields. Fields by
// name are read with metamethods; numeric keys are script numbers. A value that
// cannot be indexed reads as holding nothing.
class TLuaTable : public TLuaObjectWrapper
{
public:
    explicit TLuaTable(lua_State* L) : TLuaObjectWrapper(L) {}

    // Push table[key] and return true, or push nothing and return false when it is nil.
    bool PushField(const char* name) const;
    bool PushIndex(int index) const;

    TString GetString(const char* name, const TString& def = TString()) const;
    TString GetStringAt(int index, const TString& def = TString()) const;
    double GetNumber(const char* name, double def = 0) const;
    double GetNumberAt(int index, double def = 0) const;
    // Script truth: false only for nil and false.
    bool GetBool(const char* name, bool def = false) const;
    // New handles for the caller; null unless the field holds a table.
    std::unique_ptr<TLuaTable> GetTable(const char* name) const;
    std::unique_ptr<TLuaTable> GetTableAt(int index) const;
    // The sub-table at index read as numbers 1 to 4, each missing element taking
    // the matching component of the default; the default when there is no table.
    TVec4 GetVec4At(int index, const TVec4& def) const;
    // The engine's table length: the field "n" when it is a number, else the
    // largest positive integer key holding a value.
    int GetCount() const;

private:
    // Pushes the field (nil when the table cannot be indexed) and tells whether it is non-nil.
    bool PushKey(const char* name, int index) const;
};

// A script message object kept from native code.
class TLuaMessage : public TLuaObjectWrapper
{
public:
    explicit TLuaMessage(lua_State* L) : TLuaObjectWrapper(L) {}
};

// A coroutine kept alive from native code.
class TLuaThread
{
public:
    // Makes a new coroutine of the state and keeps it in a registry handle.
    explicit TLuaThread(lua_State* L);
    virtual ~TLuaThread();
    TLuaThread(const TLuaThread&) = delete;
    TLuaThread& operator=(const TLuaThread&) = delete;

    lua_State* GetState() const { return mThreadState; }

private:
    TLuaObjectWrapper* mWrapper;
    lua_State* mThreadState;
};
