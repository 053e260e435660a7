// Listener of the game state: offered every store, asked on every read and for the
// four yes/no questions only handlers decide. Host handlers and plug-in modules
// derive from it; the game state owns the handlers it is given.
#pragma once

class TGameStateHandler
{
public:
    virtual ~TGameStateHandler() = default;
    // True takes the store: later handlers are not offered it.
    virtual bool HandleEvent(const char* key, const char* value) = 0;
    // May replace the value read under the key.
    virtual const char* GetValue(const char* key, const char* value)
    {
        (void)key;
        return value;
    }
    virtual bool QueryRestartMode() { return false; }
    virtual bool QueryJumpToMenu() { return false; }
    virtual bool QueryMuteGame() { return false; }
    virtual bool QueryPaused() { return false; }
};
