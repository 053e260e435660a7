// The persuasion puzzle: the deal of the arguments to the lines, the
// replies, the character's place, the choice and the 2500 ms answer, the win,
// the relaunch after a wrong argument, the hints and the nine-pair bound.
#include <set>

#include <gtest/gtest.h>

#include "game/framework/extendedtext.h"
#include "game/framework/speechbubble.h"
#include "game/framework/widgetsupport.h"
#include "tests/minigames/puzzlefixture.h"

namespace
{

const char* const kWords[] = {"minigame_skip_button", "minigame_reset_button", "minigame_lose_line00",
                              "minigame_over_hints", "minigame_over_total", "win_game_congratulations",
                              "linegame_yes", "linegame_no", "tutorial_equipment_fit", "tutorial_equipment_nofit"};

// Pairs k = 0 .. count - 1 start at (300, 100 + 80 k) and end at (600, 100 + 80 k).
std::string Level(int count, const std::string& answer, const std::string& extra = "")
{
    std::string pairs, words;
    for (int k = 0; k < count; ++k)
    {
        const std::string y = std::to_string(100 + 80 * k);
        pairs += "{ startX = 300, startY = " + y + ", endX = 600, endY = " + y + ", path = 'test/line/path' }, ";
        words += std::string("'") + kWords[k] + "', ";
    }
    return "pairs = { " + pairs + "}, words = { " + words + "}, answer = '" + answer +
           "', puzzleimage = 'test/line/board', imageX = 400, imageY = 300, character = 'test/line/man', "
           "charX = 700, charY = 300, win_speech = 'linegame_yes', lose_speech = 'no_such_speech', " +
           extra;
}

class LineViewTest : public PuzzleViewTest
{
protected:
    void SetUp() override
    {
        PuzzleViewTest::SetUp();
        PutPicture("line/path", 400, 300, 0x40FFFFFFu);
        PutPicture("line/board", 400, 300);
        PutPicture("line/man", 100, 200);
    }

    LineView* OpenLine(const std::string& table)
    {
        TWindow* view = OpenPuzzle("LineGame", "LineView", "plg_test01", table);
        mView = view && view->IsKindOf(LineView::ClassId) ? static_cast<LineView*>(view) : nullptr;
        EXPECT_TRUE(mView);
        return mView;
    }
    // Moves onto the argument's bubble and presses it.
    bool Choose(int index)
    {
        const TVec2 at = PositionOf(*mView->GetArgument(index).bubble);
        mView->OnMouseMove(At(at.x, at.y));
        const bool taken = mView->OnMouseDown(At(at.x, at.y));
        mView->OnMouseUp(At(at.x, at.y));
        return taken;
    }
    int Visible() const
    {
        int n = 0;
        for (int i = 0; i < mView->GetPairCount(); ++i)
            n += mView->GetArgument(i).bubble->IsVisible() ? 1 : 0;
        return n;
    }

    LineView* mView = nullptr;
};

TEST_F(LineViewTest, EachArgumentStandsAtTheStartOfItsLineAndItsReplyAtTheEnd)
{
    ASSERT_TRUE(OpenLine(Level(4, "minigame_lose_line00")));
    ASSERT_EQ(mView->GetPairCount(), 4);
    EXPECT_EQ(mView->GetAnswer(), 2);
    std::set<int> pairs;
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const LineView::Bubble& argument = mView->GetArgument(i);
        pairs.insert(argument.pair);
        const LineView::Pair& pair = mView->GetPair(argument.pair);
        EXPECT_EQ(argument.bubble->GetText(), GameText(kWords[i]));
        const int h = argument.bubble->GetRows() * 32 + 8;
        const TVec2 at = PositionOf(*argument.bubble);
        EXPECT_FLOAT_EQ(at.x, pair.start.x - 4 - h / 2);
        EXPECT_FLOAT_EQ(at.y, pair.start.y);
        const LineView::Bubble& reply = mView->GetReply(i);
        EXPECT_EQ(reply.pair, argument.pair);
        EXPECT_EQ(reply.bubble->GetText(), GameText(i == 2 ? "linegame_yes" : "linegame_no"));
        EXPECT_FALSE(reply.bubble->GetContainer()->IsVisible()) << "no tiles";
        EXPECT_TRUE(reply.bubble->GetTextSprite()->IsVisible());
        EXPECT_FLOAT_EQ(PositionOf(*reply.bubble).x, pair.end.x + (reply.bubble->GetRows() * 32 + 8) / 2);
        EXPECT_FLOAT_EQ(PositionOf(*pair.path).x, 400);
        EXPECT_TRUE(pair.path->IsVisible());
    }
    EXPECT_EQ(pairs.size(), 4u) << "one argument per line";
    EXPECT_FLOAT_EQ(PositionOf(*mView->GetCharacter()).x, 700);
}

TEST_F(LineViewTest, TheDealIsARandomOrderOfTheLines)
{
    std::set<std::vector<int>> seen;
    for (int i = 0; i < 40; ++i)
    {
        std::vector<int> deal = LineView::Shuffle(4);
        EXPECT_EQ(std::set<int>(deal.begin(), deal.end()), (std::set<int>{0, 1, 2, 3}));
        seen.insert(deal);
    }
    EXPECT_GT(seen.size(), 4u);
    EXPECT_TRUE(LineView::Shuffle(0).empty());
}

