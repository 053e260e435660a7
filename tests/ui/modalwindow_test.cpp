// Modal layers: hot keys, Enter and Escape, closing by message, layered windows.
#include "windowfixture.h"

#include "ui/tlayeredwindow.h"

namespace
{

using Lines = std::vector<std::string>;

// A stand-in for the button class: clicks and presses are recorded.
class FakeButton : public Probe
{
public:
    // The address identifies the class; the value is never read.
    static const char kTag;
    FakeButton(const char* name, uint32_t buttonFlags)
        : Probe(name, TRect(100, 100, 110, 110)), mButtonFlags(buttonFlags)
    {
    }
    // Also accepts the ids of the base class, so the button still passes as a Probe.
    bool IsKindOf(TClassId id) const override { return id == &kTag || Probe::IsKindOf(id); }
    uint32_t mButtonFlags;
};
const char FakeButton::kTag = 0;

class ModalTest : public WindowTest
{
protected:
    // The manager has to exist before a layer can be pushed, so the base set-up comes first. The
    // hooks then route clicks and presses into the shared log, where the tests read them.
    void SetUp() override
    {
        WindowTest::SetUp();
        TButtonHooks hooks;
        hooks.isButton = [](TWindow* w) { return w->IsKindOf(&FakeButton::kTag); };
        hooks.click = [](TWindow* w) { Note(w, "click"); };
        hooks.press = [](TWindow* w)
        {
            Note(w, "press");
            return true;
        };
        // The cast is valid for a FakeButton alone, so this hook must be asked only about windows
        // that isButton accepts.
        hooks.buttonFlags = [](TWindow* w) { return static_cast<FakeButton*>(w)->mButtonFlags; };
        SetButtonHooks(hooks);
        mLayer = new ProbeLayer("layer");
        mManager->PushModal(mLayer);
    }
    void TearDown() override
    {
        // Hooks and the hot-key flag are not tied to one window, so without this reset they would
        // carry over into the next test; one test here ends with the flag set.
        SetButtonHooks(TButtonHooks());
        TWindow::SetHotkeyPressed(false);
        WindowTest::TearDown();
    }

    ProbeLayer* mLayer = nullptr;
};

} // namespace

TEST(HotkeyNames, NormaliseModifiersInFixedOrder)
{
    // Modifiers come out as shift, ctrl, alt whatever their order, "control" counts as ctrl, and
    // the letter is put in upper case. After '@' the final character is kept, so "@f1" becomes
    // "@1", while a lone '@' stays as it is.
    struct Case
    {
        const char* name;
        const char* normal;
    } cases[] = {{"Ctrl-Shift-s", "shift-ctrl-S"},
                 {"alt-control-x", "ctrl-alt-X"},
                 {"q", "Q"},
                 {"@f1", "@1"},
                 {"@", "@"},
                 {"shift-alt-ctrl-1", "shift-ctrl-alt-1"},
                 {"F", "F"}};
    for (const Case& c : cases)
        EXPECT_STREQ(TModalWindow::NormalizeKeyName(c.name).CStr(), c.normal) << c.name;
}

TEST_F(ModalTest, HotkeyPressesItsButtonAndSwallowsTheNextCharacter)
{
    auto* save = new FakeButton("save", 0);
    auto* field = new Probe("field");
    mLayer->AddChild(save, false);
    mLayer->AddChild(field, false);
    mLayer->RegisterHotkey("Ctrl-s", "save");
    mLayer->SetFocusWindow(field);
    // Discards what the set-up logged, so the comparison below sees just the events sent by the
    // test.
    TakeLog();
    // The focus window sees the key first and leaves it, then the layer clicks the button.
    // Character 19 is what Ctrl+S produces, S being the 19th letter; it is swallowed, while the
    // 'a' after it reaches the field as 97.
    Send(kEventKeyDown, 0, 0, 'S', kModCtrl);
    Send(kEventChar, 0, 0, 19);
    Send(kEventChar, 0, 0, 'a');
    EXPECT_EQ(TakeLog(), (Lines{"field:key S 2", "save:click", "field:char 97"}));
    // Without the modifier the key is not the hot key.
    Send(kEventKeyDown, 0, 0, 'S', 0);
    Lines log = TakeLog();
    // Counts the clicks alone, because the key itself may still be logged by the field.
    EXPECT_EQ(std::count(log.begin(), log.end(), "save:click"), 0);
}

