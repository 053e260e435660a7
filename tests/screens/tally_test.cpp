// The chapter's score tally and the game summary: the score from the
// chapter's record, what the tally stores and submits, its count-up with its
// sounds and fading bonuses, a showing again, and the summary's table.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compat/testhooks.h"
#include "data/prefsdb.h"
#include "game/framework/gamehud.h"
#include "game/framework/gamenames.h"
#include "game/framework/gameprefs.h"
#include "game/framework/hudbutton.h"
#include "game/screens/scoretally.h"
#include "game/screens/summary.h"
#include "online/tqmhiscores.h"
#include "tests/screens/screensfixture.h"
#include "tests/support/fillingdisk.h"
#include "ui/ttextlayout.h"
#include "ui/ttextsprite.h"

namespace
{

const char* const kTallyStrings =
    "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
    "<Row><Cell><Data>mil_delimiter</Data></Cell><Cell><Data>,</Data></Cell></Row>\n"
    "<Row><Cell><Data>scoretally_time_taken</Data></Cell><Cell><Data>Time</Data></Cell></Row>\n"
    "<Row><Cell><Data>scoretally_highest_combo</Data></Cell><Cell><Data>Combo</Data></Cell></Row>\n"
    "<Row><Cell><Data>scoretally_batteries_remaining</Data></Cell><Cell><Data>Batteries</Data></Cell></Row>\n"
    "<Row><Cell><Data>scoretally_minigames_skipped</Data></Cell><Cell><Data>Skipped</Data></Cell></Row>\n"
    "<Row><Cell><Data>scoretally_of</Data></Cell><Cell><Data>of</Data></Cell></Row>\n"
    "<Row><Cell><Data>hud_chapters_completed</Data></Cell><Cell><Data>%1% / %2%</Data></Cell></Row>\n"
    "<Row><Cell><Data>head1</Data></Cell><Cell><Data>Big News</Data></Cell></Row>\n"
    "<Row><Cell><Data>summary_chapter</Data></Cell><Cell><Data>Chapter</Data></Cell></Row>\n"
    "<Row><Cell><Data>summary_total</Data></Cell><Cell><Data>Total</Data></Cell></Row>\n"
    "</Table></Worksheet></Workbook>\n";

class TallyTest : public ScreensTest
{
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        PutSound("audio/sound/score_tally_loop.ogg");
        LinkSampleContent();
        Put("assets/strings.xml", kTallyStrings);
        mPlatform->GetStringTable()->ClearAndLoad("strings.xml");
        Run("gTestFlow = { { name = 'sco_t', next = 'cut_after', table = { chapter = 1, "
            "papers = 'ui/story/newspaper01', lines = { { linebox = { label = 'head1', lineheight = 32, "
            "min_x = 135, min_y = 135, max_x = 681, max_y = 248 } } } } },"
            "{ name = 'sco_bare', table = { scoreMax = 0, scoreMin = 0.5 } },"
            "{ name = 'sco_low', table = { scoreMax = 150000, scoreMin = 20000 } } }");
    }

    // The chapter's record as the levels before the tally leave it.
    void Record(int chapter, int timeMs, int combo, int batteries, int skipped)
    {
        mProfile->SetCurrentChapter(chapter);
        mProfile->SetInt(TString::Format("time_chapter_%d", chapter), timeMs, true);
        mProfile->SetChapterCombo(chapter, combo);
        mProfile->SetBatteryCount(batteries);
        mProfile->SetChapterSkipped(chapter, skipped);
    }

    ScoreTallyView* OpenTally(const char* level = "sco_t")
    {
        mLevels->Launch(level);
        mChanger.mScripts.clear();
        mLayer = Open("MakeDialog{ ScoreTally{ name = 'basewindow', x = 0, y = 0, w = 800, h = 600, "
                      "flow = gTestFlow, ScoreTallyView{ name = 'view', x = 0, y = 0, w = 800, h = 600 }, "
                      "Button{ name = 'continue', x = 600, y = 540, w = 150, h = 40 } } }");
        TWindow* tally = mLayer->FindChild("basewindow", -1);
        EXPECT_TRUE(tally && tally->IsKindOf(ScoreTally::ClassId)) << Log();
        mTally = static_cast<ScoreTally*>(tally);
        return mTally ? mTally->GetView() : nullptr;
    }
    void Tick(uint32_t ms = 16)
    {
        StepManualTime(ms);
        mTally->Update();
    }
    static std::string Text(TTextSprite* sprite) { return sprite ? sprite->GetText().CStr() : "(none)"; }
    int LocalScore()
    {
        int rank = 0, score = -1;
        char name[64] = {}, anonymous = 0, data[64] = {};
        mSettings->GetHiscores()->GetScore(true, 0, &rank, name, sizeof name, &anonymous, &score, data, sizeof data);
        return score;
    }

    TModalWindow* mLayer = nullptr;
    ScoreTally* mTally = nullptr;
};

} // namespace

