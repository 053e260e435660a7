#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "game/framework/curprofile.h"
#include "game/framework/levelmanager.h"
#include "game/framework/screenchanger.h"
#include "tests/game/profilefixture.h"

// Every field, so a failed comparison of two records shows which differ.
void PrintTo(const HiddenLevelState& s, std::ostream* out)
{
    *out << s.levelName.CStr() << " hints " << s.hints << " batteries " << s.batteries << " found " << s.found
         << " time " << s.time << " combo " << s.combo << " comboScore " << s.comboScore << " score "
         << s.score << " missed " << s.missed << " hintMeter " << s.hintMeter << " isDark " << s.isDark
         << " objects " << s.objectCount << " [";
    for (int v : s.objectStates)
        *out << " " << v;
    *out << " ] inventory " << s.inventoryCount << " [";
    for (size_t i = 0; i < s.inventoryNames.size(); ++i)
        *out << " " << s.inventoryNames[i].CStr() << "/"
             << (i < s.inventoryIcons.size() ? s.inventoryIcons[i].CStr() : "?") << "/"
             << (i < s.inventoryCounts.size() ? s.inventoryCounts[i] : -99);
    *out << " ]";
}

namespace
{

bool SameRecord(const HiddenLevelState& a, const HiddenLevelState& b)
{
    return a.levelName == b.levelName && a.hints == b.hints && a.batteries == b.batteries &&
           a.found == b.found && a.time == b.time && a.combo == b.combo && a.comboScore == b.comboScore &&
           a.score == b.score && a.missed == b.missed && a.hintMeter == b.hintMeter && a.isDark == b.isDark &&
           a.objectCount == b.objectCount && a.objectStates == b.objectStates &&
           a.inventoryCount == b.inventoryCount && a.inventoryNames == b.inventoryNames &&
           a.inventoryIcons == b.inventoryIcons && a.inventoryCounts == b.inventoryCounts;
}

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
    // Every field differs from its load default and from the others, so a
    // field read from another's key shows.
    HiddenLevelState loaded;
    loaded.levelName = "hog_jail01";
    ASSERT_TRUE(mProfile->LoadHiddenLevelState(loaded));
    EXPECT_PRED2(SameRecord, loaded, saved);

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

// A stored current user that is not one of the users (the store has user 0
// only) reads and writes the installation row, and never makes the store add
// rows; the profile's own integer write logs it.
TEST_F(CurProfileTest, AStoredUserOutsideTheUsersUsesTheInstallationRow)
{
    // Lines logged before any log was chosen (by the tests before this one
    // in the process) are kept for the first log opened: dropped first, so
    // the log holds this test's lines alone.
    InitLog(TString());
    InitLog(Root("log"));
    struct Case
    {
        int stored;
        int row;
    } cases[] = {{0, 0}, {-1, -1}, {-2, -1}, {INT_MIN, -1}, {1, -1}, {5000, -1}, {INT_MAX, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        mPrefs->SetIntValue("curuser", c.stored, -1, true);
        mPrefs->SetIntValue("curchapter", -7, -1, true);
        mPrefs->SetIntValue("curchapter", -7, 0, true);
        mProfile->SetCurrentChapter(c.stored == 0 ? 3 : 4);
        mProfile->SetInt("tut_seen", c.stored, true);
        EXPECT_EQ(mProfile->GetCurrentChapter(), c.stored == 0 ? 3 : 4);
        EXPECT_EQ(mProfile->GetInt("tut_seen"), c.stored);
        EXPECT_EQ(Int("tut_seen", c.row), c.stored);
        EXPECT_EQ(Int("curchapter", c.row == 0 ? -1 : 0), -7); // the other row is untouched
        EXPECT_EQ(mPrefs->GetUserCount(), 1);
        bool logged = Get("log/logfile.txt").find("ILLEGAL currentUser") != std::string::npos;
        EXPECT_EQ(logged, c.row < 0);
        InitLog(Root("log"));
    }
    InitLog(TString());
}

// The flow sets the chapters 0 to 11 (-1 is none yet); any other stored
// chapter is damage and counts as none, rather than as a chapter it was held
// to: a chapter past the last is not the last chapter.
TEST_F(CurProfileTest, AStoredChapterTheFlowNeverSetsCountsAsNone)
{
    struct Case
    {
        int stored;
        int chapter;
        bool damaged;
    } cases[] = {{INT_MAX, -1, true}, {12, -1, true},  {11, 11, false}, {3, 3, false},
                 {0, 0, false},       {-1, -1, false}, {-2, -1, true},  {INT_MIN, -1, true}};
    for (const Case& c : cases)
    {
        mPrefs->SetIntValue("curchapter", c.stored, 0, true);
        EXPECT_EQ(mProfile->GetCurrentChapter(), c.chapter) << c.stored;
        EXPECT_EQ(mProfile->IsCurrentChapterDamaged(), c.damaged) << c.stored;
    }
    for (int chapter : {1, 11, 12})
    {
        mProfile->SetChapterRecord(chapter, ChapterRecord{chapter, 1, 1, 1, 1, chapter});
        mProfile->SetChapterTotal(chapter, 100);
        mProfile->SetChapterTime(chapter, 2000);
    }
    // A damaged chapter sums no chapter's records.
    mPrefs->SetIntValue("curchapter", INT_MAX - 1, 0, true);
    ChapterRecord none = mProfile->SumChapterRecords();
    EXPECT_EQ(none.hogTotal + none.minigameTotal + none.bellFound + none.bellTotal + none.hintUsed, 0);
    EXPECT_EQ(none.highCombo, 0);
    mPrefs->SetIntValue("curchapter", 11, 0, true);
    ChapterRecord s = mProfile->SumChapterRecords();
    EXPECT_EQ(s.hogTotal, 12);
    EXPECT_EQ(s.minigameTotal, 2);
    EXPECT_EQ(s.highCombo, 11);
    // The totals asked for past the last chapter stop at it.
    EXPECT_EQ(mProfile->GetTotalScore(INT_MAX), 200);
    EXPECT_EQ(mProfile->GetTotalTime(INT_MAX), 4000);
}

// The chapters done, counted from 1 as the story counts them: the current
// chapter once its tally marked it done, else the one before it.
TEST_F(CurProfileTest, ChaptersDoneCountTheCurrentChapterOnceItIsDone)
{
    struct Case
    {
        int stored; // "curchapter" (-1 reads as unset)
        int done;   // "chapter_done_<stored>" (-1 reads as unset)
        int chapters;
    } cases[] = {{-1, -1, 0}, {-1, 1, 0}, {0, -1, 0}, {0, 1, 0},   {1, -1, 0}, {1, 0, 0},      {1, 2, 0},
                 {1, 1, 1},   {4, -1, 3}, {4, 1, 4},  {11, 1, 11}, {12, 1, 0}, {INT_MAX, 1, 0}};
    for (const Case& c : cases)
    {
        mPrefs->SetIntValue("curchapter", c.stored, 0, true);
        mPrefs->SetIntValue(TString::Format("chapter_done_%d", c.stored), c.done, 0, true);
        EXPECT_EQ(mProfile->GetChaptersDone(), c.chapters) << c.stored << " done " << c.done;
    }
}

// A scene's best run stands in its chapter's record once: a worse run
// changes nothing, a better one takes the place of the run it beats, and the
// scenes of a chapter add up.
TEST_F(CurProfileTest, ASceneKeepsItsBestRunInItsChaptersRecord)
{
    mProfile->SetCurrentChapter(1);
    auto run = [](int total, int found, int bells, int hints, int combo)
    {
        HiddenLevelStats r;
        r.total = total;
        r.bellFound = found;
        r.bellTotal = bells;
        r.hintUsed = hints;
        r.highCombo = combo;
        r.missClick = 4;
        r.timeLeft = 100;
        r.timeSpent = 61500;
        return r;
    };
    auto same = [](const ChapterRecord& a, const ChapterRecord& b)
    {
        return a.hogTotal == b.hogTotal && a.minigameTotal == b.minigameTotal && a.bellFound == b.bellFound &&
               a.bellTotal == b.bellTotal && a.hintUsed == b.hintUsed && a.highCombo == b.highCombo;
    };
    auto text = [](const ChapterRecord& r)
    {
        return std::to_string(r.hogTotal) + " " + std::to_string(r.minigameTotal) + " " +
               std::to_string(r.bellFound) + " " + std::to_string(r.bellTotal) + " " +
               std::to_string(r.hintUsed) + " " + std::to_string(r.highCombo);
    };
    const struct
    {
        const char* level;
        HiddenLevelStats run;
        ChapterRecord chapter;
    } steps[] = {
        // A first run of 0 is a run all the same.
        {"hog_study01", run(0, 0, 1, 3, 2), ChapterRecord{0, -1, 0, 1, 3, 2}},
        {"hog_study01", run(9000, 1, 1, 1, 5), ChapterRecord{9000, -1, 1, 1, 1, 5}},
        {"hog_study01", run(9000, 0, 1, 0, 7), ChapterRecord{9000, -1, 1, 1, 1, 5}},
        {"hog_study01", run(4000, 0, 1, 0, 7), ChapterRecord{9000, -1, 1, 1, 1, 5}},
        {"hog_store01", run(3000, 2, 2, 2, 3), ChapterRecord{12000, -1, 3, 3, 3, 5}},
        {"hog_study01", run(12000, 1, 1, 0, 6), ChapterRecord{15000, -1, 3, 3, 2, 6}},
    };
    for (const auto& step : steps)
    {
        mProfile->RecordSceneResult(step.level, step.run);
        const ChapterRecord r = mProfile->GetChapterRecord(1);
        EXPECT_TRUE(same(r, step.chapter)) << step.level << " " << step.run.total << ": " << text(r);
    }
    // The scene's statistics are those of its best run.
    const HiddenLevelStats s = mProfile->GetHiddenLevelStats("hog_study01");
    EXPECT_EQ(s.total, 12000);
    EXPECT_EQ(s.bellFound, 1);
    EXPECT_EQ(s.bellTotal, 1);
    EXPECT_EQ(s.hintUsed, 0);
    EXPECT_EQ(s.highCombo, 6);
    EXPECT_EQ(s.missClick, 4);
    EXPECT_EQ(s.timeLeft, 100);
    EXPECT_EQ(s.timeSpent, 61500);
    // Other chapters are untouched, and the summary's sums show the chapter.
    EXPECT_EQ(mProfile->GetChapterRecord(2).hogTotal, -1);
    const ChapterRecord sum = mProfile->SumChapterRecords();
    EXPECT_EQ(sum.hogTotal, 15000);
    EXPECT_EQ(sum.bellFound, 3);
    EXPECT_EQ(sum.bellTotal, 3);
}

// A store's chapter totals and times at the end of int add up to the end of
// int; one short of it still adds exactly.
TEST_F(CurProfileTest, TheGameSumsSaturateInsteadOfWrapping)
{
    const struct
    {
        int first;
        int second;
        int sum;
    } cases[] = {{INT_MAX, INT_MAX, INT_MAX},
                 {INT_MAX, 1, INT_MAX},
                 {INT_MAX - 1, 1, INT_MAX},
                 {INT_MAX - 2, 1, INT_MAX - 1},
                 {INT_MIN, 5, 5}};
    for (const auto& c : cases)
    {
        mPrefs->SetIntValue("total_chapter_1", c.first, 0, true);
        mPrefs->SetIntValue("total_chapter_2", c.second, 0, true);
        mPrefs->SetIntValue("time_chapter_0", c.first, 0, true);
        mPrefs->SetIntValue("time_chapter_1", c.second, 0, true);
        EXPECT_EQ(mProfile->GetTotalScore(2), c.sum) << c.first << " + " << c.second;
        EXPECT_EQ(mProfile->GetTotalTime(1), c.sum) << c.first << " + " << c.second;
        // The summed chapter records likewise, field by field.
        mProfile->SetChapterRecord(1, ChapterRecord{c.first, c.first, c.first, c.first, c.first, c.first});
        mProfile->SetChapterRecord(2,
                                   ChapterRecord{c.second, c.second, c.second, c.second, c.second, c.second});
        mProfile->SetCurrentChapter(2);
        const ChapterRecord s = mProfile->SumChapterRecords();
        EXPECT_EQ(s.hogTotal, c.sum) << c.first << " + " << c.second;
        EXPECT_EQ(s.minigameTotal, c.sum) << c.first << " + " << c.second;
        EXPECT_EQ(s.bellFound, c.sum) << c.first << " + " << c.second;
        EXPECT_EQ(s.bellTotal, c.sum) << c.first << " + " << c.second;
        EXPECT_EQ(s.hintUsed, c.sum) << c.first << " + " << c.second;
        EXPECT_EQ(s.highCombo, std::max(c.first, c.second)) << c.first << " + " << c.second;
    }
}

// Every counter the profile adds to holds at the end of int when the store
// already stands there, adds exactly one short of it, and counts a damaged
// negative value as 0 where the counter does so (the skipped-puzzle count
// adds to the stored value as it is).
TEST_F(CurProfileTest, TheCountersItAddsToSaturateInsteadOfWrapping)
{
    const char* const level = "tpg_ResignationLetter";
    const struct
    {
        const char* key;
        std::function<void(CurProfile&)> add;
        std::vector<std::pair<int, int>> storedAndAfter;
    } counters[] = {
        {"skipped_chapter_1",
         [](CurProfile& p) { p.AddChapterSkipped(1, 1); },
         {{INT_MAX, INT_MAX}, {INT_MAX - 1, INT_MAX}, {INT_MAX - 2, INT_MAX - 1}, {INT_MIN, 1}}},
        {"total_chapter_1",
         [](CurProfile& p) { p.AddChapterTotal(1, 1); },
         {{INT_MAX, INT_MAX}, {INT_MAX - 1, INT_MAX}, {INT_MAX - 2, INT_MAX - 1}, {INT_MIN, 1}}},
        // Whole seconds: the end of int is kept as 2147483 s.
        {"time_chapter_1",
         [](CurProfile& p) { p.AddChapterTime(1, 1000); },
         {{INT_MAX, 2147483000}, {2147482000, 2147483000}, {2147481000, 2147482000}, {INT_MIN, 1000}}},
        {"puzzle_skipped",
         [=](CurProfile& p) { p.CountSkippedPuzzle(level); },
         {{INT_MAX, INT_MAX}, {INT_MAX - 1, INT_MAX}, {INT_MAX - 2, INT_MAX - 1}, {INT_MIN, INT_MIN + 1}}},
        {"activity_completed",
         [=](CurProfile& p) { p.CountActivityCompleted(level); },
         {{INT_MAX, INT_MAX}, {INT_MAX - 1, INT_MAX}, {INT_MAX - 2, INT_MAX - 1}, {INT_MIN, 1}}},
        {"num_bell",
         [](CurProfile& p) { p.AddBells(1); },
         {{INT_MAX, INT_MAX}, {INT_MAX - 1, INT_MAX}, {INT_MAX - 2, INT_MAX - 1}, {INT_MIN, 1}}},
    };
    for (const auto& counter : counters)
        for (const auto& [stored, after] : counter.storedAndAfter)
        {
            mPrefs->SetIntValue(counter.key, stored, 0, true);
            counter.add(*mProfile);
            EXPECT_EQ(Int(counter.key, 0), after) << counter.key << " " << stored;
        }
}

// A level's result moves the chapter's mini-game total and hints by the
// difference to its best run; a chapter record or a best run at the ends of
// int keeps the sums at the ends instead of wrapping them.
TEST_F(CurProfileTest, ALevelResultMovesAStoredChapterRecordWithoutWrapping)
{
    mProfile->SetCurrentChapter(1);
    mProfile->SetChapterRecord(1, ChapterRecord{7, INT_MAX, 3, 5, INT_MAX, 2});
    mProfile->RecordLevelResult("swg_Breakfast", 500, 2, 9000, 61500);
    ChapterRecord r = mProfile->GetChapterRecord(1);
    EXPECT_EQ(r.minigameTotal, INT_MAX);
    EXPECT_EQ(r.hintUsed, INT_MAX);
    EXPECT_EQ(r.hogTotal, 7);
    EXPECT_EQ(r.bellFound, 3);
    EXPECT_EQ(r.bellTotal, 5);
    EXPECT_EQ(r.highCombo, 2);

    // A damaged record far below 0 and a best run whose hints stand at the
    // top of int: the total starts again from 0, the hints hold at the
    // bottom before they count as none.
    mProfile->SetChapterRecord(1, ChapterRecord{7, INT_MIN, 3, 5, INT_MIN, 2});
    mPrefs->SetIntValue("swg_Breakfasthintused", INT_MAX, 0, true);
    mProfile->RecordLevelResult("swg_Breakfast", 800, 1, 9000, 61500);
    r = mProfile->GetChapterRecord(1);
    EXPECT_EQ(r.minigameTotal, 800);
    EXPECT_EQ(r.hintUsed, 1);
    EXPECT_EQ(mProfile->GetLevelStats("swg_Breakfast").total, 800);
    EXPECT_EQ(mProfile->GetLevelStats("swg_Breakfast").hintUsed, 1);

    // A best run whose hints stand below 0 has none to give back: the
    // chapter's hints do not grow by taking them away.
    mPrefs->SetIntValue("swg_Breakfasthintused", INT_MIN, 0, true);
    mProfile->RecordLevelResult("swg_Breakfast", 900, 2, 9000, 61500);
    EXPECT_EQ(mProfile->GetChapterRecord(1).hintUsed, 3);
}

// A result below 0 is one the run does not have: a skip records -1 for all
// four. It marks the level completed, and adds nothing to the chapter's time
// (kept in whole seconds, where -1 ms would take a second off), totals or
// hints, nor takes anything from them.
TEST_F(CurProfileTest, AResultTheRunDoesNotHaveAddsNothingToTheChapter)
{
    const struct
    {
        const char* what;
        int total, hintUsed, timeLeft, timeSpent;
        int minigameTotal, hints, time; // the chapter's afterwards
    } cases[] = {
        {"a skip", -1, -1, -1, -1, 1200, 4, 95000},
        {"a total without hints or time", 500, -1, -1, -1, 1700, 4, 95000},
        {"time and hints without a total", -1, 2, -1, 30500, 1200, 4, 125000},
        {"a total far below 0", INT_MIN, 2, 0, 0, 1200, 4, 95000},
        {"a time far below 0", 500, 2, 0, INT_MIN, 1700, 6, 95000},
    };
    int run = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string level = "plg_Result" + std::to_string(++run);
        mProfile->SetCurrentChapter(1);
        mProfile->SetChapterTime(1, 95000);
        mProfile->SetChapterRecord(1, ChapterRecord{7, 1200, 3, 5, 4, 2});
        mProfile->RecordLevelResult(level.c_str(), c.total, c.hintUsed, c.timeLeft, c.timeSpent);
        EXPECT_TRUE(mProfile->IsLevelCompleted(level.c_str()));
        EXPECT_EQ(mProfile->GetChapterTime(1), c.time);
        const ChapterRecord r = mProfile->GetChapterRecord(1);
        EXPECT_EQ(r.minigameTotal, c.minigameTotal);
        EXPECT_EQ(r.hintUsed, c.hints);
        EXPECT_EQ(r.hogTotal, 7);
        EXPECT_EQ(r.bellFound, 3);
        EXPECT_EQ(r.bellTotal, 5);
        EXPECT_EQ(r.highCombo, 2);
        // A skip after the level was won keeps the won run's figures.
        if (c.total >= 0)
        {
            mProfile->RecordLevelResult(level.c_str(), -1, -1, -1, -1);
            EXPECT_EQ(mProfile->GetLevelStats(level.c_str()).total, c.total);
            EXPECT_EQ(mProfile->GetChapterTime(1), c.time);
            EXPECT_EQ(mProfile->GetChapterRecord(1).minigameTotal, c.minigameTotal);
        }
    }
}

class ScriptLog : public ScreenChanger
{
public:
    bool IsBusy() override { return false; }
    void Begin(const TString& script, int, int, int) override { scripts.push_back(script.CStr()); }
    std::vector<std::string> scripts;
};

// The position is on the disk as soon as it is stored, whatever the level's
// opening writes after it: a run killed then resumes there.
TEST_F(CurProfileTest, CheckpointResumesTheLevelAndATamperedOneOpensTheMenu)
{
    ScriptLog log;
    SetScreenChanger(&log);
    LevelManager* levels = LevelManager::Create();
    EXPECT_FALSE(mProfile->HasSavedGame());
    auto onTheDisk = [] { return std::string(TPrefsDB(false).GetValue("curgame", "", 0).CStr()); };
    mProfile->SaveCheckpointAt("mag_camera01");
    EXPECT_EQ(onTheDisk(), "mag_camera01");
    levels->Launch("hog_jail01");
    mProfile->SaveCheckpoint();
    EXPECT_EQ(onTheDisk(), "hog_jail01");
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
