#include "ui/twindowscript.h"

#include "tests/ui/windowscriptfixture.h"
#include "ui/tbutton.h"
#include "ui/timage.h"
#include "render/ttexture.h"

namespace
{

const char kDialog[] = "MakeDialog{ Button{ name = 'ok', close = true, x = 10, y = 10, w = 100, h = 40 } }\n";

} // namespace

// The whole path of a modal dialog: the main loop's coroutine opens it, a
// click on its close button pops the layer, and the layer's closing message
// ends the wait with the button's name.
TEST_F(ScreenScriptTest, DoModalReturnsTheCloseButtonsName)
{
    PutAsset("scripts/dlg.lua", kDialog);
    StartMainLoop("r = DoModal('scripts/dlg.lua'); finished = 1");
    ASSERT_EQ(Layers(), 2u);
    EXPECT_EQ(mManager->GetTopModal()->GetName(), TString("scripts/dlg.lua"));
    ASSERT_TRUE(mManager->GetTopModal()->FindChild("ok", -1));

    Click(20, 20);
    Step(20);
    Step(20);
    EXPECT_EQ(String("r"), "ok");
    EXPECT_EQ(String("gReturnValue"), "<nil>");
    EXPECT_EQ(Number("finished"), 1);
    EXPECT_EQ(Layers(), 1u);
}

TEST_F(ScreenScriptTest, CloseWindowWithAValueIsWhatDoModalReturns)
{
    PutAsset("scripts/dlg.lua", "MakeDialog{ Button{ name = 'b', x = 0, y = 0, w = 50, h = 50,\n"
                                "  command = function() CloseWindow( 'chosen' ) end } }\n");
    StartMainLoop("r = DoModal('scripts/dlg.lua')");
    Click(10, 10);
    Step(20);
    Step(20);
    EXPECT_EQ(String("r"), "chosen");
    EXPECT_EQ(String("gReturnValue"), "<nil>");
    EXPECT_EQ(Layers(), 1u);
}

TEST_F(ScreenScriptTest, MainLoopThatReturnsNoFunctionIsLogged)
{
    PutAsset("Scripts/MainLoop.lua", "x = 1\n");
    EXPECT_FALSE(mScript->RunMainLoop("Scripts/MainLoop.lua"));
    EXPECT_NE(Log().find("Scripts/MainLoop.lua"), std::string::npos) << Log();

    PutAsset("Scripts/MainLoop2.lua", "return function() started = 1; WaitForMessage() end\n");
    EXPECT_TRUE(mScript->RunMainLoop("Scripts/MainLoop2.lua"));
    EXPECT_EQ(Number("started"), 1);
    EXPECT_TRUE(mScript->IsYielded());
}

// The outer layer's closing arrives while an inner dialog waits; the outer
// wait finds it in gClosedWindows once the inner one ends.
TEST_F(ScreenScriptTest, NestedDoModalWhoseOuterLayerClosesDuringTheInnerWait)
{
    PutAsset("scripts/outer.lua", "MakeDialog{ Button{ name = 'more', x = 0, y = 0, w = 50, h = 50,\n"
                                  "  command = function() inner = DoModal('scripts/dlg.lua') end } }\n");
    PutAsset("scripts/dlg.lua", kDialog);
    StartMainLoop("outer = DoModal('scripts/outer.lua'); finished = 1");
    TString outerId = mManager->GetTopModal()->GetIdText();
    Click(10, 10);
    Step(20);
    ASSERT_EQ(Layers(), 3u);
    EXPECT_EQ(mManager->GetTopModal()->GetName(), TString("scripts/dlg.lua"));

    mManager->PostMessage(new TMessage(kModalClosed, outerId));
    Step(20);
    EXPECT_EQ(Number("finished"), 0);
    Click(20, 20);
    Step(20);
    Step(20);
    EXPECT_EQ(String("inner"), "ok");
    EXPECT_EQ(Number("finished"), 1);
    EXPECT_EQ(Lua("return gClosedWindows['" + std::string(outerId.CStr()) + "'] == nil"), "true");
}

