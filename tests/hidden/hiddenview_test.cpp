/*
 * Builds small scenes from a list of object names and a Lua table, then plays them with mouse
 * events and clock ticks. The tests follow the view from listing objects, through single finds,
 * chains, misses and penalties, to the end of the scene. MakeRoom must come before Build, and
 * object indices follow the order of the names given to it. Outcomes are read from the objects and
 * the view, and from counters in the shared TGameState, which outlive a view and need resetting
 * when one test builds several.
 */
#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "game/framework/feedback.h"
#include "game/framework/hudbutton.h"
#include "render/tanimatedsprite.h"
#include "ui/ttextsprite.h"
#include "tests/hidden/hiddenfixture.h"

namespace
{
using HiddenViewTest = HiddenTest;

// Counts the listed objects under each name. The map's size is thus the number of different names,
// which is what num limits: two cups are one entry with the value 2.
std::map<std::string, int> ListedNames(const std::vector<std::shared_ptr<HiddenObject>>& objects)
{
    std::map<std::string, int> names;
    for (const auto& object : objects)
        if (object->GetState() == HiddenObject::kStateListed)
            ++names[object->GetName().CStr()];
    return names;
}

TEST_F(HiddenViewTest, ForcedNamesComeFirstAndTheRestIsDrawn)
{
    MakeRoom({"cup", "key", "cup", "pen", "book", "hat", "glove", "lamp", "scarf", "coin"});
    Build("{ num = 5, objects = { 'cup', 'key' } }");
    // Cup and key are forced, so three more names are drawn from the other seven. That makes five
    // names but six objects, as both cups are listed. The size is checked before operator[], which
    // would insert any name it does not find.
    std::map<std::string, int> names = ListedNames(mObjects);
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(names["cup"], 2);
    EXPECT_EQ(names["key"], 1);
    // The two cups form one group that can be chained; the others have none.
    EXPECT_GE(mObjects[0]->GetDuplicateGroup(), 0);
    EXPECT_EQ(mObjects[0]->GetDuplicateGroup(), mObjects[2]->GetDuplicateGroup());
    EXPECT_EQ(mObjects[1]->GetDuplicateGroup(), -1);
}

TEST_F(HiddenViewTest, NamesakesDrawnAtRandomJoinTogether)
{
    MakeRoom({"cup", "cup", "cup"});
    // One name is asked for and only "cup" exists, so drawing it must list all three cups as one
    // group.
    Build("{ num = 1 }");
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(State(i), HiddenObject::kStateListed);
        EXPECT_EQ(mObjects[i]->GetDuplicateGroup(), 0);
    }
}

TEST_F(HiddenViewTest, ExcludedSwitchesAndSourcesAreNotListed)
{
    MakeRoom({"cup", "lamp", "switch", "key"});
    Build("{ num = 1, objects = { 'cup', 'lamp' }, exclude = { 'cup' }, lightswitches = { 'switch' },"
          " lightsources = { 'lamp' } }");
    // The cup is both forced and excluded; the exclusion wins and it ends up as scenery.
    EXPECT_EQ(State(0), HiddenObject::kStateIdle);
    EXPECT_EQ(mObjects[0]->GetType(), TString("scenery"));
    // The lamp was placed, then became a light source.
    EXPECT_EQ(State(1), HiddenObject::kStateIdle);
    // The light source is given as an object index, and the lamp is object 1.
    EXPECT_EQ(mView->GetLightSource(0), 1);
    EXPECT_EQ(State(2), HiddenObject::kStateSwitch);
    // The lamp filled the one place, so nothing is drawn.
    EXPECT_EQ(State(3), HiddenObject::kStateIdle);
}

TEST_F(HiddenViewTest, ModeAndTimerFollowTheTimeMode)
{
    MakeRoom({"cup"});
    // Without a timemode the scene counts as untimed: it skips the intro, starts searching at once
    // and hides the timer.
    Build("{ num = 1 }");
    EXPECT_EQ(mView->GetMode(), HiddenView::kModeSearch);
    EXPECT_EQ(mView->GetTimeMode(), 0);
    EXPECT_FALSE(mView->GetHud()->GetTimerText()->IsVisible());
    for (const char* key : HiddenView::kSceneKeys)
        EXPECT_EQ(Key(key), "0") << key;
}