// The time bonus falls by 100 a whole second down to its floor; the level's
// limits below 1 take their defaults.
TEST_F(TallyTest, TimeBonusFollowsWholeSecondsAndTheLevelsLimits)
{
    const struct
    {
        const char* level;
        int timeMs;
        int bonus;
    } cases[] = {
        {"sco_t", 1700000, 40000},   // 30000 is raised to the floor
        {"sco_t", 1234900, 76600},   // 1234.9 s count as 1234 s
        {"sco_bare", 0, 200000},     // scoreMax 0 takes 200000
        {"sco_bare", 1700000, 40000}, // scoreMin 0.5 takes 40000
        {"sco_low", 100000, 140000},
        {"sco_low", 1400000, 20000},
    };
    int chapter = 1;
    for (const auto& c : cases)
    {
        Record(chapter, c.timeMs, 0, 0, 0);
        ScoreTallyView* view = OpenTally(c.level);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->GetTimeBonus(), c.bonus) << c.level << " " << c.timeMs;
        EXPECT_EQ(view->GetChapterScore(), c.bonus) << c.level << " " << c.timeMs;
        EXPECT_EQ(mProfile->GetChapterTotal(chapter), c.bonus);
        Close(mLayer);
        ++chapter;
    }
}

// Highest combo 3, two batteries left and one skipped mini-game add 4000;
// the tally stores the chapter's results and spends the batteries.
TEST_F(TallyTest, FirstShowingStoresTheChapterAndShowsItsBonuses)
{
    Record(1, 1700000, 3, 2, 1);
    mProfile->SetPowerReserve(4);
    ScoreTallyView* view = OpenTally();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->IsFirstShowing());
    EXPECT_EQ(view->GetChapterScore(), 44000);
    EXPECT_EQ(Text(view->GetBonusText(0)), "+40000");
    EXPECT_EQ(Text(view->GetBonusText(1)), "+3000");
    EXPECT_EQ(Text(view->GetBonusText(2)), "+2000");
    EXPECT_EQ(Text(view->GetBonusText(3)), "-1000");
    EXPECT_EQ(mProfile->GetInt("total_chapter_1"), 44000);
    EXPECT_EQ(mProfile->GetInt("battery_chapter_1"), 2);
    EXPECT_EQ(mProfile->GetInt("num_battery"), 0);
    EXPECT_EQ(mProfile->GetInt("num_reserve"), 0);
    EXPECT_EQ(mProfile->GetInt("chapter_done_1"), 1);
    // The first chapter is done, on the game page and the HUD's top bar, and
    // the game total counts this chapter once.
    EXPECT_EQ(Text(view->GetChaptersDoneText()), "1 of 12");
    EXPECT_EQ(Text(view->GetHud()->GetTopBarText(1).get()), "1 / 12");
    EXPECT_EQ(Text(view->GetGameTotalText()), "44,000");
    EXPECT_EQ(mSettings->GetHiscores()->GetScoreCount(true), 1);
    EXPECT_EQ(LocalScore(), 44000);
    // The headline hangs under the page, at its box's centre.
    ASSERT_TRUE(view->GetPapers() && view->GetHeadline(0));
    EXPECT_EQ(view->GetHeadline(0)->GetParent(), view->GetPapers());
    EXPECT_EQ(Text(view->GetHeadline(0)), "Big News");
    EXPECT_FLOAT_EQ(view->GetHeadline(0)->GetSpec().mMatrix[2].x, 408.0f - 400.0f);
    EXPECT_FLOAT_EQ(view->GetHeadline(0)->GetSpec().mMatrix[2].y, 191.5f - 250.0f);
}

// The lines count one after the other, a second each, with their sounds;
// the total counts over four seconds beside them, then the loop sound gives
// way to the result. The bonus texts light up with their lines and fade.
TEST_F(TallyTest, CountUpRunsLineByLineWithSoundsAndFadingBonuses)
{
    Record(1, 1700000, 3, 2, 1);
    ScoreTallyView* view = OpenTally();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->IsLoopSoundHeld());
    EXPECT_FALSE(mLayer->FindChild("continue", -1)->IsShown());
    Sounds();
    Tick();
    // No spinning newspaper in the fixture: the intro ends at once.
    EXPECT_FALSE(view->IsIntroShown());
    EXPECT_TRUE(view->GetPapers()->IsVisible());
    EXPECT_TRUE(mLayer->FindChild("continue", -1)->IsShown());

    int lineDone[4] = {0, 0, 0, 0};
    int totalDone = 0;
    for (int tick = 1; tick <= 400; ++tick)
    {
        Tick();
        for (int i = 0; i < 4; ++i)
            if (!lineDone[i] && view->GetLine(i).shown == view->GetLine(i).target)
                lineDone[i] = tick;
        if (!totalDone && view->GetTotal().shown == view->GetTotal().target)
            totalDone = tick;
        if (tick == 10)
        {
            // Lit on the first tick, faded on the nine after it.
            EXPECT_FLOAT_EQ(view->GetBonusText(0)->GetSpec().mAlpha, 1.0f - 0.00075f * 16 * 9);
            EXPECT_FLOAT_EQ(view->GetBonusText(1)->GetSpec().mAlpha, 0.0f);
        }
    }
    // 1000 ms a line is 62.5 ticks of 16 ms.
    EXPECT_EQ(lineDone[0], 63);
    EXPECT_GT(lineDone[1], lineDone[0] + 60);
    EXPECT_GT(lineDone[3], lineDone[2] + 60);
    EXPECT_NEAR(totalDone, 250, 2);
    EXPECT_FALSE(view->IsLoopSoundHeld());
    EXPECT_EQ(Sounds(), (Names{"audio/sound/clickobject_correct1.ogg", "audio/sound/clickobject_correct2.ogg",
                               "audio/sound/clickobject_correct3.ogg", "audio/sound/cancel.ogg",
                               "audio/sound/score_tally_result.ogg"}));
    EXPECT_EQ(Text(view->GetLineText(0)), "Time: 00:28:20");
    EXPECT_EQ(Text(view->GetLineText(3)), "Skipped: 1");
    EXPECT_EQ(Text(view->GetChapterTotalText()), "44,000");
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(view->GetBonusText(i)->GetSpec().mAlpha, 0.0f) << i;
}

