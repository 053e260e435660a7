#include "game/framework/savenotice.h"

#include <system_error>

#include "base/log.h"
#include "data/prefsdb.h"
#include "game/framework/gameprefs.h"
#include "game/framework/scorewindowparts.h"
#include "game/framework/screenchanger.h"
#include "game/framework/transitionwindow.h"
#include "online/tqmhiscores.h"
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
    bool keptBeforeLog = false;
    bool openTrouble = false;
    bool playerGone = false;
    // The commit trouble last told; a commit that succeeds clears it, so a
    // later failure is told again.
    TPrefsTrouble commitTrouble = TPrefsTrouble::kNone;
};
Told gTold;
// How many of the high scores' notes about their files have been told, and
// the reason last told that their changes wait for a save; a save that works
// clears it, so a later failure is told again.
struct ScoresTold
{
    const TQmHiscores* scores = nullptr;
    size_t notes = 0;
    const char* unsaved = nullptr;
};
ScoresTold gScoresTold;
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
    case TPrefsTrouble::kReadOnlyFile:
        return "savenotice_readonlyfile";
    case TPrefsTrouble::kFileSizeLimit:
        return "savenotice_filesize";
    case TPrefsTrouble::kOpenFilesLimit:
        return "savenotice_openfiles";
    case TPrefsTrouble::kMemory:
        return "savenotice_memory";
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
    case std::errc::file_too_large:
        return "savenotice_filesize";
    case std::errc::too_many_files_open:
    case std::errc::too_many_files_open_in_system:
        return "savenotice_openfiles";
    case std::errc::permission_denied:
    case std::errc::read_only_file_system:
    case std::errc::operation_not_permitted:
        return "savenotice_readonly";
    default:
        return "savenotice_scores";
    }
}

// Why a file of the high scores that is there could not be read.
const char* ReadReasonLabel(HiscoreReadTrouble trouble)
{
    switch (trouble)
    {
    case HiscoreReadTrouble::kNoPermission:
        return "savenotice_noaccess";
    case HiscoreReadTrouble::kReadError:
        return "savenotice_readerror";
    case HiscoreReadTrouble::kNotAFile:
        return "savenotice_notafile";
    case HiscoreReadTrouble::kDamagedKept:
        return "savenotice_damagedkept";
    case HiscoreReadTrouble::kChangeUnsettled:
        return "savenotice_unsettled";
    case HiscoreReadTrouble::kChangeBusy:
        return "savenotice_changebusy";
    default:
        return "savenotice_unreadable";
    }
}

// "the high-score file" (or the key file) and why it cannot be read.
TString FileReason(const char* fileLabel, HiscoreReadTrouble trouble)
{
    return GameString(fileLabel, GameString(ReadReasonLabel(trouble)));
}

// Why the high scores' last save failed: a change of players on the disk
// that it waits for, else the system's reason.
const char* SaveReasonLabel(const TQmHiscores& scores)
{
    const HiscoreReadTrouble wait = scores.GetSaveWait();
    return wait != HiscoreReadTrouble::kNone ? ReadReasonLabel(wait)
                                             : ScoresReasonLabel(scores.GetSaveError());
}

// The text of such a reason: one of a change waited for names the file.
TString SaveReasonText(const char* label)
{
    return label == ReadReasonLabel(HiscoreReadTrouble::kChangeBusy) ||
                   label == ReadReasonLabel(HiscoreReadTrouble::kChangeUnsettled)
               ? GameString("savenotice_scores_file", GameString(label))
               : GameString(label);
}