TEST_F(HiddenViewTest, RoomWithNothingToFindFinishesOnTheFirstTick)
{
    MakeRoom({"cup", "key"});
    // Both names are already found, so the very first tick moves on to the finish.
    Build("{ num = 2, found = { 'cup', 'key' } }");
    // Finishing the search and completing the scene are separate steps: the view reaches
    // kModeFinish regardless, but reports itself complete only once the list is done too.
    mList.done = false;
    Tick(16);
    EXPECT_EQ(mView->GetMode(), HiddenView::kModeFinish);
    EXPECT_EQ(Sounds(), Names({"audio/sound/congratulation1.ogg"}));
    EXPECT_FALSE(mView->IsComplete()); // the list still has work
    mList.done = true;
    Tick(16);
    EXPECT_TRUE(mView->IsComplete());
}

TEST_F(HiddenViewTest, TimedSceneEndsOnlyWhenTimeRunsOutWhileSearching)
{
    MakeRoom({"cup", "key"});
    Build("{ num = 2, timemode = 1 }");
    EXPECT_EQ(mView->GetMode(), HiddenView::kModeTimedIntro);
    EXPECT_TRUE(mView->GetHud()->GetTimerText()->IsVisible());
    EXPECT_TRUE(mController.playTimePaused);
    // A value other than 1 is set beforehand, so the 1 at the end shows that running out of time
    // wrote it, and the 2 in between shows that the intro did not.
    TGameState::Get()->SetState("EndState", 2);
    mController.timeLeft = 0;
    Tick(16);
    EXPECT_FALSE(mView->IsComplete());
    EXPECT_EQ(IntKey("EndState"), 2);
    // Fifty ticks of 100 ms carry the scene past the intro. The time left is still 0, so it ends
    // as soon as the search has begun.
    for (int t = 0; t < 5000; t += 100)
        Tick(100);
    EXPECT_EQ(mView->GetMode(), HiddenView::kModeSearch);
    EXPECT_FALSE(mController.playTimePaused);
    EXPECT_TRUE(mView->IsComplete());
    EXPECT_EQ(IntKey("EndState"), 1);
}

TEST_F(HiddenViewTest, FiveQuickMissesCostAPenaltySpacedMissesNever)
{
    MakeRoom({"cup"});
    Build("{ num = 1 }");
    // Spaced a little more than the forgiving time apart: never a penalty.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FALSE(Down(At(400, 300)));
        Up(At(400, 300));
        // Frames count at most 1000 ms each.
        Tick(700);
        Tick(700);
        Tick(700);
    }
    EXPECT_EQ(mView->GetMode(), HiddenView::kModeSearch);
    EXPECT_EQ(mView->GetTotalMisses(), 8);
    EXPECT_EQ(IntKey("num_missclick"), 8);
    // Five within 2000 ms.
    for (int i = 0; i < 5; ++i)
    {
        Click(At(400, 300));
        Tick(300);
    }
    EXPECT_EQ(mView->GetMode(), HiddenView::kModePenalty);
    EXPECT_TRUE(mView->GetPenaltyAnimation()->IsVisible());
    // The last Tick(300) above already ran during the penalty, so the loop starts at 300 and
    // brings the total to 5000 ms.
    for (int t = 300; t < 5000; t += 100)
        Tick(100);
    EXPECT_EQ(mView->GetMode(), HiddenView::kModeSearch);
    EXPECT_EQ(mView->GetRecentMisses(), 0);
    EXPECT_FALSE(mView->GetPenaltyAnimation()->IsVisible());
}

TEST_F(HiddenViewTest, PenaltyIgnoresObjectsButNotTheTabs)
{
    MakeRoom({"cup"});
    Build("{ num = 1, inventory = {} }");
    // No tick runs between these clicks, so all five fall at the same moment and start the
    // penalty.
    for (int i = 0; i < 5; ++i)
        Click(At(400, 300));
    ASSERT_EQ(mView->GetMode(), HiddenView::kModePenalty);
    Click(On(0));
    EXPECT_EQ(State(0), HiddenObject::kStateListed);
    const TMat3& tab = mView->GetHud()->GetButton(GameHud::kButtonInventory)->GetSpec().mMatrix;
    const TWindowPoint onTab = At(static_cast<int>(tab[2].x), static_cast<int>(tab[2].y));
    Move(onTab); // a HUD button takes a press once the mouse is over it
    EXPECT_TRUE(Down(onTab));
    EXPECT_EQ(mView->GetCurrentTab(), 1);
    EXPECT_EQ(IntKey("cur_tab"), 1);
    EXPECT_EQ(IntKey("tab_change"), 1);
    EXPECT_FALSE(mList.itemsVisible);
}

