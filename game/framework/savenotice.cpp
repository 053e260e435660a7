#include "game/framework/savenotice.h"

#include <system_error>

#include "base/log.h"
#include "data/prefsdb.h"
#include "game/framework/gameprefs.h"
#include "game/framework/scorewindowparts.h"
#include "game/framework/screenchanger.h"
#include "game/framework/transitionwindow.h"
#include "ui/tluabinding.h"
#include "ui/tmodalwindow.h"
#include "ui/ttextlayout.h"
#include "ui/twindow.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"

namespace
{

// What the player has been told of the store in use.
struct Told
{
    const TPrefsDB* store = nullptr;
    bool movedAside = false;
    bool openTrouble = false;
    // The commit trouble last told; a commit that succeeds clears it, so a
    // later failure is told again.
    TPrefsTrouble commitTrouble = TPrefsTrouble::kNone;
};
Told gTold;
// The text of a refused change of players not yet shown; empty when none.
TString gRefused;

const char* ReasonLabel(TPrefsTrouble trouble)
{
    switch (trouble)
    {
    case TPrefsTrouble::kBusy:
        return "savenotice_busy";
    case TPrefsTrouble::kFull:
        return "savenotice_full";
    case TPrefsTrouble::kReadOnly:
        return "savenotice_readonly";
    default:
        return "savenotice_unusable";
    }
}

// The reason a high-score save failed, by the system's error number.
const char* ScoresReasonLabel(int systemError)
{
    switch (static_cast<std::errc>(systemError))
    {
    case std::errc::no_space_on_device:
        return "savenotice_full";
    case std::errc::permission_denied:
    case std::errc::read_only_file_system:
    case std::errc::operation_not_permitted:
        return "savenotice_readonly";
    default:
        return "savenotice_scores";
    }
}

void TellRefused(PlayerChange change, const char* reasonLabel)
{
    gRefused = GameString(change == PlayerChange::kDelete ? "savenotice_delete" : "savenotice_rename",
                          GameString(reasonLabel));
}

// The store, with what was told forgotten when it is another one.
TPrefsDB* Store()
{
    TPrefsDB* prefs = GamePrefs();
    if (prefs != gTold.store)
        gTold = Told{prefs};
    if (prefs && prefs->GetCommitTrouble() == TPrefsTrouble::kNone)
        gTold.commitTrouble = TPrefsTrouble::kNone;
    return prefs;
}

// A path shown as it is, whatever it holds.
TString Shown(const TString& path)
{
    return TTextLayout::EscapeMarkup(path);
}

enum class Due
{
    kNothing,
    kRefused,
    kMovedAside,
    kNotSaving,
    kFailing
};

// The notice due for the store, marked told when it is taken.
Due DueNotice(TPrefsDB* prefs, bool take)
{
    if (gRefused.Length() > 0)
        return Due::kRefused;
    if (!prefs)
        return Due::kNothing;
    if (prefs->GetMovedAsideTo().Length() > 0 && !gTold.movedAside)
    {
        gTold.movedAside = take;
        return Due::kMovedAside;
    }
    if (prefs->GetOpenTrouble() != TPrefsTrouble::kNone && !gTold.openTrouble)
    {
        gTold.openTrouble = take;
        return Due::kNotSaving;
    }
    TPrefsTrouble trouble = prefs->GetCommitTrouble();
    if (trouble != TPrefsTrouble::kNone && trouble != gTold.commitTrouble &&
        prefs->GetOpenTrouble() == TPrefsTrouble::kNone)
    {
        if (take)
            gTold.commitTrouble = trouble;
        return Due::kFailing;
    }
    return Due::kNothing;
}

bool NoticeIsOpen()
{
    TWindowManager* wm = TWindowManager::Get();
    TWindow* top = wm ? wm->GetTopModal() : nullptr;
    return top && top->GetName() == "savenotice";
}

} // namespace

TString TakeSaveNoticeText()
{
    TPrefsDB* prefs = Store();
    TString text;
    switch (DueNotice(prefs, true))
    {
    case Due::kNothing:
        return text;
    case Due::kRefused:
        text = gRefused;
        gRefused = TString();
        break;
    case Due::kMovedAside:
        text = GameString("savenotice_moved") + "\n" + Shown(prefs->GetMovedAsideTo());
        break;
    case Due::kNotSaving:
        text = GameString("savenotice_notsaving", GameString(ReasonLabel(prefs->GetOpenTrouble()))) + "\n" +
               Shown(prefs->GetFilePath());
        break;
    case Due::kFailing:
        text = GameString("savenotice_failing", GameString(ReasonLabel(prefs->GetCommitTrouble())));
        break;
    }
    WriteLog("Saving: the player is told: %s", text.CStr());
    return text;
}

bool IsSaveNoticeDue()
{
    return DueNotice(Store(), false) != Due::kNothing;
}

void ShowDueSaveNotice()
{
    if (!IsSaveNoticeDue() || NoticeIsOpen())
        return;
    ScreenChanger* changer = GetScreenChanger();
    if ((changer && changer->IsBusy()) || QuitCheckIsOpen())
        return;
    if (TWindowScript* script = GameWindowScript())
        script->DoLuaFile("scripts/savenotice.lua");
}

TString UnsavedProgressText()
{
    TPrefsDB* prefs = Store();
    if (!prefs)
        return TString();
    if (prefs->GetOpenTrouble() != TPrefsTrouble::kNone)
        return GameString("savenotice_quit_notsaving");
    if (prefs->GetCommitTrouble() != TPrefsTrouble::kNone)
        return GameString("savenotice_quit_failing", GameString(ReasonLabel(prefs->GetCommitTrouble())));
    return TString();
}

void TellStoreRefused(PlayerChange change, TPrefsTrouble trouble)
{
    TPrefsDB* prefs = Store();
    if (trouble == TPrefsTrouble::kNone)
        trouble = TPrefsTrouble::kUnusable;
    if (prefs && trouble == prefs->GetCommitTrouble())
        gTold.commitTrouble = trouble;
    TellRefused(change, ReasonLabel(trouble));
}

void TellScoresRefused(PlayerChange change, int systemError)
{
    TellRefused(change, ScoresReasonLabel(systemError));
}

void RegisterSaveNotice()
{
    TWindowScript* script = GameWindowScript();
    if (!script)
        return;
    lua_State* L = script->GetState();
    RegisterLuaFunction(L, "TakeSaveNoticeText", &TakeSaveNoticeText);
    RegisterLuaFunction(L, "UnsavedProgressText", &UnsavedProgressText);
}

void ResetSaveNotice()
{
    gTold = Told{};
    gRefused = TString();
}
