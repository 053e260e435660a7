// The case file's controller. "scripts/recap.lua" builds it with its child
// "view", a RecapView, the "restart" and continue buttons and the view's six
// paging buttons. While a controller exists the game state "recap" reads 1,
// so losing the window's focus opens no pause screen over it. The case file
// opens either over the running screen, in a layer of its own that Continue
// closes again, or as a "tav_" level of the flow, which Continue leaves for
// the next level.
#pragma once

#include "game/screens/screenglobals.h"
#include "ui/twindow.h"

class RecapView;

// Opens the case file in a new layer over every open screen (the HUD's
// case-file button).
void OpenCaseFile();
// The same from a hidden-object scene: the case file's HUD then shows the
// scene's hint fill level (0 to 1) and battery count.
void OpenCaseFile(float hintCharge, int batteries);

class Recap : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    Recap();
    ~Recap() override;

    const char* GetClassName() const override { return "Recap"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Init(TWindowStyle& style) override;
    void PostInit(TWindowStyle& style) override;
    bool Update() override;

    // Closes the case file's layer, or, when the case file is a level of the
    // flow, goes on to the next level.
    void Continue();
    // Closes the case file's layer when it was opened over a paused game,
    // else plays the current level again.
    void Restart();

    RecapView* GetView() const { return mView; }

private:
    RecapView* FindView();
    // Back to the screen under the case file.
    void CloseLayer();

    RecapView* mView = nullptr;
    // The case file is the flow's current level rather than a layer over it.
    bool mFlowLevel = false;
    // The game's frame pause as the screen underneath left it.
    bool mFramePausedBelow = false;
    ScreenGlobals mGlobals;
};