// A native call while the script waits runs inside its coroutine, so it may
// wait itself.
TEST_F(ScreenScriptTest, NativeCallIntoAWaitingScriptRunsInsideTheCoroutine)
{
    PutAsset("scripts/dlg.lua", kDialog);
    StartMainLoop("r = DoModal('scripts/dlg.lua')");
    mManager->RunWindowString(mManager->GetTopModal(), "ran = 1; Pause( 100 ); ran = 2");
    EXPECT_EQ(Number("ran"), 1);
    Step(50);
    EXPECT_EQ(Number("ran"), 1);
    Step(60);
    EXPECT_EQ(Number("ran"), 2);
    // The dialog's wait goes on.
    EXPECT_EQ(Layers(), 2u);
    Click(20, 20);
    Step(20);
    Step(20);
    EXPECT_EQ(String("r"), "ok");
}

TEST_F(ScreenScriptTest, TimedWaitResumesWithNoValues)
{
    StartMainLoop("start = GetTimer(); local v = { HandleGetMessage( 500 ) }; count = table.getn( v ); "
                  "woke = GetTimer()");
    double start = Number("start");
    mHost.now += 499;
    mHost.tasks.Update(0);
    EXPECT_EQ(Number("woke"), 0);
    mHost.now += 1;
    mHost.tasks.Update(0);
    EXPECT_EQ(Number("woke"), start + 500);
    EXPECT_EQ(Number("count"), 0);
}

TEST_F(ScreenScriptTest, MessagesForAScriptThatIsNotSuspendedAreQueuedAndTakenNewestFirst)
{
    mScript->DeliverMessage(new TMessage(kButtonPress, "first"), nullptr);
    mScript->DeliverMessage(new TMessage(kButtonPress, "second"), nullptr);
    EXPECT_EQ(Lua("return table.getn( gMessageQueue )"), "2");
    StartMainLoop("m1 = WaitForMessage().name; m2 = WaitForMessage().name");
    EXPECT_EQ(String("m1"), "second");
    EXPECT_EQ(String("m2"), "first");
}

TEST_F(ScreenScriptTest, MessageWhileWaitingResumesAtOnceWithItsHandler)
{
    Run("handler = function() handled = 1; return 7 end");
    StartMainLoop("m = WaitForMessage(); got = m.type .. ' ' .. m.name");
    lua_pushstring(L, "handler");
    lua_gettable(L, LUA_GLOBALSINDEX);
    TLuaFunction handler(L);
    mScript->DeliverMessage(new TMessage(kUserMessageBase + 1, "hi"), &handler);
    EXPECT_EQ(String("got"), "1001 hi");
    EXPECT_EQ(Number("handled"), 1);
    EXPECT_EQ(Number("gYieldResult"), 7);
}

TEST_F(ScreenScriptTest, PauseReturnsOnAKeyAndKeepsOtherMessages)
{
    StartMainLoop(
        "Pause( 1000, true ); paused = GetTimer(); Pause( 100 ); kept = table.getn( gMessageQueue )");
    double start = mHost.now;
    Step(100);
    EXPECT_EQ(Number("paused"), 0);
    Send(kEventKeyDown, 0, 0, 'A');
    EXPECT_EQ(Number("paused"), start + 100);
    mScript->DeliverMessage(new TMessage(kButtonPress, "x"), nullptr);
    Step(120);
    EXPECT_EQ(Number("kept"), 1);
}

TEST_F(ScreenScriptTest, SplashWithoutPictureOrMoviePopsItsLayer)
{
    StartMainLoop("DisplaySplash( 'intro.swf', nil, 1000 ); done = GetWindowDepth()");
    EXPECT_EQ(Number("done"), 1);
    EXPECT_EQ(Layers(), 1u);
}

TEST_F(ScreenScriptTest, SplashShowsItsPictureUntilTheTimeIsUp)
{
    PutPicture("splash.png", 400, 300);
    StartMainLoop("DisplaySplash( 'intro.swf', 'splash.png', 1000 ); done = 1");
    ASSERT_EQ(Layers(), 2u);
    TWindow* image = mManager->GetTopModal()->FindChild("splashimage", -1);
    ASSERT_TRUE(image);
    EXPECT_TRUE(static_cast<TImage*>(image)->GetTexture());
    EXPECT_EQ(static_cast<TImage*>(image)->GetScale(), 2.0f);
    EXPECT_EQ(image->GetWidth(), 800) << image->GetRect().left << " " << image->GetRect().right;
    for (int i = 0; i < 60 && Number("done") == 0; ++i)
        Step(20);
    EXPECT_EQ(Number("done"), 1);
    Step(20);
    EXPECT_EQ(Layers(), 1u);
}

