// The scene's own cursors (the puzzle cursor over a puzzle, the sleeping
// cursor of the miss penalty) and the system's pointer, as screens open over
// the scene and close again, and as the scene opens its story popup. Input
// reaches the scene through the window manager, as the platform hands it on.
#include <gtest/gtest.h>

#include "app/tplatform.h"
#include "app/tplatformevent.h"
#include "files/assetindex.h"
#include "game/hidden/hiddenlist.h"
#include "game/hidden/hiddenobject.h"
#include "render/tanimatedsprite.h"
#include "tests/hidden/scenefixture.h"
#include "tests/support/pngreference.h"
#include "tests/support/windowevents.h"

namespace
{

// A cup to find at (100, 100), a box at (300, 300) whose puzzle wants the
// key, and the letter it releases straight into its story popup.
const std::string kBoxScene =
    "{ num = 1, objects = { 'cup' }, assets = { { folder = 'rooms/', objects = {"
    "   { name = 'cup', image = 'spot', imageX = 100, imageY = 100 },"
    "   { name = 'box', image = 'spot', imageX = 300, imageY = 300 },"
    "   { name = 'letter', image = 'spot', imageX = 500, imageY = 200 } } } },"
    " puzzles = {"
    "   { name = 'box', initialstate = 'puzzle', require = { { name = 'key', num = 1 } },"
    "     activate = { 'letter' }, mouse_ready = 'rooms/ready', mouse_unready = 'rooms/unready' },"
    "   { name = 'letter', initialstate = 'item_clicked' } },"
    " triggers = { { object = 'letter', bg = 'rooms/popup', x = 400, y = 300 } } }";

class SceneCoverTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        for (const char* name : {"rooms/spot", "rooms/ready", "rooms/unready", "rooms/popup"})
        {
            Picture picture;
            picture.width = picture.height = 40;
            picture.argb.assign(40 * 40, 0xFFFF0000u);
            std::filesystem::create_directories(mRoot / "assets/rooms");
            ASSERT_TRUE(WritePng((mRoot / "assets" / (std::string(name) + ".png")).string(), picture));
        }
        ClearAssetIndex();
        BuildAssetIndex();
        Make("hog_test01", kBoxScene);
        ASSERT_TRUE(mGame);
        Tick();
    }

    void MoveTo(int x, int y) { SendWindowEvent(mManager, kEventMouseMove, x, y); }
    void ClickAt(int x, int y) { ClickWindowAt(mManager, x, y); }
    static bool MouseShown() { return TPlatform::Get()->IsMouseVisible(); }
    const TAnimatedSprite& PuzzleCursor() { return *View()->GetPuzzleCursor(); }
    const TAnimatedSprite& Sleeping() { return *View()->GetPenaltyAnimation(); }
    static std::pair<int, int> Where(const TSprite& sprite)
    {
        int x = 0;
        int y = 0;
        sprite.GetPositionInt(&x, &y);
        return {x, y};
    }
    // A screen over the scene, as the pause screen or the case file opens.
    TModalWindow* Cover() { return Open("MakeDialog{ Window{ name = 'panel', x = 0, y = 0, w = 800, h = 600 } }"); }
};

TEST_F(SceneCoverTest, TheCursorGivesWayToTheScreenOnTopAndComesBackOnlyWhereTheMouseIsOverAPuzzle)
{
    MoveTo(300, 300);
    ASSERT_TRUE(PuzzleCursor().IsVisible());
    ASSERT_FALSE(MouseShown());

    const struct
    {
        int x;
        int y;
        bool overPuzzle;
    } cases[] = {{700, 100, false}, {305, 298, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x);
        TModalWindow* cover = Cover();
        EXPECT_TRUE(MouseShown());
        EXPECT_FALSE(PuzzleCursor().IsVisible());
        MoveTo(c.x, c.y);
        Close(cover);
        EXPECT_EQ(PuzzleCursor().IsVisible(), c.overPuzzle);
        EXPECT_EQ(MouseShown(), !c.overPuzzle);
        if (c.overPuzzle)
        {
            EXPECT_EQ(Where(PuzzleCursor()), std::make_pair(c.x, c.y));
        }
    }
}

// The fifth quick miss puts the sleeping cursor where the mouse is; four
// leave the pointer alone. A screen on top shows the pointer and puts the
// sleeping cursor away; it comes back where the mouse is afterwards, while
// the penalty lasts.
TEST_F(SceneCoverTest, TheSleepingCursorStandsAtTheMouseFromTheFifthMissAndAfterAScreenOnTop)
{
    for (int miss = 1; miss <= HiddenView::kMissesForPenalty; ++miss)
    {
        ClickAt(600 + miss, 150);
        const bool penalty = miss == HiddenView::kMissesForPenalty;
        ASSERT_EQ(View()->GetMode() == HiddenView::kModePenalty, penalty) << miss;
        EXPECT_EQ(Sleeping().IsVisible(), penalty) << miss;
        EXPECT_EQ(MouseShown(), !penalty) << miss;
    }
    EXPECT_EQ(Where(Sleeping()), std::make_pair(605, 150));

    TModalWindow* cover = Cover();
    EXPECT_TRUE(MouseShown());
    EXPECT_FALSE(Sleeping().IsVisible());
    MoveTo(420, 240);
    Close(cover);
    EXPECT_FALSE(MouseShown());
    EXPECT_TRUE(Sleeping().IsVisible());
    EXPECT_EQ(Where(Sleeping()), std::make_pair(420, 240));
}

// Solving the box releases the letter straight into its story popup, which
// is worked with the system's pointer: the puzzle cursor does not stay.
TEST_F(SceneCoverTest, APuzzleThatOpensAStoryPopupPutsItsCursorAway)
{
    View()->AddInventory("key", nullptr, TString(), -1);
    View()->SelectInventory(0);
    MoveTo(300, 300);
    ASSERT_TRUE(PuzzleCursor().IsVisible());
    ClickAt(300, 300);
    ASSERT_EQ(View()->GetMode(), HiddenView::kModeStoryPopup);
    EXPECT_FALSE(PuzzleCursor().IsVisible());
    EXPECT_TRUE(MouseShown());
}

// The list's entry loses its hover shadow however the mouse leaves it: to
// the list's bare panel, or straight up into the room, whose window the
// list does not cover.
TEST_F(SceneCoverTest, AListEntryLosesItsHoverShadowWhenTheMouseLeavesItIntoTheRoom)
{
    HiddenList* list = mGame->GetList();
    ASSERT_TRUE(list);
    ASSERT_GE(list->GetItemCount(), 1);
    const HiddenListItem& entry = *list->GetItem(0);
    const int x = entry.GetX() + 10;
    const int y = entry.GetY() + 5;
    const struct
    {
        int x;
        int y;
    } away[] = {{x, HiddenList::kWindowTop + 2}, {x, 300}, {x + 2, HiddenList::kWindowTop - 1}};
    for (const auto& to : away)
    {
        SCOPED_TRACE(to.y);
        MoveTo(x, y);
        ASSERT_TRUE(entry.HasShadow());
        MoveTo(to.x, to.y);
        EXPECT_FALSE(entry.HasShadow());
    }
}

} // namespace
