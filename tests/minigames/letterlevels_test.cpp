// The chapter's two letter puzzles as the sample game ships them: the
// headline lays out in the frame with its gaps, and the word search's seed
// places all ten words on its board.
#include <gtest/gtest.h>

#include "game/minigames/lettergrid.h"
#include "tests/minigames/lettergamefixture.h"

namespace
{

class LetterLevelsTest : public LetterGameTest
{
protected:
    // The level's table from the chapter's flow, as the flow script gives it.
    template <class View> View* OpenSample(const char* controller, const char* view, const std::string& level)
    {
        Run("gSample = ReadFile('scripts/flow01.lua') gTable = nil "
            "for i = 1, table.getn(gSample) do if gSample[i].name == '" +
            level + "' then gTable = gSample[i].table end end");
        mLevels->Launch(level.c_str());
        mLayer = Open(std::string("MakeDialog{ ") + controller +
                      "{ name = 'basewindow', x = 0, y = 0, w = 800, h = 600, flow = gSample, " + view +
                      "{ name = 'view', x = 0, y = 0, w = 800, h = 600 } } }");
        TWindow* window = mLayer ? mLayer->FindChild("basewindow", -1) : nullptr;
        mGame = window && window->IsKindOf(MiniGame::ClassId) ? static_cast<MiniGame*>(window) : nullptr;
        MiniGameView* built = mGame ? mGame->GetView() : nullptr;
        return built && built->IsKindOf(View::ClassId) ? static_cast<View*>(built) : nullptr;
    }
};

TEST_F(LetterLevelsTest, TheHeadlineMissesEveryLetterE)
{
    HeadlineView* view = OpenSample<HeadlineView>("HeadlineGame", "HeadlineView", "hlg_headline01");
    ASSERT_TRUE(view) << Log();
    EXPECT_EQ(std::string(view->GetHeadline().CStr()),
              " MAYOR'S AIDE  SEEN AT THE  DOCKS AT NIGHT" + std::string(14, ' '));
    ASSERT_EQ(view->GetBlockCount(), 4);
    for (int slot : {12, 16, 17, 25})
        EXPECT_EQ(view->GetSlot(slot).fixed, 0) << slot;
    EXPECT_EQ(view->GetTile(6).letter, TString("'"));
    EXPECT_EQ(Log().find("Missing string"), std::string::npos) << Log();
}

TEST_F(LetterLevelsTest, TheWordSearchPlacesAllTenWords)
{
    WordSearchView* view = OpenSample<WordSearchView>("WordSearchGame", "WordSearchView", "wsg_docks01");
    ASSERT_TRUE(view) << Log();
    ASSERT_EQ(view->GetWordCount(), 10);
    EXPECT_FALSE(view->IsFallbackLayout());
    const LetterGrid& grid = *view->GetGrid();
    std::string board;
    for (int r = 0; r < grid.GetRows(); ++r)
    {
        for (int c = 0; c < grid.GetColumns(); ++c)
            board += grid.GetCell(c, r).CStr();
        board += "\n";
    }
    // The board the seed gives, row by row; the chapter's scripted play
    // drags across these words.
    EXPECT_EQ(board, "ROTIDEDRKC\n"
                     "HAPIEROHXU\n"
                     "RQOSUYVOKR\n"
                     "JOTSAGDWUQ\n"
                     "FFTMTOQOYB\n"
                     "IEXCCABHAO\n"
                     "GIPKERTNMX\n"
                     "LHSCARHISE\n"
                     "YCKHABIJOR\n"
                     "NGALLEYDQN\n")
        << board;
    EXPECT_EQ(Log().find("Missing string"), std::string::npos) << Log();
}

} // namespace
