// The window base: child order, hit testing, event bubbling, focus on click,
// flags and the update task.
#include "windowfixture.h"

#include "ui/twindowspider.h"

namespace
{

using Lines = std::vector<std::string>;

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class WindowBaseTest : public WindowTest
{
};

// Answers false when attached, which makes AddChild fail and put the tree back.
class RefusingWindow : public TWindow
{
public:
    bool OnAttached() override { return false; }
};

} // namespace

TEST_F(WindowBaseTest, FrontChildIsHitAndDrawnLast)
{
    auto* below = new Probe("below", TRect(0, 0, 100, 100));
    auto* above = new Probe("above", TRect(50, 50, 150, 150));
    mScreen->AddChild(below, true);
    mScreen->AddChild(above, true);
    // (60, 60) lies in both windows, and the one added last wins. The same order rules drawing,
    // where the last one is painted over the others.
    EXPECT_EQ(mScreen->HitTest({60, 60}, -1), above);
    EXPECT_EQ(mScreen->HitTest({10, 10}, -1), below);
    // The second argument limits the depth of the search and -1 means no limit. At depth 0 not
    // even the layer itself is found.
    EXPECT_EQ(mScreen->HitTest({10, 10}, 2), below);
    EXPECT_EQ(mScreen->HitTest({10, 10}, 0), nullptr);

    TakeLog();
    // The idle event is what draws a frame, and the host's clock moves only when a test moves it.
    mHost.now += 100;
    Send(kEventIdle);
    EXPECT_EQ(TakeLog(), (Lines{"below:draw", "above:draw"}));
}

