// The mini-games' result screen: its three layouts and the medal of the
// score, the skip it records, where each button leads, and the backdrop's
// fade on game time.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "base/trect.h"
#include "game/framework/curprofile.h"
#include "game/framework/settings.h"
#include "tests/minigames/minigamefixture.h"
#include "tests/support/pngreference.h"
#include "tests/win32/displayfixture.h"
#include "ui/tbutton.h"
#include "ui/timage.h"
#include "ui/ttext.h"

namespace
{

// Runs the result screen from its own script and checks what it shows and where it leads. A test
// first writes the game-state keys and profile values that choose the layout, then opens the
// screen, and from there reads its child windows, calls the script globals behind the buttons or
// draws a frame and samples pixels. Button results are seen in the recorded script changes, the
// keys and the profile's counters. The colour helpers split a pixel with red in the high byte of
// its low 24 bits.
int Red(uint32_t p)
{
    return static_cast<int>((p >> 16) & 0xFF);
}
int Green(uint32_t p)
{
    return static_cast<int>((p >> 8) & 0xFF);
}
int Blue(uint32_t p)
{
    return static_cast<int>(p & 0xFF);
}

class MiniGameOverTest : public MiniGameTest
{
protected:
    // The screen as a controller opens it, over the current level.
    MiniGameOver* OpenResult()
    {
        // The script fills the layer before it is pushed, and the push has to come before
        // ResultScreen, which searches only the top layer. If the screen is missing the script log
        // is printed and null returned, which the tests' ASSERT_TRUE turns into a stop.
        auto* layer = new TModalWindow;
        mManager->RunWindowScript(layer, "scripts/minigameover.lua");
        mManager->PushModal(layer);
        mResult = ResultScreen();
        EXPECT_TRUE(mResult) << Log();
        return mResult;
    }
    // A puzzle's picture in a layer of its own, for the screen to lie over.
    void OpenPuzzle()
    {
        Open("MakeDialog{ Bitmap{ name = 'puzzle', x = 0, y = 0, image = 'ui/backgrounds/bg_puzzle.jpg' } }");
    }
    // Closes whatever layer is on top, so the result screen has to be the topmost one.
    void CloseResult()
    {
        Close(mManager->GetTopModal());
        mResult = nullptr;
    }
    // The cast is unchecked: the name has to belong to a text of the open screen.
    TText* Text(const char* name) { return static_cast<TText*>(mResult->FindChild(name, -1)); }
    std::string Label(const char* button) { return GetWindowLabel(mResult->FindChild(button, -1)).CStr(); }
    // A window that does not exist counts as not shown.
    bool Shown(const char* name)
    {
        TWindow* window = mResult->FindChild(name, -1);
        return window && (window->GetFlags() & kWindowShown);
    }
    // Launches a level as the flow's current one, forgetting the launch.
    void Current(const char* level)
    {
        Run(std::string("gTestFlow = { { name = '") + level + "', next = 'map_next01' } }");
        mLevels->Launch(level);
        std::unique_ptr<TLuaTable> flow(GlobalTable("gTestFlow"));
        mLevels->ReadFlow(flow.get());
        // Drops the script change made by the launch, so that tests can compare the whole list
        // with what a button caused.
        mChanger.mScripts.clear();
    }
    std::unique_ptr<TLuaTable> GlobalTable(const char* name)
    {
        lua_State* L = State();
        // lua_gettable replaces the pushed name with the global's value, leaving it on top of the
        // stack for TLuaTable, which is given only the state.
        lua_pushstring(L, name);
        lua_gettable(L, LUA_GLOBALSINDEX);
        return std::make_unique<TLuaTable>(L);
    }

    // Draws every layer into the back buffer, as a frame does.
    void DrawFrame()
    {
        TRenderer* renderer = TRenderer::Get();
        // A failed assertion returns from this helper only; the calling test goes on.
        ASSERT_TRUE(renderer->BeginDraw(false));
        for (TModalWindow* layer : mManager->GetModalStack())
            layer->DrawTree(0);
        renderer->EndDraw(false);
    }
    // The mask drops the top byte, leaving just the three colour channels.
    uint32_t Pixel(int x, int y) { return BackPixel(TRenderer::Get()->GetDisplayHandler(), x, y) & 0xFFFFFF; }
    // The back buffer, kept when QM_SCREENSHOT_DIR names a folder.
    void KeepScreenshot(const char* name)
    {
        ::KeepScreenshot(name, [this](int x, int y) { return Pixel(x, y); });
    }

