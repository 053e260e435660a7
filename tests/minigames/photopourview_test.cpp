// The darkroom's pH-balance puzzle on the sample pictures: the tank's pH
// kept within 0..14 and its glide, colour and indicator; the bottle's pour
// and the label's text; the shuffled board of at most five bottles, the
// exact pH 7 win, pouring, the alternating pour sounds, labels stuck and
// moved, two bottles of one amount and the hint.
#include <set>

#include <gtest/gtest.h>

#include "game/framework/extendedtext.h"
#include "game/framework/widgetsupport.h"
#include "game/minigames/photopoursprites.h"
#include "game/minigames/photopourview.h"
#include "tests/minigames/puzzlefixture.h"
#include "ui/ttextsprite.h"

namespace
{

class PhotoPourTest : public PuzzleViewTest
{
protected:
    void SetUp() override
    {
        PuzzleViewTest::SetUp();
        mManager->RegisterWindowType("PhotoPourView", &PhotoPourView::Create);
    }

    PhotoPourView* OpenPour(const std::string& table)
    {
        TWindow* view =
            OpenPuzzle("PhotoPourGame", "PhotoPourView", "pd1_test01", "tutorialid = -1, " + table);
        mView = view && view->IsKindOf(PhotoPourView::ClassId) ? static_cast<PhotoPourView*>(view) : nullptr;
        EXPECT_TRUE(mView);
        return mView;
    }

    // A click where the player sees it: the pointer comes, then the press.
    bool Click(const TVec2& at)
    {
        mView->OnMouseMove(At(at.x, at.y));
        const bool taken = mView->OnMouseDown(At(at.x, at.y));
        mView->OnMouseUp(At(at.x, at.y));
        return taken;
    }
    // A bottle's body, above where a label sits on it.
    TVec2 BottleAt(int index) { return PositionOf(*mView->GetBottle(index)) + TVec2(0, -20); }
    TVec2 Tank() { return TVec2(PhotoPourView::kCanisterX, PhotoPourView::kCanisterY); }
    void Pour(int index)
    {
        ASSERT_TRUE(Click(BottleAt(index)));
        ASSERT_EQ(mView->GetBottle(index)->GetState(), PhotoPourBottle::kHeld);
        ASSERT_TRUE(Click(Tank()));
    }
    // The bottle whose label the label is, or -1 when it is on none.
    int Owner(int label)
    {
        int owner = -1;
        for (int b = 0; b < mView->GetBottleCount(); ++b)
            if (mView->GetBottle(b)->GetLabel() == mView->GetLabel(label))
            {
                EXPECT_EQ(owner, -1) << "label " << label << " has two owners";
                owner = b;
            }
        return owner;
    }

