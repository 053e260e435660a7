#include "app/tgamestate.h"

#include "app/tgamestatehandler.h"
#include "app/tplatform.h"
#include "base/tvalues.h"
#include "ui/tscript.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"
#include "lua/lua.h"
#include "sound/tsoundmanager.h"

#include <vector>

namespace
{

TGameState* gInstance = nullptr;
std::vector<TGameStateHandler*> gHandlers;

TSoundManager* SoundManager()
{
    TPlatform* platform = TPlatform::Get();
    return platform ? platform->GetSoundManager() : nullptr;
}

// A missing or nil argument, or one that is neither a string nor a number, reads as "".
TString ArgString(lua_State* L, int index)
{
    const char* s = lua_tostring(L, index);
    return TString(s ? s : "");
}

// The binding record of a global: the object and the operation it calls, held as
// the closure's one upvalue.
struct TGameStateBinding
{
    TGameState* object;
    int (TGameState::*operation)(lua_State*);
};

} // namespace

// Called through the closure's upvalue; declared a friend-free static helper so that
// the private operations stay private.
struct TGameStateBindingCall
{
    static int Call(lua_State* L)
    {
        auto* b = static_cast<TGameStateBinding*>(lua_touserdata(L, lua_upvalueindex(1)));
        if (!b || !b->object)
            return 0;
        return (b->object->*(b->operation))(L);
    }
};

TGameState* TGameState::Get()
{
    if (!gInstance && TPlatform::Get())
        gInstance = new TGameState;
    return gInstance;
}

void TGameState::AddHandler(TGameStateHandler* handler)
{
    gHandlers.push_back(handler);
}

TGameState::TGameState() : mRecord(new Record)
{
    gInstance = this;
    TWindowManager* wm = TWindowManager::Get();
    TWindowScript* script = wm ? wm->GetWindowScript() : nullptr;
    if (script && script->GetState())
        RegisterScriptGlobals(script->GetState());
}

TGameState::~TGameState()
{
    for (TGameStateHandler* h : gHandlers)
        delete h;
    gHandlers.clear();
    delete mRecord;
    if (gInstance == this)
        gInstance = nullptr;
}

void TGameState::SetState(const TString& key, const TString& value)
{
    TString k = key;
    TString v = value;
    // "++name" stores the current value of "name" plus one, whatever was given.
    // A counter restored from a save may already stand at the top of the
    // range; there it stays.
    if (k.At(0) == '+' && k.At(1) == '+')
    {
        k = k.Substr(2);
        v = TString::Format("%d", ClampToInt(int64_t(GetState(k).ToInt()) + 1));
    }

    static const TString kMute("mute");
    bool isMute = k == kMute;
    int oldMute = 0;
    if (isMute)
    {
        auto it = mRecord->values.find(k);
        oldMute = it != mRecord->values.end() ? it->second.ToInt() : 0;
    }

    mRecord->values[k] = v;

    // A handler may remove itself from play but never from the list, so a copy of
    // the list is not needed; stop at the first that takes the store.
    for (size_t i = 0; i < gHandlers.size(); ++i)
    {
        if (gHandlers[i] && gHandlers[i]->HandleEvent(k.CStr(), v.CStr()))
            return;
    }

    if (!isMute)
        return;
    int newMute = v.ToInt();
    TSoundManager* sound = SoundManager();
    if (!sound)
        return;
    if (oldMute == 0 && newMute != 0)
    {
        mRecord->savedMasterVolume = sound->GetGroupVolume(-1);
        sound->SetMasterVolume(0.0f);
    }
    else if (oldMute != 0 && newMute == 0)
    {
        sound->SetMasterVolume(mRecord->savedMasterVolume);
        mRecord->savedMasterVolume = 0.0f;
    }
}

void TGameState::SetState(const TString& key, int32_t value)
{
    SetState(key, TString::Format("%d", value));
}

TString TGameState::GetState(const TString& key)
{
    auto it = mRecord->values.find(key);
    TString value = it != mRecord->values.end() ? it->second : TString();
    for (size_t i = 0; i < gHandlers.size(); ++i)
    {
        if (!gHandlers[i])
            continue;
        const char* next = gHandlers[i]->GetValue(key.CStr(), value.CStr());
        // A handler that answers with the text it was given keeps the value as it is.
        if (next != value.CStr())
            value = TString(next);
    }
    return value;
}

bool TGameState::QueryPaused()
{
    for (TGameStateHandler* h : gHandlers)
        if (h && h->QueryPaused())
            return true;
    return false;
}

bool TGameState::QueryMuteGame()
{
    for (TGameStateHandler* h : gHandlers)
        if (h && h->QueryMuteGame())
            return true;
    return GetState("mute").ToInt() != 0;
}

bool TGameState::QueryRestartMode()
{
    for (TGameStateHandler* h : gHandlers)
        if (h && h->QueryRestartMode())
            return true;
    return false;
}

bool TGameState::QueryJumpToMenu()
{
    for (TGameStateHandler* h : gHandlers)
        if (h && h->QueryJumpToMenu())
            return true;
    return false;
}

int TGameState::LuaGetState(lua_State* L)
{
    TString value = GetState(ArgString(L, 1));
    lua_pushstring(L, value.CStr());
    return 1;
}

int TGameState::LuaSetState(lua_State* L)
{
    TGameState* state = Get();
    if (state)
        state->SetState(ArgString(L, 1), ArgString(L, 2));
    return 0;
}

int TGameState::LuaQueryMuteGame(lua_State* L)
{
    lua_pushboolean(L, QueryMuteGame());
    return 1;
}

int TGameState::LuaQueryRestartMode(lua_State* L)
{
    lua_pushboolean(L, QueryRestartMode());
    return 1;
}

int TGameState::LuaQueryJumpToMenu(lua_State* L)
{
    lua_pushboolean(L, QueryJumpToMenu());
    return 1;
}

void TGameState::RegisterScriptGlobals(lua_State* L)
{
    struct Global
    {
        const char* name;
        int (TGameState::*operation)(lua_State*);
    };
    static const Global kGlobals[] = {
        {"GetState", &TGameState::LuaGetState},
        {"_SetState", &TGameState::LuaSetState},
        {"QueryMuteGame", &TGameState::LuaQueryMuteGame},
        {"QueryRestartMode", &TGameState::LuaQueryRestartMode},
        {"QueryJumpToMenu", &TGameState::LuaQueryJumpToMenu},
    };
    for (const Global& g : kGlobals)
    {
        lua_pushstring(L, g.name);
        auto* b = static_cast<TGameStateBinding*>(lua_newuserdata(L, sizeof(TGameStateBinding)));
        b->object = this;
        b->operation = g.operation;
        lua_pushcclosure(L, &TGameStateBindingCall::Call, 1);
        lua_settable(L, LUA_GLOBALSINDEX);
    }
}
