// The native functions of an animated sprite's script state: each a C closure
// whose upvalue holds the sprite and the member it calls. Numbers arrive as
// integers truncated toward zero.
#include <cmath>
#include <cstdint>
#include <limits>

#include "app/tplatform.h"
#include "lua/lua.h"
#include "lua/state.h"
#include "render/scriptrelease.h"
#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"
#include "ui/tscript.h"

namespace
{

using TNative = int (TAnimatedSprite::*)(lua_State*);

struct TNativeBinding
{
    TAnimatedSprite* sprite;
    TNative op;
};

int CallNative(lua_State* L)
{
    auto* binding = static_cast<TNativeBinding*>(lua_touserdata(L, lua_upvalueindex(1)));
    TNativeCallScope scope;
    return (binding->sprite->*binding->op)(L);
}

// Truncated toward zero; values an int cannot hold saturate, NaN reads 0.
int32_t ArgInt(lua_State* L, int index)
{
    const double value = lua_tonumber(L, index);
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

TString ArgString(lua_State* L, int index)
{
    const char* text = lua_tostring(L, index);
    return TString(text ? text : "");
}

// A coroutine with no C call active under the running function can yield.
bool CanYield(lua_State* L)
{
    return L->nCcalls == 0 && L->ci != L->base_ci && !((L->ci - 1)->state & CI_C);
}

} // namespace

void TAnimatedSprite::RegisterNatives(lua_State* L)
{
    static const struct
    {
        const char* name;
        TNative op;
    } kNatives[] = {
        {"SetCurrentFrame", &TAnimatedSprite::LuaSetCurrentFrame},
        {"WaitLuaNextFrame", &TAnimatedSprite::LuaWaitLuaNextFrame},
        {"Die", &TAnimatedSprite::LuaDie},
        {"Pause", &TAnimatedSprite::LuaPause},
        {"IsPlaying", &TAnimatedSprite::LuaIsPlaying},
        {"Load", &TAnimatedSprite::LuaLoad},
        {"GetScript", &TAnimatedSprite::LuaGetScript},
        {"SetAlpha", &TAnimatedSprite::LuaSetAlpha},
        {"SetLayer", &TAnimatedSprite::LuaSetLayer},
        {"RemoveSprite", &TAnimatedSprite::LuaRemoveSprite},
        {"Random", &TAnimatedSprite::LuaRandom},
    };
    for (const auto& native : kNatives)
    {
        lua_pushstring(L, native.name);
        auto* binding = static_cast<TNativeBinding*>(lua_newuserdata(L, sizeof(TNativeBinding)));
        binding->sprite = this;
        binding->op = native.op;
        lua_pushcclosure(L, CallNative, 1);
        lua_settable(L, LUA_GLOBALSINDEX);
    }
}

int TAnimatedSprite::LuaSetCurrentFrame(lua_State* L)
{
    SetCurrentFrame(ArgInt(L, 1));
    return 0;
}

int TAnimatedSprite::LuaWaitLuaNextFrame(lua_State* L)
{
    if (TScript* thread = mState->mThread.mCurrent)
    {
        if (lua_gettop(L) == 1)
        {
            // Every delay from now, without catching up on missed ones.
            thread->Schedule(static_cast<uint32_t>(ArgInt(L, 1)), true, true, false);
        }
        else
        {
            // Sleeps until Pause(false) wakes it.
            thread->Kill();
        }
    }
    if (!CanYield(L))
        return 0;
    return lua_yield(L, 0);
}

int TAnimatedSprite::LuaDie(lua_State*)
{
    mState->StopScripts();
    return 0;
}

int TAnimatedSprite::LuaPause(lua_State* L)
{
    Pause(lua_toboolean(L, 1) != 0, ArgInt(L, 2));
    return 0;
}

int TAnimatedSprite::LuaIsPlaying(lua_State* L)
{
    lua_pushboolean(L, IsPlaying(ArgInt(L, 1)));
    return 1;
}

int TAnimatedSprite::LuaLoad(lua_State* L)
{
    mState->mTexture = TAnimatedTexture::Get(ArgString(L, 1), ArgString(L, 2), ArgString(L, 3));
    lua_pushboolean(L, mState->mTexture != nullptr);
    return 1;
}

int TAnimatedSprite::LuaGetScript(lua_State* L)
{
    const TString text = mState->mTexture ? mState->mTexture->GetScriptText() : TString();
    lua_pushlstring(L, text.CStr(), static_cast<size_t>(text.Length()));
    return 1;
}

int TAnimatedSprite::LuaSetAlpha(lua_State* L)
{
    SetAlpha(static_cast<float>(lua_tonumber(L, 1)));
    return 0;
}

int TAnimatedSprite::LuaSetLayer(lua_State* L)
{
    SetLayer(ArgInt(L, 1));
    return 0;
}

int TAnimatedSprite::LuaRemoveSprite(lua_State*)
{
    if (!mParent)
        return 0;
    // The parent's list may hold the last reference: the sprite (and the
    // script running now) live on until the script returned to the engine.
    std::shared_ptr<TSprite> self = weak_from_this().lock();
    if (!self)
        return 0;
    mParent->RemoveChild(self);
    ReleaseSpriteLater(std::move(self));
    return 0;
}

int TAnimatedSprite::LuaRandom(lua_State* L)
{
    const uint32_t a = static_cast<uint32_t>(ArgInt(L, 1));
    const uint32_t b = static_cast<uint32_t>(ArgInt(L, 2));
    const uint32_t range = b - a;
    TPlatform* platform = TPlatform::Get();
    // Equal bounds leave no range to draw from: the bound itself.
    const uint32_t r = range != 0 && platform ? platform->Random() % range : 0;
    lua_pushnumber(L, static_cast<lua_Number>(a + r));
    return 1;
}
