// The torn-picture puzzle: the scattered pieces, carrying and snapping, the
// top piece of an overlap, the layer counter, the completion popup and its
// closing times, the hint, the skip that solves everything, and a level
// without pieces.
#include <cmath>

#include <gtest/gtest.h>

#include "game/framework/extendedtext.h"
#include "game/framework/hudpopup.h"
#include "game/minigames/puzzlesupport.h"
#include "tests/minigames/puzzlefixture.h"

namespace
{

// Plays a two-piece puzzle through its controller, from the scattered pieces to the script that
// follows. OpenTorn builds the level and moves the pieces to known points, since the scatter is
// random; PickUp, PutDown and Complete then act on the stored view. Carrying takes two separate
// presses, one to lift and one to put down, with the release in between changing nothing.
// Completion runs in stages that the tests step through frame by frame: popup, closing, win state,
// finish countdown and hand-over.
class TornPictureViewTest : public PuzzleViewTest
{
protected:
    void SetUp() override
    {
        PuzzleViewTest::SetUp();
        PutPicture("torn/a", 60, 60);
        PutPicture("torn/b", 60, 60);
        PutPicture("torn/frame", 300, 200);
    }

    // Two pieces whose places are (300, 250) and (500, 250), and one popup.
    TornPictureView* OpenTorn(const std::string& extra = "")
    {
        // The table is left open at its end, so that a test can add further level fields through
        // extra.
        const std::string table =
            "folder = 'test/torn/', objects = { { type = 'scenery', image = 'frame', imageX = 400, imageY = 300 },"
            " { type = 'item', whole = 'a', wholeX = 300, wholeY = 250 },"
            " { type = 'item', whole = 'b', wholeX = 500, wholeY = 250 } },"
            " triggers = { { bg = 'test/torn/frame', subtitle = 'win_game_congratulations', speech = '',"
            " x = 400, y = 300, xbuttonX = 500, xbuttonY = 220,"
            " xbutton = { 'test/torn/a', 'test/torn/a', 'test/torn/a', 'test/torn/a' } } }, " +
            extra;
        TWindow* view = OpenPuzzle("TornPictureGame", "TornPictureView", "tpg_test01", table);
        // The kind is checked before the cast, so a wrong window gives null and the caller's
        // ASSERT_TRUE stops the test.
        mView = view && view->IsKindOf(TornPictureView::ClassId) ? static_cast<TornPictureView*>(view) : nullptr;
        EXPECT_TRUE(mView);
        // Apart from each other, whatever the scatter gave.
        if (mView && mView->GetPieceCount() == 2)
        {
            MovePiece(0, 100, 100);
            MovePiece(1, 700, 500);
        }
        return mView;
    }

    // Moves a loose piece, keeping its angle.
    void MovePiece(int index, float x, float y) { mView->GetPiece(index).sprite->SetPosition(x, y); }
    // Presses where the piece lies: it is picked up when on top there.
    void PickUp(int index)
    {
        // The point is read from the sprite, so this works wherever the piece was moved. If
        // another piece covers it there, that one is lifted instead.
        const TVec2 at = PositionOf(*mView->GetPiece(index).sprite);
        mView->OnMouseDown(At(at.x, at.y));
        mView->OnMouseUp(At(at.x, at.y));
    }
    // Carries the held piece to the point and presses there.
    bool PutDown(float x, float y)
    {
        // The move comes first because the carried piece follows the pointer. The result is that
        // of the press: true when the piece snapped in, false when it was only laid down.
        mView->OnMouseMove(At(x, y));
        const bool taken = mView->OnMouseDown(At(x, y));
        mView->OnMouseUp(At(x, y));
        return taken;
    }
    // Every piece in by the hint.
    void Complete()
    {
        // One hint places one loose piece, so as many hints as pieces complete the picture.
        for (int i = 0; i < mView->GetPieceCount(); ++i)
            mView->UseHint();
    }
    void StepView(int count, uint32_t ms) { Frames(count, ms); }

