// The object list over a room of objects: the grid, counted entries, the
// cross-out and the waiting entries that take free places, red entries, the
// magnifying glass with its silhouette, and hovering.
#include <gtest/gtest.h>

#include "game/framework/hudbutton.h"
#include "game/hidden/hiddenlist.h"
#include "render/tanimatedsprite.h"
#include "render/ttexture.h"
#include "tests/hidden/hiddenfixture.h"
#include "ui/ttextsprite.h"

namespace
{
// Stands in for the list's game: tests switch search mode through `searching` and read back the
// object last hinted, with -1 for none. The HUD stays null until the fixture's SetUp makes one.
class FakeGame : public HiddenListGame
{
public:
    bool IsSearching() const override { return searching; }
    void SetHintedObject(int index) override { hinted = index; }
    GameHud* GetHud() const override { return hud.get(); }
    TSprite* GetViewSprite() const override { return view.get(); }

    bool searching = true;
    int hinted = -1;
    std::shared_ptr<GameHud> hud;
    std::shared_ptr<TSprite> view = TSprite::Create(0);
};

class ListTest : public HiddenTest
{
protected:
    void SetUp() override
    {
        HiddenTest::SetUp();
        // Twice as large as the hint shows it, for the scaling test. The base SetUp has already
        // built the asset index, so it is built again to take in this picture.
        PutPicture("room/wide", 88, 40, 0xFFFFFFFFu);
        ClearAssetIndex();
        BuildAssetIndex();
        mGame.hud = GameHud::Create(999, nullptr);
    }

    void ReleaseSprites() override
    {
        // The list window goes first, while the HUD, the view sprite, the objects and the Lua
        // state it was set up with still exist. Deleting null does nothing, so a test may call
        // this before its first Setup.
        delete mListWindow;
        mListWindow = nullptr;
        mGame.hud.reset();
        HiddenTest::ReleaseSprites();
    }

    // Every object of the room listed; the list set up from the level table.
    void Setup(const std::string& level = "{}")
    {
        // Only idle objects become listed. A test that wants a red entry sets its object to hidden
        // beforehand, and that state survives.
        for (const auto& object : mObjects)
            if (object->GetState() == HiddenObject::kStateIdle)
                object->SetState(HiddenObject::kStateListed);
        mListWindow = new HiddenList;
        // The game comes before Setup, since the list takes its HUD and its parent sprite from
        // there. The grid is read before the entries are laid out in it.
        mListWindow->SetGame(&mGame);
        std::unique_ptr<TLuaTable> table = Table(level);
        mListWindow->ReadGrid(*table);
        mListWindow->Setup(mObjects, static_cast<int>(mObjects.size()), *table);
        MarkLog();
    }

    HiddenListItem& Item(int i) { return *mListWindow->GetItem(i); }
    std::string Text(int i) { return Item(i).GetText().CStr(); }
    void Step(uint32_t ms = 16)
    {
        // The clock moves first, so that Update sees the time of this frame.
        Frame(ms);
        mListWindow->Update();
    }
    std::string HudCount() { return mGame.hud->GetButton(GameHud::kButtonList)->GetLabel()->GetText().CStr(); }
    // A point inside entry i, in the list window's coordinates.
    TWindowPoint InItem(int i)
    {
        // Entries are placed in screen coordinates while the mouse handlers take window
        // coordinates, hence the window's top is taken off y. The 10 and 5 keep the point clear of
        // the cell's edge.
        return At(Item(i).GetX() + 10, Item(i).GetY() - HiddenList::kWindowTop + 5);
    }