// A tally shown again, as on resuming a game saved there: the final values
// at once, no loop, the batteries of the first showing kept, the total
// rewritten, and no second entry in the local high-score table.
TEST_F(TallyTest, SecondShowingShowsFinalValuesAndSubmitsNothing)
{
    Record(1, 1700000, 3, 2, 0);
    OpenTally();
    Close(mLayer);
    ASSERT_EQ(LocalScore(), 45000);
    const int medals = mSettings->GetHiscores()->GetMedalCount();

    // A better time would replace the player's row if it were submitted.
    mProfile->SetInt("time_chapter_1", 100000, true);
    mProfile->SetBatteryCount(5);
    ScoreTallyView* view = OpenTally();
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->IsFirstShowing());
    EXPECT_FALSE(view->IsLoopSoundHeld());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(view->GetLine(i).shown, view->GetLine(i).target) << i;
    EXPECT_EQ(view->GetTotal().shown, 195000.0f);
    EXPECT_EQ(Text(view->GetChapterTotalText()), "195,000");
    EXPECT_EQ(mProfile->GetInt("battery_chapter_1"), 2);
    EXPECT_EQ(mProfile->GetInt("total_chapter_1"), 195000);
    EXPECT_EQ(Text(view->GetGameTotalText()), "195,000");
    EXPECT_EQ(mSettings->GetHiscores()->GetScoreCount(true), 1);
    EXPECT_EQ(LocalScore(), 45000);
    EXPECT_EQ(mSettings->GetHiscores()->GetMedalCount(), medals);
}

// The first showing records what the tally owes the high scores in the
// commit that marks the chapter done: its row's id, the game total and the
// chapter-one medal. While the high-score file cannot be written the record
// stays; the tally shown again (a game resumed there) writes it, once, and
// drops it.
TEST_F(TallyTest, WhatTheFirstShowingOwesTheHighScoresWaitsWithTheChapterDoneUntilWritten)
{
    const std::string file = mSettings->GetHiscores()->GetFilePath().CStr();
    ASSERT_FALSE(file.empty());
    compat::test::FailPrivateFileWrite(file, ENOSPC);
    Record(1, 1700000, 3, 2, 0);
    OpenTally();
    Close(mLayer);
    EXPECT_EQ(mProfile->GetInt("chapter_done_1"), 1);
    EXPECT_EQ(mProfile->GetInt("tally_owed_1"), 1);
    EXPECT_EQ(mProfile->GetInt("tally_score_1"), 45000);
    EXPECT_EQ(mProfile->GetInt("tally_medals_1"), 1);
    EXPECT_GT(GamePrefs()->GetValue("tally_id_1", TString(), GameCurrentUser()).Length(), 0);
    EXPECT_FALSE(std::filesystem::exists(file));

    compat::test::FailPrivateFileWrite(file, 0);
    ScoreTallyView* view = OpenTally();
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->IsFirstShowing());
    Close(mLayer);
    EXPECT_EQ(mProfile->GetInt("tally_owed_1"), 0);
    TQmHiscores reread(false);
    reread.SetParameter(1, "Ann");
    reread.SetParameter(2, kStoryGameMode);
    EXPECT_EQ(reread.GetScoreCount(true), 1);
    int score = 0, rank = 0;
    EXPECT_TRUE(reread.GetPlayerScore(2, &score, &rank, nullptr, 0));
    EXPECT_EQ(score, 45000);
    TString medal;
    ASSERT_EQ(reread.GetMedalCount(), 1);
    EXPECT_TRUE(reread.GetMedal(0, &medal, nullptr, nullptr, nullptr));
    EXPECT_STREQ(medal.CStr(), "tavelin-hallix_chapter01");
}

