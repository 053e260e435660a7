// The mini-game controllers: each level kind opens its controller, the end
// step follows the view's finish by 50 ms of game time (and not while the
// game is paused), the skip button and the skip question, the persuasion
// game's restart, the results in the profile, and the status records written
// on leaving.
#include <climits>

#include <gtest/gtest.h>

#include "game/framework/curprofile.h"
#include "game/framework/settings.h"
#include "tests/minigames/minigamefixture.h"
#include "ui/tbutton.h"
#include "ui/ttext.h"

namespace
{

using Writes = std::vector<std::pair<std::string, std::string>>;

bool Shown(TWindow* window)
{
    return window && (window->GetFlags() & kWindowShown);
}

TEST_F(MiniGameTest, EachLevelKindOpensItsControllerOverItsView)
{
    const struct
    {
        const char* level;
        const char* script;
        TClassId controller;
    } kinds[] = {
        {"mag_kind01", "scripts/equipmentgame.lua", EquipmentGame::ClassId},
        {"plg_kind01", "scripts/linegame.lua", LineGame::ClassId},
        {"pd1_kind01", "scripts/photopourgame.lua", PhotoPourGame::ClassId},
        {"pd2_kind01", "scripts/photoshakegame.lua", PhotoShakeGame::ClassId},
        {"pd3_kind01", "scripts/photoexposegame.lua", PhotoExposeGame::ClassId},
        {"hlg_kind01", "scripts/headlinegame.lua", HeadlineGame::ClassId},
        {"wsg_kind01", "scripts/wordsearchgame.lua", WordSearchGame::ClassId},
        {"swg_kind01", "scripts/writegame.lua", WriteGame::ClassId},
    };
    for (const auto& kind : kinds)
    {
        mChanger.mScripts.clear();
        mLevels->Launch(kind.level);
        ASSERT_EQ(mChanger.mScripts.size(), 1u) << kind.level;
        EXPECT_EQ(mChanger.mScripts[0], kind.script);
        // The level's screen script as the transition runs it.
        auto* layer = new TModalWindow;
        mManager->RunWindowScript(layer, kind.script);
        mManager->PushModal(layer);
        TWindow* game = layer->FindChild("basewindow", -1);
        ASSERT_TRUE(game && game->IsKindOf(kind.controller)) << kind.level << Log();
        auto* view = static_cast<StubView*>(static_cast<MiniGame*>(game)->GetView());
        ASSERT_TRUE(view) << kind.level;
        EXPECT_EQ(view->builds, 1) << kind.level;
        EXPECT_TRUE(layer->FindChild("skip", -1)) << kind.level;
        Close(layer);
    }
    // The torn-picture kind's level opens its screen script as well; its
    // controller opens from a script with the level in its flow and builds
    // the room drawn behind the puzzle.
    mChanger.mScripts.clear();
    mLevels->Launch("tpg_kind01");
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/tornpicturegame.lua"});
    ASSERT_TRUE(OpenGame("TornPictureGame", "tpg_kind01"));
    EXPECT_TRUE(mGame->IsKindOf(TornPictureGame::ClassId));
    EXPECT_EQ(mView->marker, "tpg_kind01");
    EXPECT_NE(mGame->GetRoomScene(), nullptr);
}

TEST_F(MiniGameTest, EndStepRunsOnce50MsOfGameTimeAfterTheViewFinishes)
{
    ASSERT_TRUE(OpenGame("EquipmentGame", "mag_end01"));
    EXPECT_EQ(mGame->GetEndDelay(), 50);
    Frames(3, 10);
    EXPECT_EQ(mView->steps, 3);
    mView->finished = true;

    // Paused, the delay does not run down.
    mSettings->framePaused = true;
    Frames(20, 10);
    EXPECT_EQ(mGame->GetEndDelay(), 50);
    mSettings->framePaused = false;

    Frames(5, 10);
    EXPECT_EQ(mGame->GetEndDelay(), 0);
    EXPECT_TRUE(mChanger.mScripts.empty());
    Frames(1, 10);
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/map.lua"});
    EXPECT_EQ(mGame->GetEndDelay(), 1000);
    EXPECT_EQ(Key("minigame_won"), "1");

    // Not again while the next screen takes over.
    Frames(9, 100);
    EXPECT_EQ(mChanger.mScripts.size(), 1u);
}

TEST_F(MiniGameTest, WonEquipmentGameRecordsItsResultAndLaunchesTheNextLevel)
{
    mProfile->SetCurrentChapter(1);
    ASSERT_TRUE(OpenGame("EquipmentGame", "mag_won01"));
    mView->hud->SetBatteryCount(3);
    mView->hud->SetPowerReserve(2.5f);
    const int activities = mProfile->GetActivitiesCompleted();
    const int chapterTime = mProfile->GetChapterTime(1);
    SetKey("NumPuzzlesCompleted", "4");
    Frames(125, 16); // two seconds of play
    mView->finished = true;
    Frames(5, 16);

    EXPECT_EQ(Key("minigame_won"), "1");
    EXPECT_EQ(mProfile->GetActivitiesCompleted(), activities + 1);
    EXPECT_EQ(mProfile->GetChapterTime(1), chapterTime + 2000);
    EXPECT_EQ(mProfile->GetBatteryCount(), 3);
    EXPECT_EQ(mProfile->GetPowerReserve(), 2500);
    EXPECT_TRUE(mProfile->IsLevelCompleted("mag_won01"));
    EXPECT_EQ(Key("NumPuzzlesCompleted"), "5");
    EXPECT_EQ(Key("EndState"), "0");
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/map.lua"});
    // The layer pushed over the controller holds no result screen.
    EXPECT_NE(mManager->GetTopModal(), mLayer);
    EXPECT_EQ(ResultScreen(), nullptr);
}

// A game's results added to a store that stands at the end of int: the
// power reserve goes back as the HUD holds it (at most five hints), the chapter
// time and the activity count hold at the end instead of wrapping.
TEST_F(MiniGameTest, ResultsAddedToAStoreAtTheEndOfIntHold)
{
    const struct
    {
        int reserve;
        int reserveAfter;
        int time;
        int timeAfter;
        int activities;
        int activitiesAfter;
    } cases[] = {
        {INT_MAX, 5000, INT_MAX, 2147483000, INT_MAX, INT_MAX},
        {100000000, 5000, 2147481000, 2147483000, INT_MAX - 1, INT_MAX},
        {5000, 5000, 2147480000, 2147482000, INT_MAX - 2, INT_MAX - 1},
        {4500, 4500, -5000, 2000, INT_MIN, 1},
        {INT_MIN, 0, INT_MIN, 2000, -1, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reserve);
        mProfile->SetCurrentChapter(1);
        mProfile->SetInt("mag_won01", -1, true);
        mProfile->SetPowerReserve(c.reserve);
        mProfile->SetInt("time_chapter_1", c.time, true);
        mProfile->SetInt("activity_completed", c.activities, true);
        ASSERT_TRUE(OpenGame("EquipmentGame", "mag_won01"));
        Frames(125, 16); // two seconds of play
        mView->finished = true;
        Frames(5, 16);
        ASSERT_TRUE(mProfile->IsLevelCompleted("mag_won01"));
        EXPECT_EQ(mProfile->GetPowerReserve(), c.reserveAfter);
        EXPECT_EQ(mProfile->GetChapterTime(1), c.timeAfter);
        EXPECT_EQ(mProfile->GetActivitiesCompleted(), c.activitiesAfter);
        Close(mManager->GetTopModal());
        Close(mLayer);
    }
}

TEST_F(MiniGameTest, ActivityCountByGameAndLevel)
{
    const struct
    {
        const char* type;
        const char* level;
        bool completedBefore;
        int added;
    } cases[] = {
        {"EquipmentGame", "mag_count01", false, 1}, {"EquipmentGame", "mag_count02", true, 0},
        {"PhotoPourGame", "pd1_count01", false, 0}, {"WordSearchGame", "wsg_count01", false, 1},
        {"WriteGame", "swg_count01", false, 1},     {"WriteGame", "swg_VelmorasKillerPart1", false, 0},
    };
    for (const auto& c : cases)
    {
        if (c.completedBefore)
            mProfile->MarkLevelCompleted(c.level);
        ASSERT_TRUE(OpenGame(c.type, c.level));
        // The views of the story-writing game write their own win.
        SetKey("minigame_won", "1");
        const int before = mProfile->GetActivitiesCompleted();
        mView->finished = true;
        Frames(5, 16);
        EXPECT_EQ(mProfile->GetActivitiesCompleted(), before + c.added) << c.level;
        EXPECT_TRUE(mProfile->IsLevelCompleted(c.level)) << c.level;
        Close(mManager->GetTopModal());
        Close(mLayer);
    }
}

TEST_F(MiniGameTest, SkipButtonShowsAtTenSecondsUnlessWonAndHidesWhileASkipIsPending)
{
    ASSERT_TRUE(OpenGame("LineGame", "plg_skip01"));
    TWindow* skip = mLayer->FindChild("skip", -1);
    ASSERT_TRUE(skip);
    Frames(62, 160); // 9920 ms
    EXPECT_FALSE(Shown(skip));
    Frames(1, 160);
    EXPECT_TRUE(Shown(skip));

    // The button asks first: the result screen's skip question.
    Run("LineGameOnBtnSkipClick()");
    EXPECT_EQ(Key("minigame_skip"), "1");
    MiniGameOver* result = ResultScreen();
    ASSERT_TRUE(result) << Log();
    auto* body = static_cast<TText*>(result->FindChild("bodytext", -1));
    EXPECT_EQ(std::string(body->GetText().CStr()), "Skip this puzzle? The case goes on without it.");
    EXPECT_EQ(std::string(GetWindowLabel(result->FindChild("buttonleft", -1)).CStr()), "Skip it");
    EXPECT_EQ(std::string(GetWindowLabel(result->FindChild("buttonright", -1)).CStr()), "Keep trying");
    Frames(1, 16);
    EXPECT_FALSE(Shown(skip));
    Close(mManager->GetTopModal());
    Close(mLayer);

    ASSERT_TRUE(OpenGame("LineGame", "plg_skip02"));
    skip = mLayer->FindChild("skip", -1);
    SetKey("minigame_won", "1");
    Frames(70, 160);
    EXPECT_FALSE(Shown(skip));
}

TEST_F(MiniGameTest, ASettledPuzzleNeitherShowsNorTakesASkip)
{
    const struct
    {
        const char* type;
        const char* global;
    } games[] = {
        {"EquipmentGame", "EquipmentGameOnBtnSkipClick"},
        {"HeadlineGame", "HeadlineGameOnBtnSkipClick"},
        {"LineGame", "LineGameOnBtnSkipClick"},
        {"PhotoExposeGame", "PhotoExposeGameOnBtnSkipClick"},
        {"PhotoPourGame", "PhotoPourGameOnBtnSkipClick"},
        {"PhotoShakeGame", "PhotoShakeGameOnBtnSkipClick"},
        {"TornPictureGame", "TornPictureGameOnBtnSkipClick"},
        {"WordSearchGame", "WordSearchGameOnBtnQuitClick"},
        {"WriteGame", "WriteGameOnBtnSkipClick"},
    };
    for (const auto& game : games)
    {
        // Settled just before the delay, while "minigame_won" is still 0
        // (the end step writes it): the button never shows.
        ASSERT_TRUE(OpenGame(game.type, "mag_settled01"));
        Frames(62, 160); // 9920 ms
        mView->outcome = MiniGameView::Outcome::kWon;
        Frames(1, 160);
        EXPECT_EQ(Key("minigame_won"), "0") << game.type;
        EXPECT_FALSE(Shown(mLayer->FindChild("skip", -1))) << game.type;
        Run(std::string(game.global) + "()");
        EXPECT_EQ(Key("minigame_skip"), "0") << game.type;
        EXPECT_EQ(ResultScreen(), nullptr) << game.type;
        Close(mLayer);

        // Shown at the delay while unsettled; settled later, it takes no
        // press and is gone by the next frame.
        ASSERT_TRUE(OpenGame(game.type, "mag_settled02"));
        TWindow* skip = mLayer->FindChild("skip", -1);
        Frames(63, 160);
        EXPECT_TRUE(Shown(skip)) << game.type;
        mView->outcome = MiniGameView::Outcome::kWon;
        Run(std::string(game.global) + "()");
        EXPECT_EQ(Key("minigame_skip"), "0") << game.type;
        EXPECT_EQ(ResultScreen(), nullptr) << game.type;
        Frames(1, 16);
        EXPECT_FALSE(Shown(skip)) << game.type;
        Close(mLayer);
    }
}

TEST_F(MiniGameTest, LevelSkipTextReplacesTheGeneralOne)
{
    ASSERT_TRUE(OpenGame("HeadlineGame", "hlg_text01", "skipbodytext = 'minigame_skip_button'"));
    EXPECT_EQ(Key("minigame_skip_bodytext"), "minigame_skip_button");
    Close(mLayer);
    ASSERT_TRUE(OpenGame("HeadlineGame", "hlg_text02", "skipbodytext = ''"));
    EXPECT_EQ(Key("minigame_skip_bodytext"), "minigame_skip_general");
}

TEST_F(MiniGameTest, ConfirmedSkipOnATornPictureLevelLeavesTheLevelToTheViewThenMovesOn)
{
    ASSERT_TRUE(OpenGame("TornPictureGame", "tpg_skip01"));
    Run("TornPictureGameOnBtnSkipClick()");
    ASSERT_TRUE(ResultScreen());
    Run("MiniGameOverOnBtnContinueClick()");
    mManager->ProcessMessages();
    mManager->FlushClosedWindows();
    // The skip is recorded, the flow has not moved, and the view sees the skip.
    EXPECT_EQ(ResultScreen(), nullptr);
    EXPECT_TRUE(mChanger.mScripts.empty());
    EXPECT_EQ(Key("minigame_skip"), "1");
    EXPECT_EQ(Key("EndState"), "3");
    EXPECT_EQ(mProfile->GetPuzzlesSkipped(), 1);
    const int activities = mProfile->GetActivitiesCompleted();

    // The view shows the solution and finishes; the controller moves on.
    mView->finished = true;
    Frames(5, 16);
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/map.lua"});
    EXPECT_EQ(Key("minigame_skip"), "0");
    EXPECT_EQ(Key("minigame_won"), "0");
    EXPECT_EQ(Key("EndState"), "3");
    EXPECT_EQ(mProfile->GetActivitiesCompleted(), activities);
}

TEST_F(MiniGameTest, PhotoShakeTimeOutIsALossShownInTheLoseLayout)
{
    ASSERT_TRUE(OpenGame("PhotoShakeGame", "pd2_shake01"));
    EXPECT_EQ(Key("minigame_lose_bodytext"), "minigame_lose_photoshake00");
    mView->finished = true; // the time ran out; "minigame_won" stays 0
    Frames(5, 16);
    MiniGameOver* result = ResultScreen();
    ASSERT_TRUE(result) << Log();
    auto* body = static_cast<TText*>(result->FindChild("bodytext", -1));
    EXPECT_EQ(std::string(body->GetText().CStr()),
              "The developer set before the picture showed. Try once more.");
    EXPECT_TRUE(Shown(result->FindChild("buttonleft", -1)));
    EXPECT_FALSE(Shown(result->FindChild("buttonright", -1)));
    EXPECT_FALSE(mProfile->IsLevelCompleted("pd2_shake01"));
    EXPECT_EQ(Key("EndState"), "2");
    EXPECT_TRUE(mChanger.mScripts.empty());

    // A won shake is recorded and moves on without the result screen.
    Close(mManager->GetTopModal());
    Close(mLayer);
    ASSERT_TRUE(OpenGame("PhotoShakeGame", "pd2_shake02"));
    SetKey("minigame_won", "1");
    mView->finished = true;
    Frames(5, 16);
    EXPECT_TRUE(mProfile->IsLevelCompleted("pd2_shake02"));
    EXPECT_EQ(ResultScreen(), nullptr);
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/map.lua"});
}

TEST_F(MiniGameTest, LineGameFinishedUnsolvedKeepsItsTimeAndOpensTheLoseLayout)
{
    ASSERT_TRUE(OpenGame("LineGame", "plg_lose01"));
    Frames(10, 16);
    mView->finished = true;
    Frames(5, 16);
    EXPECT_EQ(Key("plg_timespent"), std::to_string(mGame->GetPlayTime()));
    EXPECT_EQ(mGame->GetPlayTime(), 240);
    MiniGameOver* result = ResultScreen();
    ASSERT_TRUE(result);
    EXPECT_FALSE(Shown(result->FindChild("buttonright", -1)));
    EXPECT_TRUE(mChanger.mScripts.empty());
}

TEST_F(MiniGameTest, PersuasionRestartCarriesThePlayTimeAndTheOpenRecord)
{
    SetKey("plg_reset", "1");
    SetKey("plg_timespent", "4321");
    SetKey("Venue", "plg_restart01");
    SetKey("HintsUsed", "2");
    mSeen->clear();
    Run("gTestFlow = { { name = 'plg_restart01', table = { } } }");
    mLevels->Launch("plg_restart01");
    TModalWindow* layer =
        Open("MakeDialog{ LineGame{ name = 'basewindow', x = 0, y = 0, w = 800, h = 600, "
             "flow = gTestFlow, StubView{ name = 'view', x = 0, y = 0, w = 800, h = 600 } } }");
    auto* game = static_cast<MiniGame*>(layer->FindChild("basewindow", -1));
    ASSERT_TRUE(game);
    EXPECT_EQ(game->GetPlayTime(), 4321);
    for (const auto& w : *mSeen)
        for (const char* key :
             {"Venue", "PlayTime", "EndState", "HintsUsed", "NumResets", "StoryModePlayTime"})
            EXPECT_NE(w.first, key) << "written on a restart";
    EXPECT_EQ(Key("HintsUsed"), "2");
    EXPECT_EQ(Key("plg_reset"), "0");
    EXPECT_EQ(Key("plg_timespent"), "0");

    // Not a number: the time starts from nothing.
    Close(layer);
    SetKey("plg_reset", "1");
    SetKey("plg_timespent", "soon");
    ASSERT_TRUE(OpenGame("LineGame", "plg_restart02"));
    EXPECT_EQ(mGame->GetPlayTime(), 0);
}

TEST_F(MiniGameTest, StatusRecordOnLeavingInTheGamesFieldOrder)
{
    const auto Fields = [](const char* name, std::vector<std::pair<const char*, const char*>> fields)
    {
        Writes writes{{"begin-status", name}};
        for (const auto& f : fields)
            writes.emplace_back(f.first, f.second);
        writes.emplace_back("end-status", name);
        return writes;
    };
    const std::pair<const char*, const char*> venue{"add-state", "Venue"}, time{"add-timer", "PlayTime"},
        end{"add-state", "EndState"};
    const auto State = [](const char* field) {
        return std::pair<const char*, const char*>{"add-state", field};
    };
    const struct
    {
        const char* type;
        const char* level;
        Writes record;
    } cases[] = {
        {"EquipmentGame", "mag_rec01",
         Fields("AssemblyPuzzleExit", {venue, time, end, State("HintsUsed"), State("RegularClicksNotUseful"),
                                       State("RegularClicksUseful")})},
        {"HeadlineGame", "hlg_rec01", {}},
        {"LineGame", "plg_rec01",
         Fields("WritingOrPersuasionPuzzleExit", {venue, time, end, State("HintsUsed"), State("NumResets")})},
        {"PhotoExposeGame", "pd3_rec01",
         Fields("ExposurePhotoPuzzle", {venue, time, end, State("FocuserClicks"), State("SizingClicks")})},
        {"PhotoPourGame", "pd1_rec01", Fields("pHBalancePhotoPuzzle", {venue, time, end, State("NumPours")})},
        {"PhotoShakeGame", "pd2_rec01", Fields("ShakingPhotoPuzzle", {venue, time, end, State("NumShaken")})},
        {"TornPictureGame", "tpg_rec01",
         Fields("TornPhotoPuzzleExit",
                {venue, time, end, State("RegularClicksNotUseful"), State("RegularClicksUseful")})},
        {"WriteGame", "swg_rec01",
         Fields("WritingOrPersuasionPuzzleExit", {venue, time, end, State("HintsUsed"), State("NumResets")})},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(OpenGame(c.type, c.level));
        EXPECT_EQ(Key("Venue"), c.type == std::string("HeadlineGame") ? "" : c.level);
        // Relaunching the same level writes nothing.
        mLevels->LaunchAgain();
        mGame->OnScreenExit();
        EXPECT_TRUE(StatusWrites().empty()) << c.type;
        // Leaving for another level writes the record.
        mLevels->Launch("map_elsewhere01");
        mGame->OnScreenExit();
        EXPECT_EQ(StatusWrites(), c.record) << c.type;
        Close(mLayer);
        SetKey("Venue", "");
    }
}

TEST_F(MiniGameTest, StoryTimerRunsFromConstructionUntilTheScreenCloses)
{
    // The headline game has no exit record: it stops the timer when it goes.
    ASSERT_TRUE(OpenGame("HeadlineGame", "hlg_timer01"));
    EXPECT_EQ(Key("StoryModePlayTime"), "1");
    EXPECT_EQ(Key("StoryModePlayTime_started"), "1");
    mLevels->Launch("map_elsewhere01");
    mGame->OnScreenExit();
    EXPECT_EQ(Key("StoryModePlayTime_started"), "1");
    Close(mLayer);
    EXPECT_EQ(Key("StoryModePlayTime"), "0");
    EXPECT_EQ(Key("StoryModePlayTime_started"), "0");

    // The others stop it in their exit hook, also on a relaunch.
    ASSERT_TRUE(OpenGame("PhotoPourGame", "pd1_timer01"));
    EXPECT_EQ(Key("StoryModePlayTime"), "1");
    mLevels->LaunchAgain();
    mGame->OnScreenExit();
    EXPECT_EQ(Key("StoryModePlayTime"), "0");
    Close(mLayer);
    EXPECT_EQ(Key("StoryModePlayTime_started"), "0");
}

TEST_F(MiniGameTest, UnwonWordSearchWritesTheWordsLeftFirst)
{
    const Writes exitRecord = {{"begin-status", "WordSearchPuzzleExit"},
                               {"add-state", "Venue"},
                               {"add-timer", "PlayTime"},
                               {"add-state", "EndState"},
                               {"add-state", "HintsUsed"},
                               {"add-state", "NumWords"},
                               {"end-status", "WordSearchPuzzleExit"}};
    ASSERT_TRUE(OpenGame("WordSearchGame", "wsg_left01"));
    mLevels->Launch("map_elsewhere01");
    mGame->OnScreenExit();
    Writes expected = {{"begin-status", "WordSearchWordsLeft"},
                       {"add-state", "Venue"},
                       {"add-state", "HintSkip"},
                       {"add-state", "UnfoundWord"},
                       {"end-status", "WordSearchWordsLeft"}};
    expected.insert(expected.end(), exitRecord.begin(), exitRecord.end());
    EXPECT_EQ(StatusWrites(), expected);
    EXPECT_EQ(Key("HintSkip"), "S");
    Close(mLayer);

    ASSERT_TRUE(OpenGame("WordSearchGame", "wsg_left02"));
    SetKey("minigame_won", "1");
    mLevels->Launch("map_elsewhere01");
    mGame->OnScreenExit();
    EXPECT_EQ(StatusWrites(), exitRecord);
}

TEST_F(MiniGameTest, ConstructionResetsTheSharedKeysAndTheGamesCounters)
{
    SetKey("RegularClicksUseful", "7");
    SetKey("minigame_won", "1");
    SetKey("minigame_skip", "1");
    SetKey("minigame_lose_bodytext", "old");
    ASSERT_TRUE(OpenGame("TornPictureGame", "tpg_keys01"));
    EXPECT_EQ(Key("minigame_won"), "0");
    EXPECT_EQ(Key("minigame_skip"), "0");
    EXPECT_EQ(Key("minigame_skip_bodytext"), "minigame_skip_general");
    EXPECT_EQ(Key("minigame_lose_bodytext"), "minigame_lose_TornPicture00");
    EXPECT_EQ(Key("RegularClicksUseful"), "0");
    EXPECT_EQ(Key("PlayTime"), "restart");
    EXPECT_EQ(Key("EndState"), "2");
    EXPECT_EQ(Key("Venue"), "tpg_keys01");
    EXPECT_TRUE(mProfile->HasSavedGame());
    Close(mLayer);

    // The headline game writes no lose label and opens no status record.
    SetKey("Venue", "before");
    ASSERT_TRUE(OpenGame("HeadlineGame", "hlg_keys01"));
    EXPECT_EQ(Key("minigame_lose_bodytext"), "minigame_lose_TornPicture00");
    EXPECT_EQ(Key("Venue"), "before");
}

TEST_F(MiniGameTest, WithoutItsViewTheGameOnlyKeepsTimeAndCanBeSkipped)
{
    Run("gTestFlow = { { name = 'mag_noview01', next = 'map_next01' } }");
    mLevels->Launch("mag_noview01");
    mLayer = Open("MakeDialog{ EquipmentGame{ name = 'basewindow', x = 0, y = 0, w = 800, h = 600, "
                  "flow = gTestFlow, Window{ name = 'skip', x = 10, y = 10, w = 50, h = 20 } } }");
    mGame = static_cast<MiniGame*>(mLayer->FindChild("basewindow", -1));
    ASSERT_TRUE(mGame);
    EXPECT_EQ(mGame->GetView(), nullptr);
    mSettings->RestartFrameClock();
    Frames(63, 160);
    EXPECT_TRUE(Shown(mLayer->FindChild("skip", -1)));
    Run("EquipmentGameOnBtnSkipClick()");
    EXPECT_TRUE(ResultScreen());
}

TEST_F(MiniGameTest, SkipGlobalDoesNothingOnceItsControllerIsGone)
{
    ASSERT_TRUE(OpenGame("EquipmentGame", "mag_gone01"));
    Close(mLayer);
    Run("EquipmentGameOnBtnSkipClick()");
    EXPECT_EQ(Key("minigame_skip"), "0");
    EXPECT_EQ(ResultScreen(), nullptr);
}

} // namespace
