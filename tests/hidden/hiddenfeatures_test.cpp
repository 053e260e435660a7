/*
 * Exercises the parts of a hidden object scene beyond plain finding: batteries, bells, hints, the
 * inventory panel, portals, the patrol, story popups and the timed intro. A test sets up objects
 * with MakeRoom, changes their room or type if needed, and then calls Build with a level table,
 * because the view takes the objects' states from that set-up. From there it sends clicks and
 * ticks, and reads back the view, the state keys, the profile and the sounds played. Many of the
 * time checks come in pairs, one tick before a change and one at it.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "game/framework/battery.h"
#include "game/framework/bellbar.h"
#include "game/framework/extendedtext.h"
#include "game/framework/curprofile.h"
#include "game/framework/hudpopup.h"
#include "render/tanimatedsprite.h"
#include "ui/ttextsprite.h"
#include "tests/hidden/hiddenfixture.h"

namespace
{
// Stands in for the patrol: the test sets state by hand to make it arrive, and the other fields
// record what the view told it.
class FakePatrol : public HiddenViewPatrol
{
public:
    void Update() override { ++updates; }
    int GetState() const override { return state; }
    void SetRoom(int r) override { room = r; }
    void SetDark(bool d) override { dark = d; }

    int state = 0;
    int updates = 0;
    // Starts at -1, which is no room, so that a call with room 0 or 1 can be told from no call.
    int room = -1;
    bool dark = false;
};

class HiddenFeaturesTest : public HiddenTest
{
protected:
    void SetUp() override
    {
        HiddenTest::SetUp();
        PutPicture("room/icon", 80, 40, 0xFF00FF00u);
        PutPicture("room/small", 30, 30, 0xFF00FF00u);
        // The asset index is rebuilt after the two pictures are put in place, so that the names
        // room/icon and room/small can be looked up.
        ClearAssetIndex();
        BuildAssetIndex();
        mLevels->Launch("hog_test01");
    }

    // A view without a list, so that every listed object counts as shown.
    void Rebuild(const std::string& level)
    {
        delete mView;
        mView = nullptr;
        Build(level, false);
    }

    bool Played(const char* sound)
    {
        // Sounds are taken from the log since its last mark. A test that expects the same sound
        // twice has to call MarkLog in between, or the first one would satisfy the second check.
        const std::vector<std::string> sounds = Sounds();
        return std::find(sounds.begin(), sounds.end(), sound) != sounds.end();
    }

    void TickFor(int ms)
    {
        // Time passes in whole ticks of 100 ms, so other values round up: 250 would tick 300 ms.
        for (int t = 0; t < ms; t += 100)
            Tick(100);
    }

    // Names are the prefix and a number from 0. A second batch needs another prefix, because a
    // name already held raises that entry's count and adds no entry.
    void AddItems(int count, const char* prefix = "item")
    {
        for (int i = 0; i < count; ++i)
            mView->AddInventory(TString(prefix) + TString(std::to_string(i).c_str()),
                                TTexture::Get("room/small", 0), "room/small", -1);
    }

    int PickUps() const
    {
        int n = 0;
        for (const auto& object : mObjects)
            n += object->GetState() == HiddenObject::kStatePickUp ? 1 : 0;
        return n;
    }

    // Adds the two arrow buttons the scene script gives the view.
    void AddArrows()
    {
        for (const char* name : {"buttonleft", "buttonright"})
        {
            auto* arrow = new TWindow;
            arrow->SetName(name);
            mView->AddChild(arrow, false);
        }
    }

    bool ArrowShown(const char* name)
    {
        // A missing arrow reads as not shown, so a false result means a hidden arrow only if
        // AddArrows was called before.
        TWindow* arrow = mView->FindChild(name, 1);
        return arrow && (arrow->GetFlags() & kWindowShown) != 0;
    }

    FakePatrol mPatrol;
};

TEST_F(HiddenFeaturesTest, SceneOffersTwoBatteriesLessThoseTakenBefore)
{
    MakeRoom({"hintitem", "hintitem", "hintitem", "hintitem", "hintitem", "cup"});
    Build("{ num = 1 }", false);
    EXPECT_EQ(PickUps(), 2);
    // Which two of the five are on offer is not assumed here; the loop clicks whichever are in the
    // pick-up state.
    for (int i = 0; i < 5; ++i)
        if (State(i) == HiddenObject::kStatePickUp)
        {
            EXPECT_TRUE(Down(On(i)));
            Up(On(i));
            EXPECT_TRUE(Played("audio/sound/clickbattery.ogg"));
        }
    EXPECT_EQ(mView->GetHud()->GetBatteryCount(), 2);
    // A replay of the scene: both offered batteries are taken.
    for (int seed : {1, 2, 3})
    {
        // Several seeds are tried so that the result does not hang on one lucky draw: with both
        // taken, none of the five may come back.
        mSettings->GetRandom(false).Seed(seed);
        mObjects.clear();
        MakeRoom({"hintitem", "hintitem", "hintitem", "hintitem", "hintitem", "cup"});
        Rebuild("{ num = 1 }");
        EXPECT_EQ(PickUps(), 0) << seed;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(State(i), HiddenObject::kStateDone);
    }
}

TEST_F(HiddenFeaturesTest, OneBatteryTakenBeforeLeavesOneOnOffer)
{
    // The number in the key is the object's index in the room, so object 3 counts as taken. Of the
    // two batteries a scene offers, 2 - 1 = 1 is left, and it must be one of the other three.
    CurProfile::Get()->SetInt(BatteryKey("hog_test01", 3), 1, true);
    MakeRoom({"hintitem", "hintitem", "hintitem", "hintitem"});
    Build("{ num = 0 }", false);
    EXPECT_EQ(PickUps(), 1);
    EXPECT_EQ(State(3), HiddenObject::kStateDone);
}

TEST_F(HiddenFeaturesTest, BellsFollowTheirProfileKeys)
{
    MakeRoom({"bell", "bell", "cup"});
    // As with batteries, the key's number is the object's index: the second bell is already done,
    // the first can still be picked up.
    CurProfile::Get()->SetInt(BellKey("hog_test01", 1), 1, true);
    Build("{ num = 1 }", false);
    EXPECT_EQ(State(0), HiddenObject::kStatePickUp);
    EXPECT_EQ(State(1), HiddenObject::kStateDone);
    EXPECT_TRUE(Down(On(0)));
    EXPECT_TRUE(Played("audio/sound/clickbell.ogg"));
    EXPECT_EQ(State(0), HiddenObject::kStateFound);
    // A bell is found without counting towards the listed objects the scene asks for.
    EXPECT_EQ(mView->GetObjectsFound(), 0);
}

TEST_F(HiddenFeaturesTest, HintSpendsOnlyInTheCurrentRoom)
{
    MakeRoom({"cup", "key"});
    mObjects[1]->SetRoom(1);
    Build("{ num = 2 }", false);
    // A half charge makes the refill visible: a hint on an object in another room sets the charge
    // to 1.0 instead of spending it, and no hint is counted.
    mView->GetHud()->SetHintCharge(0.5f);
    mController.hinted = 1;
    mView->UseHint();
    EXPECT_TRUE(Played("audio/sound/click_hint.ogg"));
    EXPECT_FLOAT_EQ(mView->GetHud()->GetHintCharge(), 1.0f);
    EXPECT_EQ(mView->GetHintsUsed(), 0);
    EXPECT_EQ(IntKey("hintused"), 0);
    Tick(16);
    EXPECT_FALSE(mView->GetMagnifier()->IsVisible());

    // Object 0 is in the current room, so this hint is spent: the charge falls to 0 and hintused
    // rises to 1.
    mController.hinted = 0;
    mView->UseHint();
    EXPECT_FLOAT_EQ(mView->GetHud()->GetHintCharge(), 0.0f);
    EXPECT_EQ(IntKey("hintused"), 1);
    Tick(100);
    ASSERT_TRUE(mView->GetMagnifier()->IsVisible());
    EXPECT_FLOAT_EQ(mView->GetMagnifier()->GetSpec().mMatrix[2].x, 40 + 13.5f);
    EXPECT_FLOAT_EQ(mView->GetMagnifier()->GetSpec().mMatrix[2].y, 100 + 12.0f);
    // Together with the tick above this makes 2900 ms, at which the magnifier is still opaque. It
    // is at half alpha at 3000 ms and hidden by 3200 ms.
    TickFor(2800);
    EXPECT_FLOAT_EQ(mView->GetMagnifier()->GetSpec().mAlpha, 1.0f);
    Tick(100);
    EXPECT_FLOAT_EQ(mView->GetMagnifier()->GetSpec().mAlpha, 0.5f);
    TickFor(200);
    EXPECT_FALSE(mView->GetMagnifier()->IsVisible());
}

TEST_F(HiddenFeaturesTest, HintWithoutATargetOrOnAFoundObjectErrs)
{
    MakeRoom({"cup", "key"});
    Build("{ num = 2 }", false);
    // An index of -1 is how the controller says that it has no object to hint at.
    mController.hinted = -1;
    mView->UseHint();
    EXPECT_TRUE(Played("audio/sound/clickobject_error.ogg"));
    MarkLog();
    // The key is found first, so the hint now points at an object that no longer needs one. It
    // gets the same error sound, and no hint is counted.
    Down(On(1));
    mController.hinted = 1;
    mView->UseHint();
    EXPECT_TRUE(Played("audio/sound/clickobject_error.ogg"));
    EXPECT_EQ(IntKey("hintused"), 0);
}

TEST_F(HiddenFeaturesTest, CollectedItemOpensTheInventoryTabForAWhile)
{
    MakeRoom({"key", "cup", "coin"});
    mObjects[0]->SetType("inventory");
    mObjects[2]->SetType("inventory");
    Build("{ num = 3 }");
    ASSERT_EQ(mView->GetCurrentTab(), 0);
    EXPECT_TRUE(Down(On(0)));
    Up(On(0));
    EXPECT_TRUE(Played("audio/sound/clickobject_inventory.ogg"));
    EXPECT_EQ(mView->GetCurrentTab(), 1);
    ASSERT_EQ(mView->GetInventoryCount(), 1);
    EXPECT_EQ(mView->GetInventory(0).name, TString("key"));
    EXPECT_EQ(mView->GetInventory(0).object, 0);
    // The tab opened by the find stays for 1500 ms: still open at 1400, back to the list one tick
    // later.
    TickFor(1400);
    EXPECT_EQ(mView->GetCurrentTab(), 1);
    Tick(100);
    EXPECT_EQ(mView->GetCurrentTab(), 0);
    EXPECT_TRUE(mList.itemsVisible);
    EXPECT_FALSE(mView->GetInventory(0).sprite->IsVisible());
    // Already on the inventory tab: it stays there.
    mView->SetTab(1);
    Down(On(2));
    // Twice the 1500 ms is waited, to show that no return to the list was scheduled when the
    // player had opened the tab.
    TickFor(3000);
    EXPECT_EQ(mView->GetCurrentTab(), 1);
    EXPECT_EQ(mView->GetInventoryCount(), 2);
}

TEST_F(HiddenFeaturesTest, ItemFadesInOnceItsObjectIsDone)
{
    MakeRoom({"key"});
    mObjects[0]->SetType("inventory");
    Build("{ num = 1 }", false);
    Down(On(0));
    TickFor(1500);
    // The item stays fully transparent while the object's own found animation still runs, so the
    // two are not seen at once.
    EXPECT_FLOAT_EQ(mView->GetInventory(0).sprite->GetSpec().mAlpha, 0.0f);
    // The found animation ends at 1600 ms; 500 ms later the item is opaque.
    TickFor(600);
    EXPECT_GT(mView->GetInventory(0).sprite->GetSpec().mAlpha, 0.0f);
    TickFor(500);
    EXPECT_FLOAT_EQ(mView->GetInventory(0).sprite->GetSpec().mAlpha, 1.0f);
    TickFor(500);
    EXPECT_EQ(IntKey("inventory_found"), 1);
}

TEST_F(HiddenFeaturesTest, FifthEntryScrollsThePanel)
{
    MakeRoom({"cup"});
    Build("{ num = 1, inventory = {} }", false);
    AddArrows();
    mView->SetTab(1);
    AddItems(4);
    EXPECT_EQ(mView->GetFirstShown(), 0);
    EXPECT_FALSE(ArrowShown("buttonleft"));
    // The new prefix makes this a fifth entry; item0 again would merely be counted. Four fit in
    // the panel, so the first one shown moves from 0 to 5 - 4 = 1.
    AddItems(1, "more");
    EXPECT_EQ(mView->GetFirstShown(), 1);
    EXPECT_TRUE(ArrowShown("buttonleft"));
    EXPECT_FALSE(ArrowShown("buttonright"));
    EXPECT_FALSE(mView->GetInventory(0).sprite->IsVisible());
    for (int k = 1; k <= 4; ++k)
    {
        ASSERT_TRUE(mView->GetInventory(k).sprite->IsVisible()) << k;
        // Slots are 90 pixels apart from x = 295, and an entry's slot is its index less the first
        // shown. Entry 3 is in slot 2, at 295 + 180 = 475.
        EXPECT_FLOAT_EQ(mView->GetInventory(k).sprite->GetSpec().mMatrix[2].x, 295.0f + 90 * (k - 1));
        EXPECT_FLOAT_EQ(mView->GetInventory(k).sprite->GetSpec().mMatrix[2].y, 560.0f);
    }
    // The script's arrow commands scroll back and forth within the entries.
    lua_State* S = TWindowManager::Get()->GetWindowScript()->GetState();
    // The second click of each pair meets the limit and must change nothing: 1, 0, 0 going left,
    // and 0, 1, 1 going right.
    ASSERT_EQ(lua_dostring(S, "HiddenViewOnBtnArrowLeftClick() HiddenViewOnBtnArrowLeftClick()"), 0);
    EXPECT_EQ(mView->GetFirstShown(), 0);
    EXPECT_TRUE(ArrowShown("buttonright"));
    EXPECT_FALSE(ArrowShown("buttonleft"));
    ASSERT_EQ(lua_dostring(S, "HiddenViewOnBtnArrowRightClick() HiddenViewOnBtnArrowRightClick()"), 0);
    EXPECT_EQ(mView->GetFirstShown(), 1);
    // The list tab hides the panel and both arrows.
    mView->SetTab(0);
    EXPECT_FALSE(ArrowShown("buttonleft"));
    EXPECT_FALSE(mView->GetInventory(2).sprite->IsVisible());
}

TEST_F(HiddenFeaturesTest, SecondItemOfANameCountsInsteadOfAddingAnEntry)
{
    MakeRoom({"cup"});
    Build("{ num = 1, inventory = { { name = 'key', icon = 'room/icon' } } }", false);
    mView->SetTab(1);
    ASSERT_EQ(mView->GetInventoryCount(), 1);
    // 80 pixels wide: scaled to fit the 56-pixel slot.
    EXPECT_NEAR(mView->GetInventory(0).sprite->GetSpec().mMatrix[0].x, 56.0f / 80, 1e-5);
    EXPECT_TRUE(mView->GetInventory(0).sprite->GetChildren().empty());
    mView->AddInventory("key", TTexture::Get("room/icon", 0), "room/icon", -1);
    EXPECT_EQ(mView->GetInventoryCount(), 1);
    EXPECT_EQ(mView->GetInventory(0).count, 2);
    const auto& children = mView->GetInventory(0).sprite->GetChildren();
    // The count label is a child sprite that exists from the second item on; a single item has
    // none.
    ASSERT_EQ(children.size(), 1u);
    auto label = std::dynamic_pointer_cast<TTextSprite>(children[0]);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->GetText(), TString("2"));
    // The label sits half the icon's own size from its centre, 80 / 2 to the left and 40 / 2 down,
    // in unscaled picture pixels.
    EXPECT_FLOAT_EQ(label->GetSpec().mMatrix[2].x, -40.0f);
    EXPECT_FLOAT_EQ(label->GetSpec().mMatrix[2].y, 20.0f);
}

TEST_F(HiddenFeaturesTest, FullPanelIgnoresNewNamesButCountsHeldOnes)
{
    MakeRoom({"cup"});
    Build("{ num = 1, inventory = {} }", false);
    AddItems(10);
    ASSERT_EQ(mView->GetInventoryCount(), 10);
    // Ten entries are the limit. A new name is dropped, while a name already held is still matched
    // and counted, so item3 goes to 2.
    mView->AddInventory("eleventh", TTexture::Get("room/small", 0), "room/small", -1);
    EXPECT_EQ(mView->GetInventoryCount(), 10);
    mView->AddInventory("item3", TTexture::Get("room/small", 0), "room/small", -1);
    EXPECT_EQ(mView->GetInventoryCount(), 10);
    EXPECT_EQ(mView->GetInventory(3).count, 2);
}

TEST_F(HiddenFeaturesTest, ClickingAnEntrySelectsItAndASecondClickDeselects)
{
    MakeRoom({"cup"});
    Build("{ num = 1, inventory = { { name = 'key', icon = 'room/small' }, { name = 'pin', icon = 'room/small' } } }",
          false);
    mView->SetTab(1);
    // The first slot is centred on (295, 560) and the second on (385, 560), 90 pixels further
    // right.
    EXPECT_TRUE(Down(At(295, 560)));
    EXPECT_TRUE(Played("audio/sound/selectobject_inventory.ogg"));
    EXPECT_EQ(mView->GetSelectedEntry(), 0);
    EXPECT_EQ(IntKey("inventory_picked_up"), 1);
    // The selected item follows the pointer.
    Move(At(300, 200));
    // The item is drawn 15 pixels right of the pointer, which is half of its 30-pixel width: 300 +
    // 15 = 315.
    EXPECT_FLOAT_EQ(mView->GetInventory(0).sprite->GetSpec().mMatrix[2].x, 315.0f);
    // Clicking another entry moves the selection straight to it, with no need to deselect the
    // first.
    Down(At(385, 560));
    EXPECT_EQ(mView->GetSelectedEntry(), 1);
    Down(At(385, 560));
    EXPECT_EQ(mView->GetSelectedEntry(), -1);
    EXPECT_EQ(IntKey("inventory_picked_up"), 0);
    // Removing the last entries returns to the list tab with the tab disabled.
    mView->RemoveInventory(0);
    EXPECT_EQ(mView->GetInventory(0).name, TString("pin"));
    mView->RemoveInventory(0);
    EXPECT_EQ(mView->GetInventoryCount(), 0);
    EXPECT_EQ(mView->GetCurrentTab(), 0);
    EXPECT_EQ(mView->GetHud()->GetButton(GameHud::kButtonInventory)->GetState(), HudButton::kDisabled);
}

TEST_F(HiddenFeaturesTest, PortalMovesToTheOtherRoom)
{
    MakeRoom({"door", "cup", "exit", "hat"});
    mObjects[2]->SetRoom(1);
    mObjects[3]->SetRoom(1);

    // The doors are excluded from the list, leaving cup and hat to find. The portal named nothing
    // matches no object, and the other two must work regardless.
    Build("{ num = 2, objects = { 'cup', 'hat' }, exclude = { 'door', 'exit' },"
          " portals = { { doorname = 'door', level = 1 }, { doorname = 'exit', level = 0 },"
          " { doorname = 'nothing', level = 1 } } }",
          false);
    mView->SetPatrol(&mPatrol);
    EXPECT_FALSE(mObjects[3]->IsVisible());
    // The door cursor shows over a portal.
    Move(On(0));
    EXPECT_TRUE(mView->GetDoorCursor()->IsVisible());
    // The cursor is placed 24 pixels above the portal's centre, which is at y = 100.
    EXPECT_FLOAT_EQ(mView->GetDoorCursor()->GetSpec().mMatrix[2].y, 100 - 24.0f);
    Move(At(400, 300));
    EXPECT_FALSE(mView->GetDoorCursor()->IsVisible());
    EXPECT_TRUE(Down(On(0)));
    EXPECT_TRUE(Played("audio/sound/tavapt_clicktoenter_bathroom.ogg"));
    // A move changes everything tied to the room together: the two state keys, the ambient sound,
    // the patrol's room and which objects are visible.
    EXPECT_EQ(mView->GetCurrentRoom(), 1);
    EXPECT_EQ(IntKey("room_id"), 1);
    EXPECT_EQ(IntKey("portal_used"), 1);
    EXPECT_EQ(mController.ambient, 1);
    EXPECT_EQ(mPatrol.room, 1);
    EXPECT_FALSE(mObjects[1]->IsVisible());
    EXPECT_TRUE(mObjects[3]->IsVisible());
    MarkLog();
    EXPECT_TRUE(Down(On(2)));
    EXPECT_TRUE(Played("audio/sound/tavapt_clicktoexit_bathroom.ogg"));
    EXPECT_EQ(mView->GetCurrentRoom(), 0);
}

TEST_F(HiddenFeaturesTest, LightSwitchTellsThePatrol)
{
    MakeRoom({"switch", "cup"});
    Build("{ num = 1, lightswitches = { 'switch' } }", false);
    mView->SetPatrol(&mPatrol);
    // The switch is not used up by a click. Each one flips the light, and the patrol is told the
    // new state both ways.
    Down(On(0));
    EXPECT_TRUE(mPatrol.dark);
    Down(On(0));
    EXPECT_FALSE(mPatrol.dark);
}

TEST_F(HiddenFeaturesTest, PatrolAtTheDoorCatchesAfterThreeSeconds)
{
    MakeRoom({"frontdoor", "cup", "key"});
    Build("{ num = 2, exclude = { 'frontdoor' }, patrol = { door = 'frontdoor' } }", false);
    mView->SetPatrol(&mPatrol);
    EXPECT_EQ(mView->GetDoorObject(), 0);
    EXPECT_EQ(State(0), HiddenObject::kStateDoor);
    // The door object stays hidden until the patrol stands at it, and so does the backdrop checked
    // below.
    EXPECT_FALSE(mObjects[0]->IsVisible());
    Tick(100);
    EXPECT_EQ(mPatrol.updates, 1);
    // The view reads this state on its next tick, so the arrival mode starts with the tick and not
    // with the assignment.
    mPatrol.state = HiddenViewPatrol::kStateAtDoor;
    Tick(100);
    ASSERT_EQ(mView->GetMode(), HiddenView::kModePatrolArrival);
    EXPECT_TRUE(mObjects[0]->IsVisible());
    EXPECT_TRUE(mView->GetFadeBackdrop()->IsVisible());
    // Clicks during the arrival do nothing.
    EXPECT_FALSE(Down(On(1)));
    EXPECT_EQ(State(1), HiddenObject::kStateListed);
    // 2900 ms are one tick short of the three seconds; the tick after the checks completes them
    // and the player is caught.
    TickFor(2900);
    EXPECT_FALSE(mView->IsCaught());
    EXPECT_TRUE(mList.itemsVisible);
    Tick(100);
    EXPECT_TRUE(mView->IsCaught());
    EXPECT_EQ(mView->GetCaughtWindow(), 0);
}

TEST_F(HiddenFeaturesTest, DarkRoomBreaksTheArrivalOffOnce)
{
    MakeRoom({"switch", "cup"});
    Build("{ num = 1, lightswitches = { 'switch' } }", false);
    mView->SetPatrol(&mPatrol);
    // A single click leaves the room dark for the whole test, through both arrivals.
    Down(On(0));
    mPatrol.state = HiddenViewPatrol::kStateAtDoor;
    Tick(100);
    ASSERT_EQ(mView->GetMode(), HiddenView::kModePatrolArrival);
    TickFor(3000);
    // The dark room ends the first arrival without a catch. The patrol's state still says it is at
    // the door, so the very next tick begins another one.
    EXPECT_EQ(mView->GetMode(), HiddenView::kModeSearch);
    EXPECT_FALSE(mView->IsCaught());
    // The window is not armed again: the next arrival runs its fade out.
    Tick(100);
    ASSERT_EQ(mView->GetMode(), HiddenView::kModePatrolArrival);
    TickFor(3000);
    EXPECT_TRUE(mView->IsCaught());
}

TEST_F(HiddenFeaturesTest, StoryPopupStaysTwoSecondsAndCloses500MsAfterALateClick)
{
    struct Case
    {
        int clickAt;
        // The popup closes at the later of 2000 ms and the click plus 500 ms. A click at 500 gives
        // 2000, which is 1500 after it; a click at 5000 gives 5500.
        int closesAfter;
    };
    for (const Case c : {Case{500, 1500}, Case{5000, 500}})
    {
        delete mView;
        mView = nullptr;
        mObjects.clear();
        MakeRoom({"note", "cup"});
        Build("{ num = 2, triggers = { { object = 'note', bg = 'ui/test/panel', subtitle = 'cup',"
              " x = 400, y = 250, xbutton = { 'ui/common/buttons/buttonup', 'ui/common/buttons/buttondown',"
              " 'ui/common/buttons/buttonrollover', 'ui/common/buttons/buttonup' },"
              " xbuttonX = 500, xbuttonY = 200 } } }",
              false);
        EXPECT_TRUE(Down(On(0)));
        Up(On(0));
        ASSERT_EQ(mView->GetMode(), HiddenView::kModeStoryPopup) << c.clickAt;
        EXPECT_TRUE(Played("audio/sound/evidencepopup.ogg"));
        EXPECT_EQ(IntKey("hog_trigger"), 1);
        // The profile key is made of found_ and the last part of the bg path, here panel.
        EXPECT_EQ(CurProfile::Get()->GetInt("found_panel"), 1);
        ASSERT_TRUE(mView->GetStoryPopup());
        EXPECT_EQ(mView->GetStoryPopup()->GetButtonCount(), 1);
        TickFor(c.clickAt);
        // The click is far from the button at (500, 200): a click elsewhere closes the popup too.
        EXPECT_TRUE(Down(At(100, 500)));
        // A further click while closing changes nothing.
        EXPECT_FALSE(Down(At(100, 500)));
        TickFor(c.closesAfter - 100);
        EXPECT_EQ(mView->GetMode(), HiddenView::kModeStoryPopup) << c.clickAt;
        Tick(100);
        EXPECT_EQ(mView->GetMode(), HiddenView::kModeSearch) << c.clickAt;
        EXPECT_FALSE(mView->GetStoryPopup());
        EXPECT_EQ(IntKey("hog_trigger"), 0);
    }
}

TEST_F(HiddenFeaturesTest, TriggerWithoutAPictureOpensNoPopup)
{
    MakeRoom({"note", "cup"});
    Build("{ num = 2, triggers = { { object = 'note', speech = 'short' } } }", false);
    EXPECT_TRUE(Down(On(0)));
    // The trigger has speech but no bg, so the find goes through and the search mode is not left.
    EXPECT_EQ(mView->GetMode(), HiddenView::kModeSearch);
    EXPECT_FALSE(mView->GetStoryPopup());
}

TEST_F(HiddenFeaturesTest, TimedIntroCountsThreeTwoOne)
{
    MakeRoom({"cup"});
    Build("{ num = 1, timemode = 1 }", false);
    std::vector<std::string> captions;
    // The limit of 5000 ms ends the loop even if the intro never does; the mode check at the end
    // then fails.
    for (int t = 0; t < 5000; t += 100)
    {
        Tick(100);
        if (mView->GetMode() != HiddenView::kModeTimedIntro)
            break;
        const std::string text = mView->GetIntroCaption()->GetText().CStr();
        // A caption is kept when it differs from the last one, so one that stays up for several
        // ticks is listed once.
        if (captions.empty() || captions.back() != text)
            captions.push_back(text);
    }
    // This has to stop the test on failure, as the range below reaches to begin() + 4. The first
    // caption is skipped, since it is what shows before the count.
    ASSERT_GE(captions.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(captions.begin() + 1, captions.begin() + 4),
              (std::vector<std::string>{"3", "2", "1"}));
    const std::vector<std::string> sounds = Sounds();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "audio/sound/countdown.ogg"), 3);
    EXPECT_EQ(mView->GetMode(), HiddenView::kModeSearch);
    // Play time has to be running again once the search starts.
    EXPECT_FALSE(mController.playTimePaused);
}

} // namespace