    TornPictureView* mView = nullptr;
};

TEST_F(TornPictureViewTest, PiecesLieTurnedByAWholeAngleOnBothSidesOfTheCentre)
{
    std::string items;
    // Twelve equal pieces with their place at the centre (400, 300) give twelve samples of the
    // random scatter in one level.
    for (int i = 0; i < 12; ++i)
        items += "{ type = 'item', whole = 'a', wholeX = 400, wholeY = 300 }, ";
    TWindow* view = OpenPuzzle("TornPictureGame", "TornPictureView", "tpg_test01",
                               "folder = 'test/torn/', objects = { " + items + "}");
    mView = static_cast<TornPictureView*>(view);
    ASSERT_EQ(mView->GetPieceCount(), 12);
    for (int i = 0; i < 12; ++i)
    {
        const TornPictureView::Piece& piece = mView->GetPiece(i);
        EXPECT_EQ(piece.angle, std::floor(piece.angle));
        EXPECT_GE(piece.angle, -180.0f);
        EXPECT_LE(piece.angle, 180.0f);
        const TVec2 at = PositionOf(*piece.sprite);
        // Sideways a piece lies 200 to 300 px from the centre, so x is within 100..200 or 500..600
        // and the middle stays free. Vertically it is at most 200 px off, within 100..500.
        EXPECT_GE(std::fabs(at.x - 400.0f), 200.0f) << i;
        EXPECT_LE(std::fabs(at.x - 400.0f), 300.0f) << i;
        EXPECT_LE(std::fabs(at.y - 300.0f), 200.0f) << i;
        // The first matrix entry of a turned sprite is the cosine of its angle: 60 degrees gives
        // 0.5. The tolerance covers float rounding.
        EXPECT_NEAR(piece.sprite->GetSpec().mMatrix[0].x, std::cos(piece.angle * 3.14159265f / 180.0f), 1e-4);
        // Loose pieces take layers from 1 in list order. Twelve pieces use 1 to 12, which leaves
        // the counter at 13 for the next piece put down.
        EXPECT_EQ(piece.sprite->GetLayer(), i + 1);
        EXPECT_FALSE(piece.placed);
    }
    EXPECT_EQ(mView->GetLayerCounter(), 13);
}

TEST_F(TornPictureViewTest, APieceSnapsInCloserThan30PxAndOtherwiseTurnsBackToItsAngle)
{
    const struct
    {
        // Pixels to the right of the piece's place. The height matches exactly, so this is the
        // whole distance; 29.9 snaps and 30 no longer does.
        float offset;
        bool snaps;
    } cases[] = {{0, true}, {29, true}, {29.9f, true}, {30, false}, {45, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offset);
        ASSERT_TRUE(OpenTorn());
        MovePiece(0, 100, 100);
        MovePiece(1, 700, 500);
        PickUp(0);
        ASSERT_EQ(mView->GetCarried(), 0);
        EXPECT_EQ(mView->GetPiece(0).sprite->GetLayer(), TornPictureView::kCarriedLayer);
        EXPECT_FLOAT_EQ(mView->GetPiece(0).sprite->GetSpec().mMatrix[0].x, 1.0f) << "upright while carried";
        // Reading the sounds also empties the list, so the pickup sound doesn't show up in the
        // checks after the drop.
        Sounds();
        EXPECT_EQ(PutDown(300 + c.offset, 250), c.snaps);
        const TornPictureView::Piece& piece = mView->GetPiece(0);
        EXPECT_EQ(piece.placed, c.snaps);
        EXPECT_EQ(mView->GetCarried(), -1);
        const TVec2 at = PositionOf(*piece.sprite);
        if (c.snaps)
        {
            EXPECT_FLOAT_EQ(at.x, 300);
            // A placed piece goes to layer 0, below the loose ones, which start at 1, so it can't
            // hide them.
            EXPECT_EQ(piece.sprite->GetLayer(), 0);
            EXPECT_FLOAT_EQ(piece.sprite->GetSpec().mMatrix[0].x, 1.0f);
            EXPECT_EQ(Sounds(), std::vector<std::string>{"audio/sound/jigsawpiece_place.ogg"});
        }
        else
        {
            EXPECT_FLOAT_EQ(at.x, 300 + c.offset);
            // The two pieces began on layers 1 and 2, so the first one put down gets 3 and lies on
            // top.
            EXPECT_EQ(piece.sprite->GetLayer(), 3);
            EXPECT_NEAR(piece.sprite->GetSpec().mMatrix[0].x, std::cos(piece.angle * 3.14159265f / 180.0f), 1e-4);
            EXPECT_EQ(Sounds(), std::vector<std::string>{"audio/sound/jigsawpiece_reset.ogg"});
        }
        EXPECT_FALSE(mView->IsCompleted());
        // Each case opens its own dialog, so the old one is closed before the next.
        Close(mLayer);
    }
}

TEST_F(TornPictureViewTest, OfTwoOverlappingPiecesTheOnePutDownLastIsPickedUp)
{
    ASSERT_TRUE(OpenTorn());
    // Both pieces lie on the same point, so only their layers, 1 and 2, decide which one a press
    // lifts.
    MovePiece(0, 150, 150);
    MovePiece(1, 150, 150);
    // At first the later piece of the list lies on top.
    PickUp(1);
    ASSERT_EQ(mView->GetCarried(), 1);
    PutDown(650, 450);
    PickUp(0);
    ASSERT_EQ(mView->GetCarried(), 0);
    PutDown(650, 450);
    // Piece 1 was put down first and got layer 3, piece 0 followed with 4. The press on the shared
    // point therefore lifts piece 0.
    EXPECT_GT(mView->GetPiece(0).sprite->GetLayer(), mView->GetPiece(1).sprite->GetLayer());
    mView->OnMouseDown(At(650, 450));
    EXPECT_EQ(mView->GetCarried(), 0);
    // A placed piece is never picked up, even on top of a loose one.
    PutDown(300, 250);
    // Piece 0 has just snapped in at (300, 250), its own place. With piece 1 moved over it, the
    // press has to lift piece 1.
    MovePiece(1, 300, 250);
    mView->OnMouseDown(At(300, 250));
    EXPECT_EQ(mView->GetCarried(), 1);
}

TEST_F(TornPictureViewTest, TheLayerCounterWrapsBackToOne)
{
    ASSERT_TRUE(OpenTorn());
    MovePiece(0, 100, 100);
    // Starts the counter at its last value, so that a single drop reaches the wrap. The drop point
    // is about 224 px from the piece's place, too far to snap.
    mView->SetLayerCounter(TornPictureView::kLastLooseLayer);
    PickUp(0);
    PutDown(200, 450);
    EXPECT_EQ(mView->GetPiece(0).sprite->GetLayer(), TornPictureView::kLastLooseLayer);
    // The counter wraps to 1 and not to 0, because layer 0 is for placed pieces.
    EXPECT_EQ(mView->GetLayerCounter(), 1);
}

TEST_F(TornPictureViewTest, LeavingTheWindowPutsTheCarriedPieceDownAtTheCentre)
{
    ASSERT_TRUE(OpenTorn());
    MovePiece(0, 100, 100);
    // With nothing carried, leaving the window has no effect and returns false.
    EXPECT_FALSE(mView->OnMouseLeave());
    PickUp(0);
    mView->OnMouseMove(At(120, 130));
    EXPECT_TRUE(mView->OnMouseLeave());
    EXPECT_EQ(mView->GetCarried(), -1);
    EXPECT_FALSE(mView->GetPiece(0).placed);
    const TVec2 at = PositionOf(*mView->GetPiece(0).sprite);
    // The centre of the 800 x 600 view is about 112 px from the piece's place at (300, 250), so
    // the piece stays loose.
    EXPECT_FLOAT_EQ(at.x, 400);
    EXPECT_FLOAT_EQ(at.y, 300);
}

TEST_F(TornPictureViewTest, PressesCountAsUsefulOnlyWhenTaken)
{
    ASSERT_TRUE(OpenTorn());
    MovePiece(0, 100, 100);
    MovePiece(1, 700, 500);
    // No piece lies at (400, 100), so this press counts as not useful. The next one lifts a piece
    // and counts as useful.
    mView->OnMouseDown(At(400, 100));
    PickUp(0);
    EXPECT_EQ(Key("RegularClicksNotUseful"), "1");
    EXPECT_EQ(Key("RegularClicksUseful"), "1");
    EXPECT_EQ(Key("minigame_idletime"), "0");
}

TEST_F(TornPictureViewTest, TheLastPieceShowsThePopupAndItsClosingWinsThePuzzle)
{
    // An early press doesn't cut the popup short: it closes 2000 ms after it appeared, as in 500 +
    // 1500 and 1900 + 100. Pressed at 3000 ms, it closes 500 ms later.
    const struct
    {
        int pressAfter; // ms the popup has been up
        int closesAfter; // ms after the press
    } cases[] = {{500, 1500}, {1900, 100}, {3000, 500}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pressAfter);
        ASSERT_TRUE(OpenTorn());
        ShowSkip();
        mView->UseHint();
        // One piece is still loose after the first hint, so neither the popup nor the hiding of
        // the skip button may happen yet.
        EXPECT_FALSE(mView->IsPopupShown());
        EXPECT_TRUE(Shown("skip"));
        mView->UseHint();
        ASSERT_TRUE(mView->IsCompleted());
        ASSERT_TRUE(mView->IsPopupShown());
        EXPECT_FALSE(Shown("skip"));
        ASSERT_TRUE(mView->GetPopup());
        EXPECT_EQ(mView->GetPopup()->GetLayer(), TornPictureView::kPopupLayer);
        EXPECT_EQ(mView->GetPopup()->GetButtonCount(), 1);
        Frames(c.pressAfter / 100, 100);
        // The press needn't hit the popup's button: a point in the corner arms the closing too.
        EXPECT_TRUE(mView->OnMouseDown(At(20, 20)));
        EXPECT_TRUE(mView->IsClosingArmed());
        // A second press goes to the popup and is not taken.
        EXPECT_FALSE(mView->OnMouseDown(At(20, 20)));
        // Stops one frame short of the closing time, so the next 100 ms frame has to be the one
        // that closes the popup.
        Frames(c.closesAfter / 100 - 1, 100);
        EXPECT_TRUE(mView->IsPopupShown());
        EXPECT_EQ(Key("minigame_won"), "0");
        Frames(1, 100);
        EXPECT_FALSE(mView->IsPopupShown());
        EXPECT_FALSE(mView->GetPopup());
        // The frame that closes the popup doesn't win yet. The state changes in the frame after
        // it, which is why the sounds are emptied in between.
        EXPECT_EQ(mView->GetState(), 0);
        Sounds();
        Frames(1, 100);
        EXPECT_EQ(mView->GetState(), 1);
        EXPECT_EQ(Key("minigame_won"), "1");
        ASSERT_TRUE(mView->GetBanner());
        EXPECT_EQ(mView->GetBanner()->GetLayer(), TornPictureView::kBannerLayer);
        EXPECT_TRUE(mView->GetBanner()->GetTexture()) << "baked";
        EXPECT_EQ(Count(Sounds(), "audio/sound/congratulation2.ogg"), 1);
        EXPECT_EQ(mView->GetFinishCountdown(), TornPictureView::kFinishDelay);
        // The finish delay is 1000 ms: nine frames of 100 ms aren't enough, the tenth finishes.
        Frames(9, 100);
        EXPECT_FALSE(mView->IsFinished());
        Frames(1, 100);
        EXPECT_TRUE(mView->IsFinished());
        // The banner grows over 1500 ms, so after the 1000 ms of the finish delay it is at about
        // 0.667 of its size.
        EXPECT_NEAR(PuzzleSupport::BannerScale(*mView->GetBanner()), 1000.0f / 1500.0f, 0.02f);
        // Presses do nothing now.
        EXPECT_FALSE(mView->OnMouseDown(At(300, 250)));
        Close(mLayer);
    }
}

