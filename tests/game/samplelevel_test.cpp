// The sample chapter's placeholder level screens (the kinds whose screens
// are still to come show a card) under the dialogs that open over them.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "game/framework/levelmanager.h"
#include "game/framework/screenchanger.h"
#include "game/framework/windowtypes.h"
#include "tests/game/framefixture.h"
#include "tests/game/hudfixture.h"
#include "tests/support/pngreference.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"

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
