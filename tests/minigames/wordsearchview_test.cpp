// The word-search view: the board's size and layout from the level and its
// seed, the limits of the content, finding words by dragging, the hint and
// the win.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "game/framework/gamehud.h"
#include "game/framework/hintbutton.h"
#include "game/minigames/lettergrid.h"
#include "ui/ttextsprite.h"
#include "tests/minigames/lettergamefixture.h"

namespace
{

// Opens word-search levels from script text and plays them by dragging across the board. SetUp
// registers seeds and words as strings, because levels name them by key; OpenSearch builds the
// level and stores its view, which the other helpers then use. A drag first looks its word up on
// the finished board, so the tests don't depend on where the layout put it. Progress is read from
// the counters in the key store, from the view's word list and from the notepad.
class WordSearchViewTest : public LetterGameTest
{
protected:
    void SetUp() override
    {
        LetterGameTest::SetUp();
        Strings({{"ws_seed", "12345"},
                 {"ws_seed2", "999"},
                 {"ws_places", "Places"},
                 {"ws_people", "People"},
                 {"ws_dock", "DOCK"},
                 {"ws_pier", "PIER"},
                 {"ws_bank", "BANK"},
                 {"ws_harbour", "HARBOUR"},
                 {"ws_mayor", "MAYOR"},
                 {"ws_chief", "CHIEF"},
                 {"ws_boxer", "BOXER"},
                 {"ws_editor", "EDITOR"},
                 {"ws_long", "LONGWORD"}});
    }

    // The caller passes only the fields of its level. Opening again replaces the stored view, so
    // pointers taken from an earlier board shouldn't be used afterwards.
    WordSearchView* OpenSearch(const std::string& table)
    {
        mSearch = OpenLetterGame<WordSearchView>("WordSearchGame", "WordSearchView", "wsg_test",
                                                 "tutorialid = -1, " + table);
        return mSearch;
    }

    // Joins the cells column by column, top to bottom, into one string. Two boards of the same
    // size are equal exactly when these strings are, and a failing test can print it.
    std::string Board() const
    {
        std::string cells;
        const LetterGrid& grid = *mSearch->GetGrid();
        for (int c = 0; c < grid.GetColumns(); ++c)
            for (int r = 0; r < grid.GetRows(); ++r)
                cells += grid.GetCell(c, r).CStr();
        return cells;
    }

    // A negative c0 in the result means that the word isn't on the board, so tests check it before
    // they use the cells.
    Place Find(const std::string& word) const { return FindWord(*mSearch, word); }
    TVec2 CellPoint(int c, int r) const { return BoardPoint(*mSearch, c, r); }
    void DragWord(const std::string& word, bool backwards = false) { DragBoardWord(mSearch, word, backwards); }

    // A key that was never set counts as 0. Any other text has to start with a number, or
    // std::stoi throws.
    int Count(const char* key) { return Key(key) == "" ? 0 : std::stoi(Key(key)); }

