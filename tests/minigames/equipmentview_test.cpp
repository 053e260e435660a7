// The assembly puzzle: carrying a part click to click, the strict fit test
// and the near radius with their messages, "tol", "require", picking through
// a placed part, the hint, leaving the window, the win, and the part list's
// bounds.
#include <gtest/gtest.h>

#include "game/framework/extendedtext.h"
#include "game/framework/feedback.h"
#include "game/framework/speechbubble.h"
#include "game/framework/widgetsupport.h"
#include "game/minigames/minigamefeedback.h"
#include "render/tanimatedsprite.h"
#include "tests/minigames/puzzlefixture.h"

namespace
{

// Parts A, B and C wait at x 100 and go in at x 400, 500 and 600; B needs A
// and C needs B when "chain" is set.
std::string Parts(bool chain, const std::string& firstExtra = "")
{
    // The same "require = 1" goes to B and to C, yet B comes to need part 0 and C part 1. The
    // value works as a switch that ties a part to the entry before it in the list, not as an
    // index.
    const std::string require = chain ? "require = 1, " : "";
    // The extra text lands inside the first part's braces, after a comma and before the closing
    // brace. It can be empty, because Lua accepts a trailing comma in a table, and several fields
    // must bring their own commas between them.
    return "parts = { { unready = 'test/eq/p', ready = 'test/eq/p', drag = 'test/eq/p', unreadyX = 100, "
           "unreadyY = 100, readyX = 400, readyY = 300, " +
           firstExtra + "}, { unready = 'test/eq/p', ready = 'test/eq/p', drag = 'test/eq/p', " + require +
           "unreadyX = 100, unreadyY = 200, readyX = 500, readyY = 300 }, "
           "{ unready = 'test/eq/p', ready = 'test/eq/p', drag = 'test/eq/p', " +
           require + "unreadyX = 100, unreadyY = 300, readyX = 600, readyY = 300 } }";
}

// Opens the assembly puzzle from a Lua table and plays it with presses at window coordinates. Each
// test must open a view before it uses the helpers, since they work on mView, which is null until
// then.
class EquipmentViewTest : public PuzzleViewTest
{
protected:
    void SetUp() override
    {
        PuzzleViewTest::SetUp();
        // At 40 px, parts that wait 100 px apart do not overlap, so a press at one start place
        // cannot reach its neighbour.
        PutPicture("eq/p", 40, 40);
        PutPicture("eq/big", 120, 120);
    }

    EquipmentView* OpenEquipment(const std::string& table)
    {
        TWindow* view = OpenPuzzle("EquipmentGame", "EquipmentView", "mag_test01", table);
        // The class is checked before the cast, so a script that builds another window gives null.
        // The expectation below only records that failure and does not stop the test, which is why
        // callers wrap the call in ASSERT_TRUE.
        mView = view && view->IsKindOf(EquipmentView::ClassId) ? static_cast<EquipmentView*>(view) : nullptr;
        EXPECT_TRUE(mView);
        return mView;
    }

    // A whole click, returning what the mouse-down returned. Releasing the button does not drop
    // the part: one Press picks it up and the next one puts it down. The move comes first so that
    // a carried part is already at the point when the button goes down.
    bool Press(float x, float y)
    {
        mView->OnMouseMove(At(x, y));
        const bool taken = mView->OnMouseDown(At(x, y));
        mView->OnMouseUp(At(x, y));
        return taken;
    }
    // Picks part i up at its start place and puts it down at the point.
    bool CarryTo(int index, float x, float y)
    {
        const TVec2 start = mView->GetPart(index)->GetStart();
        // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(Press(start.x, start.y));
        EXPECT_EQ(mView->GetCarried(), index);
        return Press(x, y);
    }
    // The overlay's message text, empty while no message was shown.
    std::string Message()
    {
        const std::shared_ptr<SpeechBubble>& bubble = mView->GetFeedback()->GetMessageBubble();
        return bubble ? bubble->GetText().CStr() : std::string();
    }
    std::string Text(const char* label) { return GameText(label).CStr(); }

