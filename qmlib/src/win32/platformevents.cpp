// The platform's event source: pending-event flags first, in their order of
// priority, then one queued message turned into an engine event, else idle.
#include "win32/tplatformwin32.h"

#include "compat/window/winmessages.h"
#include "app/enginecmdline.h"
#include "base/log.h"
#include "app/tgamestate.h"
#include "app/tplatform.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"
#include "win32/displaylink.h"
#include "sound/tsoundmanager.h"

#include <chrono>
#include <cstdint>
#include <thread>

namespace
{

// True until the first GetEvent call, which clears it before doing anything else with it, so the
// announcement to the host happens once per process.
bool gFirstGetEvent = true;
// First half of a UTF-16 pair, kept between two WM_CHAR messages because each message carries one
// 16-bit unit; 0 means no half is waiting.
uint32_t gHighSurrogate = 0;
// Set when WM_WINDOWPOSCHANGED finds the window out of sight, so that a later ordinary move or
// resize of a visible window is not taken for a return to the screen.
bool gWasHidden = false;

TPlatformWin32* PlatformOf(HWND window)
{
    // The window's extra bytes at offset 0 hold the facade pointer, so the window class has to
    // reserve room for it.
    auto* facade = reinterpret_cast<TPlatform*>(GetWindowLongPtrA(window, 0));
    return PlatformObjectOf(facade);
}

bool DisplayValid()
{
    return displaylink::IsDeviceValid();
}

bool DisplayFullscreen()
{
    return displaylink::IsFullscreen();
}

// Positions are the display handler's, in game pixels; before a display exists
// the message's own client position stands in.
LPARAM gMessagePosition = 0;

POINT MousePosition()
{
    if (displaylink::Exists())
        return displaylink::GetMousePosition();
    return POINT{GET_X_LPARAM(gMessagePosition), GET_Y_LPARAM(gMessagePosition)};
}

int MouseModifiers(WPARAM wParam)
{
    // Read from the message's own flags, so the modifiers are those held when the button or wheel
    // moved, even if the message waited in the queue.
    int mods = 0;
    if (wParam & MK_CONTROL)
        mods |= kModCtrl;
    if (wParam & MK_SHIFT)
        mods |= kModShift;
    return mods;
}

bool KeyDown(int vk)
{
    // The high bit means held down. GetKeyState follows the messages already taken from the queue,
    // so the answer matches the key message being translated.
    return (GetKeyState(vk) & 0x8000) != 0;
}

// The exit code PostQuitMessage was given: not 0 when the game ends for a
// failure.
int QuitCode(const MSG& quit)
{
    return static_cast<int>(quit.wParam);
}

} // namespace

void TPlatformWin32::MakeEvent(TPlatformEvent* event, int type, int x, int y, int param, int modifiers)
{
    // Coordinates are cut to 16 bits signed: -5 survives, but 40000 would come out as -25536.
    // Larger values belong in param, which is passed whole.
    event->type = type;
    event->x = static_cast<int16_t>(x);
    event->y = static_cast<int16_t>(y);
    event->param = param;
    event->modifiers = modifiers;
}

int TPlatformWin32::MapKeyCode(int vk)
{
    // Navigation keys get negative codes so they cannot collide with characters, and punctuation
    // gets the ASCII code of its unshifted US key, except that VK_OEM_PLUS gives 43, the same as
    // the keypad plus. Shift is not looked at here. Keypad 5 (VK_NUMPAD5) gives '0' + 5 = 53, and
    // a letter falls through unchanged, A as 65.
    switch (vk)
    {
    case VK_UP:
        return -128;
    case VK_DOWN:
        return -127;
    case VK_LEFT:
        return -126;
    case VK_RIGHT:
        return -125;
    case VK_INSERT:
        return -124;
    case VK_PRIOR:
        return -123;
    case VK_NEXT:
        return -122;
    case VK_DELETE:
        return -1;
    case VK_MULTIPLY:
        return 42;
    case VK_ADD:
        return 43;
    case VK_SEPARATOR:
        return 10;
    case VK_SUBTRACT:
        return 45;
    case VK_DECIMAL:
        return 46;
    case VK_DIVIDE:
        return 47;
    case VK_OEM_1:
        return 59;
    case VK_OEM_PLUS:
        return 43;
    case VK_OEM_COMMA:
        return 44;
    case VK_OEM_MINUS:
        return 45;
    case VK_OEM_PERIOD:
        return 46;
    case VK_OEM_2:
        return 47;
    case VK_OEM_3:
        return 96;
    case VK_OEM_4:
        return 91;
    case VK_OEM_5:
        return 92;
    case VK_OEM_6:
        return 93;
    case VK_OEM_7:
        return 39;
    default:
        if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
            return '0' + (vk - VK_NUMPAD0);
        return vk;
    }
}

