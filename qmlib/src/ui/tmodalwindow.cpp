/*
 * Runs a modal layer: it holds tasks and a clock, passes focus to a chosen child, and turns keys
 * into button presses. Buttons are reached only through the installed hooks, so this code needs no
 * button type. OnKeyDown looks up registered hotkeys, while OnChar uses FindDefault to pick the
 * button for Enter or Escape. TScreen is a layer that fills the frame with its colour.
 */
#include "ui/tmodalwindow.h"

#include "base/log.h"
#include "base/ttask.h"
#include "ui/twindowhost.h"
#include "ui/twindowmanager.h"

#include <cctype>

namespace
{

const char kModalTag = 0;
const char kScreenTag = 0;

TButtonHooks gButtonHooks;

// Without an isButton hook no window counts as a button, so hotkeys and the default button search
// find nothing.
bool IsButton(TWindow* window)
{
    return gButtonHooks.isButton && gButtonHooks.isButton(window);
}

bool Contains(const TString& text, const char* part)
{
    return text.Find(part) >= 0;
}

} // namespace

void SetButtonHooks(const TButtonHooks& hooks)
{
    gButtonHooks = hooks;
}

const TButtonHooks& GetButtonHooks()
{
    return gButtonHooks;
}

// ---------------------------------------------------------------------------
// TModalWindow

const TClassId TModalWindow::ClassId = &kModalTag;

TModalWindow::TModalWindow() : mTasks(new TTaskList), mFocusWindow(nullptr)
{
    AddConstructorFlags(kWindowModal | kWindowTakesFocus);
}

// The message carries this layer's id text and no target pointer, so it can wait in the queue
// after the layer is gone.
TModalWindow::~TModalWindow()
{
    // Scripts waiting for this layer to close wake on this message.
    if (TWindowManager* manager = TWindowManager::Get())
        manager->PostMessage(new TMessage(kModalClosed, GetIdText()));
    delete mTasks;
    mTasks = nullptr;
    mHotkeys.clear();
    mClock.Reset();
    mOpaque.clear();
}

bool TModalWindow::OnAttached()
{
    // The clock runs from attachment, not from construction.
    mClock.Start();
    return true;
}

void TModalWindow::PostInit(TWindowStyle& style)
{
    FitToChildren();
    TWindow::PostInit(style);
}

void TModalWindow::AddTask(TTask* task)
{
    mTasks->Add(task);
}

void TModalWindow::ClearTasks()
{
    mTasks->DeleteAll();
}

void TModalWindow::UpdateTasks(int pass)
{
    mTasks->Update(pass);
}

void TModalWindow::SetFocusWindow(TWindow* window)
{
    // The choice is remembered even while the layer lacks focus; OnSetFocus hands the focus on
    // when the layer receives it.
    mFocusWindow = window;
    TWindowManager* manager = TWindowManager::Get();
    if (!manager || manager->GetFocus() != this)
        return;
    manager->SetFocusField(window);
    if (window)
        window->OnSetFocus(this);
}

void TModalWindow::SetOpaqueChild(TWindow* window, bool opaque)
{
    // The set makes repeated calls harmless, and the layer's flag stays on until the last opaque
    // child is taken out. With two such children, clearing one leaves the layer opaque.
    bool changed = opaque ? mOpaque.insert(window).second : mOpaque.erase(window) != 0;
    if (!changed)
        return;
    uint32_t flags = GetFlags();
    SetFlags(mOpaque.empty() ? flags & ~kWindowOpaque : flags | kWindowOpaque);
}

void TModalWindow::PressHotkeyButton(const TString& buttonName)
{
    TWindow* window = FindChild(buttonName, -1);
    // A missing child, a child that is no button and an absent click hook all end in the log line
    // below.
    if (window && IsButton(window) && gButtonHooks.click)
    {
        gButtonHooks.click(window);
        return;
    }
    WriteLog("ERROR: Hot key button not found. Button:'%s'", buttonName.CStr());
}

// Gives each combination one spelling, so registering and looking up agree: modifiers in the order
// shift, ctrl, alt, then the last character in upper case. "Control-Shift-a" becomes
// "shift-ctrl-A".
TString TModalWindow::NormalizeKeyName(const TString& name)
{
    TString lower = name;
    lower.ToLower();
    int length = lower.Length();
    TString result;
    // A leading "@" stands for any modifiers, so "@x" becomes "@X" and modifier names are not
    // looked for. A lone "@" is the key itself, hence the length test.
    if (length == 1 || lower.At(0) != '@')
    {
        if (Contains(lower, "shift-"))
            result += TString("shift-");
        if (Contains(lower, "ctrl-") || Contains(lower, "control-"))
            result += TString("ctrl-");
        if (Contains(lower, "alt-"))
            result += TString("alt-");
    }
    else
    {
        result = "@";
    }
    if (length > 0)
        result += static_cast<char>(std::toupper(static_cast<unsigned char>(lower.At(length - 1))));
    return result;
}

