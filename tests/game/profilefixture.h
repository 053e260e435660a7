// A preferences store in a temporary user folder, published as the game's
// store, for the profile and settings tests.
#pragma once

#include <memory>

#include "app/tplatform.h"
#include "data/prefsdb.h"
#include "game/framework/gameprefs.h"
#include "tests/support/filetree.h"

class GamePrefsTest : public FileTree
{
protected:
    void SetUp() override
    {
        FileTree::SetUp();
        TPlatform::SetSetting("encryptionkey", "TestKey-only");
        BuildAssetIndex();
        mPrefs = std::make_unique<TPrefsDB>(true);
        SetGamePrefs(mPrefs.get());
    }
    void TearDown() override
    {
        SetGamePrefs(nullptr);
        mPrefs.reset();
        TPlatform::ClearSettings();
        FileTree::TearDown();
    }
    // A store that reads what the file holds now, as the next run sees it.
    void Reopen()
    {
        SetGamePrefs(nullptr);
        mPrefs = std::make_unique<TPrefsDB>(true);
        SetGamePrefs(mPrefs.get());
    }
    int Int(const char* key, int user) { return mPrefs->GetIntValue(key, -99, user); }

    std::unique_ptr<TPrefsDB> mPrefs;
};
