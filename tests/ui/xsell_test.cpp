// The cross-promotion window on a screen built by script as the game builds
// it: entries filled from the file, unused ones hidden, buttons and logos
// centred, and game links opened only as web addresses.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/tplatform.h"
#include "tests/ui/windowscriptfixture.h"
#include "ui/ttext.h"
#include "ui/ttextlayout.h"
#include "ui/txsellwindow.h"

namespace
{

// Gives one gameinfo element for PutConfig. An empty linkText leaves the attribute out altogether,
// while an empty link is still written as link="". The strings go in unescaped, so callers pass
// text that is already valid inside an XML attribute.
std::string GameInfo(const std::string& description, const std::string& linkText, const std::string& link)
{
    std::string node = "  <gameinfo description=\"" + description + "\"";
    if (!linkText.empty())
        node += " linktext=\"" + linkText + "\"";
    return node + " link=\"" + link + "\"/>\n";
}

// A format string for BuildScreen: the window's x and y, then the word for autoexpand. Entry n has
// its button at 500, n * 40, and the places expected in the tests follow from these numbers. The
// commands pass n for a game and 0 for the site. Any literal percent sign added here must be
// doubled.
const char kScreen[] =
    "local t = { fit = true, x = %d, y = %d, autoexpand = %s }\n"
    "for i = 1, 8 do\n"
    "  local n = i\n"
    "  table.insert( t, Text{ name = 'descrip'..n, x = 0, y = n * 40, w = 400, h = 30 } )\n"
    "  table.insert( t, Button{ name = 'xsellbutton'..n, x = 500, y = n * 40, w = 40, h = 20,\n"
    "    command = function() LaunchGameLink( n ) end } )\n"
    "end\n"
    "table.insert( t, Window{ name = 'sitelogo', x = 100, y = 400, w = 60, h = 30 } )\n"
    "table.insert( t, Window{ name = 'quillmoorlogo', x = 200, y = 400, w = 80, h = 40 } )\n"
    "table.insert( t, Button{ name = 'gamesite', x = 300, y = 400, w = 50, h = 20,\n"
    "  command = function() LaunchGameLink( 0 ) end } )\n"
    "table.insert( t, Text{ name = 'centertext1', x = 0, y = 440, w = 300, h = 20 } )\n"
    "table.insert( t, Text{ name = 'centertext2', x = 0, y = 470, w = 300, h = 20 } )\n"
    "MakeDialog{ XSellWindow( t ) }\n";

class XSellTest : public ScreenScriptTest
{
protected:
    void TearDown() override
    {
        TPlatform::ClearSettings();
        ScreenScriptTest::TearDown();
    }
    // The default name is the file the window reads when its style gives no config.
    void PutConfig(const std::string& children, const char* name = "xsell/xsell.xml")
    {
        PutAsset(name, "<?xml version=\"1.0\"?>\n<xsell>\n" + children + "</xsell>\n");
    }
    TXSellWindow* BuildScreen(int x = 0, int y = 0, bool autoExpand = false)
    {
        // The three placeholders take 6 characters and grow to at most 27, two ints of 11 and the
        // word false, so 64 spare bytes are enough.
        char script[sizeof kScreen + 64];
        std::snprintf(script, sizeof script, kScreen, x, y, autoExpand ? "true" : "false");
        Run(script);
        // Takes the first window of the class among the screen's children. The pointer is borrowed
        // and must not be used after the screen is cleared.
        for (TWindow* child : mScreen->GetChildren())
            if (child->IsKindOf(TXSellWindow::ClassId))
                return static_cast<TXSellWindow*>(child);
        ADD_FAILURE() << "no cross-promotion window";
        return nullptr;
    }
    TWindow* Window(const char* name) { return mScreen->FindChild(name, -1); }
    // A missing window or one of another class gives a marker, so that it can't be mistaken for a
    // text that is empty.
    std::string TextOf(const char* name)
    {
        TWindow* w = Window(name);
        return w && w->IsKindOf(TText::ClassId) ? static_cast<TText*>(w)->GetText().CStr() : "<no text>";
    }
    // The name must belong to a window that exists, since the result is used directly.
    bool Shown(const char* name) { return (Window(name)->GetFlags() & kWindowShown) != 0; }
    std::string Place(const char* name)
    {
        const TRect& r = Window(name)->GetRect();
        return std::to_string(r.left) + "," + std::to_string(r.top);
    }
};

} // namespace