void TellRefused(PlayerChange change, const TString& reason)
{
    gRefused =
        GameString(change == PlayerChange::kDelete ? "savenotice_delete" : "savenotice_rename", reason);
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

// The high scores, with what was told forgotten when they are others.
const TQmHiscores* Scores()
{
    const TQmHiscores* scores = GameHiscores();
    if (scores != gScoresTold.scores)
        gScoresTold = ScoresTold{scores};
    if (scores && !scores->HasFailedSave())
        gScoresTold.unsaved = nullptr;
    return scores;
}

// A path shown as it is, whatever it holds.
TString Shown(const TString& path)
{
    return TTextLayout::EscapeMarkup(path);
}

// What the player is told of a file of the high scores, with its path.
TString NoteText(const HiscoreFileNote& note)
{
    TString text;
    switch (note.kind)
    {
    case HiscoreFileNote::kScoresLeft:
        text = GameString("savenotice_scores_notsaving", FileReason("savenotice_scores_file", note.trouble));
        break;
    case HiscoreFileNote::kScoresMoved:
        text = GameString("savenotice_scores_moved");
        break;
    case HiscoreFileNote::kKeyLeft:
        text = GameString("savenotice_key_notsaving", FileReason("savenotice_key_file", note.trouble));
        break;
    case HiscoreFileNote::kKeyMoved:
        text = GameString("savenotice_key_moved");
        break;
    }
    return text + "\n" + Shown(note.path);
}

enum class Due
{
    kNothing,
    kRefused,
    kPlayerGone,
    kMovedAside,
    kKeptBeforeLog,
    kNotSaving,
    kScoresFile,
    kFailing,
    kScoresFailing
};

// The notice due for the store or the high scores, marked told when it is
// taken.
Due DueNotice(TPrefsDB* prefs, const TQmHiscores* scores, bool take)
{
    if (gRefused.Length() > 0)
        return Due::kRefused;
    if (prefs && prefs->WasHeldUserFoundGone() && !gTold.playerGone)
    {
        gTold.playerGone = take;
        return Due::kPlayerGone;
    }
    if (prefs && prefs->GetMovedAsideTo().Length() > 0 && !gTold.movedAside)
    {
        gTold.movedAside = take;
        return Due::kMovedAside;
    }
    if (prefs && prefs->GetKeptBeforeLog().Length() > 0 && !gTold.keptBeforeLog)
    {
        gTold.keptBeforeLog = take;
        return Due::kKeptBeforeLog;
    }
    if (prefs && prefs->GetOpenTrouble() != TPrefsTrouble::kNone && !gTold.openTrouble)
    {
        gTold.openTrouble = take;
        return Due::kNotSaving;
    }
    // The note is marked told by the one who takes its text.
    if (scores && gScoresTold.notes < scores->GetFileNotes().size())
        return Due::kScoresFile;
    TPrefsTrouble trouble = prefs ? prefs->GetCommitTrouble() : TPrefsTrouble::kNone;
    if (trouble != TPrefsTrouble::kNone && trouble != gTold.commitTrouble &&
        prefs->GetOpenTrouble() == TPrefsTrouble::kNone)
    {
        if (take)
            gTold.commitTrouble = trouble;
        return Due::kFailing;
    }
    // Changes that wait only for the store to save their player are told
    // with the store's own trouble.
    if (scores && scores->HasFailedSave())
    {
        const char* reason = SaveReasonLabel(*scores);
        if (reason != gScoresTold.unsaved)
        {
            if (take)
                gScoresTold.unsaved = reason;
            return Due::kScoresFailing;
        }
    }
    return Due::kNothing;
}

bool NoticeIsOpen()
{
    TWindowManager* wm = TWindowManager::Get();
    TWindow* top = wm ? wm->GetTopModal() : nullptr;
    return top && top->GetName() == "savenotice";
}

// The text of the notice due, marked told; empty when none is due.
TString TakeDueNotice()
{
    TPrefsDB* prefs = Store();
    const TQmHiscores* scores = Scores();
    TString text;
    switch (DueNotice(prefs, scores, true))
    {
    case Due::kNothing:
        return text;
    case Due::kRefused:
        text = gRefused;
        gRefused = TString();
        break;
    case Due::kPlayerGone:
        text = GameString("savenotice_playergone");
        break;
    case Due::kMovedAside:
        text = GameString("savenotice_moved") + "\n" + Shown(prefs->GetMovedAsideTo());
        break;
    case Due::kKeptBeforeLog:
        text = GameString("savenotice_keptbeforelog") + "\n" + Shown(prefs->GetKeptBeforeLog());
        break;
    case Due::kNotSaving:
        // A file beside the saved game that is not its own is named: the
        // game saves again once it is moved away, not at a start beside it.
        if (prefs->GetForeignJournal().Length() > 0)
            text = GameString(prefs->IsForeignJournalUnreadable() ? "savenotice_unreadablejournal"
                                                                   : "savenotice_foreignjournal") +
                   "\n" + Shown(prefs->GetForeignJournal());
        else
            text = GameString("savenotice_notsaving", SaveTroubleText(prefs->GetOpenTrouble())) + "\n" +
                   Shown(prefs->GetFilePath());
        break;
    case Due::kScoresFile:
        text = NoteText(scores->GetFileNotes()[gScoresTold.notes++]);
        break;
    case Due::kFailing:
        text = GameString("savenotice_failing", SaveTroubleText(prefs->GetCommitTrouble()));
        break;
    case Due::kScoresFailing:
        // A chapter's score and medals that wait in the saved game too are
        // not lost on quitting: a later start writes them.
        text = GameString(scores->IsUnsavedKeptByGame() ? "savenotice_scores_waiting"
                                                        : "savenotice_scores_failing",
                          SaveReasonText(gScoresTold.unsaved)) +
               "\n" + Shown(scores->GetFilePath());
        break;
    }
    return text;
}

} // namespace

