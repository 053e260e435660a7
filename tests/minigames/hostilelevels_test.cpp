// Every mini-game view built from a level table whose numbers are huge,
// negative, infinite or not numbers at all, and whose lists claim a length of
// 2^31 in their "n" field: each builds, plays a few frames and takes the
// mouse without hanging, aborting or undefined behaviour, with its lists held
// to their limits and the cut logged under the level's name.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "game/framework/contentvalues.h"
#include "game/minigames/headlineview.h"
#include "game/minigames/lettergrid.h"
#include "game/minigames/photoexposeview.h"
#include "game/minigames/photopoursprites.h"
#include "game/minigames/photopourview.h"
#include "game/minigames/photoshakeview.h"
#include "game/minigames/spotgame.h"
#include "game/minigames/wordsearchview.h"
#include "game/minigames/writeview.h"
#include "tests/minigames/puzzlefixture.h"

namespace
{

class HostileLevelTest : public PuzzleViewTest
{
protected:
    void SetUp() override
    {
        PuzzleViewTest::SetUp();
        mManager->RegisterWindowType("PhotoPourView", &PhotoPourView::Create);
        mManager->RegisterWindowType("PhotoShakeView", &PhotoShakeView::Create);
        mManager->RegisterWindowType("PhotoExposeView", &PhotoExposeView::Create);
        mManager->RegisterWindowType("HeadlineView", &HeadlineView::Create);
        mManager->RegisterWindowType("WordSearchView", &WordSearchView::Create);
        mManager->RegisterWindowType("WriteView", &WriteView::Create);
    }

    // Every "V" of the text becomes the value, every "N" the length.
    static std::string Fill(const std::string& text, const std::string& value, const std::string& length)
    {
        std::string out;
        for (char c : text)
            out += c == 'V' ? value : c == 'N' ? length : std::string(1, c);
        return out;
    }

