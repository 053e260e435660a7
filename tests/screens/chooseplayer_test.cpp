// The player-choice window: the names reach the script's UpdatePlayerChoices
// as strings (whatever they hold), and the selected slot is read back.
#include "game/screens/chooseplayer.h"

#include <gtest/gtest.h>

#include "data/prefsdb.h"
#include "tests/screens/screensfixture.h"
#include "ui/tbutton.h"

namespace
{

using Names = std::vector<std::string>;

// The script side: records each call's arguments.
const char* const kRecorder =
    "gCalls = 0\n"
    "function UpdatePlayerChoices(current, count, names)\n"
    "    gCalls = gCalls + 1; gCurrent = current; gCount = count; gNames = names\n"
    "end\n";

class ChoosePlayerTest : public ScreensTest
{
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        Run(kRecorder);
    }
    // The screen with ten radio slots (and `extra` windows) in its window.
    ChoosePlayer* Make(const std::string& extra = "")
    {
        std::string text = "MakeDialog{ ChoosePlayer{ name = 'chooseplayer', x = 0, y = 0, w = 800, h = 600, ";
        for (int i = 0; i < 10; ++i)
            text += "Button{ name = 'button" + std::to_string(i) + "', type = kRadio, w = 20, h = 20 }, ";
        text += extra + " } }";
        mLayer = Open(text);
        TWindow* w = mLayer->FindChild("chooseplayer", -1);
        EXPECT_TRUE(w && w->IsKindOf(ChoosePlayer::ClassId)) << Log();
        return static_cast<ChoosePlayer*>(w);
    }
    void Users(std::initializer_list<const char*> names)
    {
        while (mSettings->GetNumUsers() > 0)
            mSettings->DeleteUser(0);
        for (const char* name : names)
            mSettings->CreateNewUser(name);
    }
    std::vector<std::string> ListedNames()
    {
        std::vector<std::string> names;
        const int n = static_cast<int>(Number("table.getn(gNames)"));
        for (int i = 1; i <= n; ++i)
            names.push_back(String("gNames[" + std::to_string(i) + "]"));
        return names;
    }
    void Toggle(ChoosePlayer* screen, int k, bool on)
    {
        static_cast<TButton*>(screen->FindChild(TString::Format("button%d", k), -1))->SetToggleState(on);
    }

    TModalWindow* mLayer = nullptr;
};


} // namespace

TEST_F(ChoosePlayerTest, TheScreenHandsTheListToTheScriptWhenItOpens)
{
    const struct
    {
        std::vector<const char*> users;
        int current;
        Names names;
    } cases[] = {
        {{}, -1, {}},
        {{"Red", "Blue"}, 1, {"Red", "Blue"}},
        {{"Red", "Blue"}, 0, {"Red", "Blue"}},
    };
    for (const auto& c : cases)
    {
        Users({});
        for (const char* name : c.users)
            mSettings->CreateNewUser(name);
        mSettings->SetCurrentUser(c.current);
        Run("gCalls = 0");
        Make();
        EXPECT_EQ(Number("gCalls"), 1);
        EXPECT_EQ(Number("gCurrent"), c.current);
        EXPECT_EQ(Number("gCount"), static_cast<double>(c.users.size()));
        EXPECT_EQ(ListedNames(), c.names);
        Close(mLayer);
    }
}

// Twelve users, as an older version made them (the game now makes no more
// than ten).
TEST_F(ChoosePlayerTest, TwelveUsersGiveTheFirstTenNamesAndTheFullCount)
{
    Users({});
    Names expected;
    {
        TPrefsDB older(true);
        for (int i = 0; i < 12; ++i)
        {
            ASSERT_TRUE(older.SetValue("name", TString::Format("Player %d", i), i, true));
            if (i < 10)
                expected.push_back("Player " + std::to_string(i));
        }
    }
    mSettings->RereadPlayers();
    mSettings->SetCurrentUser(11);
    Make();
    EXPECT_EQ(Number("gCurrent"), 11);
    EXPECT_EQ(Number("gCount"), 12);
    EXPECT_EQ(ListedNames(), expected);
}