    HiddenList* mListWindow = nullptr;
    FakeGame mGame;
};

TEST_F(ListTest, GridComesFromTheLevelOrDefaultsToThreeByFour)
{
    struct Case
    {
        const char* level;
        int rows, columns, width, height;
    };
    // A row count without a column count, or a negative one, drops both for the default. The two
    // grids cover about the same area: 4 x 98 = 392 against 3 x 130 = 390 wide, and 3 x 22 = 2 x
    // 33 = 66 high.
    const Case cases[] = {
        {"{}", 3, 4, 98, 22},
        {"{ numListRow = 2 }", 3, 4, 98, 22},
        {"{ numListRow = 2, numListCol = 3 }", 2, 3, 130, 33},
        {"{ numListRow = -1, numListCol = 3 }", 3, 4, 98, 22},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        // Each case starts over. ReleaseSprites also closes the Lua state and drops the HUD, so
        // both must be made again before objects can be loaded.
        ReleaseSprites();
        L = lua_open();
        mGame.hud = GameHud::Create(999, nullptr);
        MakeRoom({"a", "b", "c", "d", "e"});
        Setup(c.level);
        EXPECT_EQ(mListWindow->GetRows(), c.rows);
        EXPECT_EQ(mListWindow->GetColumns(), c.columns);
        ASSERT_EQ(mListWindow->GetItemCount(), 5);
        EXPECT_EQ(Item(0).GetCellWidth(), c.width);
        EXPECT_EQ(Item(0).GetCellHeight(), c.height);
        EXPECT_EQ(Item(0).GetX(), 229);
        EXPECT_EQ(Item(0).GetY(), 535);
        // Entries fill a row before the next begins. Entry 4 is the first of the second row with
        // four columns, at 229, 557, and the second of that row with three, at 359, 568.
        EXPECT_EQ(Item(4).GetX(), 229 + c.width * (4 % c.columns));
        EXPECT_EQ(Item(4).GetY(), 535 + c.height * (4 / c.columns));
        EXPECT_EQ(mListWindow->GetListSprite()->GetLayer(), 999);
        EXPECT_EQ(mListWindow->GetListSprite()->GetParent(), mGame.view.get());
    }
}

TEST_F(ListTest, NamesakesShareAnEntryThatCountsDownAndIsCrossedOut)
{
    // Four objects give two entries, and the HUD counts entries, not objects. "cup" has a text in
    // the string table; "pen" has none and shows its own name.
    MakeRoom({"cup", "cup", "cup", "pen"});
    Setup();
    ASSERT_EQ(mListWindow->GetItemCount(), 2);
    EXPECT_EQ(Text(0), "Tea cup x 3");
    EXPECT_EQ(Text(1), "pen");
    EXPECT_NE(HudCount().find("(2)"), std::string::npos);
    const std::vector<std::string> expected = {"Tea cup x 2", "Tea cup"};
    // A find is noticed at the next Update. The entry stays active while a namesake is left, and
    // the last one is shown without a count.
    for (int found = 0; found < 2; ++found)
    {
        mObjects[found]->SetState(HiddenObject::kStateFound);
        Step();
        EXPECT_EQ(Text(0), expected[found]);
        EXPECT_EQ(Item(0).GetState(), HiddenListItem::kStateActive);
    }
    // Finding one of several namesakes is silent; the pencil is heard only when the entry is
    // crossed out.
    EXPECT_EQ(Sounds(), Names{});
    // An object already done counts as found just like one in the found state.
    mObjects[2]->SetState(HiddenObject::kStateDone);
    Step();
    EXPECT_EQ(Item(0).GetObjectCount(), 0);
    EXPECT_EQ(Item(0).GetAlpha(), 0.8f);
    EXPECT_EQ(Item(0).GetCrossOut()->GetSpec().mAlpha, 1.0f);
    // "Tea cup" has 7 characters: 7 x 0.9 stops at frame 6.
    EXPECT_EQ(Item(0).GetStopFrame(), 6);
    EXPECT_EQ(Sounds(), Names({"audio/sound/pencilcrossoff.ogg"}));
    // Nobody waits: the entry fades out over 1.5 s and is done.
    Step();
    EXPECT_EQ(Item(0).GetState(), HiddenListItem::kStateCrossed);
    EXPECT_FALSE(mListWindow->AllItemsDone());
    for (int i = 0; i < 80 && Item(0).GetState() != HiddenListItem::kStateDone; ++i)
        Step(16);
    EXPECT_EQ(Item(0).GetState(), HiddenListItem::kStateDone);
    EXPECT_EQ(Item(0).GetAlpha(), 0.0f);
    EXPECT_FALSE(mListWindow->AllItemsDone());
    // Asked by the object's name, not by the text "Tea cup" that the entry shows.
    EXPECT_FALSE(mListWindow->IsActiveItemName("cup"));
    EXPECT_TRUE(mListWindow->IsActiveItemName("pen"));
}

TEST_F(ListTest, NamesakesBeyondTwentyGetAnEntryOfTheirOwn)
{
    MakeRoom(std::vector<std::string>(21, "cup"));
    Setup();
    ASSERT_EQ(mListWindow->GetItemCount(), 2);
    EXPECT_EQ(Text(0), "Tea cup x 20");
    EXPECT_EQ(Text(1), "Tea cup");
    // Objects are taken in room order, so the one that overflows the first entry is the last.
    EXPECT_EQ(Item(1).GetListedObject(0), mObjects[20]);
    // Once the first twenty are found, the last one is still asked for.
    for (int i = 0; i < 20; ++i)
        mObjects[i]->SetState(HiddenObject::kStateDone);
    for (int i = 0; i < 25; ++i)
        Step();
    // A finished entry must not settle the answer for its name while another entry still lists a
    // cup.
    EXPECT_TRUE(mListWindow->IsActiveItemName("cup"));
}

TEST_F(ListTest, StopFrameIsNineTenthsOfTheTextLengthRoundedDown)
{
    MakeRoom({"typewriter"});
    Setup();
    mObjects[0]->SetState(HiddenObject::kStateFound);
    Step();
    // 10 x 0.9 in single precision is just under 9.
    EXPECT_EQ(Item(0).GetStopFrame(), 8);
}

TEST_F(ListTest, TheThirteenthNameWaitsForTheFirstCrossedOutPlace)
{
    // Thirteen different names for the twelve places of the default grid.
    std::vector<std::string> names;
    for (char c = 'a'; c <= 'm'; ++c)
        names.push_back(std::string("item_") + c);
    MakeRoom(names);
    Setup();
    ASSERT_EQ(mListWindow->GetItemCount(), 13);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Item(i).GetState(), HiddenListItem::kStateActive) << i;
    EXPECT_EQ(Item(12).GetState(), HiddenListItem::kStateWaiting);
    EXPECT_FALSE(mListWindow->IsActiveItemName("item_m"));

