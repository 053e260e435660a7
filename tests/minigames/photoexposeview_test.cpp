// The darkroom's exposure puzzle on the sample panel: the start place and
// size, the arrows' and size buttons' pace, the mirrored second copy, the
// one-second hold before the snap and its restart, the hint's order, the
// expose press and its story popup, a level without triggers, the skip and
// the pointer leaving the view.
#include <cmath>

#include <gtest/gtest.h>

#include "game/framework/extendedtext.h"
#include "game/framework/hudbutton.h"
#include "game/framework/hudpopup.h"
#include "game/minigames/photoexposeview.h"
#include "game/minigames/puzzlesupport.h"
#include "render/ttexture.h"
#include "tests/minigames/puzzlefixture.h"

namespace
{

// The two copies mirror each other about this point, so their positions add up to twice it on each
// axis. Taking it from the view keeps the expected values in step with the code under test.
constexpr float kFocusX = PhotoExposeView::kFocusX;
constexpr float kFocusY = PhotoExposeView::kFocusY;
// The test photograph is 400 px wide: 320 px at scale 0.8.
constexpr float kSolvedScale = 0.8f;

// Opens the puzzle on pictures of known size and drives it with the mouse, direct placement and
// counted frames. OpenExpose must come first, since the other helpers work through the view it
// stores in mView.
class PhotoExposeViewTest : public PuzzleViewTest
{
protected:
    void SetUp() override
    {
        // The base goes first, because mManager is used right after it. The photo's width of 400
        // matters: the solved scale is 320 / 400 = 0.8, and the width checks below count on it.
        PuzzleViewTest::SetUp();
        mManager->RegisterWindowType("PhotoExposeView", &PhotoExposeView::Create);
        PutPicture("expose/photo", 400, 300);
        PutPicture("expose/print", 200, 150);
    }

    // Opens the level and keeps the view in mView, which ends up null when another kind of window
    // comes back; hence the tests wrap the call in ASSERT_TRUE. With triggers false the table has
    // no triggers entry, so the expose press has no print to pop up.
    PhotoExposeView* OpenExpose(bool triggers = true)
    {
        // Both pictures name the same photo, so one scale gives both copies the same width.
        const std::string table =
            "picture1 = 'test/expose/photo', picture2 = 'test/expose/photo', tutorialid = -1" +
            std::string(triggers ? ", triggers = { { bg = 'test/expose/print', subtitle = 'win_game_congratulations',"
                                   " speech = '', x = 364, y = 240, xbuttonX = 440, xbuttonY = 190,"
                                   " xbutton = { 'test/expose/print', 'test/expose/print', 'test/expose/print',"
                                   " 'test/expose/print' } } }"
                                 : "");
        // The level name passed here is also the key the profile records the win under, which the
        // later tests read back.
        TWindow* view = OpenPuzzle("PhotoExposeGame", "PhotoExposeView", "pd3_test01", table);
        // The class is checked before the cast, so a window of the wrong type fails the
        // expectation below instead of being used as this view.
        mView = view && view->IsKindOf(PhotoExposeView::ClassId) ? static_cast<PhotoExposeView*>(view) : nullptr;
        EXPECT_TRUE(mView);
        return mView;
    }

    TVec2 Picture(int index) { return mView->GetPicturePosition(index); }
    // Presses the centre of a button of the panel.
    bool PressButton(const HudButton& button)
    {
        // The pointer is moved onto the button before the press. No release follows, so the button
        // stays held and acts on each frame until OnMouseUp or OnMouseLeave. The result tells
        // whether the view took the press.
        const TVec2 at = PositionOf(button);
        mView->OnMouseMove(At(at.x, at.y));
        return mView->OnMouseDown(At(at.x, at.y));
    }
    // Aligned and sized, then the hold and the snap.
    void Solve()
    {
        // Ten frames of 100 ms run the hold down to 0, the eleventh makes the snap and the twelfth
        // is to spare.
        mView->SetPicture(kFocusX, kFocusY, kSolvedScale);
        Frames(12, 100);
    }