// The chapters' tallies each reach the high-score file, read again from the
// disk: the first chapter's, the one before the last and the last, whose
// tally alone gives the "Finished" medal (the highest of the fifteen) and
// "Complete" beside every chapter's medal. After each, the file holds the
// player's row at the game total and the medals of the chapters done so far,
// and the saved game owes nothing.
TEST_F(TallyTest, EachChaptersTallyReachesTheHighScoreFileAndTheLastGivesTheFinishedMedal)
{
    Run("for c = 0, 11 do gTestFlow[4 + c] = { name = 'sco_c' .. c, table = { chapter = c } } end");
    std::vector<std::string> expected;
    for (int chapter : {0, 10, ScoreTally::kLastChapter})
    {
        SCOPED_TRACE(chapter);
        Record(chapter, 1700000, 3, 2, 0);
        OpenTally(("sco_c" + std::to_string(chapter)).c_str());
        Close(mLayer);
        EXPECT_EQ(mProfile->GetInt(TString::Format("chapter_done_%d", chapter)), 1);
        EXPECT_EQ(mProfile->GetInt(TString::Format("tally_owed_%d", chapter)), 0);
        // The medals of the chapters before this one, as each tally gives.
        for (int i = 0; i < chapter; ++i)
            if (std::find(expected.begin(), expected.end(), kAchievementNames[i]) == expected.end())
                expected.push_back(kAchievementNames[i]);
        if (chapter == ScoreTally::kLastChapter)
        {
            expected.push_back(kAchievementNames[ScoreTally::kFlagComplete]);
            expected.push_back(kAchievementNames[ScoreTally::kFlagFinished]);
        }
        TQmHiscores reread(false);
        reread.SetParameter(1, "Ann");
        reread.SetParameter(2, kStoryGameMode);
        int score = 0, rank = 0;
        EXPECT_TRUE(reread.GetPlayerScore(2, &score, &rank, nullptr, 0));
        EXPECT_EQ(score, mProfile->GetTotalScore(chapter));
        std::vector<std::string> medals;
        for (int i = 0; i < reread.GetMedalCount(); ++i)
        {
            TString medal;
            EXPECT_TRUE(reread.GetMedal(i, &medal, nullptr, nullptr, nullptr));
            medals.push_back(medal.CStr());
        }
        std::sort(medals.begin(), medals.end());
        std::vector<std::string> sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(medals, sorted);
    }
}

// The store's file through SQLite's faults from the fixture's start on, so
// that a test can fill the disk under the game's own saved game.
class TallyOnAFillingDiskTest : public TallyTest
{
protected:
    FillingDisk mDisk;
};

// Whatever moment a chapter's first tally showing is cut at (the disk
// filling after each of its writes in turn, a chapter each, and the saved
// game read from the disk there, as the next start would find it), the
// saved game holds the chapter done where, and only where, it holds what the
// tally owes the high scores: the row's id, score and medals go to the disk
// in the one commit that marks the chapter done.
TEST_F(TallyOnAFillingDiskTest, TheChapterDoneAndWhatItsTallyOwesReachTheDiskInOneCommit)
{
    Run("for c = 1, 11 do gTestFlow[4 + c] = { name = 'sco_c' .. c, table = { chapter = c } } end");
    bool whole = false, cutBetween = false;
    for (int chapter = 1, writes = 0; chapter <= ScoreTally::kLastChapter && !whole; ++chapter, ++writes)
    {
        SCOPED_TRACE("the disk full after " + std::to_string(writes) + " writes");
        Record(chapter, 1700000, 3, 2, 0);
        mDisk.Faults().FullAfter(writes);
        OpenTally(("sco_c" + std::to_string(chapter)).c_str());
        Close(mLayer);
        mDisk.Faults().Set(SqliteFaults::Fault::kNone);
        TPrefsDB disk(false);
        const int user = GameCurrentUser();
        auto key = [chapter](const char* prefix) { return TString::Format("%s%d", prefix, chapter); };
        const bool done = disk.GetIntValue(key("chapter_done_"), -1, user) == 1;
        const bool recorded = disk.GetValue(key("tally_id_"), "", user).Length() > 0 &&
                              disk.GetIntValue(key("tally_score_"), -1, user) > 0 &&
                              disk.GetIntValue(key("tally_medals_"), -1, user) >= 0 &&
                              disk.GetIntValue(key("tally_owed_"), -1, user) >= 0;
        EXPECT_EQ(done, recorded);
        cutBetween = cutBetween || (done && disk.GetIntValue(key("tally_owed_"), -1, user) == 1);
        // Every write went through: the file took the tally and the saved
        // game owes it no more.
        whole = disk.GetIntValue(key("tally_owed_"), -1, user) == 0;
    }
    EXPECT_TRUE(whole);
    EXPECT_TRUE(cutBetween);
}

// Cut at every one of its writes in turn (the disk filling after it, the
// run killed there, the saved game read from the disk as the next start
// reads it), a chapter's first tally showing leaves the chapter done with
// its total, the batteries it counted and those it spent, or none of them;
// the next start's showing then counts the chapter once, with the batteries
// the player brought to it.
TEST_F(TallyOnAFillingDiskTest, ATallyCutAtAnyWriteKeepsItsTotalAndBatteriesWithTheChapterDone)
{
    // 1700 s give the floor's 40000; a chain of 3 and 2 batteries, 5000 more.
    constexpr int kTotal = 45000;
    constexpr int kReserve = 700;
    EXPECT_TRUE(FillingDisk::CutAtEveryWrite(
        40,
        [this](int cut)
        {
            if (cut >= 0)
            {
                Record(1, 1700000, 3, 2, 0);
                mProfile->SetPowerReserve(kReserve);
                for (const char* key : {"chapter_done_1", "total_chapter_1", "battery_chapter_1"})
                    mProfile->SetInt(key, -1, true);
            }
            mDisk.RunKilled(cut, mSettings->GetPrefs(),
                            [this]
                            {
                                OpenTally();
                                Close(mLayer);
                            });
            TPrefsDB disk(false);
            const int user = GameCurrentUser();
            const auto read = [&](const char* key) { return disk.GetIntValue(key, -99, user); };
            const bool done = read("chapter_done_1") == 1;
            EXPECT_EQ(read("total_chapter_1"), done ? kTotal : -1);
            EXPECT_EQ(read("battery_chapter_1"), done ? 2 : -1);
            EXPECT_EQ(read("num_battery"), done ? 0 : 2);
            EXPECT_EQ(read("num_reserve"), done ? 0 : kReserve);
            return done;
        }));
}