// Names are never script text: quotes, backslashes and script fragments all
// arrive as typed, and none of them runs.
TEST_F(ChoosePlayerTest, HostileNamesRoundTripAndRunNothing)
{
    const Names hostile = {"O'Brien", "x')os.exit()--", "x'); gInjected = true --", "back\\slash\\",
                           "]] gInjected = true --[[", "tab\there"};
    Users({});
    for (const std::string& name : hostile)
        mSettings->CreateNewUser(name.c_str());
    Make();
    EXPECT_EQ(ListedNames(), hostile);
    EXPECT_EQ(String("type(gInjected)"), "nil");
    // Again through the global, after a rename.
    mSettings->SetCurrentUser(0);
    mSettings->ChangeCurrentUserName("it's \"me\"");
    Run("SetPlayerChoices()");
    EXPECT_EQ(Number("gCalls"), 2);
    EXPECT_EQ(String("gNames[1]"), "it's \"me\"");
}

TEST_F(ChoosePlayerTest, AScriptWithoutTheFunctionLeavesALogLine)
{
    Run("UpdatePlayerChoices = nil");
    Make();
    EXPECT_NE(Log().find("UpdatePlayerChoices"), std::string::npos);
}

TEST_F(ChoosePlayerTest, TheSelectedUserIsTheFirstSlotSwitchedOn)
{
    Users({"Ann", "Bob", "Cy", "Dee", "Eve", "Fay"});
    ChoosePlayer* screen = Make();
    for (int k = 0; k < 10; ++k)
        Toggle(screen, k, false);
    EXPECT_EQ(Number("GetCurrentSelectedUser()"), 0);
    // Nothing on: the first user's name.
    EXPECT_EQ(String("GetSelectedPlayerName()"), "Ann");
    Toggle(screen, 3, true);
    EXPECT_EQ(Number("GetCurrentSelectedUser()"), 3);
    EXPECT_EQ(String("GetSelectedPlayerName()"), "Dee");
    Close(mLayer);

    // Toggle buttons may be on together: the lowest wins. A "button1" that is
    // no button does not count.
    screen = Make();
    for (int k = 0; k < 10; ++k)
        Toggle(screen, k, false);
    TWindow* fake = screen->FindChild("button1", -1);
    fake->SetName("old1");
    Close(mLayer);
    mLayer = Open("MakeDialog{ ChoosePlayer{ name = 'chooseplayer', w = 800, h = 600,"
                  " Window{ name = 'button1', w = 10, h = 10 },"
                  " Button{ name = 'button5', type = kToggle, w = 20, h = 20 },"
                  " Button{ name = 'button2', type = kToggle, w = 20, h = 20 } } }");
    screen = static_cast<ChoosePlayer*>(mLayer->FindChild("chooseplayer", -1));
    Toggle(screen, 5, true);
    Toggle(screen, 2, true);
    EXPECT_EQ(screen->GetCurrentSelectedUser(), 2);
    EXPECT_EQ(screen->GetSelectedPlayerName(), TString("Cy"));
}

TEST_F(ChoosePlayerTest, WithNoUsersTheSelectedNameIsEmptyAndNoUserAppears)
{
    Users({});
    Make();
    EXPECT_EQ(String("GetSelectedPlayerName()"), "");
    EXPECT_EQ(mSettings->GetNumUsers(), 0);
}

// The globals act on the newest screen and do nothing once none is open.
TEST_F(ChoosePlayerTest, TheGlobalsFollowTheNewestScreenAndGoQuietAfterIt)
{
    Users({"Ann", "Bob", "Cy", "Dee", "Eve", "Fay", "Gus", "Hal"});
    ChoosePlayer* first = Make();
    ChoosePlayer* second = Make();
    Toggle(first, 4, true);
    Toggle(second, 7, true);
    EXPECT_EQ(Number("GetCurrentSelectedUser()"), 7);
    // The older screen closing leaves the newer one bound.
    Destroy(first);
    EXPECT_EQ(Number("GetCurrentSelectedUser()"), 7);
    Close(mLayer);
    Run("gCalls = 0; SetPlayerChoices()");
    EXPECT_EQ(Number("gCalls"), 0);
    EXPECT_EQ(Number("GetCurrentSelectedUser()"), 0);
    EXPECT_EQ(String("GetSelectedPlayerName()"), "");
}