    // Set by OpenResult and cleared only by CloseResult. When a button closes the screen this
    // keeps the old pointer, so open the screen again before using Text, Label or Shown.
    MiniGameOver* mResult = nullptr;
};

TEST_F(MiniGameOverTest, ScoreLayoutShowsTheTextsAndTheMedalOfTheTotal)
{
    // The totals sit on both sides of each limit: 40000 is gold and 39999 silver, 25000 is silver
    // and 24999 bronze. A negative total still earns bronze.
    const struct
    {
        const char* total;
        const char* medal;
    } cases[] = {{"40000", "gold"},   {"39999", "silver"}, {"25000", "silver"},
                 {"24999", "bronze"}, {"", "bronze"},      {"-40000", "bronze"}};
    SetKey("minigame_won", "1");
    SetKey("MinigameTime", "01:30");
    SetKey("MinigameTimeScore", "12,000");
    SetKey("MinigameHintUsed", "2");
    SetKey("MinigameHintBonus", "-500");
    for (const auto& c : cases)
    {
        SetKey("MinigameTotal", c.total);
        ASSERT_TRUE(OpenResult());
        // Exactly one medal may show, so the other two are checked as hidden.
        for (const char* medal : {"bronze", "silver", "gold"})
            EXPECT_EQ(Shown(medal), std::string(medal) == c.medal) << c.total << " " << medal;
        EXPECT_EQ(std::string(Text("totalscore")->GetText().CStr()), c.total);
        CloseResult();
    }
    // The loop closed its last screen, so a fresh one is opened for the remaining texts.
    ASSERT_TRUE(OpenResult());
    EXPECT_EQ(std::string(Text("timeinfo")->GetText().CStr()), "01:30");
    EXPECT_EQ(std::string(Text("timescore")->GetText().CStr()), "12,000");
    EXPECT_EQ(std::string(Text("hintinfo")->GetText().CStr()), "2");
    EXPECT_EQ(std::string(Text("hintscore")->GetText().CStr()), "-500");
    // Texts are hidden by an alpha of 0 and medals by their window flag, hence the two kinds of
    // check.
    EXPECT_FLOAT_EQ(Text("bodytext")->GetAlpha(), 0.0f);
    EXPECT_FLOAT_EQ(Text("header")->GetAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(Text("totallabel")->GetAlpha(), 1.0f);
    EXPECT_EQ(Label("buttonleft"), "CONTINUE");
    EXPECT_EQ(Label("buttonright"), "REPLAY");
}

// The sample screen over a puzzle: the gold medal beside the scores on the
// dark panel, the puzzle dimmed around it.
TEST_F(MiniGameOverTest, SampleScoreScreenDrawsTheMedalOnItsPanel)
{
    OpenPuzzle();
    SetKey("minigame_won", "1");
    SetKey("MinigameTime", "01:42");
    SetKey("MinigameTimeScore", "31,250");
    SetKey("MinigameHintUsed", "1");
    SetKey("MinigameHintBonus", "10,000");
    // The medal follows this key alone: 41250 is above 40000, so gold is expected.
    SetKey("MinigameTotal", "41250");
    ASSERT_TRUE(OpenResult());
    DrawFrame();
    KeepScreenshot("minigameover_score");
    // The panel lies centred: 560 x 380 from (120, 110); the medal at (440, 96)
    // of it, its disc centred at (48, 76) of the picture.
    const uint32_t medal = Pixel(120 + 440 + 48 + 25, 110 + 96 + 76);
    // The sample is at (633, 282), 25 pixels right of the disc's centre. Strong red and green with
    // weak blue make the gold colour.
    EXPECT_GT(Red(medal), 180) << std::hex << medal;
    EXPECT_GT(Green(medal), 120) << std::hex << medal;
    EXPECT_LT(Blue(medal), 120) << std::hex << medal;
    // 20 pixels in from the panel's left edge and 20 above its bottom, away from the medal.
    const uint32_t panel = Pixel(140, 470);
    EXPECT_LT(Red(panel), 40) << std::hex << panel;
    EXPECT_LT(Blue(panel), 50) << std::hex << panel;
}

// The heading and the rule under it come and go together: the skip
// question, the lost puzzle and the developed photograph show the bare panel
// where the score's heading stands, without a rule under an empty heading.
TEST_F(MiniGameOverTest, TheHeadingsRuleShowsOnlyUnderAShownHeading)
{
    // Skip and lose differ only in minigame_skip, photo and score only in minigame_pd_type, so
    // each pair shows which value picks the layout.
    const struct
    {
        const char* layout;
        const char* won;
        const char* skip;
        int photoKind;
        bool heading;
    } cases[] = {{"skip", "0", "1", -1, false},
                 {"lose", "0", "0", -1, false},
                 {"photo", "1", "0", 1, false},
                 {"score", "1", "0", -1, true}};
    // The panel lies centred: 560 x 380 from (120, 110); the heading's band,
    // from the heading's top to above the message, across the rule's width.
    const TRect band(120 + 60, 110 + 26, 120 + 500, 110 + 96);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.layout);
        SetKey("minigame_won", c.won);
        SetKey("minigame_skip", c.skip);
        SetKey("minigame_skip_bodytext", "minigame_skip_general");
        SetKey("minigame_lose_bodytext", "minigame_lose_line00");
        // Written for every row, since the profile keeps the value: without the -1, the score row
        // would still see the photo row's 1.
        mProfile->SetInt("minigame_pd_type", c.photoKind, true);
        OpenPuzzle();
        ASSERT_TRUE(OpenResult());
        DrawFrame();
        if (std::string(c.layout) == "skip")
            KeepScreenshot("minigameover_skip_heading");
        EXPECT_EQ(Text("header")->GetAlpha() > 0.0f, c.heading);
        // The panel's own colour, left of the heading's band.
        const uint32_t bare = Pixel(120 + 30, 110 + 60);
        int painted = 0;
        for (int y = band.top; y < band.bottom; ++y)
            for (int x = band.left; x < band.right; ++x)
            {
                const uint32_t p = Pixel(x, y);
                // A pixel counts as bare panel while each channel is within 7 of the reference,
                // which lets slight shading pass.
                const bool same = std::abs(Red(p) - Red(bare)) < 8 && std::abs(Green(p) - Green(bare)) < 8 &&
                                  std::abs(Blue(p) - Blue(bare)) < 8;
                painted += same ? 0 : 1;
            }
        // The band is 440 x 70 pixels. One differing pixel is enough to prove a heading, but
        // without one all 30800 have to match the panel.
        if (c.heading)
            EXPECT_GT(painted, 0);
        else
            EXPECT_EQ(painted, 0);
        // Two layers were opened for the row: the result screen goes first, being on top, and then
        // the puzzle under it.
        CloseResult();
        Close(mManager->GetTopModal());
    }
}

