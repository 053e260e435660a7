// The player choice as the sample game's scripts build it over the main
// menu, driven by clicks and typed keys through the game's event loop: the
// first start of an installation, and the choice's own buttons.
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tplatformevent.h"
#include "data/prefsdb.h"
#include "game/framework/hudbutton.h"
#include "game/framework/savenotice.h"
#include "game/framework/settings.h"
#include "tests/screens/menufixture.h"
#include "tests/support/sqlitefaults.h"
#include "ui/tbutton.h"
#include "ui/ttext.h"
#include "ui/ttextlayout.h"

namespace
{

using Names = std::vector<std::string>;

class PlayerChoiceTest : public MenuTest
{
protected:
    void RemoveAllPlayers()
    {
        while (mSettings->GetNumUsers() > 0)
            mSettings->DeleteUser(0);
    }
    // The top layer's player-choice window, or null.
    TWindow* Choice() { return TopWindow("chooseplayer"); }
    // The main menu, and the choice opened from it.
    void ShowChoice()
    {
        OpenMenu();
        RunLua("OnProfilesClick()");
        Settle();
        ASSERT_TRUE(Choice()) << Log();
    }
    // Clicks the centre of a shown window of the top layer.
    void Click(const char* name)
    {
        TWindow* window = TopWindow(name);
        ASSERT_TRUE(window) << name;
        const TRect r = window->GetGlobalRect();
        ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        Settle();
    }
    // Clicks the name field, empties it and types the text, key by key.
    void Type(const std::string& text)
    {
        Click("playername");
        RunLua("SetLabel('playername', '')");
        for (unsigned char c : text)
            Send(kEventChar, c);
        Settle();
    }
    // The button commands run in the script's coroutine on later frames.
    void Settle()
    {
        for (int i = 0; i < 4; ++i)
            Tick();
    }
    // A text window's text, or a button's label.
    std::string TextOf(TWindow* window)
    {
        if (window && !window->IsKindOf(TText::ClassId))
            window = window->FindChild("label", -1);
        return window && window->IsKindOf(TText::ClassId) ? static_cast<TText*>(window)->GetText().CStr()
                                                          : "";
    }
    // What a text window shows: its text with the mark-up's escapes read.
    std::string Shown(TWindow* window)
    {
        const std::string text = TextOf(window);
        std::string shown;
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] == '\\' && ++i >= text.size())
                break;
            shown += text[i];
        }
        return shown;
    }
    Names StoredNames()
    {
        Names names;
        for (int i = 0; i < mSettings->GetNumUsers(); ++i)
            names.push_back(mSettings->GetUserName(i).CStr());
        return names;
    }
    // The choice open on the top layer; null, with the test failed (it goes
    // on without the choice), when none is.
    TWindow* OpenChoiceWindow()
    {
        TWindow* choice = Choice();
        if (!choice)
            ADD_FAILURE() << "the player choice is not open\n" << Log();
        return choice;
    }
    // A window of the open choice, shown or not; null when there is none.
    TWindow* ChoiceChild(const char* name)
    {
        TWindow* choice = OpenChoiceWindow();
        return choice ? choice->FindChild(name, -1) : nullptr;
    }
    // The names the slots show, for the slots that are shown.
    Names SlotNames()
    {
        Names names;
        TWindow* choice = OpenChoiceWindow();
        for (int i = 0; choice && i < 10; ++i)
            if (TWindow* slot = choice->FindChild(TString::Format("button%d", i), -1);
                slot && slot->IsShown())
                names.push_back(Shown(slot));
        return names;
    }
    // The number of the slot lit; -1 when none is (or no choice is open).
    int SlotOn()
    {
        TWindow* choice = OpenChoiceWindow();
        for (int i = 0; choice && i < 10; ++i)
        {
            TWindow* slot = choice->FindChild(TString::Format("button%d", i), -1);
            if (slot && slot->IsKindOf(TButton::ClassId) && static_cast<TButton*>(slot)->IsOn())
                return i;
        }
        return -1;
    }
    int CurUser() { return mSettings->GetPrefs()->GetIntValue("curuser", -9, -1); }
};

} // namespace

// A new installation has no player, and the menu's own way to the choice is
// shut then: the menu opens the choice over itself, and once a name is typed
// and OK pressed the menu greets that player and offers the change.
TEST_F(PlayerChoiceTest, AFirstStartOpensThePlayerChoiceAndTheMenuGreetsThePlayerMade)
{
    RemoveAllPlayers();
    ASSERT_TRUE(mManager->GetWindowScript()->RunMainLoop("Scripts/MainLoop.lua"));
    EndTransition();
    Settle();
    ASSERT_TRUE(Choice()) << Log();
    // The menu lies below, set up for no player as before.
    TModalWindow* menuLayer = mManager->GetModalStack()[mManager->GetModalStack().size() - 2];
    ASSERT_TRUE(menuLayer->FindChild("mainmenu", -1));
    EXPECT_FALSE(menuLayer->FindChild("welcome", -1)->IsShown());
    EXPECT_FALSE(menuLayer->FindChild("changeplayer", -1)->IsShown());

    // Typing goes to the name field at once, and Enter is OK; with no name
    // it neither closes nor makes a player.
    Send(kEventChar, 13);
    Settle();
    ASSERT_TRUE(Choice());
    EXPECT_EQ(mSettings->GetNumUsers(), 0);
    EXPECT_EQ(TextOf(TopWindow("message")), "Type a name first.");
    for (char c : std::string("Ada"))
        Send(kEventChar, c);
    Send(kEventChar, 13);
    Settle();
    ASSERT_FALSE(Choice()) << Log();
    ASSERT_TRUE(Menu());
    EXPECT_EQ(StoredNames(), Names{"Ada"});
    EXPECT_EQ(CurUser(), 0);
    EXPECT_EQ(TextOf(TopWindow("welcome")), "Detective Ada");
    EXPECT_EQ(TextOf(TopWindow("welcome_label")), "Welcome back,");
    EXPECT_TRUE(TopWindow("changeplayer"));
    EXPECT_EQ(View()->GetButton(MainMenuView::kProfileButton)->GetState(), HudButton::kNormal);
    EXPECT_EQ(Log().find("Lua Error"), std::string::npos) << Log();
}

