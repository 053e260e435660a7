#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/framework/contentvalues.h"
#include "game/framework/gamehud.h"
#include "game/framework/hudbutton.h"
#include "game/screens/demomenu.h"
#include "render/ttexture.h"
#include "tests/screens/menufixture.h"
#include "ui/ttextlayout.h"
#include "ui/ttextsprite.h"

namespace
{

// Thirteen links, each launching the level in its name ("scripts/" levels
// are their own scripts); the twelfth has no level.
const char* const kThirteenLinks =
    "local links = { instruction = 'demomenu_instruction' }\n"
    "for i = 1, 13 do table.insert(links, { name = 'L' .. i, level = 'hog_ginjointalley01' }) end\n"
    "links[1].level = 'chp_01'\n"
    "links[12].level = nil\n"
    "links[13].level = 'tpg_letter01'\n"
    "MakeDialog{ DemoMenu{ name = 'demomenu', x = 0, y = 0, w = 800, h = 600, links = links,\n"
    "    DemomenuView{ name = 'view', x = 0, y = 0, w = 800, h = 600 } } }\n";

// The lines a text sprite's layout shows, each as the bytes of the text it
// holds.
std::vector<std::pair<int, int>> LineSpans(const TTextLayout& layout)
{
    std::vector<std::pair<int, int>> spans;
    for (int i = 0; i < layout.GetLineCount(); ++i)
    {
        int first, last;
        if (layout.GetLineBytes(i, first, last))
            spans.emplace_back(first, last);
    }
    return spans;
}

// Whether every line of the name's layout holds whole words: it starts at
// the name's start or after a blank and ends at the name's end or before one.
bool WholeWordLines(const TTextSprite& button)
{
    const std::string name = button.GetText().CStr();
    const auto blank = [&](int at) { return at < 0 || at >= static_cast<int>(name.size()) || name[at] == ' '; };
    for (const auto& [first, last] : LineSpans(*button.GetLayout()))
        if (!blank(first - 1) && !blank(first))
            return false;
        else if (!blank(last + 1) && !blank(last))
            return false;
    return true;
}

class DemoMenuTest : public MenuTest
{
protected:
    // The level select built from the script text in a layer of its own.
    DemomenuView* Open(const char* text)
    {
        auto* layer = new TModalWindow;
        layer->SetName("levels");
        mManager->PushModal(layer);
        mManager->RunWindowString(layer, text);
        Tick();
        return View();
    }
    DemomenuView* View()
    {
        TWindow* view = mManager->GetTopModal()->FindChild("view", -1);
        return view && view->IsKindOf(DemomenuView::ClassId) ? static_cast<DemomenuView*>(view) : nullptr;
    }
    void Press(int x, int y)
    {
        Send(kEventMouseMove, 0, x, y);
        Send(kEventLeftDown, 0, x, y);
        Send(kEventLeftUp, 0, x, y);
    }
};

// The grid fills columns of eleven (a twelfth row would lie under the HUD),
// 150 by 40 cells, each button centred in its cell and showing its name as
// written.
TEST_F(DemoMenuTest, LinksFillColumnsOfEleven)
{
    OpenMenu();
    DemomenuView* view = Open(kThirteenLinks);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->GetEntries().size(), 13u);
    struct Case
    {
        int index;
        int x;
        int y;
        const char* name;
        const char* level;
    } cases[] = {{0, 75, 20, "L1", "chp_01"},
                 {1, 75, 60, "L2", "hog_ginjointalley01"},
                 {10, 75, 420, "L11", "hog_ginjointalley01"},
                 {11, 225, 20, "L12", ""},
                 {12, 225, 60, "L13", "tpg_letter01"}};
    for (const Case& c : cases)
    {
        const DemomenuView::Entry& entry = view->GetEntries()[c.index];
        int x = 0;
        int y = 0;
        entry.button->GetPositionInt(&x, &y);
        EXPECT_EQ(x, c.x) << c.index;
        EXPECT_EQ(y, c.y) << c.index;
        EXPECT_STREQ(entry.button->GetText().CStr(), c.name);
        EXPECT_STREQ(entry.level.CStr(), c.level);
    }
    // The HUD: pause only, the map disabled, list and inventory hidden.
    GameHud* hud = view->GetHud();
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->GetButton(GameHud::kButtonMenu)->GetState(), HudButton::kNormal);
    EXPECT_EQ(hud->GetButton(GameHud::kButtonMap)->GetState(), HudButton::kDisabled);
    EXPECT_EQ(hud->GetButton(GameHud::kButtonList)->GetState(), HudButton::kHidden);
    EXPECT_EQ(hud->GetButton(GameHud::kButtonInventory)->GetState(), HudButton::kHidden);
}

