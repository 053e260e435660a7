// What waits for the preferences store's next commit, kept aside and put
// back: every change made since is dropped, field by field, and none of it
// rides a later commit. And a commit the system refuses memory at any of its
// allocations: a refused save like any other, its changes kept whole for the
// next one, nothing thrown.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "data/prefsdb.h"
#include "tests/support/prefsfolder.h"
#include "tests/support/refusedmemory.h"

namespace
{

class PrefsPendingTest : public PrefsFolder
{
protected:
    void SetUp() override
    {
        PrefsFolder::SetUp();
        // Two players in the file, Ada with her level and a mark another
        // copy set, and an installation value.
        TPrefsDB db(true);
        db.SetValue("name", "Ada", 0, false);
        db.SetValue("level", "1", 0, false);
        db.SetValue("done", "1", 0, false);
        db.SetValue("name", "Bo", 1, false);
        db.SetValue("volume", "1", -1, true);
    }
    void TearDown() override
    {
        refusedmemory::Allow();
        PrefsFolder::TearDown();
    }
    // What the file holds, as the next start reads it.
    static std::string OnDisk(const char* key, int user)
    {
        TPrefsDB reader(false);
        return reader.GetValue(key, "-", user).CStr();
    }
    static int UsersOnDisk()
    {
        TPrefsDB reader(false);
        return reader.GetUserCount();
    }
    std::string Log() const { return Get("log/logfile.txt"); }
};

// Kept aside: a value of the installation and one of Ada waiting, values of
// Ada's that a mark in the file withholds, and Ada held with her greeting.
// Made since: those values changed, new ones, a value of Bo's, a user added,
// another withheld value and Bo held. Put back, the store reads and commits
// exactly what waited before.
TEST_F(PrefsPendingTest, WhatWaitedComesBackFieldByFieldAndNothingMadeSinceIsCommitted)
{
    TPrefsDB db(true);
    db.SetValue("volume", "3", -1, false);
    db.SetValue("level", "2", 0, false);
    db.SetValue("owed", "1", 0, false);
    db.WithholdIfFileHolds(0, "done", "1", {"owed"});
    ASSERT_TRUE(db.HoldUser(0, "curuser", false));
    TPrefsPendingState kept = db.GetPendingState();

    db.SetValue("volume", "9", -1, false);
    db.SetValue("extra", "1", -1, false);
    db.SetValue("level", "5", 0, false);
    db.SetValue("level", "7", 1, false);
    db.SetValue("name", "Cy", 2, false);
    db.WithholdIfFileHolds(0, "name", "Ada", {"level"});
    ASSERT_TRUE(db.HoldUser(1, "curuser", false));
    ASSERT_EQ(db.GetUserCount(), 3);

    db.RestorePendingState(kept);
    EXPECT_EQ(std::string(db.GetValue("volume", "-", -1).CStr()), "3");
    EXPECT_EQ(std::string(db.GetValue("extra", "-", -1).CStr()), "-");
    EXPECT_EQ(std::string(db.GetValue("level", "-", 0).CStr()), "2");
    EXPECT_EQ(std::string(db.GetValue("level", "-", 1).CStr()), "-");
    EXPECT_EQ(db.GetUserCount(), 2);
    EXPECT_TRUE(db.IsHolding());
    EXPECT_EQ(db.GetHeldUser(), 0);
    // A second restore of what was taken back already changes nothing.
    db.RestorePendingState(kept);
    EXPECT_EQ(std::string(db.GetValue("level", "-", 0).CStr()), "2");

    ASSERT_TRUE(db.Commit());
    EXPECT_EQ(OnDisk("volume", -1), "3");
    EXPECT_EQ(OnDisk("extra", -1), "-");
    // Kept by the restore: its guard withheld "owed"; the later guard that
    // would have withheld "level" is gone.
    EXPECT_EQ(OnDisk("level", 0), "2");
    EXPECT_EQ(OnDisk("owed", 0), "-");
    EXPECT_EQ(OnDisk("level", 1), "-");
    EXPECT_EQ(UsersOnDisk(), 2);
    TPrefsDB next(false);
    EXPECT_EQ(next.GetGreetedUser("curuser"), 0);
}

// A deletion waits only in a store without commits; put back, the user is
// there again, with its values, in its place.
TEST_F(PrefsPendingTest, AUserDeletedSinceComesBackInItsPlace)
{
    TPrefsDB db(false);
    db.SetValue("level", "4", 1, false);
    TPrefsPendingState kept = db.GetPendingState();
    ASSERT_TRUE(db.DeleteUser(0));
    ASSERT_EQ(db.GetUserCount(), 1);
    db.RestorePendingState(kept);
    ASSERT_EQ(db.GetUserCount(), 2);
    EXPECT_EQ(std::string(db.GetValue("name", "-", 0).CStr()), "Ada");
    EXPECT_EQ(std::string(db.GetValue("name", "-", 1).CStr()), "Bo");
    EXPECT_EQ(std::string(db.GetValue("level", "-", 1).CStr()), "4");
}

// A commit that went through since the state was kept wrote what waited
// then: what waits now was all made after it, and all of it goes, the user
// added since too.
TEST_F(PrefsPendingTest, AfterACommitSinceWhatWaitsNowIsDropped)
{
    TPrefsDB db(true);
    db.SetValue("level", "2", 0, false);
    TPrefsPendingState kept = db.GetPendingState();
    ASSERT_TRUE(db.Commit());
    db.SetValue("level", "3", 0, false);
    db.SetValue("volume", "5", -1, false);
    db.SetValue("name", "Cy", 2, false);
    db.RestorePendingState(kept);
    EXPECT_EQ(std::string(db.GetValue("level", "-", 0).CStr()), "2");
    EXPECT_EQ(std::string(db.GetValue("volume", "-", -1).CStr()), "1");
    EXPECT_EQ(db.GetUserCount(), 2);
    ASSERT_TRUE(db.Commit());
    EXPECT_EQ(OnDisk("level", 0), "2");
    EXPECT_EQ(OnDisk("volume", -1), "1");
    EXPECT_EQ(UsersOnDisk(), 2);
}

// A state kept before a commit that went through, put back after a later
// commit saved a newer value: nothing of what the first commit saved waits
// again. The player added then is in the file once, and the value the later
// commit saved is not written over by the older one kept, in this run or the
// next.
TEST_F(PrefsPendingTest, AStateKeptBeforeACommitBringsNothingItSavedBackOverALaterOne)
{
    TPrefsDB db(true);
    db.SetValue("level", "2", 0, false);
    db.SetValue("name", "Cy", 2, false);
    TPrefsPendingState kept = db.GetPendingState();
    ASSERT_TRUE(db.Commit());
    ASSERT_TRUE(db.SetValue("level", "3", 0, true));
    db.RestorePendingState(kept);
    EXPECT_EQ(std::string(db.GetValue("level", "-", 0).CStr()), "3");
    EXPECT_EQ(db.GetUserCount(), 3);
    ASSERT_TRUE(db.Commit());
    EXPECT_EQ(OnDisk("level", 0), "3");
    EXPECT_EQ(UsersOnDisk(), 3);
    EXPECT_EQ(OnDisk("name", 2), "Cy");
    EXPECT_EQ(OnDisk("name", 3), "-");
}

// Each allocation of a commit refused in turn (the copy of the users first,
// then the values' on the way into the file, the log's): the commit is
// refused as a save is, nothing thrown, the file as it was, and the changes
// wait whole for the next commit, which writes them once. Refused past the
// commit's transaction, the commit stands.
TEST_F(PrefsPendingTest, MemoryRefusedAnywhereInACommitIsARefusedSaveThatKeepsItsChanges)
{
    bool refusedSave = false, whole = false;
    for (long allowed = 0; allowed < 2000 && !whole; ++allowed)
    {
        SCOPED_TRACE("refused after " + std::to_string(allowed) + " allocations");
        // What the last round left in the file.
        const std::string before = allowed == 0 ? "1" : std::to_string(allowed + 9);
        {
            TPrefsDB db(true);
            db.SetValue("level", std::to_string(allowed + 10).c_str(), 0, false);
            db.SetValue("volume", std::to_string(allowed + 10).c_str(), -1, false);
            db.SetValue("name", ("Cy" + std::to_string(allowed)).c_str(), 2, false);
            bool committed = false;
            refusedmemory::RefuseAfter(allowed);
            EXPECT_NO_THROW(committed = db.Commit());
            const bool refused = refusedmemory::WasRefused();
            refusedmemory::Allow();
            whole = !refused;
            if (!committed)
            {
                refusedSave = true;
                EXPECT_EQ(db.GetCommitTrouble(), TPrefsTrouble::kMemory);
                EXPECT_EQ(OnDisk("level", 0), before);
                EXPECT_EQ(UsersOnDisk(), 2);
                // The next commit writes all of it, the user once.
                ASSERT_TRUE(db.Commit());
            }
            EXPECT_EQ(db.GetCommitTrouble(), TPrefsTrouble::kNone);
        }
        EXPECT_EQ(OnDisk("level", 0), std::to_string(allowed + 10));
        EXPECT_EQ(OnDisk("volume", -1), std::to_string(allowed + 10));
        EXPECT_EQ(UsersOnDisk(), 3);
        EXPECT_EQ(OnDisk("name", 2), "Cy" + std::to_string(allowed));
        // The next round adds its own third user.
        {
            TPrefsDB db(true);
            ASSERT_TRUE(db.DeleteUser(2));
        }
    }
    EXPECT_TRUE(refusedSave);
    EXPECT_TRUE(whole);
    EXPECT_NE(Log().find("commit failed (the system refused it memory)"), std::string::npos) << Log();
}

// The store's last commit as it ends, refused memory: nothing leaves its
// destructor, and what waited is not in the file, whole or in part.
TEST_F(PrefsPendingTest, AStoreEndingWithItsLastCommitRefusedMemoryThrowsNothing)
{
    auto db = std::make_unique<TPrefsDB>(true);
    db->SetValue("level", "2", 0, false);
    db->SetValue("volume", "2", -1, false);
    refusedmemory::RefuseAfter(0);
    EXPECT_NO_THROW(db.reset());
    refusedmemory::Allow();
    EXPECT_EQ(OnDisk("level", 0), "1");
    EXPECT_EQ(OnDisk("volume", -1), "1");
}

} // namespace
