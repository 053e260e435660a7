// The sample hidden-object level's view: a HUD made from a script, advanced
// by its window task, answering the mouse and acting on the battery code.
#include "game/framework/samplehudview.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "game/framework/battery.h"
#include "game/framework/bellbar.h"
#include "game/framework/gamehud.h"
#include "game/framework/hintbutton.h"
#include "game/framework/levelmanager.h"
#include "game/framework/screenchanger.h"
#include "game/framework/windowtypes.h"
#include "tests/game/hudfixture.h"
#include "tests/support/pngreference.h"
#include "ui/tmodalwindow.h"
#include "ui/ttextsprite.h"
#include "ui/twindowmanager.h"
#include "win32/dxcontext.h"

namespace
{

class SampleHudViewTest : public HudTest
{
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        LinkSampleContent();
        mManager = TWindowManager::Get();
        ASSERT_TRUE(mManager);
        mScreen = new TScreen;
        mManager->SetBaseScreen(mScreen);
        mManager->RegisterWindowType("SampleHudView", &SampleHudView::Create);
        mProfile->SetBatteryCount(2);
        mManager->RunWindowString(mScreen, "MakeDialog{ SampleHudView{ name = 'view', x = 0, y = 0, w = 800, "
                                           "h = 600, instruction = 'look_here' } }");
        TWindow* window = mScreen->FindChild("view", -1);
        ASSERT_TRUE(window && window->IsKindOf(SampleHudView::ClassId));
        mView = static_cast<SampleHudView*>(window);
        MarkLog();
    }
    TWindowPoint At(int x, int y) { return TWindowPoint{x, y}; }

    TWindowManager* mManager = nullptr;
    TScreen* mScreen = nullptr;
    SampleHudView* mView = nullptr;
};

} // namespace

TEST_F(SampleHudViewTest, ShowsTheHudWithTheStylesInstruction)
{
    GameHud* hud = mView->GetHud();
    ASSERT_TRUE(hud);
    EXPECT_STREQ(hud->GetInstruction()->GetText().CStr(), "Find the objects");
    EXPECT_TRUE(hud->GetTimerText()->IsVisible());
    EXPECT_TRUE(hud->GetBellBar()->IsVisible());
    EXPECT_EQ(hud->GetBatteryCount(), 2);
    // Without a parent level the map stays disabled.
    EXPECT_EQ(hud->GetButton(GameHud::kButtonMap)->GetState(), HudButton::kDisabled);
}

TEST_F(SampleHudViewTest, TheWindowTaskAdvancesTheHudByGameTime)
{
    mScreen->GetClock().Start();
    // The frame time moves on as the level's controller moves it.
    for (int i = 0; i < 20; ++i)
    {
        Frame(100);
        mScreen->UpdateTasks(0);
    }
    EXPECT_STREQ(mView->GetHud()->GetTimerText()->GetText().CStr(), "00 : 02");
}

TEST_F(SampleHudViewTest, TheBatteryCodeUsesABatteryAndEveryCodeIsLogged)
{
    GameHud* hud = mView->GetHud();
    hud->SetHintCharge(0.0f);
    EXPECT_TRUE(mView->OnMouseMove(At(53, 553)));
    EXPECT_TRUE(mView->OnMouseDown(At(53, 553)));
    EXPECT_TRUE(mView->OnMouseUp(At(53, 553)));
    EXPECT_EQ(hud->GetBatteryCount(), 1);
    EXPECT_EQ(hud->GetHintCharge(), 1.0f);
    EXPECT_NE(Log().find("SampleHudView: control code 11", mLogMark), std::string::npos);
    // Clicks over the scene are left to the windows under the view.
    EXPECT_FALSE(mView->OnMouseDown(At(400, 300)));
    EXPECT_FALSE(mView->OnMouseUp(At(400, 300)));
    EXPECT_FALSE(mView->OnMouseMove(At(400, 300)));
}

namespace
{

// Remembers the screen script of a launch instead of changing screens.
class ScriptOnlyChanger : public ScreenChanger
{
public:
    bool IsBusy() override { return false; }
    void Begin(const TString& script, int, int, int) override { mScript = script; }
    TString mScript;
};

// The sample chapter's hidden-object level as its screen script builds it,
// over the sample game's own content, launched through the level manager.
class SampleLevelTest : public HudTest
{
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        SetScreenChanger(&mChanger);
        for (const char* folder : {"scripts", "strings.xml"})
            std::filesystem::remove_all(mRoot / "assets" / folder);
        for (const char* item : {"scripts", "strings.xml"})
        {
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
        RegisterWindowTypes();
        LevelManager::Create()->Launch("hog_study01");
    }
    void TearDown() override
    {
        SetScreenChanger(nullptr);
        HudTest::TearDown();
    }

    // The layers drawn as a frame shows them.
    Picture Frame()
    {
        Picture screen;
        TRenderer* renderer = TRenderer::Get();
        if (!renderer->BeginDraw(false))
            return screen;
        for (TModalWindow* layer : mManager->GetModalStack())
            layer->DrawTree(0);
        IDirectDrawSurface7* back = renderer->GetDisplayHandler()->GetContext()->GetBackBuffer();
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        if (back && SUCCEEDED(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
        {
            screen.width = 800;
            screen.height = 600;
            for (int y = 0; y < 600; ++y)
            {
                const auto* row = reinterpret_cast<const uint32_t*>(
                    static_cast<const unsigned char*>(desc.lpSurface) + y * desc.lPitch);
                for (int x = 0; x < 800; ++x)
                    screen.argb.push_back(row[x] | 0xFF000000u);
            }
            back->Unlock(nullptr);
        }
        renderer->EndDraw(false);
        return screen;
    }

    TWindowManager* mManager = nullptr;
    ScriptOnlyChanger mChanger;
};

} // namespace

TEST_F(SampleLevelTest, TheHiddenObjectLevelShowsTheHudUnderItsCard)
{
    ASSERT_STREQ(mChanger.mScript.CStr(), "scripts/hiddengame.lua");
    // The level's layer: the first visit's tutorial popup opens above it.
    TModalWindow* level = mManager->GetTopModal();
    mManager->RunWindowScript(level, mChanger.mScript);
    TWindow* view = level->FindChild("view", -1);
    ASSERT_TRUE(view && view->IsKindOf(SampleHudView::ClassId)) << Log();
    GameHud* hud = static_cast<SampleHudView*>(view)->GetHud();
    EXPECT_STREQ(hud->GetInstruction()->GetText().CStr(), "Find the objects hidden in the study");
    // The card with the Continue button lies above the view.
    TWindow* hit = view->GetParent()->HitTest(TWindowPoint{400, 393}, -1);
    while (hit && hit->GetName() != "continue")
        hit = hit->GetParent();
    EXPECT_TRUE(hit);

    const Picture screen = Frame();
    ASSERT_EQ(screen.width, 800);
    if (const char* folder = std::getenv("QM_SCREENSHOT_DIR"))
        WritePng(std::string(folder) + "/samplelevel-hud.png", screen);
    // The bar's wood along the bottom, the paper panel, the portrait's frame.
    const uint32_t wood = screen.argb[590 * 800 + 150];
    EXPECT_GT(int(wood >> 16 & 0xFF), int(wood & 0xFF));
    const uint32_t paper = screen.argb[590 * 800 + 560];
    EXPECT_GT(int(paper >> 16 & 0xFF), 200);
}