TEST_F(TornPictureViewTest, AWonPuzzleIsRecordedAndTheFlowMovesOn)
{
    ASSERT_TRUE(OpenTorn());
    Complete();
    mView->OnMouseDown(At(20, 20));
    // 4000 ms cover the 2000 ms of the popup, the 1000 ms finish delay and the frames between the
    // stages.
    Frames(40, 100);
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/map.lua"});
    // The win is stored in the profile under the level's name. Pieces placed by hints count as
    // well.
    EXPECT_EQ(mProfile->GetInt("tpg_test01"), 1);
    EXPECT_EQ(Key("EndState"), "0");
}

TEST_F(TornPictureViewTest, TheHintPutsInTheFirstLoosePieceAndThenOnlyCounts)
{
    ASSERT_TRUE(OpenTorn());
    MovePiece(0, 100, 100);
    PickUp(0);
    PutDown(200, 400);
    Sounds();
    // The hint goes by list order and not by layer or position: piece 0 comes first, although it
    // was just put down elsewhere.
    mView->UseHint();
    EXPECT_TRUE(mView->GetPiece(0).placed);
    EXPECT_FALSE(mView->GetPiece(1).placed);
    EXPECT_EQ(Key("HintsUsed"), "1");
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"audio/sound/click_hint.ogg", "audio/sound/jigsawpiece_pickup.ogg",
                                                  "audio/sound/jigsawpiece_place.ogg"}));
    mView->UseHint();
    EXPECT_TRUE(mView->GetPiece(1).placed);
    Sounds();
    // No piece is loose any more. The hint is still counted and clicks, but there is no pickup or
    // place sound.
    mView->UseHint();
    EXPECT_EQ(mView->GetHintsUsed(), 3);
    EXPECT_EQ(Key("HintsUsed"), "3");
    EXPECT_EQ(Sounds(), std::vector<std::string>{"audio/sound/click_hint.ogg"});
}

