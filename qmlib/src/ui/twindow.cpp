/*
 * Keeps the window tree and carries events, messages and drawing through it. A platform event goes
 * to a window's handler first, then to windows behind it and to its parent, until one takes it or
 * a modal window ends the climb. Messages climb the same parent links, then try the modal layer's
 * focus window and end in the script queue. Drawing runs the other way, from a window down through
 * its children, back to front. Changes to position, size or visibility mark the window manager
 * dirty, and a window's update task runs on the clock of its modal layer.
 */
#include "ui/twindow.h"

#include "app/tplatform.h"
#include "app/tplatformevent.h"
#include "ui/tmessage.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowhost.h"
#include "ui/twindowmanager.h"
#include "ui/twindowspider.h"

#include <algorithm>

namespace
{

int gNextSerial = 0;
bool gHotkeyPressed = false;

void MarkDirty()
{
    // Windows may be changed while no manager exists; the call then does nothing.
    if (TWindowManager* manager = TWindowManager::Get())
        manager->SetDirty();
}

bool IsMouseEvent(int type)
{
    // The range test depends on the order of the event enumerators: those from kEventLeftDown to
    // kEventMouseMove count as mouse events, and hover is tested apart.
    return (type >= kEventLeftDown && type <= kEventMouseMove) || type == kEventMouseHover;
}

} // namespace

// ---------------------------------------------------------------------------
// TWindowAnim

TWindowAnim::TWindowAnim(TWindow* window, TClock* clock) : TAnimTask(clock), mWindow(window) {}

// The window may already hold a newer task, so its pointer is cleared only if it still names this
// one. Animate makes the same check.
TWindowAnim::~TWindowAnim()
{
    if (mWindow && mWindow->mAnimTask == this)
        mWindow->mAnimTask = nullptr;
}

// Returning false ends the task. That happens when the window has detached it or when Update
// answers false; mWindow is read again after Update because that call may have detached the task.
bool TWindowAnim::Animate()
{
    if (!mWindow)
        return false;
    if (mWindow->Update())
        return true;
    // The window may have dropped the task during its update.
    if (mWindow && mWindow->mAnimTask == this)
        mWindow->mAnimTask = nullptr;
    mWindow = nullptr;
    return false;
}

// ---------------------------------------------------------------------------
// TWindow

const TClassId TWindow::ClassId = reinterpret_cast<TClassId>(&TWindow::Create);

TWindow* TWindow::Create()
{
    return new TWindow;
}

TWindow::TWindow() : mParent(nullptr), mFlags(kWindowShown), mSerial(gNextSerial++), mAnimTask(nullptr) {}

TWindow::~TWindow()
{
    // The task can outlive the window, so its back pointer is cut before anything else is torn
    // down.
    if (mAnimTask)
    {
        mAnimTask->Detach();
        mAnimTask = nullptr;
    }
    TWindowManager* manager = TWindowManager::Get();
    if (manager)
        manager->SetDirty();
    if (TModalWindow* layer = GetModalParent())
        layer->SetOpaqueChild(this, false);
    // A child's destructor must not reach back into this list; its parent
    // link stays, so it still finds its modal layer.
    std::list<TWindow*> children;
    children.swap(mChildren);
    for (TWindow* child : children)
        delete child;
    if (manager)
        manager->OnWindowDestroyed(this);
    TMessage::ForgetTarget(this);
}

TString TWindow::GetIdText() const
{
    // The serial is shown in hex, padded with blanks to eight places: serial 26 becomes six blanks
    // and "1a".
    return TString::Format("%8x", static_cast<unsigned>(mSerial));
}

void TWindow::SetHotkeyPressed(bool on)
{
    gHotkeyPressed = on;
}

bool TWindow::IsHotkeyPressed()
{
    return gHotkeyPressed;
}

// A new child goes to the front of the list and so becomes the topmost; one already in the list
// keeps its place. If an activating add is refused by OnAttached, the child is unlinked but not
// deleted, so it remains the caller's to deal with.
bool TWindow::AddChild(TWindow* child, bool activate)
{
    if (std::find(mChildren.begin(), mChildren.end(), child) == mChildren.end())
    {
        mChildren.push_front(child);
        child->mParent = this;
    }
    if (!activate)
        return true;
    if (child->OnAttached())
        return true;
    mChildren.remove(child);
    child->mParent = nullptr;
    child->SetSize(child->GetWidth(), child->GetHeight());
    return false;
}