// With a player the menu opens as it did, without the choice.
TEST_F(PlayerChoiceTest, WithAPlayerTheMenuOpensWithoutTheChoice)
{
    OpenMenu();
    Settle();
    EXPECT_FALSE(Choice());
    EXPECT_TRUE(TopWindow("changeplayer"));
}

// The choice's buttons, clicked in turn from the menu's change-player slip;
// each row is one action and what the store, "curuser" and the slots then
// hold. The HUD fixture's player "Ann" is there at the start.
TEST_F(PlayerChoiceTest, TheButtonsActOnTheStoredPlayers)
{
    struct Step
    {
        const char* slot;  // a slot to click first, or null
        const char* typed; // a name to type first, or null
        const char* button;
        Names stored;
        int current;
        const char* message;
    } steps[] = {
        {nullptr, "Bo", "new", {"Ann", "Bo"}, 1, ""},
        {nullptr, "Cy", "new", {"Ann", "Bo", "Cy"}, 2, ""},
        // A name in use is refused, and so is none.
        {nullptr, "Bo", "new", {"Ann", "Bo", "Cy"}, 2, "That name is taken."},
        {nullptr, "", "new", {"Ann", "Bo", "Cy"}, 2, "Type a name first."},
        // Choosing a slot makes its player the current one.
        {"button0", nullptr, nullptr, {"Ann", "Bo", "Cy"}, 0, "Type a name first."},
        {nullptr, "Anna", "rename", {"Anna", "Bo", "Cy"}, 0, ""},
        {"button1", nullptr, "delete", {"Anna", "Cy"}, 0, ""},
        {nullptr, "Di", "new", {"Anna", "Cy", "Di"}, 2, ""},
        {"button1", nullptr, "ok", {"Anna", "Cy", "Di"}, 1, ""},
    };
    ASSERT_NO_FATAL_FAILURE(ShowChoice());
    int row = 0;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(row++);
        if (s.slot)
            Click(s.slot);
        if (s.typed)
            Type(s.typed);
        if (s.button)
            Click(s.button);
        EXPECT_EQ(StoredNames(), s.stored);
        EXPECT_EQ(CurUser(), s.current);
        if (std::string(s.button ? s.button : "") == "ok")
            break;
        EXPECT_EQ(SlotNames(), s.stored);
        EXPECT_EQ(SlotOn(), s.current);
        EXPECT_EQ(TextOf(TopWindow("message")), s.message);
    }
    // OK closed the choice, and the menu greets the player chosen.
    EXPECT_FALSE(Choice());
    EXPECT_EQ(TextOf(TopWindow("welcome")), "Detective Cy");
}

// A player who renames themselves in the choice keeps the medals and high
// scores they earned; a new player of the old name, made and deleted there,
// takes none of them with it.
TEST_F(PlayerChoiceTest, ARenamedPlayerKeepsMedalsAndScoresAndTheOldNameTakesNone)
{
    const uint8_t chapterOne[] = {1};
    mSettings->SubmitScoreAndMedals(1200, chapterOne, 1);
    ASSERT_NO_FATAL_FAILURE(ShowChoice());
    Type("Ada");
    Click("rename");
    Type("Ann");
    Click("new");
    EXPECT_EQ(StoredNames(), (Names{"Ada", "Ann"}));
    EXPECT_EQ(mSettings->GetNumEarnedMedals(), 0);
    Click("delete");
    EXPECT_EQ(StoredNames(), Names{"Ada"});
    Click("ok");
    ASSERT_FALSE(Choice());
    EXPECT_EQ(TextOf(TopWindow("welcome")), "Detective Ada");

    mLevels->Launch("scripts/medals.lua");
    EndTransition();
    EXPECT_EQ(TextOf(TopWindow("medal0")), "Chapter One closed") << Log();
    EXPECT_FALSE(TopWindow("none"));
    mLevels->Launch("scripts/hiscore.lua");
    EndTransition();
    EXPECT_EQ(TextOf(TopWindow("name1")), "Ada") << Log();
    EXPECT_EQ(TextOf(TopWindow("score1")), "1200");
    EXPECT_FALSE(TopWindow("name2"));
}

// Deleting the last player leaves the choice open until a new one is named.
TEST_F(PlayerChoiceTest, TheChoiceDoesNotCloseWithoutAPlayer)
{
    OpenMenu();
    RunLua("OnProfilesClick()");
    Settle();
    Click("delete");
    EXPECT_EQ(mSettings->GetNumUsers(), 0);
    EXPECT_EQ(CurUser(), -1);
    EXPECT_TRUE(SlotNames().empty());
    Click("ok");
    ASSERT_TRUE(Choice());
    Type("Eve");
    Click("ok");
    EXPECT_FALSE(Choice());
    EXPECT_EQ(StoredNames(), Names{"Eve"});
    EXPECT_EQ(TextOf(TopWindow("welcome")), "Detective Eve");
}

