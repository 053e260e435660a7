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
    return PrefsGetInt("curuser", -1, -1);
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