// A press on a button launches its level at once; one between the buttons
// launches nothing; a link without a level launches the empty name, which
// opens the main menu.
TEST_F(DemoMenuTest, APressOnAButtonLaunchesItsLevel)
{
    struct Case
    {
        int x;
        int y;
        const char* level;
    } cases[] = {{225, 60, "tpg_letter01"},
                 {75, 20, "chp_01"},
                 {75, 40, nullptr},
                 {140, 20, nullptr},
                 {225, 20, ""}};
    OpenMenu();
    for (const Case& c : cases)
    {
        mLevels->Launch("scripts/mainmenu.lua");
        EndTransition();
        ASSERT_TRUE(Open(kThirteenLinks));
        Press(c.x, c.y);
        EXPECT_EQ(mTransitions->IsBusy(), c.level != nullptr) << c.x << "," << c.y;
        EndTransition();
        if (c.level)
        {
            EXPECT_EQ(Current(), c.level);
            // The empty name is the main menu's.
            EXPECT_EQ(Menu() != nullptr, c.level[0] == 0);
        }
        else
        {
            EXPECT_TRUE(View()) << "the level select stays";
        }
    }
}

// The main menu's global opens the sample's level select, which lists every
// level of the chapter by its name (a screen script's without its folder and
// ending), then the game summary; its HUD's menu button pauses.
TEST_F(DemoMenuTest, TheSampleLevelSelectListsTheChapterAndPauses)
{
    OpenMenu();
    RunLua("MainMenuOnBtnPlayDemoClick()");
    EndTransition();
    ASSERT_EQ(Current(), "scripts/demomenu.lua");
    DemomenuView* view = View();
    ASSERT_TRUE(view);
    const char* const chapter[] = {"cut_intro01",    "chp_01",          "hog_ginjointalley01",
                                   "tpg_letter01",   "mag_camera01",    "plg_porter01",
                                   "hlg_headline01", "wsg_docks01",     "swg_letter01",
                                   "pd3_darkroom01", "pd1_darkroom01",  "pd2_darkroom01",
                                   "map_city01",     "rss_station01",   "dia_inspector01",
                                   "sco_01",         "scripts/newspaper01.lua", "cut_outro01",
                                   "scripts/summary.lua"};
    // The chapter, then the spot-the-difference prototype.
    ASSERT_EQ(view->GetEntries().size(), std::size(chapter) + 1);
    // A level that is a screen script is named without its folder and ending.
    for (size_t i = 0; i < std::size(chapter); ++i)
    {
        std::string name = chapter[i];
        if (name.rfind("scripts/", 0) == 0)
            name = name.substr(8, name.size() - 8 - 4);
        EXPECT_EQ(view->GetEntries()[i].button->GetText().CStr(), name);
        EXPECT_STREQ(view->GetEntries()[i].level.CStr(), chapter[i]);
    }
    EXPECT_STREQ(view->GetEntries().back().button->GetText().CStr(), "spotgame");
    EXPECT_STREQ(view->GetEntries().back().level.CStr(), "scripts/spotgame.lua");
    TRect r;
    view->GetHud()->GetButton(GameHud::kButtonMenu)->GetBounds(r, TDrawSpec(), -1);
    Press((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Tick();
    EXPECT_TRUE(TopWindow("pause")) << Log();
}

// Every name of the sample's level select stays inside its plate, set
// smaller where it is long, with its words whole, and no plate lies under
// the HUD, whose top edge is at y 445.
TEST_F(DemoMenuTest, EveryNameStaysOnItsPlateAndNoPlateUnderTheHud)
{
    OpenMenu();
    RunLua("MainMenuOnBtnPlayDemoClick()");
    EndTransition();
    DemomenuView* view = View();
    ASSERT_TRUE(view);
    ASSERT_GT(view->GetEntries().size(), 12u);
    bool smaller = false;
    for (const DemomenuView::Entry& entry : view->GetEntries())
    {
        const TTextSprite& button = *entry.button;
        SCOPED_TRACE(button.GetText().CStr());
        ASSERT_TRUE(button.GetTexture());
        const int plateWidth = button.GetTexture()->GetWidth();
        const int plateHeight = button.GetTexture()->GetHeight();
        TRect text;
        button.GetLayout()->GetBounds(text, 1.0f);
        // The text's box is centred on the plate, as the plate on the cell.
        const float left = button.GetSpec().mMatrix[2].x - button.GetAnchor().x + text.left;
        const float right = button.GetSpec().mMatrix[2].x - button.GetAnchor().x + text.right;
        const float top = button.GetSpec().mMatrix[2].y - button.GetAnchor().y + text.top;
        const float bottom = button.GetSpec().mMatrix[2].y - button.GetAnchor().y + text.bottom;
        const float x = button.GetSpec().mMatrix[2].x;
        const float y = button.GetSpec().mMatrix[2].y;
        EXPECT_GE(left, x - plateWidth / 2.0f);
        EXPECT_LE(right, x + plateWidth / 2.0f);
        EXPECT_GE(top, y - plateHeight / 2.0f);
        EXPECT_LE(bottom, y + plateHeight / 2.0f);
        EXPECT_LE(y + plateHeight / 2.0f, 445.0f);
        // Read as written: no word broken across rows, in type not smaller
        // than 9.
        EXPECT_TRUE(WholeWordLines(button));
        EXPECT_GE(button.GetLayout()->GetFontSize(), 9);
        smaller = smaller || button.GetLayout()->GetFontSize() < 20;
    }
    // The sample's long names ("hog_ginjointalley01") are set smaller.
    EXPECT_TRUE(smaller);
}

// A long name is set smaller rather than broken inside a word: in one row
// while it can be, else on rows broken between its words; a word too long
// for the plate's one row at the usual sizes goes on in smaller type, whole.
TEST_F(DemoMenuTest, ALongNameBreaksOnlyBetweenItsWords)
{
    OpenMenu();
    const struct
    {
        const char* name;
        bool oneRow;
    } cases[] = {{"chp_01", true},
                 {"hog_ginjointalley01", true},
                 {"scripts/newspaper01.lua", true},
                 {"pd3_darkroom01 pd1_darkroom01", false},
                 {"the room behind the study", false}};
    std::string text = "local links = {}\n";
    for (const auto& c : cases)
        text += std::string("table.insert(links, { name = '") + c.name + "', level = 'chp_01' })\n";
    text += "MakeDialog{ DemoMenu{ name = 'demomenu', x = 0, y = 0, w = 800, h = 600, links = links,\n"
            "    DemomenuView{ name = 'view', x = 0, y = 0, w = 800, h = 600 } } }\n";
    DemomenuView* view = Open(text.c_str());
    ASSERT_TRUE(view);
    ASSERT_EQ(view->GetEntries().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const TTextSprite& button = *view->GetEntries()[i].button;
        SCOPED_TRACE(cases[i].name);
        EXPECT_STREQ(button.GetText().CStr(), cases[i].name);
        EXPECT_TRUE(WholeWordLines(button));
        EXPECT_EQ(LineSpans(*button.GetLayout()).size() == 1, cases[i].oneRow);
        TRect bounds;
        button.GetLayout()->GetBounds(bounds, 1.0f);
        EXPECT_LE(bounds.right - bounds.left, static_cast<int>(button.GetWidth()));
        EXPECT_LE(bounds.bottom - bounds.top, static_cast<int>(button.GetHeight()));
    }
}

} // namespace

// A list of links that claims 2^31 entries is read up to the list limit,
// with a log line naming the key; the limit itself is read whole.
TEST_F(DemoMenuTest, ALongListOfLinksIsHeldToTheListLimit)
{
    OpenMenu();
    const struct
    {
        const char* n;
        size_t entries;
        bool logged;
    } cases[] = {{"2147483648", kContentListLimit, true},
                 {"1025", kContentListLimit, true},
                 {"1024", kContentListLimit, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.n);
        MarkLog();
        const std::string text =
            std::string("local links = { n = ") + c.n +
            ", { name = 'L1', level = 'chp_01' } }\n"
            "MakeDialog{ DemoMenu{ name = 'demomenu', x = 0, y = 0, w = 800, h = 600, "
            "links = links, DemomenuView{ name = 'view', x = 0, y = 0, w = 800, h = 600 } } }\n";
        DemomenuView* view = Open(text.c_str());
        ASSERT_TRUE(view);
        EXPECT_EQ(view->GetEntries().size(), c.entries);
        EXPECT_EQ(Log().find("\"links\" lists", mLogMark) != std::string::npos, c.logged);
        mManager->DoPopModal("levels");
        mManager->FlushClosedWindows();
    }
}