// Names show exactly as typed, backslashes and mark-up included, and are
// stored as typed.
TEST_F(PlayerChoiceTest, TypedNamesShowAndStoreAsTyped)
{
    const Names typed = {"Zed\\\\", "a\\b", "\\", "<b>x</b>", "O'Brien"};
    OpenMenu();
    RunLua("OnProfilesClick()");
    Settle();
    Names expected = {"Ann"};
    for (const std::string& name : typed)
    {
        Type(name);
        Click("new");
        expected.push_back(name);
    }
    EXPECT_EQ(StoredNames(), expected);
    EXPECT_EQ(SlotNames(), expected);
    // The menu's welcome shows the chosen name as typed too.
    Click("button1");
    Click("ok");
    EXPECT_EQ(Shown(TopWindow("welcome")), "Detective Zed\\\\");
    EXPECT_EQ(Log().find("Lua Error"), std::string::npos) << Log();
}

// A name is a value, never a reference to a string-table label: names that
// begin or end with "%" reach the greeting and the list as typed, and so do
// mark-up characters, ampersands and letters beyond ASCII (the last name is
// the stored player's, renamed).
TEST_F(PlayerChoiceTest, NamesWithPercentSignsAndMarkupShowAsTyped)
{
    const Names names = {"%1%",  "%n", "%s%n",     "%welcome%",
                         "100%", "%",  "<b>&amp;", "Zo\xC3\xAB & \xC3\x85ngstr\xC3\xB6m"};
    OpenMenu();
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        mSettings->ChangeCurrentUserName(name.c_str());
        RunLua("SetWelcomeName()");
        EXPECT_EQ(Shown(TopWindow("welcome")), "Detective " + name);
    }
    RunLua("OnProfilesClick()");
    Settle();
    ASSERT_TRUE(Choice()) << Log();
    Names expected = {names.back()};
    for (size_t i = 0; i + 1 < names.size(); ++i)
    {
        Type(names[i]);
        Click("new");
        expected.push_back(names[i]);
    }
    EXPECT_EQ(StoredNames(), expected);
    EXPECT_EQ(SlotNames(), expected);
    EXPECT_EQ(Log().find("#####"), std::string::npos) << Log();
}

namespace
{

TTextLayout* LayoutOf(TWindow* window)
{
    if (window && !window->IsKindOf(TText::ClassId))
        window = window->FindChild("label", -1);
    return window && window->IsKindOf(TText::ClassId) ? static_cast<TText*>(window)->GetLayout() : nullptr;
}

// Whether the text lies whole on one line of its box, in the box's height.
::testing::AssertionResult OnOneLine(TWindow* window)
{
    TTextLayout* layout = LayoutOf(window);
    if (!layout)
        return ::testing::AssertionFailure() << "no text window";
    TRect bounds;
    layout->GetBounds(bounds, 1.0f);
    if (layout->GetLineCount() != 1 || bounds.top < 0 || bounds.bottom > layout->GetHeight() ||
        bounds.left < 0 || bounds.right > layout->GetWidth())
        return ::testing::AssertionFailure()
               << layout->GetLineCount() << " lines in " << layout->GetWidth() << " x " << layout->GetHeight()
               << ", bounds " << bounds.left << "," << bounds.top << " - " << bounds.right << ","
               << bounds.bottom << " at size " << layout->GetFontSize();
    return ::testing::AssertionSuccess();
}

} // namespace

