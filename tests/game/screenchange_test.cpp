// Screen changes, the pause screen and the quit check as the player meets
// them: the sample game's own scripts over its content, the services the game
// makes, the main loop's script, and every event going through the game's
// event loop, with the engine clock stepped by hand.
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tgamestate.h"
#include "app/tplatformevent.h"
#include "game/framework/basewindow.h"
#include "game/framework/gamehud.h"
#include "game/framework/gamemain.h"
#include "game/framework/hudbutton.h"
#include "game/framework/levelmanager.h"
#include "game/framework/transitionmanager.h"
#include "game/framework/transitionwindow.h"
#include "game/framework/windowtypes.h"
#include "game/hidden/hiddengame.h"
#include "game/hidden/hiddenview.h"
#include "lua/lua.h"
#include "tests/game/framefixture.h"
#include "tests/game/gameloopfixture.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "ui/ttext.h"
#include "ui/twindowscript.h"

namespace
{

class ScreenChangeTest : public GameLoopTest
{
public:
    void RunToSwap()
    {
        TransitionWindow* cover = mTransitions->GetWindow();
        for (int i = 0; i < 2000 && mTransitions->IsBusy() && cover->IsCoveringIn(); ++i)
            Tick();
    }
    void Play(const char* level)
    {
        mLevels->Launch(level);
        EndTransition();
        ASSERT_STREQ(mLevels->GetCurrentLevel().CStr(), level);
    }
    // The hidden-object scene's result screen, opened over the scene as its
    // end opens it; its Continue leads to the torn picture puzzle.
    void PlayToTheSceneResult()
    {
        Play("hog_ginjointalley01");
        OpenTheSceneResult();
    }
    void OpenTheSceneResult()
    {
        auto* layer = new TModalWindow;
        mManager->RunWindowScript(layer, HiddenGame::kResultScript);
        mManager->PushModal(layer);
        Tick();
        ASSERT_TRUE(TopWindow("gameover")) << Log();
        ASSERT_STREQ(mLevels->GetCurrentLevel().CStr(), "hog_ginjointalley01");
    }
    std::string Text(const char* name)
    {
        TWindow* w = TopWindow(name);
        return w && w->IsKindOf(TText::ClassId) ? static_cast<TText*>(w)->GetText().CStr() : "(none)";
    }
    void Key(char ch) { Send(kEventChar, static_cast<unsigned char>(ch)); }
    // Steps separated by ";": "click <window>", "close", "deactivate",
    // "swap" (run until the cover swapped the screens), "end" (until the
    // transition is over).
    void Do(const std::string& steps)
    {
        std::istringstream words(steps);
        std::string word;
        while (words >> word)
        {
            if (word == "click")
            {
                std::string name;
                words >> name;
                if (!name.empty() && name.back() == ';')
                    name.pop_back();
                Click(name.c_str());
                continue;
            }
            if (word.back() == ';')
                word.pop_back();
            if (word == "close")
                Send(kEventClose, 0);
            else if (word == "deactivate")
                Send(kEventActivate, 0);
            else if (word == "swap")
                RunToSwap();
            else if (word == "end")
                EndTransition();
            else
                ADD_FAILURE() << "unknown step " << word;
        }
    }
    bool QuitCheckFlagSet()
    {
        lua_State* L = mManager->GetWindowScript()->GetState();
        lua_pushstring(L, "gQuitVerifyOpen");
        lua_gettable(L, LUA_GLOBALSINDEX);
        const bool set = !lua_isnil(L, -1);
        lua_pop(L, 1);
        return set;
    }
    BaseWindow* Controller()
    {
        TWindow* window = mManager->GetTopModal()->FindChild("basewindow", -1);
        return window && window->IsKindOf(BaseWindow::ClassId) ? static_cast<BaseWindow*>(window) : nullptr;
    }
};

// The triggers of a screen change gone wrong, each played from the scene's
// result screen, whose Continue leads to the torn picture puzzle (pausable).
struct Trigger
{
    const char* name;
    // Played from the puzzle.
    const char* steps;
    // Then, to show that the game still answers as before.
    const char* after;
    // The window on the top layer after those, or null.
    const char* window;
    const char* level;
};

const Trigger kTriggers[] = {
    // The quit question holds the change until it is answered (see below).
    {"CloseRequestDuringTheCover", "click continue; close; click no; end", "close", "quitverify", "tpg_letter01"},
    {"FocusLossDuringTheCover", "click continue; deactivate; end", "deactivate", "pause", "tpg_letter01"},
    {"DoubleClickOnContinue", "click continue; click continue; end", "", nullptr, "tpg_letter01"},
    {"ClickWhileTheNextLevelFadesIn", "click continue; swap; click view; end", "deactivate", "pause",
     "tpg_letter01"},
};

class ScreenChangeTriggerTest : public ScreenChangeTest, public ::testing::WithParamInterface<Trigger>
{
};

TEST_P(ScreenChangeTriggerTest, LeavesTheNextLevelUnplayedAndTheDialogsAskable)
{
    const Trigger& t = GetParam();
    PlayToTheSceneResult();
    Do(t.steps);
    EXPECT_FALSE(mTransitions->IsBusy());
    EXPECT_STREQ(mLevels->GetCurrentLevel().CStr(), "tpg_letter01");
    EXPECT_STREQ(mLevels->GetNext().CStr(), "mag_camera01");
    EXPECT_EQ(mProfile->GetInt("tpg_letter01"), -1) << "marked completed unplayed";
    EXPECT_NE(State("pause"), "1");
    EXPECT_FALSE(QuitCheckFlagSet());
    EXPECT_TRUE(TopWindow("basewindow")) << "a dialog outlived its screen";

    Do(t.after);
    Tick();
    EXPECT_STREQ(mLevels->GetCurrentLevel().CStr(), t.level);
    if (t.window)
        EXPECT_TRUE(TopWindow(t.window)) << t.window;
    else
        EXPECT_TRUE(TopWindow("basewindow"));
}

INSTANTIATE_TEST_SUITE_P(Triggers, ScreenChangeTriggerTest, ::testing::ValuesIn(kTriggers),
                         [](const ::testing::TestParamInfo<Trigger>& info) { return info.param.name; });

// The quit check asked while a screen change runs, over the leaving screen or
// the arriving one: its Yes ends the game, though every other click of the
// change is held back.
struct QuitDuringChange
{
    const char* name;
    const char* steps;
};

const QuitDuringChange kQuitsDuringChange[] = {
    {"OverTheLeavingScreen", "click continue; close; click yes"},
    {"OverTheArrivingScreen", "click continue; swap; close; click yes"},
};

class QuitDuringChangeTest : public ScreenChangeTest, public ::testing::WithParamInterface<QuitDuringChange>
{
};

TEST_P(QuitDuringChangeTest, YesEndsTheGame)
{
    PlayToTheSceneResult();
    MSG quit;
    ASSERT_FALSE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    Do(GetParam().steps);
    ASSERT_TRUE(mTransitions->IsBusy()) << "the change ended before the answer";
    Tick();
    ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 0u);
}