    PhotoExposeView* mView = nullptr;
};

TEST_F(PhotoExposeViewTest, TheCopiesStartMirroredFaintAndAwayFromTheSolution)
{
    ASSERT_TRUE(OpenExpose());
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(mView->GetPicture(i)->GetLayer(), PhotoExposeView::kPictureLayer);
        EXPECT_FLOAT_EQ(mView->GetPicture(i)->GetSpec().mAlpha, PhotoExposeView::kStartAlpha);
    }
    const TVec2 a = Picture(0);
    const TVec2 b = Picture(1);
    // Mirrored about the focus point: if one copy starts 120 px right of it, the other starts 120
    // px left.
    EXPECT_FLOAT_EQ(a.x + b.x, 2 * kFocusX);
    EXPECT_FLOAT_EQ(a.y + b.y, 2 * kFocusY);
    // Whole pixels within the start range, never within 2 px of the point.
    EXPECT_EQ(a.x, std::trunc(a.x));
    EXPECT_GE(a.x - kFocusX, -300.0f);
    EXPECT_LE(a.x - kFocusX, 300.0f);
    EXPECT_GE(a.y - kFocusY, -150.0f);
    EXPECT_LE(a.y - kFocusY, 150.0f);
    // The squared distance is compared with 2 * 2, which saves a square root.
    EXPECT_GE((a.x - kFocusX) * (a.x - kFocusX) + (a.y - kFocusY) * (a.y - kFocusY), 4.0f);
    // A scale of 0.50 to 1.50 whose width fails the test.
    const float scale = mView->GetPictureScale(0);
    EXPECT_FLOAT_EQ(mView->GetPictureScale(1), scale);
    EXPECT_GE(scale, 0.5f);
    EXPECT_LE(scale, 1.5f);
    // The width must be at least 10 px away from 320, so the scale is at most 0.775 (310 px) or at
    // least 0.825 (330 px). No start has the right size already.
    EXPECT_GE((400 * scale - 320) * (400 * scale - 320), 100.0f);
    EXPECT_EQ(mView->GetExposeButton()->GetState(), HudButton::kDisabled);
    EXPECT_EQ(mView->GetTriggerCount(), 1);
}

TEST_F(PhotoExposeViewTest, TheArrowsTargetsLieAroundTheMiddleCellTruncated)
{
    ASSERT_TRUE(OpenExpose());
    // The sample panel's cells are 44 x 44: steps of 40 and 42.
    EXPECT_EQ(mView->GetFocuserCentre().x, 714.0f);
    EXPECT_EQ(mView->GetFocuserCentre().y, 323.0f);
    EXPECT_EQ(mView->GetSizeCentre().y, 198.0f);
    struct Case
    {
        int index;
        int dx;
        int dy;
    };
    // Indices run row by row around the middle cell and skip the cell itself. The targets lie 50
    // px from the centre; on a diagonal that is 50 / sqrt(2) = 35.355 on each axis, which the 35
    // in the table stands for.
    for (const Case& c : {Case{0, -35, -35}, Case{1, 0, -50}, Case{2, 35, -35}, Case{3, -50, 0}, Case{4, 50, 0},
                          Case{5, -35, 35}, Case{6, 0, 50}, Case{7, 35, 35}})
    {
        mView->SetDirectionTarget(c.index);
        // 714 - 35.355 truncates to 678: 36 px toward smaller coordinates.
        const int expectX = static_cast<int>(714.0f + (c.dx == 35 ? 35.355f : c.dx == -35 ? -35.355f : c.dx));
        // Downwards the same rule gives 323 + 35.355 = 358, a step of 35 px, and upwards 287, a
        // step of 36. This one pixel is what makes the diagonal speeds differ in the next test.
        const int expectY = static_cast<int>(323.0f + (c.dy == 35 ? 35.355f : c.dy == -35 ? -35.355f : c.dy));
        EXPECT_EQ(mView->GetDirectionTargetX(), expectX) << c.index;
        EXPECT_EQ(mView->GetDirectionTargetY(), expectY) << c.index;
    }
    // The arrows have indices 0 to 7, so 8 clears the target, and -1 on both axes means there is
    // none.
    mView->SetDirectionTarget(8);
    EXPECT_EQ(mView->GetDirectionTargetX(), -1);
    EXPECT_EQ(mView->GetDirectionTargetY(), -1);
}

