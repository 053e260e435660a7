#include "game/framework/gameprefs.h"

#include "base/log.h"
#include "data/prefsdb.h"
#include "game/framework/settings.h"
#include "online/tqmhiscores.h"

namespace
{
TPrefsDB* gPrefs = nullptr;
// How many PrefsSaveAsOne live: while any does, commits wait for the last.
int gSaveAsOne = 0;
// One of them ended without its Commit step while others lived: the whole
// they cover is not kept.
bool gSaveAsOneFailed = false;

// The high scores ride the store's commits: what a failed save of theirs
// left in memory is written again whenever the game commits its progress,
// so the two files catch up together once the disk takes them again.
void SaveUnsavedScores()
{
    Settings* settings = Settings::Get();
    if (TQmHiscores* scores = settings ? settings->GetHiscores() : nullptr)
        scores->SaveUnsaved();
}

// The result of a write, once the high scores had their turn at a commit.
bool Written(bool result, bool commit)
{
    if (commit)
        SaveUnsavedScores();
    return result;
}
} // namespace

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
    // The player this copy holds, whatever another copy sharing the saved
    // game chose, added or deleted since; one deleted there stays this
    // copy's, and the store saves nothing more of it.
    if (gPrefs && gPrefs->IsHolding())
        return gPrefs->GetHeldUser();
    // Before a player is held (a store alone, without the settings): the
    // stored greeting. A stored number outside the users (a damaged file, a
    // deleted user) means no user: below -1 the store would refuse every
    // write, and past the users a read would make it add empty rows up to
    // that number.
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
    commit = commit && gSaveAsOne == 0;
    return Written(gPrefs && gPrefs->SetIntValue(key, value, user, commit), commit);
}

TString PrefsGetText(const TString& key, const TString& defaultValue, int user)
{
    return gPrefs ? gPrefs->GetValue(key, defaultValue, user) : defaultValue;
}

bool PrefsSetText(const TString& key, const TString& value, int user, bool commit)
{
    commit = commit && gSaveAsOne == 0;
    return Written(gPrefs && gPrefs->SetValue(key, value, user, commit), commit);
}

bool PrefsCommit()
{
    if (gSaveAsOne > 0)
        return gPrefs != nullptr;
    return Written(gPrefs && gPrefs->Commit(), true);
}

PrefsSaveAsOne::PrefsSaveAsOne() : mStore(gPrefs)
{
    if (mStore)
        mBefore = mStore->GetPendingState();
    ++gSaveAsOne;
}

PrefsSaveAsOne::~PrefsSaveAsOne()
{
    if (mEnded)
        return;
    // An error unwinds through it, or a return skipped its step: what it
    // covers is not whole, and nothing of it is kept.
    mEnded = true;
    --gSaveAsOne;
    gSaveAsOneFailed = gSaveAsOne > 0;
    Drop();
    try
    {
        WriteLog("Saving: a change of several writes ended before it was whole; none of it is saved");
    }
    catch (...)
    {
        // A log line refused memory says nothing more.
    }
}

bool PrefsSaveAsOne::Commit()
{
    if (mEnded)
        return false;
    mEnded = true;
    --gSaveAsOne;
    const bool failed = gSaveAsOneFailed;
    if (gSaveAsOne > 0)
        return !failed && mStore != nullptr;
    gSaveAsOneFailed = false;
    if (failed)
    {
        Drop();
        return false;
    }
    // A refused commit leaves the changes waiting, whole, for the next one,
    // and the store tells the trouble as for any save.
    return PrefsCommit();
}

void PrefsSaveAsOne::Drop() noexcept
{
    // The store the game uses still: a store set aside since may be gone.
    if (mStore && mStore == gPrefs)
        mStore->RestorePendingState(mBefore);
}