// Every name the field takes shows whole on one line: in the field as it is
// typed, in its slot of the list and in the menu's greeting, in smaller type
// where the window's own does not fit; short names keep the window's size.
TEST_F(PlayerChoiceTest, LongNamesShowWholeOnOneLine)
{
    struct Case
    {
        std::string name;
        bool smaller; // in smaller type than the style's in the greeting
    } cases[] = {
        {"Ann", false},
        {"MaryAnnSmithson", true},
        {"Mary Ann Smithson", true},
        {"MaximilianFeatherstonhau", true}, // 24 letters, the field's length
        {"WWWWWWWWWWWWWWWWWWWWWWW", true},  // 23 wide letters, the most that can be typed
        {"WWWWWWWWWWWWWWWWWWWWWWWW", true}, // and 24
    };
    OpenMenu();
    const int welcomeSize = LayoutOf(TopWindow("welcome"))->GetFontSize();
    RunLua("OnProfilesClick()");
    Settle();
    ASSERT_TRUE(Choice()) << Log();
    TWindow* field = TopWindow("playername");
    const int fieldSize = LayoutOf(field)->GetFontSize();
    const int slotSize = LayoutOf(TopWindow("button0"))->GetFontSize();
    RunLua("DeleteUser(0) SetPlayerChoices()");
    int slot = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Typed key by key, as far as the field takes it (one byte short of
        // its length); the script may put in the whole length.
        Type(c.name);
        if (TextOf(field) != c.name)
            RunLua(("SetLabel('playername', '" + c.name + "')").c_str());
        ASSERT_EQ(static_cast<TText*>(field)->GetText().CStr(), c.name);
        EXPECT_TRUE(OnOneLine(field));
        if (c.name == "Ann")
        {
            EXPECT_EQ(LayoutOf(field)->GetFontSize(), fieldSize);
        }
        Click("new");
        TWindow* button = TopWindow(TString::Format("button%d", slot++).CStr());
        ASSERT_TRUE(button);
        EXPECT_EQ(Shown(button), c.name);
        EXPECT_TRUE(OnOneLine(button));
        if (c.name == "Ann")
        {
            EXPECT_EQ(LayoutOf(button)->GetFontSize(), slotSize);
        }
    }
    // The greeting, for each player in turn; the welcome goes back to its
    // own size for a short name after a long one.
    auto menuWindow = [this](const char* name)
    { return mManager->GetModalStack()[mManager->GetModalStack().size() - 2]->FindChild(name, -1); };
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        mSettings->SetCurrentUser(i);
        RunLua("SetWelcomeName()");
        TWindow* welcome = menuWindow("welcome");
        EXPECT_EQ(Shown(welcome), "Detective " + cases[i].name);
        EXPECT_TRUE(OnOneLine(welcome));
        EXPECT_EQ(LayoutOf(welcome)->GetFontSize() < welcomeSize, cases[i].smaller);
    }
    // A stored name longer than the field takes is cut short with an
    // ellipsis where even small type cannot hold it.
    const std::string longer(40, 'W');
    mSettings->ChangeCurrentUserName(longer.c_str());
    RunLua("SetWelcomeName() SetPlayerChoices()");
    TWindow* welcome = menuWindow("welcome");
    const std::string greeting = Shown(welcome);
    EXPECT_EQ(greeting.rfind("Detective WWWWWWWWWW", 0), 0u) << greeting;
    EXPECT_EQ(greeting.substr(greeting.size() - 3), "\xE2\x80\xA6") << greeting;
    EXPECT_TRUE(OnOneLine(welcome));
    TWindow* button = TopWindow(TString::Format("button%d", mSettings->GetCurrentUser()).CStr());
    const std::string listed = Shown(button);
    EXPECT_EQ(listed.substr(listed.size() - 3), "\xE2\x80\xA6") << listed;
    EXPECT_TRUE(OnOneLine(button));
}

// The name field keeps the keyboard: after a click on OK without a name, on
// a slot or on the panel, typing still reaches the field, and the notice
// about the name goes as soon as typing starts.
TEST_F(PlayerChoiceTest, TheNameFieldKeepsTheKeyboardAndTypingClearsTheNotice)
{
    ASSERT_NO_FATAL_FAILURE(ShowChoice());
    TWindow* field = TopWindow("playername");
    Click("delete");
    ASSERT_EQ(mSettings->GetNumUsers(), 0);
    struct Step
    {
        const char* clicked;
        const char* typed;
        const char* field;
        const char* message; // after the click, before typing
    } steps[] = {
        {"ok", "Ad", "Ad", "Type a name first."},
        {"panel", "a", "Ada", ""},
        {"heading", "m", "Adam", ""},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.clicked);
        Click(s.clicked);
        ASSERT_TRUE(Choice());
        EXPECT_EQ(mManager->GetFocus(), field);
        EXPECT_EQ(TextOf(TopWindow("message")), s.message);
        for (char c : std::string(s.typed))
            Send(kEventChar, static_cast<unsigned char>(c));
        Settle();
        EXPECT_EQ(TextOf(field), s.field);
        EXPECT_EQ(TextOf(TopWindow("message")), "");
    }
    // With a player stored, a click on a slot leaves the keyboard with the
    // field too, and a notice of a name in use goes when it is mended.
    Click("new");
    ASSERT_EQ(StoredNames(), Names{"Adam"});
    Click("button0");
    for (char c : std::string("Adam"))
        Send(kEventChar, static_cast<unsigned char>(c));
    Click("new");
    EXPECT_EQ(TextOf(TopWindow("message")), "That name is taken.");
    Send(kEventChar, 8);
    Settle();
    EXPECT_EQ(TextOf(field), "Ada");
    EXPECT_EQ(TextOf(TopWindow("message")), "");
}

namespace
{

// The player choice over a store that goes through SQLite faults from its
// opening on (as the settings service opens it), and a high-score file that
// the test can make impossible to replace.
class PlayerChoiceRefusalTest : public PlayerChoiceTest
{
protected:
    void TearDown() override
    {
        PlayerChoiceTest::TearDown();
        ResetSaveNotice();
    }
    std::filesystem::path UserFile(const char* name) const { return mRoot / "home/user" / name; }
    // A folder where the high-score file is: no new file can take its place.
    void BlockScores()
    {
        std::filesystem::rename(UserFile("hiscore.dat"), UserFile("hiscore.kept"));
        std::filesystem::create_directories(UserFile("hiscore.dat") / "inside");
    }
    // The choice opened from the menu, for "Ann" with a score and a medal.
    void OpenChoice()
    {
        const uint8_t chapterOne[] = {1};
        mSettings->SubmitScoreAndMedals(191900, chapterOne, 1);
        ASSERT_TRUE(mManager->GetWindowScript()->RunMainLoop("Scripts/MainLoop.lua"));
        EndTransition();
        Settle();
        // A store that cannot be written from the start says so first.
        if (TopWindow("savenotice"))
            Click("ok");
        ASSERT_TRUE(Menu()) << Log();
        RunLua("OnProfilesClick()");
        Settle();
        ASSERT_TRUE(Choice()) << Log();
    }

