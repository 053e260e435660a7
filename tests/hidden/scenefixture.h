// A hidden-object level as its screen script builds it: the controller
// "basewindow" with the scene view and the object list, made from a level
// table given as script text, in a layer of its own on the menu fixture's
// platform (whose level manager only records launches). The controller is
// ticked by hand.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "app/tgamestate.h"
#include "game/framework/windowtypes.h"
#include "game/hidden/hiddengame.h"
#include "game/hidden/hiddenview.h"
#include "tests/screens/screensfixture.h"

class SceneTest : public ScreensTest
{
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        RegisterHiddenWindowTypes();
    }

    // Launches the level and builds its scene from the table; the flow
    // leads on to "tpg_after".
    HiddenGame* Make(const std::string& level, const std::string& table)
    {
        mLevels->Launch(level.c_str());
        mChanger.mScripts.clear();
        mLayer = Open("MakeDialog{ HiddenGame{ name = 'basewindow', x = 0, y = 0, w = 800, h = 600,\n"
                      "  flow = { { name = '" +
                      level + "', table = " + table +
                      " }, { name = 'tpg_after' } },\n"
                      "  HiddenView{ name = 'view', x = 0, y = 0, w = 800, h = 600 },\n"
                      "  HiddenList{ name = 'list', x = 0, y = 502, w = 800, h = 98 } } }");
        TWindow* w = mLayer->FindChild("basewindow", -1);
        EXPECT_TRUE(w && w->IsKindOf(HiddenGame::ClassId)) << Log();
        mGame = w && w->IsKindOf(HiddenGame::ClassId) ? static_cast<HiddenGame*>(w) : nullptr;
        return mGame;
    }
    // The scene's layer closes, as a level change closes it.
    void CloseScene()
    {
        if (mLayer)
            Close(mLayer);
        mLayer = nullptr;
        mGame = nullptr;
    }
    // One tick of the controller, `ms` later.
    void Tick(uint32_t ms = 16)
    {
        StepManualTime(ms);
        mGame->Update();
    }
    HiddenView* View() { return mGame->GetView(); }
    std::string State(const char* key) { return TGameState::Get()->GetState(key).CStr(); }
    void SetState(const char* key, const std::string& value)
    {
        TGameState::Get()->SetState(key, value.c_str());
    }

    // A room of `count` objects named by `prefix` and their number.
    static std::string Room(const char* prefix, int count)
    {
        std::string room = "{ folder = 'rooms/', objects = {";
        for (int i = 0; i < count; ++i)
            room += " { name = '" + std::string(prefix) + std::to_string(i) + "', image = 'none' },";
        return room + " } }";
    }

    TModalWindow* mLayer = nullptr;
    HiddenGame* mGame = nullptr;
};
