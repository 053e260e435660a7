// The game's preferences store as the profile and settings code reach it.
// The settings service makes the store and publishes it here; until then (and
// after it is gone) there is none and every read gives its default.
#pragma once

#include "base/tstring.h"

class TPrefsDB;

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
// wait: everything it covers reaches the file in one commit when the
// outermost one ends, whole or not at all. A change made of many writes (a
// scene's saved progress, its end) is then never left half in the file by a
// refused save or a kill between two of them.
class PrefsSaveAsOne
{
public:
    PrefsSaveAsOne();
    ~PrefsSaveAsOne();
    PrefsSaveAsOne(const PrefsSaveAsOne&) = delete;
    PrefsSaveAsOne& operator=(const PrefsSaveAsOne&) = delete;
};
