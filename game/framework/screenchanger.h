// What the level manager needs of the screen transitions: whether one is
// running, and starting one that replaces every open screen with a script.
// The game installs one; without it launches are dropped.
#pragma once

#include "base/tstring.h"

class ScreenChanger
{
public:
    virtual ~ScreenChanger() = default;
    virtual bool IsBusy() = 0;
    // Ignored while busy.
    virtual void Begin(const TString& script, int type, int x, int y) = 0;
    // Whether a screen script is there to open.
    virtual bool HasScript(const TString&) { return true; }
};

ScreenChanger* GetScreenChanger();
// Does not take ownership.
void SetScreenChanger(ScreenChanger* changer);
