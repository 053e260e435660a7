// The script globals a screen binds to itself. A screen registers its
// handlers as closures bound to the instance; the scripts that call them (a
// button's command, the pause screen, a stale coroutine) may outlive the
// screen, so when the owner goes every global that still holds one of its
// closures is replaced by a function that does nothing. A global that a later
// instance has bound again for itself is left alone.
#pragma once

#include <memory>
#include <vector>

#include "base/tstring.h"
#include "ui/tluabinding.h"
#include "ui/tluaobject.h"

struct lua_State;

class ScreenGlobals
{
public:
    ScreenGlobals() = default;
    ~ScreenGlobals() { Release(); }
    ScreenGlobals(const ScreenGlobals&) = delete;
    ScreenGlobals& operator=(const ScreenGlobals&) = delete;

    // Sets the global to a closure calling the member function on the object,
    // on the game's window script; nothing without one.
    template <class C, class M> void Bind(const char* name, C* object, M method)
    {
        lua_State* L = State();
        if (!L)
            return;
        PushLuaMember(L, object, method);
        Keep(L, name);
    }
    // Every global still bound here becomes a function that does nothing.
    void Release();

private:
    static lua_State* State();
    // Takes the closure on top of the stack: sets it as the global and keeps it.
    void Keep(lua_State* L, const char* name);

    struct Bound
    {
        TString name;
        std::unique_ptr<TLuaObjectWrapper> closure;
    };
    lua_State* mState = nullptr;
    std::vector<Bound> mBound;
};