    EquipmentView* mView = nullptr;
};

TEST_F(EquipmentViewTest, APartFitsOnlyStrictlyWithinItsRadiusAndSaysWhenItIsNotEvenNear)
{
    // The offsets run along y only, so each one is the drop's distance from the place. Both limits
    // are strict: 19.9 fits and 20 does not; 63.9 still counts as near and stays silent, while 64
    // brings the "nofit" message.
    const struct
    {
        float offset;
        bool fits;
        const char* message; // null: none
    } cases[] = {{0, true, "tutorial_equipment_fit"}, {19.9f, true, "tutorial_equipment_fit"},
                 {20, false, nullptr},                {30, false, nullptr},
                 {63.9f, false, nullptr},             {64, false, "tutorial_equipment_nofit"},
                 {70, false, "tutorial_equipment_nofit"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offset);
        ASSERT_TRUE(OpenEquipment(Parts(false)));
        // A near miss must leave the overlay as it was, so the text shown at opening is kept for
        // comparison.
        const std::string before = Message();
        ASSERT_TRUE(Press(100, 100));
        EXPECT_EQ(mView->GetPart(0)->GetState(), EquipmentPart::kCarried);
        EXPECT_EQ(mView->GetPart(0)->GetLayer(), EquipmentView::kCarriedLayer);
        // Discards the sounds so far, so that the checks below see only the sound of the drop.
        Sounds();
        EXPECT_EQ(Press(400, 300 + c.offset), c.fits);
        const EquipmentPart& part = *mView->GetPart(0);
        EXPECT_EQ(mView->GetCarried(), -1);
        EXPECT_EQ(part.GetLayer(), 1);
        if (c.fits)
        {
            EXPECT_EQ(part.GetState(), EquipmentPart::kPlaced);
            EXPECT_FLOAT_EQ(part.GetPosition().y, 300);
            EXPECT_TRUE(mView->GetSparkle()->IsVisible());
            // The sparkle's own matrix holds 100 less than the part's place on both axes: 400 -
            // 100 = 300 and 300 - 100 = 200.
            EXPECT_FLOAT_EQ(mView->GetSparkle()->GetSpec().mMatrix[2].x, 300);
            EXPECT_FLOAT_EQ(mView->GetSparkle()->GetSpec().mMatrix[2].y, 200);
            EXPECT_EQ(Sounds(), std::vector<std::string>{"audio/sound/machinepiece_place.ogg"});
        }
        else
        {
            EXPECT_EQ(part.GetState(), EquipmentPart::kWaiting);
            EXPECT_FLOAT_EQ(part.GetPosition().x, 100);
            EXPECT_FLOAT_EQ(part.GetPosition().y, 100);
            EXPECT_EQ(Sounds(), std::vector<std::string>{"audio/sound/machinepiece_reset.ogg"});
        }
        EXPECT_EQ(Message(), c.message ? Text(c.message) : before);
        // Picking the part up counts as one useful click. Only a drop that fits adds the second.
        EXPECT_EQ(Key("RegularClicksUseful"), c.fits ? "2" : "1");
        Close(mLayer);
    }
}

TEST_F(EquipmentViewTest, TolSetsTheFitRadiusAndTheNearRadius44PxWider)
{
    const struct
    {
        const char* tol;
        float fit;
        float near;
    } cases[] = {{"tol = 10", 10, 54}, {"tol = 0", 20, 64}, {"tol = -5", 20, 64}, {"", 20, 64}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tol);
        // The separating comma is added only when there is a field to separate; an empty entry
        // leaves "tol" out of the table altogether.
        ASSERT_TRUE(OpenEquipment(Parts(false, std::string(c.tol) + (c.tol[0] ? ", " : ""))));
        // The part keeps its radii squared: tol 10 gives 100 and 54 * 54 = 2916. Zero and negative
        // values fall back to the default of 20, the same as no "tol" at all.
        EXPECT_FLOAT_EQ(mView->GetPart(0)->GetFitRadiusSquared(), c.fit * c.fit);
        EXPECT_FLOAT_EQ(mView->GetPart(0)->GetNearRadiusSquared(), c.near * c.near);
        Close(mLayer);
    }
    ASSERT_TRUE(OpenEquipment(Parts(false, "tol = 10, ")));
    // At 310 the squared distance is 100, which is not below 100, so the part goes back. At 309 it
    // is 81 and the part fits.
    EXPECT_FALSE(CarryTo(0, 400, 310));
    EXPECT_EQ(mView->GetPart(0)->GetState(), EquipmentPart::kWaiting);
    EXPECT_TRUE(CarryTo(0, 400, 309));
    EXPECT_EQ(mView->GetPart(0)->GetState(), EquipmentPart::kPlaced);
}