// Opened from the level select before any chapter began, the tally has no
// chapter to count: it stores no chapter's key, leaves the batteries, and
// submits neither a score nor medals. Chapter 0 is the first that has one.
TEST_F(TallyTest, WithoutACurrentChapterNothingIsStoredOrSubmitted)
{
    const struct
    {
        int stored; // "curchapter"; -2 leaves it unset
        bool counted;
        const char* chaptersDone;
    } cases[] = {{-2, false, "0 of 12"}, {-1, false, "0 of 12"}, {0, true, "0 of 12"}};
    // In this order, so that no case leaves a chapter's key for the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        if (c.stored != -2)
            mProfile->SetInt("curchapter", c.stored, true);
        mProfile->SetBatteryCount(3);
        const int scores = mSettings->GetHiscores()->GetScoreCount(true);
        const int medals = mSettings->GetHiscores()->GetMedalCount();
        ScoreTallyView* view = OpenTally();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->HasChapter(), c.counted);
        EXPECT_EQ(view->IsFirstShowing(), c.counted);
        EXPECT_EQ(Text(view->GetChaptersDoneText()), c.chaptersDone);
        EXPECT_EQ(mProfile->GetInt("chapter_done_-1"), -1);
        EXPECT_EQ(mProfile->GetInt("total_chapter_-1"), -1);
        EXPECT_EQ(mProfile->GetInt("battery_chapter_-1"), -1);
        EXPECT_EQ(mProfile->GetInt("chapter_done_0"), c.counted ? 1 : -1);
        EXPECT_EQ(mProfile->GetBatteryCount(), c.counted ? 0 : 3);
        EXPECT_EQ(mSettings->GetHiscores()->GetScoreCount(true), scores + (c.counted ? 1 : 0));
        EXPECT_EQ(mSettings->GetHiscores()->GetMedalCount() > medals, c.counted);
        Close(mLayer);
    }
}

// A stored chapter the flow never sets is damage: the chapter the tally
// closes takes over, and the tally records, counts and submits under it
// rather than under the last chapter or none.
TEST_F(TallyTest, ADamagedChapterGivesWayToTheChapterTheTallyCloses)
{
    for (int damaged : {12, INT_MAX, -2, INT_MIN})
    {
        SCOPED_TRACE(damaged);
        Record(1, 1700000, 3, 2, 1);
        for (int chapter : {1, 11})
            for (const char* key : {"chapter_done_%d", "total_chapter_%d", "battery_chapter_%d"})
                mProfile->SetInt(TString::Format(key, chapter), -1, true);
        mProfile->SetInt("curchapter", damaged, true);
        MarkLog();
        ScoreTallyView* view = OpenTally();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->GetChapter(), 1);
        EXPECT_TRUE(view->IsFirstShowing());
        EXPECT_TRUE(view->IsLoopSoundHeld());
        EXPECT_EQ(mProfile->GetInt("curchapter"), 1);
        EXPECT_EQ(mProfile->GetInt("chapter_done_1"), 1);
        EXPECT_EQ(mProfile->GetInt("total_chapter_1"), 44000);
        EXPECT_EQ(mProfile->GetInt("battery_chapter_1"), 2);
        EXPECT_EQ(mProfile->GetInt("chapter_done_11"), -1);
        EXPECT_EQ(mProfile->GetInt("total_chapter_11"), -1);
        EXPECT_EQ(mProfile->GetInt("battery_chapter_11"), -1);
        EXPECT_EQ(Text(view->GetChaptersDoneText()), "1 of 12");
        EXPECT_EQ(Text(view->GetGameTotalText()), "44,000");
        EXPECT_NE(Log().find(TString::Format("stored chapter %d is damaged", damaged).CStr(), mLogMark),
                  std::string::npos);
        Close(mLayer);
    }
}

// A chapter's counters restored from a save are held to what a chapter can
// give, so that a combo or a count of skips at the end of int neither wraps
// the chapter's score nor the score stored for it.
TEST_F(TallyTest, RestoredCountersAreHeldToAChaptersRange)
{
    const int most = ScoreTallyView::kMaxCount;
    const struct
    {
        int combo;
        int skipped;
        int comboShown;
        int skippedShown;
        int score;
    } cases[] = {
        {most, 0, most, 0, most * 1000 + 40000},
        {most + 1, 0, most, 0, most * 1000 + 40000},
        {INT_MAX, 0, most, 0, most * 1000 + 40000},
        {-1, 0, 0, 0, 40000},
        {0, INT_MAX, 0, most, 40000 - most * 1000},
        {INT_MAX, INT_MAX, most, most, 40000},
    };
    int chapter = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.combo << " " << c.skipped);
        Record(chapter, 1700000, c.combo, 0, c.skipped);
        ScoreTallyView* view = OpenTally();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->GetLine(ScoreTallyView::kLineCombo).target, c.comboShown);
        EXPECT_EQ(view->GetLine(ScoreTallyView::kLineSkipped).target, c.skippedShown);
        EXPECT_EQ(view->GetChapterScore(), c.score);
        EXPECT_EQ(mProfile->GetChapterTotal(chapter), c.score);
        Close(mLayer);
        ++chapter;
    }
}

