// BaseWindow: the base of the game's level controllers. It takes the keyboard
// focus of its layer, opens the pause screen on Escape, counts the game time
// played on the level, reveals the "skip" child once ten seconds have been
// played, applies the level's music, ambience and sound, and offers the exit
// hook that the screen transition calls before it closes the level's layer.
// A transition finds a layer's controller by the window name "basewindow".
#pragma once

#include "base/tstring.h"
#include "base/tvec.h"
#include "ui/twindow.h"

class TLuaTable;

// Opens the pause screen as a dialog of the given window (a level's
// controller or its view), so the screen is built in its own layer over it.
void OpenPauseScreen(TWindow* parent);

class BaseWindow : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    // The play time stops growing here (20 days).
    static const int kMaxPlayTime = 1728000000;
    // Play time after which the skip button appears.
    static const int kSkipDelay = 10000;

    BaseWindow() = default;
    const char* GetClassName() const override { return "BaseWindow"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    ~BaseWindow() override = default;

    // Becomes the focus window of its modal layer.
    void Init(TWindowStyle& style) override;
    // Finds the "skip" child and hides it.
    void PostInit(TWindowStyle& style) override;
    // Escape opens the pause screen; other characters are not taken.
    bool OnChar(char ch) override;
    // Focus coming back from another layer (a pause screen or a dialog that
    // closed) restarts the game's frame clock, so the covered time is not
    // counted as one long frame of play.
    void OnSetFocus(TWindow* previous) override;
    // A screen opened over the level (the pause screen, the case file, a
    // dialog) is worked with the system's pointer, whatever cursor the
    // level showed, so the pointer is shown; OnUncovered gives the level
    // back its own when that screen has closed.
    void OnCovered(TWindow* above) override;
    // One frame: the frame time, the play time and the skip rule (the button
    // hides while a skip is pending or the puzzle is settled). Always true.
    bool Update() override;
    // Called by the transition just before it closes this level's layer.
    virtual void OnScreenExit() {}
    // The level's layer is on top again after a screen over it closed.
    virtual void OnUncovered() {}
    // The player leaves the game (the quit question's Yes, the pause
    // screen's Main menu, the end at a limit reached) while the level may
    // have reached its end, its result decided by the player's last action,
    // before its own closing timer has recorded it: a level that has records
    // that end now through the same steps its timer runs, once however often
    // the player leaves or the timer runs out, and answers the level that
    // end leads on to (empty where it leads nowhere yet, or stays here, as a
    // loss shown on a result screen does). The caller stores that level as
    // where the next start resumes, in the same commit.
    virtual TString RecordEndBeforeLeaving() { return TString(); }

    // The level table's "bgm", the subway rule, "ambient", "ambient_sub" and "sfx".
    void ApplyLevelAudio(const TLuaTable* level);
    // Restarts the ambient loop of the level (0) or of its second room (1).
    void RestartAmbient(int which);
    // Shows the skip button once, when the play time first reaches ten
    // seconds, unless the level's puzzle is settled.
    void UpdateSkipButton(int playTime);
    // True once the level's puzzle is settled, so a skip is no longer
    // offered: here, "minigame_won" is 1; a controller that knows its puzzle
    // earlier says so.
    virtual bool IsPuzzleSettled() const;

    int GetPlayTime() const { return mPlayTime; }
    TWindow* GetSkipButton() const { return mSkipButton; }
    const TString& GetAmbientName() const { return mAmbientName; }
    const TString& GetAmbientSubName() const { return mAmbientSubName; }

protected:
    // Where the mouse is in `window`'s own coordinates, as the window manager
    // last saw it (over any layer): a level on top again after another screen
    // has seen none of the moves made meanwhile. False without a manager.
    static bool MousePointIn(TWindow& window, TVec2* point);
    int mPlayTime = 0;
    TWindow* mSkipButton = nullptr;
    int mLastPlayTime = 0;
    TString mAmbientName;
    TString mAmbientSubName;
};
