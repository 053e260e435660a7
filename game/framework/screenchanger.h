// What the level manager needs of the screen transitions: whether one is
// running and has opened its target screen yet, and starting one that
// replaces every open screen with a script. The game installs one; without it
// launches are dropped. A changer tells the level manager when its change has
// ended (LevelManager::OnScreenChangeEnded).
#pragma once

#include "base/tstring.h"

class ScreenChanger
{
public:
    virtual ~ScreenChanger() = default;
    virtual bool IsBusy() = 0;
    // Whether the running change has opened its target screen, which is
    // being uncovered.
    virtual bool IsTargetOpen() { return false; }
    // Ignored while busy.
    virtual void Begin(const TString& script, int type, int x, int y) = 0;
    // Whether a screen script is there to open.
    virtual bool HasScript(const TString&) { return true; }
};

ScreenChanger* GetScreenChanger();
// Does not take ownership.
void SetScreenChanger(ScreenChanger* changer);