void TWindow::RemoveChild(TWindow* child)
{
    auto it = std::find(mChildren.begin(), mChildren.end(), child);
    if (it != mChildren.end())
    {
        mChildren.erase(it);
        MarkDirty();
    }
    // The layer is found through the child's parent links, so this must come before mParent is
    // cleared.
    if (TModalWindow* layer = child->GetModalParent())
        layer->SetOpaqueChild(child, false);
    child->mParent = nullptr;
}

void TWindow::MoveTo(int x, int y)
{
    mRect = TRect(x, y, x + GetWidth(), y + GetHeight());
    MarkDirty();
}

void TWindow::SetSize(int w, int h)
{
    mRect.right = mRect.left + w;
    mRect.bottom = mRect.top + h;
    MarkDirty();
    TModalWindow* layer = GetModalParent();
    if (!layer)
        return;
    // A window counts as opaque here only if it carries the flag and matches the base screen in
    // both width and height. Other sizes report false, so shrinking a window withdraws its earlier
    // claim.
    bool opaque = false;
    if (mFlags & kWindowOpaque)
    {
        TWindowManager* manager = TWindowManager::Get();
        TWindow* base = manager ? manager->GetBaseScreen() : nullptr;
        opaque = base && w == base->GetWidth() && h == base->GetHeight();
    }
    layer->SetOpaqueChild(this, opaque);
}

void TWindow::SetFlags(uint32_t flags)
{
    uint32_t old = mFlags;
    // With old flags 0x102, passing 0x800 gives 0x802: the low byte stays, the shown bit goes, and
    // the change in that bit marks the screen dirty.
    mFlags = (flags & 0xFF00u) | (old & 0xFFu);
    if ((old ^ mFlags) & kWindowShown)
        MarkDirty();
    TModalWindow* layer = GetModalParent();
    if (!layer)
        return;
    bool opaque =
        (mFlags & kWindowOpaque) && GetWidth() == layer->GetWidth() && GetHeight() == layer->GetHeight();
    layer->SetOpaqueChild(this, opaque);
}

// The modal window's own shown bit is tested before the walk stops there, so a hidden layer hides
// its contents, while windows above the layer have no say.
bool TWindow::IsShown() const
{
    for (const TWindow* w = this; w; w = w->mParent)
    {
        if (!(w->mFlags & kWindowShown))
            return false;
        if (w->mFlags & kWindowModal)
            return true;
    }
    return true;
}

// The search starts at the parent, so a modal window does not find itself. The nearest window with
// the modal flag ends it, even when that window is no TModalWindow and the answer is null. Once a
// layer has reached ~TWindow, its virtual IsKindOf is the base one, so children deleted there get
// null instead of a half-destroyed layer.
TModalWindow* TWindow::GetModalParent() const
{
    for (TWindow* w = mParent; w; w = w->mParent)
    {
        if (w->mFlags & kWindowModal)
            return w->IsKindOf(TModalWindow::ClassId) ? static_cast<TModalWindow*>(w) : nullptr;
    }
    return nullptr;
}

// Each rectangle is relative to its parent, so the ancestors' left and top are added up to the
// root. A window spanning x 10 to 30, in a parent at 100 under a root at 5, spans 115 to 135.
TRect TWindow::GetGlobalRect() const
{
    TRect r = mRect;
    for (const TWindow* w = mParent; w; w = w->mParent)
    {
        r.left += w->mRect.left;
        r.right += w->mRect.left;
        r.top += w->mRect.top;
        r.bottom += w->mRect.top;
    }
    return r;
}

TWindowPoint TWindow::ToParent(TWindowPoint p) const
{
    return TWindowPoint{p.x + mRect.left, p.y + mRect.top};
}

TWindowPoint TWindow::FromParent(TWindowPoint p) const
{
    return TWindowPoint{p.x - mRect.left, p.y - mRect.top};
}

TWindowPoint TWindow::LocalToScreen(TWindowPoint p) const
{
    TRect r = GetGlobalRect();
    return TWindowPoint{p.x + r.left, p.y + r.top};
}

TWindowPoint TWindow::ScreenToLocal(TWindowPoint p) const
{
    TRect r = GetGlobalRect();
    return TWindowPoint{p.x - r.left, p.y - r.top};
}

// The window itself is tested first, then its children depth first from the topmost. Depth 0 tests
// this window alone; a negative depth never counts down to 0 and so sets no limit.
TWindow* TWindow::FindChild(const TString& name, int depth)
{
    if (mName == name)
        return this;
    if (depth == 0)
        return nullptr;
    for (TWindow* child : mChildren)
    {
        if (TWindow* hit = child->FindChild(name, depth - 1))
            return hit;
    }
    return nullptr;
}

