// The headline puzzle: laying the texts out in the frame, dealing the blocks
// into the type case, setting them by hand, by the hint and by the skip, and
// the content that breaks the frame's limits.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/framework/actionsprite.h"
#include "game/framework/feedback.h"
#include "game/framework/gamehud.h"
#include "game/framework/speechbubble.h"
#include "tests/minigames/lettergamefixture.h"

namespace
{

class HeadlineViewTest : public LetterGameTest
{
protected:
    void SetUp() override
    {
        LetterGameTest::SetUp();
        Strings({{"hl_head", "MAYOR SEEN AT DOCKS"},
                 {"hl_clue", "MA#OR SE#N AT D#CKS"},
                 {"hl_plain", "MAYOR SEEN AT DOCKS"},
                 {"hl_wrong", "MA#OR SEXN AT D#CKS"},
                 {"hl_abab", "ABAB"},
                 {"hl_abab_clue", "####"},
                 {"hl_thirty", "ABCDEFGHIJKLM NOPQRSTUVWXYZ ABCD"},
                 {"hl_thirty_clue", "############# ############# ####"},
                 {"hl_more", "ABCDEFGHIJKLM NOPQRSTUVWXYZ ABCD EF"},
                 {"hl_more_clue", "############# ############# #### ##"},
                 {"thought_hlg_thought_00", "The compositor ran out of letters for tomorrow's front page. Set "
                                            "them back in."}});
    }

    // On a level of the name; "hlg_thought" opens with the heroine's thought.
    HeadlineView* OpenHeadline(const std::string& headline, const std::string& clue,
                               const std::string& level = "hlg_test")
    {
        mHead = OpenLetterGame<HeadlineView>("HeadlineGame", "HeadlineView", level,
                                             "tutorialid = -1, headline = '" + headline + "', clue = '" +
                                                 clue + "'");
        return mHead;
    }

    // The n-th block (in gap order) that shows the letter.
    int BlockWith(char letter, int nth = 0)
    {
        for (int b = 0; b < mHead->GetBlockCount(); ++b)
            if (mHead->GetBlock(b).letter.At(0) == letter && nth-- == 0)
                return b;
        return -1;
    }
    TWindowPoint At(const TVec2& p) { return TWindowPoint{static_cast<int>(p.x), static_cast<int>(p.y)}; }
    void Click(const TVec2& p)
    {
        mHead->OnMouseDown(At(p));
        mHead->OnMouseUp(At(p));
    }
    // Picks the block up where it lies, carries it over and sets it down.
    void Carry(int block, int slot)
    {
        const TVec2 from = mHead->GetBlock(block).sprite->GetPosition();
        Click(from);
        ASSERT_EQ(mHead->GetHeld(), block);
        const TVec2 to = mHead->GetSlot(slot).centre;
        mHead->OnMouseMove(At(to));
        Click(to);
        EXPECT_EQ(mHead->GetHeld(), -1);
    }

