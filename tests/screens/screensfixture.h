// The menu screens on the HUD fixture's platform (settings and profile over a
// fresh store with the player "Ann", a log that names the interface sounds
// played), with the sound manager on the stand-in's test device, a base
// screen, the screens' window types, and a level manager whose launches are
// only recorded.
#pragma once

#include <filesystem>
#include <fstream>
#include <vector>
#include <string>

#include "compat/sound/soundtesthooks.h"
#include "game/framework/levelmanager.h"
#include "game/framework/screenchanger.h"
#include "game/framework/windowtypes.h"
#include "lua/lua.h"
#include "tests/game/hudfixture.h"
#include "ui/tmodalwindow.h"
#include "ui/tscript.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"

// Remembers the screen script of each launch instead of changing screens;
// a test may have it report a change that runs and has opened its target.
class RecordingChanger : public ScreenChanger
{
public:
    bool IsBusy() override { return mBusy; }
    bool IsTargetOpen() override { return mBusy; }
    void Begin(const TString& script, int, int, int) override { mScripts.push_back(script.CStr()); }
    std::vector<std::string> mScripts;
    bool mBusy = false;
};

class ScreensTest : public HudTest
{
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        compat::test::SetSoundDevice(compat::test::SoundDeviceKind::Test);
        ASSERT_TRUE(mPlatform->InitSound());
        SetScreenChanger(&mChanger);
        mManager = TWindowManager::Get();
        ASSERT_TRUE(mManager);
        mManager->SetBaseScreen(new TScreen);
        RegisterScreensWindowTypes();
        mLevels = LevelManager::Create();
    }
    void TearDown() override
    {
        SetScreenChanger(nullptr);
        HudTest::TearDown();
        compat::test::ResetSound();
    }

    // Puts a real sound under an asset name, so that it plays.
    void PutSound(const std::string& name)
    {
        Put("assets/" + name, Read(std::filesystem::path(QM_TEST_DATA) / "sound/tone_3s_mono44.ogg"));
    }
    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // A new layer on top, as a modal dialog gets, with the script text run in it.
    TModalWindow* Open(const std::string& text)
    {
        auto* layer = new TModalWindow;
        layer->SetName("screen");
        mManager->PushModal(layer);
        mManager->RunWindowString(layer, text.c_str());
        return layer;
    }
    void Close(TModalWindow* layer)
    {
        mManager->DoPopModal(layer->GetName());
        mManager->FlushClosedWindows();
    }

    // Deletes one window, as a script's DestroyWindow does.
    void Destroy(TWindow* window)
    {
        window->GetParent()->RemoveChild(window);
        mManager->AddClosedWindow(window);
        mManager->FlushClosedWindows();
    }

    // Runs script text and gives its one result.
    lua_State* State() { return mManager->GetWindowScript()->GetState(); }
    void Run(const std::string& text)
    {
        EXPECT_EQ(mManager->GetWindowScript()->DoLuaString(text.c_str(), -1, 0), 0) << text << Log();
    }
    double Number(const std::string& expression)
    {
        lua_State* L = State();
        EXPECT_EQ(mManager->GetWindowScript()->DoLuaString(("return " + expression).c_str(), -1, 1), 0);
        return TScript::PopNumber(L);
    }
    std::string String(const std::string& expression)
    {
        lua_State* L = State();
        EXPECT_EQ(mManager->GetWindowScript()->DoLuaString(("return " + expression).c_str(), -1, 1), 0);
        return TScript::PopString(L).CStr();
    }

    TWindowManager* mManager = nullptr;
    LevelManager* mLevels = nullptr;
    RecordingChanger mChanger;
};