TEST_F(PhotoExposeViewTest, HeldArrowsMoveTheFirstCopyAndTheSecondMirrorsIt)
{
    ASSERT_TRUE(OpenExpose());
    // The speeds follow from the truncated targets at 0.0015 per px of offset: 50 gives 0.075, 36
    // gives 0.054 and 35 gives 0.0525.
    struct Case
    {
        int button;
        float perMsX;
        float perMsY;
    };
    // Cardinal 0.075 px per ms; diagonals 0.054 toward smaller coordinates
    // and 0.0525 toward larger ones.
    for (const Case& c : {Case{4, 0.075f, 0.0f}, Case{1, 0.0f, -0.075f}, Case{0, -0.054f, -0.054f},
                          Case{7, 0.0525f, 0.0525f}})
    {
        mView->SetPicture(200, 200, 0.5f);
        ASSERT_TRUE(PressButton(*mView->GetDirectionButton(c.button)));
        // One second held, so arrow 4 takes the copy from x 200 to 275.
        Frames(10, 100);
        EXPECT_NEAR(Picture(0).x, 200 + c.perMsX * 1000, 0.01f) << c.button;
        EXPECT_NEAR(Picture(0).y, 200 + c.perMsY * 1000, 0.01f) << c.button;
        EXPECT_NEAR(Picture(1).x, 2 * kFocusX - Picture(0).x, 0.01f);
        EXPECT_NEAR(Picture(1).y, 2 * kFocusY - Picture(0).y, 0.01f);
        mView->OnMouseUp(At(0, 0));
        Frames(2, 100);
        EXPECT_NEAR(Picture(0).x, 200 + c.perMsX * 1000, 0.01f) << "released: it stays";
    }
    // The counter counts frames, not presses; the copy stays on the screen.
    SetKey("FocuserClicks", "0");
    // Five frames of 7.5 px would end at 827.5, but the copy stops at 800 on the second frame. The
    // counter still reaches 5, as frames spent against the edge count too.
    mView->SetPicture(790, 300, 0.5f);
    ASSERT_TRUE(PressButton(*mView->GetDirectionButton(4)));
    Frames(5, 100);
    EXPECT_EQ(Key("FocuserClicks"), "5");
    EXPECT_EQ(Picture(0).x, 800.0f);
    EXPECT_EQ(Picture(1).x, 2 * kFocusX - 800.0f);
}

