// The first scene's chain lesson, on a scene the controller builds: its
// arrows and sparkles stand over the namesakes the room really holds.
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data/stringtable.h"
#include "files/assetindex.h"
#include "game/framework/popup.h"
#include "game/framework/speechbubble.h"
#include "game/hidden/hiddenfeedback.h"
#include "game/hidden/hiddenlist.h"
#include "game/hidden/hiddenobject.h"
#include "render/tanimatedsprite.h"
#include "tests/hidden/scenefixture.h"

namespace
{

using ChainLessonTest = SceneTest;

// Five keys and two cups in the first room, two more keys in the second;
// the keys are the longest chain the room on screen offers.
const std::string kTwoRooms =
    "{ num = 2, objects = { 'key', 'cup' }, tutorialid = 0, assets = {"
    " { folder = 'rooms/', objects = {"
    "   { name = 'key', image = 'key', imageX = 130, imageY = 244 },"
    "   { name = 'cup', image = 'cup', imageX = 600, imageY = 100 },"
    "   { name = 'key', image = 'key', imageX = 582, imageY = 278 },"
    "   { name = 'key', image = 'key', imageX = 330, imageY = 431 },"
    "   { name = 'cup', image = 'cup', imageX = 640, imageY = 120 },"
    "   { name = 'key', image = 'key', imageX = 370, imageY = 78 },"
    "   { name = 'key', image = 'key', imageX = 175, imageY = 415 } } },"
    " { folder = 'rooms/', objects = {"
    "   { name = 'key', image = 'key', imageX = 500, imageY = 300 },"
    "   { name = 'key', image = 'key', imageX = 520, imageY = 320 } } } } }";

std::pair<int, int> Where(const TSprite& sprite)
{
    int x = 0;
    int y = 0;
    sprite.GetPositionInt(&x, &y);
    return {x, y};
}

class ChainLesson : public ChainLessonTest
{
protected:
    void SetUp() override
    {
        ChainLessonTest::SetUp();
        Put("assets/lessonstrings.xml",
            "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
            "<Row><Cell><Data>long_thought</Data></Cell><Cell><Data>" + LongThought() + "</Data></Cell></Row>\n</Table></Worksheet></Workbook>\n");
        // The popup's frame pictures, which give it its size.
        LinkSampleContent();
        mPlatform->GetStringTable()->Load("lessonstrings.xml");
    }
    static std::string LongThought()
    {
        std::string text;
        for (int i = 0; i < 9; ++i)
            text += "Where could the other keys be hiding now? ";
        return text;
    }
    // The popup's frame as it covers the screen, its tiles' clear rim aside.
    static TRect Frame(const Feedback& overlay)
    {
        TRect r = TSprite::kEmptyBounds;
        const Popup& popup = *overlay.GetPopup();
        popup.GetBubble()->GetBounds(r, popup.GetSpec(), -1);
        return TRect(r.left + 16, r.top + 16, r.right - 16, r.bottom - 16);
    }
    static bool Meets(const TRect& a, const TRect& b)
    {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    }
    // The popup lies on the screen and leaves every pointed object with its
    // arrow, and the thought corner left of the portrait, in sight.
    static void ExpectClear(const Feedback& overlay, const std::set<std::pair<int, int>>& objects)
    {
        const TRect frame = Frame(overlay);
        EXPECT_GE(frame.left, 0);
        EXPECT_GE(frame.top, 0);
        EXPECT_LE(frame.right, 800);
        EXPECT_LE(frame.bottom, 600);
        for (const auto& [x, y] : objects)
            EXPECT_FALSE(Meets(frame, TRect(x - 20, y - 60, x + 20, y + 20))) << x << "," << y;
        EXPECT_FALSE(Meets(frame, TRect(535, 445, 730, 520))) << "the thought corner";
    }
    // The welcome lessons are behind; a chain fell short.
    HiddenFeedback& Remind()
    {
        auto* overlay = static_cast<HiddenFeedback*>(View()->GetFeedback().get());
        for (int i : {5, 6, 7})
            overlay->SetSentinel(i, 1);
        SetState("combo_remind", "1");
        for (int t = 0; t < 1700; t += 100)
            Tick(100);
        return *overlay;
    }
    // Where the visible arrows and sparkles stand.
    static std::set<std::pair<int, int>> Arrows(const Feedback& overlay)
    {
        std::set<std::pair<int, int>> at;
        for (int i = 0; i < Feedback::kPointers; ++i)
            if (overlay.GetPointer(i) && overlay.GetPointer(i)->IsVisible())
                at.insert(Where(*overlay.GetPointer(i)));
        return at;
    }
    static std::set<std::pair<int, int>> Sparkles(const Feedback& overlay)
    {
        std::set<std::pair<int, int>> at;
        for (int i = 0; i < Feedback::kEffects; ++i)
            if (overlay.GetEffect(i) && overlay.GetEffectTimeLeft(i) > 0)
                at.insert(Where(*overlay.GetEffect(i)));
        return at;
    }
};

TEST_F(ChainLesson, PointsAtTheUnfoundNamesakesOfTheRoomOnScreen)
{
    Make("hog_ginjointalley01", kTwoRooms);
    ASSERT_TRUE(mGame);
    HiddenFeedback& overlay = Remind();
    ASSERT_EQ(State("combo_remind"), "0") << "the lesson came";
    const std::set<std::pair<int, int>> keys = {{130, 244}, {582, 278}, {330, 431}, {370, 78}, {175, 415}};
    std::set<std::pair<int, int>> above;
    for (const auto& [x, y] : keys)
        above.insert({x, y - 20});
    EXPECT_EQ(Arrows(overlay), above);
    EXPECT_EQ(Sparkles(overlay), keys);
    // The keys leave no place in the room: the popup goes over the list.
    ExpectClear(overlay, keys);
    EXPECT_GT(Frame(overlay).top, 445);
}

// Objects that leave the room's upper right free get the popup there, where
// the lesson puts it in a room with space for it.
TEST_F(ChainLesson, ThePopupStandsOverTheRoomWhereTheObjectsLeaveItSpace)
{
    Make("hog_ginjointalley01",
         "{ num = 1, objects = { 'key' }, tutorialid = 0, assets = { { folder = 'rooms/', objects = {"
         " { name = 'key', image = 'key', imageX = 100, imageY = 380 },"
         " { name = 'key', image = 'key', imageX = 200, imageY = 400 } } } } }");
    ASSERT_TRUE(mGame);
    HiddenFeedback& overlay = Remind();
    ASSERT_TRUE(overlay.IsPopupShown());
    ExpectClear(overlay, {{100, 380}, {200, 400}});
    int x = 0;
    int y = 0;
    overlay.GetPopup()->GetPositionInt(&x, &y);
    EXPECT_EQ(x, 554);
    EXPECT_EQ(y, 185);
}

// Keys found already are no longer pointed at; with no namesakes left
// unfound in the room the lesson points at nothing.
TEST_F(ChainLesson, LeavesOutFoundObjectsAndPointsAtNothingWithoutAChain)
{
    const struct
    {
        std::vector<int> done;
        std::set<std::pair<int, int>> arrows;
    } cases[] = {{{0}, {{582, 258}, {330, 411}, {370, 58}, {175, 395}}},
                 {{0, 2, 3, 5, 6}, {{600, 80}, {640, 100}}},
                 {{0, 2, 3, 4, 5, 6}, {}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.done.size());
        Make("hog_ginjointalley01", kTwoRooms);
        ASSERT_TRUE(mGame);
        for (int index : c.done)
            View()->GetObjects()[size_t(index)]->SetState(HiddenObject::kStateDone);
        HiddenFeedback& overlay = Remind();
        EXPECT_TRUE(overlay.IsPopupShown());
        EXPECT_EQ(Arrows(overlay), c.arrows);
        CloseScene();
    }
}

// A long thought up when the lesson comes keeps the popup off it too.
TEST_F(ChainLesson, ThePopupLeavesAThoughtUpAtTheTimeInSight)
{
    Make("hog_ginjointalley01",
         "{ num = 1, objects = { 'key' }, tutorialid = 0, assets = { { folder = 'rooms/', objects = {"
         " { name = 'key', image = 'key', imageX = 100, imageY = 380 },"
         " { name = 'key', image = 'key', imageX = 200, imageY = 400 } } } } }");
    ASSERT_TRUE(mGame);
    Feedback& overlay = *View()->GetFeedback();
    overlay.ShowMessage("long_thought", false, true);
    TRect thought = TSprite::kEmptyBounds;
    overlay.GetMessageBubble()->GetBounds(thought, TDrawSpec(), -1);
    // Tall enough to reach the popup's first place, whose frame ends at
    // y 284, not so tall that it reaches every place.
    ASSERT_LT(thought.top, 280);
    ASSERT_GT(thought.top, 240);
    Remind();
    ASSERT_TRUE(overlay.IsPopupShown());
    ExpectClear(overlay, {{100, 380}, {200, 400}});
    EXPECT_FALSE(Meets(Frame(overlay), thought));
}

// The study as the chapter ships it, opened by its screen script: the first
// lesson speaks of the list below, and its arrow and sparkle mark the list
// itself, the arrow clear of the lesson's popup and of the heroine's thought.
TEST_F(ChainLesson, TheFirstLessonPointsAtTheObjectList)
{
    UseSampleFiles({"scripts", "strings.xml", "rooms", "audio"});
    mPlatform->GetStringTable()->ClearAndLoad("strings.xml");
    mLevels->Launch("hog_ginjointalley01");
    mLayer = new TModalWindow;
    mManager->PushModal(mLayer);
    mManager->RunWindowScript(mLayer, "scripts/hiddengame.lua");
    TWindow* w = mLayer->FindChild("basewindow", -1);
    ASSERT_TRUE(w && w->IsKindOf(HiddenGame::ClassId)) << Log();
    mGame = static_cast<HiddenGame*>(w);
    for (int i = 0; i < 5; ++i)
        Tick(100);
    Feedback& overlay = *View()->GetFeedback();
    ASSERT_TRUE(overlay.IsPopupShown());
    const std::shared_ptr<TAnimatedSprite>& arrow = overlay.GetPointer(0);
    ASSERT_TRUE(arrow && arrow->IsVisible());

    // The list: the cells of its entries on the visible rows.
    const HiddenList& list = *mGame->GetList();
    TRect cells = TSprite::kEmptyBounds;
    for (int i = 0; i < list.GetItemCount(); ++i)
    {
        const HiddenListItem& item = *list.GetItem(i);
        if (item.GetState() != HiddenListItem::kStateActive)
            continue;
        cells.Union(cells, TRect(item.GetX(), item.GetY(), item.GetX() + item.GetCellWidth(),
                                 item.GetY() + item.GetCellHeight()));
    }
    ASSERT_LT(cells.left, cells.right);
    auto inside = [&cells](const std::pair<int, int>& p)
    { return p.first >= cells.left && p.first < cells.right && p.second >= cells.top && p.second < cells.bottom; };
    // The arrow's tip is at its position.
    EXPECT_TRUE(inside(Where(*arrow))) << Where(*arrow).first << "," << Where(*arrow).second;
    int sparkles = 0;
    for (int slot = 0; slot < Feedback::kEffects; ++slot)
        if (const std::shared_ptr<TAnimatedSprite>& effect = overlay.GetEffect(slot))
        {
            ++sparkles;
            EXPECT_TRUE(inside(Where(*effect))) << Where(*effect).first << "," << Where(*effect).second;
        }
    EXPECT_EQ(sparkles, 1);

    TRect drawn = TSprite::kEmptyBounds;
    arrow->GetBounds(drawn, overlay.GetSpec(), -1);
    EXPECT_FALSE(Meets(drawn, Frame(overlay))) << "the lesson's popup";
    TRect thought = TSprite::kEmptyBounds;
    overlay.GetMessageBubble()->GetBounds(thought, overlay.GetSpec(), -1);
    EXPECT_FALSE(Meets(drawn, thought)) << "the heroine's thought";
}

} // namespace
