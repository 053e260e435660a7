// The static text window made by script as screens make it: label
// translation, style defaults, the zero-size error, scrolling, links that
// press the button of their name, hover, and button labels through texts.
#include "app/tplatform.h"
#include "data/stringtable.h"
#include "tests/ui/windowscriptfixture.h"
#include "ui/tbutton.h"
#include "ui/ttext.h"
#include "ui/ttextlayout.h"

namespace
{

// One spreadsheet row with the label in the first cell and its text in the second. Both go in
// unescaped, so they must not contain characters that are special in XML, such as & or <.
std::string Row(const std::string& label, const std::string& text)
{
    return "<Row><Cell><Data ss:Type=\"String\">" + label + "</Data></Cell><Cell><Data ss:Type=\"String\">" +
           text + "</Data></Cell></Row>\n";
}

class TextTest : public ScreenScriptTest
{
protected:
    void TearDown() override
    {
        // The host may still point at mStrings, which is a member of this fixture and dies with
        // it, so the pointer is dropped before the rest is torn down.
        mHost.stringTable = nullptr;
        TPlatform::ClearSettings();
        ScreenScriptTest::TearDown();
    }
    // Looks the name up in the top modal window. The class is checked before the cast, so a window
    // of another type gives nullptr just as a missing one does.
    template <class T> T* Find(const char* name)
    {
        TWindow* w = mManager->GetTopModal()->FindChild(name, -1);
        return w && w->IsKindOf(T::ClassId) ? static_cast<T*>(w) : nullptr;
    }
    // A recording parent on the screen that scripts build into; it takes the
    // messages the buttons send it.
    Probe* BuildIntoProbe(const std::string& script)
    {
        Probe* parent = new Probe("parent", TRect(0, 0, 400, 300));
        parent->mTakesMessages = true;
        mScreen->AddChild(parent, true);
        // The script builds into the window pushed last. The pop has to follow the run, or later
        // scripts would go on building into this parent.
        mScript->PushWindow(parent);
        Run(script.c_str());
        mScript->PopWindow();
        // Building may already have logged something; clearing lets the tests match only what
        // happens from here on.
        ProbeLog().clear();
        return parent;
    }
    void LoadStrings(const std::string& rows)
    {
        // PutAsset rebuilds the asset index, so it must come before the load, which looks the file
        // up by name.
        PutAsset("strings.xml", "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n" + rows +
                                    "</Table></Worksheet></Workbook>\n");
        ASSERT_TRUE(mStrings.ClearAndLoad("strings.xml"));
        mHost.stringTable = &mStrings;
    }
    // A screen point on the link (searched on a grid of the window's box).
    TWindowPoint LinkPoint(TText* text, const char* id)
    {
        // Goes through the rows from the top in steps of two pixels and returns the first hit,
        // which lies near the upper left edge of the link. LinkAt works in the window's
        // coordinates, whereas the tests send screen points.
        for (int y = 0; y < text->GetHeight(); y += 2)
            for (int x = 0; x < text->GetWidth(); x += 2)
                if (text->GetLayout()->LinkAt(TVec2(float(x), float(y)), text->GetPadding()) == id)
                    return text->LocalToScreen(TWindowPoint{x, y});
        // The failure is recorded but the test carries on, with a point outside the screen.
        ADD_FAILURE() << "no link " << id;
        return TWindowPoint{-1, -1};
    }

    // Turns a colour into text so that one comparison covers all four components and a failure
    // prints them. std::to_string writes six decimals, so smaller differences are not seen.
    static std::string Rgba(const TVec4& c)
    {
        return std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z) + " " +
               std::to_string(c.w);
    }

    TStringTable mStrings;
};

} // namespace

TEST_F(TextTest, LabelsAreTranslatedUnlessMarkedOrNumbers)
{
    LoadStrings(Row("GREETING", "Good evening"));
    // With translation on, a label is looked up in the string table, a leading # is removed and
    // the rest shown as it stands, a number passes unchanged, and an unknown label shows "#####".
    // With translation off the label is shown untouched, # included.
    struct Case
    {
        const char* label;
        bool translate;
        const char* shown;
    } cases[] = {
        {"GREETING", true, "Good evening"}, {"#GREETING", true, "GREETING"}, {"12.5", true, "12.5"},
        {"NOWHERE", true, "#####"},         {"GREETING", false, "GREETING"}, {"#x", false, "#x"},
    };
    for (const Case& c : cases)
    {
        mManager->SetTranslateLabels(c.translate);
        Run((std::string("MakeDialog{ Text{ name = 't', w = 200, h = 30, label = '") + c.label + "' } }")
                .c_str());
        TText* text = Find<TText>("t");
        ASSERT_TRUE(text) << c.label;
        EXPECT_STREQ(text->GetText().CStr(), c.shown) << c.label << " translate " << c.translate;
        // Each round makes another window named 't', so the old one is removed and the closed
        // windows are flushed before the next search by name.
        mScreen->ClearChildren();
        mManager->FlushClosedWindows();
    }
}

