// Host modes chosen on the command line and their game-state handler. The handler
// connects the game to a portal's host page; the install operations add it.
#pragma once

#include "app/tgamestatehandler.h"

#include <cstdint>

class TVoskDrovelHandler : public TGameStateHandler
{
public:
    TVoskDrovelHandler();
    ~TVoskDrovelHandler() override;
    bool HandleEvent(const char* key, const char* value) override;
    bool QueryPaused() override;

private:
    bool mQox;
};

void InstallVoskHandler();
void InstallDrovelHandler();
void InstallQoxHandler();
bool IsVoskHostMode();
bool IsDrovelHostMode();
// Milliseconds the host page has held the game paused, in either host mode.
uint32_t GetHostPausedTime();
// The host page's pause: while it holds, the event loop idles and the engine
// clock stands still.
void HostPauseStart();
void HostPauseEnd();
bool IsHostPaused();
// A numbered command of the host page (the "windowmessage" value).
void HostCommand(int command);
// Sets the drovel host mode directly (the installers set it; tests too).
void SetDrovelHostMode(bool on);
