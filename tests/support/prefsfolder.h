// The preferences store's tests' folder: a file tree (filetree.h) whose
// user folder holds the store's file, "home/user/prefsdb.dat", with the
// store's cipher key set and the log in "log". The store's waits and its
// journal's fold are as the game has them again after each test.
#pragma once

#include <filesystem>
#include <string>

#include "app/tplatform.h"
#include "base/log.h"
#include "data/prefsdb.h"
#include "tests/support/filetree.h"

class PrefsFolder : public FileTree
{
protected:
    void SetUp() override
    {
        FileTree::SetUp();
        InitLog(Root("log"));
        TPlatform::SetSetting("encryptionkey", "TestKey-only");
        BuildAssetIndex();
    }
    void TearDown() override
    {
        TPrefsDB::SetOpenWait(TPrefsDB::kDefaultOpenWaitMs);
        TPrefsDB::SetJournalFold(TPrefsDB::kDefaultJournalFoldBytes);
        InitLog(TString());
        TPlatform::ClearSettings();
        FileTree::TearDown();
    }
    std::string StorePath() const { return (mRoot / "home/user/prefsdb.dat").string(); }
    // Empties the store's folder.
    void ClearFolder()
    {
        for (const auto& entry : std::filesystem::directory_iterator(mRoot / "home/user"))
            std::filesystem::remove_all(entry.path());
    }
};
