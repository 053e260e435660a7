// The city map and the room hub: which destinations and rooms are open from
// the player's progress, the map's re-opening of a kept destination with the
// heroine's second thought, the hub's exit and the level each click starts.
#include <climits>

#include <gtest/gtest.h>

#include "game/framework/contentvalues.h"
#include "game/framework/feedback.h"
#include "data/prefsdb.h"
#include "game/framework/gamehud.h"
#include "game/framework/hintbutton.h"
#include "game/framework/hudbutton.h"
#include "game/framework/speechbubble.h"
#include "game/screens/map.h"
#include "game/screens/roomhub.h"
#include "tests/screens/screensfixture.h"

namespace
{

// Answers, at the start of each launch, whether the hub was already marked
// completed.
class CheckingChanger : public RecordingChanger
{
public:
    void Begin(const TString& script, int type, int x, int y) override
    {
        RecordingChanger::Begin(script, type, x, y);
        CurProfile* profile = CurProfile::Get();
        mHubDoneAtLaunch.push_back(profile && profile->IsLevelCompleted("rss_hub01"));
    }
    std::vector<bool> mHubDoneAtLaunch;
};

const char* const kIcon = "icon = { up = 'ui/map/icon_station_up', down = 'ui/map/icon_station_down', "
                          "over = 'ui/map/icon_station_over', disabled = 'ui/map/icon_station_disabled', "
                          "x = %d, y = 100, labelX = %d, labelY = 160, name = 'menu' }";

std::string Icon(int x)
{
    char text[512];
    std::snprintf(text, sizeof text, kIcon, x, x);
    return text;
}

class HubsTest : public ScreensTest
{
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        LinkSampleContent();
        SetScreenChanger(&mChecking);
        // Levels the player has finished.
        for (const char* level : {"hog_done01", "hog_done02"})
            mProfile->MarkLevelCompleted(level);
    }

    // The map level "map_test01" with the destinations (Lua table fields).
    MapView* OpenMap(const std::string& destinations)
    {
        Run("gTestFlow = { { name = 'map_test01', table = { instruction = 'look_here', " + destinations +
            " } } }");
        mLevels->Launch("map_test01");
        mChecking.mScripts.clear();
        TModalWindow* layer = Open("MakeDialog{ Map{ name = 'basewindow', x = 0, y = 0, w = 800, h = 600, "
                                   "flow = gTestFlow, MapView{ name = 'view', x = 0, y = 0, w = 800, h = 600 } } }");
        TWindow* map = layer->FindChild("basewindow", -1);
        EXPECT_TRUE(map && map->IsKindOf(Map::ClassId)) << Log();
        return map ? static_cast<Map*>(map)->GetView() : nullptr;
    }

    // The hub level "rss_hub01" with the rooms and the flow entry's extra
    // fields; its next level is "hog_next01".
    RoomHubView* OpenHub(const std::string& rooms, const std::string& entry = "")
    {
        Run("gTestFlow = { { name = 'rss_hub01', next = 'hog_next01', " + entry + " table = { " + rooms +
            " } } }");
        mLevels->Launch("rss_hub01");
        mChecking.mScripts.clear();
        mChecking.mHubDoneAtLaunch.clear();
        TModalWindow* layer =
            Open("MakeDialog{ RoomHub{ name = 'basewindow', x = 0, y = 0, w = 800, h = 600, flow = gTestFlow, "
                 "RoomHubView{ name = 'view', x = 0, y = 0, w = 800, h = 600, "
                 "Button{ name = 'exit', x = 600, y = 20, w = 100, h = 40 } } } }");
        mHubLayer = layer;
        TWindow* hub = layer->FindChild("basewindow", -1);
        EXPECT_TRUE(hub && hub->IsKindOf(RoomHub::ClassId)) << Log();
        return hub ? static_cast<RoomHub*>(hub)->GetView() : nullptr;
    }
    bool ExitShown() { return mHubLayer->FindChild("exit", -1)->IsShown(); }

    static void Click(TWindow* view, int x, int y)
    {
        TWindowPoint p{x, y};
        view->OnMouseMove(p);
        view->OnMouseDown(p);
        view->OnMouseUp(p);
    }

    CheckingChanger mChecking;
    TModalWindow* mHubLayer = nullptr;
};

} // namespace

