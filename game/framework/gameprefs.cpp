#include "game/framework/gameprefs.h"

#include "data/prefsdb.h"

namespace
{
TPrefsDB* gPrefs = nullptr;
}

TPrefsDB* GamePrefs()
{
    return gPrefs;
}

void SetGamePrefs(TPrefsDB* prefs)
{
    gPrefs = prefs;
}

int GameCurrentUser()
{
    // A stored number outside the users (a damaged file, a deleted user) means
    // no user: below -1 the store would refuse every write, and past the
    // users a read would make it add empty rows up to that number.
    int user = PrefsGetInt("curuser", -1, -1);
    if (user < 0 || !gPrefs || user >= gPrefs->GetUserCount())
        return -1;
    return user;
}

int PrefsGetInt(const TString& key, int defaultValue, int user)
{
    return gPrefs ? gPrefs->GetIntValue(key, defaultValue, user) : defaultValue;
}

bool PrefsSetInt(const TString& key, int value, int user, bool commit)
{
    return gPrefs && gPrefs->SetIntValue(key, value, user, commit);
}

TString PrefsGetText(const TString& key, const TString& defaultValue, int user)
{
    return gPrefs ? gPrefs->GetValue(key, defaultValue, user) : defaultValue;
}

bool PrefsSetText(const TString& key, const TString& value, int user, bool commit)
{
    return gPrefs && gPrefs->SetValue(key, value, user, commit);
}

bool PrefsCommit()
{
    return gPrefs && gPrefs->Commit();
}
