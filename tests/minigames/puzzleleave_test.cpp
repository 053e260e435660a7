// The sample camera puzzle left by the player between its last part placed
// and its own end: by the close box's Yes or the pause screen's Main menu,
// at moments from the frame of the last part to the screen change its end
// began, or at a limit of the game's own reached. The end is recorded whole
// and once, with the batteries and reserve the HUD holds, and the next start
// reads from the saved game that the puzzle is won and resumes at the level
// after it. The game's own scripts run over its content, every event goes
// through the game's event loop, and the engine clock is stepped by hand.
#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "compat/system/processlimits.h"
#include "data/prefsdb.h"
#include "game/framework/curprofile.h"
#include "game/framework/gamehud.h"
#include "game/framework/gamemain.h"
#include "game/framework/gameprefs.h"
#include "game/framework/quitcheck.h"
#include "game/framework/savenotice.h"
#include "game/framework/settings.h"
#include "game/minigames/equipmentview.h"
#include "game/minigames/minigame.h"
#include "tests/game/gameloopfixture.h"
#include "tests/support/sqlitefaults.h"

namespace
{

const char kCamera[] = "mag_camera01";
// The level the camera puzzle leads to in the chapter's flow.
const char kNext[] = "plg_porter01";

// Each of the camera's parts carried from the bench to its place, the lens
// after its bellows: as the content lays them out.
const int kParts[][4] = {{130, 150, 430, 260},
                         {100, 360, 327, 260},
                         {250, 410, 430, 140},
                         {560, 400, 560, 260},
                         {720, 200, 630, 260}};

// What the player carries into the puzzle, and what the HUD holds once a
// battery is spent and the reserve charged during it.
constexpr int kBatteriesBefore = 3;
constexpr int kReserveBefore = 500;
constexpr int kBatteriesAfter = 2;
constexpr int kReserveAfter = 1245;
constexpr int kActivitiesBefore = 4;

// A moment after the last part at which the player leaves.
enum class Moment
{
    kSameFrame,    // before the next frame announces the win
    kAfter200Ms,   // the win shown, "That clicks into place."
    kAfter600Ms,   //
    kViewFinished, // the view's own timer run out, the end delay not
    kEndStepRun,   // the end recorded, the screen change to the next level begun
};

class PuzzleLeaveTest : public GameLoopTest
{
public:
    // The camera puzzle as Play resumes it, its parts all on the bench.
    MiniGame* OpenCamera()
    {
        mProfile->SetCurrentChapter(1);
        mProfile->SetChapterTime(1, 0);
        mProfile->SetInt(kCamera, -1, true);
        mProfile->SetInt("activity_completed", kActivitiesBefore, true);
        mProfile->SetBatteryCount(kBatteriesBefore);
        mProfile->SetPowerReserve(kReserveBefore);
        mLevels->Launch(kCamera);
        EndTransition();
        EXPECT_STREQ(mLevels->GetCurrentLevel().CStr(), kCamera);
        TWindow* window = mManager->GetTopModal()->FindChild("basewindow", -1);
        mGame = window && window->IsKindOf(MiniGame::ClassId) ? static_cast<MiniGame*>(window) : nullptr;
        EXPECT_TRUE(mGame) << Log();
        return mGame;
    }
    EquipmentView* View() { return static_cast<EquipmentView*>(mGame->GetView()); }
    void Press(int x, int y)
    {
        Send(kEventMouseMove, 0, x, y);
        Send(kEventLeftDown, 0, x, y);
        Send(kEventLeftUp, 0, x, y);
    }
    // Every part put in place as the player does, the HUD spending a battery
    // and charging its reserve on the way; the last one placed with no frame
    // after it.
    void PlaceEveryPart()
    {
        for (const auto& part : kParts)
        {
            Tick(100);
            Press(part[0], part[1]);
            Tick(100);
            std::shared_ptr<GameHud> hud = mGame->GetView()->GetViewHud();
            hud->SetBatteryCount(kBatteriesAfter);
            hud->SetPowerReserve(kReserveAfter / 1000.0f);
            Press(part[2], part[3]);
        }
    }
    void PlayOnTo(Moment moment)
    {
        switch (moment)
        {
        case Moment::kSameFrame:
            ASSERT_FALSE(View()->IsWon());
            break;
        case Moment::kAfter200Ms:
        case Moment::kAfter600Ms:
            for (int ms = 0; ms < (moment == Moment::kAfter200Ms ? 200 : 600); ms += 16)
                Tick();
            ASSERT_TRUE(View()->IsWon());
            ASSERT_FALSE(View()->IsFinished());
            break;
        case Moment::kViewFinished:
            for (int i = 0; i < 200 && !View()->IsFinished(); ++i)
                Tick();
            ASSERT_TRUE(View()->IsFinished());
            break;
        case Moment::kEndStepRun:
            for (int i = 0; i < 200 && !(mLevels->GetCurrentLevel() == kNext); ++i)
                Tick();
            ASSERT_STREQ(mLevels->GetCurrentLevel().CStr(), kNext);
            ASSERT_TRUE(mTransitions->IsBusy());
            break;
        }
        EXPECT_EQ(Stored(kCamera), moment == Moment::kEndStepRun ? 1 : -1) << "ended before it was left";
    }
    int Stored(const char* key) { return mProfile->GetInt(key); }