TEST_F(XSellTest, ThreeGamesFillTheirEntriesAndTheRestAreHidden)
{
    // The unknown element stands between the second and third games to show that it takes no
    // number: the third game still fills entry 3.
    PutConfig(GameInfo("First game.", "Play it", "http://one.example/") +
              GameInfo("Second game.", "", "http://two.example/") + "  <unknown link=\"x\"/>\n" +
              GameInfo("Third game.", "Try", "https://three.example/") +
              "  <sitelink link=\"https://maker.example/\"/>\n"
              "  <centertext text1=\"More games\" text2=\"from the maker\"/>\n");
    TXSellWindow* xsell = BuildScreen();
    Run("SetupXSell()");

    // The link text becomes an anchor whose id is the name of the entry's button, which is how a
    // click on the text finds the button to press.
    EXPECT_EQ(TextOf("descrip1"),
              "First game. <u><font color=\"003cff\"><a id='xsellbutton1'>Play it</a></font></u>");
    EXPECT_EQ(TextOf("descrip2"), "Second game.") << "no link text, no link";
    EXPECT_EQ(TextOf("descrip3"),
              "Third game. <u><font color=\"003cff\"><a id='xsellbutton3'>Try</a></font></u>");
    EXPECT_EQ(TextOf("centertext1"), "More games");
    EXPECT_EQ(TextOf("centertext2"), "from the maker");
    for (int k = 1; k <= 8; ++k)
    {
        std::string descrip = "descrip" + std::to_string(k);
        std::string button = "xsellbutton" + std::to_string(k);
        EXPECT_EQ(Shown(descrip.c_str()), k <= 3) << descrip;
        EXPECT_EQ(Shown(button.c_str()), k <= 3) << button;
    }
    EXPECT_TRUE(Shown("gamesite"));
    EXPECT_STREQ(xsell->GetLink(0).CStr(), "https://maker.example/");
    EXPECT_STREQ(xsell->GetLink(2).CStr(), "http://two.example/");
    EXPECT_STREQ(xsell->GetLink(3).CStr(), "https://three.example/");
    // An entry without a game has an empty link, the same answer as for a missing file.
    EXPECT_STREQ(xsell->GetLink(4).CStr(), "");
}

TEST_F(XSellTest, WithoutTheFileEveryEntryAndTheSiteButtonAreHidden)
{
    // No configuration is put in place first, so setup runs with nothing to read.
    TXSellWindow* xsell = BuildScreen();
    Run("SetupXSell()");
    for (int k = 1; k <= 8; ++k)
    {
        EXPECT_FALSE(Shown(("descrip" + std::to_string(k)).c_str()));
        EXPECT_FALSE(Shown(("xsellbutton" + std::to_string(k)).c_str()));
    }
    EXPECT_FALSE(Shown("gamesite"));
    Run("LaunchGameLink( 0 ) LaunchGameLink( 1 )");
    EXPECT_TRUE(mHost.openedUrls.empty()) << "empty links are never opened";
    EXPECT_STREQ(xsell->GetLink(0).CStr(), "");
}

TEST_F(XSellTest, TheConfigurationFileComesFromTheStyle)
{
    // Only the file with the other name exists, so the text can come from nowhere but the style's
    // config. The screen has a single entry window, and setup must get by without the rest.
    PutConfig(GameInfo("Other.", "", "http://other.example/"), "xsell/other.xml");
    Run("MakeDialog{ XSellWindow{ config = 'xsell/other.xml', fit = true,"
        " Text{ name = 'descrip1', w = 100, h = 20 } } }");
    Run("SetupXSell()");
    EXPECT_EQ(TextOf("descrip1"), "Other.");
}

