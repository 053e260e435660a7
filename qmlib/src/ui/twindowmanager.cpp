#include "ui/twindowmanager.h"

#include "app/tplatform.h"
#include "app/tplatformevent.h"
#include "lua/lua.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowhost.h"
#include "ui/twindowscript.h"
#include "ui/txsellwindow.h"

#include <algorithm>

namespace
{

TWindowManager* gManager = nullptr;

constexpr uint32_t kForegroundInterval = 12;
constexpr uint32_t kBackgroundInterval = 200;
// While frames come out the same as the picture on screen, drawing backs off:
// the interval grows with the time the screen has been still (an eighth of
// it, so a slow animation's next picture is late by at most an eighth of its
// period) up to this. The game's tasks, sound and input keep their own pace.
constexpr uint32_t kStillInterval = 200;
constexpr uint32_t kStillBackOff = 8;
// On a still screen each frame is first run as a probe, which draws nothing
// and only tells whether the frame would be the picture on screen; only a
// changed frame is drawn. Still, a frame is really drawn at least this often,
// so that a change no drawing call shows (a texture changed in a way the
// probe cannot see) stays on screen no longer than this.
constexpr uint32_t kProbeLimit = 1000;
// Probes in a row that find a changed frame before probing stops (the screen
// is animating every frame: the probe would only add to the drawing).
constexpr int kProbeMissLimit = 2;

template <class List, class T> bool ListHas(const List& list, T* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

template <class List, class T> bool ListErase(List& list, T* item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

bool IsInside(const TWindow* window, const TWindow* ancestor)
{
    for (const TWindow* w = window; w; w = w->GetParent())
    {
        if (w == ancestor)
            return true;
    }
    return false;
}

// "SetTopModalOnly( on )": draw only the top layer.
int ScriptSetTopModalOnly(lua_State* L)
{
    auto* manager = static_cast<TWindowManager*>(lua_touserdata(L, lua_upvalueindex(1)));
    manager->SetTopModalOnly(lua_toboolean(L, 1) != 0);
    return 0;
}

} // namespace

// The platform task list's entry for the window script. The manager owns the
// script; the list owns only this entry, so shutdown deletes the script once.
class TWindowScriptTask : public TTask
{
public:
    TWindowScriptTask(TWindowManager* manager, TTask* script) : mManager(manager), mScript(script) {}
    ~TWindowScriptTask() override
    {
        if (mManager && mManager->mScriptTask == this)
            mManager->mScriptTask = nullptr;
    }
    bool IsDue(int pass) override { return mScript && mScript->IsDue(pass); }
    bool Run() override { return mScript && mScript->Run(); }
    void Forget()
    {
        mManager = nullptr;
        mScript = nullptr;
    }

private:
    TWindowManager* mManager;
    TTask* mScript;
};

TWindowManager::TWindowManager(TWindowHost* host)
    : mDrawingSuspended(false), mMouseSuspended(false), mHost(host ? host : new TWindowHost),
      mOwnsHost(host == nullptr), mBaseScreen(nullptr), mPopped(false), mLastFrame(0), mStill(false),
      mStillSince(0), mLastDrawn(0), mProbeMisses(0), mTopModalOnly(false),
      mDirty(true), mMouseOverChanged(false), mFocus(nullptr), mWindowScript(nullptr), mScriptTask(nullptr)
{
    gManager = this;
}

TWindowManager::~TWindowManager()
{
    while (!mStack.empty())
        PopModal();
    FlushClosedWindows();
    // A layer not reached through the stack (the base screen has no parent).
    for (TWindow* overlay : std::vector<TWindow*>(mOverlays))
        delete overlay;
    mOverlays.clear();
    // Closing layers posted their messages; nobody takes them now.
    while (!mQueue.empty())
    {
        TMessage* message = mQueue.front();
        mQueue.pop_front();
        delete message;
    }
    if (mScriptTask)
    {
        mScriptTask->Forget();
        TTask* entry = mScriptTask;
        mScriptTask = nullptr;
        mHost->RemovePlatformTask(entry);
        delete entry;
    }
    delete mWindowScript;
    mWindowScript = nullptr;
    if (gManager == this)
        gManager = nullptr;
    if (mOwnsHost)
        delete mHost;
}

TWindowManager* TWindowManager::Get()
{
    return gManager;
}

// ---------------------------------------------------------------------------
// The window script

void TWindowManager::SetWindowScript(TWindowScript* script)
{
    mWindowScript = script;
    if (!script)
        return;
    RegisterWindowType("XSellWindow", &TXSellWindow::Create);
    if (TModalWindow* top = GetTopModal())
        script->PushWindow(top);
    lua_State* L = script->GetState();
    lua_pushstring(L, "SetTopModalOnly");
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, ScriptSetTopModalOnly, 1);
    lua_settable(L, LUA_GLOBALSINDEX);
    mScriptTask = new TWindowScriptTask(this, script);
    mHost->AddPlatformTask(mScriptTask);
}

void TWindowManager::RegisterWindowType(const TString& typeName, TWindow* (*creator)())
{
    if (mWindowScript)
        mWindowScript->DefineWindowType(typeName, creator);
}

void TWindowManager::RunWindowScript(TWindow* parent, const TString& file)
{
    if (!mWindowScript)
        return;
    mWindowScript->PushWindow(parent);
    mWindowScript->DoLuaFile(file);
    mWindowScript->PopWindow();
}

void TWindowManager::RunWindowString(TWindow* parent, const TString& text)
{
    if (!mWindowScript)
        return;
    mWindowScript->PushWindow(parent);
    mWindowScript->DoLuaString(text.CStr(), -1, 0);
    mWindowScript->PopWindow();
}

bool TWindowManager::SetTranslateLabels(bool on)
{
    if (!mWindowScript)
        return false;
    bool previous = mWindowScript->GetTranslateLabels();
    mWindowScript->SetTranslateLabels(on);
    return previous;
}

// ---------------------------------------------------------------------------
// Layers

void TWindowManager::SetBaseScreen(TScreen* screen)
{
    mBaseScreen = screen;
    PushModal(screen);
    TRect viewport = mHost->GetViewport();
    screen->SetSize(viewport.right - viewport.left, viewport.bottom - viewport.top);
    screen->OnAttached();
}

void TWindowManager::TakeFocus(TWindow* window)
{
    TWindow* previous = mFocus;
    mFocus = window;
    if (window)
        window->OnSetFocus(previous);
}

void TWindowManager::PushModal(TModalWindow* layer)
{
    if (!layer)
        return;
    if (!mMouseOver.empty())
    {
        std::vector<TWindow*> left;
        left.swap(mMouseOver);
        mMouseOverChanged = true;
        for (TWindow* window : left)
            window->OnMouseLeave();
    }
    if (TModalWindow* previous = GetTopModal())
    {
        previous->AddChild(layer, false);
        previous->GetClock().Pause();
        previous->OnCovered(layer);
    }
    mStack.push_back(layer);
    TakeFocus(layer);
    if (mWindowScript)
        mWindowScript->SetModalRoot(layer);
    layer->OnAttached();
    if (layer->GetWidth() == 0 && layer->GetParent())
        layer->SetSize(layer->GetParent()->GetWidth(), layer->GetParent()->GetHeight());
    mDirty = true;
}

void TWindowManager::PopModal()
{
    if (mStack.empty())
        return;
    TModalWindow* layer = mStack.back();
    if (TWindow* parent = layer->GetParent())
        parent->RemoveChild(layer);
    AddClosedWindow(layer);
    mStack.pop_back();
    layer->ClearTasks();
    if (TModalWindow* top = GetTopModal())
    {
        if (mWindowScript)
            mWindowScript->SetModalRoot(top);
        TakeFocus(top);
    }
    else if (mWindowScript)
    {
        mWindowScript->SetModalRoot(nullptr);
    }
    TModalPoppedSpider popped;
    layer->VisitChildren(popped, false);
    mDirty = true;
    mPopped = true;
}

void TWindowManager::DoPopModal(const TString& key)
{
    bool found = false;
    for (TWindow* w = GetTopModal(); w; w = w->GetParent())
    {
        if (w->GetName() == key || w->GetIdText() == key)
        {
            found = true;
            break;
        }
    }
    while (found && !mStack.empty())
    {
        TModalWindow* layer = mStack.back();
        bool last = layer->GetName() == key || layer->GetIdText() == key;
        PopModal();
        if (last)
            break;
    }
    if (TModalWindow* top = GetTopModal())
        top->GetClock().Start();
}

// ---------------------------------------------------------------------------
// Messages

void TWindowManager::PostMessage(TMessage* message)
{
    mQueue.push_back(message);
}

void TWindowManager::ProcessMessages()
{
    while (!mQueue.empty())
    {
        TMessage* message = mQueue.front();
        mQueue.pop_front();
        DeliverMessage(message);
    }
}

void TWindowManager::DeliverMessage(TMessage* message)
{
    if (message->mType == kQuitNow)
    {
        delete message;
        mHost->Quit(0);
        return;
    }
    if (message->IsTargetGone())
    {
        // A script posted a message it kept again, after its target went.
        delete message;
        return;
    }
    TWindow* target = message->mTarget;
    if (!target)
        target = mFocus ? mFocus : GetTopModal();
    if (target)
        target->DispatchMessage(message);
    else
        delete message;
}

void TWindowManager::QueueScriptMessage(TMessage* message, TLuaFunction* handler)
{
    if (mWindowScript)
        mWindowScript->DeliverMessage(message, handler);
    else
        delete message;
}

// ---------------------------------------------------------------------------
// Window lists

void TWindowManager::AddOverlay(TWindow* window)
{
    mOverlays.insert(mOverlays.begin(), window);
    mDirty = true;
}

bool TWindowManager::RemoveOverlay(TWindow* window)
{
    bool was = ListErase(mOverlays, window);
    if (was)
        mDirty = true;
    return was;
}

void TWindowManager::AddMouseOver(TWindow* window)
{
    if (!ListHas(mMouseOver, window))
        mMouseOver.insert(mMouseOver.begin(), window);
}

void TWindowManager::RemoveMouseOver(TWindow* window)
{
    ListErase(mMouseOver, window);
    mMouseOverChanged = true;
}

bool TWindowManager::IsMouseOver(TWindow* window) const
{
    return ListHas(mMouseOver, window);
}

void TWindowManager::AddClosedWindow(TWindow* window)
{
    mClosed.push_back(window);
    // Messages for the closed window take the default route.
    for (TMessage* message : mQueue)
    {
        if (message->mTarget && IsInside(message->mTarget, window))
            message->mTarget = nullptr;
    }
    if (ListErase(mMouseOver, window))
        mMouseOverChanged = true;
}

void TWindowManager::FlushClosedWindows()
{
    if (mClosed.empty())
        return;
    // A deleted window's destructor takes its descendants off the list.
    while (!mClosed.empty())
    {
        TWindow* window = mClosed.front();
        mClosed.pop_front();
        delete window;
    }
    mDirty = true;
}

void TWindowManager::OnWindowDestroyed(TWindow* window)
{
    if (mFocus == window)
        mFocus = nullptr;
    if (ListErase(mMouseOver, window))
        mMouseOverChanged = true;
    for (auto it = mStack.rbegin(); it != mStack.rend(); ++it)
    {
        if ((*it)->GetFocusWindow() == window)
            (*it)->SetFocusWindow(nullptr);
    }
    // Whatever is deleted outside the closed list must not stay on any list.
    ListErase(mStack, window);
    ListErase(mClosed, window);
    ListErase(mOverlays, window);
    if (mBaseScreen == window)
        mBaseScreen = nullptr;
    for (TMessage* message : mQueue)
    {
        if (message->mTarget == window)
            message->mTarget = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Events

void TWindowManager::PostPressAnyKey(const char* name)
{
    PostMessage(new TMessage(kPressAnyKey, name));
}

// Each window on the mouse-over list (front first) that the point left gets
// OnMouseLeave; with an event, the others get the event. The walk survives
// windows leaving the list and stops when the top layer changes.
bool TWindowManager::LeaveMouseOver(TModalWindow* top, bool onlyOutside, const TPlatformEvent* event)
{
    std::vector<TWindow*> walk(mMouseOver);
    int mode = mHost->GetMouseMode();
    for (TWindow* window : walk)
    {
        if (!ListHas(mMouseOver, window))
            continue;
        TRect rect = window->GetGlobalRect();
        bool outside = !onlyOutside || (event && !rect.Contains(event->x, event->y) && mode == 0);
        if (outside)
        {
            window->OnMouseLeave();
            if (GetTopModal() != top)
                return false;
            if (!ListHas(mMouseOver, window))
                continue;
        }
        if (!event)
            continue;
        TPlatformEvent local = *event;
        if (!(event->type == kEventMouseMove && mode != 0))
        {
            local.x -= rect.left;
            local.y -= rect.top;
        }
        window->HandleEvent(local, false);
        if (GetTopModal() != top)
            return false;
    }
    return true;
}

// The deepest window of root under the event's screen point gets the event in
// its own coordinates; true when it took it.
static bool HandleAt(TWindow* root, const TPlatformEvent& event)
{
    TWindowPoint screen{event.x, event.y};
    TWindow* hit = root->HitTest(root->ScreenToLocal(screen), -1);
    if (!hit)
        return false;
    TPlatformEvent local = event;
    TWindowPoint p = hit->ScreenToLocal(screen);
    local.x = p.x;
    local.y = p.y;
    return hit->HandleEvent(local, false);
}

void TWindowManager::RouteMouse(TPlatformEvent& event)
{
    TModalWindow* top = GetTopModal();
    if (!mMouseOver.empty())
    {
        LeaveMouseOver(top, true, &event);
        return;
    }
    if (event.type == kEventMouseMove && mHost->GetMouseMode() == 1)
        return;
    bool overlayMouse = GetSettingBool("overlaymouse");
    if (overlayMouse)
    {
        for (TWindow* overlay : std::vector<TWindow*>(mOverlays))
        {
            if (ListHas(mOverlays, overlay) && HandleAt(overlay, event))
                return;
        }
    }
    if (!HandleAt(top, event) && overlayMouse && event.type == kEventLeftUp)
        PostPressAnyKey("mouse:up");
}

int TWindowManager::HandleEvent(TPlatformEvent& event)
{
    if (event.type == kEventNone)
        return 0;
    // A close request wakes a script waiting for a message. A script that is
    // not waiting is left alone: resuming it would start whatever value lies
    // on its stack.
    if (event.type == kEventClose && mWindowScript && mWindowScript->IsYielded())
        mWindowScript->Resume(0);
    FlushClosedWindows();
    if (mStack.empty())
        return 0;
    // Input and window events bring the full frame rate back at once: their
    // answer shows in the next frame. A hover (the mouse resting, which it
    // tells again and again) moves nothing: the next frame comes at once but
    // is probed like any other, and the still screen's back-off goes on.
    if (event.type == kEventMouseHover)
        mFrameDueNow = true;
    else if (event.type != kEventIdle)
        mStill = false;
    TModalWindow* top = GetTopModal();
    switch (event.type)
    {
    case kEventIdle:
        top->UpdateTasks(0);
        ProcessMessages();
        Draw();
        ProcessMessages();
        break;
    case kEventPaint:
        mDirty = true;
        ProcessMessages();
        Draw();
        ProcessMessages();
        break;
    case kEventActivate:
        break;
    case kEventKeyDown:
    case kEventKeyUp:
    case kEventChar:
    case kEventUnicodeChar:
        (mFocus ? mFocus : top)->HandleEvent(event, false);
        ProcessMessages();
        break;
    case kEventMouseLeave:
        if (!mMouseOver.empty())
            LeaveMouseOver(top, false, nullptr);
        ProcessMessages();
        break;
    case kEventLeftDown:
    case kEventMouseButton:
    case kEventLeftUp:
    case kEventMouseMove:
    case kEventMouseHover:
        mMousePoint.x = event.x;
        mMousePoint.y = event.y;
        RouteMouse(event);
        ProcessMessages();
        break;
    default:
        ProcessMessages();
        // The layer may have been popped while the messages were delivered.
        if (TModalWindow* now = GetTopModal())
            now->HandleEvent(event, false);
        break;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Drawing

uint32_t TWindowManager::FrameInterval(uint32_t now)
{
    // A window in the background draws rarely.
    uint32_t interval =
        mHost->IsForeground() || mHost->IsHosted() ? kForegroundInterval : kBackgroundInterval;
    if (mStill)
        interval = std::max(interval, std::min(kStillInterval, (now - mStillSince) / kStillBackOff));
    return interval;
}

void TWindowManager::Draw()
{
    mPopped = false;
    if (mDrawingSuspended || !mDirty)
        return;
    // The loop asks about once a millisecond: the cheapest answer first. No
    // interval is shorter than the foreground one.
    uint32_t now = mHost->GetTime();
    if (!mFrameDueNow && static_cast<int32_t>(now - mLastFrame) < static_cast<int32_t>(kForegroundInterval))
        return;
    if (!mHost->IsFrameReady())
        return;
    if (!mFrameDueNow && static_cast<int32_t>(now - mLastFrame) < static_cast<int32_t>(FrameInterval(now)))
        return;
    mFrameDueNow = false;
    mLastFrame = now;
    TModalWindow* top = GetTopModal();
    if (!top)
        return;
    if (mHost->IsFrameReady())
    {
        mHost->UpdatePlatformTasks(1);
        // A draw-time task may have popped the layer.
        top = GetTopModal();
        if (!top)
            return;
        top->UpdateTasks(1);
    }
    const bool probed = mStill && now - mLastDrawn < kProbeLimit;
    if (probed && ProbeShowsTheScreen())
    {
        // Nothing to show: the picture on screen is this frame already.
        mDirty = false;
        mProbeMisses = 0;
        return;
    }
    // A failed start keeps the frame due.
    if (!mHost->BeginDraw())
        return;
    mDirty = false;
    DrawEverything();
    mHost->EndDraw();
    mLastDrawn = now;
    if (!mHost->IsFrameUnchanged())
    {
        // A change found by a probe keeps probing (the next change may be as
        // far off), with the back-off started again; a screen changing all
        // over frame after frame is drawn straight away. A change the probe
        // let be drawn in part does not count: the probe paid for itself.
        mProbeMisses = probed ? mProbeMisses + (mHost->WasFramePartial() ? 0 : 1) : 0;
        mStill = probed && mProbeMisses < kProbeMissLimit;
        if (!mStill)
            mProbeMisses = 0;
        mStillSince = now;
    }
    else
    {
        mProbeMisses = 0;
        if (!mStill)
        {
            mStill = true;
            mStillSince = now;
        }
    }
}

void TWindowManager::DrawEverything()
{
    DrawLayers();
    for (TWindow* overlay : std::vector<TWindow*>(mOverlays))
    {
        if (ListHas(mOverlays, overlay))
            overlay->DrawTree(0);
    }
}

bool TWindowManager::ProbeShowsTheScreen()
{
    const uint64_t shown = mHost->GetShownSignature();
    if (shown == 0 || !mHost->BeginProbe())
        return false;
    DrawEverything();
    const uint64_t signature = mHost->EndProbe();
    // A layer popped while probing: the real frame draws what is left.
    mPopped = false;
    return signature != 0 && signature == shown;
}

void TWindowManager::DrawLayers()
{
    if (mPopped || mStack.empty() || !mHost->IsDisplayReady())
        return;
    if (mTopModalOnly)
    {
        GetTopModal()->DrawTree(0);
        return;
    }
    // Layers under the topmost opaque full-screen layer are covered.
    size_t start = 0;
    int fullWidth = mBaseScreen ? mBaseScreen->GetWidth() : -1;
    int fullHeight = mBaseScreen ? mBaseScreen->GetHeight() : -1;
    for (size_t i = mStack.size(); i-- > 0;)
    {
        TModalWindow* layer = mStack[i];
        if ((layer->GetFlags() & kWindowOpaque) && layer->GetWidth() == fullWidth &&
            layer->GetHeight() == fullHeight)
        {
            start = i;
            break;
        }
    }
    for (size_t i = start; i < mStack.size(); ++i)
    {
        if (!mHost->IsDisplayReady())
            break;
        mStack[i]->DrawTree(0);
        if (mPopped)
            break;
    }
}
