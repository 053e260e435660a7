// The running game's key/value store. Every store is offered to the game-state
// handlers, every read passes through them, and the four yes/no questions are theirs
// to answer; the key "mute" silences and restores the master volume.
#pragma once

#include "base/tstring.h"

#include <cstdint>

class TGameStateHandler;
struct lua_State;

class TGameState
{
public:
    // The singleton; the first call while the platform exists creates it.
    static TGameState* Get();
    // Appends a handler; the game state owns it from then on.
    static void AddHandler(TGameStateHandler* handler);

    virtual ~TGameState();
    TGameState(const TGameState&) = delete;
    TGameState& operator=(const TGameState&) = delete;

    void SetState(const TString& key, const TString& value);
    void SetState(const TString& key, int32_t value);
    TString GetState(const TString& key);

    bool QueryPaused();
    bool QueryMuteGame();
    bool QueryRestartMode();
    bool QueryJumpToMenu();

    // Registers "GetState", "_SetState", "QueryMuteGame", "QueryRestartMode" and
    // "QueryJumpToMenu" on a script state (the constructor does so on the window script's).
    void RegisterScriptGlobals(lua_State* L);

private:
    TGameState();

    int LuaGetState(lua_State* L);
    int LuaSetState(lua_State* L);
    int LuaQueryMuteGame(lua_State* L);
    int LuaQueryRestartMode(lua_State* L);
    int LuaQueryJumpToMenu(lua_State* L);

    struct Record
    {
        TStringMap values;
        float savedMasterVolume = 0.0f;
    };
    Record* mRecord;
};