TEST_F(HiddenViewTest, SingleClickFindsAnObjectWithoutNamesakes)
{
    MakeRoom({"cup", "key"});
    Build("{ num = 2 }");
    mController.hinted = 1;
    // An object without namesakes is found on the press itself; there is no chain to wait for and
    // no release is needed.
    EXPECT_TRUE(Down(On(1)));
    EXPECT_EQ(State(1), HiddenObject::kStateFound);
    EXPECT_EQ(IntKey("num_found"), 1);
    // Two objects were listed, so finding this one leaves a single one and raises the flag.
    EXPECT_EQ(IntKey("one_item_left"), 1);
    EXPECT_EQ(IntKey("clicked"), 1);
    EXPECT_EQ(mList.selected, -1);
    EXPECT_EQ(mObjects[1]->GetLayer(), 3);
    EXPECT_EQ(mView->GetObjectsFound(), 1);
}

TEST_F(HiddenViewTest, ObjectTheListDoesNotShowIsAMiss)
{
    MakeRoom({"cup", "key"});
    Build("{ num = 2 }");
    // The key is still in the listed state but does not show on the list, so pressing it counts as
    // a miss and leaves it to be found later.
    mList.hidden.insert("key");
    EXPECT_FALSE(Down(On(1)));
    EXPECT_EQ(State(1), HiddenObject::kStateListed);
    EXPECT_EQ(mView->GetTotalMisses(), 1);
    EXPECT_EQ(IntKey("num_missclick"), 1);
    EXPECT_EQ(IntKey("RegularClicksNotUseful"), 1);
}

TEST_F(HiddenViewTest, ChainOfOneCommitsWithoutBonus)
{
    MakeRoom({"cup", "cup"});
    Build("{ num = 1 }");
    const float reserve = mView->GetHud()->GetPowerReserve();
    // The cup has a namesake, so the press only opens a chain; num_found stays 0 until the release
    // commits it. A chain of one still sets Combo to 1 but earns no power and no caption.
    EXPECT_TRUE(Down(On(0)));
    EXPECT_EQ(mView->GetMode(), HiddenView::kModeChain);
    EXPECT_EQ(IntKey("num_found"), 0);
    EXPECT_TRUE(Up(On(0)));
    EXPECT_EQ(mView->GetMode(), HiddenView::kModeSearch);
    EXPECT_EQ(IntKey("num_found"), 1);
    EXPECT_EQ(IntKey("Combo"), 1);
    EXPECT_EQ(IntKey("combo_strung"), 0);
    EXPECT_EQ(Key("ItemType"), "cup");
    EXPECT_FLOAT_EQ(mView->GetHud()->GetPowerReserve(), reserve);
    EXPECT_FLOAT_EQ(mView->GetCaption(1)->GetSpec().mAlpha, 0.0f);
    EXPECT_EQ(State(0), HiddenObject::kStateFound);
    EXPECT_EQ(State(1), HiddenObject::kStateListed);
}

TEST_F(HiddenViewTest, ChainOfTwelveEarnsTheTopCaptionAndItsBonus)
{
    MakeRoom(std::vector<std::string>(12, "cup"));
    Build("{ num = 1 }");
    Down(On(11));
    // The press takes cup 11 and the eleven moves take the rest, making twelve. num counts names,
    // not objects, so num_found can reach 12 although num is 1.
    for (int i = 10; i >= 0; --i)
        Move(On(i));
    // The last namesake is taken; the next move finds none and commits.
    EXPECT_EQ(mView->GetChainLength(), 12);
    Up(On(0));
    EXPECT_EQ(IntKey("num_found"), 12);
    EXPECT_EQ(IntKey("Combo"), 12);
    EXPECT_EQ(IntKey("combo_strung"), 1);
    EXPECT_EQ(IntKey("num_object_chained"), 12);
    // The bonus grows by a factor of 1.1225 per object, less one: twelve give about 3.0. The
    // tolerance allows for float rounding.
    EXPECT_NEAR(mView->GetHud()->GetPowerReserve(), std::pow(1.1225, 12) - 1, 1e-4);
    EXPECT_EQ(mView->GetCaption(1)->GetText(), TString("Incredible"));
    EXPECT_FLOAT_EQ(mView->GetCaption(1)->GetSpec().mAlpha, 1.0f);
    EXPECT_TRUE(mView->GetLightning()->GetBolt()->IsVisible());
    EXPECT_EQ(mView->GetBestChain(), 12);
    EXPECT_EQ(mView->GetChainCaption()->GetText(), TString("x12"));
}