    // The sixth entry is crossed out first.
    mObjects[5]->SetState(HiddenObject::kStateFound);
    // Taken before the steps, to show that the waiting entry moves into exactly this place.
    const int x = Item(5).GetX(), y = Item(5).GetY();
    // The first step crosses the entry out, the second hands its place over. With somebody waiting
    // the entry is done at once, without the slow fade it gets when nobody waits.
    Step();
    Step();
    EXPECT_EQ(Item(5).GetState(), HiddenListItem::kStateDone);
    EXPECT_EQ(Item(12).GetState(), HiddenListItem::kStateActive);
    EXPECT_EQ(Item(12).GetX(), x);
    EXPECT_EQ(Item(12).GetY(), y);
    EXPECT_TRUE(mListWindow->IsActiveItemName("item_m"));
    // Waiting entries count as well: 13 less the one crossed out.
    EXPECT_NE(HudCount().find("(12)"), std::string::npos);
}

// A level's smaller grid shows as many entries as it has places, every row it
// names and not one more; the rest wait.
TEST_F(ListTest, AGridOfFewerRowsShowsOnlyItsPlaces)
{
    struct Case
    {
        const char* level;
        int entries, shown;
    };
    // Grids filled exactly, and grids with one or more entries too many; 2 x 3 holds 6 and 1 x 4
    // holds 4.
    const Case cases[] = {
        {"{ numListRow = 2, numListCol = 3 }", 6, 6}, {"{ numListRow = 2, numListCol = 3 }", 7, 6},
        {"{ numListRow = 2, numListCol = 3 }", 9, 6}, {"{ numListRow = 1, numListCol = 4 }", 4, 4},
        {"{ numListRow = 1, numListCol = 4 }", 5, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.level) + " with " + std::to_string(c.entries));
        ReleaseSprites();
        L = lua_open();
        mGame.hud = GameHud::Create(999, nullptr);
        std::vector<std::string> names;
        for (int i = 0; i < c.entries; ++i)
            names.push_back("item_" + std::string(1, static_cast<char>('a' + i)));
        MakeRoom(names);
        Setup(c.level);
        // Waiting entries exist from the start and are part of the count; only their state
        // differs.
        ASSERT_EQ(mListWindow->GetItemCount(), c.entries);
        for (int i = 0; i < c.entries; ++i)
            EXPECT_EQ(Item(i).GetState(), i < c.shown ? HiddenListItem::kStateActive : HiddenListItem::kStateWaiting)
                << i;
    }
}

