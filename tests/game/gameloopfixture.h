// The game as the player meets it: the sample game's own scripts over its
// content, the services the game makes, the main loop's script opened to the
// main menu, and every event going through the game's event loop, with the
// engine clock stepped by hand.
#pragma once

#include <gtest/gtest.h>

#include "app/tgamestate.h"
#include "app/tplatformevent.h"
#include "game/framework/gamemain.h"
#include "game/framework/levelmanager.h"
#include "game/framework/transitionmanager.h"
#include "game/framework/windowtypes.h"
#include "tests/game/hudfixture.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"

class GameLoopTest : public HudTest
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
    // A shown window of that name on the top layer.
    TWindow* TopWindow(const char* name)
    {
        TWindow* window = mManager->GetTopModal()->FindChild(name, -1);
        return window && window->IsShown() ? window : nullptr;
    }
    // The first window of that name and kind on any layer, the lowest first
    // (a level's controller or view under the screens opened over it).
    template <class Window> Window* FindOnLayers(const char* name)
    {
        for (TModalWindow* layer : mManager->GetModalStack())
            if (TWindow* window = layer ? layer->FindChild(name, -1) : nullptr)
                if (window->IsKindOf(Window::ClassId))
                    return static_cast<Window*>(window);
        return nullptr;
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
    std::string State(const char* key) { return TGameState::Get()->GetState(key).CStr(); }
    // The two ways out of a level that keep it for later: the close box's
    // Yes (pressed twice, as a double click), or the focus lost and the
    // pause screen's Main menu.
    void Leave(bool byQuit, bool twice = false)
    {
        if (byQuit)
        {
            Send(kEventClose, 0);
            Tick();
            ASSERT_TRUE(TopWindow("quitverify"));
            Click("yes");
            // Unless an end the Yes recorded opened its screen over it.
            if (twice && TopWindow("yes"))
                Click("yes");
        }
        else
        {
            Send(kEventActivate, 0);
            Tick();
            ASSERT_TRUE(TopWindow("pause"));
            Click("mainmenu");
        }
        Tick();
    }

    TWindowManager* mManager = nullptr;
    LevelManager* mLevels = nullptr;
    TransitionManager* mTransitions = nullptr;
};