TEST_F(PhotoExposeViewTest, SizeButtonsScaleBothCopiesWithinTheirRange)
{
    ASSERT_TRUE(OpenExpose());
    mView->SetPicture(200, 200, 1.0f);
    SetKey("SizingClicks", "0");
    ASSERT_TRUE(PressButton(*mView->GetSizeButton(0)));
    // 1000 ms add 0.25, a pace of 0.00025 per ms. The next 1000 ms reach the upper limit of 1.5.
    Frames(4, 250);
    EXPECT_NEAR(mView->GetPictureScale(0), 1.25f, 1e-4f);
    EXPECT_NEAR(mView->GetPictureScale(1), 1.25f, 1e-4f);
    Frames(4, 250);
    EXPECT_FLOAT_EQ(mView->GetPictureScale(0), 1.5f);
    EXPECT_EQ(Key("SizingClicks"), "8");
    mView->OnMouseUp(At(0, 0));
    ASSERT_TRUE(PressButton(*mView->GetSizeButton(1)));
    // 7500 ms at that pace would take off 1.875, more than the whole scale, so this shows the
    // lower limit of 0.2 holding.
    Frames(30, 250);
    EXPECT_FLOAT_EQ(mView->GetPictureScale(0), 0.2f);
    EXPECT_FLOAT_EQ(mView->GetPictureScale(1), 0.2f);
    // The pointer leaving the view stops the sizing at once.
    mView->SetPicture(200, 200, 1.0f);
    // The shrink button is still held from the press above, with no OnMouseUp in between, so it is
    // the leaving alone that keeps the scale at 1.0.
    mView->OnMouseLeave();
    Frames(4, 250);
    EXPECT_FLOAT_EQ(mView->GetPictureScale(0), 1.0f);
    EXPECT_EQ(mView->GetDirectionTargetX(), -1);
    EXPECT_EQ(mView->GetSizeTargetY(), -1);
}

TEST_F(PhotoExposeViewTest, TheSnapComesAfterASecondHeldAndAFrameOutsideRestartsTheHold)
{
    ASSERT_TRUE(OpenExpose());
    // 9 px too wide still counts.
    const float scale = 329.0f / 400.0f;
    // Off by 1 px and 9 px too wide at once: both errors are within tolerance, so the hold runs.
    mView->SetPicture(kFocusX, kFocusY + 1.0f, scale);
    Frames(5, 100);
    EXPECT_EQ(mView->GetHoldTimeLeft(), 500);
    EXPECT_NE(Key("photoexpose_won"), "1");
    // One frame 3 px off.
    mView->SetPicture(kFocusX + 3.0f, kFocusY, scale);
    Frames(1, 100);
    EXPECT_EQ(mView->GetHoldTimeLeft(), PhotoExposeView::kHoldTime);
    EXPECT_FLOAT_EQ(mView->GetPicture(0)->GetSpec().mAlpha, PhotoExposeView::kLooseAlpha);
    mView->SetPicture(kFocusX, kFocusY + 1.0f, scale);
    // Ten frames bring the countdown to exactly 0, yet the snap waits for the frame after that. A
    // test that needs the solve therefore has to run eleven frames.
    Frames(10, 100);
    EXPECT_FALSE(mView->IsSolved()) << "the full 1000 ms again";
    EXPECT_EQ(mView->GetHoldTimeLeft(), 0);
    Frames(1, 100);
    ASSERT_TRUE(mView->IsSolved());
    EXPECT_EQ(Key("photoexpose_won"), "1");
    for (int i = 0; i < 2; ++i)
    {
        // The snap moves both copies exactly onto the point, although they were held 1 px below
        // it.
        EXPECT_EQ(Picture(i).x, kFocusX);
        EXPECT_EQ(Picture(i).y, kFocusY);
        EXPECT_FLOAT_EQ(mView->GetPicture(i)->GetSpec().mAlpha, PhotoExposeView::kSolvedAlpha);
    }
    for (int i = 0; i < PhotoExposeView::kDirectionCount; ++i)
        EXPECT_EQ(mView->GetDirectionButton(i)->GetState(), HudButton::kDisabled);
    EXPECT_EQ(mView->GetSizeButton(0)->GetState(), HudButton::kDisabled);
    EXPECT_EQ(mView->GetExposeButton()->GetState(), HudButton::kNormal);
    EXPECT_FALSE(Shown("skip"));
    // The arrows no longer move it.
    EXPECT_FALSE(PressButton(*mView->GetDirectionButton(4)));
    Frames(3, 100);
    EXPECT_EQ(Picture(0).x, kFocusX);
}