    // The saved game as the next start reads it from the disk: the puzzle
    // won and counted once, with the time played on it, the HUD's batteries
    // and reserve, and the level after it to resume.
    static void ExpectWonAndResumedAfter(int user, int playTime)
    {
        TPrefsDB disk(false);
        EXPECT_EQ(disk.GetIntValue(kCamera, -99, user), 1);
        EXPECT_EQ(disk.GetIntValue("time_chapter_1", -99, user), playTime / 1000 * 1000);
        EXPECT_EQ(disk.GetIntValue("activity_completed", -99, user), kActivitiesBefore + 1);
        EXPECT_EQ(disk.GetIntValue("num_battery", -99, user), kBatteriesAfter);
        EXPECT_EQ(disk.GetIntValue("num_reserve", -99, user), kReserveAfter);
        EXPECT_STREQ(disk.GetValue("curgame", "", user).CStr(), kNext);
    }

    MiniGame* mGame = nullptr;
};

// Left at any moment between its last part and the next level's opening, by
// either way out, the puzzle is won in the saved game: once, even as the
// game plays on past its own end (the screen change to the main menu, or a
// quit the test does not end), and the next start resumes after it.
TEST_F(PuzzleLeaveTest, APuzzleLeftAfterItsLastPartIsWonOnceAndResumedAfter)
{
    const struct
    {
        const char* what;
        Moment moment;
    } moments[] = {{"in the frame of the last part", Moment::kSameFrame},
                   {"200 ms after it", Moment::kAfter200Ms},
                   {"600 ms after it", Moment::kAfter600Ms},
                   {"its view finished", Moment::kViewFinished},
                   {"its end step run, the next level not open", Moment::kEndStepRun}};
    for (const auto& m : moments)
        for (bool byQuit : {true, false})
        {
            // During a screen change the player's clicks are held back: only
            // the close box reaches the game.
            if (m.moment == Moment::kEndStepRun && !byQuit)
                continue;
            SCOPED_TRACE(std::string(m.what) + (byQuit ? ", the close box" : ", the pause screen"));
            ASSERT_TRUE(OpenCamera());
            PlaceEveryPart();
            PlayOnTo(m.moment);
            Leave(byQuit, true);
            const int user = GameCurrentUser();
            // A screen over the puzzle stops its clock.
            const int played = mGame->GetPlayTime();
            ASSERT_GE(played, 1000);
            ExpectWonAndResumedAfter(user, played);
            // The quit reached again (a limit's end on the way out), and the
            // question closed, so that the puzzle plays on to its own end:
            // they come too late to count it again.
            RecordReachedEnd();
            if (byQuit && TopWindow("no"))
                Click("no");
            for (int i = 0; i < 150; ++i)
                Tick();
            EndTransition();
            ExpectWonAndResumedAfter(user, played);
            // The next start's Play opens the level after it.
            mProfile->ResumeSavedGame();
            EndTransition();
            EXPECT_STREQ(mLevels->GetCurrentLevel().CStr(), kNext);
            mLevels->Launch("scripts/mainmenu.lua");
            EndTransition();
            // The quit check left its flag; a real quit ends the game here.
            TGameState::Get()->SetState("pause", "0");
            TGameState::Get()->SetState("minigame_skip", "0");
        }
}

// Left before its last part, or while its skip is only asked, the puzzle is
// not decided: nothing of an end is recorded, and it is resumed as it was.
TEST_F(PuzzleLeaveTest, APuzzleLeftUndecidedIsResumedAsItWas)
{
    for (bool skipAsked : {false, true})
    {
        SCOPED_TRACE(skipAsked ? "its skip asked" : "one part short");
        ASSERT_TRUE(OpenCamera());
        for (int i = 0; i < 4; ++i)
        {
            Tick(100);
            Press(kParts[i][0], kParts[i][1]);
            Tick(100);
            Press(kParts[i][2], kParts[i][3]);
        }
        if (skipAsked)
        {
            for (int i = 0; i < 120; ++i)
                Tick(100);
            Click("skip");
            Tick();
            ASSERT_TRUE(TopWindow("minigameover"));
        }
        Leave(true);
        if (TopWindow("no"))
            Click("no");
        const int user = GameCurrentUser();
        TPrefsDB disk(false);
        EXPECT_EQ(disk.GetIntValue(kCamera, -99, user), -1);
        EXPECT_EQ(disk.GetIntValue("activity_completed", -99, user), kActivitiesBefore);
        EXPECT_STREQ(disk.GetValue("curgame", "", user).CStr(), kCamera);
        mLevels->Launch("scripts/mainmenu.lua");
        EndTransition();
        TGameState::Get()->SetState("pause", "0");
        TGameState::Get()->SetState("minigame_skip", "0");
    }
}

// A skip confirmed on the torn letter, which then puts itself together, is
// recorded by the result screen; left while the letter is still coming
// together, the game resumes at the level after it, the skip counted once
// however the letter's own end follows.
TEST_F(PuzzleLeaveTest, ASkipLeftWhileTheSolutionIsShownResumesAfterThePuzzle)
{
    const char kLetter[] = "tpg_letter01";
    mProfile->SetCurrentChapter(1);
    mProfile->SetInt(kLetter, -1, true);
    mProfile->SetInt("puzzle_skipped", 4, true);
    mLevels->Launch(kLetter);
    EndTransition();
    ASSERT_STREQ(mLevels->GetCurrentLevel().CStr(), kLetter);
    for (int i = 0; i < 120 && !TopWindow("skip"); ++i)
        Tick(100);
    Click("skip");
    Tick();
    ASSERT_TRUE(TopWindow("buttonleft"));
    Click("buttonleft");
    Tick();
    const int user = GameCurrentUser();
    Leave(true);
    const auto expectSkippedAndResumedAfter = [&]
    {
        TPrefsDB disk(false);
        EXPECT_EQ(disk.GetIntValue(kLetter, -99, user), 1);
        EXPECT_EQ(disk.GetIntValue("puzzle_skipped", -99, user), 5);
        EXPECT_STREQ(disk.GetValue("curgame", "", user).CStr(), kCamera);
    };
    expectSkippedAndResumedAfter();
    // The question closed, the letter comes together; its popup's close
    // lets its own end run.
    if (TopWindow("no"))
        Click("no");
    for (int i = 0; i < 300; ++i)
    {
        Tick();
        if (i % 50 == 49)
            Press(400, 250);
    }
    EndTransition();
    expectSkippedAndResumedAfter();
    TGameState::Get()->SetState("pause", "0");
}

// A limit of the game's own reached after the last part ends the game as a
// quit does: the puzzle is won, and the end says the progress is kept.
TEST_F(PuzzleLeaveTest, ALimitReachedAfterTheLastPartKeepsTheWin)
{
    ASSERT_TRUE(OpenCamera());
    PlaceEveryPart();
    PlayOnTo(Moment::kAfter200Ms);
    const int user = GameCurrentUser();
    const int played = mGame->GetPlayTime();
    compat::WatchCpuLimit();
    const TString limit = LimitReachedIn([] { raise(SIGXCPU); });
    ::testing::internal::CaptureStderr();
    EXPECT_NE(EndAtLimit(limit), 0);
    const std::string terminal = ::testing::internal::GetCapturedStderr();
    compat::test::ForgetCpuLimit();
    signal(SIGXCPU, SIG_DFL);
    EXPECT_NE(terminal.find("The progress is kept, and the game ends.\n"), std::string::npos) << terminal;
    // The services are gone, as after a quit.
    mSettings = nullptr;
    mProfile = nullptr;
    ExpectWonAndResumedAfter(user, played);
}

// The saved game cannot take the end (the disk full): the quit says the
// progress could not be kept, and why, and the saved game resumes the
// puzzle as it was before.
class PuzzleLeaveOnAFullDiskTest : public PuzzleLeaveTest
{
protected:
    void TearDown() override
    {
        PuzzleLeaveTest::TearDown();
        ResetSaveNotice();
    }
    SqliteFaults mFaults{SqliteFaults::Fault::kNone};
};

TEST_F(PuzzleLeaveOnAFullDiskTest, AnEndTheDiskCannotTakeIsToldAsProgressNotKept)
{
    ASSERT_TRUE(OpenCamera());
    PlaceEveryPart();
    PlayOnTo(Moment::kAfter200Ms);
    const int user = GameCurrentUser();
    mFaults.Set(SqliteFaults::Fault::kFull);
    Leave(true);
    ::testing::internal::CaptureStderr();
    EXPECT_NE(EndAtQuit(0), 0);
    const std::string terminal = ::testing::internal::GetCapturedStderr();
    mSettings = nullptr;
    mProfile = nullptr;
    mFaults.Set(SqliteFaults::Fault::kNone);
    EXPECT_NE(terminal.find("The progress could not be kept: the disk is full.\n"), std::string::npos)
        << terminal;
    TPrefsDB disk(false);
    EXPECT_EQ(disk.GetIntValue(kCamera, -99, user), -1);
    EXPECT_EQ(disk.GetIntValue("activity_completed", -99, user), kActivitiesBefore);
    EXPECT_STREQ(disk.GetValue("curgame", "", user).CStr(), kCamera);
}

// Cut at any of its writes (the disk filling after each in turn), the end
// recorded as the player leaves reaches the disk whole: the puzzle won with
// the level after it to resume, or neither, never won with the puzzle to
// play again.
TEST_F(PuzzleLeaveOnAFullDiskTest, TheEndAndWhereTheGameResumesReachTheDiskTogether)
{
    bool refused = false, whole = false;
    for (int writes = 0; writes < 10 && !whole; ++writes)
    {
        SCOPED_TRACE("the disk full after " + std::to_string(writes) + " writes");
        ASSERT_TRUE(OpenCamera());
        PlaceEveryPart();
        PlayOnTo(Moment::kAfter200Ms);
        const int user = GameCurrentUser();
        mFaults.FullAfter(writes);
        Leave(true);
        {
            TPrefsDB disk(false);
            const bool won = disk.GetIntValue(kCamera, -99, user) == 1;
            EXPECT_EQ(disk.GetValue("curgame", "", user) == kNext, won);
            EXPECT_EQ(disk.GetIntValue("activity_completed", -99, user), kActivitiesBefore + (won ? 1 : 0));
            refused = refused || !won;
            whole = won;
        }
        mFaults.Set(SqliteFaults::Fault::kNone);
        if (TopWindow("no"))
            Click("no");
        mLevels->Launch("scripts/mainmenu.lua");
        EndTransition();
        TGameState::Get()->SetState("pause", "0");
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(whole);
}

} // namespace