// The chapter score is held to the widest number the page shows, and the
// game total, which adds the chapters' stored totals, saturates there too:
// one short of the limit shows exactly, totals at the end of int show the
// limit instead of another number.
TEST_F(TallyTest, TheScoresSaturateAtTheWidestShownNumber)
{
    const int widest = ScoreTallyView::kWidestScore;
    EXPECT_EQ(ScoreTallyView::ComputeChapterScore(0, INT_MAX, INT_MAX, 0, INT_MAX, 0), widest);
    EXPECT_EQ(ScoreTallyView::ComputeChapterScore(0, 0, 0, INT_MAX, 0, INT_MIN), -widest);
    EXPECT_EQ(ScoreTallyView::ComputeChapterScore(0, 0, 0, 0, widest, 0), widest);
    EXPECT_EQ(ScoreTallyView::ComputeChapterScore(0, 0, 0, 0, widest + 1, 0), widest);
    EXPECT_EQ(ScoreTallyView::ComputeChapterScore(INT_MAX, 0, 0, 0, 200000, 40000), 40000);

    const struct
    {
        int firstTotal;
        int secondTotal;
        const char* shown;
    } cases[] = {
        {widest - 40000 - 1, 0, "999,999,998"},
        {widest - 40000, 0, "999,999,999"},
        {widest - 40000 + 1, 0, "999,999,999"},
        {INT_MAX, INT_MAX, "999,999,999"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.firstTotal);
        mProfile->SetChapterTotal(1, c.firstTotal);
        mProfile->SetChapterTotal(2, c.secondTotal);
        mProfile->SetInt("chapter_done_3", 0, true);
        Record(3, 1700000, 0, 0, 0);
        ScoreTallyView* view = OpenTally();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->GetChapterScore(), 40000);
        EXPECT_EQ(Text(view->GetGameTotalText()), c.shown);
        Close(mLayer);
    }
}

// The level table's numbers reach the tally held: the score limits within
// the widest shown score (below 1, a NaN among them, the defaults), the
// chapter within the story's, a list of lines that claims 2^31 entries read
// as the page's two, and boxes within the content limit.
TEST_F(TallyTest, TheLevelTablesNumbersAreHeld)
{
    const int widest = ScoreTallyView::kWidestScore;
    Run("gTestFlow = { { name = 'sco_wild', table = { chapter = 1e300, scoreMax = 1e300, scoreMin = -1e300, "
        "lines = { n = 2147483648, { linebox = { label = 'head1', lineheight = 0/0, min_x = -1e300, "
        "min_y = 0/0, max_x = 1e300, max_y = 10 } } } } },"
        "{ name = 'sco_edge', table = { chapter = -1, scoreMax = 999999999, scoreMin = 0/0 } },"
        "{ name = 'sco_over', table = { chapter = 0/0, scoreMax = 1000000000, scoreMin = 1000000000 } } }");
    const struct
    {
        const char* level;
        int bonus;
        int chapter;
    } cases[] = {
        {"sco_wild", widest, 11},
        {"sco_edge", widest, 0},
        {"sco_over", widest, 0},
    };
    int chapter = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        Record(chapter++, 0, 0, 0, 0);
        ScoreTallyView* view = OpenTally(c.level);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->GetTimeBonus(), c.bonus);
        EXPECT_EQ(mTally->GetChapter(), c.chapter);
        Close(mLayer);
    }
    EXPECT_NE(Log().find("sco_wild: \"lines\" lists"), std::string::npos);
    // One short of the widest score is taken as it is.
    EXPECT_EQ(ScoreTallyView::TimeBonus(0, widest - 1, 1), widest - 1);
}

// scoreMax is the time bonus at zero seconds, so no bonus exceeds it: a
// scoreMin above it (given, or the default floor under a low scoreMax) is
// held down to it, and the bonus and the stored chapter total are scoreMax
// at any time. A floor one below scoreMax still counts.
TEST_F(TallyTest, AFloorAboveTheTopTimeBonusGivesTheTop)
{
    Run("gTestFlow = { { name = 'sco_above', table = { scoreMax = 40000, scoreMin = 40001 } },"
        "{ name = 'sco_equal', table = { scoreMax = 40000, scoreMin = 40000 } },"
        "{ name = 'sco_below', table = { scoreMax = 40000, scoreMin = 39999 } },"
        "{ name = 'sco_far', table = { scoreMax = 30000, scoreMin = 999999999 } },"
        "{ name = 'sco_lowtop', table = { scoreMax = 30000 } },"
        "{ name = 'sco_highfloor', table = { scoreMin = 250000 } } }");
    const struct
    {
        const char* level;
        int timeMs;
        int bonus;
    } cases[] = {
        {"sco_above", 0, 40000},        {"sco_above", 1700000, 40000}, {"sco_equal", 0, 40000},
        {"sco_equal", 1700000, 40000},  {"sco_below", 0, 40000},       {"sco_below", 1700000, 39999},
        {"sco_far", 0, 30000},          {"sco_far", 1700000, 30000},   {"sco_lowtop", 0, 30000},
        {"sco_lowtop", 1700000, 30000}, {"sco_highfloor", 0, 200000},  {"sco_highfloor", 1700000, 200000},
    };
    int chapter = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.timeMs);
        Record(chapter, c.timeMs, 0, 0, 0);
        ScoreTallyView* view = OpenTally(c.level);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->GetTimeBonus(), c.bonus);
        EXPECT_EQ(view->GetChapterScore(), c.bonus);
        EXPECT_EQ(mProfile->GetChapterTotal(chapter), c.bonus);
        Close(mLayer);
        chapter = chapter % 11 + 1;
    }
}