TEST_F(PhotoExposeViewTest, AHintFixesAcrossThenDownThenTheSizeAndNeverSolves)
{
    ASSERT_TRUE(OpenExpose());
    mView->SetPicture(kFocusX + 40.0f, kFocusY - 30.0f, 0.6f);
    // Reading the sounds also empties the list, so the check below sees just what the hint played.
    Sounds();
    // The first hint corrects x alone and takes the mirrored copy along; y and the size keep their
    // errors.
    mView->UseHint();
    EXPECT_EQ(Picture(0).x, kFocusX);
    EXPECT_EQ(Picture(1).x, kFocusX);
    EXPECT_EQ(Picture(0).y, kFocusY - 30.0f);
    EXPECT_FLOAT_EQ(mView->GetPictureScale(0), 0.6f);
    EXPECT_EQ(Key("HintsUsed"), "1");
    EXPECT_EQ(Sounds(), std::vector<std::string>{"audio/sound/click_hint.ogg"});
    mView->UseHint();
    EXPECT_EQ(Picture(0).y, kFocusY);
    EXPECT_EQ(Picture(1).y, kFocusY);
    EXPECT_FLOAT_EQ(mView->GetPictureScale(0), 0.6f);
    mView->UseHint();
    EXPECT_FLOAT_EQ(mView->GetPictureScale(0), kSolvedScale);
    EXPECT_FLOAT_EQ(mView->GetPictureScale(1), kSolvedScale);
    EXPECT_FALSE(mView->IsSolved());
    // With nothing left to fix the hint still counts, but it does not shorten the hold, which
    // takes its usual eleven frames.
    mView->UseHint();
    EXPECT_EQ(mView->GetHintsUsed(), 4);
    EXPECT_FALSE(mView->IsSolved()) << "a hint never completes the solve";
    Frames(10, 100);
    EXPECT_FALSE(mView->IsSolved());
    Frames(1, 100);
    EXPECT_TRUE(mView->IsSolved());

    // 2.5 px right of the point: only x moves.
    Close(mLayer);
    ASSERT_TRUE(OpenExpose());
    mView->SetPicture(kFocusX + 2.5f, kFocusY + 1.0f, 0.7f);
    mView->UseHint();
    EXPECT_EQ(Picture(0).x, kFocusX);
    EXPECT_EQ(Picture(0).y, kFocusY + 1.0f);
    EXPECT_FLOAT_EQ(mView->GetPictureScale(0), 0.7f);
}

// Starts that lie 2 px or less off on an axis but outside the position's
// tolerance: the hints still bring each of them home (an axis at a time,
// until the position is inside it), and one inside the tolerance keeps its
// place.
TEST_F(PhotoExposeViewTest, HintsBringEveryStartOutsideTheToleranceHome)
{
    struct Case
    {
        float dx, dy;         // the start, off the focus point
        float endDx, endDy;   // where the hints leave it
    };
    // The position is inside the tolerance when its distance is under 2 px: (1, 1) is 1.41 off and
    // stays, (1.5, 1.5) is 2.12 off and is moved. There the first hint zeroes x, the remaining 1.5
    // is inside, and the next hint goes on to the size. From (1, -2) it takes x, then y, then the
    // size, so three hints are enough for these starts.
    for (const Case& c : {Case{2, -150, 0, 0}, Case{-2, 0, 0, 0}, Case{0, 2, 0, 0}, Case{1, -2, 0, 0},
                          Case{1.5f, 1.5f, 0, 1.5f}, Case{1, 1, 1, 1}, Case{1.9f, 0, 1.9f, 0}})
    {
        SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dy));
        ASSERT_TRUE(OpenExpose());
        mView->SetPicture(kFocusX + c.dx, kFocusY + c.dy, 0.6f);
        for (int i = 0; i < 3; ++i)
            mView->UseHint();
        EXPECT_FLOAT_EQ(mView->GetPictureScale(0), kSolvedScale);
        EXPECT_EQ(Picture(0).x, kFocusX + c.endDx);
        EXPECT_EQ(Picture(0).y, kFocusY + c.endDy);
        Frames(11, 100);
        EXPECT_TRUE(mView->IsSolved());
        Close(mLayer);
    }
}