TEST_F(XSellTest, LaunchGameLinkOpensOnlyWebAddressesOfKnownEntries)
{
    struct Case
    {
        // The scheme is compared without regard to case. A scheme with nothing after it is
        // refused, and so is an address with no scheme.
        const char* link;
        bool opened;
    } cases[] = {
        {"http://one.example/page", true},
        {"https://one.example/", true},
        {"HTTPS://ONE.EXAMPLE/", true},
        {"ftp://one.example/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"http://", false},
        {"", false},
        {"one.example", false},
    };
    for (const Case& c : cases)
    {
        PutConfig(GameInfo("Game.", "", c.link));
        BuildScreen();
        mHost.openedUrls.clear();
        Run("SetupXSell() LaunchGameLink( 1 )");
        EXPECT_EQ(mHost.openedUrls.size(), c.opened ? 1u : 0u) << c.link;
        if (c.opened && !mHost.openedUrls.empty())
        {
            // The address reaches the host as written in the file; the upper-case one is not
            // changed to lower case.
            EXPECT_EQ(mHost.openedUrls[0], c.link);
        }
        // Each round builds a new screen, so the old window is closed and flushed before the next
        // one reads its file.
        mScreen->ClearChildren();
        mManager->FlushClosedWindows();
    }
}

TEST_F(XSellTest, NumbersOutsideTheLinksOpenNothing)
{
    std::string games;
    for (int k = 1; k <= 8; ++k)
        games +=
            GameInfo("Game " + std::to_string(k) + ".", "", "http://game" + std::to_string(k) + ".example/");
    // Links run from 0, the site, to 7, so the eighth game gets a description but no number that
    // opens it.
    PutConfig(games + "  <sitelink link=\"http://maker.example/\"/>\n");
    BuildScreen();
    Run("SetupXSell()");
    EXPECT_TRUE(Shown("descrip8")) << "the eighth description shows, without a link of its own";
    // 8 is the first number past the links, and 1e300 fits no int, so the range has to hold for
    // the Lua number as well.
    Run("LaunchGameLink( -1 ) LaunchGameLink( 8 ) LaunchGameLink( 99 ) LaunchGameLink( 1e300 )");
    EXPECT_TRUE(mHost.openedUrls.empty());
    // A fraction is cut off, so 7.9 opens game 7.
    Run("LaunchGameLink( 7.9 ) LaunchGameLink( 0 )");
    EXPECT_EQ(mHost.openedUrls, (std::vector<std::string>{"http://game7.example/", "http://maker.example/"}));
}

TEST_F(XSellTest, ClickingAGamesLinkPressesItsButton)
{
    PutConfig(GameInfo("First game.", "Play it", "http://one.example/"));
    BuildScreen();
    Run("SetupXSell()");
    // The click is handled by the script's own message loop, so that must be running before the
    // mouse is used.
    StartMainLoop("while true do WaitForMessage() end");
    auto* text = static_cast<TText*>(Window("descrip1"));
    // An x of -1 means not found yet. The scan goes along the row 10 pixels down, in steps of 2,
    // until the layout reports the link, and turns that point into screen coordinates for the
    // click.
    TWindowPoint link{-1, -1};
    for (int x = 0; x < text->GetWidth() && link.x < 0; x += 2)
        if (text->GetLayout()->LinkAt(TVec2(float(x), 10.0f), 0) == "xsellbutton1")
            link = text->LocalToScreen(TWindowPoint{x, 10});
    ASSERT_GE(link.x, 0);
    Click(link.x, link.y);
    Step(20);
    Step(20);
    EXPECT_EQ(mHost.openedUrls, (std::vector<std::string>{"http://one.example/"}));
}

TEST_F(XSellTest, SetupCentresButtonsAndLogosOnTheirCornersEachTime)
{
    PutConfig(GameInfo("Game.", "", "http://game.example/") +
              "  <sitelink link=\"http://maker.example/\"/>\n");
    BuildScreen();
    Run("SetupXSell()");
    // A place moves up and left by half the window's size: the 40 x 20 button at 500,40 goes to
    // 500 - 20, 40 - 10.
    EXPECT_EQ(Place("xsellbutton1"), "480,30");
    EXPECT_EQ(Place("xsellbutton7"), "480,270") << "hidden buttons move too";
    EXPECT_EQ(Place("xsellbutton8"), "500,320") << "the eighth button stays";
    // The same rule for 60 x 30 at 100,400: 100 - 30 and 400 - 15.
    EXPECT_EQ(Place("sitelogo"), "70,385");
    EXPECT_EQ(Place("quillmoorlogo"), "160,380");
    EXPECT_EQ(Place("gamesite"), "275,390");
    // Setup starts from the current place and not from the one in the script, so a second call
    // moves the button by another 20 and 10.
    Run("SetupXSell()");
    EXPECT_EQ(Place("xsellbutton1"), "460,20");
}

TEST_F(XSellTest, PlacesAreScreenPointsUnlessAutoExpandIsSet)
{
    PutConfig(GameInfo("Game.", "", "http://game.example/"));
    BuildScreen(100, 50, false);
    Run("SetupXSell()");
    // The window is at 100,50, so the button's corner is at 600,90 on the screen; less half its
    // size, that is 580,80.
    EXPECT_EQ(Place("xsellbutton1"), "580,80") << "the screen point, taken as the new place";
    mScreen->ClearChildren();
    mManager->FlushClosedWindows();
    BuildScreen(100, 50, true);
    Run("SetupXSell()");
    // With autoexpand the window's own offset stays out of it, and the result is the same as for a
    // window at 0,0.
    EXPECT_EQ(Place("xsellbutton1"), "480,30");
}

TEST_F(XSellTest, TheGlobalsFollowTheNewestWindowAndStopWithIt)
{
    PutConfig(GameInfo("Game.", "", "http://game.example/"));
    TXSellWindow* first = BuildScreen();
    Run("MakeDialog{ XSellWindow{ fit = true, Text{ name = 'second', w = 100, h = 20 } } }");
    // The second window has neither descriptions nor buttons, yet its link opens: links are kept
    // apart from the windows that show them.
    Run("SetupXSell() LaunchGameLink( 1 )");
    EXPECT_STREQ(first->GetLink(1).CStr(), "") << "the newest window took the call";
    EXPECT_EQ(mHost.openedUrls.size(), 1u);

    mScreen->ClearChildren();
    mManager->FlushClosedWindows();
    mHost.openedUrls.clear();
    // The script can still call the globals after both windows are gone, but they no longer open
    // anything.
    Run("SetupXSell() LaunchGameLink( 1 )");
    EXPECT_TRUE(mHost.openedUrls.empty());
}

TEST_F(XSellTest, TheSampleScreenShowsItsThreeGames)
{
    // Copies the sample's files from the source tree into the test's assets, in binary so that
    // their bytes stay the same.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(QM_SOURCE_DIR) + "/assets/xsell"))
    {
        std::ifstream in(entry.path(), std::ios::binary);
        PutAsset("xsell/" + entry.path().filename().string(),
                 std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    // The sample script builds its own screen and runs the setup, so BuildScreen is not used here.
    ASSERT_EQ(mScript->DoLuaString("ReadFile( 'xsell/xsell.lua' )", -1, 0), 0) << Log();
    EXPECT_EQ(TextOf("centertext1"), "More cases to solve");
    for (int k = 1; k <= 3; ++k)
    {
        std::string descrip = "descrip" + std::to_string(k);
        EXPECT_TRUE(Shown(descrip.c_str()));
        EXPECT_NE(TextOf(descrip.c_str()).find("<a id='xsellbutton" + std::to_string(k) + "'>"),
                  std::string::npos);
    }
    EXPECT_FALSE(Shown("descrip4"));
    EXPECT_FALSE(Shown("xsellbutton4"));
    EXPECT_TRUE(Shown("gamesite"));
    EXPECT_EQ(Place("xsellbutton1"), "40,130") << "the cover is centred on its point";
    Run("LaunchGameLink( 3 ) LaunchGameLink( 0 )");
    EXPECT_EQ(mHost.openedUrls, (std::vector<std::string>{"https://games.quillmoor.example/clockmakers-alibi",
                                                          "https://quillmoor.example/"}));
}