// Open only with state 1 and requirements not all done: no "requires" at all,
// or one still to do. One open destination keeps the first thought.
TEST_F(HubsTest, MapOpensADestinationOnlyInState1WithRequirementsLeft)
{
    const struct
    {
        const char* fields;
        bool open;
    } cases[] = {
        {"state = 1", true},
        {"state = 1, requires = { 'hog_done01', 'hog_todo01' }", true},
        {"state = 1, requires = { 'hog_done01', 'hog_done02' }", false},
        {"state = 1, requires = {}", false},
        {"state = 0", false},
        {"", false},
        {"state = 2", false},
    };
    std::string destinations;
    int x = 50;
    for (const auto& c : cases)
    {
        destinations += "{ destlevels = { 'hog_todo01' }, " + std::string(c.fields) + (*c.fields ? ", " : "") +
                        Icon(x) + " }, ";
        x += 100;
    }
    MapView* view = OpenMap(destinations);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->GetDestinationCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < view->GetDestinationCount(); ++i)
    {
        const MapView::Destination& d = view->GetDestination(i);
        ASSERT_TRUE(d.button && d.label) << i;
        EXPECT_EQ(d.button->GetState() != HudButton::kDisabled, cases[i].open) << cases[i].fields;
    }
    EXPECT_EQ(view->GetThoughtLabel(), TString("thought_map_test01_00"));
    // The HUD as the map wants it: no map button, a hint that cannot be used.
    EXPECT_EQ(view->GetHud()->GetButton(GameHud::kButtonMap)->GetState(), HudButton::kDisabled);
    EXPECT_EQ(view->GetHud()->GetButton(GameHud::kButtonList)->GetState(), HudButton::kHidden);
    EXPECT_EQ(view->GetHud()->GetButton(GameHud::kButtonMenu)->GetState(), HudButton::kNormal);
    // Opening the map is the resume point.
    EXPECT_EQ(mSettings->GetPrefs()->GetValue("curgame", "", 0), TString("map_test01"));
}

// With every destination closed the first one kept in state 2 opens, and only
// it; the thought becomes the second one. A destination without an icon
// still counts as closed; with no destinations at all the rule holds too.
TEST_F(HubsTest, MapWithEveryDestinationClosedReopensTheFirstKeptOne)
{
    MapView* view = OpenMap("{ state = 0, destlevels = { 'hog_todo01' } }, "
                            "{ state = 1, requires = { 'hog_done01' }, " + Icon(100) + " }, "
                            "{ state = 2, destlevels = { 'hog_todo02' }, " + Icon(300) + " }, "
                            "{ state = 2, destlevels = { 'hog_todo03' }, " + Icon(500) + " }");
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->GetDestination(0).button);
    EXPECT_EQ(view->GetDestination(1).button->GetState(), HudButton::kDisabled);
    EXPECT_EQ(view->GetDestination(2).button->GetState(), HudButton::kNormal);
    EXPECT_EQ(view->GetDestination(3).button->GetState(), HudButton::kDisabled);
    EXPECT_EQ(view->GetThoughtLabel(), TString("thought_map_test01_01"));

    // Clicks on a closed destination start nothing; the re-opened one starts
    // its level.
    Click(view, 100, 100);
    EXPECT_TRUE(mChecking.mScripts.empty());
    Click(view, 300, 100);
    EXPECT_EQ(mLevels->GetCurrentLevel(), TString("hog_todo02"));
    EXPECT_EQ(mChecking.mScripts, Names{"scripts/hiddengame.lua"});
}

TEST_F(HubsTest, MapWithNoDestinationsTakesTheSecondThought)
{
    MapView* view = OpenMap("");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetDestinationCount(), 0);
    EXPECT_EQ(view->GetThoughtLabel(), TString("thought_map_test01_01"));
}

// The thought shows only when the string table has a text for it.
TEST_F(HubsTest, MapShowsTheThoughtOnlyWhenTheTableHasIt)
{
    const struct
    {
        const char* row;
        bool shown;
    } cases[] = {
        {"<Row><Cell><Data>thought_map_test01_00</Data></Cell><Cell><Data>The station, then.</Data></Cell></Row>",
         true},
        {"<Row><Cell><Data>thought_map_test01_00</Data></Cell><Cell><Data></Data></Cell></Row>", false},
        {"", false},
    };
    for (const auto& c : cases)
    {
        Put("assets/strings.xml", std::string("<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n") + c.row +
                                      "</Table></Worksheet></Workbook>\n");
        mPlatform->GetStringTable()->ClearAndLoad("strings.xml");
        MapView* view = OpenMap("{ state = 1, " + Icon(100) + " }");
        ASSERT_TRUE(view);
        Feedback* overlay = view->GetOverlay();
        EXPECT_EQ(overlay->GetHistoryCount() > 0, c.shown) << c.row;
        if (c.shown)
        {
            EXPECT_EQ(overlay->GetMessageBubble()->GetText(), TString("The station, then.")) << Log();
        }
        Close(mManager->GetTopModal());
    }
}