TEST_F(WindowBaseTest, HiddenAncestorHidesItsChildrenFromHitTests)
{
    auto* panel = new Probe("panel", TRect(0, 0, 200, 200));
    auto* child = new Probe("child", TRect(10, 10, 50, 50));
    mScreen->AddChild(panel, true);
    panel->AddChild(child, true);
    EXPECT_EQ(mScreen->HitTest({20, 20}, -1), child);
    // Clearing the flags hides the panel only. The child keeps its own shown flag, so code that
    // needs real visibility has to ask IsShown, which takes the ancestors into account.
    panel->SetFlags(0);
    EXPECT_TRUE(child->GetFlags() & kWindowShown);
    EXPECT_FALSE(child->IsShown());
    EXPECT_EQ(mScreen->HitTest({20, 20}, -1), mScreen);
    // Events at that point go to the layer itself.
    Send(kEventLeftDown, 20, 20);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(WindowBaseTest, MouseEventsArriveInLocalCoordinatesAndBubble)
{
    auto* back = new Probe("back", TRect(0, 0, 300, 300), true);
    auto* panel = new Probe("panel", TRect(100, 100, 400, 400));
    auto* child = new Probe("child", TRect(10, 20, 60, 70));
    mScreen->AddChild(back, true);
    mScreen->AddChild(panel, true);
    panel->AddChild(child, true);
    // Unhandled by the child and the panel: the sibling behind the panel at
    // the same point takes it, in its own coordinates.
    Send(kEventLeftDown, 115, 125);
    // The child's origin on screen is (100 + 10, 100 + 20) = (110, 120), so (115, 125) becomes (5,
    // 5) there and (15, 25) in the panel. The sibling starts at (0, 0) and sees the point
    // unchanged. It handles the event, so nothing follows.
    EXPECT_EQ(TakeLog(), (Lines{"child:down 5,5", "panel:down 15,25", "back:down 115,125"}));
    // Outside the sibling behind: up to the layer, which posts nothing for a
    // right button.
    Send(kEventMouseButton, 350, 350, 1);
    EXPECT_EQ(TakeLog(), (Lines{"panel:button1 250,250"}));
    EXPECT_EQ(mManager->GetQueuedMessageCount(), 0u);
}

TEST_F(WindowBaseTest, LeftClickGivesFocusToNearestAncestorThatTakesIt)
{
    auto* panel = new Probe("panel", TRect(0, 0, 200, 200));
    panel->TakeFocusOnClick();
    // This button handles the press but doesn't take focus, so the focus must go past it to the
    // panel even though the press itself stops here.
    auto* button = new Probe("button", TRect(10, 10, 50, 50), true);
    mScreen->AddChild(panel, true);
    panel->AddChild(button, true);
    TakeLog();
    Send(kEventLeftDown, 20, 20);
    EXPECT_EQ(mManager->GetFocus(), panel);
    // The press is delivered before the focus changes, so a handler still runs with the old focus
    // in place.
    EXPECT_EQ(TakeLog(), (Lines{"button:down 10,10", "panel:focus from _screen_"}));
    // Keys now go to the focus window.
    Send(kEventKeyDown, 0, 0, 'A');
    EXPECT_EQ(TakeLog()[0], "panel:key A 0");
    // A click elsewhere gives the focus back to the layer, which takes it too.
    Send(kEventLeftDown, 500, 500);
    EXPECT_EQ(mManager->GetFocus(), mScreen);
}

TEST_F(WindowBaseTest, UnhandledKeysAndClicksAtTheLayerPostPressAnyKey)
{
    auto* layer = new ProbeLayer("layer");
    mManager->PushModal(layer);
    TakeLog();
    Send(kEventKeyDown, 0, 0, 'Q');
    Send(kEventLeftUp, 10, 10);
    Send(kEventMouseButton, 10, 10, 1);
    // Three events give only two messages: the key and the left release are posted as type 4, the
    // right button is not.
    EXPECT_EQ(TakeLog(), (Lines{"layer:message 4 raw:Q", "layer:message 4 mouse:up"}));
}

TEST_F(WindowBaseTest, UnicodeCharacterFallsBackToOnCharForOneByte)
{
    auto* focus = new Probe("field", TRect(0, 0, 10, 10));
    mScreen->AddChild(focus, true);
    mScreen->SetFocusWindow(focus);
    TakeLog();
    Send(kEventUnicodeChar, 0, 0, 'x');
    Send(kEventUnicodeChar, 0, 0, 0x1F600);
    // The probe declines both texts. 'x' is one byte in UTF-8 and is offered again through OnChar
    // as 120; U+1F600 takes four bytes, which a single char can't hold, so it has no second try.
    EXPECT_EQ(TakeLog(), (Lines{"field:unicode x", "field:char 120", "field:unicode \xF0\x9F\x98\x80"}));
}

TEST_F(WindowBaseTest, SetFlagsChangesOnlyBitsEightToFifteen)
{
    auto* layer = new TModalWindow;
    mManager->PushModal(layer);
    layer->SetFlags(0);
    // The modal and focus flags lie below bit 8 and survive a call with 0. With all bits given,
    // only 0xFF00 is added to those two, which makes 0xFF03.
    EXPECT_EQ(layer->GetFlags(), static_cast<uint32_t>(kWindowModal | kWindowTakesFocus));
    layer->SetFlags(0xFFFFFFFF);
    EXPECT_EQ(layer->GetFlags(), 0xFF03u);
}

TEST_F(WindowBaseTest, FitToChildrenNeverShrinks)
{
    TWindow window;
    window.SetSize(300, 50);
    auto* a = new Probe("a", TRect(10, 10, 120, 200));
    window.AddChild(a, false);
    window.FitToChildren();
    // The child ends at (120, 200). The width stays at 300, which is already more than 120, and
    // the height grows from 50 to 200.
    EXPECT_EQ(window.GetWidth(), 300);
    EXPECT_EQ(window.GetHeight(), 200);
}

TEST_F(WindowBaseTest, RefusedAttachLeavesTheTreeAsItWas)
{
    auto* refused = new RefusingWindow;
    EXPECT_FALSE(mScreen->AddChild(refused, true));
    EXPECT_TRUE(mScreen->GetChildren().empty());
    EXPECT_EQ(refused->GetParent(), nullptr);
    // After a refused attach the caller still owns the window and has to delete it.
    delete refused;
}

TEST_F(WindowBaseTest, FindChildByNameAndDepth)
{
    auto* panel = new Probe("panel");
    auto* deep = new Probe("deep");
    mScreen->AddChild(panel, false);
    panel->AddChild(deep, false);
    EXPECT_EQ(mScreen->FindChild("deep", -1), deep);
    // Depth 1 covers the direct children only; "deep" is a grandchild and needs 2 or no limit.
    EXPECT_EQ(mScreen->FindChild("deep", 1), nullptr);
    EXPECT_EQ(mScreen->FindChild("deep", 2), deep);
    EXPECT_EQ(mScreen->FindChild("none", -1), nullptr);
}

TEST_F(WindowBaseTest, IdTextIsTheSerialInHex)
{
    TWindow a;
    TWindow b;
    EXPECT_EQ(b.GetSerial(), a.GetSerial() + 1);
    EXPECT_STREQ(a.GetIdText().CStr(), TString::Format("%8x", static_cast<unsigned>(a.GetSerial())).CStr());
    // The format pads with spaces on the left, so a small serial such as 0x2a still gives eight
    // characters.
    EXPECT_EQ(a.GetIdText().Length(), 8);
}

TEST_F(WindowBaseTest, UpdateTaskRunsOnTheLayerClockUntilTheWindowGoes)
{
    SetManualTime(0);
    auto* layer = new TModalWindow;
    mManager->PushModal(layer);
    auto* w = new Probe("w");
    layer->AddChild(w, true);
    w->StartAnimation(16, true, true, false);
    ASSERT_NE(w->GetAnimTask(), nullptr);
    // The period is 16, so nothing is due at time 0 and the first run comes when the clock reaches
    // 16.
    layer->UpdateTasks(0);
    EXPECT_EQ(w->mUpdates, 0);
    StepManualTime(16);
    layer->UpdateTasks(0);
    EXPECT_EQ(w->mUpdates, 1);
    // A deleted window's task ends at its next run.
    layer->RemoveChild(w);
    // RemoveChild hands the window back to the caller. The task is still in the layer's list at
    // this point, so the update below must end it without touching the deleted window.
    delete w;
    StepManualTime(16);
    layer->UpdateTasks(0);
}

TEST_F(WindowBaseTest, ClearChildrenClosesThemAtTheNextEvent)
{
    auto* a = new Probe("a");
    mScreen->AddChild(a, false);
    mScreen->ClearChildren();
    EXPECT_TRUE(mScreen->GetChildren().empty());
    // The child is detached at once but deleted only at the next event, so its pointer can still
    // be read here.
    EXPECT_EQ(a->GetParent(), nullptr);
    Send(kEventActivate); // deletes a (ASan would see a leak otherwise)
}

TEST_F(WindowBaseTest, UpdateTaskEndsWhenUpdateAnswersFalse)
{
    struct Once : public TWindow
    {
        bool Update() override
        {
            ++runs;
            return false;
        }
        int runs = 0;
    };
    SetManualTime(0);
    auto* layer = new TModalWindow;
    mManager->PushModal(layer);
    auto* w = new Once;
    layer->AddChild(w, false);
    // With a period of 0 the task is due at every update without moving the clock. A second run
    // would therefore show up if the answer false had not ended it.
    w->StartAnimation(0, true, true, false);
    layer->UpdateTasks(0);
    layer->UpdateTasks(0);
    EXPECT_EQ(w->runs, 1);
    // The window forgot the ended task: a new one is made on demand.
    EXPECT_NE(w->GetAnimTask(), nullptr);
}

TEST_F(WindowBaseTest, HotkeySwallowsAWideCharacterToo)
{
    auto* field = new Probe("field", TRect(0, 0, 10, 10));
    mScreen->AddChild(field, false);
    mScreen->SetFocusWindow(field);
    // The flag is static, shared by all windows. The first character is swallowed and resets it,
    // so only the second reaches the field; left set, it would leak into later tests.
    TWindow::SetHotkeyPressed(true);
    TakeLog();
    Send(kEventUnicodeChar, 0, 0, 0xE9);
    Send(kEventUnicodeChar, 0, 0, 0xE9);
    EXPECT_EQ(TakeLog(), (Lines{"field:unicode \xC3\xA9"}));
    EXPECT_FALSE(TWindow::IsHotkeyPressed());
}
