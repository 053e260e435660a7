// A scene's progress saved into the player's profile and restored when its
// level starts again: open chains, rooms and tabs, the scene counters kept
// apart per level, and saves that claim more than the scene holds.
#include <climits>

#include <gtest/gtest.h>

#include "game/framework/curprofile.h"
#include "game/hidden/hiddenobject.h"
#include "tests/hidden/scenefixture.h"

namespace
{

const char kSceneA[] = "hog_scenea01";
const char kSceneB[] = "hog_sceneb01";

class ProgressTest : public SceneTest
{
protected:
    // Two rooms; every object of the first is on the list.
    HiddenGame* MakeScene(const char* level)
    {
        return Make(level, "{ num = 4, objects = { 'a0', 'a1', 'a2', 'a3' }, assets = { " + Room("a", 4) +
                               ", " + Room("b", 3) + " } }");
    }
    int ObjectState(int index) { return View()->GetObjects()[index]->GetState(); }
    std::string LogSinceMark() { return Log().substr(mLogMark); }
};

TEST_F(ProgressTest, AChainOpenAtTheSaveComesBackUnfound)
{
    ASSERT_TRUE(MakeScene(kSceneA));
    View()->GetObjects()[0]->SetState(HiddenObject::kStateFound);
    View()->GetObjects()[1]->SetState(HiddenObject::kStateChained);
    View()->GetObjects()[2]->SetState(HiddenObject::kStateChained);
    View()->SaveProgress();
    EXPECT_EQ(mProfile->GetInt(TString(kSceneA) + "_object_1"), HiddenObject::kStateChained);
    CloseScene();

    ASSERT_TRUE(MakeScene(kSceneA));
    EXPECT_EQ(ObjectState(0), HiddenObject::kStateFound);
    EXPECT_EQ(ObjectState(1), HiddenObject::kStateListed);
    EXPECT_EQ(ObjectState(2), HiddenObject::kStateListed);
    EXPECT_EQ(ObjectState(3), HiddenObject::kStateListed);
    EXPECT_EQ(View()->GetMode(), HiddenView::kModeSearch);
}

TEST_F(ProgressTest, ASceneLeftInTheSecondRoomOnTheItemsTabReopensThereOnTheList)
{
    ASSERT_TRUE(MakeScene(kSceneA));
    mGame->SetPlayTime(65000);
    View()->ChangeRoom(1);
    View()->SetTab(1);
    EXPECT_EQ(State("cur_tab"), "1");
    View()->SaveProgress();
    CloseScene();

    ASSERT_TRUE(MakeScene(kSceneA));
    EXPECT_EQ(View()->GetCurrentRoom(), 1);
    EXPECT_EQ(State("room_id"), "1");
    EXPECT_EQ(View()->GetCurrentTab(), 0);
    EXPECT_EQ(State("cur_tab"), "0");
    EXPECT_EQ(mGame->GetPlayTime(), 65000);
    // Only the second room's objects show.
    EXPECT_FALSE(View()->GetObjects()[0]->IsVisible());
    EXPECT_TRUE(View()->GetObjects()[4]->IsVisible());
}

TEST_F(ProgressTest, EachSceneRestoresItsOwnRoomAndCounters)
{
    ASSERT_TRUE(MakeScene(kSceneA));
    View()->ChangeRoom(1);
    SetState("num_found", "3");
    View()->SaveProgress();
    CloseScene();

    ASSERT_TRUE(MakeScene(kSceneB));
    View()->ChangeRoom(0);
    SetState("num_found", "7");
    SetState("hintused", "2");
    View()->SaveProgress();
    CloseScene();

    ASSERT_TRUE(MakeScene(kSceneA));
    EXPECT_EQ(View()->GetCurrentRoom(), 1);
    EXPECT_EQ(State("num_found"), "3");
    EXPECT_EQ(State("hintused"), "0");
    CloseScene();

    ASSERT_TRUE(MakeScene(kSceneB));
    EXPECT_EQ(View()->GetCurrentRoom(), 0);
    EXPECT_EQ(State("num_found"), "7");
    EXPECT_EQ(State("hintused"), "2");
}

TEST_F(ProgressTest, ASaveRemovesTheGlobalAndNeedsASceneThatMayBeSaved)
{
    ASSERT_TRUE(MakeScene(kSceneA));
    EXPECT_EQ(Number("HiddenViewSaveProgress ~= nil and 1 or 0"), 1);
    Run("HiddenViewSaveProgress()");
    EXPECT_EQ(Number("HiddenViewSaveProgress == nil and 1 or 0"), 1);
    EXPECT_EQ(mProfile->GetInt(TString(kSceneA) + "_progress"), 1);
    CloseScene();

    mProfile->ClearLevelProgress(kSceneA);
    ASSERT_TRUE(MakeScene(kSceneA));
    SetState("hog_progress_level", "");
    View()->SaveProgress();
    EXPECT_EQ(mProfile->GetInt(TString(kSceneA) + "_progress"), -1);
}

// A damaged store or a save of other level data loads as far as it fits the
// scene; what does not fit is left out with a line in the log.
TEST_F(ProgressTest, ADamagedSaveLoadsWithoutHarm)
{
    const TString a(kSceneA);
    const struct
    {
        int objects;
        int inventory;
        int room;
        bool restored;
    } cases[] = {{100000, 50, 0, false}, {100, 50, 0, true}, {7, 3, 9, true}};
    for (const auto& c : cases)
    {
        mProfile->SetInt(a + "_progress", 1, true);
        mProfile->SetInt(a + "_numobjects", c.objects, true);
        mProfile->SetInt(a + "_numinventory", c.inventory, true);
        mProfile->SetInt(a + "_object_0", HiddenObject::kStateDone, true);
        mProfile->SetInt(a + "_object_1", 42, true);
        mProfile->SetInt(a + "_found", 1, true);
        mProfile->SetInt(a + "_room_id", c.room, true);
        MarkLog();
        ASSERT_TRUE(MakeScene(kSceneA)) << c.objects;
        EXPECT_LE(View()->GetInventoryCount(), HiddenView::kInventorySlots);
        EXPECT_EQ(View()->GetCurrentRoom(), 0) << c.room;
        EXPECT_EQ(ObjectState(1), HiddenObject::kStateListed) << c.objects;
        if (c.restored)
        {
            EXPECT_EQ(ObjectState(0), HiddenObject::kStateDone);
            EXPECT_EQ(View()->GetInventoryCount(), std::min(c.inventory, 10));
            EXPECT_NE(LogSinceMark().find("object 1 has no state 42"), std::string::npos) << LogSinceMark();
        }
        else
        {
            EXPECT_EQ(ObjectState(0), HiddenObject::kStateListed);
            EXPECT_EQ(View()->GetInventoryCount(), 0);
        }
        EXPECT_NE(LogSinceMark().find(kSceneA), std::string::npos) << LogSinceMark();
        CloseScene();
    }
}

// Counts a damaged store holds at the ends of int come back within the
// scene's range: no more objects found than the scene has, an inventory
// entry holding at least its one item, and a further item of an entry at
// the end of int keeps it there instead of wrapping.
TEST_F(ProgressTest, RestoredCountsAreHeldToTheScenesRange)
{
    const TString a(kSceneA);
    ASSERT_TRUE(MakeScene(kSceneA));
    const int objects = static_cast<int>(View()->GetObjects().size());
    CloseScene();
    const struct
    {
        int found;
        int foundShown;
        int count;
        int countShown;
        int countAfterOne;
    } cases[] = {
        {INT_MAX, objects, INT_MAX, INT_MAX, INT_MAX},
        {objects + 1, objects, INT_MAX - 1, INT_MAX - 1, INT_MAX},
        {objects, objects, 2, 2, 3},
        {objects - 1, objects - 1, 1, 1, 2},
        {0, 0, 0, 1, 2},
        {-1, 0, -5, 1, 2},
        {INT_MIN, 0, INT_MIN, 1, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.found << " " << c.count);
        mProfile->SetInt(a + "_progress", 1, true);
        mProfile->SetInt(a + "_found", c.found, true);
        mProfile->SetInt(a + "_numinventory", 1, true);
        mProfile->SetInt(a + "_inventorycount_0", c.count, true);
        ASSERT_TRUE(MakeScene(kSceneA));
        EXPECT_EQ(View()->GetObjectsFound(), c.foundShown);
        ASSERT_EQ(View()->GetInventoryCount(), 1);
        EXPECT_EQ(View()->GetInventory(0).count, c.countShown);
        // A further item of the same name joins the restored entry.
        View()->AddInventory(View()->GetInventory(0).name, nullptr, TString(), -1);
        ASSERT_EQ(View()->GetInventoryCount(), 1);
        EXPECT_EQ(View()->GetInventory(0).count, c.countAfterOne);
        CloseScene();
    }
}

} // namespace