// With the sample's texts and fonts, each lit bonus (a time bonus of six
// digits among them) stays clear of the line texts, of the page's tabs and of
// the chapter score.
TEST_F(TallyTest, TheBonusesCoverNeitherTheLinesNorTheTabsNorTheScore)
{
    std::filesystem::copy_file(std::filesystem::path(QM_SOURCE_DIR) / "assets/strings.xml",
                               mRoot / "assets/strings.xml", std::filesystem::copy_options::overwrite_existing);
    mPlatform->GetStringTable()->ClearAndLoad("strings.xml");
    Record(1, 1000, 7, 3, 1);
    ScoreTallyView* view = OpenTally("sco_low");
    ASSERT_TRUE(view);
    EXPECT_EQ(Text(view->GetBonusText(0)), "+149900");
    auto bounds = [](TTextSprite* text)
    {
        TRect b;
        text->GetLayout()->GetBounds(b, 1.0f);
        const float x = text->GetSpec().mMatrix[2].x - text->GetAnchor().x;
        const float y = text->GetSpec().mMatrix[2].y - text->GetAnchor().y;
        return TRect(int(x) + b.left, int(y) + b.top, int(x) + b.right, int(y) + b.bottom);
    };
    auto overlap = [](const TRect& a, const TRect& b)
    { return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom; };
    std::vector<std::pair<std::string, TRect>> others;
    for (int i = 0; i < ScoreTallyView::kLineCount; ++i)
        others.emplace_back(Text(view->GetLineText(i)), bounds(view->GetLineText(i)));
    others.emplace_back("chapter score", bounds(view->GetChapterTotalLabel()));
    for (int tab : {GameHud::kButtonChapter, GameHud::kButtonGame})
    {
        TRect r;
        view->GetHud()->GetButton(tab)->GetBounds(r, TDrawSpec(), -1);
        others.emplace_back("tab " + std::to_string(tab), r);
    }
    for (int i = 0; i < ScoreTallyView::kLineCount; ++i)
    {
        const TRect bonus = bounds(view->GetBonusText(i));
        EXPECT_GT(bonus.right, bonus.left);
        for (const auto& [name, other] : others)
            EXPECT_FALSE(overlap(bonus, other)) << Text(view->GetBonusText(i)) << " covers " << name;
    }
}

// The fifteen flags: the chapters below the tally's, the bells, and the
// game's end with and without a skipped puzzle.
TEST_F(TallyTest, AchievementFlagsFollowChapterBellsAndSkips)
{
    const struct
    {
        int chapter;
        int bells;
        int skipped;
        const char* flags;
    } cases[] = {
        {3, 0, 0, "111000000000000"},   {1, 100, 0, "100000000000100"}, {1, 50, 0, "100000000001000"},
        {1, 49, 0, "100000000000000"},  {11, 0, 0, "111111111110011"},  {11, 0, 1, "111111111110001"},
        {0, 0, 0, "000000000000000"},
    };
    for (const auto& c : cases)
    {
        mProfile->SetInt("num_bell", c.bells, true);
        mProfile->SetInt("puzzle_skipped", c.skipped, true);
        uint8_t flags[ScoreTally::kAchievementCount];
        ScoreTally::MakeAchievementFlags(c.chapter, flags);
        std::string text;
        for (uint8_t f : flags)
            text += static_cast<char>('0' + f);
        EXPECT_EQ(text, c.flags) << c.chapter << " " << c.bells << " " << c.skipped;
    }
}

// The HUD's tabs switch pages; the continue button moves the flow on.
TEST_F(TallyTest, TabsSwitchPagesAndContinueMovesOn)
{
    Record(4, 60000, 0, 0, 0);
    ScoreTallyView* view = OpenTally();
    ASSERT_TRUE(view);
    EXPECT_EQ(Text(view->GetChaptersDoneText()), "4 of 12");
    EXPECT_TRUE(view->GetLineText(0)->IsVisible());
    EXPECT_FALSE(view->GetGameTotalText()->IsVisible());
    EXPECT_EQ(view->GetHud()->GetButton(GameHud::kButtonChapter)->GetState(), HudButton::kPressed);
    view->ShowPage(ScoreTallyView::kPageGame);
    EXPECT_FALSE(view->GetLineText(0)->IsVisible());
    EXPECT_TRUE(view->GetGameTotalText()->IsVisible());
    EXPECT_EQ(view->GetHud()->GetButton(GameHud::kButtonGame)->GetState(), HudButton::kPressed);
    EXPECT_EQ(view->GetHud()->GetButton(GameHud::kButtonChapter)->GetState(), HudButton::kNormal);
    view->ShowPage(GameHud::kCodeNone);
    EXPECT_TRUE(view->GetGameTotalText()->IsVisible());
    Run("ScoreTallyOnBtnContinueClick()");
    EXPECT_EQ(mChanger.mScripts, (std::vector<std::string>{"scripts/cutscene.lua"}));
}

// ---------------------------------------------------------------------------
// Summary