TEST_F(PhotoExposeViewTest, TheExposePressOpensThePrintAndItsClosingEndsThePuzzle)
{
    // The popup stays up for at least 2000 ms: a press after 500 ms leaves 1500 to wait. After
    // 2500 ms that time is over, and 500 ms remain from the press.
    struct Case
    {
        int pressAfter;  // ms the popup has been open at the press
        int closesAfter; // ms from the press
    };
    for (const Case& c : {Case{500, 1500}, Case{2500, 500}})
    {
        ASSERT_TRUE(OpenExpose());
        Solve();
        ASSERT_TRUE(mView->IsSolved());
        Sounds();
        ASSERT_TRUE(PressButton(*mView->GetExposeButton()));
        EXPECT_TRUE(mView->IsExposed());
        ASSERT_TRUE(mView->IsPopupShown());
        ASSERT_TRUE(mView->GetPopup());
        EXPECT_EQ(mView->GetPopup()->GetLayer(), PhotoExposeView::kPopupLayer);
        EXPECT_EQ(Count(Sounds(), "audio/sound/exposebutton.ogg"), 1);
        Frames(c.pressAfter / 100, 100);
        EXPECT_TRUE(mView->OnMouseDown(At(20, 20)));
        EXPECT_TRUE(mView->IsClosing());
        EXPECT_EQ(mView->GetCloseCountdown(), c.closesAfter);
        EXPECT_TRUE(mView->OnMouseDown(At(20, 20))) << "later presses go to the popup";
        // Stops one frame short of the close, which also shows that the second press did not
        // change the countdown.
        Frames(c.closesAfter / 100 - 1, 100);
        EXPECT_TRUE(mView->IsPopupShown());
        Frames(1, 100);
        EXPECT_FALSE(mView->IsPopupShown());
        EXPECT_EQ(mView->GetState(), 0);
        // The popup's closing and the finish fall on separate frames, so the state is still 0 on
        // the frame the popup goes.
        Frames(1, 100);
        ASSERT_EQ(mView->GetState(), 1);
        EXPECT_EQ(Count(Sounds(), "audio/sound/congratulation2.ogg"), 1);
        ASSERT_TRUE(mView->GetBanner());
        EXPECT_EQ(mView->GetBanner()->GetLayer(), PhotoExposeView::kBannerLayer);
        EXPECT_TRUE(mView->GetBanner()->GetTexture()) << "baked";
        EXPECT_EQ(mView->GetFinishCountdown(), PhotoExposeView::kFinishDelay);
        EXPECT_FALSE(mView->OnMouseDown(At(364, 312))) << "finishing ignores the mouse";
        Close(mLayer);
    }
}

TEST_F(PhotoExposeViewTest, WithoutTriggersTheExposePressFinishesASecondLater)
{
    ASSERT_TRUE(OpenExpose(false));
    Solve();
    ASSERT_TRUE(PressButton(*mView->GetExposeButton()));
    EXPECT_FALSE(mView->IsPopupShown());
    Frames(1, 100);
    ASSERT_EQ(mView->GetState(), 1);
    // Nine frames and then one more make up the 1000 ms between the win and the finish.
    Frames(9, 100);
    EXPECT_FALSE(mView->IsFinished());
    Frames(1, 100);
    EXPECT_TRUE(mView->IsFinished());
    // The banner grows in proportion to time over 1500 ms, so the finish catches it at two thirds,
    // about 0.667.
    EXPECT_NEAR(PuzzleSupport::BannerScale(*mView->GetBanner()), 1000.0f / 1500.0f, 0.02f);
    // The controller records the win and moves on.
    Frames(2, 100);
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/map.lua"});
    EXPECT_EQ(mProfile->GetInt("pd3_test01"), 1);
}