bool TPlatformWin32::HostWindowGone()
{
    // A hosted game is a child of its host's window, whatever the hosting mode,
    // and a window goes with its parent: once the host's window (or ours inside
    // it, which the host or another program may also destroy alone) is gone the
    // game has nowhere left to run. The host window itself marks the hosting, so
    // nothing else is looked up: this runs every millisecond.
    return mExternalWindowParent && (!IsWindow(mExternalWindowParent) || (mWindow && !IsWindow(mWindow)));
}

// Delivers one event per call. Each pending flag is cleared just before its event is returned, so
// the flags further down wait for later calls. The flags come mostly from PlatformWindowProc,
// which runs while messages are fetched and dispatched here, so what a dispatched message causes
// is often reported one call later.
void TPlatformWin32::GetEvent(TPlatformEvent* event)
{
    MakeEvent(event, kEventNone, 0, 0, 0, 0);

    // 1. The host window is gone.
    if (HostWindowGone())
    {
        MakeEvent(event, kEventQuit, 0, 0, 0, 0);
        return;
    }

    // 2. The first fetch announces the game to the host.
    if (gFirstGetEvent)
    {
        gFirstGetEvent = false;
        if (TGameState* state = TGameState::Get())
            state->SetState("loadbroadcast", 0);
        // Holds the calling thread for half a second between the two announcements. The state
        // object is asked for again afterwards instead of being kept across the wait.
        Sleep(500);
        if (TGameState* state = TGameState::Get())
            state->SetState("sessionready", 0);
    }

    // 3. The host holds the game paused: the engine clock skips the pause.
    // Each wake handles every message waiting before it asks again: one a wake
    // would let a flood of messages hold back the command that ends the pause.
    TGameState* state = TGameState::Get();
    // Messages in this loop are dispatched but not translated, so keys and clicks made during the
    // pause never become engine events. Flags the window procedure sets meanwhile are kept and
    // reported once the loop ends.
    while (state && state->QueryPaused())
    {
        // The host that paused the game may go away without a word: a game
        // waiting for it would then run on without a window until killed.
        if (HostWindowGone())
        {
            MakeEvent(event, kEventQuit, 0, 0, 0, 0);
            return;
        }
        // Gives up the processor between rounds; without it the pause would spin a core at full
        // load.
        Sleep(1);
        MSG msg;
        while (mUnicode ? PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)
                        : PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            // PeekMessage has already removed WM_QUIT from the queue, so it must be turned into
            // the quit event here or the request to end would be lost.
            if (msg.message == WM_QUIT)
            {
                MakeEvent(event, kEventQuit, 0, 0, QuitCode(msg), 0);
                return;
            }
            TranslateMessage(&msg);
            mUnicode ? DispatchMessageW(&msg) : DispatchMessageA(&msg);
        }
    }

    // A later instance asked us to come to the front.
    if (TakeRaiseRequests() > 0 && mWindow)
    {
        SetForegroundWindow(mWindow);
        ShowWindow(mWindow, SW_SHOWNORMAL);
    }

    bool display = displaylink::Exists();
    bool valid = DisplayValid();

    // Reported ahead of the display checks, so the game hears of an activation change even while
    // the device is lost.
    if (mActivationChanged)
    {
        mActivationChanged = false;
        if (!mActive)
            displaylink::ResetWorkingCount();
        MakeEvent(event, kEventActivate, 0, 0, mActive ? 1 : 0, 0);
        return;
    }
    // While the device stays lost, an active window returns at the restore step below and never
    // reaches the general queue read. Quit is therefore looked for on its own; the filter leaves
    // the other messages queued.
    if (display && !valid)
    {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        {
            MakeEvent(event, kEventQuit, 0, 0, QuitCode(msg), 0);
            return;
        }
    }
    // Restoring is tried once per call and only for a window that is active and not minimized. The
    // empty event lets the caller come back and try again.
    if (!mMinimized && mActive && display && !valid)
    {
        displaylink::Restore();
        MakeEvent(event, kEventNone, 0, 0, 0, 0);
        return;
    }
    if (mRenderTargetDropped)
    {
        mRenderTargetDropped = false;
        MakeEvent(event, kEventRenderTargetsDropped, 0, 0, 0, 0);
        return;
    }
    if (mPaintPending)
    {
        mPaintPending = false;
        // An active window with a lost device has already returned above, so this restore serves a
        // visible but inactive window that has to be repainted.
        if (display && !DisplayValid() && !mMinimized)
            displaylink::Restore();
        MakeEvent(event, kEventPaint, 0, 0, 0, 0);
        return;
    }
    // OnActivateApp also forces OnActivate, so one switch of application can produce two
    // kEventActivate events in successive calls: first with mActive, then with mAppActive.
    if (mAppActivationChanged)
    {
        mAppActivationChanged = false;
        MakeEvent(event, kEventActivate, 0, 0, mAppActive ? 1 : 0, 0);
        return;
    }
    if (mCloseRequested)
    {
        // A running movie is aborted before the game receives the close event.
        mCloseRequested = false;
        if (mWindowManager && mWindowManager->GetWindowScript())
            mWindowManager->GetWindowScript()->AbortMovie();
        MakeEvent(event, kEventClose, 0, 0, 0, 0);
        return;
    }
    if (mMouseLeft)
    {
        mMouseLeft = false;
        POINT p = MousePosition();
        MakeEvent(event, kEventMouseLeave, p.x, p.y, 0, 0);
        return;
    }

    // 12. One queued message.
    MSG msg;
    BOOL got = mUnicode ? PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)
                        : PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    if (got)
    {
        // Translated before it is dispatched, so the event is built from the state the window
        // procedure has not yet changed. A message that only sets a flag, such as WM_MOUSELEAVE,
        // yields kEventNone now and its event on the next call.
        TranslateQueuedMessage(msg, event);
        bool hostedRightButton =
            mActiveX && msg.hwnd == mWindow && (msg.message == WM_RBUTTONDOWN || msg.message == WM_RBUTTONUP);
        // The default procedure answers a right-button release with WM_CONTEXTMENU, which a child
        // window passes to its parent. Withholding the message keeps the host's menu from opening,
        // while the game still gets its button event.
        if (!hostedRightButton)
        {
            TranslateMessage(&msg);
            mUnicode ? DispatchMessageW(&msg) : DispatchMessageA(&msg);
        }
        // Mouse buttons are the movie's while it takes the mouse.
        if (mWindowManager && mWindowManager->mMouseSuspended &&
            (event->type == kEventLeftDown || event->type == kEventLeftUp ||
             event->type == kEventMouseButton))
            MakeEvent(event, kEventNone, 0, 0, 0, 0);
        return;
    }

    // 13. Idle.
    if (DisplayFullscreen() && mActive && !mActivationChanged)
        EnsureTopmost();
    // Sound and tasks are advanced only on calls that find the queue empty and no flag pending; a
    // steady stream of messages delays them.
    if (mSoundManager)
        mSoundManager->Update();
    mTasks.Update(0);
    MakeEvent(event, kEventIdle, 0, 0, 0, 0);
    // A wait on no handles and no input classes.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, 0);
}