    // Frames, then presses, moves and releases over the screen.
    void Play(TWindow* view)
    {
        Frames(3, 16);
        for (const TVec2& p : {TVec2(100, 100), TVec2(400, 300), TVec2(520, 250), TVec2(700, 520)})
        {
            view->OnMouseMove(At(p.x, p.y));
            view->OnMouseDown(At(p.x, p.y));
            view->OnMouseMove(At(p.x + 30, p.y + 30));
            view->OnMouseUp(At(p.x + 30, p.y + 30));
            Frames(1, 16);
        }
        Frames(3, 16);
    }
};

// The room drawn behind three of the puzzles.
const std::string kRoom =
    "assets = { { folder = 'f/', objects = { {}, n = N } }, n = N }, "
    "anims = { { path = 'a', layer = V, x = V, y = V, delaymin = V, delaymax = V }, n = N }, "
    "found = { 'x', n = N }, ";
const std::string kTriggers = "triggers = { { x = V, y = V, xbuttonX = V, xbuttonY = V, "
                              "buttons = { { x = V, y = V }, n = N } }, n = N }, ";

struct Kind
{
    const char* controller;
    const char* view;
    const char* level;
    std::string table;   // "V" a number, "N" a list length
    const char* cutList; // the list whose cut the log names
    int limit;           // how many of its entries are read
};

const Kind kKinds[] = {
    {"EquipmentGame", "EquipmentView", "mag_hostile01",
     "parts = { { unready = 'u', unreadyX = V, unreadyY = V, readyX = V, readyY = V, require = V, tol = V }, "
     "n = N }",
     "parts", 20},
    {"LineGame", "LineView", "plg_hostile01",
     kRoom + "charX = V, charY = V, imageX = V, imageY = V, words = { 'w', n = N }, "
             "pairs = { { startX = V, startY = V, endX = V, endY = V }, n = N }",
     "pairs", 9},
    {"TornPictureGame", "TornPictureView", "tpg_hostile01",
     kRoom + kTriggers +
         "folder = 'f/', objects = { { type = 'scenery', imageX = V, imageY = V }, "
         "{ type = 'item', wholeX = V, wholeY = V }, n = N }",
     "objects", kContentListLimit},
    {"PhotoPourGame", "PhotoPourView", "pd1_hostile01",
     "initialvalue = V, bottles = { V, V, n = N }, "
     "labeled = { V, 0, n = N }",
     "bottles", 5},
    {"PhotoShakeGame", "PhotoShakeView", "pd2_hostile01",
     "minshake = V, shaketime = V, patterns = { { map = 'm' }, n = N }", "patterns", 20},
    {"PhotoExposeGame", "PhotoExposeView", "pd3_hostile01", kTriggers, "triggers", kContentListLimit},
    {"HeadlineGame", "HeadlineView", "hlg_hostile01", "headline = 'h', clue = 'c'", nullptr, 0},
    {"WordSearchGame", "WordSearchView", "wsg_hostile01",
     kRoom + "numCol = V, numRow = V, dir_x = { V, V }, "
             "categories = { { name = 'c', words = { 'w', n = N } }, n = N }",
     "categories", 3},
    {"WriteGame", "WriteView", "swg_hostile01", "paragraph = 'p', answers = { 'a', n = N }", "answers", 15},
};

TEST_F(HostileLevelTest, EveryViewBuildsAndPlaysFromHostileNumbersAndLengths)
{
    // Each value beside a length of 2^31 and beside a negative one.
    const struct
    {
        const char* value;
        const char* length;
    } cases[] = {{"1e300", "2147483648"}, {"-1e300", "-5"},      {"1/0", "2147483648"},
                 {"-1/0", "-5"},          {"0/0", "2147483648"}, {"2147483648", "-2147483649"}};
    for (const Kind& kind : kKinds)
        for (const auto& [value, length] : cases)
        {
            const std::string table = Fill(kind.table, value, length);
            SCOPED_TRACE(std::string(kind.level) + " V = " + value + ", N = " + length);
            TWindow* view =
                OpenPuzzle(kind.controller, kind.view, kind.level,
                           "tutorialid = " + std::string(value) + ", time = " + value + ", " + table);
            ASSERT_TRUE(view && mGame->GetView() == view) << Log();
            Play(view);
            if (kind.cutList && std::string(length) == "2147483648")
            {
                const std::string line = std::string(kind.level) + ": \"" + kind.cutList +
                                         "\" lists 2147483647 entries; only the first " +
                                         std::to_string(kind.limit) + " are read";
                EXPECT_NE(Log().find(line), std::string::npos) << line;
            }
            Close(mLayer);
            mLayer = nullptr;
            mGame = nullptr;
        }
}

TEST_F(HostileLevelTest, ListsAreReadUpToTheirLimitAndCutOneBeyondIt)
{
    struct List
    {
        const char* controller;
        const char* view;
        const char* level;
        const char* key;
        std::string before, entry, after; // the table around the entries
        int limit;
        std::function<int(TWindow*)> count;
    };
    const List lists[] = {
        {"EquipmentGame", "EquipmentView", "mag_limit01", "parts", "parts = { ", "{ unready = 'u' }, ", "}",
         20, [](TWindow* v) { return static_cast<EquipmentView*>(v)->GetPartCount(); }},
        {"LineGame", "LineView", "plg_limit01", "pairs", "words = {}, pairs = { ", "{}, ", "}", 9,
         [](TWindow* v) { return static_cast<LineView*>(v)->GetPairCount(); }},
        {"PhotoPourGame", "PhotoPourView", "pd1_limit01", "bottles", "bottles = { ", "1, ", "}", 5,
         [](TWindow* v) { return static_cast<PhotoPourView*>(v)->GetBottleCount(); }},
        {"PhotoShakeGame", "PhotoShakeView", "pd2_limit01", "patterns", "patterns = { ", "{ map = 'm' }, ",
         "}", 20, [](TWindow* v) { return static_cast<PhotoShakeView*>(v)->GetPatternCount(); }},
        {"WriteGame", "WriteView", "swg_limit01", "answers", "paragraph = 'p', answers = { ", "'a', ", "}",
         15, [](TWindow* v) { return static_cast<WriteView*>(v)->GetAnswerCount(); }},
        {"WordSearchGame", "WordSearchView", "wsg_limit01", "categories", "categories = { ",
         "{ name = 'c', words = { 'w' } }, ", "}", 3,
         [](TWindow* v) { return static_cast<WordSearchView*>(v)->GetCategoryCount(); }},
        {"WordSearchGame", "WordSearchView", "wsg_limit01", "words",
         "categories = { { name = 'c', words = { ", "'w', ", "} } }", 6,
         [](TWindow* v) { return static_cast<WordSearchView*>(v)->GetCategory(0)->GetWordCount(); }},
    };
    for (const List& list : lists)
        for (int entries : {list.limit, list.limit + 1})
        {
            SCOPED_TRACE(std::string(list.level) + " " + list.key + " " + std::to_string(entries));
            std::string table = list.before;
            for (int i = 0; i < entries; ++i)
                table += list.entry;
            table += list.after;
            const size_t logged = Log().size();
            TWindow* view = OpenPuzzle(list.controller, list.view, list.level, table);
            ASSERT_TRUE(view) << Log();
            EXPECT_EQ(list.count(view), list.limit);
            const std::string line = std::string(list.level) + ": \"" + list.key + "\" lists " +
                                     std::to_string(entries) + " entries; only the first " +
                                     std::to_string(list.limit) + " are read";
            EXPECT_EQ(Log().find(line, logged) != std::string::npos, entries > list.limit) << line;
            Close(mLayer);
            mLayer = nullptr;
            mGame = nullptr;
        }
}

TEST_F(HostileLevelTest, TheHostileNumbersEndWithinEachViewsRange)
{
    struct Case
    {
        const char* value;
        float ph; // the tank's pH
        int minShake;
        int shakeTime;
    } cases[] = {
        {"1e300", 14, INT_MAX, INT_MAX},
        {"-1e300", 0, INT_MIN, INT_MIN},
        {"0/0", 0, 0, 0},
        {"9.7", 9, 9, 9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        const std::string v = c.value;
        auto* pour =
            static_cast<PhotoPourView*>(OpenPuzzle("PhotoPourGame", "PhotoPourView", "pd1_hostile01",
                                                   "initialvalue = " + v + ", bottles = { " + v + " }"));
        ASSERT_TRUE(pour);
        EXPECT_EQ(pour->GetCanister()->GetShownPh(), c.ph);
        // A pour of any amount keeps the tank on its scale.
        pour->GetCanister()->AddPh(pour->GetBottle(0)->GetAmount());
        EXPECT_GE(pour->GetCanister()->GetTargetPh(), 0);
        EXPECT_LE(pour->GetCanister()->GetTargetPh(), PhotoPourCanister::kMaxPh);
        Close(mLayer);

        auto* shake = static_cast<PhotoShakeView*>(OpenPuzzle(
            "PhotoShakeGame", "PhotoShakeView", "pd2_hostile01", "minshake = " + v + ", shaketime = " + v));
        ASSERT_TRUE(shake);
        EXPECT_EQ(shake->GetMinShake(), c.minShake);
        EXPECT_EQ(shake->GetTimeLeft(), c.shakeTime);
        Close(mLayer);

        auto* search = static_cast<WordSearchView*>(OpenPuzzle(
            "WordSearchGame", "WordSearchView", "wsg_hostile01",
            "numCol = " + v + ", numRow = " + v + ", categories = { { name = 'c', words = { 'w' } } }"));
        ASSERT_TRUE(search);
        EXPECT_GE(search->GetGrid()->GetColumns(), 1);
        EXPECT_LE(search->GetGrid()->GetColumns(), 15);
        EXPECT_GE(search->GetGrid()->GetRows(), 1);
        EXPECT_LE(search->GetGrid()->GetRows(), 20);
        Close(mLayer);
        mLayer = nullptr;
        mGame = nullptr;
    }
}

TEST_F(HostileLevelTest, TheSpotPrototypeBuildsFromHostileNumbersAndLengths)
{
    for (const char* value : {"1e300", "-1e300", "0/0", "2147483648"})
    {
        SCOPED_TRACE(value);
        const std::string region =
            Fill("{ image = 'd', layer = V, x = V, y = V }, n = 2147483648", value, "");
        mLayer = Open("MakeDialog{ SpotGame{ name = 'spotgame', x = 0, y = 0, w = 800, h = 600, "
                      "level = { original = { " +
                      region + " }, alternate = { " + region +
                      " } }, SpotView{ name = 'view', x = 0, y = 0, w = 800, h = 600 } } }");
        TWindow* window = mLayer->FindChild("spotgame", -1);
        ASSERT_TRUE(window && window->IsKindOf(SpotGame::ClassId)) << Log();
        SpotView* view = static_cast<SpotGame*>(window)->GetView();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->GetDifferenceCount(), kContentListLimit);
        view->OnMouseDown(At(150, 250));
        view->OnMouseUp(At(150, 250));
        Close(mLayer);
        mLayer = nullptr;
    }
}

} // namespace