TEST_F(TextTest, StyleDefaultsAndOverrides)
{
    // 'plain' gives no flags and takes its defflags. 'left' gives flags = 0, which counts as a
    // value and replaces defflags, so its alignment is 0 and not centred.
    Run("MakeDialog{\n"
        "  Text{ name = 'plain', w = 100, h = 20, defflags = kHAlignCenter },\n"
        "  Text{ name = 'left', w = 100, h = 20, defflags = kHAlignCenter, flags = 0 },\n"
        "  Text{ name = 'styled', w = 100, h = 20, font = { 'fonts/serif.mvec', 0, { 1, 0, 0, 0.5 } } } }");
    TTextLayout* plain = Find<TText>("plain")->GetLayout();
    EXPECT_EQ(plain->GetAlignment(), TTextLayout::kCenter);
    EXPECT_STREQ(plain->GetFontName().CStr(), "__DEFAULT");
    EXPECT_EQ(plain->GetFontSize(), 16);
    EXPECT_EQ(Rgba(plain->GetColor()), Rgba(TVec4(0, 1, 0, 1))) << "without a font table the text is green";
    EXPECT_EQ(Find<TText>("left")->GetLayout()->GetAlignment(), 0);
    TTextLayout* styled = Find<TText>("styled")->GetLayout();
    EXPECT_STREQ(styled->GetFontName().CStr(), "fonts/serif.mvec");
    EXPECT_EQ(styled->GetFontSize(), 12) << "a size of 0 becomes 12";
    EXPECT_EQ(Rgba(styled->GetColor()), Rgba(TVec4(1, 0, 0, 0.5f)));
}

TEST_F(TextTest, ZeroSizedTextLogsAndIgnoresTextAndMouse)
{
    mManager->SetTranslateLabels(true);
    // The width of 0 is enough to refuse the text. The label in the message is 'hello' because the
    // # has been taken off by then.
    Run("MakeDialog{ Text{ name = 'empty', w = 0, h = 20, label = '#hello' } }");
    TText* text = Find<TText>("empty");
    ASSERT_TRUE(text);
    EXPECT_NE(
        Log().find("ERROR: Attempting to create text window of size(0,0): named 'empty', label 'hello'"),
        std::string::npos)
        << Log();
    // Without a layout the window has nothing to set, hit, scroll or draw, so each of the calls
    // below has to cope with its absence.
    EXPECT_EQ(text->GetLayout(), nullptr);
    text->SetText("ignored");
    EXPECT_STREQ(text->GetText().CStr(), "");
    EXPECT_FALSE(text->OnMouseDown(TWindowPoint{0, 0}));
    EXPECT_FALSE(text->OnMouseMove(TWindowPoint{0, 0}));
    // These two calls return nothing to compare; the test passes if they come back.
    text->ScrollTo(1.0f);
    text->Draw();
}

TEST_F(TextTest, SettingTextAskForARedrawOnlyWhenTheOldTextWasNotEmpty)
{
    Run("MakeDialog{ Text{ name = 't', w = 200, h = 30 } }");
    TText* text = Find<TText>("t");
    // Making the dialog leaves the screen to be redrawn. The step clears that, so that any later
    // dirty mark comes from SetText.
    Step(20);
    ASSERT_FALSE(mManager->IsDirty());
    text->SetText("first");
    EXPECT_FALSE(mManager->IsDirty());
    EXPECT_STREQ(text->GetText().CStr(), "first");
    text->SetText("second");
    EXPECT_TRUE(mManager->IsDirty());
    Step(20);
    text->SetText("second");
    EXPECT_FALSE(mManager->IsDirty()) << "the same text changes nothing";
}