// Tells whether a click belongs to the one that activated the window. With activation at time
// 1000, a press at 1100 and a release at 1250 are both swallowed, while a release at 1400 is
// delivered because the limit is strict. A release ends the matter whatever the time; presses and
// wheel turns leave the flag set.
bool TPlatformWin32::ActivationClickSwallows(bool release)
{
    if (!mActivationClick)
        return false;
    bool swallow = GetTime() - mActivationClickTime < 400;
    if (release)
        mActivationClick = false;
    return swallow;
}

void TPlatformWin32::TranslateQueuedMessage(const MSG& msg, TPlatformEvent* event)
{
    MakeEvent(event, kEventNone, 0, 0, 0, 0);
    // Stored for every message, since MousePosition falls back on it until a display exists.
    gMessagePosition = msg.lParam;
    POINT p;
    switch (msg.message)
    {
    case WM_QUIT:
        MakeEvent(event, kEventQuit, 0, 0, QuitCode(msg), 0);
        break;
    case WM_PAINT:
        MakeEvent(event, kEventPaint, 0, 0, 0, 0);
        // Forgetting the hover request makes the next mouse move ask for a new one.
        mHoverTracking = false;
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    {
        int vk = LOWORD(msg.wParam);
        // The KF_ flags are defined for the high word of lParam, hence the shift by 16.
        bool alt = (msg.lParam & (KF_ALTDOWN << 16)) != 0;
        int mods = 0;
        if (KeyDown(VK_CONTROL))
            mods |= kModCtrl;
        if (KeyDown(VK_SHIFT))
            mods |= kModShift;
        if (msg.lParam & (KF_EXTENDED << 16))
            mods |= kModExtended;
        // WM_SYSKEYDOWN also arrives without Alt, for F10 or when no window has the keyboard
        // focus; such keys are treated as ordinary ones.
        if (msg.message == WM_KEYDOWN || !alt)
        {
            // Insert is reported only with Shift and without Ctrl. The extended bit is masked out
            // of the test because the separate Insert key sets it and the keypad one does not.
            if (vk == VK_INSERT && (mods & ~kModExtended) != kModShift)
                break;
            MakeEvent(event, kEventKeyDown, 0, 0, MapKeyCode(vk), mods);
            break;
        }
        if (vk == VK_RETURN)
        {
            // Under a host Alt+Enter does nothing unless "-pq=" is given. The event carries the
            // mode the display is in after the switch, not the one asked for.
            if (!mActiveX || FindOption(GetPlatformCommandLine(), "-pq="))
            {
                SetFullscreen(!IsFullscreen());
                MakeEvent(event, kEventFullscreenToggle, 0, 0, DisplayFullscreen() ? 1 : 0, 0);
            }
            break;
        }
        if (vk == VK_F1)
        {
            displaylink::ToggleDebugOverlay();
            break;
        }
        // Alt combinations carry the raw virtual key: Alt+Left arrives as 37, whereas Left alone
        // is -126. Handlers must look at kModAlt before reading the code.
        MakeEvent(event, kEventKeyDown, 0, 0, vk, mods | kModAlt);
        break;
    }
    case WM_KEYUP:
        MakeEvent(event, kEventKeyUp, 0, 0, MapKeyCode(LOWORD(msg.wParam)), 0);
        break;
    case WM_CHAR:
    {
        uint32_t code = static_cast<uint32_t>(msg.wParam);
        // An ANSI window delivers code-page characters, so they go out under a different event
        // type from the Unicode ones.
        if (!mUnicode)
        {
            MakeEvent(event, kEventChar, 0, 0, static_cast<int>(code), 0);
            break;
        }
        if (code >= 0xD800 && code <= 0xDBFF)
        {
            gHighSurrogate = code;
            break;
        }
        if (code >= 0xDC00 && code <= 0xDFFF)
        {
            // A second half without a first is dropped.
            if (gHighSurrogate)
            {
                // The constant removes both surrogate bases and adds 0x10000 in one step. For D83D
                // DE00: 0xD83D << 10 is 0x360F400, plus 0xDE00 is 0x361D200, minus 0x35FDC00 is
                // 0x1F600.
                MakeEvent(event, kEventUnicodeChar, 0, 0,
                          static_cast<int>((gHighSurrogate << 10) + code - 0x35FDC00), 0);
                gHighSurrogate = 0;
            }
            break;
        }
        MakeEvent(event, kEventUnicodeChar, 0, 0, static_cast<int>(code), 0);
        break;
    }
    case WM_MOUSEMOVE:
    {
        p = MousePosition();
        MakeEvent(event, kEventMouseMove, p.x, p.y, 0, 0);
        // A tracking request is used up by the message it produces. The flag records whether the
        // request succeeded, so a failed one is tried again on the next move.
        if (!mHoverTracking)
        {
            TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_HOVER, mWindow, HOVER_DEFAULT};
            mHoverTracking = TrackMouseEvent(&t) != 0;
        }
        if (!mLeaveTracking)
        {
            TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, mWindow, 0};
            mLeaveTracking = TrackMouseEvent(&t) != 0;
        }
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    {
        if (ActivationClickSwallows(false))
            break;
        // A child window does not get the keyboard focus from a click by itself, so a hosted game
        // takes it here.
        if (mExternalWindowParent)
            SetFocus(mWindow);
        // With the mouse captured, the release reaches this window even if the pointer has left
        // it.
        SetCapture(mWindow);
        p = MousePosition();
        if (msg.message == WM_LBUTTONDOWN)
            MakeEvent(event, kEventLeftDown, p.x, p.y, 0, MouseModifiers(msg.wParam));
        else if (msg.message == WM_RBUTTONDOWN)
            MakeEvent(event, kEventMouseButton, p.x, p.y, 1, MouseModifiers(msg.wParam));
        else if (msg.message == WM_MBUTTONDOWN)
            MakeEvent(event, kEventMouseButton, p.x, p.y, 3, MouseModifiers(msg.wParam));
        else
            MakeEvent(event, kEventMouseButton, p.x, p.y, GET_XBUTTON_WPARAM(msg.wParam) == XBUTTON1 ? 4 : 5,
                      0);
        break;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    {
        // A swallowed press took no capture, so leaving before ReleaseCapture leaves none held.
        if (ActivationClickSwallows(true))
            break;
        ReleaseCapture();
        p = MousePosition();
        int type = msg.message == WM_LBUTTONUP ? kEventLeftUp : kEventMouseButton;
        // The code tells press from release for the shared event type: right is 1 down and 0 up,
        // middle 3 down and 2 up. The left button has event types of its own and passes 0.
        int code = msg.message == WM_RBUTTONUP ? 0 : msg.message == WM_MBUTTONUP ? 2 : 0;
        MakeEvent(event, type, p.x, p.y, code, 0);
        break;
    }
    case WM_MOUSEWHEEL:
    {
        if (ActivationClickSwallows(false))
            break;
        p = MousePosition();
        // Only the direction counts: a delta of 120 and one of 240 each give a single event, 6 for
        // forward and 7 for backward.
        int code = GET_WHEEL_DELTA_WPARAM(msg.wParam) > 0 ? 6 : 7;
        MakeEvent(event, kEventMouseButton, p.x, p.y, code, MouseModifiers(msg.wParam));
        break;
    }
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(msg.lParam) != mWindow)
            MakeEvent(event, kEventMouseLeave, 0, 0, 0, 0);
        break;
    case WM_MOUSEHOVER:
    {
        // Asked for again at once, so a pointer that stays at rest keeps producing hover events.
        TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_HOVER, mWindow, HOVER_DEFAULT};
        mHoverTracking = TrackMouseEvent(&t) != 0;
        p = MousePosition();
        MakeEvent(event, kEventMouseHover, p.x, p.y, 0, 0);
        break;
    }
    default:
        break;
    }
}

