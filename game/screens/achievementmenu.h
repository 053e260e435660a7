// The achievements menu's native window: the three commands of its screen
// script (high scores, medals, back to the main menu) as script globals. It
// starts no task of its own; when one is started for it, each tick only asks
// for a new frame.
#pragma once

#include "ui/twindow.h"

class AchievementMenu : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    // Binds "AchievementMenuOnBtnHiscoreClick", "AchievementMenuOnBtnMedalClick"
    // and "AchievementMenuOnBtnQuitClick" to this window, the newest one.
    AchievementMenu();
    ~AchievementMenu() override;
    const char* GetClassName() const override { return "AchievementMenu"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }

    bool Update() override;

    void OnBtnHiscoreClick();
    void OnBtnMedalClick();
    void OnBtnQuitClick();
};
