/*
 * Binds Lua globals to a screen's closures and unbinds them without disturbing anyone else's. Keep
 * stores each closure twice, as the global and in a wrapper, and Release compares the two to tell
 * whether the global is still this owner's.
 */
#include "game/screens/screenglobals.h"

#include "game/framework/scorewindowparts.h"
#include "lua/lua.h"
#include "ui/twindowscript.h"

namespace
{

int DoNothing(lua_State*)
{
    return 0;
}

} // namespace

lua_State* ScreenGlobals::State()
{
    TWindowScript* script = GameWindowScript();
    return script ? script->GetState() : nullptr;
}

void ScreenGlobals::Keep(lua_State* L, const char* name)
{
    // One state per owner: the kept closures live in its registry.
    if (mState && mState != L)
    {
        lua_pop(L, 1);
        return;
    }
    mState = L;
    lua_pushstring(L, name);
    // lua_settable pops the name and this copy, which leaves the original closure on top for the
    // wrapper.
    lua_pushvalue(L, -2);
    lua_settable(L, LUA_GLOBALSINDEX);
    mBound.push_back(Bound{TString(name), std::make_unique<TLuaObjectWrapper>(L)});
}

void ScreenGlobals::Release()
{
    for (Bound& b : mBound)
    {
        lua_pushstring(mState, b.name.CStr());
        lua_gettable(mState, LUA_GLOBALSINDEX);
        b.closure->Push();
        // Raw equality tests for the very same closure.
        const bool stillOurs = lua_rawequal(mState, -1, -2) != 0;
        lua_pop(mState, 2);
        if (stillOurs)
        {
            lua_pushstring(mState, b.name.CStr());
            lua_pushcfunction(mState, &DoNothing);
            lua_settable(mState, LUA_GLOBALSINDEX);
        }
    }
    mBound.clear();
    mState = nullptr;
}
