// The chapter's two letter puzzles as the sample game ships them: the
// headline lays out in the frame with its gaps, and the word search's seed
// places all ten words on its board.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/framework/actionsprite.h"
#include "game/framework/extendedtext.h"
#include "game/framework/feedback.h"
#include "game/framework/gamehud.h"
#include "game/framework/speechbubble.h"
#include "game/minigames/lettergrid.h"
#include "tests/game/framefixture.h"
#include "tests/minigames/lettergamefixture.h"
#include "ui/ttextsprite.h"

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
    // The headline level opened by its own screen script, as the transition
    // runs it.
    HeadlineView* OpenHeadlineScreen()
    {
        mLevels->Launch("hlg_headline01");
        mLayer = new TModalWindow;
        mManager->PushModal(mLayer);
        mManager->RunWindowScript(mLayer, "scripts/headlinegame.lua");
        TWindow* window = mLayer->FindChild("basewindow", -1);
        mGame = window && window->IsKindOf(MiniGame::ClassId) ? static_cast<MiniGame*>(window) : nullptr;
        MiniGameView* built = mGame ? mGame->GetView() : nullptr;
        return built && built->IsKindOf(HeadlineView::ClassId) ? static_cast<HeadlineView*>(built) : nullptr;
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

TEST_F(LetterLevelsTest, TheHeadlineScreenLeavesItsBlocksInSightUnderTheSkipAndOverTheBar)
{
    HeadlineView* view = OpenHeadlineScreen();
    ASSERT_TRUE(view) << Log();
    TWindow* skip = mLayer->FindChild("skip", -1);
    ASSERT_TRUE(skip);

    // No slot of the frame and no place of the case lies under the button
    // (their hit boxes: 20 px across and 26 px down from the centre).
    const TRect button = skip->GetGlobalRect();
    auto clear = [&](const TVec2& centre)
    {
        return centre.x + 20 < button.left || centre.x - 20 > button.right || centre.y + 26 < button.top ||
               centre.y - 26 > button.bottom;
    };
    for (int i = 0; i < HeadlineView::kSlots; ++i)
        EXPECT_TRUE(clear(view->GetSlot(i).centre)) << "slot " << i;
    for (int i = 0; i < HeadlineView::kPlaces; ++i)
        EXPECT_TRUE(clear(view->GetPlace(i).centre)) << "place " << i;

    // The HUD's bar is shown, drawn under the tiles and the blocks, whose
    // case reaches into it.
    std::shared_ptr<GameHud> hud = view->GetViewHud();
    ASSERT_TRUE(hud && hud->GetBackground());
    const auto& drawn = view->GetRoot()->GetChildren();
    auto index = [&](const TSprite* sprite)
    {
        return std::find_if(drawn.begin(), drawn.end(), [&](const auto& child) { return child.get() == sprite; }) -
               drawn.begin();
    };
    long bar = -1;
    for (size_t i = 0; i < drawn.size(); ++i)
        if (drawn[i]->IsVisible() && drawn[i]->GetTexture() &&
            drawn[i]->GetTexture() == hud->GetBackground()->GetTexture())
            bar = static_cast<long>(i);
    ASSERT_GE(bar, 0) << "the bar is drawn";
    EXPECT_LT(bar, index(view->GetTile(0).sprite.get()));
    for (int b = 0; b < view->GetBlockCount(); ++b)
        EXPECT_LT(bar, index(view->GetBlock(b).sprite.get())) << b;
}

// The case's bottom row of compartments lies half in the band of the HUD's
// bar: the case stands whole in front of the bar, which still shows beside
// it. Whatever the HUD draws over the case is drawn alike with the bar or
// without it.
TEST_F(LetterLevelsTest, TheTypeCaseStandsWholeInFrontOfTheHudBar)
{
    HeadlineView* view = OpenHeadlineScreen();
    ASSERT_TRUE(view) << Log();
    std::shared_ptr<GameHud> hud = view->GetViewHud();
    ASSERT_TRUE(hud && hud->GetBackground());
    std::vector<TSprite*> bars;
    for (const std::shared_ptr<TSprite>& child : view->GetRoot()->GetChildren())
        if (child->IsVisible() && child->GetTexture() == hud->GetBackground()->GetTexture())
            bars.push_back(child.get());
    if (hud->GetBackground()->IsVisible())
        bars.push_back(hud->GetBackground().get());
    ASSERT_EQ(bars.size(), 1u);

    const Picture with = DrawLayersFrame(mManager);
    bars.front()->SetVisible(false);
    const Picture without = DrawLayersFrame(mManager);
    bars.front()->SetVisible(true);
    ASSERT_EQ(with.argb.size(), 800u * 600u);
    ASSERT_EQ(without.argb.size(), with.argb.size());
    // The case with its frame, as the desk picture draws it.
    int coveredInCase = 0;
    int barBeside = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
        {
            const size_t i = static_cast<size_t>(y) * 800 + static_cast<size_t>(x);
            const bool differs = with.argb[i] != without.argb[i];
            const bool inCase = x >= 83 && x < 700 && y >= 315 && y < 500;
            (inCase ? coveredInCase : barBeside) += differs ? 1 : 0;
        }
    EXPECT_EQ(coveredInCase, 0);
    EXPECT_GT(barBeside, 0) << "the bar shows beside the case";
}

// The screen opens with the heroine's thought in the corner over the type
// case. The case's blocks are dealt where the thought leaves them in sight,
// deal after deal.
TEST_F(LetterLevelsTest, TheOpeningThoughtCoversNoLetterBlock)
{
    for (int deal = 0; deal < 12; ++deal)
    {
        SCOPED_TRACE(deal);
        HeadlineView* view = OpenHeadlineScreen();
        ASSERT_TRUE(view) << Log();
        Frames(2, 16);
        const std::shared_ptr<Feedback> overlay = view->GetOverlay();
        const std::shared_ptr<SpeechBubble>& thought = overlay->GetMessageBubble();
        ASSERT_TRUE(thought && thought->IsVisible() && thought->GetSpec().mAlpha > 0.0f);
        TRect bubble = TSprite::kEmptyBounds;
        thought->GetBounds(bubble, overlay->GetSpec(), -1);
        ASSERT_LT(bubble.left, bubble.right);
        ASSERT_EQ(view->GetBlockCount(), 4);
        for (int b = 0; b < view->GetBlockCount(); ++b)
        {
            TRect block = TSprite::kEmptyBounds;
            view->GetBlock(b).sprite->GetBounds(block, TDrawSpec(), -1);
            ASSERT_LT(block.left, block.right);
            const bool meets = block.left < bubble.right && bubble.left < block.right && block.top < bubble.bottom &&
                               bubble.top < block.bottom;
            EXPECT_FALSE(meets) << "block " << b << " in place " << view->GetBlock(b).home;
        }
        Close(mLayer);
    }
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

// Once every word is found the banner zooms in where it covers no word of the
// notepad, no box before a word and no letter of the board.
TEST_F(LetterLevelsTest, TheWordSearchsBannerCoversNoWordBoxOrLetter)
{
    WordSearchView* view = OpenSample<WordSearchView>("WordSearchGame", "WordSearchView", "wsg_docks01");
    ASSERT_TRUE(view) << Log();
    std::vector<std::string> words;
    for (int i = 0; i < view->GetWordCount(); ++i)
        words.push_back(view->GetWord(i).CStr());
    for (const std::string& word : words)
        DragBoardWord(view, word);
    Frames(70, 16);
    ASSERT_EQ(view->GetState(), 1);
    std::shared_ptr<ExtendedText> banner = view->GetBanner();
    ASSERT_TRUE(banner);
    // At its full size.
    Frames(100, 16);
    ASSERT_FLOAT_EQ(banner->GetSpec().mMatrix[0].x, 1.0f);
    TRect covered = TSprite::kEmptyBounds;
    banner->GetBounds(covered, TDrawSpec(), -1);
    ASSERT_LT(covered.left, covered.right);

    auto meetsRect = [&covered](const TRect& r)
    {
        return r.left < r.right && covered.left < r.right && r.left < covered.right && covered.top < r.bottom &&
               r.top < covered.bottom;
    };
    // A picture of the view's root, or of a sprite of the root.
    auto meets = [&meetsRect](TSprite& sprite, const TDrawSpec& parent = TDrawSpec())
    {
        TRect r = TSprite::kEmptyBounds;
        sprite.GetBounds(r, parent, -1);
        return meetsRect(r);
    };
    // A text's box, whose anchor sits at the text's position.
    auto meetsText = [&meetsRect](const TTextSprite& text, const TDrawSpec& parent)
    {
        const TDrawSpec spec = TDrawSpec::Combine(text.GetSpec(), parent);
        const int left = static_cast<int>(spec.mMatrix[2].x - text.GetAnchor().x);
        const int top = static_cast<int>(spec.mMatrix[2].y - text.GetAnchor().y);
        return meetsRect(TRect(left, top, left + static_cast<int>(text.GetWidth()),
                               top + static_cast<int>(text.GetHeight())));
    };
    int shown = 0;
    for (int c = 0; c < view->GetCategoryCount(); ++c)
    {
        WordSearchCategory& category = *view->GetCategory(c);
        for (int w = 0; w < category.GetWordCount(); ++w)
        {
            const std::string word = category.GetWord(w).CStr();
            ASSERT_TRUE(category.GetWordText(w)->IsVisible()) << word;
            shown += 1;
            EXPECT_FALSE(meetsText(*category.GetWordText(w), category.GetSpec())) << word;
            EXPECT_FALSE(meets(*category.GetButton(w), category.GetSpec())) << "the box of " << word;
        }
        EXPECT_FALSE(meetsText(*category.GetLabel(), category.GetSpec())) << category.GetName().CStr();
    }
    EXPECT_EQ(shown, 10);
    EXPECT_FALSE(meets(*view->GetGrid())) << "the board";
}

} // namespace