TEST_F(ModalTest, EmptyButtonNameRemovesTheHotkey)
{
    mLayer->RegisterHotkey("ctrl-q", "quit");
    // Found under a different spelling, since names are normalised both when registering and when
    // looking up.
    EXPECT_STREQ(mLayer->GetHotkey("Ctrl-Q").CStr(), "quit");
    mLayer->RegisterHotkey("ctrl-q", "");
    EXPECT_STREQ(mLayer->GetHotkey("Ctrl-Q").CStr(), "");
}

TEST_F(ModalTest, HotkeyWithoutItsButtonIsStillConsumed)
{
    mLayer->RegisterHotkey("x", "missing");
    auto* w = new Probe("w");
    mLayer->AddChild(w, false);
    // Called directly to see the return value. The key counts as handled although no button called
    // "missing" exists, and the flag is set as for a hot key that worked.
    EXPECT_TRUE(mLayer->OnKeyDown('X', 0));
    EXPECT_TRUE(TWindow::IsHotkeyPressed());
}

TEST_F(ModalTest, AtNameMatchesTheRawKeyByte)
{
    auto* b = new FakeButton("b", 0);
    mLayer->AddChild(b, false);
    mLayer->RegisterHotkey("@x", "b");
    TakeLog();
    // Shift is held but not named in "@x", and the hot key still matches: names with '@' look at
    // the key and not at the modifiers.
    EXPECT_TRUE(mLayer->OnKeyDown('X', kModShift));
    EXPECT_EQ(TakeLog(), (Lines{"b:click"}));
}

TEST_F(ModalTest, EnterPressesTheDefaultButtonAndEscapeTheCancelButton)
{
    auto* ok = new FakeButton("ok", kButtonDefault);
    auto* cancel = new FakeButton("cancel", kButtonCancel);
    mLayer->AddChild(ok, false);
    mLayer->AddChild(cancel, false);
    TakeLog();
    // 13 is Enter and 27 is Escape. The buttons are found by their flags, and they are pressed,
    // not clicked as by a hot key.
    Send(kEventChar, 0, 0, 13);
    Send(kEventChar, 0, 0, 27);
    EXPECT_EQ(TakeLog(), (Lines{"ok:press", "cancel:press"}));
}

TEST_F(ModalTest, EnterWithAHiddenDefaultButtonPostsDefaultActionToTheFocusWindow)
{
    auto* panel = new Probe("panel");
    auto* ok = new FakeButton("ok", kButtonDefault);
    auto* field = new Probe("field");
    mLayer->AddChild(panel, false);
    panel->AddChild(ok, false);
    mLayer->AddChild(field, false);
    // Hides the parent and leaves the button's own flags alone, so the button must be judged by
    // whether its parents are shown too.
    panel->SetFlags(0);
    mLayer->SetFocusWindow(field);
    field->mTakesMessages = true;
    TakeLog();
    // The focus window does not handle Enter; the layer does.
    Send(kEventChar, 0, 0, 13);
    // The field gets Enter first and declines it; the layer finds no visible default button and
    // sends the field a message in place of the press.
    EXPECT_EQ(TakeLog(), (Lines{"field:char 13", "field:message 2 "}));
    // Other characters are not the layer's.
    EXPECT_FALSE(mLayer->OnChar('a'));
}

TEST_F(ModalTest, CloseMessageIsAlwaysTaken)
{
    // Neither an empty name nor an unknown one may close a layer; the top layer is the same after
    // the idle event that lets posted messages through.
    mManager->PostMessage(new TMessage(kCloseWindow, ""));
    mManager->PostMessage(new TMessage(kCloseWindow, "nosuchlayer"));
    Send(kEventIdle);
    EXPECT_EQ(mManager->GetTopModal(), mLayer);
    // With the layer's own id the message closes it, which uncovers the screen below.
    mManager->PostMessage(new TMessage(kCloseWindow, mLayer->GetIdText()));
    Send(kEventIdle);
    EXPECT_EQ(mManager->GetTopModal(), mScreen);
}