TEST_F(EquipmentViewTest, APartThatNeedsAnotherGoesBackUntilThatOneIsIn)
{
    ASSERT_TRUE(OpenEquipment(Parts(true, "require = 1, ")));
    // "require" is set on the first entry too, but there is no part before it to wait for, so it
    // is ignored.
    EXPECT_EQ(mView->GetPart(0)->GetRequiredPart(), -1) << "the first part needs none";
    EXPECT_EQ(mView->GetPart(1)->GetRequiredPart(), 0);
    EXPECT_EQ(mView->GetPart(2)->GetRequiredPart(), 1);
    Sounds();
    // The press returns true although the part goes back: the drop was on its place and only the
    // missing part A refused it. The return value alone therefore does not prove a placement, and
    // the state is checked as well.
    EXPECT_TRUE(CarryTo(1, 500, 300));
    EXPECT_EQ(mView->GetPart(1)->GetState(), EquipmentPart::kWaiting);
    EXPECT_FLOAT_EQ(mView->GetPart(1)->GetPosition().y, 200);
    EXPECT_EQ(Message(), Text("tutorial_equipment_needanother"));
    EXPECT_EQ(Count(Sounds(), "audio/sound/machinepiece_reset.ogg"), 1);
    EXPECT_TRUE(CarryTo(0, 400, 300));
    EXPECT_TRUE(CarryTo(1, 500, 300));
    EXPECT_EQ(mView->GetPart(1)->GetState(), EquipmentPart::kPlaced);
}

TEST_F(EquipmentViewTest, APressOnAPlacedPartPicksUpTheWaitingPartBeneath)
{
    // B's place covers A's start place; B lies above A.
    ASSERT_TRUE(OpenEquipment(
        "parts = { { unready = 'test/eq/p', ready = 'test/eq/p', drag = 'test/eq/p', unreadyX = 100, "
        "unreadyY = 100, readyX = 400, readyY = 300 }, { unready = 'test/eq/p', ready = 'test/eq/big', "
        "drag = 'test/eq/p', unreadyX = 100, unreadyY = 300, readyX = 110, readyY = 100 } }"));
    // B has to go in first, while A is still waiting, so that its 120 px picture lies over A's
    // start place at the press below.
    ASSERT_TRUE(CarryTo(1, 110, 100));
    ASSERT_EQ(mView->GetPart(1)->GetState(), EquipmentPart::kPlaced);
    EXPECT_TRUE(Press(100, 100));
    EXPECT_EQ(mView->GetCarried(), 0);
}

TEST_F(EquipmentViewTest, TheHintPlacesTheLastPartThatCanGoIn)
{
    ASSERT_TRUE(OpenEquipment(Parts(true)));
    Sounds();
    // Seen from the end of the list, C waits for B and B waits for A, so A is the only part that
    // can go in.
    mView->UseHint();
    EXPECT_EQ(mView->GetPart(0)->GetState(), EquipmentPart::kPlaced);
    EXPECT_EQ(mView->GetPart(1)->GetState(), EquipmentPart::kWaiting);
    EXPECT_EQ(mView->GetPart(2)->GetState(), EquipmentPart::kWaiting);
    EXPECT_EQ(Key("HintsUsed"), "1");
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"audio/sound/click_hint.ogg", "audio/sound/machinepiece_place.ogg"}));
    EXPECT_EQ(Message(), Text("tutorial_equipment_fit"));
    EXPECT_EQ(mView->GetCarried(), -1);
    EXPECT_EQ(mView->GetPart(0)->GetLayer(), 1);
    mView->UseHint();
    EXPECT_EQ(mView->GetPart(1)->GetState(), EquipmentPart::kPlaced);
    EXPECT_EQ(mView->GetPart(2)->GetState(), EquipmentPart::kWaiting);

    // Without requirements the last part of the list goes first.
    Close(mLayer);
    ASSERT_TRUE(OpenEquipment(Parts(false)));
    mView->UseHint();
    EXPECT_EQ(mView->GetPart(2)->GetState(), EquipmentPart::kPlaced);
    EXPECT_EQ(mView->GetPart(0)->GetState(), EquipmentPart::kWaiting);
}

TEST_F(EquipmentViewTest, LeavingTheWindowWhileCarryingSendsThePartBack)
{
    ASSERT_TRUE(OpenEquipment(Parts(false)));
    // With nothing in hand there is nothing to send back, and the event is not taken.
    EXPECT_FALSE(mView->OnMouseLeave());
    ASSERT_TRUE(Press(100, 200));
    mView->OnMouseMove(At(350, 250));
    EXPECT_FLOAT_EQ(mView->GetPart(1)->GetPosition().x, 350);
    EXPECT_TRUE(mView->OnMouseLeave());
    EXPECT_EQ(mView->GetCarried(), -1);
    EXPECT_EQ(mView->GetPart(1)->GetState(), EquipmentPart::kWaiting);
    EXPECT_EQ(mView->GetPart(1)->GetLayer(), 1);
    EXPECT_FLOAT_EQ(mView->GetPart(1)->GetPosition().x, 100);
    EXPECT_FLOAT_EQ(mView->GetPart(1)->GetPosition().y, 200);
}

