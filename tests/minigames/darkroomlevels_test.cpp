// The chapter's three darkroom puzzles as the sample game ships them, each
// played to its win on its own pictures: the enlarger brought together by
// hints and exposed, the developer brought to pH 7 by pouring all four
// bottles, and the agitation traced along the sample mask's path.
// QM_SCREENSHOT_DIR, when set, names a folder that receives frames of play.
#include <cstdlib>

#include <gtest/gtest.h>

#include "game/framework/hudbutton.h"
#include "game/minigames/minigamefeedback.h"
#include "game/minigames/photoexposeview.h"
#include "game/minigames/photopoursprites.h"
#include "game/minigames/photopourview.h"
#include "game/minigames/photoshakeview.h"
#include "render/tanimatedsprite.h"
#include "tests/game/framefixture.h"
#include "tests/game/hudfixture.h"
#include "tests/minigames/puzzlefixture.h"
#include "ui/ttextsprite.h"

namespace
{

class DarkroomLevelsTest : public PuzzleViewTest
{
protected:
    void SetUp() override
    {
        PuzzleViewTest::SetUp();
        mManager->RegisterWindowType("PhotoExposeView", &PhotoExposeView::Create);
        mManager->RegisterWindowType("PhotoPourView", &PhotoPourView::Create);
        mManager->RegisterWindowType("PhotoShakeView", &PhotoShakeView::Create);
    }

    // The level's screen script, over the chapter's flow.
    template <class View> View* OpenSample(const std::string& script, const std::string& level)
    {
        mLevels->Launch(level.c_str());
        mChanger.mScripts.clear();
        mLayer = new TModalWindow;
        mLayer->SetName(script.c_str());
        mManager->PushModal(mLayer);
        mManager->RunWindowScript(mLayer, script.c_str());
        TWindow* window = mLayer ? mLayer->FindChild("basewindow", -1) : nullptr;
        mGame = window && window->IsKindOf(MiniGame::ClassId) ? static_cast<MiniGame*>(window) : nullptr;
        MiniGameView* built = mGame ? mGame->GetView() : nullptr;
        mSettings->RestartFrameClock();
        return built && built->IsKindOf(View::ClassId) ? static_cast<View*>(built) : nullptr;
    }

    // The frame as the player sees it, kept in QM_SCREENSHOT_DIR when set.
    void Shot(const char* name)
    {
        if (const char* folder = std::getenv("QM_SCREENSHOT_DIR"))
            WritePng(std::string(folder) + "/" + name + ".png", DrawLayersFrame(mManager));
    }

