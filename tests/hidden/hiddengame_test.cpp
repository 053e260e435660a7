// The scene controller: the objects it builds from the rooms, the time limit,
// the random seed kept with a scene's progress, the two ways a scene ends and
// the statistics of a visit.
#include "game/hidden/hiddengame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "base/trandom.h"
#include "files/assetindex.h"
#include "game/framework/curprofile.h"
#include "game/framework/feedback.h"
#include "game/framework/settings.h"
#include "game/hidden/hiddenobject.h"
#include "lua/lua.h"
#include "render/tanimatedsprite.h"
#include "tests/hidden/scenefixture.h"

namespace
{

const char kLevel[] = "hog_test01";
// The screen script of the level after it in the fixture's flow.
const char kNextScript[] = "scripts/tornpicturegame.lua";

// Only scenery: nothing to find, so the scene is finished on its first tick.
const std::string kEmptyScene =
    "{ assets = { { objects = { { type = 'scenery', name = 'bg', image = 'bg' } } } } }";

using ControllerTest = SceneTest;

TEST_F(ControllerTest, RoomsGiveOneObjectArrayWithLayersCountedPerRoom)
{
    Make(kLevel, "{ num = 0, assets = { " + Room("a", 10) + ", " + Room("b", 5) +
                     " }, types = { { name = 'b2', type = 'inventory', icon = 'icons/b2' } } }");
    ASSERT_TRUE(mGame);
    const auto& objects = mGame->GetObjects();
    ASSERT_EQ(mGame->GetObjectTotal(), 15);
    ASSERT_EQ(objects.size(), 15u);
    for (int i = 0; i < 15; ++i)
    {
        const HiddenObject& object = *objects[i];
        EXPECT_EQ(object.GetIndex(), i);
        EXPECT_EQ(object.GetRoom(), i < 10 ? 0 : 1) << i;
        EXPECT_EQ(object.GetLayer(), i < 10 ? i : i - 10) << i;
    }
    EXPECT_EQ(objects[10]->GetName(), TString("b0"));
    EXPECT_EQ(objects[12]->GetType(), TString("inventory"));
    EXPECT_EQ(objects[2]->GetType(), TString(""));
    // The view holds the same objects.
    EXPECT_EQ(View()->GetObjects().size(), 15u);
}

TEST_F(ControllerTest, TimeLimitDefaultsToFiveMinutes)
{
    const struct
    {
        const char* key;
        int limit;
    } cases[] = {{"", 300000},
                 {"time = 0,", 300000},
                 {"time = -20,", 300000},
                 {"time = 0.5,", 300000},
                 {"time = 120000,", 120000}};
    for (const auto& c : cases)
    {
        Make(kLevel, std::string("{ ") + c.key + " assets = { " + Room("a", 2) + " } }");
        ASSERT_TRUE(mGame);
        EXPECT_EQ(mGame->GetTimeLimit(), c.limit) << c.key;
        EXPECT_EQ(mGame->GetTimeLeft(), c.limit) << c.key;
        CloseScene();
    }
}

TEST_F(ControllerTest, AFreshStartStoresANewSeedAndAContinuedSceneReusesIt)
{
    const TString level(kLevel);
    Make(kLevel, kEmptyScene);
    ASSERT_TRUE(mGame);
    mGame->SeedRandom();
    const int seed = mProfile->GetInt(level + "_randseed");
    EXPECT_GE(seed, 0);
    EXPECT_LT(seed, 65536);
    TRandom expected;
    expected.Seed(static_cast<uint32_t>(seed));
    EXPECT_EQ(mSettings->GetRandom(false).NextDouble(), expected.NextDouble());

    // With saved progress the stored seed is used and kept.
    mProfile->SetInt(level + "_progress", 1, true);
    mProfile->SetInt(level + "_randseed", 4321, true);
    mGame->SeedRandom();
    expected.Seed(4321);
    EXPECT_EQ(mSettings->GetRandom(false).NextDouble(), expected.NextDouble());
    EXPECT_EQ(mProfile->GetInt(level + "_randseed"), 4321);
}

TEST_F(ControllerTest, TheEndRecordsResultsUnlessTheSceneIsNongame)
{
    const TString level(kLevel);
    for (bool nongame : {false, true})
    {
        SetState("NumSearchScreensCompleted", "3");
        mProfile->SetInt(level, -1, true);
        Make(kLevel,
             nongame ? "{ nongame = true, assets = { { objects = { { type = 'scenery', name = 'bg' } } } } }"
                     : kEmptyScene);
        ASSERT_TRUE(mGame);
        mProfile->SetInt(level + "_progress", 1, true);
        for (int i = 0; i < 10 && !mGame->IsEnded(); ++i)
            Tick();
        ASSERT_TRUE(mGame->IsEnded()) << nongame;
        EXPECT_EQ(State("EndState"), "0") << nongame;
        if (nongame)
        {
            // On at once, with nothing over the scene.
            EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{kNextScript});
            EXPECT_EQ(mManager->GetTopModal(), mLayer);
            EXPECT_EQ(State("hog_progress_level"), "");
            EXPECT_EQ(State("NumSearchScreensCompleted"), "3");
            EXPECT_NE(mProfile->GetInt(level), 1);
            EXPECT_EQ(mProfile->GetInt(level + "_progress"), 1);
        }
        else
        {
            EXPECT_EQ(State("hog_progress_level"), kLevel);
            EXPECT_EQ(State("NumSearchScreensCompleted"), "4");
            EXPECT_EQ(mProfile->GetInt(level), 1);
            EXPECT_EQ(mProfile->GetInt(level + "_progress"), -1);
            // No more saving of a finished scene.
            EXPECT_EQ(Number("HiddenViewSaveProgress == nil and 1 or 0"), 1);
            // The result screen opens over the scene, which stays the
            // current level until the screen leads on.
            EXPECT_TRUE(mChanger.mScripts.empty());
            EXPECT_NE(mManager->GetTopModal(), mLayer);
            EXPECT_STREQ(mLevels->GetCurrentLevel().CStr(), kLevel);
        }
        // An ended controller does nothing more.
        mChanger.mScripts.clear();
        Tick();
        EXPECT_TRUE(mChanger.mScripts.empty());
        CloseScene();
    }
}