TWindow* TWindow::HitTest(TWindowPoint p, int depth)
{
    if (depth == 0)
        return nullptr;
    for (TWindow* child : mChildren)
    {
        // The first shown child under the point takes the search for good; children behind it are
        // not tried, even if the depth runs out inside it and the result is null.
        if (child->mRect.Contains(p.x, p.y) && child->IsShown())
            return child->HitTest(child->FromParent(p), depth - 1);
    }
    return this;
}

// A false answer from the visitor ends the walk. The front of the list is the topmost child, so
// fromBack starts with the lowest one.
void TWindow::VisitChildren(TWindowSpider& spider, bool fromBack)
{
    // The next element is taken before each visit, so the visitor may remove
    // the child it is given.
    if (fromBack)
    {
        for (auto it = mChildren.rbegin(); it != mChildren.rend();)
        {
            TWindow* child = *it++;
            if (!spider.Visit(child))
                return;
        }
        return;
    }
    for (auto it = mChildren.begin(); it != mChildren.end();)
    {
        TWindow* child = *it++;
        if (!spider.Visit(child))
            return;
    }
}

void TWindow::FitToChildren()
{
    // The search is seeded with the window's present size.
    GetLargest largest(GetWidth(), GetHeight());
    VisitChildren(largest, false);
    SetSize(largest.mRight, largest.mBottom);
}

void TWindow::ClearChildren()
{
    ChildrenDelete spider(this, TWindowManager::Get());
    VisitChildren(spider, false);
}

// Creates the task on first use and returns the same one afterwards. Without a modal layer there
// is no clock to run on, so the result is null and StartAnimation does nothing.
TWindowAnim* TWindow::GetAnimTask()
{
    if (mAnimTask)
        return mAnimTask;
    // An update task runs on the clock of the window's modal layer.
    TModalWindow* layer =
        IsKindOf(TModalWindow::ClassId) ? static_cast<TModalWindow*>(this) : GetModalParent();
    if (!layer)
        return nullptr;
    mAnimTask = new TWindowAnim(this, &layer->GetClock());
    layer->AddTask(mAnimTask);
    return mAnimTask;
}

void TWindow::StartAnimation(uint32_t delay, bool repeat, bool fromNow, bool catchUp)
{
    if (TWindowAnim* task = GetAnimTask())
        task->Schedule(delay, repeat, fromNow, catchUp);
}

void TWindow::StopAnimation()
{
    if (!mAnimTask)
        return;
    // The detached task ends by itself at its next run. Clearing the pointer lets a later
    // StartAnimation create a fresh task in the meantime.
    mAnimTask->Detach();
    mAnimTask = nullptr;
}

bool TWindow::HandleEvent(TPlatformEvent& event, bool focusDone)
{
    int type = event.type;
    TWindowPoint p{event.x, event.y};
    if ((type == kEventChar || type == kEventUnicodeChar) && gHotkeyPressed)
    {
        // The character of the key that pressed a hot key is not typed.
        gHotkeyPressed = false;
        return true;
    }
    bool handled = false;
    switch (type)
    {
    case kEventLeftDown:
        handled = OnMouseDown(p);
        break;
    case kEventMouseButton:
        handled = OnMouseButton(p, event.param);
        break;
    case kEventLeftUp:
        handled = OnMouseUp(p);
        break;
    case kEventMouseMove:
        handled = OnMouseMove(p);
        break;
    case kEventMouseHover:
        handled = OnMouseExit(p);
        break;
    case kEventKeyDown:
        handled = OnKeyDown(static_cast<char>(event.param), event.modifiers);
        break;
    case kEventKeyUp:
        handled = OnKeyUp(static_cast<char>(event.param));
        break;
    case kEventChar:
        handled = OnChar(static_cast<char>(event.param));
        break;
    case kEventUnicodeChar:
    {
        // The event fetch has already joined surrogate pairs: param is a code point.
        TString text = Utf8FromCodePoint(static_cast<uint32_t>(event.param));
        handled = OnUnicodeChar(text);
        // OnChar takes a single char, so only text of length one or less is offered to it; longer
        // text goes on unhandled.
        if (!handled && text.Length() <= 1)
            handled = OnChar(static_cast<char>(event.param));
        break;
    }
    default:
        break;
    }

    // Focus moves after the handler has run, whether or not it took the click, to the nearest
    // window from here upwards that accepts focus. focusDone travels with the event, so windows
    // that receive it later do not move the focus again.
    if (type == kEventLeftDown && !focusDone)
    {
        for (TWindow* w = this; w; w = w->mParent)
        {
            if (!(w->mFlags & kWindowTakesFocus))
                continue;
            if (TWindowManager* manager = TWindowManager::Get())
                manager->TakeFocus(w);
            focusDone = true;
            break;
        }
    }
    if (handled)
        return true;
    return HandleUnhandled(event, focusDone);
}

