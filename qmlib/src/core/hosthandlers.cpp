/*
 * Registers event handlers with the game state for the host modes and keeps the flags that tell
 * which mode is on.
 */
#include "core/hosthandlers.h"

#include "core/tgamestate.h"

namespace
{
bool gVoskMode = false;
bool gDrovelMode = false;
uint32_t gHostPausedTime = 0;
} // namespace

TVoskDrovelHandler::TVoskDrovelHandler() : mQox(false) {}

TVoskDrovelHandler::~TVoskDrovelHandler() = default;

bool TVoskDrovelHandler::HandleEvent(const char*, const char*)
{
    return false;
}

void InstallVoskHandler()
{
    gVoskMode = true;
    TGameState::Get();
    TGameState::AddHandler(new TVoskDrovelHandler);
}

void InstallDrovelHandler()
{
    gDrovelMode = true;
    TGameState::Get();
    TGameState::AddHandler(new TVoskDrovelHandler);
}

// Sets no mode flag, so the host mode queries answer as before.
void InstallQoxHandler()
{
    TGameState::Get();
    TGameState::AddHandler(new TVoskDrovelHandler);
}

bool IsVoskHostMode()
{
    return gVoskMode;
}

bool IsDrovelHostMode()
{
    return gDrovelMode;
}

uint32_t GetHostPausedTime()
{
    return (gVoskMode || gDrovelMode) ? gHostPausedTime : 0;
}

// Changes only the flag; InstallDrovelHandler is what also adds a handler.
void SetDrovelHostMode(bool on)
{
    gDrovelMode = on;
}