    SqliteFaults mFaults{SqliteFaults::Fault::kNone};
};

// The store cannot write its file from the start (here: its folder cannot be
// written).
class PlayerChoiceNotSavingTest : public PlayerChoiceRefusalTest
{
protected:
    PlayerChoiceNotSavingTest() { mFaults.Set(SqliteFaults::Fault::kReadOnly); }
};

const char* const kRenameKept = " The name stays as it was.";
const char* const kDeleteKept = " The player is kept, with their progress, scores and medals.";

} // namespace

// A rename or delete refused because the store or the high-score file cannot
// be written is told over the choice, with why; the players stay as they
// were, the name typed stays in the field, and OK goes back to the choice
// with nothing else to tell.
TEST_F(PlayerChoiceRefusalTest, ARefusedRenameOrDeleteIsToldOverTheChoice)
{
    const struct
    {
        const char* button;
        bool storeFails; // else the high-score file fails
        std::string notice;
    } cases[] = {
        {"rename", true, std::string("The player could not be renamed: the disk is full.") + kRenameKept},
        {"rename", false,
         std::string("The player could not be renamed: the high scores cannot be written.") + kRenameKept},
        {"delete", true, std::string("The player could not be deleted: the disk is full.") + kDeleteKept},
        {"delete", false,
         std::string("The player could not be deleted: the high scores cannot be written.") + kDeleteKept},
    };
    OpenChoice();
    Type("Bob");
    Click("new");
    ASSERT_EQ(StoredNames(), (Names{"Ann", "Bob"}));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.button) + (c.storeFails ? ", the store fails" : ", the scores fail"));
        Click("button0");
        ASSERT_EQ(SlotOn(), 0);
        const bool renaming = std::string(c.button) == "rename";
        if (renaming)
            Type("Ada");
        const std::string typed = TextOf(TopWindow("playername"));
        if (c.storeFails)
            mFaults.Set(SqliteFaults::Fault::kFull);
        else
            BlockScores();
        Click(c.button);
        ASSERT_TRUE(TopWindow("savenotice")) << Log();
        EXPECT_EQ(TextOf(TopWindow("notice")), c.notice);
        Click("ok");
        mFaults.Set(SqliteFaults::Fault::kNone);
        if (!c.storeFails)
        {
            std::filesystem::remove_all(UserFile("hiscore.dat"));
            std::filesystem::rename(UserFile("hiscore.kept"), UserFile("hiscore.dat"));
        }
        Settle();
        ASSERT_TRUE(Choice());
        EXPECT_FALSE(TopWindow("savenotice"));
        EXPECT_EQ(StoredNames(), (Names{"Ann", "Bob"}));
        EXPECT_EQ(SlotNames(), (Names{"Ann", "Bob"}));
        EXPECT_EQ(SlotOn(), 0);
        EXPECT_EQ(TextOf(TopWindow("playername")), typed);
        mSettings->SetCurrentUser(0);
        EXPECT_EQ(mSettings->GetNumEarnedMedals(), 1);
    }
    EXPECT_EQ(Log().find("Lua Error"), std::string::npos) << Log();
}

// With a store that cannot be written since the start, a rename and a delete
// are refused, and told, though the high-score file could take them.
TEST_F(PlayerChoiceNotSavingTest, ARenameOrDeleteIsRefusedAndToldWhenTheStoreSavesNothing)
{
    OpenChoice();
    Click("button0");
    Type("Ada");
    Click("rename");
    ASSERT_TRUE(TopWindow("savenotice")) << Log();
    EXPECT_EQ(
        TextOf(TopWindow("notice")),
        std::string("The player could not be renamed: the folder of the saved game cannot be written.") +
            kRenameKept);
    Click("ok");
    ASSERT_TRUE(Choice());
    EXPECT_EQ(StoredNames(), Names{"Ann"});
    EXPECT_EQ(TextOf(TopWindow("playername")), "Ada");
    Click("delete");
    ASSERT_TRUE(TopWindow("savenotice")) << Log();
    EXPECT_EQ(
        TextOf(TopWindow("notice")),
        std::string("The player could not be deleted: the folder of the saved game cannot be written.") +
            kDeleteKept);
    Click("ok");
    ASSERT_TRUE(Choice());
    EXPECT_EQ(StoredNames(), Names{"Ann"});
    EXPECT_EQ(mSettings->GetNumEarnedMedals(), 1);
}