    WordSearchView* mSearch = nullptr;
};

// Five words of 7, 5, 5, 4 and 4 letters, 25 in all, so the automatic size is 7 x 7. The text ends
// without a comma, so a test can append ", numCol = 10" and the like.
const char kTwoCategories[] = "randseed = 'ws_seed', categories = { { name = 'ws_places', words = { "
                              "'ws_dock', 'ws_pier', 'ws_harbour' } }, "
                              "{ name = 'ws_people', words = { 'ws_mayor', 'ws_chief' } } }";

TEST_F(WordSearchViewTest, AutoSizeGrowsColumnsToTheAreaThenRaisesBothSidesToSeven)
{
    // 40 letters, the longest word 6: 6 x 6, then 7 x 6 holds 42, then 7 x 7.
    Strings({{"ws_a", "AAAAAA"},
             {"ws_b", "BBBBBB"},
             {"ws_c", "CCCCCC"},
             {"ws_d", "DDDDDD"},
             {"ws_e", "EEEEEE"},
             {"ws_f", "FFFFFF"},
             {"ws_g", "GGGG"}});
    ASSERT_TRUE(OpenSearch("randseed = 'ws_seed', categories = { { name = 'ws_places', words = { 'ws_a', "
                           "'ws_b', 'ws_c', 'ws_d' } }, { name = 'ws_people', words = { 'ws_e', 'ws_f', "
                           "'ws_g' } } }"));
    EXPECT_EQ(mSearch->GetGrid()->GetColumns(), 7);
    EXPECT_EQ(mSearch->GetGrid()->GetRows(), 7);
    // A small board of three short words still has sides of seven.
    ASSERT_TRUE(
        OpenSearch("randseed = 'ws_seed', categories = { { name = 'ws_places', words = { 'ws_dock' } } }"));
    // Here the longest word has only four letters, so the lower limit alone decides the size.
    EXPECT_EQ(mSearch->GetGrid()->GetColumns(), 7);
    EXPECT_EQ(mSearch->GetGrid()->GetRows(), 7);
    // The board is centred on the 10 x 18 area whose first cell is (520, 130).
    EXPECT_FLOAT_EQ(mSearch->GetGrid()->GetSpec().mMatrix[2].x, 520 + 3 * 10.5f);
    EXPECT_FLOAT_EQ(mSearch->GetGrid()->GetSpec().mMatrix[2].y, 130 + 11 * 10.5f);
}

TEST_F(WordSearchViewTest, WordsAreSortedLongestFirstAndEveryWordLiesOnTheFilledBoard)
{
    ASSERT_TRUE(OpenSearch(std::string(kTwoCategories) + ", numCol = 10, numRow = 10"));
    ASSERT_EQ(mSearch->GetWordCount(), 5);
    // Words of equal length keep the order of the level: MAYOR before CHIEF, DOCK before PIER.
    // Other tests rely on these indices, such as 1 for MAYOR.
    const char* sorted[] = {"HARBOUR", "MAYOR", "CHIEF", "DOCK", "PIER"};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(mSearch->GetWord(i), TString(sorted[i]));
        EXPECT_GE(Find(sorted[i]).c0, 0) << sorted[i] << "\n" << Board();
    }
    // No cell may still show '*' once the words and the filling letters are in.
    EXPECT_EQ(Board().find('*'), std::string::npos);
    EXPECT_FALSE(mSearch->IsFallbackLayout());
    EXPECT_EQ(mSearch->GetGrid()->GetParent(), mSearch->GetRoot().get());
    // The notepad: the count and the name, the first word shown.
    ASSERT_EQ(mSearch->GetCategoryCount(), 2);
    // The number is the count of words in the category, put before the translated name.
    EXPECT_EQ(mSearch->GetCategory(0)->GetLabel()->GetText(), TString("3 Places"));
    EXPECT_EQ(mSearch->GetCategory(1)->GetLabel()->GetText(), TString("2 People"));
    EXPECT_TRUE(mSearch->GetCategory(0)->GetWordText(0)->IsVisible());
    // The words after the first stay hidden until they are found or a hint shows them.
    EXPECT_FALSE(mSearch->GetCategory(0)->GetWordText(1)->IsVisible());
    EXPECT_FLOAT_EQ(mSearch->GetCategory(1)->GetSpec().mMatrix[2].y, 250);
}

TEST_F(WordSearchViewTest, TheSameSeedGivesTheSameBoardLettersIncluded)
{
    ASSERT_TRUE(OpenSearch(kTwoCategories));
    const std::string first = Board();
    ASSERT_TRUE(OpenSearch(kTwoCategories));
    EXPECT_EQ(Board(), first);
    // Swaps the seven characters of the seed's key for the other key, in a temporary copy, so the
    // constant stays as it is. Words and size are equal; only the seed differs.
    ASSERT_TRUE(OpenSearch(
        std::string(kTwoCategories).replace(std::string(kTwoCategories).find("ws_seed"), 7, "ws_seed2")));
    EXPECT_NE(Board(), first);
}

TEST_F(WordSearchViewTest, ADirectionRangeOfNoneStillPlacesEveryWordDiagonally)
{
    ASSERT_TRUE(OpenSearch(std::string(kTwoCategories) + ", numCol = 10, numRow = 10, dir_x = { 0, 0 }"));
    for (const char* word : {"HARBOUR", "MAYOR", "CHIEF", "DOCK", "PIER"})
    {
        // Searched only down and to the right.
        const LetterGrid& grid = *mSearch->GetGrid();
        // Ends both outer loops as soon as one diagonal run matches.
        bool found = false;
        for (int c = 0; c < grid.GetColumns() && !found; ++c)
            for (int r = 0; r < grid.GetRows() && !found; ++r)
            {
                std::string run;
                // Column and row grow together, so only a diagonal to the lower right matches.
                // Near the edge the run asks for cells outside the board, such as column 15 of 10
                // for c = 9 and i = 6, so GetCell has to answer for those too.
                for (int i = 0; i < int(strlen(word)); ++i)
                    run += grid.GetCell(c + i, r + i).CStr();
                found = run == word;
            }
        EXPECT_TRUE(found) << word << "\n" << Board();
    }
}

