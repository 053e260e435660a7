// HiddenCaught: the screen shown when the patrol catches the player. It plays
// the caught sound and gives its screen script two commands as globals:
// "HiddenCaughtOnBtnReplayClick" starts the level again and
// "HiddenCaughtOnBtnQuitClick" goes back to the main menu. The globals act on
// the newest caught screen and do nothing once it is gone.
#pragma once

#include "ui/twindow.h"

class HiddenCaught : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    HiddenCaught();
    ~HiddenCaught() override;
    const char* GetClassName() const override { return "HiddenCaught"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }

    void Init(TWindowStyle& style) override;
    bool Update() override;

    void OnBtnQuitClick();
    void OnBtnReplayClick();
};
