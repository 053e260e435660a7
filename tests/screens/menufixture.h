// The game's menus as the player meets them: the sample game's own scripts,
// strings, pictures and fonts, the services the game makes, the main loop's
// script opening the main menu, and every event going through the game's
// event loop with the engine clock stepped by hand. The HUD fixture's player
// "Ann" exists unless a test removes her before the menu opens.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/tgamestate.h"
#include "app/tplatformevent.h"
#include "game/framework/gamemain.h"
#include "game/framework/levelmanager.h"
#include "game/framework/transitionmanager.h"
#include "game/framework/windowtypes.h"
#include "game/screens/mainmenu.h"
#include "tests/game/hudfixture.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"

class MenuTest : public HudTest
{
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        for (const char* item : {"scripts", "Scripts", "strings.xml"})
        {
            std::filesystem::remove_all(mRoot / "assets" / item);
            const std::filesystem::path from = std::filesystem::path(QM_SOURCE_DIR) / "assets" / item;
            if (std::filesystem::is_directory(from))
                std::filesystem::create_directory_symlink(from, mRoot / "assets" / item);
            else
                std::filesystem::copy_file(from, mRoot / "assets" / item);
        }
        LinkSampleContent();
        mPlatform->GetStringTable()->ClearAndLoad("strings.xml");
        mManager = TWindowManager::Get();
        mManager->SetTranslateLabels(true);
        mManager->SetBaseScreen(new TScreen);
        mLevels = LevelManager::Create();
        mTransitions = TransitionManager::Create();
        RegisterWindowTypes();
        // The hidden-object scene's first-visit question stays out of the way.
        TGameState::Get()->SetState("sample_tutorial_asked", "1");
    }

    // The main loop's script opens the main menu.
    void OpenMenu()
    {
        ASSERT_TRUE(mManager->GetWindowScript()->RunMainLoop("Scripts/MainLoop.lua"));
        EndTransition();
        ASSERT_TRUE(Menu()) << Log();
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
        // The messages of the last step are delivered, the popped layers deleted.
        Tick();
        Tick();
    }
    // Move, press and release at one point, as a click reaches the game.
    void ClickAt(int x, int y)
    {
        Send(kEventMouseMove, 0, x, y);
        Send(kEventLeftDown, 0, x, y);
        Send(kEventLeftUp, 0, x, y);
    }
    // A shown window of that name on the top layer.
    TWindow* TopWindow(const char* name)
    {
        TWindow* window = mManager->GetTopModal()->FindChild(name, -1);
        return window && window->IsShown() ? window : nullptr;
    }
    MainMenu* Menu()
    {
        TWindow* window = mManager->GetTopModal()->FindChild("mainmenu", -1);
        return window && window->IsKindOf(MainMenu::ClassId) ? static_cast<MainMenu*>(window) : nullptr;
    }
    MainMenuView* View()
    {
        MainMenu* menu = Menu();
        return menu ? menu->GetView() : nullptr;
    }
    std::string Current() const { return mLevels->GetCurrentLevel().CStr(); }
    std::string State(const char* key) { return TGameState::Get()->GetState(key).CStr(); }
    // Runs script text at the top level of the window script.
    void RunLua(const char* text) { mManager->RunWindowString(mManager->GetTopModal(), text); }

    TWindowManager* mManager = nullptr;
    LevelManager* mLevels = nullptr;
    TransitionManager* mTransitions = nullptr;
};