    void Click(MiniGameView& view, float x, float y)
    {
        view.OnMouseMove(At(x, y));
        view.OnMouseDown(At(x, y));
        view.OnMouseUp(At(x, y));
    }
    void ExpectNoMissingText() { EXPECT_EQ(Log().find("Missing string"), std::string::npos) << Log(); }
};

TEST_F(DarkroomLevelsTest, TheEnlargerIsBroughtTogetherByHintsAndExposesThePrint)
{
    PhotoExposeView* view = OpenSample<PhotoExposeView>("scripts/photoexposegame.lua", "pd3_darkroom01");
    ASSERT_TRUE(view) << Log();
    Frames(3, 16);
    Shot("darkroom_expose_start");
    ASSERT_EQ(view->GetTriggerCount(), 1);
    // The sample photograph is 400 px wide: 320 px at 0.8.
    for (int i = 0; i < 3; ++i)
        view->UseHint();
    EXPECT_FLOAT_EQ(view->GetPictureScale(0), 0.8f);
    Frames(12, 100);
    ASSERT_TRUE(view->IsSolved());
    Shot("darkroom_expose_solved");
    Click(*view, 36, 278);
    ASSERT_TRUE(view->IsPopupShown());
    Frames(3, 100);
    Shot("darkroom_expose_print");
    Click(*view, 364, 240);
    Frames(40, 100);
    ASSERT_FALSE(mChanger.mScripts.empty());
    EXPECT_EQ(mChanger.mScripts.front(), "scripts/photopourgame.lua");
    EXPECT_EQ(mProfile->GetInt("pd3_darkroom01"), 1);
    ExpectNoMissingText();
}

// Once the copies are together the lesson's arrow comes down onto the
// expose button. The bench's lettering stays in sight: under the arrow the
// bench shows none of its light captions, only its dark wood and plates.
TEST_F(DarkroomLevelsTest, TheExposeLessonsArrowLeavesTheBenchsCaptionsInSight)
{
    PhotoExposeView* view = OpenSample<PhotoExposeView>("scripts/photoexposegame.lua", "pd3_darkroom01");
    ASSERT_TRUE(view) << Log();
    for (int i = 0; i < 3; ++i)
        view->UseHint();
    Frames(12, 100);
    ASSERT_TRUE(view->IsSolved());
    const std::shared_ptr<TAnimatedSprite>& arrow = view->GetFeedback()->GetPointer(0);
    ASSERT_TRUE(arrow && arrow->IsVisible());
    Shot("darkroom_expose_arrow");

    // The arrow's pixels: those the frame changes when it is drawn.
    const Picture with = DrawLayersFrame(mManager);
    arrow->SetVisible(false);
    const Picture without = DrawLayersFrame(mManager);
    arrow->SetVisible(true);
    ASSERT_EQ(with.argb.size(), 800u * 600u);
    ASSERT_EQ(without.argb.size(), with.argb.size());
    // The bench alone, as the level's background draws it.
    const std::shared_ptr<TSprite>& bench = view->GetRoot()->GetChildren().front();
    ASSERT_TRUE(bench && bench->GetTexture());
    std::shared_ptr<TSprite> alone = TSprite::Create(0, bench->GetTexture());
    alone->SetPosition(400, 300);
    const Picture drawn = DrawScreen(*alone);
    ASSERT_EQ(drawn.argb.size(), with.argb.size());
    // The captions are the bench's only light paint (green above 100; the
    // wood and the plates' rims stay below 50).
    size_t arrowPixels = 0;
    size_t overCaptions = 0;
    for (size_t i = 0; i < with.argb.size(); ++i)
        if (with.argb[i] != without.argb[i])
        {
            ++arrowPixels;
            overCaptions += ((drawn.argb[i] >> 8) & 0xFFu) > 100 ? 1 : 0;
        }
    EXPECT_GT(arrowPixels, 0u);
    EXPECT_EQ(overCaptions, 0u) << "of " << arrowPixels << " pixels of the arrow";
}

TEST_F(DarkroomLevelsTest, AllFourBottlesPouredInAnyOrderBringTheDeveloperToSeven)
{
    PhotoPourView* view = OpenSample<PhotoPourView>("scripts/photopourgame.lua", "pd1_darkroom01");
    ASSERT_TRUE(view) << Log();
    ASSERT_EQ(view->GetBottleCount(), 4);
    EXPECT_EQ(view->GetCanister()->GetTargetPh(), 4);
    // The -1 bottle's label is on.
    EXPECT_EQ(view->GetBottle(1)->GetLabel(), view->GetLabel(1));
    Frames(3, 16);
    Shot("darkroom_pour_start");
    // By the cells, as the scripted play pours them.
    const float cells[4][2] = {{465, 200}, {568, 200}, {671, 200}, {465, 370}};
    for (int c = 0; c < 4 && view->GetState() == 0; ++c)
    {
        Click(*view, cells[c][0], cells[c][1]);
        if (view->GetCanister()->GetState() == PhotoPourCanister::kNormal)
            Click(*view, cells[c][0], cells[c][1]);
        ASSERT_EQ(view->GetCanister()->GetState(), PhotoPourCanister::kHighlighted) << c;
        if (c == 0)
        {
            view->OnMouseMove(At(300, 330));
            Shot("darkroom_pour_held");
        }
        Click(*view, 240, 280);
        Frames(3, 100);
        if (c == 0)
            Shot("darkroom_pour_pouring");
        Frames(29, 100);
    }
    EXPECT_EQ(view->GetState(), 1);
    EXPECT_EQ(view->GetCanister()->GetShownPh(), 7.0f);
    Frames(3, 100);
    Shot("darkroom_pour_won");
    ExpectNoMissingText();
}

TEST_F(DarkroomLevelsTest, ThePhReadingStaysInItsDisplayAndTheHeldBottleLeavesItInSight)
{
    PhotoPourView* view = OpenSample<PhotoPourView>("scripts/photopourgame.lua", "pd1_darkroom01");
    ASSERT_TRUE(view) << Log();
    Frames(3, 16);
    const std::shared_ptr<TTextSprite>& text = view->GetCanister()->GetValueText();
    // The reading's pixels: those the frame changes when it is drawn, each
    // with what lies under it.
    struct Reading
    {
        std::vector<size_t> at;
        std::vector<uint32_t> under;
    };
    auto read = [&]
    {
        Reading reading;
        const Picture with = DrawLayersFrame(mManager);
        text->SetVisible(false);
        const Picture without = DrawLayersFrame(mManager);
        text->SetVisible(true);
        for (size_t i = 0; i < with.argb.size() && i < without.argb.size(); ++i)
            if (with.argb[i] != without.argb[i])
            {
                reading.at.push_back(i);
                reading.under.push_back(without.argb[i] & 0xFFFFFFu);
            }
        return reading;
    };
    const Reading reading = read();
    ASSERT_FALSE(reading.at.empty());
    // Everything under the reading is the display's dark window.
    size_t outside = 0;
    for (uint32_t colour : reading.under)
        outside += colour == 0x0A0C10u ? 0 : 1;
    EXPECT_EQ(outside, 0u) << "of " << reading.at.size() << " pixels of \"" << text->GetText().CStr() << "\"";

    // A bottle held over the tank's middle, where the pour is clicked,
    // hangs above the pointer and so above the reading.
    Click(*view, 465, 200);
    if (view->GetCanister()->GetState() == PhotoPourCanister::kNormal)
        Click(*view, 465, 200);
    ASSERT_EQ(view->GetCanister()->GetState(), PhotoPourCanister::kHighlighted);
    view->OnMouseMove(At(PhotoPourView::kCanisterX, PhotoPourView::kCanisterY));
    Shot("darkroom_pour_held_over_tank");
    EXPECT_EQ(read().at, reading.at);
}

TEST_F(DarkroomLevelsTest, TheSkipButtonLeavesTheAgitationsClockAndCountInSight)
{
    PhotoShakeView* view = OpenSample<PhotoShakeView>("scripts/photoshakegame.lua", "pd2_darkroom01");
    ASSERT_TRUE(view) << Log();
    PlayUntil(10100);
    TWindow* skip = mLayer->FindChild("skip", -1);
    ASSERT_TRUE(skip && (skip->GetFlags() & kWindowShown));
    Shot("darkroom_shake_skip");
    const TRect button = skip->GetGlobalRect();
    // Both texts are 150 x 40 boxes centred on their places.
    for (const std::shared_ptr<TTextSprite>& text : {view->GetTimeText(), view->GetProgressText()})
    {
        const TVec3& at = text->GetSpec().mMatrix[2];
        const bool clear = at.x + 75 < button.left || at.x - 75 > button.right || at.y + 20 < button.top ||
                           at.y - 20 > button.bottom;
        EXPECT_TRUE(clear) << text->GetText().CStr();
    }
}

// The bottle at rest reaches down into the band of the HUD's bar: every row
// of it shows, in front of the bar.
TEST_F(DarkroomLevelsTest, TheAgitationsBottleAtRestStandsWholeInFrontOfTheHudBar)
{
    PhotoShakeView* view = OpenSample<PhotoShakeView>("scripts/photoshakegame.lua", "pd2_darkroom01");
    ASSERT_TRUE(view) << Log();
    Frames(3, 16);
    Shot("darkroom_shake_bottle");
    const std::shared_ptr<TSprite>& bottle = view->GetBottle();
    ASSERT_TRUE(bottle->GetTexture());
    const Picture with = DrawLayersFrame(mManager);
    bottle->SetVisible(false);
    const Picture without = DrawLayersFrame(mManager);
    bottle->SetVisible(true);
    ASSERT_EQ(with.argb.size(), 800u * 600u);
    ASSERT_EQ(without.argb.size(), with.argb.size());
    // The picture's rows, but for a few of its clear margin at either end.
    const int height = bottle->GetTexture()->GetHeight();
    const int top = static_cast<int>(PhotoShakeView::kBottleY) - height / 2;
    for (int y = top + 6; y < top + height - 6; ++y)
    {
        int shown = 0;
        for (int x = 0; x < 800; ++x)
        {
            const size_t i = static_cast<size_t>(y) * 800 + static_cast<size_t>(x);
            shown += with.argb[i] != without.argb[i] ? 1 : 0;
        }
        EXPECT_GT(shown, 0) << "row " << y;
    }
}

TEST_F(DarkroomLevelsTest, TheAgitationTracedAlongTheSamplePathCompletesIt)
{
    PhotoShakeView* view = OpenSample<PhotoShakeView>("scripts/photoshakegame.lua", "pd2_darkroom01");
    ASSERT_TRUE(view) << Log();
    ASSERT_EQ(view->GetPatternCount(), 1);
    Frames(60, 16);
    Shot("darkroom_shake_start");
    // Where an agitation puts the pointer is the path's blue start.
    EXPECT_EQ(view->GetMaskPixel(TVec2(407, 391)), PhotoShakeView::kStart);
    view->OnMouseDown(At(400, 450));
    ASSERT_TRUE(view->IsShaking());
    const int trace[][2] = {{407, 391}, {380, 380}, {355, 370}, {330, 360}, {305, 345}, {280, 330}, {255, 315},
                            {230, 300}, {228, 275}, {225, 250}, {223, 225}, {220, 200}, {247, 185}, {275, 170},
                            {302, 155}, {330, 140}, {360, 140}, {390, 140}, {420, 140}, {450, 140}, {480, 140},
                            {507, 157}, {535, 175}, {562, 192}, {590, 210}};
    for (const auto& point : trace)
    {
        view->OnMouseMove(At(static_cast<float>(point[0]), static_cast<float>(point[1])));
        if (point[0] == 390)
            Shot("darkroom_shake_tracing");
        if (view->GetProgress() == 0)
        {
            EXPECT_EQ(view->PercentOnPath(), 100) << point[0] << "," << point[1];
        }
    }
    EXPECT_EQ(view->GetProgress(), 1);
    EXPECT_EQ(Key("minigame_won"), "1");
    view->OnMouseUp(At(590, 210));
    Frames(3, 100);
    EXPECT_EQ(view->GetState(), 1);
    Shot("darkroom_shake_won");
    ExpectNoMissingText();
}

} // namespace
