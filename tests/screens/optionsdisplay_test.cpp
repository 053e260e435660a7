// The options screen's full-screen switch as the player uses it: the menu's
// options slip, the switch and OK clicked through the game's event loop (and
// Alt+Enter pressed while the screen is open), with the display's state read
// back from the display itself.
#include <string>

#include <gtest/gtest.h>

#include "data/prefsdb.h"
#include "game/framework/settings.h"
#include "tests/screens/menufixture.h"
#include "ui/tbutton.h"
#include "win32/dxdisplayhandler.h"

namespace
{

// Where the menu's view places the options slip.
const int kOptionsX = 210;
const int kOptionsY = 427;

class OptionsDisplayTest : public MenuTest
{
protected:
    TDxDisplayHandler* Display() { return TRenderer::Get()->GetDisplayHandler(); }
    int StoredFullScreen() { return mSettings->GetPrefs()->GetIntValue("fullscreen", -9, -1); }
    // The button commands run in the script's coroutine on later frames.
    void Settle()
    {
        for (int i = 0; i < 4; ++i)
            Tick();
    }
    void Click(const char* name)
    {
        TWindow* window = TopWindow(name);
        ASSERT_TRUE(window) << name << Log();
        const TRect r = window->GetGlobalRect();
        ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        Settle();
    }
    TButton* Switch()
    {
        TWindow* window = TopWindow("fullscreen");
        return window && window->IsKindOf(TButton::ClassId) ? static_cast<TButton*>(window) : nullptr;
    }
    // The menu in the given display mode, with the options screen open over it.
    // The menu stays between rounds.
    void OpenOptions(bool fullscreen)
    {
        ASSERT_TRUE(Display()->SetFullscreen(fullscreen));
        ASSERT_EQ(Display()->IsFullscreen(), fullscreen);
        if (!Menu())
            OpenMenu();
        ClickAt(kOptionsX, kOptionsY);
        Settle();
        ASSERT_TRUE(Switch()) << Log();
        EXPECT_EQ(Switch()->IsOn(), fullscreen);
    }
    // Where a click on the switch lands: its box or its caption.
    void ClickSwitch(bool onBox)
    {
        ASSERT_TRUE(Switch());
        const TRect r = Switch()->GetGlobalRect();
        ClickAt(onBox ? r.left + 15 : r.left + 150, (r.top + r.bottom) / 2);
        Settle();
    }
    // The ways out of the screen: OK, or Enter or Escape, which both mean OK here.
    void Leave(int how)
    {
        if (how == 0)
            Click("ok");
        else
        {
            Send(kEventChar, how == 1 ? 13 : 27);
            Settle();
        }
    }
    // Opens the screen in one mode, clicks the switch, then leaves it.
    void SwitchAndLeave(bool from)
    {
        const struct
        {
            bool onBox;
            int how;
            const char* what;
        } ways[] = {{false, 0, "caption, OK"}, {true, 0, "box, OK"}, {false, 1, "caption, Enter"},
                    {true, 2, "box, Escape"}};
        for (const auto& way : ways)
        {
            SCOPED_TRACE(way.what);
            OpenOptions(from);
            ClickSwitch(way.onBox);
            EXPECT_EQ(Display()->IsFullscreen(), !from);
            ASSERT_TRUE(Switch());
            EXPECT_EQ(Switch()->IsOn(), !from);
            EXPECT_EQ(StoredFullScreen(), from ? 0 : 1);

            Leave(way.how);
            EXPECT_FALSE(TopWindow("options")) << Log();
            ASSERT_TRUE(Menu());
            EXPECT_EQ(Display()->IsFullscreen(), !from);
            EXPECT_EQ(StoredFullScreen(), from ? 0 : 1);
            // Frames later the mode has not moved back.
            Settle();
            EXPECT_EQ(Display()->IsFullscreen(), !from);
            EXPECT_EQ(Log().find("Lua Error"), std::string::npos) << Log();
        }
    }
};

} // namespace

// The switch changes the mode at once and shows the new one; OK keeps it, and
// the choice is remembered for the next start.
TEST_F(OptionsDisplayTest, UntickingFullScreenAndOkLeavesAWindow)
{
    SwitchAndLeave(true);
}

TEST_F(OptionsDisplayTest, TickingFullScreenInAWindowAndOkStaysFullScreen)
{
    SwitchAndLeave(false);
}

// Ticking the switch twice comes back to where the screen opened, and OK
// leaves it there.
TEST_F(OptionsDisplayTest, TwoClicksOnTheSwitchReturnToTheOpeningMode)
{
    OpenOptions(true);
    Click("fullscreen");
    Click("fullscreen");
    EXPECT_TRUE(Display()->IsFullscreen());
    EXPECT_TRUE(Switch()->IsOn());
    Click("ok");
    EXPECT_TRUE(Display()->IsFullscreen());
    EXPECT_EQ(StoredFullScreen(), 1);
}

// Alt+Enter while the screen is open: the switch follows the new mode, so the
// next click on it asks for the other mode again and OK keeps that one.
TEST_F(OptionsDisplayTest, TheSwitchFollowsAltEnterWhileTheScreenIsOpen)
{
    for (const bool from : {true, false})
    {
        SCOPED_TRACE(from ? "from full screen" : "from a window");
        OpenOptions(from);
        // The platform has switched when the game hears of Alt+Enter.
        ASSERT_TRUE(mPlatform->SetFullscreen(!from));
        Send(kEventFullscreenToggle, !from ? 1 : 0);
        Settle();
        ASSERT_TRUE(Switch());
        EXPECT_EQ(Switch()->IsOn(), !from);

        ClickSwitch(false);
        EXPECT_EQ(Display()->IsFullscreen(), from);
        EXPECT_EQ(Switch()->IsOn(), from);
        Click("ok");
        EXPECT_FALSE(TopWindow("options"));
        EXPECT_EQ(Display()->IsFullscreen(), from);
        EXPECT_EQ(StoredFullScreen(), from ? 1 : 0);
    }
}