TEST_F(ListTest, LevelOrderPutsNamedEntriesFirst)
{
    MakeRoom({"a", "b", "c", "d"});
    // The second 'c' in the order adds nothing. Names it leaves out follow in room order, so 'b'
    // comes third.
    Setup("{ objects = { 'c', 'a', 'c' } }");
    EXPECT_EQ(Text(0), "c");
    EXPECT_EQ(Text(1), "a");
    EXPECT_EQ(Item(0).GetListedObject(0)->GetName(), TString("c"));
    EXPECT_EQ(Item(2).GetListedObject(0)->GetName(), TString("b"));
}

TEST_F(ListTest, ARedEntryOnlyGivesTheErrorSound)
{
    MakeRoom({"cup", "key"});
    // Set before Setup, which leaves objects that are not idle alone. The hidden object still gets
    // its entry, but a red one.
    mObjects[1]->SetState(HiddenObject::kStateHidden);
    Setup();
    ASSERT_EQ(mListWindow->GetItemCount(), 2);
    EXPECT_TRUE(Item(1).IsRed());
    EXPECT_EQ(Item(1).GetTextColor().x, 1.0f);
    // The click is refused: it is counted and heard, but selects nothing, hints at nothing and
    // loads no picture.
    EXPECT_FALSE(mListWindow->OnMouseDown(InItem(1)));
    EXPECT_EQ(Sounds(), Names({"audio/sound/clickobject_error.ogg"}));
    EXPECT_EQ(IntKey("red_item_clicked"), 1);
    EXPECT_EQ(mGame.hinted, -1);
    EXPECT_EQ(mListWindow->GetSelectedItem(), -1);
    EXPECT_FALSE(mListWindow->GetHint()->GetPicture()->GetTexture());

    // Released by a puzzle, it fades back to black in half a second.
    mObjects[1]->SetState(HiddenObject::kStateListed);
    // Half of the 500 ms takes the red from 1 to 0.5, the second half takes it to 0.
    Step(250);
    EXPECT_NEAR(Item(1).GetTextColor().x, 0.5f, 1e-4);
    Step(250);
    EXPECT_EQ(Item(1).GetTextColor().x, 0.0f);
}

TEST_F(ListTest, TheGlassCyclesThroughNamesakesAndShowsTheirSilhouette)
{
    MakeRoom({"cup", "cup", "cup"});
    Setup();
    // Repeated clicks on one entry step through its three objects and wrap round: 0, 1, 2, 0.
    for (int click = 0; click < 4; ++click)
    {
        EXPECT_TRUE(mListWindow->OnMouseDown(InItem(0)));
        EXPECT_EQ(mGame.hinted, click % 3);
        EXPECT_EQ(mListWindow->GetSelectedObject(), click % 3);
    }
    EXPECT_EQ(Sounds(), Names(4, "audio/sound/clicklistitem.ogg"));
    // The first key only tells that the glass was used and stays at 1, while the second counts the
    // clicks.
    EXPECT_EQ(IntKey("mag_glass_used"), 1);
    EXPECT_EQ(IntKey("MagnifyingGlass"), 4);
    const auto& picture = mListWindow->GetHint()->GetPicture();
    // The silhouette is the object's picture in black. It is still fully transparent, because no
    // step has run since the click.
    EXPECT_EQ(picture->GetSpec().mColor.x, 0.0f);
    EXPECT_EQ(picture->GetSpec().mAlpha, 0.0f);
    // Outside search mode the glass does nothing; outside the cell neither.
    mGame.searching = false;
    EXPECT_FALSE(mListWindow->OnMouseDown(InItem(0)));
    mGame.searching = true;
    // The very corner of the entry does not count as inside.
    EXPECT_FALSE(mListWindow->OnMouseDown(At(Item(0).GetX(), Item(0).GetY() - HiddenList::kWindowTop)));

    mListWindow->Select(-1);
    EXPECT_EQ(mGame.hinted, -1);
    EXPECT_EQ(mListWindow->GetSelectedItem(), -1);
    // The entry still has two cups to find, so it remains the first that can be selected.
    mObjects[0]->SetState(HiddenObject::kStateFound);
    mListWindow->SelectFirstAvailable();
    EXPECT_EQ(mListWindow->GetSelectedItem(), 0);
    // Sounds gives what was played since it was last asked. The refused clicks and both selections
    // made in code were silent.
    EXPECT_EQ(Sounds(), Names{});
}