TEST_F(PhotoExposeViewTest, SolvedJustBeforeTheSkipDelayItOffersNoSkipAndStillExposes)
{
    ASSERT_TRUE(OpenExpose());
    // Solve adds 1200 ms of its own, so the snap comes about 1100 ms after this point.
    PlayUntil(8200);
    Solve();
    ASSERT_TRUE(mView->IsSolved());
    ASSERT_FALSE(mView->IsExposed());
    ExpectNoSkipPastItsDelay("PhotoExposeGameOnBtnSkipClick");
    // The expose button still takes its press, and the puzzle ends as won.
    ASSERT_TRUE(PressButton(*mView->GetExposeButton()));
    ASSERT_TRUE(mView->IsPopupShown());
    EXPECT_TRUE(mView->OnMouseDown(At(20, 20)));
    // 4000 ms cover the popup's 2000, the finish delay of 1000 and the frames the controller needs
    // to move on.
    Frames(40, 100);
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/map.lua"});
    EXPECT_EQ(mProfile->GetInt("pd3_test01"), 1);
    EXPECT_EQ(mProfile->GetPuzzlesSkipped(), 0);
}

TEST_F(PhotoExposeViewTest, ASkipThatFindsThePuzzleSolvedButUnexposedOpensThePrint)
{
    // However a skip arrives after the snap, the view that then takes no
    // press opens the print itself instead of waiting for the expose press.
    ASSERT_TRUE(OpenExpose());
    Solve();
    ASSERT_TRUE(mView->IsSolved());
    // The skip is given through its key rather than the button, because the button is hidden once
    // the puzzle is solved.
    SetKey("minigame_skip", "1");
    Frames(1, 16);
    EXPECT_TRUE(mView->IsExposed());
    ASSERT_TRUE(mView->IsPopupShown());
    EXPECT_TRUE(mView->OnMouseDown(At(20, 20)));
    // Closing takes 20 frames, entering the finish one and the shorter delay after a skip five, so
    // 30 are enough.
    Frames(30, 100);
    EXPECT_EQ(mView->GetState(), 1);
    EXPECT_TRUE(mView->IsFinished());
}

TEST_F(PhotoExposeViewTest, ASkipPutsTheCopiesInPlaceOpensThePrintAndEndsQuietly)
{
    ASSERT_TRUE(OpenExpose());
    mView->SetPicture(100, 100, 0.5f);
    SetKey("minigame_skip", "1");
    // One short frame does the whole skip: it places and sizes the copies without any hold, marks
    // them exposed and opens the print.
    Frames(1, 16);
    ASSERT_TRUE(mView->IsSolved());
    EXPECT_TRUE(mView->IsExposed());
    EXPECT_TRUE(mView->IsPopupShown());
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(Picture(i).x, kFocusX);
        EXPECT_EQ(Picture(i).y, kFocusY);
        EXPECT_FLOAT_EQ(mView->GetPictureScale(i), kSolvedScale);
    }
    EXPECT_TRUE(mView->OnMouseDown(At(20, 20)));
    Frames(20, 100);
    EXPECT_FALSE(mView->IsPopupShown());
    // Emptied just before the finishing frame, so a congratulation sound played there would show
    // up in the count.
    Sounds();
    Frames(1, 100);
    ASSERT_EQ(mView->GetState(), 1);
    EXPECT_EQ(mView->GetFinishCountdown(), PhotoExposeView::kSkippedFinishDelay);
    EXPECT_FALSE(mView->GetBanner()->GetTexture()) << "not baked";
    EXPECT_EQ(Count(Sounds(), "audio/sound/congratulation2.ogg"), 0);
    // Five frames in all, 500 ms, half the delay of an ordinary win.
    Frames(4, 100);
    EXPECT_FALSE(mView->IsFinished());
    Frames(1, 100);
    EXPECT_TRUE(mView->IsFinished());
}

} // namespace