// A scene's results added to a store that stands at the end of int: the power
// reserve goes back as the HUD holds it (at most five hints), the chapter
// time and the activity count hold at the end instead of wrapping.
TEST_F(ControllerTest, ResultsAddedToAStoreAtTheEndOfIntHold)
{
    const TString level(kLevel);
    const struct
    {
        int reserve;
        int reserveAfter;
        int time;
        int activities;
        int activitiesAfter;
    } cases[] = {
        {INT_MAX, 5000, INT_MAX, INT_MAX, INT_MAX},
        {100000000, 5000, INT_MAX - 1, INT_MAX - 1, INT_MAX},
        {5000, 5000, 0, INT_MAX - 2, INT_MAX - 1},
        {4500, 4500, -5000, INT_MIN, 1},
        {INT_MIN, 0, INT_MIN, -1, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reserve);
        mProfile->SetCurrentChapter(1);
        mProfile->SetInt(level, -1, true);
        mProfile->SetPowerReserve(c.reserve);
        mProfile->SetInt("time_chapter_1", c.time, true);
        mProfile->SetInt("activity_completed", c.activities, true);
        Make(kLevel, kEmptyScene);
        ASSERT_TRUE(mGame);
        for (int i = 0; i < 10 && !mGame->IsEnded(); ++i)
            Tick();
        ASSERT_TRUE(mGame->IsEnded());
        EXPECT_EQ(mProfile->GetPowerReserve(), c.reserveAfter);
        // The scene ends within its first second: nothing is added to a
        // time from 0 up, and a time at the end of int stays there.
        EXPECT_EQ(mProfile->GetChapterTime(1), std::max(c.time, 0) / 1000 * 1000);
        EXPECT_EQ(mProfile->GetActivitiesCompleted(), c.activitiesAfter);
        CloseScene();
    }
}

