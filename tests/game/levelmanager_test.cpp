/*
 * Checks how LevelManager turns level names into scripts, starts them through a ScreenChanger and
 * keeps track of the current, previous, next and parent names. The fixture installs a changer that
 * only records what it is asked, so expected launches are compared as strings such as
 * "scripts/mainmenu.lua 0 400 300". Flow tables are written as Lua text, evaluated in a Lua state
 * and handed to ReadFlow and ReadTransition. Both look up the entry of the current level, so a
 * test enters a level before it reads a flow. No transition really runs: tests set the changer's
 * flags by hand and call OnScreenChangeEnded themselves.
 */
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "game/framework/contentvalues.h"
#include "game/framework/levelkinds.h"
#include "game/framework/levelmanager.h"
#include "game/framework/screenchanger.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "ui/tluaobject.h"

namespace
{

// Records every transition begun; busy from the first one until released.
class RecordingChanger : public ScreenChanger
{
public:
    bool IsBusy() override { return busy; }
    // The target counts as open only during a transition, so a targetOpen left set after busy is
    // cleared has no effect.
    bool IsTargetOpen() override { return busy && targetOpen; }
    void Begin(const TString& script, int type, int x, int y) override
    {
        // One call becomes one string, "script type x y", so a whole sequence of launches can be
        // checked with a single vector comparison.
        calls.push_back(std::string(script.CStr()) + " " + std::to_string(type) + " " + std::to_string(x) +
                        " " + std::to_string(y));
        // With holdBusy false the changer is free again at once and launches in a row all get
        // through. With it true, the first Begin leaves it busy until the test clears the flag.
        busy = holdBusy;
    }
    std::vector<std::string> calls;
    bool busy = false;
    bool holdBusy = false;
    bool targetOpen = false;
};

// Gives each test its own recorder, manager and Lua state. Other code sees the recorder through
// the pointer given to SetScreenChanger, so that pointer must be withdrawn before the fixture is
// destroyed.
class LevelManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetScreenChanger(&mChanger);
        mManager = LevelManager::Create();
        L = lua_open();
    }
    void TearDown() override
    {
        // The table was built on L, so it has to go while the state is still open. Tables returned
        // by ReadTransition are locals of the test body and are already gone by now.
        mFlow.reset();
        lua_close(L);
        ShutdownAllServices();
        SetScreenChanger(nullptr);
    }
    // The flow table given as script text.
    const TLuaTable* Flow(const char* text)
    {
        // The prefix turns the table text into a chunk that returns it, which leaves the value on
        // the Lua stack for the TLuaTable built from L below. It also means the text must be a
        // single expression.
        std::string chunk = std::string("return ") + text;
        EXPECT_EQ(lua_dostring(L, chunk.c_str()), 0);
        // The fixture owns the table. A pointer returned by an earlier call is dead once this
        // assignment replaces it.
        mFlow = std::make_unique<TLuaTable>(L);
        return mFlow.get();
    }
    // Makes a level current through a real launch, then clears the record so that only later
    // launches are compared. The launch is dropped while the changer is busy, so busy must be
    // false here. Like other launches of a named level, it also uses up the pending transition,
    // leaving type 0 and centre 400, 300.
    void Enter(const char* level)
    {
        mManager->Launch(level);
        mChanger.calls.clear();
    }

    RecordingChanger mChanger;
    LevelManager* mManager = nullptr;
    lua_State* L = nullptr;
    std::unique_ptr<TLuaTable> mFlow;
};