TEST_F(TornPictureViewTest, ASkipPutsEveryPieceInAtOnceAndEndsQuietly)
{
    ASSERT_TRUE(OpenTorn());
    MovePiece(0, 100, 100);
    PickUp(0);
    SetKey("minigame_skip", "1");
    // The press is on the carried piece's own place and would normally snap it in. With the skip
    // pending it changes nothing, and the next frame does the placing.
    EXPECT_TRUE(mView->OnMouseDown(At(300, 250))) << "taken and ignored";
    EXPECT_EQ(mView->GetCarried(), 0);
    Frames(1, 16);
    EXPECT_TRUE(mView->GetPiece(0).placed);
    EXPECT_TRUE(mView->GetPiece(1).placed);
    EXPECT_TRUE(mView->IsPopupShown());
    EXPECT_TRUE(mView->OnMouseDown(At(20, 20)));
    // A skip still shows the popup and needs a press to close it. These 2000 ms bring it to its
    // closing time.
    Frames(20, 100);
    EXPECT_FALSE(mView->IsPopupShown());
    Sounds();
    Frames(1, 100);
    ASSERT_EQ(mView->GetState(), 1);
    EXPECT_EQ(mView->GetFinishCountdown(), TornPictureView::kSkippedFinishDelay);
    EXPECT_FALSE(mView->GetBanner()->GetTexture()) << "not baked";
    EXPECT_EQ(Count(Sounds(), "audio/sound/congratulation2.ogg"), 0);
    // The delay after a skip is 500 ms, half that of a win: four frames aren't enough, the fifth
    // finishes.
    Frames(4, 100);
    EXPECT_FALSE(mView->IsFinished());
    Frames(1, 100);
    EXPECT_TRUE(mView->IsFinished());
    // The controller hands on without recording a win.
    Frames(2, 100);
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/map.lua"});
    EXPECT_EQ(Key("minigame_skip"), "0");
    EXPECT_NE(mProfile->GetInt("tpg_test01"), 1);
}

TEST_F(TornPictureViewTest, ALevelWithoutPiecesFinishesAtOnce)
{
    // The first level names a piece but no folder, the second a folder but no objects. Both end up
    // with no pieces.
    for (const char* table : {"objects = { { type = 'item', whole = 'a', wholeX = 1, wholeY = 1 } }",
                              "folder = 'test/torn/'"})
    {
        SCOPED_TRACE(table);
        TWindow* view = OpenPuzzle("TornPictureGame", "TornPictureView", "tpg_test01", table);
        mView = static_cast<TornPictureView*>(view);
        EXPECT_EQ(mView->GetPieceCount(), 0);
        EXPECT_NE(Log().find("TornPictureView: the level has no pieces"), std::string::npos);
        // With nothing to place there is no popup to wait for: a single frame sets the win state
        // and the won key.
        Frames(1, 16);
        EXPECT_EQ(mView->GetState(), 1);
        EXPECT_EQ(Key("minigame_won"), "1");
        Close(mLayer);
    }
}

} // namespace