    PhotoPourView* mView = nullptr;
};

TEST_F(PhotoPourTest, TheTanksTargetStaysWithinTheScale)
{
    auto canister = PhotoPourCanister::Create(0);
    struct Case
    {
        int start;
        int add;
        int target;
    };
    for (const Case& c : {Case{12, 5, 14}, Case{12, -20, 0}, Case{2, -5, 0}, Case{4, 3, 7}})
    {
        canister->SetPh(c.start);
        canister->AddPh(c.add);
        EXPECT_EQ(canister->GetTargetPh(), c.target) << c.start << " " << c.add;
        EXPECT_EQ(canister->GetShownPh(), static_cast<float>(c.start)) << "the shown pH glides";
    }
}

TEST_F(PhotoPourTest, FromFourToTenTheDisplayGlidesThreeSecondsThroughTheColours)
{
    auto canister = PhotoPourCanister::Create(0);
    canister->SetPh(4);
    EXPECT_EQ(canister->GetValueText()->GetText(), GameText("photo_pour_ph") + " 4");
    canister->AddPh(6);
    std::set<std::string> texts;
    bool redToGreen = false;
    bool greenToBlue = false;
    for (int ms = 100; ms <= 2900; ms += 100)
    {
        Frame(100);
        canister->Update();
        texts.insert(canister->GetValueText()->GetText().CStr());
        const TVec4 colour = canister->GetValueText()->GetColor();
        const float ph = canister->GetShownPh();
        if (ph > 5.0f && ph < 6.0f)
            redToGreen =
                redToGreen || (colour.x > 0.0f && colour.x < 1.0f && colour.y > 0.0f && colour.y < 1.0f);
        if (ph > 8.0f && ph < 9.0f)
            greenToBlue =
                greenToBlue || (colour.y > 0.0f && colour.y < 1.0f && colour.z > 0.0f && colour.z < 1.0f);
        if (ph < 5.0f)
        {
            EXPECT_EQ(colour.x, 1.0f) << ph;
        }
    }
    EXPECT_LT(canister->GetShownPh(), 10.0f) << "not yet after 2900 ms";
    Frame(100);
    canister->Update();
    EXPECT_EQ(canister->GetShownPh(), 10.0f);
    EXPECT_TRUE(redToGreen);
    EXPECT_TRUE(greenToBlue);
    for (int ph = 4; ph <= 9; ++ph)
        EXPECT_EQ(texts.count((GameText("photo_pour_ph") + TString::Format(" %d", ph)).CStr()), 1u) << ph;
    EXPECT_EQ(canister->GetValueText()->GetColor().z, 1.0f);
    EXPECT_NEAR(PositionOf(*canister->GetMovingIndicator()).x, 10.0f * 230.0f / 14.0f - 101.0f, 0.01f);
    EXPECT_NEAR(PositionOf(*canister->GetMovingIndicator()).x, 63.29f, 0.01f);
}

TEST_F(PhotoPourTest, APouredBottleTiltsOverTheTankThenReturnsUnderThePointer)
{
    auto bottle = PhotoPourBottle::Create(0, TVec2(500, 300));
    bottle->OnMouseMove(TVec2(500, 300));
    ASSERT_EQ(bottle->GetState(), PhotoPourBottle::kHighlighted);
    ASSERT_TRUE(bottle->OnMouseDown(TVec2(500, 300)));
    ASSERT_EQ(bottle->GetState(), PhotoPourBottle::kHeld);
    bottle->OnMouseMove(TVec2(250, 320));
    bottle->SetState(PhotoPourBottle::kPouring);
    EXPECT_EQ(PositionOf(*bottle), TVec2(300, 60));
    EXPECT_NEAR(bottle->GetSpec().mMatrix[0].y, std::sin(-1.9547688f), 1e-4f);
    for (int i = 0; i < 14; ++i)
    {
        Frame(100);
        bottle->Update();
    }
    EXPECT_EQ(bottle->GetState(), PhotoPourBottle::kPouring);
    Frame(100);
    bottle->Update();
    EXPECT_EQ(bottle->GetState(), PhotoPourBottle::kHeld);
    EXPECT_EQ(PositionOf(*bottle), TVec2(250, 320));
    EXPECT_EQ(bottle->GetSpec().mMatrix[0].y, 0.0f) << "upright again";
}

// A held bottle hangs its glass above the pointer: a label stuck on it goes
// along, and comes back to its place when the bottle is put home.
TEST_F(PhotoPourTest, AStuckLabelStaysOnTheGlassOfAHeldBottle)
{
    auto bottle = PhotoPourBottle::Create(0, TVec2(500, 300));
    auto label = PhotoPourLabel::Create(0, 0, TVec2(761, 73));
    label->SetState(PhotoPourLabel::kStuck);
    bottle->AddChild(label);
    bottle->SetLabel(label);
    EXPECT_EQ(PositionOf(*label), TVec2(PhotoPourLabel::kStuckX, PhotoPourLabel::kStuckY));
    bottle->OnMouseMove(TVec2(500, 300));
    ASSERT_TRUE(bottle->OnMouseDown(TVec2(500, 300)));
    ASSERT_EQ(bottle->GetState(), PhotoPourBottle::kHeld);
    const float glass = PositionOf(*bottle->GetPicture()).y;
    ASSERT_LT(glass, 0.0f);
    EXPECT_EQ(PositionOf(*label), TVec2(PhotoPourLabel::kStuckX, PhotoPourLabel::kStuckY + glass));
    bottle->SetState(PhotoPourBottle::kAtHome);
    EXPECT_EQ(PositionOf(*label), TVec2(PhotoPourLabel::kStuckX, PhotoPourLabel::kStuckY));
}

TEST_F(PhotoPourTest, LabelsPrintTheSignedAmountAndAnswerTheirClassOnly)
{
    auto label = PhotoPourLabel::Create(0, 0, TVec2(761, 73));
    for (const auto& [amount, text] : {std::pair<int, const char*>{3, "+3"}, {0, "0"}, {-2, "-2"}})
    {
        label->SetAmount(amount);
        EXPECT_EQ(label->GetText()->GetText(), TString(text));
    }
    auto bottle = PhotoPourBottle::Create(0, TVec2(0, 0));
    auto canister = PhotoPourCanister::Create(0);
    EXPECT_FALSE(label->IsKindOf(PhotoPourBottle::ClassId));
    EXPECT_FALSE(bottle->IsKindOf(PhotoPourCanister::ClassId));
    EXPECT_FALSE(canister->IsKindOf(PhotoPourLabel::ClassId));
    EXPECT_TRUE(canister->IsKindOf(TSprite::ClassId));
    EXPECT_STREQ(label->GetClassName(), "PhotoPourLabel");
    EXPECT_STREQ(bottle->GetClassName(), "PhotoPourBottle");
    EXPECT_STREQ(canister->GetClassName(), "PhotoPourCanister");
}

TEST_F(PhotoPourTest, SevenEntriesMakeFiveShuffledBottlesAndFiveLabelsInBottleOrder)
{
    ASSERT_TRUE(OpenPour("initialvalue = 1, bottles = { 1, -2, 3, -4, 5, 6, 7 }"));
    ASSERT_EQ(mView->GetBottleCount(), 5);
    std::set<std::pair<float, float>> cells;
    for (int i = 0; i < 5; ++i)
    {
        const TVec2 at = PositionOf(*mView->GetBottle(i));
        cells.insert({at.x, at.y});
        EXPECT_EQ(mView->GetBottle(i)->GetAmount(), (i % 2 ? -1 : 1) * (i + 1));
        EXPECT_EQ(mView->GetLabel(i)->GetAmount(), mView->GetBottle(i)->GetAmount());
        EXPECT_EQ(PositionOf(*mView->GetLabel(i)), TVec2(761, static_cast<float>(73 + 40 * i)));
        EXPECT_EQ(mView->GetLabel(i)->GetText()->GetColor().z, i % 2 ? 0.0f : 1.0f) << "blue when positive";
    }
    // Cells 0..4: three in the first row, two in the second.
    EXPECT_EQ(cells, (std::set<std::pair<float, float>>{
                         {465, 210}, {568, 210}, {671, 210}, {465, 380}, {568, 380}}));
}

TEST_F(PhotoPourTest, AStartAtSevenWinsOnTheFirstFrame)
{
    ASSERT_TRUE(OpenPour("initialvalue = 7, bottles = { 2 }"));
    Sounds();
    Frames(1, 16);
    EXPECT_EQ(mView->GetState(), 1);
    EXPECT_EQ(Key("photopour_won"), "1");
    ASSERT_TRUE(mView->GetBanner());
    EXPECT_EQ(mView->GetBanner()->GetLayer(), PhotoPourView::kBannerLayer);
    EXPECT_EQ(Count(Sounds(), "audio/sound/congratulation2.ogg"), 1);
    Frames(62, 16);
    EXPECT_FALSE(mView->IsFinished());
    Frames(1, 16);
    EXPECT_TRUE(mView->IsFinished());
}

// The pour that brings the tank to pH 7 wins the puzzle at once, while the
// display still glides there (1.5 s for +3, as long as the pour; 2.5 s for
// +5, longer): from that pour on the view takes no press, so no second pour
// can unbalance the tank, and the win shows on the frame the display lands.
// A pour that goes past 7 wins nothing: the tank is poured back from there.
TEST_F(PhotoPourTest, ThePourThatBalancesTheTankWinsItAndNoLaterPressUnbalancesIt)
{
    const struct
    {
        const char* what;
        const char* level;
        int pastSeven;   // the bottle poured first, which takes the tank past 7; -1 for none
        int balancing;   // the bottle whose pour brings the tank to 7
        int glideFrames; // of 100 ms
    } cases[] = {{"+3 at pH 4", "initialvalue = 4, bottles = { -5, 3 }", -1, 1, 15},
                 {"+5 at pH 2", "initialvalue = 2, bottles = { -5, 5 }", -1, 1, 25},
                 {"+5 at pH 4, then -2 at pH 9", "initialvalue = 4, bottles = { -2, 5 }", 1, 0, 10}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetKey("photopour_won", "0");
        ASSERT_TRUE(OpenPour(c.level));
        Frames(1, 16);
        Sounds();
        EXPECT_EQ(mView->GetViewOutcome(), MiniGameView::Outcome::kOpen);
        int pours = 0;
        if (c.pastSeven >= 0)
        {
            Pour(c.pastSeven);
            ++pours;
            EXPECT_EQ(mView->GetCanister()->GetTargetPh(), 9);
            EXPECT_EQ(mView->GetViewOutcome(), MiniGameView::Outcome::kOpen);
            // The display glides through 7 on its way to 9, and stays open:
            // in frames of 250 ms (a slow machine's), whose steps of 0.5 stand
            // on 7.0 exactly for a frame.
            Frames(12, 250);
            EXPECT_EQ(mView->GetCanister()->GetShownPh(), 9.0f);
            EXPECT_EQ(mView->GetState(), 0);
            EXPECT_NE(Key("photopour_won"), "1");
            EXPECT_EQ(mView->GetViewOutcome(), MiniGameView::Outcome::kOpen);
            // The poured bottle is held again: a press beside the tank puts
            // it down.
            EXPECT_TRUE(Click(BottleAt(c.balancing)));
        }
        const int other = 1 - c.balancing;
        Pour(c.balancing);
        ++pours;
        EXPECT_EQ(mView->GetCanister()->GetState(), PhotoPourCanister::kPouring);
        EXPECT_EQ(mView->GetBottle(c.balancing)->GetState(), PhotoPourBottle::kPouring);
        EXPECT_EQ(mView->GetCanister()->GetTargetPh(), 7);
        EXPECT_EQ(Key("NumPours"), std::to_string(pours));
        EXPECT_EQ(mView->GetViewOutcome(), MiniGameView::Outcome::kWon);
        EXPECT_EQ(mView->GetState(), 0);
        // While the tank pours, and in the last frame before the display
        // lands (the +5's pour over by then): neither the tank nor the other
        // bottle takes a press.
        EXPECT_FALSE(Click(Tank()));
        Frames(c.glideFrames - 1, 100);
        EXPECT_EQ(mView->GetState(), 0);
        EXPECT_NE(mView->GetCanister()->GetShownPh(), 7.0f);
        EXPECT_FALSE(Click(BottleAt(other)));
        EXPECT_FALSE(Click(Tank()));
        EXPECT_EQ(mView->GetCanister()->GetTargetPh(), 7);
        EXPECT_EQ(Key("NumPours"), std::to_string(pours));
        Frames(1, 100);
        EXPECT_EQ(mView->GetCanister()->GetShownPh(), 7.0f);
        EXPECT_EQ(mView->GetState(), 1);
        EXPECT_EQ(Key("photopour_won"), "1");
        EXPECT_EQ(mView->GetViewOutcome(), MiniGameView::Outcome::kWon);
        Close(mLayer);
    }
}

TEST_F(PhotoPourTest, AWinJustBeforeTheSkipDelayOffersNoSkipDuringTheBanner)
{
    ASSERT_TRUE(OpenPour("initialvalue = 4, bottles = { -5, 3 }"));
    PlayUntil(8000);
    Pour(1);
    for (int i = 0; i < 20 && mView->GetState() == 0; ++i)
        Frames(1, 100);
    ASSERT_EQ(mView->GetState(), 1);
    ExpectNoSkipPastItsDelay("PhotoPourGameOnBtnSkipClick");
    Frames(6, 100);
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/map.lua"});
    EXPECT_EQ(mProfile->GetPuzzlesSkipped(), 0);
}

TEST_F(PhotoPourTest, TheTankFallsNoLowerThanZeroAndThePourSoundsAlternate)
{
    ASSERT_TRUE(OpenPour("initialvalue = 2, bottles = { -5 }"));
    Sounds();
    Pour(0);
    EXPECT_EQ(mView->GetCanister()->GetTargetPh(), 0);
    Frames(16, 100);
    EXPECT_EQ(mView->GetBottle(0)->GetState(), PhotoPourBottle::kHeld) << "back under the pointer";
    EXPECT_EQ(mView->GetCanister()->GetState(), PhotoPourCanister::kHighlighted);
    // Put back with a press off the tank.
    Click(PositionOf(*mView->GetBottle(0)) + TVec2(-150, 0));
    EXPECT_EQ(mView->GetBottle(0)->GetState(), PhotoPourBottle::kAtHome);
    EXPECT_EQ(mView->GetCanister()->GetState(), PhotoPourCanister::kNormal);
    // A press on the tank with no bottle in hand only sounds.
    Click(Tank());
    EXPECT_EQ(Key("NumPours"), "1");
    Pour(0);
    std::vector<std::string> pours;
    for (const std::string& s : Sounds())
        if (s.find("pourchemical") != std::string::npos)
            pours.push_back(s);
    EXPECT_EQ(pours,
              (std::vector<std::string>{"audio/sound/pourchemical2.ogg", "audio/sound/pourchemical1.ogg",
                                        "audio/sound/pourchemical2.ogg"}));
    EXPECT_EQ(Key("NumPours"), "2");
}

TEST_F(PhotoPourTest, AStuckLabelIsSentHomeByTheNextOneAndALabelCarriedSticksOnce)
{
    ASSERT_TRUE(OpenPour("initialvalue = 1, bottles = { 2, -3 }, labeled = { 0, 5, -1 }"));
    EXPECT_EQ(Owner(0), 0);
    EXPECT_EQ(Owner(1), -1);
    EXPECT_EQ(mView->GetLabel(0)->GetState(), PhotoPourLabel::kStuck);
    // Label 1 carried onto bottle 0.
    ASSERT_TRUE(Click(PositionOf(*mView->GetLabel(1))));
    ASSERT_EQ(mView->GetLabel(1)->GetState(), PhotoPourLabel::kDragged);
    EXPECT_EQ(mView->GetLabel(1)->GetLayer(), PhotoPourView::kRaisedLayer);
    Sounds();
    ASSERT_TRUE(Click(BottleAt(0)));
    EXPECT_EQ(Count(Sounds(), "audio/sound/sticklabel.ogg"), 1);
    EXPECT_EQ(Owner(1), 0);
    EXPECT_EQ(Owner(0), -1);
    EXPECT_EQ(mView->GetLabel(0)->GetState(), PhotoPourLabel::kAtHome);
    EXPECT_EQ(mView->GetLabel(0)->GetParent(), mView->GetRoot().get());
    EXPECT_EQ(PositionOf(*mView->GetLabel(0)), TVec2(761, 73));
    EXPECT_EQ(mView->GetLabel(1)->GetParent(), mView->GetBottle(0).get());
    // Peeled off again and dropped where no bottle is: home.
    ASSERT_TRUE(Click(PositionOf(*mView->GetBottle(0)) + TVec2(0, 20)));
    ASSERT_EQ(mView->GetLabel(1)->GetState(), PhotoPourLabel::kDragged);
    EXPECT_EQ(Owner(1), -1);
    Click(TVec2(60, 200));
    EXPECT_EQ(mView->GetLabel(1)->GetState(), PhotoPourLabel::kAtHome);
    EXPECT_EQ(mView->GetLabel(1)->GetLayer(), 0);
}

TEST_F(PhotoPourTest, TwoBottlesOfOneAmountArePreLabelledOneLabelEach)
{
    ASSERT_TRUE(OpenPour("initialvalue = 1, bottles = { 2, 2, 4 }, labeled = { 0, 1 }"));
    EXPECT_EQ(Owner(0), 0);
    EXPECT_EQ(Owner(1), 1);
    EXPECT_EQ(Owner(2), -1);
    EXPECT_EQ(mView->GetLabel(0)->GetParent(), mView->GetBottle(0).get());
    EXPECT_EQ(mView->GetLabel(1)->GetParent(), mView->GetBottle(1).get());
    // A bottle listed twice keeps its label; the other gets the second one.
    ASSERT_TRUE(OpenPour("initialvalue = 1, bottles = { 2, 2, 4 }, labeled = { 1, 1, 0 }"));
    EXPECT_EQ(Owner(0), 1);
    EXPECT_EQ(Owner(1), 0);
    // Peeling one never leaves a stale owner behind.
    ASSERT_TRUE(Click(PositionOf(*mView->GetBottle(1)) + TVec2(0, 20)));
    EXPECT_EQ(Owner(0), -1);
    EXPECT_EQ(mView->GetBottle(1)->GetLabel(), nullptr);
    EXPECT_EQ(mView->GetLabel(0)->GetParent(), mView->GetRoot().get());
}

TEST_F(PhotoPourTest, EveryHintLabelsABottleThatHadNoRightLabel)
{
    struct Case
    {
        const char* table;
        int rightAtStart;
    };
    const Case cases[] = {
        {"bottles = { 2, 2, -1 }", 0},
        {"bottles = { 2, 2, 2 }", 0},
        {"bottles = { 3, -3, 3, -3, 3 }", 0},
        {"bottles = { 2, 2, -1 }, labeled = { 1 }", 1},
        {"bottles = { -1, 2, 2 }, labeled = { 2 }", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.table);
        ASSERT_TRUE(OpenPour(std::string("initialvalue = 1, ") + c.table));
        auto right = [this]
        {
            int n = 0;
            for (int b = 0; b < mView->GetBottleCount(); ++b)
                if (mView->GetBottle(b)->GetLabel() &&
                    mView->GetBottle(b)->GetLabel()->GetAmount() == mView->GetBottle(b)->GetAmount())
                    ++n;
            for (int l = 0; l < mView->GetBottleCount(); ++l)
                Owner(l); // fails on a label with two owners
            return n;
        };
        ASSERT_EQ(right(), c.rightAtStart);
        const int bottles = mView->GetBottleCount();
        for (int hint = 1; hint <= bottles - c.rightAtStart; ++hint)
        {
            mView->UseHint();
            EXPECT_EQ(right(), c.rightAtStart + hint) << "hint " << hint;
        }
        // Every bottle is labelled right: one more hint changes nothing.
        mView->UseHint();
        EXPECT_EQ(right(), bottles);
    }
}

TEST_F(PhotoPourTest, TheHintLabelsOneBottleAndNeverPours)
{
    ASSERT_TRUE(OpenPour("initialvalue = 1, bottles = { 2, -3 }, labeled = { 1 }"));
    const std::string pours = Key("NumPours");
    // Bottle 0 carries the wrong label.
    ASSERT_TRUE(mView->StickLabel(1, PositionOf(*mView->GetBottle(0))));
    EXPECT_EQ(Owner(1), 0);
    Sounds();
    mView->UseHint();
    EXPECT_EQ(Owner(0), 0);
    EXPECT_EQ(mView->GetLabel(1)->GetState(), PhotoPourLabel::kAtHome);
    EXPECT_EQ(Key("HintsUsed"), "1");
    EXPECT_EQ(Sounds(), std::vector<std::string>{"audio/sound/click_hint.ogg"});
    mView->UseHint();
    EXPECT_EQ(Owner(1), 1);
    // Every bottle labelled right: the hint only counts and sounds.
    mView->UseHint();
    EXPECT_EQ(Owner(0), 0);
    EXPECT_EQ(Owner(1), 1);
    EXPECT_EQ(mView->GetHintsUsed(), 3);
    EXPECT_EQ(mView->GetCanister()->GetTargetPh(), 1);
    EXPECT_EQ(Key("NumPours"), pours);
}

} // namespace