// ScriptForLevel is static, so no fixture is needed. Matching is case-sensitive and includes the
// underscore: "hog_jail01" finds its script, while "hog" and "HOG_jail01" fall back to the menu. A
// plain .lua name directly under "scripts/" is returned as it is.
TEST(LevelScripts, PrefixesAreExactAndScriptNamesMustBePlain)
{
    struct Case
    {
        const char* name;
        const char* script;
    } cases[] = {
        {"hog_jail01", "scripts/hiddengame.lua"},
        {"HOG_jail01", "scripts/mainmenu.lua"},
        {"snc_familyman", "scripts/cutscene.lua"},
        {"tav_01", "scripts/recap.lua"},
        {"pd3_x", "scripts/photoexposegame.lua"},
        {"scripts/options.lua", "scripts/options.lua"},
        {"scripts/", "scripts/mainmenu.lua"},
        {"hog", "scripts/mainmenu.lua"},
        {"", "scripts/mainmenu.lua"},
        // A stored profile must not pick an arbitrary file to run.
        {"scripts/../../etc/x.lua", "scripts/mainmenu.lua"},
        {"scripts/a\\b.lua", "scripts/mainmenu.lua"},
        {"scripts/user:evil.lua", "scripts/mainmenu.lua"},
        {"scripts/notes.txt", "scripts/mainmenu.lua"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(LevelManager::ScriptForLevel(c.name).CStr(), c.script) << c.name;
    // The prefix keeps its underscore, and a name too short to have one comes back whole.
    EXPECT_STREQ(LevelPrefix("hog_jail01").CStr(), "hog_");
    EXPECT_STREQ(LevelPrefix("ab").CStr(), "ab");
}

// ReadTransition stores a type and a centre as pending, and the next launch of a named level
// passes them to the changer and puts the defaults back.
TEST_F(LevelManagerTest, LaunchUsesAndResetsThePendingTransition)
{
    Enter("hog_jail01");
    // Fractions are cut toward zero, not rounded: 120.9 becomes 120, and -7.5 becomes -7 rather
    // than -8.
    Flow("{ { name = 'hog_jail01', table = { transitionOut = { type = 2, fadeCircleX = 120.9, fadeCircleY = "
         "-7.5 } } } }");
    // The caller owns the returned table, hence the unique_ptr.
    std::unique_ptr<TLuaTable> table(mManager->ReadTransition(mFlow.get()));
    ASSERT_TRUE(table);
    EXPECT_EQ(mManager->GetPendingType(), 2);
    EXPECT_EQ(mManager->GetPendingX(), 120);
    EXPECT_EQ(mManager->GetPendingY(), -7);

    // The empty name fades to the menu and keeps the circle for later.
    mManager->Launch("");
    mManager->Launch("sco_01");
    // The empty name went out with 0 0 0 instead of the pending 2 120 -7, which was still there
    // for sco_01.
    EXPECT_EQ(mChanger.calls,
              (std::vector<std::string>{"scripts/mainmenu.lua 0 0 0", "scripts/scoretally.lua 2 120 -7"}));
    EXPECT_EQ(mManager->GetPendingType(), 0);
    EXPECT_EQ(mManager->GetPendingX(), 400);
    // The empty name counted as a level of its own: the current name went from hog_jail01 to empty
    // to sco_01, so the previous one is empty.
    EXPECT_STREQ(mManager->GetPrevious().CStr(), "");
    EXPECT_STREQ(mManager->GetCurrentLevel().CStr(), "sco_01");
}

// A level's leaving transition as content may write it: out-of-range, endless
// and not-a-number values become a type the transitions handle (unknown ones
// fade) and a centre near the screen.
TEST_F(LevelManagerTest, TransitionNumbersAreHeldToWhatTheTransitionsUse)
{
    // The type is clamped to the range of int and the centre to 100000 either way, so 100000.5
    // gives 100000 while -99999.5 is in range and is cut to -99999. In Lua 0/0 is not a number and
    // yields the defaults 0, 400 and 300, whereas 1/0 is infinite and is clamped. Text that is no
    // number and a missing field also give the defaults.
    const struct
    {
        const char* out;
        int type;
        int x;
        int y;
    } cases[] = {
        {"type = 2, fadeCircleX = 120.9, fadeCircleY = -7.5", 2, 120, -7},
        {"type = 0/0, fadeCircleX = 0/0, fadeCircleY = 0/0", 0, 400, 300},
        {"type = 1e300, fadeCircleX = 1e300, fadeCircleY = -1e300", INT_MAX, 100000, -100000},
        {"type = -1e300, fadeCircleX = 1/0, fadeCircleY = -1/0", INT_MIN, 100000, -100000},
        {"type = 2147483648, fadeCircleX = 2147483648, fadeCircleY = -2147483649", INT_MAX, 100000, -100000},
        {"type = -1, fadeCircleX = 100000.5, fadeCircleY = -99999.5", -1, 100000, -99999},
        {"type = 'x', fadeCircleX = 'y'", 0, 400, 300},
    };
    // Entering once is enough, because ReadTransition launches nothing. The pending values
    // therefore carry over between rows, and the last row also shows that a bad or missing field
    // goes back to its default instead of keeping the preceding row's value.
    Enter("hog_jail01");
    for (const auto& c : cases)
    {
        Flow((std::string("{ { name = 'hog_jail01', table = { transitionOut = { ") + c.out + " } } } }").c_str());
        std::unique_ptr<TLuaTable> table(mManager->ReadTransition(mFlow.get()));
        ASSERT_TRUE(table) << c.out;
        EXPECT_EQ(mManager->GetPendingType(), c.type) << c.out;
        EXPECT_EQ(mManager->GetPendingX(), c.x) << c.out;
        EXPECT_EQ(mManager->GetPendingY(), c.y) << c.out;
    }
}

// A flow is read up to its first 1024 entries whatever length it claims; a
// longer one is cut with a log line naming the level and the key.
TEST_F(LevelManagerTest, AFlowIsReadUpToItsLimit)
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/qmflowlimitXXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::filesystem::path folder = pattern;
    InitLog(folder.c_str());
    // The length is kept as Lua text so that 0/0 and very large values reach the script unchanged.
    // Entry 1024 is the last one read: with n = 1025 it is still found, though the flow is logged
    // as cut, while an entry at 1025 is missed. A negative or not-a-number length reads nothing
    // and logs nothing.
    const struct
    {
        // The flow's "n", and where the entry of the level stands.
        const char* n;
        int at;
        bool found;
        bool cut;
    } cases[] = {
        {"1024", 1024, true, false},
        {"1025", 1025, false, true},
        {"1025", 1024, true, true},
        {"2147483648", 1024, true, true},
        {"2147483648", 3000, false, true},
        {"9007199254740992", 5, true, true},
        {"-1", 1, false, false},
        {"0/0", 1, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("n = ") + c.n + ", at " + std::to_string(c.at));
        Enter("hog_far");
        // Sets a known next name first. If the entry is then missed, next stays 'before' and
        // cannot be mistaken for the 'sco_far' of an earlier row.
        Flow("{ { name = 'hog_far', next = 'before' } }");
        mManager->ReadFlow(mFlow.get());
        // The n field states the table's length, so a table with one entry can claim any size.
        // Filling it takes statements, so they are wrapped in a function called on the spot to
        // remain one expression after "return".
        const std::string text = std::string("(function() local t = { n = ") + c.n + " }; t[" +
                                 std::to_string(c.at) + "] = { name = 'hog_far', next = 'sco_far', table = { " +
                                 "transitionOut = { type = 1 } } }; return t end)()";
        Flow(text.c_str());
        mManager->ReadFlow(mFlow.get());
        std::unique_ptr<TLuaTable> table(mManager->ReadTransition(mFlow.get()));
        EXPECT_EQ(mManager->GetNext() == TString("sco_far"), c.found);
        // The transition lookup stops at the same limit as the flow lookup, so both find the entry
        // or both miss it.
        EXPECT_EQ(table != nullptr, c.found);
        EXPECT_EQ(mManager->GetPendingType(), c.found ? 1 : 0);
        std::ifstream in(GetLogPath().CStr());
        std::stringstream log;
        log << in.rdbuf();
        EXPECT_EQ(log.str().find("hog_far: \"flow\" lists") != std::string::npos, c.cut) << log.str();
        // Starts the log again for the next row. The last two rows expect no line about a cut flow
        // and would otherwise find the ones written before them.
        InitLog(folder.c_str());
    }
    InitLog("");
    std::filesystem::remove_all(folder);
}

// An empty next counts as none, and the name of the following entry is used: chp_01 leads to
// hog_jail01. The last entry has no follower, so sco_01 leads to the menu.
TEST_F(LevelManagerTest, LastEntryWithoutNextLeadsToTheMainMenu)
{
    Flow("{ { name = 'chp_01', next = '' }, { name = 'hog_jail01', parent = 'map_city' }, { name = 'sco_01' "
         "} }");
    Enter("chp_01");
    mManager->ReadFlow(mFlow.get());
    EXPECT_STREQ(mManager->GetNext().CStr(), "hog_jail01");
    EXPECT_STREQ(mManager->GetParent().CStr(), "");
    Enter("hog_jail01");
    mManager->ReadFlow(mFlow.get());
    EXPECT_STREQ(mManager->GetParent().CStr(), "map_city");
    Enter("sco_01");
    mManager->ReadFlow(mFlow.get());
    // The fallback is the menu's script name, not an empty name. That is why the launch below
    // carries the usual 0 400 300 instead of the 0 0 0 of an empty name.
    EXPECT_STREQ(mManager->GetNext().CStr(), "scripts/mainmenu.lua");
    mManager->LaunchNext();
    EXPECT_EQ(mChanger.calls, (std::vector<std::string>{"scripts/mainmenu.lua 0 400 300"}));
}

// ReadFlow takes the first matching entry and ReadTransition the last. The returned table and the
// pending type come from the same entry, here the second.
TEST_F(LevelManagerTest, DuplicateNamesFirstForTheFlowLastForTheTransition)
{
    Flow("{ { name = 'hog_a', next = 'first', table = { tag = 'one', transitionOut = { type = 1 } } },"
         "  { name = 'hog_a', next = 'second', table = { tag = 'two', transitionOut = { type = 3 } } } }");
    Enter("hog_a");
    mManager->ReadFlow(mFlow.get());
    EXPECT_STREQ(mManager->GetNext().CStr(), "first");
    std::unique_ptr<TLuaTable> table(mManager->ReadTransition(mFlow.get()));
    ASSERT_TRUE(table);
    EXPECT_STREQ(table->GetString("tag").CStr(), "two");
    EXPECT_EQ(mManager->GetPendingType(), 3);
}

TEST_F(LevelManagerTest, NoMatchingEntryChangesNothing)
{
    Flow("{ { name = 'hog_a', next = 'x', parent = 'p' } }");
    Enter("hog_a");
    mManager->ReadFlow(mFlow.get());
    // Launching another level does not clear next and parent, and neither does a flow without that
    // level or a null flow. The values read for hog_a therefore survive to the checks below.
    Enter("hog_b");
    mManager->ReadFlow(mFlow.get());
    mManager->ReadFlow(nullptr);
    EXPECT_STREQ(mManager->GetNext().CStr(), "x");
    EXPECT_STREQ(mManager->GetParent().CStr(), "p");
    EXPECT_EQ(mManager->ReadTransition(mFlow.get()), nullptr);
    EXPECT_EQ(mManager->ReadTransition(nullptr), nullptr);
}

TEST_F(LevelManagerTest, LaunchNextTwiceInOneTransitionLaunchesOnce)
{
    Flow("{ { name = 'chp_01', next = 'hog_jail01' } }");
    Enter("chp_01");
    mManager->ReadFlow(mFlow.get());
    // Set only after Enter, whose own launch would otherwise leave the changer busy and cause the
    // first LaunchNext to be dropped.
    mChanger.holdBusy = true;
    mManager->LaunchNext();
    mManager->LaunchNext();
    EXPECT_EQ(mChanger.calls, (std::vector<std::string>{"scripts/hiddengame.lua 0 400 300"}));
    // LaunchNext uses up the next name.
    EXPECT_STREQ(mManager->GetNext().CStr(), "");
    EXPECT_STREQ(mManager->GetCurrentLevel().CStr(), "hog_jail01");
    // A dropped launch leaves the names alone.
    mManager->Launch("sco_01");
    EXPECT_STREQ(mManager->GetCurrentLevel().CStr(), "hog_jail01");
    EXPECT_STREQ(mManager->GetPrevious().CStr(), "chp_01");
}

// While a transition runs, what the leaving screen asks is dropped; what the
// arriving one asks, once it is open, is launched when the transition ends,
// the first request only.
TEST_F(LevelManagerTest, ALaunchOfTheArrivingScreenWaitsForTheTransitionsEnd)
{
    Flow("{ { name = 'cut_outro01', next = 'hog_jail01' } }");
    // A "next" request clears the next name even when its launch is dropped or loses to an earlier
    // request, which is why those rows expect an empty one. A request kept for later goes out like
    // a direct launch, so the empty name still gives the menu with 0 0 0.
    const struct
    {
        const char* name;
        bool targetOpen;
        // Launches asked during the transition: a name, or "next".
        std::vector<std::string> asked;
        // Begun when it ends.
        std::vector<std::string> begun;
        const char* current;
        const char* next;
    } cases[] = {
        {"BeforeTheTargetOpens", false, {"scripts/credits.lua"}, {}, "cut_outro01", "hog_jail01"},
        {"NextBeforeTheTargetOpens", false, {"next"}, {}, "cut_outro01", ""},
        {"OnceTheTargetIsOpen", true, {"scripts/credits.lua"}, {"scripts/credits.lua 0 400 300"},
         "scripts/credits.lua", "hog_jail01"},
        {"NextOnceTheTargetIsOpen", true, {"next"}, {"scripts/hiddengame.lua 0 400 300"}, "hog_jail01", ""},
        {"TheFirstOfTwo", true, {"scripts/credits.lua", "next"}, {"scripts/credits.lua 0 400 300"},
         "scripts/credits.lua", ""},
        {"TheEmptyName", true, {""}, {"scripts/mainmenu.lua 0 0 0"}, "", "hog_jail01"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mChanger.busy = false;
        Enter("cut_outro01");
        mManager->ReadFlow(mFlow.get());
        // Begin left the changer free, so the running transition is set up by hand. From here
        // targetOpen alone decides whether a request is kept or dropped.
        mChanger.busy = true;
        mChanger.targetOpen = c.targetOpen;
        for (const std::string& name : c.asked)
            if (name == "next")
                mManager->LaunchNext();
            else
                mManager->Launch(name.c_str());
        // Even a kept request starts nothing yet and leaves the current name alone.
        EXPECT_TRUE(mChanger.calls.empty());
        EXPECT_STREQ(mManager->GetCurrentLevel().CStr(), "cut_outro01");
        EXPECT_EQ(mManager->HasWaitingLaunch(), c.targetOpen);

        // The changer is freed before the end is reported, so the waiting launch meets one that
        // can take it.
        mChanger.busy = false;
        mManager->OnScreenChangeEnded();
        EXPECT_EQ(mChanger.calls, c.begun);
        EXPECT_STREQ(mManager->GetCurrentLevel().CStr(), c.current);
        // When nothing was begun, the previous name is whatever the preceding row left behind, so
        // it is checked only after a launch.
        if (!c.begun.empty())
        {
            EXPECT_STREQ(mManager->GetPrevious().CStr(), "cut_outro01");
        }
        EXPECT_STREQ(mManager->GetNext().CStr(), c.next);
        EXPECT_FALSE(mManager->HasWaitingLaunch());
        // Made once: the end of the next transition launches nothing more.
        mChanger.calls.clear();
        mManager->OnScreenChangeEnded();
        EXPECT_TRUE(mChanger.calls.empty());
    }
}

// A changer that stops without ending its transition leaves no launch to be
// made after a later one.
TEST_F(LevelManagerTest, AWaitingLaunchIsForgottenWhenAnotherBegins)
{
    Enter("cut_outro01");
    mChanger.busy = true;
    mChanger.targetOpen = true;
    mManager->Launch("scripts/credits.lua");
    // The changer becomes free without OnScreenChangeEnded being called, so the credits launch is
    // still waiting when the next one begins at once and replaces it.
    mChanger.busy = false;
    mManager->Launch("hog_jail01");
    EXPECT_FALSE(mManager->HasWaitingLaunch());
    mManager->OnScreenChangeEnded();
    EXPECT_EQ(mChanger.calls, (std::vector<std::string>{"scripts/hiddengame.lua 0 400 300"}));
}

// Without a parent LaunchParent does nothing; it does not fall back to the menu. Afterwards the
// names move with each launch: from hog_a the parent makes map_city current and hog_a previous,
// LaunchPrevious returns to hog_a, and LaunchAgain starts hog_a once more.
TEST_F(LevelManagerTest, ParentPreviousAndAgain)
{
    Flow("{ { name = 'hog_a', parent = 'map_city' } }");
    Enter("chp_01");
    mManager->LaunchParent();
    EXPECT_TRUE(mChanger.calls.empty());
    Enter("hog_a");
    mManager->ReadFlow(mFlow.get());
    mManager->LaunchParent();
    mManager->LaunchPrevious();
    mManager->LaunchAgain();
    EXPECT_EQ(mChanger.calls,
              (std::vector<std::string>{"scripts/map.lua 0 400 300", "scripts/hiddengame.lua 0 400 300",
                                        "scripts/hiddengame.lua 0 400 300"}));
}

// Both answers depend on the name of the current level, so each row is entered first. Solving on
// skip is the narrower property: pd3_01 has both, while pd2_01 can be paused but is not solved.
TEST_F(LevelManagerTest, PausableAndSolvedOnSkip)
{
    struct Case
    {
        const char* level;
        bool pausable;
        bool solves;
    } cases[] = {
        {"dia_g_v_ialreadytoldcops_v_03", true, false},
        {"pd2_01", true, false},
        {"pd3_01", true, true},
        {"swg_Breakfast", true, true},
        {"plg_Ginger", true, false},
        {"hog_jail01", true, false},
        {"map_city", true, false},
        {"tpg_ResignationLetter", true, true},
        {"hlg_01", true, true},
        {"cut_intro01", false, false},
        {"snc_familyman", false, false},
        {"chp_01", false, false},
        {"rss_01", false, false},
        {"sco_01", false, false},
        {"tav_01", false, false},
        {"scripts/mainmenu.lua", false, false},
        {"dg", false, false},
    };
    for (const Case& c : cases)
    {
        Enter(c.level);
        EXPECT_EQ(mManager->IsPausable(), c.pausable) << c.level;
        EXPECT_EQ(mManager->SolvesOnSkip(), c.solves) << c.level;
    }
}

// Every level kind, and the names outside the table: those still follow the
// character rules, so an unknown name can be pausable but never opens more
// than the main menu.
TEST_F(LevelManagerTest, EveryLevelKindAndTheNamesOutsideTheTable)
{
    // The third character allows pausing when it is a lower-case g or a digit from 1 to 3:
    // "xyg_01" and "zz3z" pass, "pd4_01" and "HOG_jail01" do not, and "dg" is too short to have
    // one. Names starting with "dia" or "map" are pausable despite their third character.
    struct Case
    {
        const char* level;
        const char* script;
        bool pausable;
        bool solves;
    } cases[] = {
        {"chp_01", "scripts/chapter.lua", false, false},
        {"cut_intro01", "scripts/cutscene.lua", false, false},
        {"dia_g_v_ialreadytoldcops_v_03", "scripts/storyscene.lua", true, false},
        {"hlg_01", "scripts/headlinegame.lua", true, true},
        {"hog_jail01", "scripts/hiddengame.lua", true, false},
        {"mag_01", "scripts/equipmentgame.lua", true, false},
        {"map_city", "scripts/map.lua", true, false},
        {"pd1_01", "scripts/photopourgame.lua", true, false},
        {"pd2_01", "scripts/photoshakegame.lua", true, false},
        {"pd3_01", "scripts/photoexposegame.lua", true, true},
        {"plg_Ginger", "scripts/linegame.lua", true, false},
        {"rss_01", "scripts/roomhub.lua", false, false},
        {"sco_01", "scripts/scoretally.lua", false, false},
        {"snc_familyman", "scripts/cutscene.lua", false, false},
        {"swg_Breakfast", "scripts/writegame.lua", true, true},
        {"tpg_ResignationLetter", "scripts/tornpicturegame.lua", true, true},
        {"tav_01", "scripts/recap.lua", false, false},
        {"wsg_01", "scripts/wordsearchgame.lua", true, false},
        // The bare prefix is a level name of that kind too.
        {"hlg_", "scripts/headlinegame.lua", true, true},
        // Dialogue and map are pausable by their first three characters alone.
        {"dia", "scripts/mainmenu.lua", true, false},
        {"diary", "scripts/mainmenu.lua", true, false},
        {"mapx", "scripts/mainmenu.lua", true, false},
        // Otherwise the third character decides, known prefix or not; skipping
        // solves only the four kinds with their underscore.
        {"hog", "scripts/mainmenu.lua", true, false},
        {"xyg_01", "scripts/mainmenu.lua", true, false},
        {"ab1", "scripts/mainmenu.lua", true, false},
        {"zz3z", "scripts/mainmenu.lua", true, false},
        {"pd3", "scripts/mainmenu.lua", true, false},
        {"tpgX", "scripts/mainmenu.lua", true, false},
        {"swg-01", "scripts/mainmenu.lua", true, false},
        {"pd4_01", "scripts/mainmenu.lua", false, false},
        {"HOG_jail01", "scripts/mainmenu.lua", false, false},
        {"HLG_01", "scripts/mainmenu.lua", false, false},
        {"scripts/mainmenu.lua", "scripts/mainmenu.lua", false, false},
        {"scripts/options.lua", "scripts/options.lua", false, false},
        {"scripts/../x.lua", "scripts/mainmenu.lua", false, false},
        {"dg", "scripts/mainmenu.lua", false, false},
        {"g", "scripts/mainmenu.lua", false, false},
        {"", "scripts/mainmenu.lua", false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(LevelManager::ScriptForLevel(c.level).CStr(), c.script) << c.level;
        Enter(c.level);
        // The name is kept as given even when it resolves to the menu's script. Stopping here if
        // it differs keeps the two checks below from judging the level of an earlier row.
        ASSERT_STREQ(mManager->GetCurrentLevel().CStr(), c.level);
        EXPECT_EQ(mManager->IsPausable(), c.pausable) << c.level;
        EXPECT_EQ(mManager->SolvesOnSkip(), c.solves) << c.level;
    }
    // A kind added to the table needs its row above.
    for (const LevelKind& kind : LevelKinds())
        EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases),
                                [&](const Case& c) { return LevelPrefix(c.level) == kind.prefix; }))
            << kind.prefix;
}

} // namespace