// A style appended twice in a row is its own parent. Windows made under it,
// and the script's own lookups, still find what the chain holds and end on
// what it does not hold.
TEST_F(ScreenScriptTest, StyleAppendedToItselfEndsTheLookups)
{
    PutAsset("scripts/styled.lua",
             "local s = { h = 30 }\n"
             "MakeDialog{ AppendStyle( s ), AppendStyle( s ),\n"
             "  Button{ name = 'ok', close = true, x = 10, y = 10, w = 100 },\n"
             "  function() tag = GetTag( {}, 'h' ); missing = tostring( GetTag( {}, 'nothing' ) ) end }\n");
    StartMainLoop("r = DoModal('scripts/styled.lua')");
    ASSERT_EQ(Layers(), 2u);
    TWindow* button = mManager->GetTopModal()->FindChild("ok", -1);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->GetHeight(), 30);
    EXPECT_EQ(Number("tag"), 30);
    EXPECT_EQ(String("missing"), "nil");
    EXPECT_NE(Log().find("GetTag: the \"parent\" chain of the default style loops; 'nothing' not found"),
              std::string::npos)
        << Log();
    Click(20, 20);
    Step(20);
    Step(20);
    EXPECT_EQ(String("r"), "ok");
}

namespace
{

const char kBrokenScreen[] = "MakeDialog{ Button{ name = 'half', x = 0, y = 0, w = 50, h = 50 } }\n"
                             "error( 'this screen is broken' )\n";

} // namespace

// A screen file that fails is logged and closes its layer; the wait goes on,
// and the dialogs after it, from the script or from native code, work.
TEST_F(ScreenScriptTest, ScreenFileWithAnErrorClosesItsLayer)
{
    PutAsset("scripts/broken.lua", kBrokenScreen);
    PutAsset("scripts/dlg.lua", kDialog);
    StartMainLoop("r1 = tostring( DoModal('scripts/broken.lua') ); r2 = DoModal('scripts/dlg.lua');\n"
                  "while true do WaitForMessage() end");
    EXPECT_NE(Log().find("this screen is broken"), std::string::npos) << Log();
    Step(20);
    EXPECT_EQ(String("r1"), "nil");
    ASSERT_EQ(Layers(), 2u);
    EXPECT_EQ(mManager->GetTopModal()->GetName(), TString("scripts/dlg.lua"));
    Click(20, 20);
    Step(20);
    Step(20);
    EXPECT_EQ(String("r2"), "ok");
    EXPECT_EQ(Layers(), 1u);

    // The same from native code, which runs inside the waiting main loop.
    Run("r3 = tostring( DoModal('scripts/broken.lua') )");
    Step(20);
    Step(20);
    EXPECT_EQ(String("r3"), "nil");
    EXPECT_EQ(Layers(), 1u);
    Run("r4 = DoModal('scripts/dlg.lua')");
    ASSERT_EQ(Layers(), 2u);
    Click(20, 20);
    Step(20);
    Step(20);
    EXPECT_EQ(String("r4"), "ok");
    EXPECT_EQ(Layers(), 1u);
    EXPECT_EQ(Lua("return table.getn( gMessageQueue ) .. ' ' .. table.getn( gCommandQueue )"), "0 0");
    EXPECT_TRUE(mScript->IsYielded());
}

// A command that fails, at once or after a wait of its own, is logged; the
// dialog stays and answers later clicks.
TEST_F(ScreenScriptTest, ButtonCommandWithAnErrorLeavesTheDialogWorking)
{
    PutAsset(
        "scripts/dlg.lua",
        "MakeDialog{\n"
        "  Button{ name = 'boom', x = 0, y = 0, w = 50, h = 50,\n"
        "    command = function() booms = ( booms or 0 ) + 1; error( 'boom failed' ) end },\n"
        "  Button{ name = 'late', x = 60, y = 0, w = 50, h = 50,\n"
        "    command = function() Pause( 50 ); lates = ( lates or 0 ) + 1; error( 'late failed' ) end },\n"
        "  Button{ name = 'ok', close = true, x = 120, y = 0, w = 50, h = 50 } }\n");
    StartMainLoop("r = DoModal('scripts/dlg.lua'); finished = 1");
    for (int i = 0; i < 3; ++i)
    {
        Click(10, 10);
        Step(20);
    }
    EXPECT_EQ(Number("booms"), 3);
    EXPECT_NE(Log().find("boom failed"), std::string::npos) << Log();

    Click(70, 10);
    Step(20);
    EXPECT_EQ(Number("lates"), 0);
    Step(40);
    EXPECT_EQ(Number("lates"), 1);
    EXPECT_NE(Log().find("late failed"), std::string::npos) << Log();

    Click(10, 10);
    Step(20);
    EXPECT_EQ(Number("booms"), 4);
    EXPECT_EQ(Lua("return table.getn( gMessageQueue ) .. ' ' .. table.getn( gCommandQueue )"), "0 0");
    ASSERT_EQ(Layers(), 2u);
    Click(130, 10);
    Step(20);
    Step(20);
    EXPECT_EQ(String("r"), "ok");
    EXPECT_EQ(Number("finished"), 1);
    EXPECT_EQ(Layers(), 1u);
}