TEST_F(TextTest, ScrollToCountsTheMarginPastTheLastLine)
{
    Run("MakeDialog{ Text{ name = 't', w = 200, h = 100, label = '#one line' } }");
    TText* text = Find<TText>("t");
    // The argument is a share of the scroll range, from 0 for the start to 1 for the end. The
    // single line fits, so the range is just the margin of half a line and a share of 1 puts the
    // first line at 0.5.
    text->ScrollTo(1.0f);
    EXPECT_FLOAT_EQ(text->GetLayout()->GetFirstLine(), 0.5f) << "a text that fits scrolls half a line";
    text->ScrollTo(0.0f);
    EXPECT_FLOAT_EQ(text->GetLayout()->GetFirstLine(), 0.0f);
}

TEST_F(TextTest, LinksPressTheButtonOfTheirNameInTheLayer)
{
    // Four links cover the outcomes: 'ok' and 'cancel' have buttons, 'note' names a window that is
    // no button, and 'gone' names nothing at all.
    BuildIntoProbe("MakeDialog{\n"
                   "  Text{ name = 't', x = 0, y = 0, w = 300, h = 40,\n"
                   "    label = \"#<a id='ok'>OKAY</a>      <a id='cancel'>CANCEL</a>  <a id='note'>NOTE</a>"
                   "  <a id='gone'>GONE</a>\" },\n"
                   "  Button{ name = 'ok', x = 0, y = 100, w = 20, h = 20 },\n"
                   "  Button{ name = 'cancel', x = 40, y = 100, w = 20, h = 20 },\n"
                   "  Window{ name = 'note', x = 80, y = 100, w = 20, h = 20 } }");
    TText* text = Find<TText>("t");
    TWindowPoint ok = LinkPoint(text, "ok");
    TWindowPoint cancel = LinkPoint(text, "cancel");

    Send(kEventLeftDown, ok.x, ok.y);
    Send(kEventLeftUp, cancel.x, cancel.y);
    // The step gives a press time to reach the parent, so a missing message means that no press
    // happened.
    Step(20);
    EXPECT_FALSE(Logged("parent:message 3 ok"));
    EXPECT_FALSE(Logged("parent:message 3 cancel")) << "down and up on different links press nothing";

    Send(kEventLeftDown, cancel.x, cancel.y);
    Send(kEventLeftUp, cancel.x, cancel.y);
    Step(20);
    EXPECT_TRUE(Logged("parent:message 3 cancel"));

    TWindowPoint note = LinkPoint(text, "note");
    Send(kEventLeftDown, note.x, note.y);
    Send(kEventLeftUp, note.x, note.y);
    // Both error cases are logged while the release is handled, so no step is needed before
    // looking.
    EXPECT_NE(Log().find("ERROR: Command window note not a derived class of TButton"), std::string::npos);
    TWindowPoint gone = LinkPoint(text, "gone");
    Send(kEventLeftDown, gone.x, gone.y);
    Send(kEventLeftUp, gone.x, gone.y);
    EXPECT_NE(Log().find("ERROR: Command window gone not found"), std::string::npos);
}

TEST_F(TextTest, HoveringALinkLightsItUntilTheMouseLeaves)
{
    BuildIntoProbe("MakeDialog{ Text{ name = 't', x = 10, y = 10, w = 300, h = 40,"
                   " label = \"#plain <a id='ok'>LINK</a>\" } }");
    TText* text = Find<TText>("t");
    TWindowPoint ok = LinkPoint(text, "ok");
    Send(kEventMouseMove, ok.x, ok.y);
    EXPECT_STREQ(text->GetLayout()->GetHoverLink().CStr(), "ok");
    EXPECT_TRUE(mManager->IsMouseOver(text));
    // This point is still inside the parent, which is 400 by 300, but outside the text's box,
    // which ends at 310 by 50. The mouse therefore leaves the text without leaving the screen.
    Send(kEventMouseMove, 390, 290);
    EXPECT_STREQ(text->GetLayout()->GetHoverLink().CStr(), "");
    EXPECT_FALSE(mManager->IsMouseOver(text));
}

TEST_F(TextTest, ButtonLabelsAreTextWindows)
{
    mManager->SetTranslateLabels(true);
    // The button has no label text of its own here: GetLabel on 'b' reads the Text inside it, and
    // SetLabel on 'b' changes that same child, as the second check shows by asking for 'label'
    // directly.
    Run("MakeDialog{ Button{ name = 'b', w = 80, h = 20,"
        " Text{ name = 'label', w = 80, h = 20, label = '#Go' } } }");
    EXPECT_EQ(Lua("return GetLabel( 'b' )"), "Go");
    Run("SetLabel( 'b', 'Stop' )");
    EXPECT_EQ(Lua("return GetLabel( 'label' )"), "Stop");
}
