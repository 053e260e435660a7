// The tutorial widgets on the HUD fixture's platform and services, with the
// bubble, button and pointer pictures they load written into the asset tree
// (their sizes are what the layouts are measured by), the labels they show,
// and a level manager whose current level a test chooses.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "app/tgamestate.h"
#include "app/tplatform.h"
#include "app/tplatformevent.h"
#include "data/stringtable.h"
#include "files/assetindex.h"
#include "game/framework/levelmanager.h"
#include "game/framework/screenchanger.h"
#include "game/framework/windowtypes.h"
#include "tests/game/hudfixture.h"
#include "tests/support/pngreference.h"
#include "tests/support/windowevents.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"

class TutorialTest : public HudTest
{
protected:
    static constexpr int kTile = 32;    // the speech bubble pictures
    static constexpr int kTutTile = 20; // the popup frame pictures

    static constexpr const char* kTutorialStrings =
        "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
        "<Row><Cell><Data>tut_click_anywhere</Data></Cell><Cell><Data>Click anywhere</Data></Cell></Row>\n"
        "<Row><Cell><Data>yes</Data></Cell><Cell><Data>Yes</Data></Cell></Row>\n"
        "<Row><Cell><Data>no</Data></Cell><Cell><Data>No</Data></Cell></Row>\n"
        "<Row><Cell><Data>short</Data></Cell><Cell><Data>Go on</Data></Cell></Row>\n"
        "<Row><Cell><Data>thought_hog_sample_00</Data></Cell><Cell><Data>Where is it?</Data></Cell></Row>\n"
        "<Row><Cell><Data>empty</Data></Cell><Cell><Data></Data></Cell></Row>\n"
        "<Row><Cell><Data>pop_header</Data></Cell><Cell><Data>A lesson</Data></Cell></Row>\n"
        "<Row><Cell><Data>pop_body</Data></Cell><Cell><Data>Shall we?</Data></Cell></Row>\n"
        "<Row><Cell><Data>tut_popup_title</Data></Cell><Cell><Data>A tip</Data></Cell></Row>\n"
        "</Table></Worksheet></Workbook>\n";

    class NoChange : public ScreenChanger
    {
    public:
        bool IsBusy() override { return false; }
        void Begin(const TString&, int, int, int) override {}
    };

    void SetUp() override
    {
        HudTest::SetUp();
        // The platform moved to the program's folder; the content is here.
        std::filesystem::current_path(mRoot);
        for (const char* kind : {"middle", "corner", "side"})
        {
            PutPicture(std::string("ui/common/bubbles/bubble_") + kind, kTile, kTile, 0xFFFFFFFFu);
            PutPicture(std::string("ui/common/bubbles/bubble_") + kind + "_shadow", kTile, kTile,
                       0x80000000u);
            PutPicture(std::string("ui/common/bubbles/tutbubble_") + kind, kTutTile, kTutTile, 0xFFFFFFFFu);
        }
        PutPicture("ui/common/buttons/buttonup", 60, 30, 0xFF00FF00u);
        PutPicture("ui/common/buttons/buttondown", 60, 30, 0xFF008000u);
        PutPicture("ui/common/buttons/buttonrollover", 60, 30, 0xFF80FF80u);
        PutPicture("ui/common/bg/fade", 8, 8, 0xFF000000u);
        PutPicture("ui/test/panel", 300, 200, 0xFF404040u);
        // Three frames of 60 ms each under the default script.
        for (const char* folder :
             {"ui/hiddenobject/pointeranim/pointeranim", "minigames/equipment/common/camerasparkle"})
        {
            std::filesystem::path xml = std::string("assets/") + folder + ".xml";
            Put(xml.string(), Fixture("anim/plain.xml"));
            Put((xml.parent_path() / "sheet.png").string(), Fixture("anim/sheet.png"));
        }
        Put("assets/tutorialstrings.xml", kTutorialStrings);
        ClearAssetIndex();
        BuildAssetIndex();
        mPlatform->GetStringTable()->Load("tutorialstrings.xml");
        SetScreenChanger(&mChanger);
        mLevels = LevelManager::Create();
    }

    void TearDown() override
    {
        HudTest::TearDown();
        SetScreenChanger(nullptr);
    }

    void PutPicture(const std::string& name, int width, int height, uint32_t argb)
    {
        Picture picture;
        picture.width = width;
        picture.height = height;
        picture.argb.assign(size_t(width) * height, argb);
        std::filesystem::path path = mRoot / "assets" / (name + ".png");
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(WritePng(path.string(), picture)) << name;
    }

    static std::string Fixture(const std::string& path)
    {
        std::ifstream in(std::string(QM_TEST_DATA) + "/" + path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Moves the engine clock on and runs the platform's tasks (animations).
    void RunTasks(uint32_t ms)
    {
        StepManualTime(ms);
        mPlatform->GetTaskList().Update(0);
    }

    NoChange mChanger;
    LevelManager* mLevels = nullptr;
};

// A screen script opened as the game opens one: the main loop's coroutine
// waits in DoModal while events and idle frames go through the window
// manager. The game's window types are registered.
class ScriptedTutorialTest : public TutorialTest
{
protected:
    void SetUp() override
    {
        TutorialTest::SetUp();
        mManager = TWindowManager::Get();
        ASSERT_TRUE(mManager && mManager->GetWindowScript());
        // The 800 x 600 base screen that the first display mode makes.
        if (!mManager->GetBaseScreen())
        {
            TScreen* screen = new TScreen;
            mManager->SetBaseScreen(screen);
            screen->SetSize(800, 600);
        }
        RegisterWindowTypes();
        // As in the game, whose string table loaded: windows show labels' texts.
        mManager->GetWindowScript()->SetTranslateLabels(true);
    }
    void Open(const std::string& layout)
    {
        Put("assets/scripts/screentest.lua", layout);
        Put("assets/Scripts/MainLoop.lua", "return function() DoModal('scripts/screentest.lua') end\n");
        ClearAssetIndex();
        BuildAssetIndex();
        ASSERT_TRUE(mManager->GetWindowScript()->RunMainLoop("Scripts/MainLoop.lua"));
    }
    void Send(int type, int x = 0, int y = 0) { SendWindowEvent(mManager, type, x, y); }
    void Click(int x, int y) { ClickWindowAt(mManager, x, y); }
    // Moves the clock on, runs the tasks and an idle event.
    void Step(uint32_t ms)
    {
        RunTasks(ms);
        Send(kEventIdle);
    }
    TWindow* Find(const char* name) { return mManager->GetTopModal()->FindChild(name, -1); }
    // Clicks the middle of the top layer's window of that name and lets the
    // script take the button's command.
    void Answer(const char* button)
    {
        TWindow* window = Find(button);
        ASSERT_TRUE(window) << button;
        const TRect rect = window->GetGlobalRect();
        Click((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        Step(20);
        Step(20);
    }
    std::string State(const char* key) { return TGameState::Get()->GetState(key).CStr(); }

    TWindowManager* mManager = nullptr;
};
