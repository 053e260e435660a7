// The window script's native globals and the library's small helpers.
#include "app/tplatform.h"
#include "tests/ui/windowscriptfixture.h"
#include "ui/tbutton.h"
#include "ui/timage.h"

namespace
{

// The four edges are written, not a width and height: a window at 10,20 sized 300 by 200 reads
// "10,20,310,220".
std::string RectText(const TRect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

} // namespace

TEST_F(ScreenScriptTest, TextHelpers)
{
    struct Case
    {
        const char* expression;
        const char* expected;
    };
    // All rows run in the one script of this test, so a global a row sets, such as gDialogWidth,
    // is still set for the rows after it. DistributeX( 3 ) cuts 800 into 3 + 1 equal steps of 200
    // and returns the inner points; DistributeY( 2 ) cuts 600 into three. Color scales 0-255 down
    // to 0-1, while FColor takes values already in that range, and both fill in an alpha of 1.
    const Case cases[] = {
        {"local l, k = StripKeyFromLabel( '&Quit' ); return l .. '|' .. k", "Quit|@Q"},
        {"local l, k = StripKeyFromLabel( 'Quit' ); return l .. '|' .. k", "Quit|"},
        {"local l, k = StripKeyFromLabel( 'Save &as' ); return l .. '|' .. k", "Save as|@a"},
        {"local l, k = StripKeyFromLabel( 'end&' ); return l .. '|' .. k", "end|"},
        {"return TagHotKey( '@Q', 'Quit' )", "<u>Q</u>uit"},
        {"return TagHotKey( '@q', 'Quit' )", "<u>Q</u>uit"},
        {"return TagHotKey( '@x', 'Quit' )", "Quit"},
        {"return TagHotKey( '', 'Quit' )", "Quit"},
        {"return _GetString( '#Hello', '', '', '', '', '' )", "Hello"},
        {"return GetString( '#Hi' )", "Hi"},
        {"local c = Color( 255, 0, 0 ); return c[1] .. ',' .. c[2] .. ',' .. c[3] .. ',' .. c[4]", "1,0,0,1"},
        {"local c = FColor( 0.5, 0, 1 ); return c[1] .. ',' .. c[4]", "0.5,1"},
        {"gDialogWidth = 800; local d = DistributeX( 3 ); return d[1] .. ',' .. d[2] .. ',' .. d[3]",
         "200,400,600"},
        {"gDialogHeight = 600; local d = DistributeY( 2 ); return d[1] .. ',' .. d[2]", "200,400"},
        {"return GetTag( { a = 1 }, 'a' )", "1"},
        {"gCurrentDefaultStyle = { parent = { b = 2 } }; return GetTag( {}, 'b' )", "2"},
        {"return kSliderPageDown .. ',' .. kUserMessageBase .. ',' .. kPushButtonAlignment", "12,1000,5"},
        {"return kGameVersion", "version"},
        {"local m = CreateNamedMessage( 1001, 'x' ); return m.type .. m.name .. tostring( m.other )",
         "1001xnil"},
        {"return GetWindowDepth()", "1"},
        {"return GetConfig( 'nosuchsetting', 'fallback' )", "fallback"},
        {"return tostring( IsEnabled( 'nosuchsetting' ) )", "false"},
    };
    // The expression is the failure message, since the line number is the same for every row.
    for (const Case& c : cases)
        EXPECT_EQ(Lua(c.expression), c.expected) << c.expression;
}

TEST_F(ScreenScriptTest, LabelsOfWindowsThatHaveNone)
{
    // The picture has to exist before the script below makes the Bitmap that names it.
    PutPicture("pic.png", 4, 4);
    Run("MakeDialog{ Bitmap{ name = 'pic', image = 'pic.png' }, Button{ name = 'b', w = 10, h = 10 } }");
    EXPECT_EQ(Lua("return GetLabel( 'pic' )"), "pic_is_not_a_TText_window_or_TButton");
    EXPECT_EQ(Lua("return GetLabel( 'gone' )"), "gone_is_not_found");
    // A button without a label gives an empty string, so scripts can tell it from a missing
    // window, which gives a message.
    EXPECT_EQ(Lua("return GetLabel( 'b' )"), "");
    EXPECT_EQ(Lua("return tostring( ImageLoaded( 'pic' ) )"), "true");
    EXPECT_EQ(Lua("return tostring( ImageLoaded( 'b' ) )"), "false");
}

TEST_F(ScreenScriptTest, WindowsAreMadeFromTablesIntoTheCurrentParent)
{
    Run("MakeDialog{ Window{ name = 'panel', x = 10, y = 20, w = 300, h = 200,\n"
        "  Window{ name = 'inner', x = kCenter, y = 0, w = 100, h = 50 } } }\n"
        "afterWidth = gDialogWidth");
    TWindow* panel = mScreen->FindChild("panel", 1);
    ASSERT_TRUE(panel);
    EXPECT_EQ(RectText(panel->GetRect()), "10,20,310,220");
    TWindow* inner = panel->FindChild("inner", 1);
    ASSERT_TRUE(inner);
    // Centred in the panel, not the screen: (300 - 100) / 2 = 100.
    EXPECT_EQ(inner->GetRect().left, 100);
    // After the dialog is made gDialogWidth holds 100, the width of the inner window, and not the
    // panel's 300.
    EXPECT_EQ(Lua("return afterWidth"), "100");

    // A type without a creator makes nothing; its children go into the current parent.
    Run("GenericCreate{ typename = 'NoSuchType' }");
    // Still only the panel.
    EXPECT_EQ(mScreen->GetChildren().size(), 1u);

    // The negative y counts from the panel's bottom edge: 200 - 60 = 140. The size stays 100 by
    // 50, so the bottom is at 190.
    Run("SetPosition( 'inner', kCenter, -60 )");
    EXPECT_EQ(RectText(inner->GetRect()), "100,140,200,190");
    // The result says whether the window was found, not its new state: it is true here although
    // the window gets hidden, and false for the missing name below.
    EXPECT_EQ(Lua("return tostring( EnableWindow( 'inner', false ) )"), "true");
    EXPECT_FALSE(inner->GetFlags() & kWindowShown);
    EXPECT_EQ(Lua("return tostring( EnableWindow( 'missing', true ) )"), "false");
    Run("DestroyWindow( 'panel' )");
    EXPECT_TRUE(mScreen->GetChildren().empty());
}

TEST_F(ScreenScriptTest, CloseMessageNamesTheLayerAndPostingItPopsTheLayer)
{
    PutAsset("scripts/dlg.lua",
             "MakeDialog{ Button{ name = 'b', w = 50, h = 50,\n"
             "  command = function() closeName = CreateCloseMessage().name; CloseWindow() end } }\n");
    StartMainLoop("DoModal( 'scripts/dlg.lua' ); back = 1");
    // The id is copied now because the click below closes the layer it belongs to.
    std::string id = mManager->GetTopModal()->GetIdText().CStr();
    Click(5, 5);
    Step(20);
    Step(20);
    // The script's close message carries the layer's id as its name, which is how the pop finds
    // the right layer.
    EXPECT_EQ(String("closeName"), id);
    // DoModal returns to its caller only once the layer is gone, so "back" proves that the waiting
    // script went on.
    EXPECT_EQ(Number("back"), 1);
    EXPECT_EQ(Layers(), 1u);
}

TEST_F(ScreenScriptTest, ButtonCommandKnowsItsButtonWhateverItsName)
{
    // The name holds both ]] and a double quote, which would end a Lua long string or a quoted one
    // if the name were pasted into script source.
    Run("MakeDialog{ Button{ name = 'a]]..b\"', w = 50, h = 50, command = function() who = GetButtonName() "
        "end } }");
    // Queued while nothing waits; run by the next wait that wakes.
    Click(5, 5);
    EXPECT_EQ(String("who"), "<nil>");
    StartMainLoop("while true do WaitForMessage() end");
    mScript->DeliverMessage(new TMessage(kGeneric, "wake"), nullptr);
    EXPECT_EQ(String("who"), "a]]..b\"");
}

TEST_F(ScreenScriptTest, PushAndPopModalByScript)
{
    std::string id = Lua("return PushModal( 'extra' )");
    EXPECT_EQ(Layers(), 2u);
    EXPECT_EQ(id, mManager->GetTopModal()->GetIdText().CStr());
    EXPECT_EQ(Lua("return GetWindowDepth()"), "2");
    // The joined string is a temporary that lives until the end of this statement, long enough for
    // Run to read it.
    Run(("PopModal( '" + id + "' )").c_str());
    EXPECT_EQ(Layers(), 1u);
}

TEST_F(ScreenScriptTest, ToggleStateThroughTheLayers)
{
    Run("MakeDialog{ Button{ name = 't', type = kToggle, w = 10, h = 10 } }");
    // tostring turns the boolean into text, the form in which Lua() results are compared.
    EXPECT_EQ(Lua("return tostring( GetButtonToggleState( 't' ) )"), "false");
    Run("SetButtonToggleState( 't', true )");
    EXPECT_EQ(Lua("return tostring( GetButtonToggleState( 't' ) )"), "true");
}
