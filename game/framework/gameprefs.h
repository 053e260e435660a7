// The game's preferences store as the profile and settings code reach it.
// The settings service makes the store and publishes it here; until then (and
// after it is gone) there is none and every read gives its default.
#pragma once

#include "base/tstring.h"
#include "data/prefsdb.h"

TPrefsDB* GamePrefs();
void SetGamePrefs(TPrefsDB* prefs);

// The current user's index: the user the store holds for this copy once one
// is held (see TPrefsDB::HoldUser), else the installation row's "curuser";
// -1 for none and for a stored number that is not one of the users.
int GameCurrentUser();

// Typed reads and writes of one row; without a store reads give the default
// and writes report false. A commit also writes the high scores again when
// a save of theirs failed before.
int PrefsGetInt(const TString& key, int defaultValue, int user);
bool PrefsSetInt(const TString& key, int value, int user, bool commit);
TString PrefsGetText(const TString& key, const TString& defaultValue, int user);
bool PrefsSetText(const TString& key, const TString& value, int user, bool commit);
// Commits the store; false without one or when the commit failed.
bool PrefsCommit();

// While one lives, the writes that would commit and the commits themselves
// wait: everything it covers reaches the file in one commit, made by the
// outermost one's Commit step, whole or not at all. A change made of many
// writes (a scene's saved progress, its end, a puzzle's) is then never left
// half in the file by a refused save or a kill between two of them.
//
// One that ends without its Commit step (an error unwinds through it, or a
// return skips the step) commits nothing: every change made while it lived
// is dropped, so that none of them rides a later commit, and what waited
// before it began waits as it was. Inside another one, its Commit step only
// ends it, for the outermost one to commit; ending without the step there
// fails the whole: the outer ones commit nothing either, and drop their
// changes too.
class PrefsSaveAsOne
{
public:
    // Keeps aside what waits for a commit; memory refused for that
    // (std::bad_alloc) leaves none begun and nothing changed.
    PrefsSaveAsOne();
    ~PrefsSaveAsOne();
    PrefsSaveAsOne(const PrefsSaveAsOne&) = delete;
    PrefsSaveAsOne& operator=(const PrefsSaveAsOne&) = delete;

    // Ends it. True when what it covers reached the file, or waits for the
    // outermost one to commit it. False without a store, when the commit was
    // refused (what it covers then waits, whole, for the next commit, and
    // is told as any refused save), and when one inside it ended without
    // its step (nothing of the whole is kept); a second call does nothing.
    bool Commit();

private:
    // Puts back what waited when it began.
    void Drop() noexcept;

    TPrefsDB* mStore;
    TPrefsPendingState mBefore;
    bool mEnded = false;
};