TEST_F(MiniGameOverTest, WonPhotoDevelopingPuzzleShowsItsMessageWithoutScores)
{
    SetKey("minigame_won", "1");
    // Enough for gold in the score layout, so the hidden medals below come from the photo layout
    // and not from a low score.
    SetKey("MinigameTotal", "50000");
    mProfile->SetInt("minigame_pd_type", 1, true);
    ASSERT_TRUE(OpenResult());
    EXPECT_EQ(std::string(Text("bodytext")->GetText().CStr()),
              "The negative is clear: the photograph is developed.");
    EXPECT_FLOAT_EQ(Text("header")->GetAlpha(), 0.0f);
    for (const char* caption : {"timelabel", "hintlabel", "totallabel"})
        EXPECT_FLOAT_EQ(Text(caption)->GetAlpha(), 0.0f) << caption;
    for (const char* medal : {"bronze", "silver", "gold"})
        EXPECT_FALSE(Shown(medal)) << medal;
    // The script's own labels stay.
    EXPECT_EQ(Label("buttonleft"), "Continue");
}

TEST_F(MiniGameOverTest, ButtonsOfTheLoseLayoutReplayOrLeaveForTheMainMenu)
{
    Current("plg_lost01");
    SetKey("minigame_won", "0");
    SetKey("minigame_lose_bodytext", "minigame_lose_line00");
    OpenPuzzle();
    ASSERT_TRUE(OpenResult());
    DrawFrame();
    KeepScreenshot("minigameover_lose");
    EXPECT_EQ(std::string(Text("bodytext")->GetText().CStr()),
              "Nobody was persuaded. Think it over and try once more.");
    EXPECT_EQ(Label("buttonleft"), "Try again");
    // The right button has its label but stays hidden; its script global is still called further
    // down.
    EXPECT_EQ(Label("buttonright"), "MAYBE LATER");
    EXPECT_FALSE(Shown("buttonright"));
    Run("MiniGameOverOnBtnContinueClick()");
    // Pending messages are handled and closed windows flushed before the test looks for the
    // screen.
    mManager->ProcessMessages();
    mManager->FlushClosedWindows();
    EXPECT_EQ(ResultScreen(), nullptr);
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/linegame.lua"});
    // The level is unchanged, so the script change above is a replay and not a step to the next
    // level.
    EXPECT_EQ(mLevels->GetCurrentLevel(), "plg_lost01");

    mChanger.mScripts.clear();
    // The first button closed the screen, so the second needs a new one. The list was cleared so
    // that only the main menu's script can be in it.
    ASSERT_TRUE(OpenResult());
    Run("MiniGameOverOnBtnResetClick()");
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/mainmenu.lua"});
}

