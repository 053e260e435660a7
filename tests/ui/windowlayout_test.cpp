// Layout codes: pixels, centre and far-edge codes, negative positions and
// sizes, alignment, the skip rules and kept current values.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lua/lua.h"
#include "ui/tluaobject.h"
#include "ui/tscript.h"
#include "ui/twindow.h"
#include "ui/twindowlayout.h"
#include "ui/twindowstyle.h"

namespace
{

// Codes are plain integers with an offset added: C + 10 is ten pixels right of or below centre, M
// - 20 is twenty short of the far edge.
constexpr int C = kLayoutCenter;
constexpr int M = kLayoutMax;
// An absent alignment is not the same as 0: at x = -30 in an 800 wide parent, absent gives 770 and
// 0 gives -30.
constexpr int kAbsent = -1;

// Position and size, unlike TRect, which holds edges.
struct Box
{
    int x, y, w, h;
    bool operator==(const Box& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// Lets gtest print readable boxes when a comparison fails; it is found because it sits in the same
// namespace as Box.
std::ostream& operator<<(std::ostream& out, const Box& b)
{
    return out << "(" << b.x << ", " << b.y << ", " << b.w << ", " << b.h << ")";
}

struct Case
{
    const char* what;
    int parentW, parentH; // -1: no parent
    Box before;           // the window's rectangle before the layout
    TLayoutSpec spec;     // w or h of 0 in "before" with the layout values' w/h as the style gives them
    Box after;
};

// Runs one row on fresh windows and returns the resulting position and size, so nothing carries
// over between rows.
Box Apply(const Case& c)
{
    TWindow parent;
    parent.SetSize(c.parentW, c.parentH);
    TWindow* window = new TWindow;
    // The starting rectangle matters: the layout fills in only values that are zero and keeps the
    // others.
    window->MoveTo(c.before.x, c.before.y);
    window->SetSize(c.before.w, c.before.h);
    if (c.parentW >= 0)
        parent.AddChild(window, false);
    window->ApplyLayout(c.spec);
    // Read before the window may be deleted below.
    Box out{window->GetRect().left, window->GetRect().top, window->GetWidth(), window->GetHeight()};
    // A window that was added belongs to the parent, which goes at the end of this function; only
    // the parentless one is deleted here.
    if (c.parentW < 0)
        delete window;
    return out;
}

TLayoutSpec Spec(int x, int y, int w, int h, int align = kAbsent)
{
    TLayoutSpec s;
    s.x = x;
    s.y = y;
    s.w = w;
    s.h = h;
    s.align = align;
    return s;
}

} // namespace

// Each axis is worked out from the parent's extent. Centre: (800 - 100) / 2 = 350. Far edge with
// right alignment: 800 - 20 - 100 = 680; without alignment the code gives the left edge, so M -
// 120 is needed for the same 680. A far-edge size is what is left after the position: 800 - 40 -
// 10 = 750. A plain negative size extends back from the position: 500 and -100 give 400 and 100.
TEST(WindowLayout, CodesResolveAgainstTheParent)
{
    // The skip rules are all or nothing: a coded or negative position on an axis without a size
    // leaves even the plain values of the other axis unapplied. A parent extent of 0 also skips
    // the layout when a code depends on it, but not when the values are plain. In the "non-zero
    // size kept" row the centre is still worked out from the requested width of 100, giving 350,
    // although the window keeps its 60. Without a parent, alignment alone moves the window: 100 -
    // 50 / 2 = 75 and 100 - 20 = 80.
    const Case cases[] = {
        {"pixels", 800, 600, {0, 0, 0, 0}, Spec(10, 20, 100, 50), {10, 20, 100, 50}},
        {"centre", 800, 600, {0, 0, 0, 0}, Spec(C, C, 100, 50), {350, 275, 100, 50}},
        {"centre plus offset", 800, 600, {0, 0, 0, 0}, Spec(C + 10, 0, 100, 50), {360, 0, 100, 50}},
        {"far edge right aligned",
         800,
         600,
         {0, 0, 0, 0},
         Spec(M - 20, 0, 100, 50, kAlignRight),
         {680, 0, 100, 50}},
        {"far edge bottom aligned",
         800,
         600,
         {0, 0, 0, 0},
         Spec(0, M - 10, 100, 50, kAlignBottom),
         {0, 540, 100, 50}},
        {"far edge no align", 800, 600, {0, 0, 0, 0}, Spec(M - 120, 0, 100, 50), {680, 0, 100, 50}},
        {"negative counts from far edge",
         800,
         600,
         {0, 0, 0, 0},
         Spec(-30, -40, 100, 50),
         {770, 560, 100, 50}},
        {"negative with align given", 800, 600, {0, 0, 0, 0}, Spec(-30, 0, 100, 50, 0), {-30, 0, 100, 50}},
        {"far-edge size", 800, 600, {0, 0, 0, 0}, Spec(10, 0, M - 40, 50), {10, 0, 750, 50}},
        {"far-edge size, negative position", 800, 600, {0, 0, 0, 0}, Spec(-200, 0, M, 50), {600, 0, 200, 50}},
        {"negative size", 800, 600, {0, 0, 0, 0}, Spec(500, 0, -100, 50), {400, 0, 100, 50}},
        {"negative size, centred", 800, 600, {0, 0, 0, 0}, Spec(C, 0, -100, 50), {250, 0, 100, 50}},
        {"centre code with far-edge size",
         800,
         600,
         {0, 0, 0, 0},
         Spec(C + 20, 0, M - 100, 50),
         {40, 0, 660, 50}},
        {"centre code left of centre, far-edge size",
         800,
         600,
         {0, 0, 0, 0},
         Spec(C - 20, 0, M - 100, 50),
         {0, 0, 660, 50}},
        {"far code with far-edge size",
         800,
         600,
         {0, 0, 0, 0},
         Spec(M - 790, 0, M - 100, 50),
         {20, 0, 680, 50}},
        {"negative far-edge size, coded position",
         800,
         600,
         {0, 0, 0, 0},
         Spec(C, 0, -(M - 100), 50),
         {0, 0, 700, 50}},
        {"negative far-edge size, plain position",
         800,
         600,
         {0, 0, 0, 0},
         Spec(10, 0, -(M - 40), 50),
         {M - 10, 0, 10, 50}},
        {"align centre",
         800,
         600,
         {0, 0, 0, 0},
         Spec(400, 300, 100, 50, kAlignHCenter | kAlignVCenter),
         {350, 275, 100, 50}},
        {"align right and bottom",
         800,
         600,
         {0, 0, 0, 0},
         Spec(800, 600, 100, 50, kAlignRight | kAlignBottom),
         {700, 550, 100, 50}},
        {"align has no effect on a centre code",
         800,
         600,
         {0, 0, 0, 0},
         Spec(C, C, 100, 50, 1 | 4),
         {350, 275, 100, 50}},
        {"40000 is pixels, so aligned",
         800,
         600,
         {0, 0, 0, 0},
         Spec(40000, 0, 100, 50, kAlignHCenter),
         {39950, 0, 100, 50}},
        {"106666 is still a centre code",
         800,
         600,
         {0, 0, 0, 0},
         Spec(106666, 0, 100, 50),
         {350 + 106666 - C, 0, 100, 50}},
        {"106667 is a far-edge code",
         800,
         600,
         {0, 0, 0, 0},
         Spec(106667, 0, 100, 50),
         {106667 + 800 - M, 0, 100, 50}},
        {"80000 is a pixel size", 800, 600, {0, 0, 0, 0}, Spec(0, 0, 80000, 50), {0, 0, 80000, 50}},
        {"odd extents truncate", 801, 601, {0, 0, 0, 0}, Spec(C, C, 101, 51), {350, 275, 101, 51}},
        // Skip rules.
        {"coded position with no size", 800, 600, {0, 0, 0, 0}, Spec(C, 10, 0, 50), {0, 0, 0, 0}},
        {"negative position with no size", 800, 600, {0, 0, 0, 0}, Spec(10, -10, 100, 0), {0, 0, 0, 0}},
        {"parent of width 0", 0, 600, {0, 0, 0, 0}, Spec(C, 10, 100, 50), {0, 0, 0, 0}},
        {"parent of height 0, far-edge size", 800, 0, {0, 0, 0, 0}, Spec(10, 10, 100, M), {0, 0, 0, 0}},
        {"parent of width 0, plain values", 0, 0, {0, 0, 0, 0}, Spec(10, 20, 100, 50), {10, 20, 100, 50}},
        {"align with no size resolves nothing on that axis",
         800,
         600,
         {0, 0, 0, 0},
         Spec(400, 10, 0, 50, kAlignHCenter),
         {400, 10, 0, 50}},
        // Kept current values.
        {"non-zero left kept", 800, 600, {5, 0, 100, 50}, Spec(C, 7, 100, 50), {5, 7, 100, 50}},
        {"non-zero size kept", 800, 600, {0, 0, 60, 0}, Spec(C, 0, 100, 40), {350, 0, 60, 40}},
        // Without a parent codes stay as they are; the alignment still applies.
        {"no parent keeps codes", -1, -1, {0, 0, 0, 0}, Spec(C, M - 10, 100, 50), {C, M - 10, 100, 50}},
        {"no parent aligns", -1, -1, {0, 0, 0, 0}, Spec(100, 100, 50, 20, 1 | 8), {75, 80, 50, 20}},
        {"no parent skips coded position without size",
         -1,
         -1,
         {0, 0, 0, 0},
         Spec(C, 0, 0, 20),
         {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Apply(c), c.after) << c.what;
}

TEST(WindowLayout, FitThenLayoutCentresAWindowSizedByItsChildren)
{
    TWindow parent;
    parent.SetSize(800, 600);
    TWindow* dialog = new TWindow;
    parent.AddChild(dialog, false);
    // At creation the size is unknown: nothing is applied.
    dialog->ApplyLayout(Spec(C, C, 0, 0));
    // The position is still 0, which the second layout needs, as a non-zero one would be kept.
    EXPECT_EQ(dialog->GetRect().left, 0);
    TWindow* child = new TWindow;
    child->SetSize(200, 100);
    dialog->AddChild(child, false);
    // Takes the size 200 by 100 from the child. It has to come before the layout below, which
    // needs a size to centre with.
    dialog->FitToChildren();
    dialog->ApplyLayout(Spec(C, C, dialog->GetWidth(), dialog->GetHeight()));
    // (800 - 200) / 2 = 300, and (600 - 100) / 2 = 250 for the top.
    EXPECT_EQ(dialog->GetRect().left, 300);
    EXPECT_EQ(dialog->GetRect().top, 250);
}

TEST(WindowLayout, SetPositionResolverWithoutAlignment)
{
    struct AxisCase
    {
        // Position, size and parent extent going in, then the position and size expected back.
        int p, s, extent, p2, s2;
    } cases[] = {{C, 100, 800, 350, 100},
                 {-30, 100, 800, 770, 100},
                 {M - 20, 100, 800, 780, 100},
                 {10, M - 40, 800, 10, 750},
                 {500, -100, 800, 400, 100}};
    for (const AxisCase& c : cases)
    {
        // Copies, because the resolver writes its results over both arguments and the messages
        // below need the original values.
        int p = c.p, s = c.s;
        // With no alignment a far-edge code places the near side: M - 20 gives 780, with the size
        // of 100 not taken off.
        ResolveLayoutAxis(p, s, true, c.extent, false, false, false);
        EXPECT_EQ(p, c.p2) << c.p << " " << c.s;
        EXPECT_EQ(s, c.s2) << c.p << " " << c.s;
    }
}

namespace
{

// A style table made by a script, read through the window style.
class StyleLayout : public ::testing::Test
{
protected:
    // Runs the table text as an assignment to the global "style", then wraps that table for the
    // window code. The result belongs to the fixture and lasts only until the next call, which
    // replaces it.
    TWindowStyle* Style(const char* table)
    {
        std::string text = std::string("style = ") + table;
        // EXPECT and not ASSERT, since gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_EQ(mScript.DoLuaString(text.c_str(), -1, 0), 0);
        lua_State* L = mScript.GetState();
        lua_pushstring(L, "style");
        // Leaves the table on top of the Lua stack, for the TLuaTable made next.
        lua_gettable(L, LUA_GLOBALSINDEX);
        mTable = std::make_unique<TLuaTable>(L);
        mStyle = std::make_unique<TWindowStyle>(mTable.get());
        return mStyle.get();
    }

    // Members are destroyed in reverse order, so the style goes before the table it points to, and
    // the table before the script whose state it uses.
    TScript mScript;
    std::unique_ptr<TLuaTable> mTable;
    std::unique_ptr<TWindowStyle> mStyle;
};

} // namespace

TEST_F(StyleLayout, InitNamesAndPlacesPostInitFitsAndCentres)
{
    TWindow parent;
    parent.SetSize(800, 600);
    auto* dialog = new TWindow;
    parent.AddChild(dialog, false);
    // 80000 is the centre code written out as a number, the form a script's style holds it in.
    TWindowStyle* style = Style("{ name = 'dialog', x = 80000, y = 80000, fit = true }");
    dialog->Init(*style);
    EXPECT_STREQ(dialog->GetName().CStr(), "dialog");
    // Init runs before there are children, so the dialog has no size and the coded position is
    // skipped.
    EXPECT_EQ(dialog->GetRect().left, 0);
    auto* child = new TWindow;
    child->SetSize(200, 100);
    dialog->AddChild(child, false);
    // Now that the child is in place, "fit" gives the dialog its 200 by 100 size and the same
    // style centres it. Called before the child was added, it would have nothing to fit to.
    dialog->PostInit(*style);
    EXPECT_EQ(dialog->GetRect().left, 300);
    EXPECT_EQ(dialog->GetRect().top, 250);
    EXPECT_EQ(dialog->GetWidth(), 200);
}

TEST_F(StyleLayout, StyleValuesAreTruncatedAndAlignReadAsGiven)
{
    TWindow parent;
    parent.SetSize(800, 600);
    auto* w = new TWindow;
    parent.AddChild(w, false);
    // Fractions are cut toward zero: -30.9 becomes -30, not -31. Because align is present, even as
    // 0, the negative x stays a plain pixel position.
    w->Init(*Style("{ x = -30.9, w = 100.7, h = 10, align = 0 }"));
    EXPECT_EQ(w->GetRect().left, -30);
    EXPECT_EQ(w->GetWidth(), 100);
    auto* v = new TWindow;
    parent.AddChild(v, false);
    // The same x without an align entry counts from the far edge: 800 - 30 = 770.
    v->Init(*Style("{ x = -30, w = 100, h = 10 }"));
    EXPECT_EQ(v->GetRect().left, 770);
}
