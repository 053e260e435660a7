/*
 * Saves script globals as wrapped values and writes them back in reverse order, on request or on
 * destruction, so the script state has to outlive a keeper that still holds something.
 */
#include "ui/treplacedglobals.h"

#include "lua/lua.h"

TReplacedGlobals::~TReplacedGlobals()
{
    Restore();
}

void TReplacedGlobals::Keep(lua_State* L, const char* name)
{
    if (!L || !name)
        return;
    // One state per keeper: the values live in that state's registry.
    if (mState && mState != L)
        return;
    for (const Kept& k : mKept)
        if (k.name == name)
            return;
    mState = L;
    lua_pushstring(L, name);
    lua_gettable(L, LUA_GLOBALSINDEX);
    mKept.push_back(Kept{TString(name), std::make_unique<TLuaObjectWrapper>(L)});
}

void TReplacedGlobals::Restore()
{
    while (!mKept.empty())
    {
        Kept& k = mKept.back();
        lua_pushstring(mState, k.name.CStr());
        k.value->Push();
        lua_settable(mState, LUA_GLOBALSINDEX);
        mKept.pop_back();
    }
    // With the state forgotten, the keeper can next be used on a different one.
    mState = nullptr;
}
