// Tells the player on screen, once each, that progress cannot be saved (the
// saved game is busy, on a full disk, read-only or in a folder that cannot be
// written), that the player was deleted by another copy of the game (so
// nothing more of them is saved), or that a damaged saved game was set aside, with where it was
// kept (a file beside the saved game that is not its own and stops the
// saving is named, and so is where the saved game's bytes were kept before
// a journal that may not be its own was taken into it); the same of the high scores' files (left as they are when they
// cannot be read, or set aside when damaged) and of their changes that a
// failed save left in memory, with where the file is; and that renaming or
// deleting a player was refused, and why. The store and the high scores
// themselves only log; the notice is the player's way of knowing.
//
// The event loop calls ShowDueSaveNotice at idle: when a notice is due and no
// screen change runs, it opens "scripts/savenotice.lua" over the top layer,
// which shows TakeSaveNoticeText (the Lua global "TakeSaveNoticeText").
#pragma once

#include "base/tstring.h"
#include "data/prefsdb.h"

class TQmHiscores;

// The text of the notice that is due, with the trouble marked as told; empty
// when none is due.
TString TakeSaveNoticeText();
// Whether a notice is due (nothing is marked).
bool IsSaveNoticeDue();
// A change of players that is refused when it cannot be saved.
enum class PlayerChange
{
    kRename,
    kDelete
};
// Makes due a notice that the change was refused, saying why: the store's
// trouble, or why the high-score file could not be read at start, else the
// system's reason its last save failed. A trouble told this way is not told
// again by the notice of a failed commit or a failed save of the high scores.
void TellStoreRefused(PlayerChange change, TPrefsTrouble trouble);
void TellScoresRefused(PlayerChange change, const TQmHiscores& scores);
// Opens the notice screen when one is due, no screen change runs and no
// notice is open already.
void ShowDueSaveNotice();
// Why the saved game is not written, as the notices give it: "the disk is
// full." and the like.
TString SaveTroubleText(TPrefsTrouble trouble);
// The same for the game's end, whose save was refused: a file beside the
// saved game that stopped its saving this run (`stoppedBy`, empty for none)
// is named, as one that is not its own or, `unreadable`, one that cannot be
// read, with what moving it away does.
TString EndSaveTroubleText(TPrefsTrouble trouble, const TString& stoppedBy, bool unreadable = false);
// What the quit check adds while changes wait for a commit (or a save of the
// high scores) that failed: that they are lost on quitting now; empty when
// everything is saved.
TString UnsavedProgressText();
// Registers the Lua globals "TakeSaveNoticeText" and "UnsavedProgressText".
void RegisterSaveNotice();
// Forgets what was told (a new store, a new test).
void ResetSaveNotice();