TEST_F(WordSearchViewTest, AFoundWordCountsOnceAndTheBackwardsDragFindsIt)
{
    ASSERT_TRUE(OpenSearch(kTwoCategories));
    // The stroke goes from the last letter to the first, which has to count just like the forward
    // one.
    DragWord("MAYOR", true);
    EXPECT_EQ(Count("wordsearch_found"), 1);
    EXPECT_EQ(Count("NumWords"), 1);
    // A found word is overwritten with the marker in the list, so its text can't be matched a
    // second time.
    EXPECT_EQ(mSearch->GetWord(1), TString(WordSearchView::kFound));
    EXPECT_EQ(mSearch->GetGrid()->GetCurrentSelection(), 1);
    // The notepad shows the word on its pressed button.
    EXPECT_TRUE(mSearch->GetCategory(1)->GetWordText(0)->IsVisible());
    // The letters are still on the board, so the same word can be dragged again. The counters and
    // the number of kept selections must stay at 1.
    DragWord("MAYOR");
    EXPECT_EQ(Count("wordsearch_found"), 1);
    EXPECT_EQ(Count("NumWords"), 1);
    EXPECT_EQ(mSearch->GetGrid()->GetCurrentSelection(), 1);
}

TEST_F(WordSearchViewTest, TheHintRevealsEveryWordNameAndTheNamesFadeIn)
{
    ASSERT_TRUE(OpenSearch(kTwoCategories));
    mSearch->UseHint();
    EXPECT_EQ(Count("wordsearch_hintused"), 1);
    for (int c = 0; c < 2; ++c)
        for (int w = 0; w < mSearch->GetCategory(c)->GetWordCount(); ++w)
            EXPECT_TRUE(mSearch->GetCategory(c)->GetWordText(w)->IsVisible());
    // The fade takes 500 ms: 250 ms give an alpha of 0.5. The next two frames go past the end, to
    // 750 ms, and the alpha has to stop at 1.
    Frames(1, 250);
    EXPECT_NEAR(mSearch->GetCategory(0)->GetWordText(1)->GetSpec().mAlpha, 0.5f, 0.01f);
    Frames(2, 250);
    EXPECT_FLOAT_EQ(mSearch->GetCategory(0)->GetWordText(1)->GetSpec().mAlpha, 1.0f);
}

TEST_F(WordSearchViewTest, FindingEveryWordWinsAfterTheDelayAndTheLevelMovesOn)
{
    ASSERT_TRUE(OpenSearch(kTwoCategories));
    for (const char* word : {"DOCK", "PIER", "HARBOUR", "MAYOR"})
        DragWord(word);
    Frames(1, 16);
    // The key is refreshed by a frame, hence the one before this check. With four of five words
    // found it can only name CHIEF.
    EXPECT_EQ(Key("UnfoundWord"), "CHIEF");
    DragWord("CHIEF");
    Frames(60, 16); // 960 ms: the all-found delay still runs
    EXPECT_EQ(mSearch->GetState(), 0);
    // Three more frames make 63 x 16 = 1008 ms since the last word, which is past the delay.
    Frames(3, 16);
    EXPECT_EQ(mSearch->GetState(), 1);
    ASSERT_TRUE(mSearch->GetBanner());
    TWindow* skip = mLayer->FindChild("skip", -1);
    ASSERT_TRUE(skip);
    // The skip button is hidden as soon as the level is won, since there is nothing left to skip.
    EXPECT_FALSE(skip->GetFlags() & kWindowShown);
    // Another 1120 ms take the level through the banner to its end, where the win is written and
    // the next script requested.
    Frames(70, 16);
    EXPECT_EQ(Key("minigame_won"), "1") << Log();
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/map.lua"});
}