TEST_F(ListTest, ALargePictureIsScaledToFitAndFadesIn)
{
    auto object = Load("{ name = 'map', image = 'wide', imageX = 40, imageY = 100 }");
    mObjects.push_back(object);
    Setup();
    mListWindow->OnMouseDown(InItem(0));
    const auto& picture = mListWindow->GetHint()->GetPicture();
    const TMat3& m = picture->GetSpec().mMatrix;
    // Both axes take the same factor, so the 88 x 40 picture keeps its shape at 44 x 20.
    EXPECT_FLOAT_EQ(m[0].x, 0.5f);
    EXPECT_FLOAT_EQ(m[1].y, 0.5f);
    EXPECT_EQ(m[2].x, 155);
    EXPECT_EQ(m[2].y, 552);
    // The fade in takes about a second: half after 500 ms. The next 600 ms run past its end, and
    // the alpha must stop at exactly 1.
    Step(500);
    EXPECT_NEAR(picture->GetSpec().mAlpha, 0.5f, 0.02f);
    Step(600);
    EXPECT_EQ(picture->GetSpec().mAlpha, 1.0f);
    // Clearing the selection does not remove the picture at once. It fades out at the same pace, a
    // quarter in 250 ms.
    mListWindow->Select(-1);
    Step(250);
    EXPECT_NEAR(picture->GetSpec().mAlpha, 0.75f, 0.02f);
}

TEST_F(ListTest, HoverShowsTheShadowCopyOnce)
{
    MakeRoom({"cup", "key"});
    mObjects[1]->SetState(HiddenObject::kStateHidden);
    Setup();
    // Hovering never claims the mouse move. The second move over the same entry must not play the
    // sound again.
    EXPECT_FALSE(mListWindow->OnMouseMove(InItem(0)));
    mListWindow->OnMouseMove(InItem(0));
    EXPECT_TRUE(Item(0).HasShadow());
    // Moving on to the red entry takes the shadow from the first, but gives the red one neither
    // shadow nor sound.
    mListWindow->OnMouseMove(InItem(1));
    EXPECT_FALSE(Item(0).HasShadow());
    EXPECT_FALSE(Item(1).HasShadow());
    EXPECT_EQ(Sounds(), Names({"audio/sound/mouseover2.ogg"}));
}

TEST_F(ListTest, TabsHideAndShowTheEntries)
{
    MakeRoom({"cup", "pen"});
    Setup();
    // This call acts at once, whereas cur_tab is looked at in Update. On tab 1 the step must not
    // bring the entries back; on tab 0 it shows them without another call.
    mListWindow->SetItemsVisible(false);
    EXPECT_FALSE(Item(0).IsVisible());
    TGameState::Get()->SetState("cur_tab", 1);
    Step();
    EXPECT_FALSE(Item(1).IsVisible());
    TGameState::Get()->SetState("cur_tab", 0);
    Step();
    EXPECT_TRUE(Item(1).IsVisible());
}
} // namespace
