// Screen changes, the pause screen and the quit check as the player meets
// them: the sample game's own scripts over its content, the services the game
// makes, the main loop's script, and every event going through the game's
// event loop, with the engine clock stepped by hand.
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
#include "game/framework/samplehudview.h"
#include "game/framework/transitionmanager.h"
#include "game/framework/transitionwindow.h"
#include "game/framework/windowtypes.h"
#include "lua/lua.h"
#include "tests/game/hudfixture.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"

namespace
{

class ScreenChangeTest : public HudTest
{
public:
    void SetUp() override
    {
        HudTest::SetUp();
        UseSampleFiles({"scripts", "Scripts", "strings.xml"});
        mPlatform->GetStringTable()->ClearAndLoad("strings.xml");
        mManager = TWindowManager::Get();
        mManager->SetTranslateLabels(true);
        mManager->SetBaseScreen(new TScreen);
        mLevels = LevelManager::Create();
        mTransitions = TransitionManager::Create();
        RegisterWindowTypes();
        // The hidden-object scene's first-visit question stays out of the way.
        TGameState::Get()->SetState("sample_tutorial_asked", "1");
        ASSERT_TRUE(mManager->GetWindowScript()->RunMainLoop("Scripts/MainLoop.lua"));
        EndTransition();
        ASSERT_TRUE(TopWindow("mainmenu")) << Log();
    }

    // One frame: the platform's tasks (the transition), then the idle event.
    void Tick(uint32_t ms = 16)
    {
        StepManualTime(ms);
        mPlatform->GetTaskList().Update(0);
        Send(kEventIdle, 0);
    }
    void Send(int type, int param, int x = 0, int y = 0)
    {
        TPlatformEvent event{type, param, x, y, 0};
        HandleGameEvent(event);
    }
    void EndTransition()
    {
        for (int i = 0; i < 2000 && mTransitions->IsBusy(); ++i)
            Tick();
        // The messages of the last step are delivered.
        Tick();
    }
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
    // A shown window of that name on the top layer.
    TWindow* TopWindow(const char* name)
    {
        TWindow* window = mManager->GetTopModal()->FindChild(name, -1);
        return window && window->IsShown() ? window : nullptr;
    }
    // A left click on the centre of a window of the top layer, as the
    // platform reports it.
    void Click(const char* name)
    {
        TWindow* window = TopWindow(name);
        ASSERT_TRUE(window) << name;
        const TRect r = window->GetGlobalRect();
        const int x = (r.left + r.right) / 2;
        const int y = (r.top + r.bottom) / 2;
        Send(kEventMouseMove, 0, x, y);
        Send(kEventLeftDown, 0, x, y);
        Send(kEventLeftUp, 0, x, y);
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
    std::string State(const char* key) { return TGameState::Get()->GetState(key).CStr(); }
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

    TWindowManager* mManager = nullptr;
    LevelManager* mLevels = nullptr;
    TransitionManager* mTransitions = nullptr;
};

// The triggers of a screen change gone wrong, each played from the torn
// picture puzzle (pausable) whose Continue leads to the story-writing puzzle.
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
    {"CloseRequestDuringTheCover", "click continue; close; end", "close", "quitverify", "tpg_letter01"},
    {"FocusLossDuringTheCover", "click continue; deactivate; end", "deactivate", "pause", "tpg_letter01"},
    {"DoubleClickOnContinue", "click continue; click continue; end", "", nullptr, "tpg_letter01"},
    {"ContinueWhileTheNextLevelFadesIn", "click continue; swap; click continue; end", "click continue; end",
     nullptr, "swg_letter01"},
};

class ScreenChangeTriggerTest : public ScreenChangeTest, public ::testing::WithParamInterface<Trigger>
{
};

TEST_P(ScreenChangeTriggerTest, LeavesTheNextLevelUnplayedAndTheDialogsAskable)
{
    const Trigger& t = GetParam();
    Play("hog_ginjointalley01");
    Do(t.steps);
    EXPECT_FALSE(mTransitions->IsBusy());
    EXPECT_STREQ(mLevels->GetCurrentLevel().CStr(), "tpg_letter01");
    EXPECT_STREQ(mLevels->GetNext().CStr(), "swg_letter01");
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

// Neither the wait for a transition nor a pause counts as one long frame.
TEST_F(ScreenChangeTest, TheFrameClockRestartsWhenALevelStartsAndWhenAPauseEnds)
{
    Play("hog_ginjointalley01");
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
    auto* view = static_cast<SampleHudView*>(level->FindChild("view", -1));
    ASSERT_TRUE(view);
    TRect r;
    view->GetHud()->GetButton(GameHud::kButtonMenu)->GetBounds(r, TDrawSpec(), -1);
    const int x = (r.left + r.right) / 2;
    const int y = (r.top + r.bottom) / 2;
    Send(kEventMouseMove, 0, x, y);
    Send(kEventLeftDown, 0, x, y);
    Send(kEventLeftUp, 0, x, y);
    Tick();
    TModalWindow* pause = mManager->GetTopModal();
    ASSERT_NE(pause, level);
    EXPECT_EQ(pause->GetParent(), level);
    EXPECT_TRUE(TopWindow("pause"));
    EXPECT_EQ(State("pause"), "1");
}

// A level this build has no screen for opens the main menu and says so.
TEST_F(ScreenChangeTest, ALevelWithoutItsScreenScriptOpensTheMainMenu)
{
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

} // namespace