TEST_F(EquipmentViewTest, EveryPartInWinsAndTheControllerMovesOnASecondLater)
{
    ASSERT_TRUE(OpenEquipment(Parts(false) + ", note = 'win_game_congratulations'"));
    ASSERT_TRUE(mView->GetNote());
    EXPECT_EQ(mView->GetNote()->GetLayer(), 5);
    ShowSkip();
    EXPECT_TRUE(CarryTo(0, 400, 300));
    EXPECT_TRUE(CarryTo(1, 500, 300));
    Frames(1, 16);
    // Two of three parts are in, and an update has run without a win.
    EXPECT_FALSE(mView->IsWon());
    EXPECT_TRUE(CarryTo(2, 600, 300));
    // Emptied after the last drop, so the congratulation counted below can only come from the
    // update that finds the win.
    Sounds();
    Frames(1, 16);
    ASSERT_TRUE(mView->IsWon());
    EXPECT_FALSE(Shown("skip"));
    ASSERT_TRUE(mView->GetBanner());
    EXPECT_TRUE(mView->GetBanner()->GetTexture()) << "baked";
    EXPECT_EQ(Count(Sounds(), "audio/sound/congratulation2.ogg"), 1);
    // After the win a press on the board is refused and counted as not useful.
    EXPECT_FALSE(mView->OnMouseDown(At(100, 100)));
    EXPECT_EQ(Key("RegularClicksNotUseful"), "1");
    // 900 ms after the win the level still stands. Three more frames bring it to 1200 ms, past the
    // second the controller waits.
    Frames(9, 100);
    EXPECT_TRUE(mChanger.mScripts.empty());
    Frames(3, 100);
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/map.lua"});
    EXPECT_EQ(mProfile->GetInt("mag_test01"), 1);
    EXPECT_EQ(Key("minigame_won"), "1");
}

TEST_F(EquipmentViewTest, AWinJustBeforeTheSkipDelayOffersNoSkipDuringTheBanner)
{
    ASSERT_TRUE(OpenEquipment(Parts(false)));
    PlayUntil(9500);
    EXPECT_TRUE(CarryTo(0, 400, 300));
    EXPECT_TRUE(CarryTo(1, 500, 300));
    EXPECT_TRUE(CarryTo(2, 600, 300));
    Frames(1, 16);
    ASSERT_TRUE(mView->IsWon());
    ExpectNoSkipPastItsDelay("EquipmentGameOnBtnSkipClick");
    Frames(6, 100);
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/map.lua"});
    // The level ended through its win, so the profile must not count it as skipped.
    EXPECT_EQ(mProfile->GetPuzzlesSkipped(), 0);
}

TEST_F(EquipmentViewTest, AnEmptyPartListWinsAtTheFirstUpdate)
{
    ASSERT_TRUE(OpenEquipment("parts = { }"));
    // With no parts nothing is left to place, but the win is found in the update and not while the
    // window opens.
    EXPECT_FALSE(mView->IsWon());
    Frames(1, 16);
    EXPECT_TRUE(mView->IsWon());
}

TEST_F(EquipmentViewTest, OnlyTheFirstTwentyPartsAreUsed)
{
    std::string parts;
    // The start x numbers the entries from 10, so part 19 at x 29 shows that the first twenty were
    // kept in their order.
    for (int i = 0; i < 23; ++i)
        parts += "{ unready = 'test/eq/p', unreadyX = " + std::to_string(10 + i) + " }, ";
    ASSERT_TRUE(OpenEquipment("parts = { " + parts + "}"));
    EXPECT_EQ(mView->GetPartCount(), EquipmentView::kMaxParts);
    EXPECT_FLOAT_EQ(mView->GetPart(19)->GetStart().x, 29);
    EXPECT_NE(Log().find("mag_test01: \"parts\" lists 23 entries; only the first 20 are read"),
              std::string::npos)
        << Log();
}

TEST_F(EquipmentViewTest, TheOverlayPlayTimeRunsAtTwiceTheFrameTime)
{
    ASSERT_TRUE(OpenEquipment(Parts(false)));
    // Only the difference is compared, so time that passed while the puzzle opened does not
    // matter: 10 frames of 100 ms add 2000.
    const int before = mView->GetFeedback()->GetPlayTime();
    Frames(10, 100);
    EXPECT_EQ(mView->GetFeedback()->GetPlayTime() - before, 2000);
}

} // namespace