TEST_F(LineViewTest, TenPairsAreCutToNine)
{
    ASSERT_TRUE(OpenLine(Level(10, "minigame_skip_button")));
    EXPECT_EQ(mView->GetPairCount(), LineView::kMaxPairs);
    for (int i = 0; i < LineView::kMaxPairs; ++i)
        EXPECT_LT(mView->GetArgument(i).pair, LineView::kMaxPairs);
}

TEST_F(LineViewTest, WithoutCharXTheCharacterStandsAtItsOwnPlace)
{
    ASSERT_TRUE(OpenLine("character = 'test/line/man', charX = 0, charY = 500"));
    EXPECT_FLOAT_EQ(PositionOf(*mView->GetCharacter()).x, 66);
    EXPECT_FLOAT_EQ(PositionOf(*mView->GetCharacter()).y, 328);
    EXPECT_EQ(mView->GetPairCount(), 0) << "no pairs without lists";
}

TEST_F(LineViewTest, TheRightArgumentWinsAtOnceAndTheBannerFollows2500MsLater)
{
    ASSERT_TRUE(OpenLine(Level(4, "minigame_lose_line00")));
    ShowSkip();
    Sounds();
    ASSERT_TRUE(Choose(2));
    EXPECT_EQ(Key("minigame_won"), "1");
    EXPECT_EQ(mView->GetState(), LineView::kAnswered);
    EXPECT_EQ(mView->GetChosen(), 2);
    EXPECT_FALSE(Shown("skip"));
    EXPECT_EQ(Count(Sounds(), "audio/sound/persuasiontactic_correct.ogg"), 1);
    ASSERT_TRUE(mView->GetSpeech());
    EXPECT_EQ(mView->GetSpeech()->GetText(), GameText("linegame_yes"));
    EXPECT_EQ(mView->GetSpeech()->GetLayer(), LineView::kSpeechLayer);
    EXPECT_FLOAT_EQ(PositionOf(*mView->GetSpeech()).x, 230);
    EXPECT_FLOAT_EQ(PositionOf(*mView->GetSpeech()).y, 55);
    EXPECT_EQ(Visible(), 1);
    EXPECT_TRUE(mView->GetPair(mView->GetArgument(2).pair).path->IsVisible());
    EXPECT_FALSE(mView->GetPair(mView->GetArgument(0).pair).path->IsVisible());
    EXPECT_FALSE(mView->GetReply(0).bubble->IsVisible());
    EXPECT_FALSE(Choose(2)) << "no second choice";
    Frames(24, 100);
    EXPECT_FALSE(mView->GetBanner());
    Frames(1, 100);
    EXPECT_EQ(mView->GetState(), LineView::kFinished);
    ASSERT_TRUE(mView->GetBanner());
    EXPECT_TRUE(mView->GetBanner()->GetTexture());
    EXPECT_EQ(mView->GetFinishCountdown(), LineView::kFinishDelay);
    EXPECT_EQ(Count(Sounds(), "audio/sound/congratulation2.ogg"), 1);
    Frames(10, 100);
    EXPECT_TRUE(mView->IsFinished());
    Frames(2, 100);
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/map.lua"});
    EXPECT_EQ(mProfile->GetInt("plg_test01"), 1);
}

TEST_F(LineViewTest, AWrongArgumentStartsTheLevelAgainAfter2500Ms)
{
    ASSERT_TRUE(OpenLine(Level(4, "minigame_lose_line00")));
    Sounds();
    ASSERT_TRUE(Choose(0));
    EXPECT_EQ(Key("minigame_won"), "0");
    EXPECT_EQ(Count(Sounds(), "audio/sound/persuasiontactic_wrong.ogg"), 1);
    // A lose speech the table lacks shows its label.
    EXPECT_EQ(mView->GetSpeech()->GetText(), TString("no_such_speech"));
    Frames(24, 100);
    EXPECT_TRUE(mChanger.mScripts.empty());
    Frames(3, 100);
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/linegame.lua"});
    EXPECT_EQ(Key("NumResets"), "1");
    EXPECT_EQ(Key("plg_reset"), "1");
    EXPECT_FALSE(mView->GetBanner());
}

TEST_F(LineViewTest, HintsHideTheWrongArgumentsOneByOneThenOnlyCount)
{
    ASSERT_TRUE(OpenLine(Level(3, "minigame_reset_button")));
    ASSERT_EQ(mView->GetAnswer(), 1);
    mView->UseHint();
    EXPECT_FALSE(mView->GetArgument(0).bubble->IsVisible());
    EXPECT_FALSE(mView->GetReply(0).bubble->IsVisible());
    EXPECT_FALSE(mView->GetPair(mView->GetArgument(0).pair).path->IsVisible());
    EXPECT_TRUE(mView->GetArgument(2).bubble->IsVisible());
    mView->UseHint();
    EXPECT_EQ(Visible(), 1);
    EXPECT_TRUE(mView->GetArgument(1).bubble->IsVisible());
    Sounds();
    mView->UseHint();
    EXPECT_EQ(Visible(), 1);
    EXPECT_EQ(Key("HintsUsed"), "3");
    EXPECT_EQ(Sounds(), std::vector<std::string>{"audio/sound/click_hint.ogg"});
    // A hidden argument takes no press.
    EXPECT_FALSE(Choose(0));
    EXPECT_TRUE(Choose(1));
}

TEST_F(LineViewTest, AnAnswerThatMatchesNoArgumentMakesTheFirstOneRight)
{
    ASSERT_TRUE(OpenLine(Level(3, "no_such_label")));
    EXPECT_EQ(mView->GetAnswer(), 0);
    EXPECT_EQ(mView->GetReply(0).bubble->GetText(), GameText("linegame_yes"));
}

} // namespace