// Another copy of the game shares the saved game (a store of its own on the
// same file). The choice lists the players the saved game holds as it opens
// and after each change made in it: one the other copy added is there, one
// it deleted is not. A player it deleted after the list was shown, clicked
// or confirmed with OK, is not played: the notice says what happened, the
// choice stays open without them, and OK then plays a player still there.
TEST_F(PlayerChoiceTest, TheChoiceListsThePlayersTheSavedGameHoldsNow)
{
    mSettings->CreateNewUser("Zed");
    mSettings->SetCurrentUser(0);
    {
        TPrefsDB other(true);
        ASSERT_TRUE(other.SetValue("name", "Kim", 2, true));
    }
    ASSERT_NO_FATAL_FAILURE(ShowChoice());
    EXPECT_EQ(SlotNames(), (Names{"Ann", "Zed", "Kim"}));

    // Zed goes in the other copy after the list was shown; clicking him
    // tells so.
    {
        TPrefsDB other(true);
        ASSERT_TRUE(other.DeleteUser(1));
    }
    Click("button1");
    ASSERT_TRUE(TopWindow("savenotice")) << Log();
    EXPECT_EQ(TextOf(TopWindow("notice")),
              "Your player was deleted in another copy of the game, so nothing more of this game is saved. "
              "Choose or add a player with \"Not you?\" to save again.");
    Click("ok");
    ASSERT_TRUE(Choice());
    EXPECT_EQ(SlotNames(), (Names{"Ann", "Kim"}));
    EXPECT_EQ(mSettings->GetPrefs()->GetHeldUser(), -1);
    EXPECT_EQ(SlotOn(), -1);

    // Kim is chosen, then deleted in the other copy before OK.
    Click("button1");
    EXPECT_EQ(SlotOn(), 1);
    {
        TPrefsDB other(true);
        ASSERT_TRUE(other.DeleteUser(1));
    }
    Click("ok");
    ASSERT_TRUE(Choice()) << Log();
    EXPECT_EQ(SlotNames(), Names{"Ann"});
    EXPECT_EQ(StoredNames(), Names{"Ann"});
    Click("button0");
    Click("ok");
    ASSERT_FALSE(Choice()) << Log();
    EXPECT_EQ(TextOf(TopWindow("welcome")), "Detective Ann");
    EXPECT_EQ(Log().find("Lua Error"), std::string::npos) << Log();
}

// A name another copy took since the list was shown is refused as any name
// in use, for a new player and for a rename, and the list then shows who
// has it; the name typed stays.
TEST_F(PlayerChoiceTest, ANameAnotherCopyTookIsRefusedAsTaken)
{
    ASSERT_NO_FATAL_FAILURE(ShowChoice());
    {
        TPrefsDB other(true);
        ASSERT_TRUE(other.SetValue("name", "Kim", 1, true));
    }
    for (const char* button : {"new", "rename"})
    {
        SCOPED_TRACE(button);
        Type("Kim");
        Click(button);
        EXPECT_EQ(TextOf(TopWindow("message")), "That name is taken.");
        EXPECT_EQ(TextOf(TopWindow("playername")), "Kim");
        EXPECT_EQ(SlotNames(), (Names{"Ann", "Kim"}));
        EXPECT_FALSE(TopWindow("savenotice"));
    }
    EXPECT_EQ(StoredNames(), (Names{"Ann", "Kim"}));
}

namespace
{

// The players another copy of the game leaves in the saved game: a store of
// its own on the same file.
void InOtherCopy(const std::function<void(TPrefsDB&)>& act)
{
    TPrefsDB other(true);
    act(other);
}

// The players the saved game holds, as a new start reads them, and the
// installation's own "name" (which no player change may write).
std::string SavedPlayers()
{
    TPrefsDB file(false);
    std::string out;
    for (int i = 0; i < file.GetUserCount(); ++i)
        out += std::string(file.GetValue("name", "", i).CStr()) + " ";
    return out + "install:" + file.GetValue("name", "-", -1).CStr();
}

// Every value the saved game holds, as a new start reads it: the
// installation's and each player's, by key.
std::string SavedValues()
{
    TPrefsDB file(false);
    std::string out;
    for (int user = -1; user < file.GetUserCount(); ++user)
        for (const char* key : {"name", "curchapter", "curgame"})
            out += std::string(key) + "=" + file.GetValue(key, "-", user).CStr() + " ";
    return out;
}

// The choice open with Zed, made here and played, lit; another copy then
// deletes Zed.
class PlayerChoiceZedTest : public PlayerChoiceTest
{
protected:
    void ShowChoiceWithZedDeletedElsewhere()
    {
        mSettings->CreateNewUser("Zed");
        ASSERT_NO_FATAL_FAILURE(ShowChoice());
        ASSERT_EQ(SlotOn(), 1);
        InOtherCopy([](TPrefsDB& other) { ASSERT_TRUE(other.DeleteUser(1)); });
    }
};

} // namespace

// After the notice that the player was deleted in another copy, no slot is
// lit. OK then chooses nobody: the choice stays open, asks for a choice and
// plays no one (the first player listed would otherwise be played, and the
// scene saved to them); Rename and Delete, not offered, act on no one where
// they stand. A player chosen then is played.
TEST_F(PlayerChoiceZedTest, OkWithNoPlayerLitChoosesNobodyAndAsksForAChoice)
{
    ASSERT_NO_FATAL_FAILURE(ShowChoiceWithZedDeletedElsewhere());
    Click("button1");
    ASSERT_TRUE(TopWindow("savenotice")) << Log();
    Click("ok");
    ASSERT_TRUE(Choice());
    ASSERT_EQ(SlotOn(), -1);
    Type("Ada");
    for (const char* button : {"ok", "rename", "delete"})
    {
        SCOPED_TRACE(button);
        TWindow* window = ChoiceChild(button);
        ASSERT_TRUE(window);
        const TRect r = window->GetGlobalRect();
        ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        Settle();
        ASSERT_TRUE(Choice());
        EXPECT_EQ(mSettings->GetCurrentUser(), -1);
        EXPECT_EQ(SlotOn(), -1);
        EXPECT_EQ(SlotNames(), Names{"Ann"});
        EXPECT_EQ(SavedPlayers(), "Ann install:-");
    }
    EXPECT_EQ(TextOf(TopWindow("message")), "Choose a player first.");
    EXPECT_FALSE(TopWindow("rename"));
    EXPECT_FALSE(TopWindow("delete"));
    Click("button0");
    Click("ok");
    ASSERT_FALSE(Choice()) << Log();
    EXPECT_EQ(TextOf(TopWindow("welcome")), "Detective Ann");
    EXPECT_EQ(Log().find("Lua Error"), std::string::npos) << Log();
}

