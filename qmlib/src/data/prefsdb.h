// The preferences store: installation-wide values ("globals") and values of
// each user profile, kept in "user:prefsdb.dat". Keys are plain text and
// match without regard to letter case; every value is enciphered with the
// store's cipher. One file serves several installations, each selecting its
// own row by an install key.
//
// The file is an SQLite database. A commit is one transaction, so what was
// committed survives a killed process; nothing reaches the file except at a
// commit, and a store made with commits disabled never writes the file at all.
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
    void SetValue(const TString& key, const TString& value, int user, bool commit);
    int GetIntValue(const TString& key, int defaultValue, int user);
    void SetIntValue(const TString& key, int value, int user, bool commit);

    int GetUserCount();
    void DeleteUser(int user);
    void Commit();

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