TEST_F(MiniGameOverTest, ButtonsOfTheScoreLayoutOpenTheCaseFileOrReplay)
{
    Current("mag_won01");
    SetKey("minigame_won", "1");
    ASSERT_TRUE(OpenResult());
    // Kept to tell whether the button puts another layer on top. Here it does so without any
    // script change, unlike in the other layouts.
    TModalWindow* resultLayer = mManager->GetTopModal();
    Run("MiniGameOverOnBtnContinueClick()");
    EXPECT_NE(mManager->GetTopModal(), resultLayer);
    EXPECT_TRUE(mChanger.mScripts.empty());
    Close(mManager->GetTopModal());

    Run("MiniGameOverOnBtnResetClick()");
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/equipmentgame.lua"});
}

TEST_F(MiniGameOverTest, RefusedSkipOnlyClearsThePendingSkip)
{
    Current("mag_skip01");
    SetKey("minigame_skip", "1");
    SetKey("minigame_skip_bodytext", "minigame_skip_general");
    OpenPuzzle();
    ASSERT_TRUE(OpenResult());
    DrawFrame();
    KeepScreenshot("minigameover_skip");
    // In the skip layout this button means no: the level is not relaunched and no skip is counted.
    Run("MiniGameOverOnBtnResetClick()");
    EXPECT_EQ(Key("minigame_skip"), "0");
    EXPECT_TRUE(mChanger.mScripts.empty());
    EXPECT_EQ(mProfile->GetPuzzlesSkipped(), 0);
}