void TPlatformWin32::EnsureTopmost()
{
    if (mMinimized)
    {
        // Slows the idle loop while a full-screen game is minimized, and leaves the foreground to
        // other programs.
        Sleep(50);
        return;
    }
    // A missing topmost style is only logged; the steps below work on focus, position and order,
    // not on the style.
    if (!(GetWindowLongA(mWindow, GWL_EXSTYLE) & WS_EX_TOPMOST))
        WriteLog("Window does NOT have topmost style");
    if (GetForegroundWindow() != mWindow && !SetForegroundWindow(mWindow))
        WriteLog("Error using BringWindowToTop: %x", static_cast<unsigned>(GetLastError()));
    SetActiveWindow(mWindow);
    RECT r;
    // A full-screen window belongs at 0,0; one found elsewhere is shown normally again.
    if (GetWindowRect(mWindow, &r) && (r.left != 0 || r.top != 0))
        ShowWindow(mWindow, SW_SHOWNORMAL);
    // Another window above ours: the window is set over the whole display again.
    HWND top = GetTopWindow(nullptr);
    if (top && top != mWindow && IsWindowVisible(top))
    {
        int width = 0, height = 0;
        displaylink::GetViewportSize(&width, &height);
        // The null second argument means the top of the window order, so this call both raises the
        // window and sizes it to the viewport.
        if (!SetWindowPos(mWindow, nullptr, 0, 0, width, height, SWP_NOCOPYBITS | SWP_DEFERERASE))
            WriteLog("Error using BringWindowToTop: %x", static_cast<unsigned>(GetLastError()));
    }
}

