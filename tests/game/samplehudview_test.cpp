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
#include "tests/game/framefixture.h"
#include "tests/game/hudfixture.h"
#include "tests/support/pngreference.h"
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
        UseSampleFiles({"scripts", "strings.xml"});
        mPlatform->GetStringTable()->ClearAndLoad("strings.xml");
        mManager = TWindowManager::Get();
        mManager->SetTranslateLabels(true);
        mManager->SetBaseScreen(new TScreen);
        RegisterWindowTypes();
        LevelManager::Create()->Launch("hog_ginjointalley01");
    }
    void TearDown() override
    {
        SetScreenChanger(nullptr);
        HudTest::TearDown();
    }

    // The layers drawn as a frame shows them.
    Picture Frame()
    {
        Picture screen = DrawLayersFrame(mManager);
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

namespace
{

// Whether the pixel is one of the colours the card's texts are written in.
bool CardTextColour(uint32_t pixel)
{
    const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
    auto near = [&](int cr, int cg, int cb)
    { return std::abs(r - cr) + std::abs(g - cg) + std::abs(b - cb) < 60; };
    return near(244, 236, 216) || near(240, 212, 140);
}

} // namespace

// The pause screen and the quit check open over a level's card: their panels
// hide it wholly (what lies under a panel changes none of its pixels) and a
// veil darkens the rest of the screen.
TEST_F(SampleLevelTest, DialogsOverTheCardHideItAndDarkenTheScreen)
{
    TModalWindow* level = mManager->GetTopModal();
    mManager->RunWindowString(level, "ReadFile('scripts/sampleui.lua') "
                                     "SampleLevelScreen('kind_dialogue', 'ui/sample/bg_dialogue.jpg')");
    TWindow* card = level->FindChild("card", -1);
    ASSERT_TRUE(card) << Log();
    const Picture bare = Frame();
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

        const Picture over = Frame();
        if (const char* folder = std::getenv("QM_SCREENSHOT_DIR"))
            WritePng(std::string(folder) + "/" + dialog.panel + "-over-card.png", over);
        card->SetFlags(card->GetFlags() & ~kWindowShown);
        const Picture alone = Frame();
        card->SetFlags(card->GetFlags() | kWindowShown);

        int differ = 0, cardText = 0;
        for (int y = r.top + 14; y < r.bottom - 14; ++y)
            for (int x = r.left + 14; x < r.right - 14; ++x)
            {
                const size_t i = size_t(y) * 800 + size_t(x);
                differ += over.argb[i] != alone.argb[i];
                // The dialog's own texts share the card's colours; what
                // counts is a card text pixel the dialog alone does not have.
                cardText += over.argb[i] != alone.argb[i] && CardTextColour(over.argb[i]);
            }
        EXPECT_EQ(differ, 0) << dialog.script << ": the card shows through the panel " << r.left << ","
                             << r.top << " to " << r.right << "," << r.bottom;
        EXPECT_EQ(cardText, 0) << dialog.script;
        // Outside the panel the screen is darker than without the dialog.
        for (const TWindowPoint p : {TWindowPoint{60, 60}, TWindowPoint{400, 520}})
        {
            const uint32_t before = bare.argb[size_t(p.y) * 800 + size_t(p.x)];
            const uint32_t after = over.argb[size_t(p.y) * 800 + size_t(p.x)];
            EXPECT_LT(int(after >> 8 & 0xFF), int(before >> 8 & 0xFF) * 6 / 10) << dialog.script;
        }
        mManager->DoPopModal(mManager->GetTopModal()->GetName());
        mManager->FlushClosedWindows();
        while (mManager->GetTopModal() != level)
            mManager->PopModal();
    }
}

// The tutorial popup opens over the hidden-object level's card below the
// card's heading, so no letter of the heading is cut by it.
TEST_F(SampleLevelTest, TheTutorialPopupLeavesTheHeadingWhole)
{
    TModalWindow* level = mManager->GetTopModal();
    mManager->RunWindowScript(level, mChanger.mScript);
    TWindow* heading = level->FindChild("card", -1)->FindChild("heading", -1);
    ASSERT_TRUE(heading);
    TWindow* popup = nullptr;
    for (TModalWindow* layer : mManager->GetModalStack())
        popup = popup ? popup : layer->FindChild("tutorialpopup", -1);
    ASSERT_TRUE(popup) << Log();
    // The heading's letters as drawn without the popup: rows of its box
    // holding its gold.
    popup->SetFlags(popup->GetFlags() & ~kWindowShown);
    const Picture screen = Frame();
    popup->SetFlags(popup->GetFlags() | kWindowShown);
    const TRect h = heading->GetGlobalRect();
    int lastInk = -1;
    for (int y = h.top; y < h.bottom; ++y)
        for (int x = h.left; x < h.right; ++x)
            if (CardTextColour(screen.argb[size_t(y) * 800 + size_t(x)]))
                lastInk = y;
    ASSERT_GE(lastInk, 0);
    EXPECT_GT(popup->GetGlobalRect().top, lastInk);
}