void TModalWindow::RegisterHotkey(const TString& keyName, const TString& buttonName)
{
    TString key = NormalizeKeyName(keyName);
    // An empty button name removes the hotkey.
    if (buttonName.Length() > 0)
        mHotkeys[key] = buttonName;
    else
        mHotkeys.erase(key);
}

TString TModalWindow::GetHotkey(const TString& keyName) const
{
    auto it = mHotkeys.find(NormalizeKeyName(keyName));
    return it == mHotkeys.end() ? TString() : it->second;
}

bool TModalWindow::OnKeyDown(char key, int modifiers)
{
    TString name;
    // Bit 1 is shift, 2 is ctrl and 4 is alt, so modifiers 3 with 'A' looks for "shift-ctrl-A"
    // first and then for "@A". An entry with exact modifiers thus wins over the "@" one.
    if (modifiers & 1)
        name += TString("shift-");
    if (modifiers & 2)
        name += TString("ctrl-");
    if (modifiers & 4)
        name += TString("alt-");
    name += key;
    auto it = mHotkeys.find(NormalizeKeyName(name));
    if (it == mHotkeys.end())
        it = mHotkeys.find(TString("@") + key);
    if (it == mHotkeys.end())
        return false;
    // The button may close this layer: keep the name.
    TString button = it->second;
    PressHotkeyButton(button);
    SetHotkeyPressed(true);
    return true;
}

bool TModalWindow::OnChar(char ch)
{
    TWindowManager* manager = TWindowManager::Get();
    TWindow* focus = manager ? manager->GetFocus() : nullptr;
    if (ch != 13 && ch != 27)
        return false;
    // Enter and Escape share this message: it is sent when there is no matching button or the
    // press hook declines, and deleted when the hook accepts. It goes to the focus window, or to
    // this layer when there is none.
    TMessage* message = new TMessage(kDefaultAction, TString());
    FindDefault buttons;
    VisitChildren(buttons, false);
    TWindow* button = ch == 13 ? buttons.mDefault : buttons.mCancel;
    if (button && gButtonHooks.press && gButtonHooks.press(button))
    {
        delete message;
        return true;
    }
    (focus ? focus : this)->DispatchMessage(message);
    return true;
}

bool TModalWindow::OnMessage(TMessage* message)
{
    if (message->mType != kCloseWindow)
        return false;
    // The name says which modal to pop; with an empty name nothing is popped, yet the message
    // still counts as handled.
    if (message->mName.Length() > 0)
    {
        if (TWindowManager* manager = TWindowManager::Get())
            manager->DoPopModal(message->mName);
    }
    return true;
}

void TModalWindow::OnSetFocus(TWindow* previous)
{
    if (!mFocusWindow)
        return;
    // The focus field is set first, so the child is already the manager's focus when its own
    // OnSetFocus runs.
    if (TWindowManager* manager = TWindowManager::Get())
        manager->SetFocusField(mFocusWindow);
    mFocusWindow->OnSetFocus(previous);
}

void TModalWindow::OnCovered(TWindow* above)
{
    if (mFocusWindow)
        mFocusWindow->OnCovered(above);
}

// ---------------------------------------------------------------------------
// TScreen

const TClassId TScreen::ClassId = &kScreenTag;

TScreen::TScreen() : mNeverFill(false), mColour(0, 0, 0, 0)
{
    SetName("_screen_");
    AddConstructorFlags(kWindowOpaque | kWindowStatic);
}

void TScreen::Draw()
{
    // The window manager draws this layer only when no opaque full-screen
    // layer above it covers the frame; the layers that are drawn over it may
    // leave parts of the frame bare (a credits text, a dialog without a
    // backdrop), and those parts must not keep the last frame's pixels. So
    // every frame that draws this layer starts from its colour.
    if (mNeverFill)
        return;
    TWindowHost& host = GetWindowHost();
    TRect viewport = host.GetViewport();
    // The rectangle starts at 0, 0 and takes only the viewport's size: a viewport from (100, 50)
    // to (900, 650) gives a fill of 800 by 600.
    host.FillRect(TRect(0, 0, viewport.right - viewport.left, viewport.bottom - viewport.top), mColour);
}

// ---------------------------------------------------------------------------
// FindDefault

bool FindDefault::Visit(TWindow* window)
{
    // Anything that is not a button is searched for nested buttons, with the results gathered in
    // this same visitor. Returning true lets the search go on to the siblings.
    if (!IsButton(window))
    {
        FindDefault& self = *this;
        window->VisitChildren(self, false);
        return true;
    }
    uint32_t flags = gButtonHooks.buttonFlags ? gButtonHooks.buttonFlags(window) : 0;
    // Hidden buttons are passed over. Among shown ones a later match replaces an earlier one,
    // until both kinds are found and the result asks the visit to stop.
    bool enabled = window->IsShown();
    if ((flags & kButtonDefault) && enabled)
        mDefault = window;
    if ((flags & kButtonCancel) && enabled)
        mCancel = window;
    return !(mDefault && mCancel);
}