TEST_F(HiddenViewTest, SweepTakesOnlyTheChainsOwnGroup)
{
    MakeRoom({"cup", "key", "cup", "key"});
    Build("{ num = 2 }");
    Down(On(0));
    // The keys have a group of their own, so sweeping over them neither adds to the chain nor
    // breaks it.
    Move(On(1));
    Move(On(3));
    EXPECT_EQ(State(1), HiddenObject::kStateListed);
    EXPECT_EQ(State(3), HiddenObject::kStateListed);
    Move(On(2));
    EXPECT_EQ(mView->GetChainLength(), 2);
    // No cup is left: the next move commits.
    Move(On(1));
    EXPECT_EQ(mView->GetMode(), HiddenView::kModeSearch);
    EXPECT_EQ(IntKey("num_found"), 2);
}

// A chain left alone commits after 3000 ms plus 1000 for each object beyond the first: 3000 for
// one cup, 5000 for three. The fourth cup matters, because a chain with no namesake left would
// commit on the next move instead.
TEST_F(HiddenViewTest, UnmovedChainCommitsByItself)
{
    for (int n : {1, 3})
    {
        // The old view and the test's hold on its objects go before the next scene is built, and
        // num_found is cleared because it would carry over.
        mObjects.clear();
        delete mView;
        mView = nullptr;
        TGameState::Get()->SetState("num_found", 0);
        MakeRoom({"cup", "cup", "cup", "cup"});
        Build("{ num = 1 }");
        Down(On(0));
        for (int i = 1; i < n; ++i)
            Move(On(i));
        const int due = 3000 + 1000 * (n - 1);
        // Stops 100 ms short of the due time, so the two mode checks pin the commit to the very
        // next tick.
        for (int t = 0; t < due - 100; t += 100)
            Tick(100);
        EXPECT_EQ(mView->GetMode(), HiddenView::kModeChain) << n;
        Tick(100);
        EXPECT_EQ(mView->GetMode(), HiddenView::kModeSearch) << n;
        EXPECT_EQ(IntKey("num_found"), n);
    }
}

TEST_F(HiddenViewTest, LightSwitchTogglesTheDarknessAndTheLamp)
{
    MakeRoom({"switch", "lamp", "cup"});
    Build("{ num = 1, lightswitches = { 'switch' }, lightsources = { 'lamp' }, exclude = { 'lamp' } }");
    // The scene starts lit, so the first press turns the light off: the darkness appears and the
    // lamp is hidden. The second press undoes both.
    EXPECT_TRUE(Down(On(0)));
    EXPECT_TRUE(mView->GetDarkness()->IsVisible());
    EXPECT_EQ(IntKey("light_on"), 0);
    EXPECT_FALSE(mObjects[1]->IsVisible());
    EXPECT_EQ(mView->GetDarkness()->GetTile(Darkness::kCentre)->GetTexture(),
              TTexture::Get("minigames/hidden/common/mask_light", 0));
    Move(At(300, 200));
    // The darkness is centred on the mouse, so its lit middle follows the move.
    EXPECT_FLOAT_EQ(mView->GetDarkness()->GetSpec().mMatrix[2].x, 300.0f);
    EXPECT_TRUE(Down(On(0)));
    EXPECT_FALSE(mView->GetDarkness()->IsVisible());
    EXPECT_EQ(IntKey("light_on"), 1);
    EXPECT_TRUE(mObjects[1]->IsVisible());
}

TEST_F(HiddenViewTest, ScriptGlobalsOutliveTheView)
{
    MakeRoom({"cup"});
    Build("{ num = 1 }");
    // The handlers live in the window manager's script state, which stays after the view is
    // deleted, so scripts may still call them. They must then do nothing and raise no error.
    lua_State* S = TWindowManager::Get()->GetWindowScript()->GetState();
    delete mView;
    mView = nullptr;
    EXPECT_EQ(lua_dostring(S, "HiddenViewOnBtnArrowLeftClick() HiddenViewOnBtnArrowRightClick()"), 0);
    EXPECT_EQ(IntKey("inventory_picked_up"), 0);
    // The assert runs inside Lua, so a global left behind would make lua_dostring return a
    // non-zero code.
    EXPECT_EQ(lua_dostring(S, "HiddenViewUnregisterSaveScript() assert(HiddenViewSaveProgress == nil)"), 0);
}

} // namespace