class SummaryTest : public TallyTest
{
protected:
    SummaryView* OpenSummary()
    {
        mLayer = Open("MakeDialog{ Summary{ name = 'basewindow', x = 0, y = 0, w = 800, h = 600, "
                      "SummaryView{ name = 'view', x = 0, y = 0, w = 800, h = 600 } } }");
        TWindow* summary = mLayer->FindChild("basewindow", -1);
        EXPECT_TRUE(summary && summary->IsKindOf(Summary::ClassId)) << Log();
        return summary ? static_cast<Summary*>(summary)->GetView() : nullptr;
    }
    static float Y(TTextSprite* text) { return text->GetSpec().mMatrix[2].y; }
};

TEST_F(SummaryTest, RowsPerChapterAndTheTotalTwoRowsBelow)
{
    mProfile->SetCurrentChapter(3);
    mProfile->SetChapterRecord(1, ChapterRecord{1000, 500, 30, 40, 2, 5});
    mProfile->SetChapterRecord(2, ChapterRecord{2000, -1, 15, 20, 1, 3});
    mProfile->SetChapterRecord(3, ChapterRecord{0, 0, 0, 0, 0, 0});
    mProfile->SetInt("puzzle_skipped", 2, true);
    SummaryView* view = OpenSummary();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->GetChapterRows(), 3);
    const char* scores[] = {"1500", "2000", "0"};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Text(view->GetChapterLabel(i)), "Chapter " + std::to_string(i + 1));
        EXPECT_EQ(Text(view->GetChapterScore(i)), scores[i]);
        EXPECT_FLOAT_EQ(Y(view->GetChapterScore(i)), 130.0f + 20.0f * i);
    }
    EXPECT_EQ(Text(view->GetTotalValue()), "3500");
    EXPECT_FLOAT_EQ(Y(view->GetTotalValue()), 230.0f);
    EXPECT_EQ(Text(view->GetStatisticValue(0)), "45 / 60");
    EXPECT_EQ(Text(view->GetStatisticValue(1)), "3");
    EXPECT_EQ(Text(view->GetStatisticValue(2)), "2");
}

// Chapter totals at the ends of int: a row adds its two totals, the total
// its rows, each held at the end of int; negatives count as 0 (the skipped
// puzzles too), and the sums of the statistics hold likewise. One short of
// the end still adds exactly.
TEST_F(SummaryTest, StoredTotalsAtTheEndOfIntHoldInsteadOfWrapping)
{
    mProfile->SetCurrentChapter(3);
    mProfile->SetChapterRecord(1, ChapterRecord{INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX});
    mProfile->SetChapterRecord(2, ChapterRecord{INT_MAX - 1, 1, INT_MIN, 1, INT_MIN, INT_MIN});
    mProfile->SetChapterRecord(3, ChapterRecord{INT_MIN, 5, 0, INT_MIN, 0, 0});
    mProfile->SetInt("puzzle_skipped", INT_MIN, true);
    SummaryView* view = OpenSummary();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->GetChapterRows(), 3);
    EXPECT_EQ(Text(view->GetChapterScore(0)), "2147483647");
    EXPECT_EQ(Text(view->GetChapterScore(1)), "2147483647");
    EXPECT_EQ(Text(view->GetChapterScore(2)), "5");
    EXPECT_EQ(Text(view->GetTotalValue()), "2147483647");
    EXPECT_EQ(Text(view->GetStatisticValue(0)), "2147483647 / 2147483647");
    EXPECT_EQ(Text(view->GetStatisticValue(1)), "2147483647");
    EXPECT_EQ(Text(view->GetStatisticValue(2)), "0");
    Close(mLayer);

    mProfile->SetChapterRecord(1, ChapterRecord{INT_MAX - 3, 1, INT_MAX - 2, 1, INT_MAX - 2, 0});
    mProfile->SetChapterRecord(2, ChapterRecord{-1, 1, 1, INT_MAX - 2, 1, 0});
    mProfile->SetChapterRecord(3, ChapterRecord{0, 0, 0, 0, 0, 0});
    mProfile->SetInt("puzzle_skipped", INT_MAX, true);
    view = OpenSummary();
    ASSERT_TRUE(view);
    EXPECT_EQ(Text(view->GetChapterScore(0)), "2147483645");
    EXPECT_EQ(Text(view->GetChapterScore(1)), "1");
    EXPECT_EQ(Text(view->GetTotalValue()), "2147483646");
    EXPECT_EQ(Text(view->GetStatisticValue(0)), "2147483646 / 2147483646");
    EXPECT_EQ(Text(view->GetStatisticValue(1)), "2147483646");
    EXPECT_EQ(Text(view->GetStatisticValue(2)), "2147483647");
}

// No chapter yet, none at all, the last chapter filling the table's rows,
// and stored chapters the flow never sets, which count as none.
TEST_F(SummaryTest, TotalRowFollowsTheChapterWithinTheTablesRows)
{
    const struct
    {
        int stored;
        int rows;
        float totalY;
    } cases[] = {{0, 0, 170.0f}, {-1, 0, 150.0f}, {11, 11, 390.0f}, {12, 0, 150.0f}, {99, 0, 150.0f}};
    for (const auto& c : cases)
    {
        mProfile->SetInt("curchapter", c.stored, true);
        SummaryView* view = OpenSummary();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->GetChapterRows(), c.rows) << c.stored;
        EXPECT_EQ(Text(view->GetTotalValue()), "0") << c.stored;
        EXPECT_FLOAT_EQ(Y(view->GetTotalValue()), c.totalY) << c.stored;
        Close(mLayer);
    }
}