// A finished scene's run goes into its chapter's record, with the score the
// result screen counts and shows: a worse replay leaves the record as it
// is, a better one takes the place of the run it beats.
TEST_F(ControllerTest, TheEndRecordsTheScenesBestRunInItsChapter)
{
    // The game's own result screen counts the score.
    UseSampleFiles({"scripts"});
    const TString level(kLevel);
    mProfile->SetCurrentChapter(1);
    // Nothing to find but a bell left where it lies.
    const std::string scene = "{ assets = { { objects = { { type = 'scenery', name = 'bg', image = 'bg' },"
                              " { name = 'bell', image = 'none' } } } } }";
    const struct
    {
        int found;
        int misses;
        int total; // as the result screen counts it
        int best;
    } runs[] = {{4, 2, 11600, 11600}, {2, 0, 6000, 11600}, {5, 0, 15000, 15000}};
    for (const auto& r : runs)
    {
        SCOPED_TRACE(r.total);
        Make(kLevel, scene);
        ASSERT_TRUE(mGame);
        SetState("num_found", std::to_string(r.found));
        SetState("num_missclick", std::to_string(r.misses));
        for (int i = 0; i < 10 && !mGame->IsEnded(); ++i)
            Tick();
        ASSERT_TRUE(mGame->IsEnded());
        EXPECT_EQ(State("HiddenGameTotalScore"), std::to_string(r.total));
        const ChapterRecord c = mProfile->GetChapterRecord(1);
        EXPECT_EQ(c.hogTotal, r.best);
        EXPECT_EQ(c.minigameTotal, -1);
        EXPECT_EQ(c.bellFound, 0);
        EXPECT_EQ(c.bellTotal, 1);
        EXPECT_EQ(c.hintUsed, 0);
        EXPECT_EQ(c.highCombo, 0);
        const HiddenLevelStats s = mProfile->GetHiddenLevelStats(level);
        EXPECT_EQ(s.total, r.best);
        EXPECT_EQ(s.missClick, r.total == r.best ? r.misses : 2);
        CloseScene();
    }
    // No other chapter took the runs.
    EXPECT_EQ(mProfile->GetChapterRecord(0).hogTotal, -1);
}

TEST_F(ControllerTest, ATimeOutKeepsItsEndStateThroughTheResults)
{
    Make(kLevel, "{ timemode = 1, time = 1000, num = 1, assets = { " + Room("a", 3) + " } }");
    ASSERT_TRUE(mGame);
    // Past the timed intro, then past the limit.
    for (int i = 0; i < 800 && !mGame->IsEnded(); ++i)
        Tick(20);
    ASSERT_TRUE(mGame->IsEnded());
    EXPECT_EQ(State("EndState"), "1");
    EXPECT_EQ(mProfile->GetInt(TString(kLevel)), 1);
}

TEST_F(ControllerTest, OnlyLeavingForAnotherLevelRecordsTheVisit)
{
    Make(kLevel, kEmptyScene);
    ASSERT_TRUE(mGame);
    EXPECT_EQ(State("Venue"), kLevel);
    EXPECT_EQ(State("PlayTime"), "restart");
    EXPECT_EQ(State("StoryModePlayTime_started"), "1");
    SetState("hintused", "2");
    SetState("begin-status", "");
    SetState("end-status", "");

    // The same level again: the exit hook runs, but no visit ended.
    mGame->OnScreenExit();
    EXPECT_EQ(State("HintsUsed"), "2");
    EXPECT_EQ(State("StoryModePlayTime_started"), "0");
    EXPECT_EQ(State("begin-status"), "");

    mLevels->Launch("tpg_after");
    mGame->OnScreenExit();
    EXPECT_EQ(State("begin-status"), "SearchVenueExit");
    EXPECT_EQ(State("end-status"), "SearchVenueExit");
    EXPECT_EQ(State("add-timer"), "PlayTime");
    EXPECT_EQ(State("add-state"), "MagnifyingGlass");
}