    HeadlineView* mHead = nullptr;
};

TEST_F(HeadlineViewTest, WrapTextFillsFourPaddedLinesOfFourteen)
{
    const struct
    {
        const char* text;
        int width, lines;
        const char* laid;
    } cases[] = {
        {"MAYOR SEEN AT DOCKS", 14, 4,
         " MAYOR SEEN AT    DOCKS     "
         "                            "},
        // An empty word (two spaces) ends the layout.
        {"AB  CD", 6, 2, "  AB        "},
        // Words past the last line are dropped.
        {"ABCD EFGH IJKL", 5, 2, " ABCD EFGH"},
        // A word longer than a line moves on and overflows the next.
        {"ABCDEFG", 5, 2, "     ABCDEFG"},
        {"", 3, 2, "      "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(HeadlineView::WrapText(c.text, c.width, c.lines).CStr()), c.laid) << c.text;
}

TEST_F(HeadlineViewTest, BlockPicturesByCharacter)
{
    const struct
    {
        char ch;
        const char* name;
    } cases[] = {{'A', "block_a"},           {'z', "block_z"},     {':', "block_collen"},
                 {'\'', "block_apostrophe"}, {' ', "block_space"}, {'7', "block_space"},
                 {'#', "block_space"}};
    for (const auto& c : cases)
        EXPECT_EQ(HeadlineView::BlockAssetName(c.ch), TString("minigames/headline/") + c.name) << c.ch;
}

TEST_F(HeadlineViewTest, TheGapsBecomeBlocksDealtIntoTheCase)
{
    ASSERT_TRUE(OpenHeadline("hl_head", "hl_clue"));
    EXPECT_EQ(mHead->GetHeadline(),
              TString(" MAYOR SEEN AT    DOCKS     ") + TString(std::string(28, ' ').c_str()));
    ASSERT_EQ(mHead->GetBlockCount(), 3);
    EXPECT_EQ(mHead->GetBlock(0).letter, TString("Y"));
    EXPECT_EQ(mHead->GetBlock(1).letter, TString("E"));
    EXPECT_EQ(mHead->GetBlock(2).letter, TString("O"));
    EXPECT_EQ(mHead->GetComposed().Substr(0, 14), TString(" MA+OR SE+N AT"));
    EXPECT_EQ(mHead->GetSlot(3).fixed, 0);
    EXPECT_EQ(mHead->GetSlot(3).block, -1);
    EXPECT_FALSE(mHead->GetTile(3).sprite->IsVisible());
    EXPECT_EQ(mHead->GetTile(1).letter, TString("M"));
    for (int b = 0; b < 3; ++b)
    {
        const HeadlineView::TrayPlace& home = mHead->GetPlace(mHead->GetBlock(b).home);
        EXPECT_EQ(home.block, b);
        EXPECT_EQ(home.used, 0);
        EXPECT_EQ(mHead->GetBlock(b).sprite->GetPosition().x, home.centre.x);
    }
    // The case's table: a place of each row.
    EXPECT_EQ(mHead->GetPlace(5).centre.x, 449);
    EXPECT_EQ(mHead->GetPlace(16).centre.y, 409);
    EXPECT_EQ(mHead->GetPlace(25).centre.x, 476);
    EXPECT_EQ(mHead->GetPlace(29).centre.x, 650);
    // The printed tiles are drawn over the background, and the case's bottom
    // row is not hidden under the HUD's bar.
    const auto& children = mHead->GetRoot()->GetChildren();
    const auto tile = std::find(children.begin(), children.end(), mHead->GetTile(0).sprite);
    const auto background = std::find_if(children.begin(), children.end(),
                                         [](const auto& child)
                                         {
                                             return child->GetLayer() == 0 &&
                                                    child->GetSpec().mMatrix[2].x == 400 &&
                                                    child->GetSpec().mMatrix[2].y == 300;
                                         });
    ASSERT_NE(background, children.end());
    EXPECT_GT(tile - background, 0);
    ASSERT_TRUE(mHead->GetViewHud());
    EXPECT_FALSE(mHead->GetViewHud()->GetBackground()->IsVisible());
}

TEST_F(HeadlineViewTest, ThreeCarriedBlocksSolveTheHeadlineAndTheLevelMovesOn)
{
    ASSERT_TRUE(OpenHeadline("hl_head", "hl_clue"));
    Carry(BlockWith('Y'), 3);
    Carry(BlockWith('E'), 9);
    Frames(1, 16);
    EXPECT_EQ(mHead->GetState(), 0);
    Carry(BlockWith('O'), 19);
    EXPECT_EQ(std::string(mHead->GetComposed().CStr()), mHead->GetHeadline().CStr());
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(mHead->GetBlock(b).sprite->GetSpec().mColor.x, 0.7f);
    Frames(2, 16);
    EXPECT_EQ(mHead->GetState(), 1);
    ASSERT_TRUE(mHead->GetBanner());
    Frames(80, 16);
    EXPECT_EQ(Key("minigame_won"), "1");
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/map.lua"});
}

TEST_F(HeadlineViewTest, AWinHidesTheSkipBesideTheViewAndOffersNoneDuringTheBanner)
{
    ASSERT_TRUE(OpenHeadline("hl_head", "hl_clue"));
    PlayUntil(9500);
    TWindow* skip = mLayer->FindChild("skip", -1);
    ASSERT_TRUE(skip);
    skip->SetFlags(skip->GetFlags() | kWindowShown);
    Carry(BlockWith('Y'), 3);
    Carry(BlockWith('E'), 9);
    Carry(BlockWith('O'), 19);
    int frames = 0;
    while (mHead->GetState() == 0 && frames++ < 10)
        Frames(1, 16);
    ASSERT_EQ(mHead->GetState(), 1);
    // Hidden by the view's own win, in the frame of the win.
    EXPECT_FALSE(skip->GetFlags() & kWindowShown);
    ExpectNoSkipPastItsDelay("HeadlineGameOnBtnSkipClick");
    Frames(6, 100);
    EXPECT_EQ(Key("minigame_won"), "1");
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/map.lua"});
}

TEST_F(HeadlineViewTest, TheSkipSetsTheBlocksOneByOneAndFinishes)
{
    ASSERT_TRUE(OpenHeadline("hl_head", "hl_clue"));
    // A block in hand at the skip is put down first.
    Click(mHead->GetBlock(BlockWith('O')).sprite->GetPosition());
    SetKey("minigame_skip", "1");
    int frames = 0;
    while (mHead->GetState() == 0 && frames < 500)
    {
        Frames(1, 16);
        ++frames;
    }
    EXPECT_EQ(mHead->GetState(), 1);
    EXPECT_EQ(std::string(mHead->GetComposed().CStr()), mHead->GetHeadline().CStr());
    EXPECT_EQ(mHead->GetHeld(), -1);
    // After a skip the win timer is the shorter one and no sound is baked.
    EXPECT_LE(mHead->GetWinTimer(), 500);
}

TEST_F(HeadlineViewTest, AClueWithoutGapsIsSolvedOnTheFirstStep)
{
    ASSERT_TRUE(OpenHeadline("hl_head", "hl_plain"));
    EXPECT_EQ(mHead->GetBlockCount(), 0);
    Frames(1, 16);
    EXPECT_EQ(mHead->GetState(), 1);
}

TEST_F(HeadlineViewTest, AClueThatDoesNotMatchItsHeadlineEndsOnTheSkipPath)
{
    ASSERT_TRUE(OpenHeadline("hl_head", "hl_wrong"));
    EXPECT_NE(Log().find("does not match the headline"), std::string::npos);
    SetKey("minigame_skip", "1");
    Frames(300, 16);
    EXPECT_EQ(mHead->GetState(), 1);
    EXPECT_NE(Log().find("ends as it stands"), std::string::npos);
}

TEST_F(HeadlineViewTest, ThirtyGapsFillTheCaseExactlyAndFurtherGapsArePrinted)
{
    ASSERT_TRUE(OpenHeadline("hl_thirty", "hl_thirty_clue"));
    ASSERT_EQ(mHead->GetBlockCount(), 30);
    bool seen[30] = {};
    for (int p = 0; p < HeadlineView::kPlaces; ++p)
    {
        const int b = mHead->GetPlace(p).block;
        ASSERT_GE(b, 0) << p;
        EXPECT_FALSE(seen[b]);
        seen[b] = true;
        EXPECT_EQ(mHead->GetBlock(b).home, p);
    }

    ASSERT_TRUE(OpenHeadline("hl_more", "hl_more_clue"));
    EXPECT_EQ(mHead->GetBlockCount(), 30);
    EXPECT_NE(Log().find("32 gaps, the type case holds 30"), std::string::npos) << Log();
    // The last two gaps show their letters; the skip still finishes it.
    SetKey("minigame_skip", "1");
    for (int frame = 0; frame < 3000 && mHead->GetState() == 0; ++frame)
        Frames(1, 16);
    EXPECT_EQ(mHead->GetState(), 1);
    EXPECT_EQ(std::string(mHead->GetComposed().CStr()), mHead->GetHeadline().CStr());
}

// The opening thought covers some places of the case. They are dealt last:
// only once every place it leaves in sight is taken do blocks go under it,
// and thirty blocks still fill all thirty places.
TEST_F(HeadlineViewTest, PlacesUnderTheOpeningThoughtAreDealtOnlyWhenNoOtherIsLeft)
{
    ASSERT_TRUE(OpenHeadline("hl_thirty", "hl_thirty_clue", "hlg_thought"));
    const std::shared_ptr<Feedback> overlay = mHead->GetOverlay();
    const std::shared_ptr<SpeechBubble>& thought = overlay->GetMessageBubble();
    ASSERT_TRUE(thought && thought->IsVisible());
    TRect bubble = TSprite::kEmptyBounds;
    thought->GetBounds(bubble, overlay->GetSpec(), -1);
    ASSERT_EQ(mHead->GetBlockCount(), 30);
    int covered = 0;
    int firstCovered = HeadlineView::kPlaces;
    int lastClear = -1;
    for (int b = 0; b < mHead->GetBlockCount(); ++b)
    {
        TRect block = TSprite::kEmptyBounds;
        mHead->GetBlock(b).sprite->GetBounds(block, TDrawSpec(), -1);
        if (block.left < bubble.right && bubble.left < block.right && block.top < bubble.bottom &&
            bubble.top < block.bottom)
        {
            ++covered;
            firstCovered = std::min(firstCovered, b);
        }
        else
            lastClear = b;
    }
    EXPECT_GT(covered, 0);
    EXPECT_LT(lastClear, firstCovered);
    for (int p = 0; p < HeadlineView::kPlaces; ++p)
        EXPECT_GE(mHead->GetPlace(p).block, 0) << p;
}

TEST_F(HeadlineViewTest, ALineOverflowIsCutToTheFrame)
{
    Strings({{"hl_long", "ABCDEFGHIJKLMNOP QR"}, {"hl_long_clue", "ABCDEFGHIJKLMNO# QR"}});
    ASSERT_TRUE(OpenHeadline("hl_long", "hl_long_clue"));
    EXPECT_EQ(mHead->GetHeadline().Length(), HeadlineView::kSlots);
    EXPECT_EQ(mHead->GetClue().Length(), HeadlineView::kSlots);
    EXPECT_NE(Log().find("is cut to 56 characters"), std::string::npos);
}

TEST_F(HeadlineViewTest, DroppingOnACorrectBlockSwapsItHomeAndItStaysGrey)
{
    ASSERT_TRUE(OpenHeadline("hl_head", "hl_clue"));
    const int y = BlockWith('Y');
    const int e = BlockWith('E');
    Carry(y, 3);
    Frames(10, 16);
    EXPECT_TRUE(mHead->GetBlock(y).correct);
    // A click on the correct block passes over it: nothing is picked up.
    Click(mHead->GetSlot(3).centre);
    EXPECT_EQ(mHead->GetHeld(), -1);
    EXPECT_EQ(mHead->GetSlot(3).block, y);

    Carry(e, 3);
    EXPECT_EQ(mHead->GetSlot(3).block, e);
    EXPECT_FALSE(mHead->GetBlock(e).correct);
    const HeadlineView::TrayPlace& home = mHead->GetPlace(mHead->GetBlock(y).home);
    EXPECT_EQ(home.block, y);
    EXPECT_TRUE(mHead->GetBlock(y).sprite->IsMoving());
    // At 800 px/s any home on the screen is reached within 1.6 s, however
    // far the shuffled tray put it.
    Frames(100, 16);
    EXPECT_EQ(mHead->GetBlock(y).sprite->GetPosition().x, home.centre.x);
    EXPECT_EQ(mHead->GetBlock(y).sprite->GetSpec().mColor.x, 0.7f);
    EXPECT_EQ(mHead->GetBlock(e).sprite->GetSpec().mColor.x, 1.0f);
    EXPECT_EQ(mHead->GetComposed().At(3), 'E');
}

TEST_F(HeadlineViewTest, TheHintTakesFromTheCaseFirstThenFromALaterWrongGap)
{
    // " ABAB " is laid out with its letters in slots 5 to 8.
    ASSERT_TRUE(OpenHeadline("hl_abab", "hl_abab_clue"));
    ASSERT_EQ(mHead->GetBlockCount(), 4);
    EXPECT_EQ(mHead->GetSlot(5).fixed, 0);
    const int a0 = BlockWith('A', 0);
    const int a1 = BlockWith('A', 1);
    // The second A in the gap of the first B, where it is wrong.
    Carry(a1, 6);
    Frames(20, 16);
    mHead->UseHint();
    EXPECT_EQ(mHead->GetSlot(5).block, a0); // from the case
    EXPECT_EQ(mHead->GetSlot(6).block, a1);
    EXPECT_EQ(Key("HintsUsed"), "1");
    Frames(20, 16);
    // The wanted B is in the case: the A in its gap is sent home by the drop.
    mHead->UseHint();
    EXPECT_EQ(mHead->GetBlock(mHead->GetSlot(6).block).letter, TString("B"));
    EXPECT_EQ(mHead->GetPlace(mHead->GetBlock(a1).home).block, a1);
    Frames(20, 16);

    // Now every A in the case is set aside: the B gap 8 holds the second A,
    // and position 7 takes it from that later gap.
    ASSERT_TRUE(OpenHeadline("hl_abab", "hl_abab_clue"));
    const int b0 = BlockWith('B', 0);
    Carry(BlockWith('A', 0), 5);
    Carry(b0, 6);
    Carry(BlockWith('A', 1), 8);
    Frames(20, 16);
    mHead->UseHint();
    EXPECT_EQ(mHead->GetSlot(7).block, BlockWith('A', 1));
    EXPECT_EQ(mHead->GetSlot(8).block, -1);
}

} // namespace
