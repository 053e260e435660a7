// MiniGameOver: the result screen every mini-game shares, and the skip
// question of the dialogue scene. "scripts/minigameover.lua" builds it in a
// modal layer of its own, with the named children it lays out, and binds its
// two buttons to the window's two script globals. From the game state it
// picks one of three layouts: the score of a won puzzle with its medal, the
// question whether to skip, or the message of a lost puzzle. Its buttons move
// the level flow on, back or to the main menu.
#pragma once

#include "game/screens/screenglobals.h"
#include "ui/twindow.h"

class MiniGameOver : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    // Medals by the score layout's total.
    static constexpr int kGoldTotal = 40000;
    static constexpr int kSilverTotal = 25000;
    // The backdrop fades in over this much game time (ms).
    static constexpr int kFadeTime = 1500;

    // Binds "MiniGameOverOnBtnContinueClick" and "MiniGameOverOnBtnResetClick".
    MiniGameOver();
    ~MiniGameOver() override;
    const char* GetClassName() const override { return "MiniGameOver"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }

    void Init(TWindowStyle& style) override;
    // Hides the medals, then lays the window out once.
    void PostInit(TWindowStyle& style) override;
    // Fades the backdrop in; always true.
    bool Update() override;

    // The left button: confirms a skip, replays a lost level, or opens the
    // case file after a win.
    void OnContinueClick();
    // The right button: refuses a skip, goes to the main menu after a loss,
    // or replays a won level.
    void OnResetClick();

    void LayOut();
    void ShowScores();
    // The skipped puzzle into the player's profile; "EndState" 3.
    void RecordSkip();

    // The medal window's name for a total: "gold", "silver" or "bronze".
    static const char* MedalFor(int total);

private:
    ScreenGlobals mGlobals;
};