TEST_F(ControllerTest, PlayTimeStopsWhenPausedAndAtItsCap)
{
    Make(kLevel, "{ num = 1, assets = { " + Room("a", 3) + " } }");
    ASSERT_TRUE(mGame);
    Tick(40);
    const int start = mGame->GetPlayTime();
    Tick(40);
    EXPECT_EQ(mGame->GetPlayTime(), start + 40);
    mGame->PausePlayTime(true);
    Tick(40);
    EXPECT_EQ(mGame->GetPlayTime(), start + 40);
    mGame->PausePlayTime(false);
    // Twenty days at most.
    const int cap = 1728000000;
    mGame->SetPlayTime(cap - 10);
    Tick(40);
    EXPECT_EQ(mGame->GetPlayTime(), cap);
}

TEST_F(ControllerTest, TheQuitGlobalLeadsOnToTheNextLevel)
{
    Make(kLevel, kEmptyScene);
    ASSERT_TRUE(mGame);
    Run("HiddenGameOnBtnQuitClick()");
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{kNextScript});
}

} // namespace

namespace
{

// The ambient animations of a level: one waits between its delays before it
// plays again, one without a delay plays at once on its own.
TEST_F(ControllerTest, AmbientAnimationsWaitBetweenTheirDelays)
{
    for (const char* file : {"plain.xml", "sheet.png"})
        Put(std::string("assets/anims/") + file, Read(std::filesystem::path(QM_TEST_DATA) / "anim" / file));
    ClearAssetIndex();
    BuildAssetIndex();
    Make(kLevel, "{ num = 1, assets = { " + Room("a", 2) +
                     " }, anims = { { path = 'anims/plain', layer = 5, x = 100, y = 80, delaymin = 1000,"
                     " delaymax = 3000 }, { path = 'anims/plain', layer = 5, x = 300, y = 80 } } }");
    ASSERT_TRUE(mGame);
    ASSERT_EQ(mGame->GetAnimationCount(), 2);
    const int countdown = mGame->GetAnimationCountdown(0);
    EXPECT_GE(countdown, 1000);
    EXPECT_LE(countdown, 3000);
    EXPECT_FALSE(mGame->GetAnimation(0)->IsPlaying(0));
    EXPECT_TRUE(mGame->GetAnimation(1)->IsPlaying(0));
    EXPECT_EQ(mGame->GetAnimation(0)->GetParent(), View()->GetRoot().get());

    // It starts once its countdown has run out on the game clock.
    int waited = 0;
    while (!mGame->GetAnimation(0)->IsPlaying(0) && waited < 5000)
    {
        Tick(50);
        waited += 50;
    }
    EXPECT_GE(waited, countdown);
    EXPECT_LE(waited, countdown + 100);
}

} // namespace

namespace
{

// The scene's tutorial points at the items while only puzzles are left: a
// sparkle every 500 ms, but only with items in the scene and the list shown.
TEST_F(ControllerTest, TheItemsSparkleWhileOnlyPuzzlesAreLeft)
{
    const struct
    {
        bool items;
        int tab;
        bool sparkles;
    } cases[] = {{true, 0, true}, {true, 1, false}, {false, 0, false}};
    for (const auto& c : cases)
    {
        Make(kLevel, std::string("{ num = 1, assets = { ") + Room("a", 2) + " }" +
                         (c.items ? ", inventory = { { name = 'key', icon = 'icons/key' } }" : "") + " }");
        ASSERT_TRUE(mGame);
        View()->SetTab(c.tab);
        SetState("only_puzzle_left", "1");
        Tick(16);
        const Feedback& overlay = *View()->GetFeedback();
        bool sparkled = false;
        for (int i = 0; i < 4; ++i)
        {
            Tick(250);
            for (int slot = 0; slot < Feedback::kEffects; ++slot)
                sparkled = sparkled || (overlay.GetEffect(slot) && overlay.GetEffectTimeLeft(slot) > 0);
        }
        EXPECT_EQ(sparkled, c.sparkles) << c.items << " " << c.tab;
        CloseScene();
    }
}

} // namespace
