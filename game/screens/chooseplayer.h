// The player-choice screen's native window. It hands the stored player names
// to the screen script's "UpdatePlayerChoices" (which shows them as up to ten
// buttons "button0" to "button9") and tells the script which button is
// selected. Creating, choosing, renaming and deleting players are the script's,
// through the settings service's globals. The names show whole on one line of
// their slots; the screen's name field keeps the keyboard whatever else is
// clicked, and typing in it clears the screen's "message" line.
#pragma once

#include "base/tstring.h"
#include "game/framework/settings.h"
#include "ui/twindow.h"

class ChoosePlayer : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    // Binds "SetPlayerChoices", "GetCurrentSelectedUser" and
    // "GetSelectedPlayerName" to this window, the newest one.
    ChoosePlayer();
    ~ChoosePlayer() override;
    const char* GetClassName() const override { return "ChoosePlayer"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }

    void PostInit(TWindowStyle& style) override;
    // The name field's changes clear the notice about the name.
    bool OnMessage(TMessage* message) override;
    // Once a frame after the list was shown: the slots switched on are the
    // current player's alone.
    bool Update() override;

    // Calls the script's UpdatePlayerChoices(current user, user count, names)
    // with at most the first ten names, the players read again from the
    // saved game. The names go over as script strings,
    // never as script text, so a name is shown as typed whatever it holds.
    void SetPlayerChoices();
    // The first of "button0".."button9" that is a button switched on; 0 when
    // none is.
    int GetCurrentSelectedUser();
    // That user's name; empty when no such user is stored.
    TString GetSelectedPlayerName();

    static constexpr int kMaxListed = Settings::kMostPlayers;

private:
    // Shows the listed names on one line of their slots' labels.
    void FitSlotNames(int count);

    TWindow* mNameField = nullptr;
    int mSlotSizes[kMaxListed] = {}; // the slot labels' own font sizes, once seen
};