TEST_F(WordSearchViewTest, TheWinNeedsEveryWordOneUnfoundWordHoldsItWhicheverItIs)
{
    // The words in their sorted order; each in turn is the one left unfound.
    const char* words[] = {"HARBOUR", "MAYOR", "CHIEF", "DOCK", "PIER"};
    // Each word gets its turn as the missing one, so a win check that overlooks the first or last
    // entry of the list would fail here.
    for (const char* unfound : words)
    {
        SCOPED_TRACE(unfound);
        ASSERT_TRUE(OpenSearch(kTwoCategories));
        // This compares pointers and not text. It works because both names point into the same
        // array.
        for (const char* word : words)
            if (word != unfound)
                DragWord(word);
        EXPECT_EQ(Count("NumWords"), 4);
        // Far past the all-found delay: one word short is never a win.
        Frames(200, 16);
        EXPECT_EQ(mSearch->GetState(), 0);
        EXPECT_FALSE(mSearch->GetBanner());
        EXPECT_NE(Key("minigame_won"), "1");
        EXPECT_EQ(Key("UnfoundWord"), unfound);
        DragWord(unfound);
        // 63 x 16 = 1008 ms, just past the delay, which starts with this last word and not
        // earlier.
        Frames(63, 16);
        EXPECT_EQ(mSearch->GetState(), 1);
        EXPECT_TRUE(mSearch->GetBanner());
    }
}

TEST_F(WordSearchViewTest, OnlyAReleaseEndsAStroke)
{
    ASSERT_TRUE(OpenSearch(kTwoCategories));
    const Place p = Find("HARBOUR");
    ASSERT_GE(p.c0, 0) << Board();
    // The stroke needs only the word's two end cells. The stray points between them lie at x = 300
    // and 400, left of the board area that starts at 520.
    const TVec2 first = CellPoint(p.c0, p.r0);
    const TVec2 last = CellPoint(p.c1, p.r1);
    // The pointer strays off the board (onto the notepad, the HUD) and comes
    // back before the release: the stroke goes on and finds the word.
    Drag(mSearch, {first, TVec2(300, 200), TVec2(400, 520), last});
    // Had leaving the board ended the stroke, the last point would not have joined up with the
    // first and the count would be 0.
    EXPECT_EQ(Count("NumWords"), 1);
    EXPECT_EQ(mSearch->GetWord(0), TString(WordSearchView::kFound));
}