TEST_F(MiniGameOverTest, ConfirmedSkipCountsByLevel)
{
    mProfile->SetCurrentChapter(2);
    mProfile->MarkLevelCompleted("mag_done01");
    // The columns hold the expected growth of each counter. A level completed beforehand,
    // mag_done01, adds nothing yet still moves on. pd1_skip01 counts as a skipped puzzle but not
    // as an activity, and the swg_ and tpg_ levels are counted without moving on.
    const struct
    {
        const char* level;
        int chapterSkips, activities, puzzles;
        bool advances;
    } cases[] = {
        {"mag_skip01", 1, 1, 1, true},  {"mag_done01", 0, 0, 0, true},
        {"pd1_skip01", 1, 0, 1, true},  {"swg_VelmorasKillerPart1", 1, 0, 1, false},
        {"tpg_skip01", 1, 1, 1, false},
    };
    for (const auto& c : cases)
    {
        Current(c.level);
        SetKey("minigame_skip", "1");
        SetKey("EndState", "2");
        // The profile lives through all the rows, so the counters are read before each skip and
        // compared as differences.
        const int chapterSkips = mProfile->GetChapterSkipped(2);
        const int activities = mProfile->GetActivitiesCompleted();
        const int puzzles = mProfile->GetPuzzlesSkipped();
        // A skip has no time to add: the chapter's, kept in whole seconds,
        // stays as it was.
        mProfile->SetChapterTime(2, 95000);
        ASSERT_TRUE(OpenResult());
        Run("MiniGameOverOnBtnContinueClick()");
        mManager->ProcessMessages();
        mManager->FlushClosedWindows();
        EXPECT_EQ(ResultScreen(), nullptr) << c.level;
        EXPECT_EQ(mProfile->GetChapterSkipped(2) - chapterSkips, c.chapterSkips) << c.level;
        EXPECT_EQ(mProfile->GetActivitiesCompleted() - activities, c.activities) << c.level;
        EXPECT_EQ(mProfile->GetPuzzlesSkipped() - puzzles, c.puzzles) << c.level;
        EXPECT_EQ(mProfile->GetChapterTime(2), 95000) << c.level;
        EXPECT_TRUE(mProfile->IsLevelCompleted(c.level)) << c.level;
        // EndState goes from 2 to 3 in every row, even for the level that was already completed.
        EXPECT_EQ(Key("EndState"), "3") << c.level;
        EXPECT_EQ(mChanger.mScripts.size(), c.advances ? 1u : 0u) << c.level;
        // Where the flow does not move on, the pending skip is left set.
        EXPECT_EQ(Key("minigame_skip"), c.advances ? "0" : "1") << c.level;
    }
}

TEST_F(MiniGameOverTest, DialogueSkipMarksTheDialogueAndMovesOn)
{
    Current("dia_talk01");
    SetKey("minigame_skip", "1");
    SetKey("minigame_skip_bodytext", "skip_story_confirmation");
    ASSERT_TRUE(OpenResult());
    Run("MiniGameOverOnBtnContinueClick()");
    // A dialogue has its own counter in the profile, and the count of skipped puzzles stays at 0.
    EXPECT_EQ(mProfile->GetInt("dialog_skipped"), 1);
    EXPECT_TRUE(mProfile->IsLevelCompleted("dia_talk01"));
    EXPECT_EQ(mProfile->GetPuzzlesSkipped(), 0);
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/map.lua"});
    EXPECT_EQ(Key("minigame_skip"), "0");
}

TEST_F(MiniGameOverTest, BackdropFadesInOnGameTime)
{
    ASSERT_TRUE(OpenResult());
    TWindow* window = mResult->FindChild("backgroundimage", -1);
    ASSERT_TRUE(window && window->IsKindOf(TImage::ClassId));
    auto* backdrop = static_cast<TImage*>(window);
    backdrop->SetAlpha(0.0f);
    // Restarted so that time spent opening the screen does not count towards the fade.
    mSettings->RestartFrameClock();
    mSettings->framePaused = true;
    for (int i = 0; i < 10; ++i)
    {
        StepManualTime(100);
        // Update has to keep returning true while paused, although these 1000 ms leave the alpha
        // at 0.
        EXPECT_TRUE(mResult->Update());
    }
    EXPECT_FLOAT_EQ(backdrop->GetAlpha(), 0.0f);
    mSettings->framePaused = false;
    for (int i = 0; i < 14; ++i)
    {
        StepManualTime(100);
        mResult->Update();
    }
    // The fade takes 1500 ms, so 14 frames of 100 ms give 1400 / 1500, about 0.933. Had the paused
    // second counted, the alpha would already be 1.
    EXPECT_NEAR(backdrop->GetAlpha(), 1400.0f / 1500.0f, 1e-4);
    for (int i = 0; i < 3; ++i)
    {
        StepManualTime(100);
        mResult->Update();
    }
    // 1700 ms have now run, past the end of the fade, and the alpha stops at 1.
    EXPECT_FLOAT_EQ(backdrop->GetAlpha(), 1.0f);
}

} // namespace
