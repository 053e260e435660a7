#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/framework/curprofile.h"
#include "game/framework/levelmanager.h"
#include "game/framework/screenchanger.h"
#include "tests/game/profilefixture.h"

namespace
{

class CurProfileTest : public GamePrefsTest
{
protected:
    void SetUp() override
    {
        GamePrefsTest::SetUp();
        mProfile = CurProfile::Create();
        // User 0 exists and is current.
        mPrefs->SetValue("name", "Ann", 0, true);
        mPrefs->SetIntValue("curuser", 0, -1, true);
    }
    void TearDown() override
    {
        ShutdownAllServices();
        GamePrefsTest::TearDown();
    }
    CurProfile* mProfile = nullptr;
};

TEST_F(CurProfileTest, FirstCompletionAddsWholeSecondsAndStartsTheChapterTotals)
{
    mProfile->SetCurrentChapter(2);
    mProfile->RecordLevelResult("swg_Breakfast", 500, 2, 9000, 61500);
    EXPECT_EQ(mProfile->GetChapterTime(2), 61000);
    EXPECT_TRUE(mProfile->IsLevelCompleted("swg_Breakfast"));
    LevelStats s = mProfile->GetLevelStats("swg_Breakfast");
    EXPECT_EQ(s.total, 500);
    EXPECT_EQ(s.hintUsed, 2);
    EXPECT_EQ(s.timeLeft, 9000);
    EXPECT_EQ(s.timeSpent, 61500);
    ChapterRecord r = mProfile->GetChapterRecord(2);
    EXPECT_EQ(r.minigameTotal, 500);
    EXPECT_EQ(r.hintUsed, 2);
    EXPECT_EQ(r.hogTotal, -1);
    // Stored for user 0 under the plain concatenated keys.
    EXPECT_EQ(Int("chapter_2minigametotal", 0), 500);
    EXPECT_EQ(Int("swg_Breakfasttotal", 0), 500);
    EXPECT_EQ(Int("time_chapter_2", 0), 61000);
}

TEST_F(CurProfileTest, WorseReplayKeepsTheBestRunAndBetterReplayMovesTheChapterByTheDifference)
{
    mProfile->SetCurrentChapter(1);
    mProfile->RecordLevelResult("plg_Ginger", 500, 2, 100, 61500);
    mProfile->RecordLevelResult("plg_Ginger", 300, 0, 5, 99000);
    EXPECT_EQ(mProfile->GetLevelStats("plg_Ginger").total, 500);
    EXPECT_EQ(mProfile->GetChapterRecord(1).minigameTotal, 500);
    EXPECT_EQ(mProfile->GetChapterTime(1), 61000);

    mProfile->RecordLevelResult("plg_Ginger", 800, 1, 7, 30000);
    ChapterRecord r = mProfile->GetChapterRecord(1);
    EXPECT_EQ(r.minigameTotal, 800);
    EXPECT_EQ(r.hintUsed, 1);
    LevelStats s = mProfile->GetLevelStats("plg_Ginger");
    EXPECT_EQ(s.total, 800);
    EXPECT_EQ(s.timeLeft, 7);
    EXPECT_EQ(s.timeSpent, 30000);
    // Replays never add to the chapter time.
    EXPECT_EQ(mProfile->GetChapterTime(1), 61000);
}

TEST_F(CurProfileTest, ChapterTimeIsStoredInWholeSecondsTowardZero)
{
    mProfile->SetChapterTime(3, 61999);
    EXPECT_EQ(mProfile->GetChapterTime(3), 61000);
    mProfile->SetChapterTime(3, -1500);
    EXPECT_EQ(mProfile->GetChapterTime(3), -1000);
    // A negative stored time counts as 0 when added to.
    mProfile->AddChapterTime(3, 2500);
    EXPECT_EQ(mProfile->GetChapterTime(3), 2000);
}

TEST_F(CurProfileTest, SumsAndTotalsSkipUnplayedChapters)
{
    for (int chapter : {-1, 0})
    {
        mProfile->SetCurrentChapter(chapter);
        ChapterRecord z = mProfile->SumChapterRecords();
        EXPECT_EQ(z.hogTotal + z.minigameTotal + z.bellFound + z.bellTotal + z.hintUsed + z.highCombo, 0);
    }
    mProfile->SetChapterRecord(1, ChapterRecord{10, 20, 3, 5, 1, 7});
    mProfile->SetChapterRecord(3, ChapterRecord{1, 2, 1, 1, 4, 9});
    mProfile->SetCurrentChapter(3);
    ChapterRecord s = mProfile->SumChapterRecords();
    EXPECT_EQ(s.hogTotal, 11);
    EXPECT_EQ(s.minigameTotal, 22);
    EXPECT_EQ(s.bellFound, 4);
    EXPECT_EQ(s.bellTotal, 6);
    EXPECT_EQ(s.hintUsed, 5);
    EXPECT_EQ(s.highCombo, 9);

    mProfile->SetChapterTime(0, 5000);
    mProfile->SetChapterTime(1, 7000);
    EXPECT_EQ(mProfile->GetTotalTime(0), 5000);
    EXPECT_EQ(mProfile->GetTotalTime(1), 12000);
    mProfile->SetChapterTotal(0, 999);
    mProfile->SetChapterTotal(1, 40);
    EXPECT_EQ(mProfile->GetTotalScore(0), 0);
    EXPECT_EQ(mProfile->GetTotalScore(2), 40);
}

TEST_F(CurProfileTest, CountersIgnoreCompletedLevelsAndReadNegativesAsZero)
{
    EXPECT_FALSE(mProfile->HasSkippedPuzzles());
    EXPECT_EQ(mProfile->GetPuzzlesSkipped(), 0);
    mProfile->CountSkippedPuzzle("tpg_ResignationLetter");
    mProfile->CountActivityCompleted("tpg_ResignationLetter");
    mProfile->MarkLevelCompleted("tpg_ResignationLetter");
    mProfile->CountSkippedPuzzle("tpg_ResignationLetter");
    mProfile->CountActivityCompleted("tpg_ResignationLetter");
    EXPECT_EQ(mProfile->GetPuzzlesSkipped(), 1);
    EXPECT_TRUE(mProfile->HasSkippedPuzzles());
    EXPECT_EQ(mProfile->GetActivitiesCompleted(), 1);

    EXPECT_EQ(mProfile->GetBatteryCount(), 0);
    EXPECT_EQ(mProfile->GetBellCount(), 0);
    EXPECT_EQ(mProfile->GetPowerReserve(), -1);
    mProfile->AddBells(3);
    mProfile->AddBells(2);
    EXPECT_EQ(mProfile->GetBellCount(), 5);
}

TEST_F(CurProfileTest, HiddenLevelStateRoundTripsAndClearingForgetsIt)
{
    HiddenLevelState saved;
    saved.levelName = "hog_jail01";
    saved.hints = 2;
    saved.batteries = 1;
    saved.found = 7;
    saved.time = 12345;
    saved.combo = 3;
    saved.comboScore = 40;
    saved.score = 900;
    saved.missed = 4;
    saved.hintMeter = 0;
    saved.isDark = 1;
    saved.objectCount = 13;
    for (int i = 0; i < 13; ++i)
        saved.objectStates.push_back(i * 2);
    saved.inventoryCount = 2;
    saved.inventoryNames = {"key", "lamp"};
    saved.inventoryIcons = {"ui/key", "ui/lamp"};
    saved.inventoryCounts = {1, 3};
    mProfile->SaveHiddenLevelState(saved);
    EXPECT_EQ(Int("hog_jail01_object_12", 0), 24);
    EXPECT_STREQ(mPrefs->GetValue("hog_jail01_inventoryname_0", "", 0).CStr(), "key");

    Reopen();
    HiddenLevelState loaded;
    loaded.levelName = "hog_jail01";
    ASSERT_TRUE(mProfile->LoadHiddenLevelState(loaded));
    EXPECT_EQ(loaded.hints, 2);
    EXPECT_EQ(loaded.time, 12345);
    EXPECT_EQ(loaded.comboScore, 40);
    EXPECT_EQ(loaded.hintMeter, 0);
    EXPECT_EQ(loaded.isDark, 1);
    EXPECT_EQ(loaded.objectStates, saved.objectStates);
    ASSERT_EQ(loaded.inventoryNames.size(), 2u);
    EXPECT_STREQ(loaded.inventoryNames[1].CStr(), "lamp");
    EXPECT_STREQ(loaded.inventoryIcons[0].CStr(), "ui/key");
    EXPECT_EQ(loaded.inventoryCounts, (std::vector<int>{1, 3}));

    mProfile->ClearLevelProgress("hog_jail01");
    HiddenLevelState again;
    again.levelName = "hog_jail01";
    again.hints = 77;
    EXPECT_FALSE(mProfile->LoadHiddenLevelState(again));
    EXPECT_EQ(again.hints, 77);
    // Its other keys are still stored.
    EXPECT_EQ(Int("hog_jail01_found", 0), 7);
}

TEST_F(CurProfileTest, SceneWithoutInventoryWritesACountOfZeroAndLoadsEmptyArrays)
{
    HiddenLevelState saved;
    saved.levelName = "hog_room02";
    saved.objectCount = 3;
    saved.objectStates = {1, 0, 1};
    saved.inventoryCount = 0;
    mProfile->SaveHiddenLevelState(saved);
    EXPECT_EQ(Int("hog_room02_numinventory", 0), 0);
    EXPECT_EQ(Int("hog_room02_inventorycount_0", 0), -99);

    HiddenLevelState loaded;
    loaded.levelName = "hog_room02";
    loaded.inventoryNames = {"stale"};
    ASSERT_TRUE(mProfile->LoadHiddenLevelState(loaded));
    EXPECT_TRUE(loaded.inventoryNames.empty());
    EXPECT_TRUE(loaded.inventoryCounts.empty());
    EXPECT_EQ(loaded.hints, -1);
    EXPECT_EQ(loaded.hintMeter, 1);
}

TEST_F(CurProfileTest, DamagedCountsLoadAsNoSavedScene)
{
    mPrefs->SetIntValue("hog_x_progress", 1, 0, true);
    mPrefs->SetIntValue("hog_x_numobjects", 2000000000, 0, true);
    HiddenLevelState loaded;
    loaded.levelName = "hog_x";
    EXPECT_FALSE(mProfile->LoadHiddenLevelState(loaded));
    EXPECT_TRUE(loaded.objectStates.empty());
}

TEST_F(CurProfileTest, WithoutAUserTheInstallationRowIsUsed)
{
    mPrefs->SetIntValue("curuser", -1, -1, true);
    mProfile->SetInt("tut_x", 5, true);
    mProfile->SetCurrentChapter(4);
    EXPECT_EQ(Int("tut_x", -1), 5);
    EXPECT_EQ(Int("curchapter", -1), 4);
    EXPECT_EQ(Int("curchapter", 0), -99);
}

class ScriptLog : public ScreenChanger
{
public:
    bool IsBusy() override { return false; }
    void Begin(const TString& script, int, int, int) override { scripts.push_back(script.CStr()); }
    std::vector<std::string> scripts;
};

TEST_F(CurProfileTest, CheckpointResumesTheLevelAndATamperedOneOpensTheMenu)
{
    ScriptLog log;
    SetScreenChanger(&log);
    LevelManager* levels = LevelManager::Create();
    EXPECT_FALSE(mProfile->HasSavedGame());
    levels->Launch("hog_jail01");
    mProfile->SaveCheckpoint();
    EXPECT_STREQ(mPrefs->GetValue("curgame", "", 0).CStr(), "hog_jail01");
    Reopen();
    EXPECT_TRUE(mProfile->HasSavedGame());
    mProfile->ResumeSavedGame();

    mPrefs->SetValue("curgame", "scripts/../../home/x.lua", 0, true);
    mProfile->ResumeSavedGame();
    EXPECT_EQ(log.scripts, (std::vector<std::string>{"scripts/hiddengame.lua", "scripts/hiddengame.lua",
                                                     "scripts/mainmenu.lua"}));
    SetScreenChanger(nullptr);
}

} // namespace