TEST_F(WordSearchViewTest, AHudButtonFiresOnItsReleaseNotOnAMove)
{
    ASSERT_TRUE(OpenSearch(kTwoCategories));
    TRect r;
    // The button's place is taken from its own bounds, so the test still hits it if the HUD layout
    // changes.
    mSearch->GetViewHud()->GetHint()->GetBounds(r, TDrawSpec(), -1);
    const TVec2 hint((r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f);
    TWindowPoint at;
    at.x = static_cast<int>(hint.x);
    at.y = static_cast<int>(hint.y);
    mSearch->OnMouseMove(at);
    mSearch->OnMouseDown(at);
    // The moves are off the board, still on the pressed button.
    mSearch->OnMouseMove(at);
    at.x += 1;
    mSearch->OnMouseMove(at);
    // The press and two moves on the button haven't used the hint yet. Firing on a move would use
    // it up before the player lets go.
    EXPECT_EQ(Count("wordsearch_hintused"), 0);
    mSearch->OnMouseUp(at);
    EXPECT_EQ(Count("wordsearch_hintused"), 1);
}

TEST_F(WordSearchViewTest, ContentPastEveryLimitLoadsClamped)
{
    Strings({{"ws_w1", "ONE"},
             {"ws_w2", "TWO"},
             {"ws_w3", "SIX"},
             {"ws_w4", "TEN"},
             {"ws_w5", "CAT"},
             {"ws_w6", "DOG"},
             {"ws_w7", "OWL"}});
    // Seven words are one more than a category takes, and the four categories below are one more
    // than the notepad takes. Of the 28 words listed, 3 x 6 = 18 remain.
    const std::string seven = "words = { 'ws_w1', 'ws_w2', 'ws_w3', 'ws_w4', 'ws_w5', 'ws_w6', 'ws_w7' }";
    std::string categories;
    for (int i = 0; i < 4; ++i)
        categories += "{ name = 'ws_places', " + seven + " }, ";
    ASSERT_TRUE(
        OpenSearch("randseed = 'ws_seed', numCol = 16, numRow = 21, categories = { " + categories + "}"));
    EXPECT_EQ(mSearch->GetCategoryCount(), 3);
    EXPECT_EQ(mSearch->GetCategory(0)->GetWordCount(), 6);
    EXPECT_EQ(mSearch->GetCategory(1)->GetWordCount(), 6);
    EXPECT_EQ(mSearch->GetCategory(2)->GetWordCount(), 6);
    EXPECT_EQ(mSearch->GetWordCount(), 18);
    // Both sides are cut separately, 16 to 15 and 21 to 20, and the level still loads.
    EXPECT_EQ(mSearch->GetGrid()->GetColumns(), 15);
    EXPECT_EQ(mSearch->GetGrid()->GetRows(), 20);
    const std::string log = Log();
    // Each cut is logged with the level's name, the field and both numbers, so the author of a
    // level can find the surplus entry.
    EXPECT_NE(log.find("wsg_test: \"categories\" lists 4 entries; only the first 3 are read"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("wsg_test: \"words\" lists 7 entries; only the first 6 are read"), std::string::npos)
        << log;
    EXPECT_NE(log.find("a board of 16 x 21 is cut to at most 15 x 20"), std::string::npos) << log;
}

TEST_F(WordSearchViewTest, WhenNoLayoutPlacesEveryWordTheBestBoardIsShownAndStillWins)
{
    // An eight-letter word never fits a 7 x 7 board in any direction.
    ASSERT_TRUE(OpenSearch("randseed = 'ws_seed', numCol = 7, numRow = 7, categories = { "
                           "{ name = 'ws_places', words = { 'ws_dock', 'ws_long' } }, "
                           "{ name = 'ws_people', words = { 'ws_mayor' } } }"));
    EXPECT_TRUE(mSearch->IsFallbackLayout());
    // No attempt can succeed, so all of them are used up before the best board is taken.
    EXPECT_EQ(mSearch->GetLayoutAttempts(), WordSearchView::kLayoutAttempts);
    EXPECT_EQ(mSearch->GetGrid()->GetParent(), mSearch->GetRoot().get());
    EXPECT_EQ(Board().find('*'), std::string::npos) << Board();
    // LONGWORD sorts first with its eight letters. It couldn't be placed, so it is marked as found
    // from the start and the win doesn't wait for it.
    EXPECT_EQ(mSearch->GetWord(0), TString(WordSearchView::kFound));
    // The unplaced word also leaves the notepad, and the count in the label drops from 2 to 1.
    EXPECT_EQ(mSearch->GetCategory(0)->GetWordCount(), 1);
    EXPECT_EQ(mSearch->GetCategory(0)->GetLabel()->GetText(), TString("1 Places"));
    ASSERT_EQ(mSearch->GetCategory(0)->GetParent(), mSearch->GetRoot().get());
    EXPECT_NE(Log().find("no layout placed every word"), std::string::npos);
    DragWord("MAYOR");
    DragWord("DOCK");
    // The two placed words are enough to win; 70 x 16 = 1120 ms cover the delay after the last
    // one.
    Frames(70, 16);
    EXPECT_EQ(mSearch->GetState(), 1);
}

TEST_F(WordSearchViewTest, EveryWordFoundJustBeforeTheSkipDelayOffersNoQuitUntilTheLevelMovesOn)
{
    ASSERT_TRUE(OpenSearch(kTwoCategories));
    // Stops shortly before the skip button would be offered, so that its time comes during the
    // pause after the last word.
    PlayUntil(9300);
    TWindow* skip = mLayer->FindChild("skip", -1);
    ASSERT_TRUE(skip);
    for (const char* word : {"DOCK", "PIER", "HARBOUR", "MAYOR", "CHIEF"})
        DragWord(word);
    // The pause before the banner: every word is found, so nothing is left
    // to quit.
    Frames(1, 16);
    EXPECT_EQ(mSearch->GetState(), 0);
    ExpectNoSkipPastItsDelay("WordSearchGameOnBtnQuitClick");
    // Steps singly and stops at the frame that changes the state, so the check below sees the
    // level just won. The limit of 20 frames, 320 ms, keeps a level that never wins from looping
    // for ever.
    for (int i = 0; i < 20 && mSearch->GetState() == 0; ++i)
        Frames(1, 16);
    ASSERT_EQ(mSearch->GetState(), 1);
    EXPECT_FALSE(skip->GetFlags() & kWindowShown);
    // 1500 ms are enough for the banner to finish and the level to move on by itself, without the
    // quit button.
    Frames(15, 100);
    EXPECT_EQ(Key("minigame_won"), "1");
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/map.lua"});
}

} // namespace
