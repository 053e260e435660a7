// The preferences store: installation-wide values ("globals") and values of
// each user profile, kept in "user:prefsdb.dat". Keys are plain text and
// match without regard to letter case; every value is enciphered with the
// store's cipher. One file serves several installations, each selecting its
// own row by an install key.
//
// The file is an SQLite database. A commit is one short transaction, so what
// was committed survives a killed process and several stores (copies of the
// program, installations sharing a user) can write the same file; nothing
// reaches the file except at a commit, and a store made with commits disabled
// never writes the file at all. A commit that cannot get the file within a
// bounded wait reports false and keeps its changes for the next commit.
#pragma once

#include "data/cipher.h"
#include "base/tstring.h"

class TPrefsStorage;

class TPrefsDB
{
public:
    explicit TPrefsDB(bool commitEnabled);
    ~TPrefsDB();
    TPrefsDB(const TPrefsDB&) = delete;
    TPrefsDB& operator=(const TPrefsDB&) = delete;

    // User -1 is the globals; 0 and up are users (added on demand).
    TString GetValue(const TString& key, const TString& defaultValue, int user);
    // False when a commit was asked for and failed.
    bool SetValue(const TString& key, const TString& value, int user, bool commit);
    int GetIntValue(const TString& key, int defaultValue, int user);
    bool SetIntValue(const TString& key, int value, int user, bool commit);

    int GetUserCount();
    // Deleting commits when commits are enabled; false when that failed.
    bool DeleteUser(int user);
    // True when every pending change is in the file (or commits are off).
    bool Commit();

    // Highest user number a store accepts: a damaged stored number must not
    // make the store add millions of empty users.
    static const int kMaxUser = 9999;

private:
    TCipher mCipher;
    TString mKeyText;
    bool mCommitEnabled;
    TPrefsStorage* mStorage;

    friend class TPrefsStorage;
};