// A command runs in a coroutine of its own; what it leaves behind (here a
// button with a command of its own) keeps working after that coroutine is
// gone.
TEST_F(ScreenScriptTest, WindowsMadeByACommandOutliveIt)
{
    PutAsset("scripts/dlg.lua", "MakeDialog{ Button{ name = 'more', x = 0, y = 0, w = 50, h = 50,\n"
                                "  command = function()\n"
                                "    MakeDialog{ Button{ name = 'added', x = 60, y = 0, w = 50, h = 50,\n"
                                "      command = function() added = ( added or 0 ) + 1 end } }\n"
                                "  end } }\n");
    StartMainLoop("DoModal('scripts/dlg.lua')");
    Click(10, 10);
    Step(20);
    ASSERT_TRUE(mManager->GetTopModal()->FindChild("added", -1));
    Run("collectgarbage()");
    Click(70, 10);
    Step(20);
    Click(70, 10);
    Step(20);
    EXPECT_EQ(Number("added"), 2);
}

// A script keeps a button's message, whose target is the panel holding the
// button, and posts it again once the panel's layer is gone: it is dropped.
TEST_F(ScreenScriptTest, MessagePostedAgainAfterItsTargetWentIsDropped)
{
    PutAsset("scripts/panel.lua", "MakeDialog{ Window{ name = 'panel', x = 0, y = 0, w = 200, h = 200,\n"
                                  "  Button{ name = 'b', x = 0, y = 0, w = 50, h = 50 } } }\n");
    StartMainLoop("local id = PushModal('panel'); ReadFile('scripts/panel.lua')\n"
                  "kept = WaitForMessage(); keptName = kept.name\n"
                  "DoPopModal(id); WaitForCloseMessage(id)\n"
                  "PostMessage(kept); local m repeat m = WaitForMessage() until m; got = m.name");
    Click(10, 10);
    Step(20);
    ASSERT_EQ(String("keptName"), "b");
    Step(20);
    Step(20);
    EXPECT_EQ(Layers(), 1u);
    EXPECT_EQ(String("got"), "<nil>");
    mScript->DeliverMessage(new TMessage(kUserMessageBase, "later"), nullptr);
    EXPECT_EQ(String("got"), "later");
}

// The message metatable is out of the scripts' reach, so no script can run
// its "__gc" on a message twice or on something that is no message.
TEST_F(ScreenScriptTest, MessageMetatableIsHiddenFromScripts)
{
    Run("m = CreateNamedMessage( 1000, 'kept' )");
    ASSERT_EQ(Lua("return type( getmetatable( m ) )"), "boolean");
    EXPECT_EQ(Lua("return pcall( function() getmetatable( m ).__gc( m ) end )"), "false");
    EXPECT_EQ(Lua("return pcall( function() getmetatable( m ).__gc( _SCRIPT ) end )"), "false");
    EXPECT_EQ(Lua("return m.__gc"), "nil");
    EXPECT_EQ(Lua("return m.name"), "kept");
    Run("m = nil; collectgarbage()");
}

// Without a time-out the script waits for a message alone; frames do not
// wake it. With one, the time-out does.
TEST_F(ScreenScriptTest, WaitWithoutTimeOutIsNotWokenByFrames)
{
    StartMainLoop("while true do WaitForMessage(); wakes = ( wakes or 0 ) + 1 end");
    for (int i = 0; i < 5; ++i)
        Step(20);
    EXPECT_EQ(Number("wakes"), 0);
    mScript->DeliverMessage(new TMessage(kUserMessageBase, "hi"), nullptr);
    EXPECT_EQ(Number("wakes"), 1);
    Step(20);
    EXPECT_EQ(Number("wakes"), 1);

    Run("Pause( 50 ); paused = 1");
    Step(20);
    Step(20);
    EXPECT_EQ(Number("paused"), 0);
    Step(20);
    EXPECT_EQ(Number("paused"), 1);
}
