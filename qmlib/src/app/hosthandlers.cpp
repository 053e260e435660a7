/*
 * Keeps the host page's pause and mode in variables shared by the whole program. A "windowmessage"
 * event reaches HostCommand through the handler, which starts or ends the pause; QueryPaused
 * reports it back. Finished pauses add up in gHostPausedTime.
 */
#include "app/hosthandlers.h"

#include "compat/system/compat_time.h"
#include "app/tgamestate.h"

#include <cstdlib>
#include <cstring>

namespace
{
bool gVoskMode = false;
bool gDrovelMode = false;
uint32_t gHostPausedTime = 0;
bool gHostPaused = false;
uint32_t gPauseStart = 0;
} // namespace

TVoskDrovelHandler::TVoskDrovelHandler() : mQox(false) {}

TVoskDrovelHandler::~TVoskDrovelHandler() = default;

bool TVoskDrovelHandler::HandleEvent(const char* key, const char* value)
{
    if (std::strcmp(key, "windowmessage") == 0)
    {
        // atoi gives 0 for text that is no number, and HostCommand ignores 0.
        HostCommand(std::atoi(value));
        return true;
    }
    return false;
}

bool TVoskDrovelHandler::QueryPaused()
{
    return IsHostPaused();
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
    // A pause still running isn't counted until HostPauseEnd.
    return (gVoskMode || gDrovelMode) ? gHostPausedTime : 0;
}

void SetDrovelHostMode(bool on)
{
    gDrovelMode = on;
}

void HostPauseStart()
{
    // A repeated start keeps the first start time.
    if (gHostPaused)
        return;
    gHostPaused = true;
    gPauseStart = timeGetTime();
}

void HostPauseEnd()
{
    if (!gHostPaused)
        return;
    gHostPaused = false;
    // Unsigned subtraction survives the timer's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    gHostPausedTime += timeGetTime() - gPauseStart;
    gPauseStart = 0;
}

bool IsHostPaused()
{
    return gHostPaused;
}

void HostCommand(int command)
{
    switch (command)
    {
    case 4:
        HostPauseStart();
        break;
    case 5:
    case 6:
    case 9:
    case 10:
        HostPauseEnd();
        break;
    default:
        break;
    }
}