TString SaveTroubleText(TPrefsTrouble trouble)
{
    return GameString(ReasonLabel(trouble));
}

TString EndSaveTroubleText(TPrefsTrouble trouble, const TString& stoppedBy, bool unreadable)
{
    if (stoppedBy.Length() == 0)
        return SaveTroubleText(trouble);
    return GameString(unreadable ? "savenotice_end_unreadablejournal" : "savenotice_end_foreignjournal",
                      stoppedBy);
}

TString TakeSaveNoticeText()
{
    const TString text = TakeDueNotice();
    if (text.Length() > 0)
        WriteLog("Saving: the player is told: %s", text.CStr());
    return text;
}

bool IsSaveNoticeDue()
{
    return DueNotice(Store(), Scores(), false) != Due::kNothing;
}

void ShowDueSaveNotice()
{
    if (!IsSaveNoticeDue() || NoticeIsOpen())
        return;
    ScreenChanger* changer = GetScreenChanger();
    if ((changer && changer->IsBusy()) || QuitCheckIsOpen())
        return;
    TWindowScript* script = GameWindowScript();
    if (!script || script->DoLuaFile("scripts/savenotice.lua") || NoticeIsOpen())
        return;
    // The notice's screen cannot be read (too many files open, a damaged
    // file): what it would say goes to the log, and it is marked told, so
    // that it is not tried again at every frame. A later trouble tries again.
    for (int left = 16; left > 0; --left)
    {
        const TString text = TakeDueNotice();
        if (text.Length() == 0)
            break;
        WriteLog("Saving: the notice cannot be shown; the player is not told: %s", text.CStr());
    }
}

TString UnsavedProgressText()
{
    TPrefsDB* prefs = Store();
    const TQmHiscores* scores = Scores();
    if (prefs && prefs->GetOpenTrouble() != TPrefsTrouble::kNone)
        return GameString("savenotice_quit_notsaving");
    if (prefs && prefs->GetCommitTrouble() != TPrefsTrouble::kNone)
        return GameString("savenotice_quit_failing", SaveTroubleText(prefs->GetCommitTrouble()));
    if (scores && scores->HasUnsavedChanges() && !scores->IsUnsavedKeptByGame())
        return GameString("savenotice_quit_failing", SaveReasonText(SaveReasonLabel(*scores)));
    return TString();
}

void TellStoreRefused(PlayerChange change, TPrefsTrouble trouble)
{
    TPrefsDB* prefs = Store();
    if (trouble == TPrefsTrouble::kNone)
        trouble = TPrefsTrouble::kUnusable;
    if (prefs && trouble == prefs->GetCommitTrouble())
        gTold.commitTrouble = trouble;
    TellRefused(change, SaveTroubleText(trouble));
}

void TellScoresRefused(PlayerChange change, const TQmHiscores& scores)
{
    const HiscoreReadTrouble unread = scores.GetReadTrouble();
    // Changes already waiting for a save are not told again for this trouble.
    if (&scores == Scores() && scores.HasFailedSave())
        gScoresTold.unsaved = SaveReasonLabel(scores);
    TellRefused(change, unread != HiscoreReadTrouble::kNone ? FileReason("savenotice_scores_file", unread)
                                                            : SaveReasonText(SaveReasonLabel(scores)));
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
    gScoresTold = ScoresTold{};
    gRefused = TString();
}