// The click starts the first level of the destination not yet done; when all
// are done the open destination starts nothing (and does not drop the player
// to the main menu).
TEST_F(HubsTest, MapClickStartsTheFirstUnfinishedLevelOrNothing)
{
    MapView* view = OpenMap("{ state = 1, destlevels = { 'hog_done01', 'hog_todo01', 'hog_todo02' }, " +
                            Icon(100) + " }, { state = 1, destlevels = { 'hog_done01', 'hog_done02' }, " +
                            Icon(400) + " }");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetDestination(0).target, TString("hog_todo01"));
    EXPECT_EQ(view->GetDestination(1).target, TString());
    Click(view, 400, 100);
    EXPECT_TRUE(mChecking.mScripts.empty());
    EXPECT_EQ(mLevels->GetCurrentLevel(), TString("map_test01"));
    Click(view, 100, 100);
    EXPECT_EQ(mLevels->GetCurrentLevel(), TString("hog_todo01"));
}

TEST_F(HubsTest, MapQuitFadesStraightToTheMainMenu)
{
    ASSERT_TRUE(OpenMap(""));
    Run("MapOnBtnQuitClick()");
    EXPECT_EQ(mChecking.mScripts, Names{"scripts/mainmenu.lua"});
    EXPECT_EQ(mLevels->GetCurrentLevel(), TString("map_test01"));
}

// A room is done when all it requires is done (an empty list at once); one
// without "requires" never is, and the exit waits for every room.
TEST_F(HubsTest, HubShowsItsExitOnlyWhenEveryRoomIsDone)
{
    const std::string room = "btn_up = 'ui/roomhub/door_up', btn_down = 'ui/roomhub/door_down', "
                             "btn_over = 'ui/roomhub/door_over', btn_disabled = 'ui/roomhub/door_disabled', y = 250, ";
    const struct
    {
        std::string rooms;
        bool firstOpen, secondOpen, exit;
    } cases[] = {
        {"{ " + room + "x = 200, destlevels = { 'hog_todo01' } }, { " + room +
             "x = 500, requires = { 'hog_done01' } }",
         true, false, false},
        {"{ " + room + "x = 200, requires = { 'hog_done01' } }, { " + room +
             "x = 500, requires = { 'hog_done01', 'hog_done02' } }",
         false, false, true},
        {"{ " + room + "x = 200, requires = {} }, { " + room + "x = 500, requires = { 'hog_todo01' } }", false,
         true, false},
        // Done by its requirements although its own level is not finished.
        {"{ " + room + "x = 200, destlevels = { 'hog_todo01' }, requires = { 'hog_done02' } }", false, false,
         true},
    };
    for (const auto& c : cases)
    {
        RoomHubView* view = OpenHub("rooms = { " + c.rooms + " }");
        ASSERT_TRUE(view);
        EXPECT_EQ(view->GetRoom(0).button->GetState() != HudButton::kDisabled, c.firstOpen) << c.rooms;
        if (view->GetRoomCount() > 1)
        {
            EXPECT_EQ(view->GetRoom(1).button->GetState() != HudButton::kDisabled, c.secondOpen) << c.rooms;
        }
        EXPECT_EQ(ExitShown(), c.exit) << c.rooms;
        Close(mHubLayer);
    }
}

// A hub without rooms shows its exit at once; the exit marks the hub done
// before the flow's next level starts, so the map met next sees it done.
TEST_F(HubsTest, HubExitCompletesTheHubBeforeTheNextLevelStarts)
{
    RoomHubView* view = OpenHub("");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetRoomCount(), 0);
    EXPECT_TRUE(ExitShown());
    EXPECT_EQ(mSettings->GetPrefs()->GetValue("curgame", "", 0), TString("rss_hub01"));
    EXPECT_FALSE(mProfile->IsLevelCompleted("rss_hub01"));
    Run("RoomHubViewOnBtnExitClick()");
    EXPECT_EQ(mChecking.mScripts, Names{"scripts/hiddengame.lua"});
    EXPECT_EQ(mChecking.mHubDoneAtLaunch, std::vector<bool>{true});
    EXPECT_EQ(mLevels->GetCurrentLevel(), TString("hog_next01"));
}