// Another copy renames the player listed while the list is shown. A new
// player or a rename of that name is refused as taken, and the list shows
// at once who has the name; the name typed stays.
TEST_F(PlayerChoiceTest, AfterThatNameIsTakenTheListShowsWhoHasIt)
{
    ASSERT_NO_FATAL_FAILURE(ShowChoice());
    const struct
    {
        const char* button;
        const char* name; // another copy renames the listed player so first
    } cases[] = {{"new", "Max"}, {"rename", "Lou"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        InOtherCopy([&](TPrefsDB& other) { ASSERT_TRUE(other.SetValue("name", c.name, 0, true)); });
        Type(c.name);
        Click(c.button);
        EXPECT_EQ(TextOf(TopWindow("message")), "That name is taken.");
        EXPECT_EQ(SlotNames(), Names{c.name});
        EXPECT_EQ(TextOf(TopWindow("playername")), c.name);
        EXPECT_FALSE(TopWindow("savenotice"));
        EXPECT_EQ(SavedPlayers(), std::string(c.name) + " install:-");
    }
}

// Zed, lit, is deleted in another copy before a rename: the rename writes
// nothing (no player, not the installation, takes the name), the notice
// says what happened, and the name typed stays.
TEST_F(PlayerChoiceZedTest, ARenameOfAPlayerAnotherCopyDeletedWritesNothingAndKeepsTheName)
{
    ASSERT_NO_FATAL_FAILURE(ShowChoiceWithZedDeletedElsewhere());
    Type("Ada");
    Click("rename");
    ASSERT_TRUE(TopWindow("savenotice")) << Log();
    Click("ok");
    ASSERT_TRUE(Choice());
    EXPECT_EQ(TextOf(TopWindow("playername")), "Ada");
    EXPECT_EQ(SlotNames(), Names{"Ann"});
    EXPECT_EQ(SlotOn(), -1);
    EXPECT_EQ(SavedPlayers(), "Ann install:-");
    EXPECT_EQ(StoredNames(), Names{"Ann"});
}

// Ten players, the tenth lit; another copy deletes the tenth. Clicked, it
// is told gone, and the list read again sets the tenth slot as the others:
// empty, hidden and not lit, with room for a new player again.
TEST_F(PlayerChoiceTest, TheTenthSlotIsSetAgainWhenTheListIsReadAgain)
{
    Names ten = {"Ann"};
    for (int i = 1; i < 10; ++i)
    {
        ten.push_back("P" + std::to_string(i));
        ASSERT_TRUE(mSettings->CreateNewUser(ten.back().c_str()));
    }
    ASSERT_NO_FATAL_FAILURE(ShowChoice());
    ASSERT_EQ(SlotNames(), ten);
    ASSERT_EQ(SlotOn(), 9);
    EXPECT_FALSE(TopWindow("new"));
    InOtherCopy([](TPrefsDB& other) { ASSERT_TRUE(other.DeleteUser(9)); });
    Click("button9");
    ASSERT_TRUE(TopWindow("savenotice")) << Log();
    Click("ok");
    ASSERT_TRUE(Choice());
    ten.pop_back();
    EXPECT_EQ(SlotNames(), ten);
    EXPECT_EQ(SlotOn(), -1);
    EXPECT_FALSE(TopWindow("button9"));
    EXPECT_EQ(TextOf(ChoiceChild("button9")), "");
    EXPECT_TRUE(TopWindow("new"));
}

// Nine players listed, so New is offered; another copy adds a tenth. The
// saved game refuses an eleventh: the choice says there is no room, lists
// the ten the file holds and keeps the name typed. Once one is deleted the
// name is taken as a player.
TEST_F(PlayerChoiceTest, ANewPlayerIsRefusedWhenTheSavedGameHoldsTen)
{
    Names nine = {"Ann"};
    for (int i = 1; i < 9; ++i)
    {
        nine.push_back("P" + std::to_string(i));
        ASSERT_TRUE(mSettings->CreateNewUser(nine.back().c_str()));
    }
    ASSERT_NO_FATAL_FAILURE(ShowChoice());
    ASSERT_TRUE(TopWindow("new"));
    InOtherCopy([](TPrefsDB& other) { ASSERT_TRUE(other.SetValue("name", "Kim", 9, true)); });
    Type("Ax");
    Click("new");
    Names ten = nine;
    ten.push_back("Kim");
    EXPECT_EQ(TextOf(TopWindow("message")), "There is room for ten players: delete one first.");
    EXPECT_EQ(TextOf(TopWindow("playername")), "Ax");
    EXPECT_EQ(SlotNames(), ten);
    EXPECT_EQ(StoredNames(), ten);
    EXPECT_FALSE(TopWindow("new"));
    EXPECT_FALSE(TopWindow("savenotice"));

    Click("button9");
    Click("delete");
    ASSERT_EQ(StoredNames(), nine);
    Type("Ax");
    Click("new");
    nine.push_back("Ax");
    EXPECT_EQ(SlotNames(), nine);
    EXPECT_EQ(SlotOn(), 9);
    EXPECT_EQ(TextOf(TopWindow("message")), "");
    EXPECT_EQ(Log().find("Lua Error"), std::string::npos) << Log();
}

// A rename the saved game refuses because another copy gave the name to a
// player of its own first says "That name is taken." and lists who has it;
// one refused because it could not be saved says nothing of the kind (the
// notice says why). Either way the name typed stays and Ann keeps hers.
TEST_F(PlayerChoiceRefusalTest, ARenameRefusedAsTakenSaysSoAndOneRefusedForSavingDoesNot)
{
    const struct
    {
        const char* what;
        const char* typed;
        bool diskFull; // else another copy takes the name first
        const char* message;
    } cases[] = {
        {"another copy took the name", "Kim", false, "That name is taken."},
        {"the disk is full", "Ada", true, ""},
    };
    OpenChoice();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(SlotOn(), 0);
        Type(c.typed);
        if (c.diskFull)
            mFaults.Set(SqliteFaults::Fault::kFull);
        else
            InOtherCopy([](TPrefsDB& other) { ASSERT_TRUE(other.SetValue("name", "Kim", 1, true)); });
        Click("rename");
        mFaults.Set(SqliteFaults::Fault::kNone);
        ASSERT_EQ(TopWindow("savenotice") != nullptr, c.diskFull) << Log();
        if (c.diskFull)
            Click("ok");
        ASSERT_TRUE(Choice());
        EXPECT_EQ(TextOf(TopWindow("message")), c.message);
        EXPECT_EQ(TextOf(TopWindow("playername")), c.typed);
        EXPECT_EQ(SlotNames(), (Names{"Ann", "Kim"}));
        EXPECT_EQ(SavedPlayers(), "Ann Kim install:-");
    }
}