void TPlatformWin32::OnActivate(bool active, bool forced)
{
    if (!TPlatform::Get() || active == mActive)
        return;
    // Sound follows the change before the full-screen test, so an unforced change in full screen
    // affects the sound and nothing else.
    if (mSoundManager)
        mSoundManager->SetActive(active);
    if (DisplayFullscreen() && !forced)
        return;
    // Flipped, not set: losing and regaining activation between two GetEvent calls cancels out,
    // and the game hears of neither.
    mActivationChanged = !mActivationChanged;
    mActive = active;
}

void TPlatformWin32::OnActivateApp(bool active)
{
    if (!TPlatform::Get() || active == mAppActive)
        return;
    // Forced, so that mActive follows even in full screen, where an unforced change is ignored.
    OnActivate(active, true);
    mAppActive = active;
    mAppActivationChanged = true;
    // Repeated because OnActivate returns before touching the sound when mActive already has this
    // value.
    if (mSoundManager)
        mSoundManager->SetActive(active);
    // A full-screen game that loses the foreground counts as minimized, which stops GetEvent from
    // restoring the device and EnsureTopmost from taking the foreground back.
    if (active)
        mMinimized = false;
    else if (DisplayFullscreen())
        mMinimized = true;
}

LRESULT PlatformWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    TPlatformWin32* p = PlatformOf(window);
    // Messages can arrive before the window is tied to a platform object; they get the default
    // handling.
    if (!p)
        return DefWindowProcA(window, message, wParam, lParam);
    // The default procedure has to match the character set of the window, or text messages would
    // be misread.
    auto fallback = [&]
    {
        return p->mUnicode ? DefWindowProcW(window, message, wParam, lParam)
                           : DefWindowProcA(window, message, wParam, lParam);
    };
    switch (message)
    {
    case WM_DESTROY:
        // Posts WM_QUIT with code 0, which GetEvent later turns into kEventQuit.
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED)
            p->OnActivate(false, true);
        else if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED || wParam == SIZE_MAXSHOW)
            p->OnActivate(true, true);
        return fallback();
    case WM_PAINT:
        if (TWindowManager* wm = TWindowManager::Get())
            wm->SetDirty();
        // Only marks the paint as due; the default procedure then validates the window, without
        // which Windows would keep sending WM_PAINT.
        p->mPaintPending = true;
        return fallback();
    case WM_CLOSE:
        // Returning without the default handling keeps the window alive, so the game can answer
        // kEventClose in its own way.
        p->mCloseRequested = true;
        return 0;
    case WM_ERASEBKGND:
        // Claims the background is erased, which avoids a flash of it before the game draws.
        return 1;
    case WM_ACTIVATEAPP:
        p->OnActivateApp(wParam != 0);
        return fallback();
    case WM_SETCURSOR:
        if (LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT && displaylink::Exists())
        {
            displaylink::ApplyCursor();
            return 1;
        }
        return fallback();
    case WM_MOUSEACTIVATE:
        if (!p->mActiveX)
        {
            // Sent before the click that activates the window is delivered, so the time is in
            // place when ActivationClickSwallows judges that click.
            p->mActivationClick = true;
            p->mActivationClickTime = p->GetTime();
        }
        return fallback();
    case WM_WINDOWPOSCHANGING:
    {
        // A windowed game keeps its outer window the viewport's size plus the
        // frame, whatever size is asked for.
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        int width = 0, height = 0;
        if (pos && !(pos->flags & SWP_NOSIZE) && !p->mActiveX &&
            !IsHostedMode() && IsWindowsXPOrLater() && !DisplayFullscreen() &&
            displaylink::GetViewportSize(&width, &height) && width > 0 && height > 0)
        {
            // With a frame of 4 and a caption of 19, a 640 by 480 viewport gives 648 by 507.
            pos->cx = width + 2 * GetSystemMetrics(SM_CXFRAME);
            pos->cy = height + 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
        }
        return fallback();
    }
    case WM_WINDOWPOSCHANGED:
    {
        RECT r;
        GetWindowRect(window, &r);
        int w = r.right - r.left;
        int h = r.bottom - r.top;
        // Windows parks minimized windows near -32000,-32000, which the -10000 limit catches along
        // with empty, hidden and iconic windows.
        if (w != 0 && h != 0 && r.left >= -10000 && r.top >= -10000 && IsWindowVisible(window) &&
            !IsIconic(window))
        {
            p->mMinimized = false;
            if (gWasHidden)
            {
                p->OnActivateApp(true);
                gWasHidden = false;
            }
        }
        else
        {
            p->mMinimized = true;
            p->OnActivateApp(false);
            gWasHidden = true;
        }
        return fallback();
    }
    case WM_DISPLAYCHANGE:
        if (!p->mActive)
            displaylink::OnDisplayChange();
        return fallback();
    case WM_NCHITTEST:
    {
        LRESULT hit = fallback();
        // These are the size box, the maximize button and the borders. Reporting them as nowhere
        // stops the user from resizing or maximizing the window with the mouse, while the caption,
        // minimize and close areas keep working.
        if (hit == 4 || (hit >= 9 && hit <= 18))
            return HTNOWHERE;
        return hit;
    }
    case WM_TIMER:
        return 0;
    case WM_INITMENUPOPUP:
        return 0;
    case WM_MOUSEMOVE:
        displaylink::UpdateWindowBounds();
        displaylink::DrawMouseImage(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (IsWindows61OrLater())
            if (TWindowManager* wm = TWindowManager::Get())
                wm->SetDirty();
        return fallback();
    case WM_MOUSELEAVE:
        displaylink::RestoreMouseImage();
        // Both tracking flags are cleared so that the first move back inside requests hover and
        // leave messages again.
        p->mHoverTracking = false;
        p->mMouseLeft = true;
        p->mLeaveTracking = false;
        return 0;
    default:
        break;
    }
    if (message == WM_USER)
    {
        // From the host window named at start-up, as far as the window system
        // can tell. A command is a 32-bit number: a wider value is no command,
        // not the command its low bits would read as.
        if (wParam <= static_cast<WPARAM>(INT32_MAX))
            if (TGameState* state = TGameState::Get())
                state->SetState("windowmessage", static_cast<int32_t>(wParam));
        return 1;
    }
    if (message == WM_USER + 2)
    {
        // Handed on to the parent, and SendMessage waits until the parent has handled it.
        HWND parent = GetParent(window);
        if (parent)
            SendMessageA(parent, message, wParam, lParam);
        return 1;
    }
    if (message == WM_USER + 100)
        return 1;
    return fallback();
}
