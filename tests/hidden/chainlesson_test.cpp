// The first scene's chain lesson, on a scene the controller builds: its
// arrows and sparkles stand over the namesakes the room really holds.
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/hidden/hiddenfeedback.h"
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

} // namespace
