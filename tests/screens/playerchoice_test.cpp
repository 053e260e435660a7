// The player choice as the sample game's scripts build it over the main
// menu, driven by clicks and typed keys through the game's event loop: the
// first start of an installation, and the choice's own buttons.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tplatformevent.h"
#include "data/prefsdb.h"
#include "game/framework/hudbutton.h"
#include "game/framework/settings.h"
#include "tests/screens/menufixture.h"
#include "ui/tbutton.h"
#include "ui/ttext.h"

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
    // The names the slots show, for the slots that are shown.
    Names SlotNames()
    {
        Names names;
        for (int i = 0; i < 10; ++i)
            if (TWindow* slot = Choice()->FindChild(TString::Format("button%d", i), -1);
                slot && slot->IsShown())
                names.push_back(Shown(slot));
        return names;
    }
    int SlotOn()
    {
        for (int i = 0; i < 10; ++i)
        {
            TWindow* slot = Choice()->FindChild(TString::Format("button%d", i), -1);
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
    OpenMenu();
    RunLua("OnProfilesClick()");
    Settle();
    ASSERT_TRUE(Choice()) << Log();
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