TEST_F(ModalTest, LayerFocusWindowTakesTheFocusWithTheLayer)
{
    auto* field = new Probe("field");
    mLayer->AddChild(field, false);
    mLayer->SetFocusWindow(field);
    EXPECT_EQ(mManager->GetFocus(), field);
    auto* top = new ProbeLayer("top");
    mManager->PushModal(top);
    // A layer without a focus window of its own takes the focus itself.
    EXPECT_EQ(mManager->GetFocus(), top);
    TakeLog();
    mManager->PopModal();
    EXPECT_EQ(mManager->GetFocus(), field);
    EXPECT_EQ(TakeLog(), (Lines{"field:focus from top"}));
    // A deleted focus window is forgotten by the manager and its layer.
    mLayer->RemoveChild(field);
    // RemoveChild does not delete the window, so the test does. Afterwards both the layer and the
    // manager must give null, not the old address.
    delete field;
    EXPECT_EQ(mLayer->GetFocusWindow(), nullptr);
    EXPECT_EQ(mManager->GetFocus(), nullptr);
}

// A layer pushed over another tells the covered layer's focus window, which
// hears again through its focus when it is on top once more; the mouse's
// last point is known whichever layer took it.
TEST_F(ModalTest, TheFocusWindowOfACoveredLayerIsToldAndFindsTheMouseWhenItIsOnTopAgain)
{
    auto* field = new Probe("field");
    mLayer->AddChild(field, false);
    mLayer->SetFocusWindow(field);
    TakeLog();
    auto* top = new ProbeLayer("top");
    mManager->PushModal(top);
    EXPECT_EQ(TakeLog(), (Lines{"field:covered by top"}));
    // Sent while the upper layer is in the way, so the position has to come from the manager and
    // not from the covered field.
    Send(kEventMouseMove, 37, 58);
    EXPECT_EQ(mManager->GetMousePoint().x, 37);
    EXPECT_EQ(mManager->GetMousePoint().y, 58);
    mManager->PopModal();
    EXPECT_EQ(TakeLog(), (Lines{"field:focus from top"}));
    // Without a focus window nothing is told.
    mLayer->SetFocusWindow(nullptr);
    // Emptied after the focus change, so that the next comparison judges the push alone.
    TakeLog();
    mManager->PushModal(new ProbeLayer("again"));
    EXPECT_EQ(TakeLog(), Lines{});
    mManager->PopModal();
}

TEST_F(ModalTest, SelectLayerShowsOnlyThatLayersChildren)
{
    // Two layers, numbered 0 and 1. A child joins the layer that is current when it is added:
    // normal goes to 0 without any selection, -1 puts both on each layer, and pressed goes to 1.
    auto* button = new TLayeredWindow(2);
    mLayer->AddChild(button, false);
    auto* normal = new Probe("normal");
    auto* both = new Probe("both");
    auto* pressed = new Probe("pressed");
    button->AddChild(normal, false);
    button->SetCurrentLayer(-1);
    button->AddChild(both, false);
    button->SetCurrentLayer(1);
    button->AddChild(pressed, false);
    button->SetCurrentLayer(0);
    button->SelectLayer(1);
    EXPECT_FALSE(normal->GetFlags() & kWindowShown);
    EXPECT_TRUE(both->GetFlags() & kWindowShown);
    EXPECT_TRUE(pressed->GetFlags() & kWindowShown);
    button->SelectLayer(0);
    EXPECT_TRUE(normal->GetFlags() & kWindowShown);
    EXPECT_TRUE(both->GetFlags() & kWindowShown);
    EXPECT_FALSE(pressed->GetFlags() & kWindowShown);
    // A removed child leaves every layer.
    button->RemoveChild(both);
    delete both;
    // Showing the layer again goes through its children, so an entry left over for the deleted
    // window would be used here.
    button->SelectLayer(1);
    EXPECT_TRUE(pressed->GetFlags() & kWindowShown);
}

TEST_F(ModalTest, OpaqueFullSizeChildMakesTheLayerOpaque)
{
    auto* picture = new Probe("picture", TRect(0, 0, 800, 600));
    mLayer->AddChild(picture, false);
    // Opacity needs the flag and the full 800 by 600 size together. The layer has to follow each
    // change at once: the flag being set, the width dropping to 400 and returning, and the removal
    // of the child.
    picture->SetFlags(picture->GetFlags() | kWindowOpaque);
    EXPECT_TRUE(mLayer->GetFlags() & kWindowOpaque);
    picture->SetSize(400, 600);
    EXPECT_FALSE(mLayer->GetFlags() & kWindowOpaque);
    picture->SetSize(800, 600);
    EXPECT_TRUE(mLayer->GetFlags() & kWindowOpaque);
    mLayer->RemoveChild(picture);
    EXPECT_FALSE(mLayer->GetFlags() & kWindowOpaque);
    delete picture;
}