// The saved game holds Ann and Bo, and this copy plays neither: none was
// greeted, or Ann, played, was deleted in another copy (which the list read
// again finds, and the notice tells). The menu welcomes no one by name and
// offers no "Not you?" (where Ann was deleted, from the moment Play finds
// it so). Play then plays nothing and writes nothing (no player's values,
// nor the installation's): it opens the player choice with no slot lit,
// and OK there asks for a choice. The player chosen is played at once, as
// Play does for them, and greeted by the next start.
TEST_F(PlayerChoiceTest, PlayWithPlayersButNoneChosenOpensTheChoiceFirst)
{
    const struct
    {
        const char* what;
        bool deletedElsewhere; // else no player is greeted
        Names listed;
        const char* chosen;
        int greeted;
    } cases[] = {
        {"none greeted", false, {"Ann", "Bo"}, "button1", 1},
        {"the player played deleted in another copy", true, {"Bo"}, "button0", 0},
    };
    OpenMenu();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RemoveAllPlayers();
        ASSERT_TRUE(mSettings->CreateNewUser("Ann"));
        ASSERT_TRUE(mSettings->CreateNewUser("Bo"));
        ASSERT_TRUE(mSettings->SetCurrentUser(c.deletedElsewhere ? 0 : -1));
        mLevels->Launch("scripts/mainmenu.lua");
        EndTransition();
        Settle();
        ASSERT_TRUE(Menu()) << Log();
        if (c.deletedElsewhere)
            InOtherCopy([](TPrefsDB& other) { ASSERT_TRUE(other.DeleteUser(0)); });
        else
        {
            EXPECT_FALSE(TopWindow("welcome"));
            EXPECT_FALSE(TopWindow("changeplayer"));
            EXPECT_EQ(TextOf(TopWindow("welcome_label")), "Welcome, detective");
        }
        const std::string saved = SavedValues();

        ClickAt(180, 349);
        Settle();
        if (c.deletedElsewhere)
        {
            ASSERT_TRUE(TopWindow("savenotice")) << Log();
            EXPECT_EQ(TextOf(TopWindow("notice")),
                      "Your player was deleted in another copy of the game, so nothing more of this game is "
                      "saved. Choose or add a player with \"Not you?\" to save again.");
            Click("ok");
        }
        ASSERT_TRUE(Choice()) << Log();
        EXPECT_EQ(Current(), "scripts/mainmenu.lua");
        // The menu below welcomes no one by name meanwhile.
        TWindow* menuWelcome =
            mManager->GetModalStack()[mManager->GetModalStack().size() - 2]->FindChild("welcome", -1);
        ASSERT_TRUE(menuWelcome);
        EXPECT_FALSE(menuWelcome->IsShown());
        EXPECT_EQ(SlotNames(), c.listed);
        EXPECT_EQ(SlotOn(), -1);
        Click("ok");
        ASSERT_TRUE(Choice());
        EXPECT_EQ(TextOf(TopWindow("message")), "Choose a player first.");
        EXPECT_EQ(SavedValues(), saved);

        Click(c.chosen);
        Click("ok");
        EndTransition();
        EXPECT_FALSE(Choice());
        EXPECT_EQ(Current(), "cut_intro01") << Log();
        EXPECT_EQ(CurUser(), c.greeted);
        EXPECT_EQ(mSettings->GetPrefs()->GetIntValue("curchapter", -9, c.greeted), 0);
        EXPECT_EQ(mSettings->GetPrefs()->GetIntValue("curchapter", -9, -1), -9);
    }
    EXPECT_EQ(Log().find("Lua Error"), std::string::npos) << Log();
}
