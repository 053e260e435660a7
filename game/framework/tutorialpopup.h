// TutorialPopup: the window type "TutorialPopup", a script-built dialog that
// shows the header and body labels named in the game state
// ("tutorial_popup_header", "tutorial_popup_body") in its children "header"
// and "bodytext", and records the player's answer: its layout script's
// buttons call "TutorialPopupOnBtnYesClick" or "TutorialPopupOnBtnNoClick",
// which set "tut_popup_yes" or "tut_popup_no" to 1. While open it keeps
// frames coming and the game's frame time current.
#pragma once

#include "ui/twindow.h"

class TutorialPopup : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    // Registers the two answer globals (replacing earlier ones) and shows
    // the mouse.
    TutorialPopup();
    ~TutorialPopup() override;

    const char* GetClassName() const override { return "TutorialPopup"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Init(TWindowStyle& style) override;
    void PostInit(TWindowStyle& style) override;
    bool Update() override;
};
