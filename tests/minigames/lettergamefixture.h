// The letter puzzles on the mini-game fixture: the real headline and
// word-search views in place of the stand-in, level texts given by the test
// as a string table of its own, the drag a player makes with the mouse and
// the word search's words found on its board.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "data/asset.h"
#include "game/minigames/headlineview.h"
#include "game/minigames/lettergrid.h"
#include "game/minigames/wordsearchview.h"
#include "tests/minigames/minigamefixture.h"

class LetterGameTest : public MiniGameTest
{
protected:
    void SetUp() override
    {
        MiniGameTest::SetUp();
        mManager->RegisterWindowType("WordSearchView", &WordSearchView::Create);
        mManager->RegisterWindowType("HeadlineView", &HeadlineView::Create);
    }

    // Labels and their texts, added to the string table.
    void Strings(const std::vector<std::pair<std::string, std::string>>& rows)
    {
        std::string xml = "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n";
        for (const auto& row : rows)
            xml += "<Row><Cell><Data>" + row.first + "</Data></Cell><Cell><Data>" + row.second +
                   "</Data></Cell></Row>\n";
        xml += "</Table></Worksheet></Workbook>\n";
        Put("assets/letterstrings.xml", xml);
        ClearAssetIndex();
        BuildAssetIndex();
        mPlatform->GetStringTable()->Load("letterstrings.xml");
    }

    // The controller of the type over the real view of the type, on the level
    // `name` with the Lua table fields given, and the skip button beside the
    // view where the shared screen script puts it; the frame clock starts
    // here.
    template <class View>
    View* OpenLetterGame(const std::string& controller, const std::string& view, const std::string& name,
                         const std::string& table)
    {
        Run("gTestFlow = { { name = '" + name + "', next = 'map_next01', table = { " + table + " } } }");
        mLevels->Launch(name.c_str());
        mChanger.mScripts.clear();
        mLayer = Open("MakeDialog{ " + controller +
                      "{ name = 'basewindow', x = 0, y = 0, w = 800, h = 600, flow = gTestFlow, " + view +
                      "{ name = 'view', x = 0, y = 0, w = 800, h = 600 }, "
                      "Window{ name = 'skip', x = 570, y = 8, w = 50, h = 20 } } }");
        TWindow* window = mLayer ? mLayer->FindChild("basewindow", -1) : nullptr;
        mGame = window && window->IsKindOf(MiniGame::ClassId) ? static_cast<MiniGame*>(window) : nullptr;
        EXPECT_TRUE(mGame) << Log();
        MiniGameView* built = mGame ? mGame->GetView() : nullptr;
        EXPECT_TRUE(built && built->IsKindOf(View::ClassId)) << Log();
        mSettings->RestartFrameClock();
        mSeen->clear();
        return built && built->IsKindOf(View::ClassId) ? static_cast<View*>(built) : nullptr;
    }

    // A press at one point, moves through the others, a release at the last.
    void Drag(TWindow* view, const std::vector<TVec2>& points)
    {
        ASSERT_FALSE(points.empty());
        auto at = [](const TVec2& p)
        {
            TWindowPoint w;
            w.x = static_cast<int>(p.x);
            w.y = static_cast<int>(p.y);
            return w;
        };
        view->OnMouseDown(at(points.front()));
        for (size_t i = 1; i < points.size(); ++i)
            view->OnMouseMove(at(points[i]));
        view->OnMouseUp(at(points.back()));
    }

    // Where a word lies on a word search's board: its first and last cells and
    // its step; c0 is -1 when the board does not hold it.
    struct Place
    {
        int c0 = -1, r0 = -1, c1 = -1, r1 = -1;
        int dc = 0, dr = 0;
    };
    // The first place found, forwards in any of the eight directions.
    static Place FindWord(const WordSearchView& search, const std::string& word)
    {
        const LetterGrid& grid = *search.GetGrid();
        for (int c = 0; c < grid.GetColumns(); ++c)
            for (int r = 0; r < grid.GetRows(); ++r)
                for (int dc = -1; dc <= 1; ++dc)
                    for (int dr = -1; dr <= 1; ++dr)
                    {
                        if (!dc && !dr)
                            continue;
                        size_t i = 0;
                        while (i < word.size() &&
                               grid.GetCell(c + int(i) * dc, r + int(i) * dr) == TString() + word[i])
                            ++i;
                        if (i == word.size())
                        {
                            const int n = int(word.size()) - 1;
                            return Place{c, r, c + n * dc, r + n * dr, dc, dr};
                        }
                    }
        return Place{};
    }
    // The centre of a cell of the board on the screen.
    static TVec2 BoardPoint(const WordSearchView& search, int c, int r)
    {
        const TMat3& m = search.GetGrid()->GetSpec().mMatrix;
        return TVec2(m[2].x + 21.0f * c, m[2].y + 21.0f * r);
    }
    // Drags across the word as found on the board, from its end backwards
    // when asked.
    void DragBoardWord(WordSearchView* search, const std::string& word, bool backwards = false)
    {
        const Place p = FindWord(*search, word);
        ASSERT_GE(p.c0, 0) << word;
        TVec2 a = BoardPoint(*search, p.c0, p.r0);
        TVec2 b = BoardPoint(*search, p.c1, p.r1);
        if (backwards)
            std::swap(a, b);
        Drag(search, {a, TVec2((a.x + b.x) / 2, (a.y + b.y) / 2), b});
    }
};
