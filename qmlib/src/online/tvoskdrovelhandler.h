// The portal handler: turns the game-state writes a host page cares about into
// call texts, answers the game's questions about the host mode and the replay
// button, and answers the four queries from the host state.
#pragma once

#include "app/tgamestatehandler.h"

#include <string>

class TVoskDrovelHandler : public TGameStateHandler
{
public:
    TVoskDrovelHandler();
    ~TVoskDrovelHandler() override;
    bool HandleEvent(const char* key, const char* value) override;
    const char* GetValue(const char* key, const char* value) override;
    bool QueryRestartMode() override;
    bool QueryJumpToMenu() override;
    bool QueryMuteGame() override;
    bool QueryPaused() override;

private:
    bool mQox;
    // Each handler answers in its own text, so a second portal handler reading
    // the first one's answer never writes over the text it reads.
    std::string mAnswer;
};
