// The sample hidden-object level's view: a HUD made from a script, advanced
// by its window task, answering the mouse and acting on the battery code.
#include "game/framework/samplehudview.h"

#include <gtest/gtest.h>

#include "game/framework/battery.h"
#include "game/framework/bellbar.h"
#include "game/framework/gamehud.h"
#include "game/framework/hintbutton.h"
#include "tests/game/hudfixture.h"
#include "ui/tmodalwindow.h"
#include "ui/ttextsprite.h"
#include "ui/twindowmanager.h"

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
    for (int i = 0; i < 20; ++i)
    {
        StepManualTime(100);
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
