// A puzzle's end, won or skipped, cut at every moment: the disk filling
// after each of its commits in turn and the run killed there. The saved game
// holds the end whole or not at all, and the puzzle played to its end again
// counts once.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "data/prefsdb.h"
#include "game/framework/curprofile.h"
#include "game/framework/gameprefs.h"
#include "game/framework/settings.h"
#include "tests/minigames/minigamefixture.h"
#include "tests/support/sqlitefaults.h"

namespace
{

const char kLevel[] = "mag_cut01";

class PuzzleEndOnAFillingDiskTest : public MiniGameTest
{
protected:
    void SetUp() override
    {
        mFaults = std::make_unique<SqliteFaults>(SqliteFaults::Fault::kNone);
        // The disk fills after a count of the end's commits: folding the
        // journal between them is left out.
        TPrefsDB::SetJournalFold(~0ull);
        MiniGameTest::SetUp();
    }
    void TearDown() override
    {
        SetGamePrefs(mSettings ? mSettings->GetPrefs() : nullptr);
        mRun.reset();
        MiniGameTest::TearDown();
        TPrefsDB::SetJournalFold(TPrefsDB::kDefaultJournalFoldBytes);
        mFaults.reset();
    }
    // The puzzle neither won nor skipped, in chapter 2, with counts of its
    // own in each counter an end moves.
    void StoreUnplayedPuzzle()
    {
        mProfile->SetCurrentChapter(2);
        mProfile->SetInt(kLevel, -1, true);
        mProfile->SetInt("activity_completed", 5, true);
        mProfile->SetInt("skipped_chapter_2", 3, true);
        mProfile->SetInt("puzzle_skipped", 4, true);
        mProfile->SetInt(TString(kLevel) + "total", -1, true);
    }
    // Plays the puzzle to its end on the store the disk holds now: won, or
    // skipped on the result screen. With `writes` the disk fills after that
    // many of the end's commits, and the run is killed there.
    void PlayToTheEnd(bool won, int writes)
    {
        mRun = std::make_unique<TPrefsDB>(true);
        SetGamePrefs(mRun.get());
        ASSERT_TRUE(OpenGame("EquipmentGame", kLevel));
        if (writes >= 0)
            mFaults->FullAfter(writes);
        if (won)
        {
            mView->finished = true;
            Frames(5, 16);
        }
        else
        {
            Frames(110, 100);
            Run("EquipmentGameOnBtnSkipClick()");
            Run("MiniGameOverOnBtnContinueClick()");
        }
        if (writes >= 0)
            mFaults->Set(SqliteFaults::Fault::kFull);
        EXPECT_TRUE(mRun->GetIntValue(kLevel, -1, GameCurrentUser()) == 1) << "never ended";
        mManager->ProcessMessages();
        mManager->FlushClosedWindows();
        SetGamePrefs(mSettings->GetPrefs());
        mRun.reset();
        mFaults->Set(SqliteFaults::Fault::kNone);
    }
    // The end as the disk holds it: whole (true) or not at all, each of its
    // counts agreeing with the done mark.
    static bool Ended(bool won)
    {
        TPrefsDB disk(false);
        const int user = GameCurrentUser();
        const auto read = [&](const char* key) { return disk.GetIntValue(key, -99, user); };
        const bool done = read(kLevel) == 1;
        EXPECT_EQ(read("activity_completed"), done ? 6 : 5);
        EXPECT_EQ(read("skipped_chapter_2"), done && !won ? 4 : 3);
        EXPECT_EQ(read("puzzle_skipped"), done && !won ? 5 : 4);
        return done;
    }
    std::unique_ptr<SqliteFaults> mFaults;
    std::unique_ptr<TPrefsDB> mRun;
};

TEST_F(PuzzleEndOnAFillingDiskTest, AWinOrASkipIsKeptWholeWhereverItIsCutAndCountedOnce)
{
    for (bool won : {true, false})
    {
        SCOPED_TRACE(won ? "won" : "skipped");
        bool refused = false, whole = false;
        for (int writes = 0; writes < 30 && !whole; ++writes)
        {
            SCOPED_TRACE("the disk full after " + std::to_string(writes) + " of the end's commits");
            StoreUnplayedPuzzle();
            PlayToTheEnd(won, writes);
            const bool done = Ended(won);
            refused = refused || !done;
            whole = done;
            // Played to its end again, from what the disk holds: once.
            PlayToTheEnd(won, -1);
            EXPECT_TRUE(Ended(won));
        }
        EXPECT_TRUE(refused);
        EXPECT_TRUE(whole);
    }
}

} // namespace