bool TWindow::HandleUnhandled(TPlatformEvent& event, bool focusDone)
{
    int type = event.type;
    // A modal window is where an event stops climbing. A left release or a key press is posted
    // from here as a kPressAnyKey message, "mouse:up" or "raw:" plus the key's character, unless
    // the "overlaymouse" setting is on. The event still counts as unhandled.
    if (mFlags & kWindowModal)
    {
        if (GetSettingBool("overlaymouse"))
            return false;
        TString name;
        if (type == kEventLeftUp)
            name = "mouse:up";
        else if (type == kEventKeyDown)
            name = TString("raw:") + static_cast<char>(event.param);
        if (name.Length() > 0)
        {
            if (TWindowManager* manager = TWindowManager::Get())
                manager->PostMessage(new TMessage(kPressAnyKey, name));
        }
        return false;
    }
    if (!mParent)
        return false;

    // The copy leaves the caller's event untouched while the coordinates change frame: a mouse
    // event at (5, 5) in a window placed at (20, 10) becomes (25, 15) in the parent.
    TPlatformEvent copy = event;
    bool mouse = IsMouseEvent(type);
    TWindowPoint p{copy.x, copy.y};
    if (mouse)
    {
        p = ToParent(p);
        copy.x = p.x;
        copy.y = p.y;
    }
    // Windows behind this one at the same point come first, then the parent.
    const std::list<TWindow*>& siblings = mParent->mChildren;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it != siblings.end())
    {
        // Entries after this one in the list lie behind it. The first window hit there takes over
        // the event and passes it on by the same rules, so this loop does not continue past it.
        for (++it; it != siblings.end(); ++it)
        {
            TWindow* sibling = *it;
            if (!sibling->mRect.Contains(p.x, p.y) || !sibling->IsShown())
                continue;
            TWindowPoint screen = mParent->LocalToScreen(p);
            TWindow* hit = sibling->HitTest(sibling->ScreenToLocal(screen), -1);
            if (!hit)
                break;
            if (mouse)
            {
                TWindowPoint local = hit->ScreenToLocal(screen);
                copy.x = local.x;
                copy.y = local.y;
            }
            return hit->HandleEvent(copy, focusDone);
        }
    }
    return mParent->HandleEvent(copy, focusDone);
}

// Takes ownership of the message: it is deleted once a window accepts it, and otherwise handed to
// the script queue, or deleted when there is no manager. Callers must not use it afterwards.
void TWindow::DispatchMessage(TMessage* message)
{
    TWindow* w = this;
    for (; w; w = w->mParent)
    {
        if (w->OnMessage(message))
        {
            delete message;
            return;
        }
        if (w->mFlags & kWindowModal)
            break;
    }
    // w is null here if the climb ran off the root without meeting a modal window, and the focus
    // window is then not asked.
    if (w && w->IsKindOf(TModalWindow::ClassId))
    {
        TWindow* focus = static_cast<TModalWindow*>(w)->GetFocusWindow();
        if (focus && focus->OnMessage(message->GetNativeMessage()))
        {
            delete message;
            return;
        }
    }
    if (TWindowManager* manager = TWindowManager::Get())
        manager->QueueScriptMessage(message, nullptr);
    else
        delete message;
}

// False means only that the window is hidden; one that is shown but lies wholly outside the
// viewport returns true without drawing itself or its children.
bool TWindow::DrawTree(int pass)
{
    if (!(mFlags & kWindowShown))
        return false;
    TWindowHost& host = GetWindowHost();
    TRect screen = GetGlobalRect();
    TRect clip;
    // The clip is cut to the host's current viewport, but the pushed viewport keeps the full
    // rectangle: for a window at x 80 to 130 in a viewport of 0 to 100, the clip is 80 to 100.
    clip.Intersect(screen, host.GetViewport());
    if (clip.left >= clip.right || clip.top >= clip.bottom)
        return true;
    host.PushViewport(screen);
    host.PushClipRect(clip);
    Draw();
    for (auto it = mChildren.rbegin(); it != mChildren.rend(); ++it)
    {
        // Modal children are left out because the window manager draws the layers.
        if (!((*it)->mFlags & kWindowModal))
            (*it)->DrawTree(pass);
    }
    // Runs after the children but before the pops, so it paints over them within this window's own
    // viewport and clip.
    PostDraw();
    host.PopViewport();
    host.PopClipRect();
    return true;
}