// The HUD's map button leads to the flow entry's parent and is usable only
// when there is one; the room click starts the room's next level.
TEST_F(HubsTest, HubMapButtonFollowsTheParentAndRoomsStartTheirLevel)
{
    RoomHubView* view = OpenHub("rooms = { { btn_up = 'ui/roomhub/door_up', btn_down = 'ui/roomhub/door_down', "
                                "btn_over = 'ui/roomhub/door_over', x = 400, y = 250, "
                                "destlevels = { 'hog_done01', 'hog_todo01' } } }",
                                "parent = 'map_parent01',");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetHud()->GetButton(GameHud::kButtonMap)->GetState(), HudButton::kNormal);
    EXPECT_FALSE(view->GetHud()->GetHint()->IsVisible());
    EXPECT_EQ(view->GetRoom(0).target, TString("hog_todo01"));
    Click(view, 400, 250);
    EXPECT_EQ(mLevels->GetCurrentLevel(), TString("hog_todo01"));
    Close(mHubLayer);

    view = OpenHub("", "parent = '',");
    ASSERT_TRUE(view);
    EXPECT_NE(view->GetHud()->GetButton(GameHud::kButtonMap)->GetState(), HudButton::kNormal);
}

// The map's and the hub's tables reach them held: a list that claims 2^31
// entries (the map's own table, the hub's rooms, a destination's levels) is
// read up to the list limit with a log line naming the level and the key,
// a position that is huge, negative or NaN stays within the content limit
// (NaN at 0), and a huge state is a state other than open.
TEST_F(HubsTest, TheLevelTablesNumbersAreHeld)
{
    MapView* map = OpenMap("n = 2147483648, { state = 1e300, destlevels = { n = 2147483648, 'hog_done01' }, "
                           "icon = { x = 1e300, y = -1e300, labelX = 0/0, labelY = 100001 } }, "
                           "{ state = 1, icon = { x = 100000, y = -100000 } }");
    ASSERT_TRUE(map);
    ASSERT_EQ(map->GetDestinationCount(), kContentListLimit);
    EXPECT_NE(Log().find("map_test01: \"destinations\" lists"), std::string::npos);
    EXPECT_NE(Log().find("map_test01: \"destlevels\" lists"), std::string::npos);
    const struct
    {
        float x, y;
        bool open;
    } places[] = {{100000, -100000, false}, {100000, -100000, true}};
    for (int i = 0; i < 2; ++i)
    {
        const MapView::Destination& d = map->GetDestination(i);
        ASSERT_TRUE(d.button && d.label) << i;
        EXPECT_EQ(d.button->GetSpec().mMatrix[2].x, places[i].x) << i;
        EXPECT_EQ(d.button->GetSpec().mMatrix[2].y, places[i].y) << i;
        EXPECT_EQ(d.button->GetState() != HudButton::kDisabled, places[i].open) << i;
    }
    EXPECT_EQ(map->GetDestination(0).state, INT_MAX);
    EXPECT_EQ(map->GetDestination(0).label->GetSpec().mMatrix[2].x, 0.0f);
    EXPECT_EQ(map->GetDestination(0).label->GetSpec().mMatrix[2].y, 100000.0f);
    // The entries past the real ones are closed places without buttons.
    EXPECT_FALSE(map->GetDestination(2).button);

    RoomHubView* hub = OpenHub("rooms = { n = 2147483648, { x = 0/0, y = -1e300, "
                               "requires = { n = 2147483648, 'hog_done01' } } }");
    ASSERT_TRUE(hub);
    ASSERT_EQ(hub->GetRoomCount(), kContentListLimit);
    EXPECT_NE(Log().find("rss_hub01: \"rooms\" lists"), std::string::npos);
    EXPECT_NE(Log().find("rss_hub01: \"requires\" lists"), std::string::npos);
    ASSERT_TRUE(hub->GetRoom(0).button);
    EXPECT_EQ(hub->GetRoom(0).button->GetSpec().mMatrix[2].x, 0.0f);
    EXPECT_EQ(hub->GetRoom(0).button->GetSpec().mMatrix[2].y, -100000.0f);
}