INSTANTIATE_TEST_SUITE_P(Changes, QuitDuringChangeTest, ::testing::ValuesIn(kQuitsDuringChange),
                         [](const ::testing::TestParamInfo<QuitDuringChange>& info) { return info.param.name; });

// The quit question asked while a change runs holds the change where it is:
// however long the player takes, the question stays and its Yes still ends
// the game; its No lets the change go on to the next screen.
TEST_F(ScreenChangeTest, TheQuitQuestionHoldsTheChangeUntilItIsAnswered)
{
    PlayToTheSceneResult();
    Do("click continue; close");
    ASSERT_TRUE(TopWindow("quitverify"));
    for (int i = 0; i < 500; ++i)
        Tick();
    EXPECT_TRUE(mTransitions->IsBusy());
    EXPECT_TRUE(TopWindow("quitverify"));
    Do("click no; end");
    EXPECT_STREQ(mLevels->GetCurrentLevel().CStr(), "tpg_letter01");
    EXPECT_FALSE(mTransitions->IsBusy());
    EXPECT_FALSE(TopWindow("quitverify"));
    MSG quit;
    EXPECT_FALSE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// The closing cutscene's picture closes while the change into it still
// uncovers it (its splash returns at once, as for a picture that does not
// load): the credits it leads to open once that change has ended.
TEST_F(ScreenChangeTest, ACutsceneDoneDuringItsFadeInOpensTheCreditsAfterIt)
{
    ASSERT_EQ(mManager->GetWindowScript()->DoLuaString("function DisplaySplash() end", -1, 0), 0);
    mLevels->Launch("cut_outro01");
    RunToSwap();
    for (int i = 0; i < 2000 && mTransitions->IsBusy() && !mLevels->HasWaitingLaunch(); ++i)
        Tick();
    ASSERT_TRUE(mTransitions->IsBusy()) << "the picture closed after the change";
    ASSERT_STREQ(mLevels->GetCurrentLevel().CStr(), "cut_outro01");
    EndTransition();
    EXPECT_STREQ(mLevels->GetCurrentLevel().CStr(), "scripts/credits.lua");
    EXPECT_STREQ(mLevels->GetPrevious().CStr(), "cut_outro01");
    EXPECT_FALSE(mTransitions->IsBusy());
    EXPECT_FALSE(mLevels->HasWaitingLaunch());
    EXPECT_TRUE(TopWindow("credits")) << Log();
}

// Neither the wait for a transition nor a pause counts as one long frame.
TEST_F(ScreenChangeTest, TheFrameClockRestartsWhenALevelStartsAndWhenAPauseEnds)
{
    PlayToTheSceneResult();
    Click("continue");
    RunToSwap();
    int played = 0;
    while (mTransitions->IsBusy())
    {
        Tick();
        played += 16;
    }
    Tick();
    played += 16;
    BaseWindow* level = Controller();
    ASSERT_TRUE(level);
    // The scene's cover lasted well over a second.
    EXPECT_LE(level->GetPlayTime(), played + 16);

    const int before = level->GetPlayTime();
    Key(27);
    Tick();
    ASSERT_TRUE(TopWindow("pause"));
    for (int i = 0; i < 20; ++i)
        Tick(1000);
    Key(27);
    Tick();
    ASSERT_TRUE(TopWindow("basewindow"));
    for (int i = 0; i < 3; ++i)
        Tick();
    EXPECT_LE(level->GetPlayTime() - before, 4 * 16);
}

// The pause screen and the quit check close on Escape with their cancel
// button and act on Enter with their default one; the level stays visible
// under their veils, which are not opaque.
struct DialogKey
{
    const char* name;
    // How the dialog is opened on the dialogue scene.
    int openEvent;
    char key;
    // The top layer's window afterwards.
    const char* window;
    const char* pause;
    bool quitCheckOpen;
    bool quits;
};

const DialogKey kDialogKeys[] = {
    {"PauseEscapeResumes", kEventActivate, 27, "basewindow", "0", false, false},
    {"PauseEnterResumes", kEventActivate, 13, "basewindow", "0", false, false},
    {"QuitCheckEscapeSaysNo", kEventClose, 27, "basewindow", "", false, false},
    {"QuitCheckEnterQuits", kEventClose, 13, "quitverify", "", true, true},
};

class DialogKeyTest : public ScreenChangeTest, public ::testing::WithParamInterface<DialogKey>
{
};

TEST_P(DialogKeyTest, CancelAndDefaultButtonsTakeTheKeys)
{
    const DialogKey& d = GetParam();
    Play("dia_inspector01");
    Send(d.openEvent, 0);
    Tick();
    ASSERT_FALSE(TopWindow("basewindow"));
    EXPECT_FALSE(mManager->GetTopModal()->GetFlags() & kWindowOpaque) << "the veil hides the level";
    Key(d.key);
    Tick();
    EXPECT_TRUE(TopWindow(d.window));
    EXPECT_EQ(State("pause"), d.pause);
    EXPECT_EQ(QuitCheckFlagSet(), d.quitCheckOpen);
    MSG quit;
    EXPECT_EQ(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0, d.quits);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogKeyTest, ::testing::ValuesIn(kDialogKeys),
                         [](const ::testing::TestParamInfo<DialogKey>& info) { return info.param.name; });

// The HUD's Menu button opens the pause screen over the level, built in a
// layer of its own.
TEST_F(ScreenChangeTest, TheHudMenuButtonPausesOverTheLevel)
{
    Play("hog_ginjointalley01");
    TModalWindow* level = mManager->GetTopModal();
    auto* view = static_cast<HiddenView*>(level->FindChild("view", -1));
    ASSERT_TRUE(view && view->IsKindOf(HiddenView::ClassId));
    TRect r;
    view->GetHud()->GetButton(GameHud::kButtonMenu)->GetBounds(r, TDrawSpec(), -1);
    const int x = (r.left + r.right) / 2;
    const int y = (r.top + r.bottom) / 2;
    // The scene's first lessons come as popups, each taking a click of its own.
    for (int i = 0; i < 6 && mManager->GetTopModal() == level; ++i)
    {
        Send(kEventMouseMove, 0, x, y);
        Send(kEventLeftDown, 0, x, y);
        Send(kEventLeftUp, 0, x, y);
        Tick();
    }
    TModalWindow* pause = mManager->GetTopModal();
    ASSERT_NE(pause, level);
    EXPECT_EQ(pause->GetParent(), level);
    EXPECT_TRUE(TopWindow("pause"));
    EXPECT_EQ(State("pause"), "1");
}

// A level this build has no screen for opens the main menu and says so.
TEST_F(ScreenChangeTest, ALevelWithoutItsScreenScriptOpensTheMainMenu)
{
    // Every kind of level has its script in the sample; a copy of the
    // scripts without the case file's stands for a build that lacks one.
    const std::filesystem::path scripts = mRoot / "assets/scripts";
    std::filesystem::remove(scripts);
    std::filesystem::copy(std::filesystem::path(QM_SOURCE_DIR) / "assets/scripts", scripts);
    std::filesystem::remove(scripts / "recap.lua");
    ClearAssetIndex();
    BuildAssetIndex();
    const std::pair<const char*, const char*> cases[] = {{"tav_recap01", "scripts/recap.lua"},
                                                         {"scripts/nope.lua", "scripts/nope.lua"}};
    for (const auto& [level, script] : cases)
    {
        MarkLog();
        mLevels->Launch(level);
        EndTransition();
        EXPECT_TRUE(TopWindow("mainmenu")) << level;
        EXPECT_STREQ(mLevels->GetCurrentLevel().CStr(), "scripts/mainmenu.lua");
        const std::string line = std::string("Screen script '") + script + "' of level '" + level +
                                 "' is missing; opening the main menu";
        EXPECT_NE(Log().find(line, mLogMark), std::string::npos) << Log();
    }
}

// The result screen scores the scene from its counts and shows the medal of
// the total; the scene stays the current level under it.
TEST_F(ScreenChangeTest, TheSceneResultScoresTheCountsAndShowsTheMedalOfTheTotal)
{
    const struct
    {
        const char* found;
        const char* hints;
        const char* misses;
        const char* base;
        const char* hintScore;
        const char* missScore;
        const char* total;
        const char* medal;
    } cases[] = {
        {"14", "0", "0", "42000", "0", "0", "42000", "gold"},
        {"10", "2", "3", "30000", "-2000", "-600", "27400", "silver"},
        {"1", "4", "-2", "3000", "-4000", "0", "0", "bronze"},
    };
    for (const auto& c : cases)
    {
        Play("hog_ginjointalley01");
        TGameState* state = TGameState::Get();
        state->SetState("num_found", c.found);
        state->SetState("hintused", c.hints);
        state->SetState("num_missclick", c.misses);
        OpenTheSceneResult();
        EXPECT_EQ(Text("basescore"), c.base) << c.found;
        EXPECT_EQ(Text("hintinfo"), c.hints) << c.found;
        EXPECT_EQ(Text("hintscore"), c.hintScore) << c.found;
        EXPECT_EQ(Text("missscore"), c.missScore) << c.found;
        EXPECT_EQ(Text("totalscore"), c.total) << c.found;
        for (const char* medal : {"bronze", "silver", "gold"})
            EXPECT_EQ(TopWindow(medal) != nullptr, std::string(medal) == c.medal) << c.found << " " << medal;
        // Drawn, the screen darkens the scene round its panel.
        if (const char* folder = std::getenv("QM_SCREENSHOT_DIR"))
            WritePng(std::string(folder) + "/hiddengameover-" + c.medal + ".png", DrawLayersFrame(mManager));
    }
}

// Play again starts the scene afresh; the case file opens over the screen
// and its Continue comes back to it.
TEST_F(ScreenChangeTest, TheSceneResultPlaysTheSceneAgainAndOpensTheCaseFile)
{
    PlayToTheSceneResult();
    TModalWindow* result = mManager->GetTopModal();
    Click("casefile");
    Tick();
    ASSERT_TRUE(TopWindow("recap")) << Log();
    Click("continue");
    Tick();
    EXPECT_EQ(mManager->GetTopModal(), result);
    EXPECT_STREQ(mLevels->GetCurrentLevel().CStr(), "hog_ginjointalley01");

    mProfile->SetInt("hog_ginjointalley01_progress", 1, true);
    Click("again");
    EndTransition();
    EXPECT_STREQ(mLevels->GetCurrentLevel().CStr(), "hog_ginjointalley01");
    EXPECT_FALSE(TopWindow("gameover"));
    EXPECT_TRUE(TopWindow("view"));
    EXPECT_EQ(mProfile->GetInt("hog_ginjointalley01_progress"), -1);
}

namespace
{

// Whether the pixel is one of the colours the result screen's texts are
// written in.
bool ResultTextColour(uint32_t pixel)
{
    const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
    auto near = [&](int cr, int cg, int cb)
    { return std::abs(r - cr) + std::abs(g - cg) + std::abs(b - cb) < 60; };
    return near(244, 236, 216) || near(240, 212, 140);
}

} // namespace

// The pause screen and the quit check open over the scene's result screen:
// their panels hide it wholly (what lies under a panel changes none of its
// pixels) and a veil darkens the rest of the screen.
TEST_F(ScreenChangeTest, DialogsOverTheResultScreenHideItAndDarkenTheScreen)
{
    PlayToTheSceneResult();
    TModalWindow* result = mManager->GetTopModal();
    TWindow* screen = result->FindChild("gameover", -1);
    const Picture bare = DrawLayersFrame(mManager);
    const struct
    {
        const char* script;
        const char* panel;
    } dialogs[] = {{"scripts/pause.lua", "pause"}, {"scripts/quitverify.lua", "quitverify"}};
    for (const auto& dialog : dialogs)
    {
        auto* layer = new TModalWindow;
        layer->SetName("dialog");
        mManager->PushModal(layer);
        mManager->RunWindowScript(layer, dialog.script);
        // The panel's picture inside the dialog's window (the quit check's
        // layer carries the dialog's name too).
        TWindow* panel = mManager->GetTopModal()->FindChild("panel", -1);
        ASSERT_TRUE(panel && panel->GetParent()->GetName() == dialog.panel) << dialog.script << Log();
        const TRect r = panel->GetGlobalRect();

        const Picture over = DrawLayersFrame(mManager);
        if (const char* folder = std::getenv("QM_SCREENSHOT_DIR"))
            WritePng(std::string(folder) + "/" + dialog.panel + "-over-result.png", over);
        screen->SetFlags(screen->GetFlags() & ~kWindowShown);
        const Picture alone = DrawLayersFrame(mManager);
        screen->SetFlags(screen->GetFlags() | kWindowShown);

        int differ = 0, resultText = 0;
        for (int y = r.top + 14; y < r.bottom - 14; ++y)
            for (int x = r.left + 14; x < r.right - 14; ++x)
            {
                const size_t i = size_t(y) * 800 + size_t(x);
                differ += over.argb[i] != alone.argb[i];
                // The dialog's own texts share the screen's colours; what
                // counts is a text pixel the dialog alone does not have.
                resultText += over.argb[i] != alone.argb[i] && ResultTextColour(over.argb[i]);
            }
        EXPECT_EQ(differ, 0) << dialog.script << ": the result shows through the panel " << r.left << ","
                             << r.top << " to " << r.right << "," << r.bottom;
        EXPECT_EQ(resultText, 0) << dialog.script;
        // Outside the panel the result screen's buttons are darker than
        // without the dialog.
        for (const TWindowPoint p : {TWindowPoint{260, 475}, TWindowPoint{540, 475}})
        {
            const uint32_t before = bare.argb[size_t(p.y) * 800 + size_t(p.x)];
            const uint32_t after = over.argb[size_t(p.y) * 800 + size_t(p.x)];
            EXPECT_LT(int(after >> 8 & 0xFF), int(before >> 8 & 0xFF) * 6 / 10) << dialog.script;
        }
        mManager->DoPopModal(mManager->GetTopModal()->GetName());
        mManager->FlushClosedWindows();
        while (mManager->GetTopModal() != result)
            mManager->PopModal();
    }
}

} // namespace
