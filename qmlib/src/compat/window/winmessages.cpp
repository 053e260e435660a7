#include "compat/window/winmessages.h"

#include "compat/system/compat_time.h"
#include "compat/testhooks.h"
#include "compat/window/pumpgate.h"
#include "compat/window/videointernal.h"
#include "compat/window/x11host.h"

#include <SDL.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <thread>
#include <vector>
#include <map>
#include <mutex>
#include <string>

namespace
{

struct Timer
{
    HWND window;
    UINT_PTR id;
    UINT elapse;
    DWORD due;
};

// A waiting message, and whether it came from the host program's window.
struct Queued
{
    MSG msg;
    bool fromHost;
    // A host message the game acts on.
    bool command;
};

struct MessageState
{
    std::recursive_mutex mutex;
    std::deque<Queued> queue;
    // Host messages among the waiting ones, and how many of them are no command.
    int hostQueued = 0;
    int hostJunkQueued = 0;
    compat::HostCommandTest hostCommand = nullptr;
    std::map<std::string, WNDPROC> classes;
    std::map<HWND, WNDPROC> windows;
    HWND appWindow = nullptr;
    bool keys[256] = {};
    HWND capture = nullptr;
    // Mouse tracking: a hover request waits for the mouse to rest 400 ms.
    bool hoverRequested = false;
    bool leaveRequested = false;
    bool mouseInside = false;
    DWORD lastMove = 0;
    POINT lastPos = {0, 0};
    bool focused = false;
    DWORD focusTime = 0;
    // The focus came from a click here, not from outside just before a press.
    bool focusByClick = false;
    std::vector<Timer> timers;
    // A character beyond the 16-bit range delivered as two wide messages.
    bool pendingLowSurrogate = false;
    // When the window system's connection was last read (see PumpInput).
    bool pumped = false;
    DWORD lastPump = 0;
    compat::X11ConnectionWatch connection;
    // What the last idle wait found on the connection: 1 data, 0 none, -1 not
    // known (no wait since the connection was last looked at).
    int waitSaw = -1;
    // Idle waits in a row that data ended early.
    int earlyWakes = 0;
};

// A frame shown or another window call since the connection was last read:
// such calls may leave events read into Xlib's queue. Set from the window side
// under its own lock, hence not under the queue's.
std::atomic<bool> gWindowCalls{false};

MessageState& State()
{
    static MessageState state;
    return state;
}

std::string NarrowClassName(LPCWSTR name)
{
    std::string out;
    for (; name && *name; ++name)
        out += static_cast<char>(*name < 0x80 ? *name : '?');
    return out;
}

bool Matches(const MSG& m, HWND window, UINT filterMin, UINT filterMax)
{
    if (window && m.hwnd != window)
        return false;
    if (filterMin == 0 && filterMax == 0)
        return true;
    return m.message >= filterMin && m.message <= filterMax;
}

// Marks a character message whose wParam holds a whole code point.
constexpr LPARAM kCodePointChar = 0x40000001;

void NoteKeyState(const MSG& m)
{
    MessageState& s = State();
    bool down;
    switch (m.message)
    {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        down = true;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        down = false;
        break;
    default:
        return;
    }
    // The state follows the messages as the program takes them, as on Windows.
    s.keys[m.wParam & 0xFF] = down;
}

void PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MessageState& s = State();
    s.queue.push_back(Queued{MSG{window, message, wParam, lParam, timeGetTime(), s.lastPos}, false, false});
}

bool IsHostCommand(const MSG& m)
{
    MessageState& s = State();
    return !s.hostCommand || s.hostCommand(m.message, m.wParam);
}

void Erase(std::deque<Queued>::iterator it)
{
    MessageState& s = State();
    if (it->fromHost)
        --s.hostQueued;
    if (it->fromHost && !it->command)
        --s.hostJunkQueued;
    s.queue.erase(it);
}

// The oldest waiting host message, or the oldest of them that is no command.
std::deque<Queued>::iterator OldestHostMessage(bool junk)
{
    MessageState& s = State();
    return std::find_if(s.queue.begin(), s.queue.end(),
                        [junk](const Queued& q) { return q.fromHost && (!junk || !q.command); });
}

// A host message joins the queue at its end, as every message does, so commands
// keep their order. Past the limit a message that is no command gives way: a
// new one is dropped, else the oldest one waiting makes room for a command.
// Only a queue full of commands gives up its oldest command.
void PostHostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MessageState& s = State();
    MSG m{window, message, wParam, lParam, timeGetTime(), s.lastPos};
    bool command = IsHostCommand(m);
    if (s.hostQueued >= compat::kHostMessageLimit)
    {
        if (!command)
            return;
        Erase(OldestHostMessage(s.hostJunkQueued > 0));
    }
    s.queue.push_back(Queued{m, true, command});
    ++s.hostQueued;
    if (!command)
        ++s.hostJunkQueued;
}

void PumpInput();

BOOL Peek(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT remove, bool wide)
{
    MessageState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    PumpInput();
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it)
    {
        if (!Matches(it->msg, window, filterMin, filterMax))
            continue;
        MSG m = it->msg;
        if (m.message == WM_CHAR && m.lParam == kCodePointChar)
        {
            uint32_t cp = static_cast<uint32_t>(m.wParam);
            m.lParam = 1;
            if (!wide)
                m.wParam = cp < 0x100 ? cp : '?';
            else if (cp > 0xFFFF)
            {
                // Two wide messages: the high surrogate now, the low one next.
                cp -= 0x10000;
                m.wParam = 0xD800 + (cp >> 10);
                if (remove & PM_REMOVE)
                {
                    it->msg.wParam = 0xDC00 + (cp & 0x3FF);
                    it->msg.lParam = 1;
                    if (msg)
                        *msg = m;
                    return TRUE;
                }
            }
        }
        if (msg)
            *msg = m;
        if (remove & PM_REMOVE)
        {
            Erase(it);
            NoteKeyState(m);
        }
        return TRUE;
    }
    // The quit request comes last, once nothing else waits.
    int code = 0;
    if (Matches(MSG{nullptr, WM_QUIT, 0, 0, 0, {0, 0}}, nullptr, filterMin, filterMax) &&
        compat::TakeQuitRequest(&code))
    {
        MSG quit{nullptr, WM_QUIT, static_cast<WPARAM>(code), 0, timeGetTime(), {0, 0}};
        if (!(remove & PM_REMOVE))
            PostQuitMessage(code);
        if (msg)
            *msg = quit;
        return TRUE;
    }
    return FALSE;
}

// ---- SDL events as Windows messages ------------------------------------------------

int VirtualKeyOf(const SDL_Keysym& key, bool* extended)
{
    *extended = false;
    SDL_Scancode sc = key.scancode;
    bool numLock = (SDL_GetModState() & KMOD_NUM) != 0;
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return 'A' + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return '1' + (sc - SDL_SCANCODE_1);
    if (sc == SDL_SCANCODE_0)
        return '0';
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return VK_F1 + (sc - SDL_SCANCODE_F1);
    // The keypad: digits with Num Lock, else the navigation keys they carry.
    static const struct
    {
        SDL_Scancode sc;
        int digit;
        int nav;
    } pad[] = {
        {SDL_SCANCODE_KP_0, VK_NUMPAD0, VK_INSERT},      {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, VK_END},
        {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, VK_DOWN},    {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, VK_NEXT},
        {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, VK_LEFT},    {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, VK_CLEAR},
        {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, VK_RIGHT},   {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, VK_HOME},
        {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, VK_UP},      {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, VK_PRIOR},
        {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, VK_DELETE},
    };
    for (const auto& p : pad)
        if (sc == p.sc)
            return numLock ? p.digit : p.nav;
    switch (sc)
    {
    case SDL_SCANCODE_RETURN:
        return VK_RETURN;
    case SDL_SCANCODE_KP_ENTER:
        *extended = true;
        return VK_RETURN;
    case SDL_SCANCODE_ESCAPE:
        return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE:
        return VK_BACK;
    case SDL_SCANCODE_TAB:
        return VK_TAB;
    case SDL_SCANCODE_SPACE:
        return VK_SPACE;
    case SDL_SCANCODE_MINUS:
        return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS:
        return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET:
        return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET:
        return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH:
        return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON:
        return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE:
        return VK_OEM_7;
    case SDL_SCANCODE_GRAVE:
        return VK_OEM_3;
    case SDL_SCANCODE_COMMA:
        return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD:
        return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH:
        return VK_OEM_2;
    case SDL_SCANCODE_CAPSLOCK:
        return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN:
        *extended = true;
        return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK:
        return VK_SCROLL;
    case SDL_SCANCODE_PAUSE:
        return VK_PAUSE;
    case SDL_SCANCODE_INSERT:
        *extended = true;
        return VK_INSERT;
    case SDL_SCANCODE_HOME:
        *extended = true;
        return VK_HOME;
    case SDL_SCANCODE_PAGEUP:
        *extended = true;
        return VK_PRIOR;
    case SDL_SCANCODE_DELETE:
        *extended = true;
        return VK_DELETE;
    case SDL_SCANCODE_END:
        *extended = true;
        return VK_END;
    case SDL_SCANCODE_PAGEDOWN:
        *extended = true;
        return VK_NEXT;
    case SDL_SCANCODE_RIGHT:
        *extended = true;
        return VK_RIGHT;
    case SDL_SCANCODE_LEFT:
        *extended = true;
        return VK_LEFT;
    case SDL_SCANCODE_DOWN:
        *extended = true;
        return VK_DOWN;
    case SDL_SCANCODE_UP:
        *extended = true;
        return VK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        *extended = true;
        return VK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE:
        *extended = true;
        return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY:
        return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS:
        return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS:
        return VK_ADD;
    case SDL_SCANCODE_APPLICATION:
        *extended = true;
        return VK_APPS;
    case SDL_SCANCODE_LCTRL:
        return VK_LCONTROL;
    case SDL_SCANCODE_RCTRL:
        *extended = true;
        return VK_RCONTROL;
    case SDL_SCANCODE_LSHIFT:
        return VK_LSHIFT;
    case SDL_SCANCODE_RSHIFT:
        return VK_RSHIFT;
    case SDL_SCANCODE_LALT:
        return VK_LMENU;
    case SDL_SCANCODE_RALT:
        *extended = true;
        return VK_RMENU;
    case SDL_SCANCODE_LGUI:
        *extended = true;
        return VK_LWIN;
    case SDL_SCANCODE_RGUI:
        *extended = true;
        return VK_RWIN;
    default:
        return 0;
    }
}

// The key messages carry the generic modifier codes, as Windows sends them.
int GenericVirtualKey(int vk)
{
    switch (vk)
    {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return vk;
    }
}

WPARAM MouseKeyFlags()
{
    MessageState& s = State();
    uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
    WPARAM w = 0;
    if (buttons & SDL_BUTTON_LMASK)
        w |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK)
        w |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK)
        w |= MK_MBUTTON;
    if (s.keys[VK_SHIFT])
        w |= MK_SHIFT;
    if (s.keys[VK_CONTROL])
        w |= MK_CONTROL;
    return w;
}

void TranslateKey(const SDL_KeyboardEvent& k, bool down)
{
    MessageState& s = State();
    HWND w = s.appWindow;
    bool extended = false;
    int vk = VirtualKeyOf(k.keysym, &extended);
    if (!vk)
        return;
    int generic = GenericVirtualKey(vk);
    bool alt = (k.keysym.mod & KMOD_ALT) != 0 || generic == VK_MENU;
    bool ctrl = (k.keysym.mod & KMOD_CTRL) != 0;
    LPARAM lp = 1 | (static_cast<LPARAM>(k.keysym.scancode & 0xFF) << 16);
    if (extended)
        lp |= KF_EXTENDED << 16;
    if (alt && down)
        lp |= KF_ALTDOWN << 16;
    if (k.repeat)
        lp |= KF_REPEAT << 16;
    if (!down)
        lp |= (KF_UP | KF_REPEAT) << 16;
    // The generic code goes out; the sided code only updates the key state.
    s.keys[vk] = down;
    if (down)
    {
        bool system = (alt && !ctrl) || generic == VK_F10;
        PostInput(w, system ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(generic), lp);
        if (system)
            return;
        // The control characters that Windows makes from keys.
        int ch = 0;
        if (generic == VK_BACK)
            ch = 8;
        else if (generic == VK_TAB)
            ch = 9;
        else if (generic == VK_RETURN)
            ch = 13;
        else if (generic == VK_ESCAPE)
            ch = 27;
        else if (ctrl && generic >= 'A' && generic <= 'Z')
            ch = generic - 'A' + 1;
        if (ch)
            PostInput(w, WM_CHAR, static_cast<WPARAM>(ch), 1);
    }
    else
    {
        bool system = alt && !ctrl;
        PostInput(w, system ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(generic), lp);
    }
}

void TranslateText(const char* utf8)
{
    MessageState& s = State();
    // Alt and Ctrl combinations give no characters, as on Windows.
    SDL_Keymod mod = SDL_GetModState();
    if ((mod & KMOD_CTRL) || ((mod & KMOD_ALT) && !(mod & KMOD_CTRL)))
        return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p)
    {
        uint32_t cp;
        int n;
        if (*p < 0x80)
            cp = *p, n = 1;
        else if ((*p & 0xE0) == 0xC0)
            cp = *p & 0x1F, n = 2;
        else if ((*p & 0xF0) == 0xE0)
            cp = *p & 0x0F, n = 3;
        else if ((*p & 0xF8) == 0xF0)
            cp = *p & 0x07, n = 4;
        else
        {
            ++p;
            continue;
        }
        int i = 1;
        for (; i < n && (p[i] & 0xC0) == 0x80; ++i)
            cp = (cp << 6) | (p[i] & 0x3F);
        p += i;
        if (i == n && cp >= 0x20 && cp != 0x7F)
            PostInput(s.appWindow, WM_CHAR, static_cast<WPARAM>(cp), kCodePointChar);
    }
}

// A press on the inactive window activates it first. A focus that came just
// before the press came from it (a window manager's click to focus). Where
// nothing gives the window the focus, the click does, as it does on the
// original platform, so the next click is an ordinary one.
void MouseActivateIfNeeded(HWND w)
{
    MessageState& s = State();
    if (s.focused && (s.focusByClick || timeGetTime() - s.focusTime > 100))
        return;
    LRESULT answer =
        SendMessageA(w, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
    if (s.focused || answer == MA_NOACTIVATE || answer == MA_NOACTIVATEANDEAT)
        return;
    compat::ActivateByClick(w);
    // The next press goes to an active window, however soon it follows (the
    // second press of a double click).
    s.focused = true;
    s.focusByClick = true;
    s.focusTime = timeGetTime();
}

// SDL's event filter: host messages go to our queue at once and never into
// SDL's; every other event takes its usual way.
int HostMessageFilter(void*, SDL_Event* e)
{
    if (!e || e->type != SDL_SYSWMEVENT)
        return 1;
    MessageState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    HWND w = s.appWindow;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    unsigned long host = w ? compat::ForeignWindowOf(GetParent(w)) : 0;
    if (compat::TakeX11HostMessage(*e, host, &message, &wParam, &lParam) && message >= WM_USER)
        PostHostInput(w, message, wParam, lParam);
    return 0;
}

void TranslateEvent(const SDL_Event& e)
{
    MessageState& s = State();
    HWND w = s.appWindow;
    if (!w)
        return;
    if (e.type == SDL_SYSWMEVENT)
    {
        // WM_USER traffic from the host program's window.
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        unsigned long host = compat::ForeignWindowOf(GetParent(w));
        if (compat::TakeX11HostMessage(e, host, &message, &wParam, &lParam) && message >= WM_USER)
            PostHostInput(w, message, wParam, lParam);
        return;
    }
    switch (e.type)
    {
    case SDL_WINDOWEVENT:
        compat::ForgetShownFrame();
        switch (e.window.event)
        {
        case SDL_WINDOWEVENT_CLOSE:
            PostInput(w, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            PostInput(w, WM_PAINT, 0, 0);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            SendMessageA(w, WM_SIZE, SIZE_MINIMIZED, 0);
            SendMessageA(w, WM_WINDOWPOSCHANGED, 0, 0);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            SendMessageA(w, WM_SIZE, SIZE_MAXIMIZED, 0);
            SendMessageA(w, WM_WINDOWPOSCHANGED, 0, 0);
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            SendMessageA(w, WM_SIZE, SIZE_RESTORED, 0);
            SendMessageA(w, WM_WINDOWPOSCHANGED, 0, 0);
            break;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            SendMessageA(w, WM_WINDOWPOSCHANGED, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // The focus a click gave the window arrives after the click: it is
            // not a new focus that would make the next click an activating one.
            if (!s.focused)
            {
                s.focusTime = timeGetTime();
                s.focusByClick = false;
            }
            s.focused = true;
            SendMessageA(w, WM_ACTIVATEAPP, 1, 0);
            SendMessageA(w, WM_ACTIVATE, WA_ACTIVE, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            s.focused = false;
            s.focusByClick = false;
            if (s.capture)
            {
                HWND old = s.capture;
                s.capture = nullptr;
                SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
            }
            SendMessageA(w, WM_ACTIVATE, WA_INACTIVE, 0);
            SendMessageA(w, WM_ACTIVATEAPP, 0, 0);
            break;
        case SDL_WINDOWEVENT_ENTER:
            s.mouseInside = true;
            break;
        case SDL_WINDOWEVENT_LEAVE:
            s.mouseInside = false;
            s.hoverRequested = false;
            if (s.leaveRequested && !s.capture)
            {
                s.leaveRequested = false;
                PostInput(w, WM_MOUSELEAVE, 0, 0);
            }
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
        TranslateKey(e.key, true);
        break;
    case SDL_KEYUP:
        TranslateKey(e.key, false);
        break;
    case SDL_TEXTINPUT:
        TranslateText(e.text.text);
        break;
    case SDL_MOUSEMOTION:
    {
        int x = e.motion.x, y = e.motion.y;
        compat::ClientFromSdl(&x, &y);
        s.lastPos = POINT{x, y};
        s.lastMove = timeGetTime();
        s.mouseInside = true;
        SendMessageA(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        PostInput(w, WM_MOUSEMOVE, MouseKeyFlags(), MAKELPARAM(x, y));
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        int x = e.button.x, y = e.button.y;
        compat::ClientFromSdl(&x, &y);
        s.lastPos = POINT{x, y};
        UINT msg = 0;
        WPARAM extra = 0;
        switch (e.button.button)
        {
        case SDL_BUTTON_LEFT:
            msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            break;
        case SDL_BUTTON_RIGHT:
            msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            break;
        case SDL_BUTTON_MIDDLE:
            msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            break;
        case SDL_BUTTON_X1:
            msg = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
            extra = static_cast<WPARAM>(XBUTTON1) << 16;
            break;
        case SDL_BUTTON_X2:
            msg = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
            extra = static_cast<WPARAM>(XBUTTON2) << 16;
            break;
        default:
            return;
        }
        if (down)
            MouseActivateIfNeeded(w);
        PostInput(w, msg, MouseKeyFlags() | extra, MAKELPARAM(x, y));
        break;
    }
    case SDL_MOUSEWHEEL:
    {
        if (e.wheel.y == 0)
            break;
        int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        WPARAM wp = MouseKeyFlags() |
                    (static_cast<WPARAM>(static_cast<WORD>(static_cast<SHORT>(y * WHEEL_DELTA))) << 16);
        PostInput(w, WM_MOUSEWHEEL, wp, MAKELPARAM(s.lastPos.x, s.lastPos.y));
        break;
    }
    default:
        break;
    }
}

void PumpInput()
{
    MessageState& s = State();
    DWORD now = timeGetTime();
    if (SDL_WasInit(SDL_INIT_VIDEO))
    {
        // Events SDL already holds (pushed ones, and those its own calls raise)
        // are taken at every look; the connection is read only when due.
        compat::PumpSignals due;
        due.pumpedBefore = s.pumped;
        due.sinceLastPump = now - s.lastPump;
        due.windowCalls = gWindowCalls.load(std::memory_order_relaxed);
        due.watched = s.connection.Watch(compat::AppSdlWindow());
        // The cheap answers first: the socket is asked only when none holds.
        if (due.watched && !compat::PumpDue(due))
        {
            due.queued = s.connection.Queued();
            // The idle wait has just asked the socket: no need to ask again.
            if (!due.queued)
                due.readable = s.waitSaw >= 0 ? s.waitSaw == 1 : s.connection.Readable();
        }
        s.waitSaw = -1;
        if (compat::PumpDue(due))
        {
            gWindowCalls.store(false, std::memory_order_relaxed);
            SDL_PumpEvents();
            s.pumped = true;
            s.lastPump = now;
        }
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            TranslateEvent(e);
    }
    // The mouse rested long enough: one hover message per request.
    if (s.hoverRequested && s.mouseInside && s.appWindow && now - s.lastMove >= 400)
    {
        s.hoverRequested = false;
        PostInput(s.appWindow, WM_MOUSEHOVER, 0, MAKELPARAM(s.lastPos.x, s.lastPos.y));
    }
    for (Timer& t : s.timers)
    {
        if (static_cast<int32_t>(now - t.due) >= 0)
        {
            t.due = now + t.elapse;
            bool queued = false;
            for (const Queued& q : s.queue)
                queued = queued || (q.msg.message == WM_TIMER && q.msg.hwnd == t.window && q.msg.wParam == t.id);
            if (!queued)
                PostInput(t.window, WM_TIMER, t.id, 0);
        }
    }
}

} // namespace

namespace
{
// How late the kernel may end a timed wait of the event loop's thread (ns).
constexpr unsigned long kIdleWaitSlack = 500000;

// The idle wait comes about a thousand times a second, and each wake-up costs
// a switch onto the processor and off it again. Letting the kernel end the
// thread's timed waits up to half a millisecond late wakes it together with
// other timers, about a quarter less often; a wait still lasts at least its
// time, as with a 1 ms timer period on Windows, and input still ends the idle
// wait at once.
void AllowLateWakes()
{
    thread_local bool allowed = false;
    if (allowed)
        return;
    allowed = true;
    prctl(PR_SET_TIMERSLACK, kIdleWaitSlack, 0, 0, 0);
}
} // namespace

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask)
{
    (void)handles;
    (void)waitAll;
    const bool idleWait = count == 0 && wakeMask == 0 && milliseconds != INFINITE;
    if (idleWait)
        AllowLateWakes();
    MessageState& s = State();
    compat::X11ConnectionWatch connection;
    bool watched = false;
    {
        std::lock_guard<std::recursive_mutex> lock(s.mutex);
        // The event loop's idle wait: on nothing, for a moment. With X11 it
        // waits on the window system's connection, which then need not be
        // asked again before it is read; data ends the wait early, so that
        // input is read at once (three early ends in a row, and the next wait
        // is a plain one, so that a connection that stays readable cannot spin
        // the loop).
        if (idleWait && s.earlyWakes < 3 && SDL_WasInit(SDL_INIT_VIDEO))
        {
            watched = s.connection.Watch(compat::AppSdlWindow());
            connection = s.connection;
        }
    }
    const int seen = watched ? connection.Wait(int(milliseconds)) : -1;
    if (seen < 0 && milliseconds != INFINITE)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.waitSaw = seen;
    s.earlyWakes = seen > 0 ? s.earlyWakes + 1 : 0;
    return WAIT_TIMEOUT;
}

void compat::NoteWindowCall()
{
    gWindowCalls.store(true, std::memory_order_relaxed);
}

ATOM RegisterClassA(const WNDCLASSA* wc)
{
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc)
        return 0;
    MessageState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.classes[wc->lpszClassName] = wc->lpfnWndProc;
    return static_cast<ATOM>(0xC000 + s.classes.size());
}

ATOM RegisterClassW(const WNDCLASSW* wc)
{
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc)
        return 0;
    MessageState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.classes[NarrowClassName(wc->lpszClassName)] = wc->lpfnWndProc;
    return static_cast<ATOM>(0xC000 + s.classes.size());
}

WNDPROC GetWindowProcedure(HWND window)
{
    MessageState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    auto it = s.windows.find(window);
    return it != s.windows.end() ? it->second : nullptr;
}

BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT remove)
{
    return Peek(msg, window, filterMin, filterMax, remove, false);
}

BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT remove)
{
    return Peek(msg, window, filterMin, filterMax, remove, true);
}

SHORT GetKeyState(int virtualKey)
{
    MessageState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    return s.keys[virtualKey] ? static_cast<SHORT>(0x8000) : 0;
}

HWND SetCapture(HWND window)
{
    MessageState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    HWND old = s.capture;
    s.capture = window;
    if (SDL_WasInit(SDL_INIT_VIDEO))
    {
        SDL_CaptureMouse(SDL_TRUE);
        compat::NoteWindowCall();
    }
    if (old && old != window)
        SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    return old;
}

BOOL ReleaseCapture()
{
    MessageState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    HWND old = s.capture;
    s.capture = nullptr;
    if (SDL_WasInit(SDL_INIT_VIDEO))
    {
        SDL_CaptureMouse(SDL_FALSE);
        compat::NoteWindowCall();
    }
    if (old)
        SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    MessageState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return s.capture;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track)
{
    if (!track || !track->hwndTrack)
        return FALSE;
    MessageState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (track->dwFlags & TME_HOVER)
    {
        s.hoverRequested = true;
        s.lastMove = timeGetTime();
    }
    if (track->dwFlags & TME_LEAVE)
        s.leaveRequested = true;
    return TRUE;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, void*)
{
    MessageState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    for (Timer& t : s.timers)
        if (t.window == window && t.id == id)
        {
            t.elapse = elapse;
            t.due = timeGetTime() + elapse;
            return id ? id : 1;
        }
    s.timers.push_back(Timer{window, id, elapse, timeGetTime() + elapse});
    return id ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
    MessageState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    for (auto it = s.timers.begin(); it != s.timers.end(); ++it)
        if (it->window == window && it->id == id)
        {
            s.timers.erase(it);
            return TRUE;
        }
    return FALSE;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_QUIT && !window)
    {
        PostQuitMessage(static_cast<int>(wParam));
        return TRUE;
    }
    if (!GetWindowProcedure(window))
        if (unsigned long host = compat::ForeignWindowOf(window))
            return compat::SendX11HostMessage(host, message, wParam, lParam) ? TRUE : FALSE;
    MessageState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.queue.push_back(Queued{MSG{window, message, wParam, lParam, timeGetTime(), {0, 0}}, false, false});
    return TRUE;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostMessageA(window, message, wParam, lParam);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc = GetWindowProcedure(window);
    if (proc)
        return proc(window, message, wParam, lParam);
    // A host program's window hears from us through X11.
    if (unsigned long host = compat::ForeignWindowOf(window))
        return compat::SendX11HostMessage(host, message, wParam, lParam) ? 1 : 0;
    return 0;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageA(window, message, wParam, lParam);
}

// Characters are produced with the key messages themselves, so there is
// nothing left to translate.
BOOL TranslateMessage(const MSG*)
{
    return FALSE;
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg || !msg->hwnd)
        return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DispatchMessageW(const MSG* msg)
{
    return DispatchMessageA(msg);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM)
{
    switch (message)
    {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_NCHITTEST:
        return HTCLIENT;
    default:
        return 0;
    }
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND HostWindowFromId(uint32_t id)
{
    return compat::AdoptForeignWindow(id);
}

namespace compat
{

void BindWindowClass(HWND window, const char* className)
{
    MessageState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    auto it = className ? s.classes.find(className) : s.classes.end();
    if (it != s.classes.end())
    {
        s.windows[window] = it->second;
        // Input of the one SDL window goes to the window bound first.
        if (!s.appWindow)
            s.appWindow = window;
    }
    else
    {
        s.windows.erase(window);
        if (s.appWindow == window)
            s.appWindow = nullptr;
    }
}

bool SetClipboardUtf8(const char* text)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    return SDL_SetClipboardText(text ? text : "") == 0;
}

bool GetClipboardUtf8(std::string* text)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText())
        return false;
    char* t = SDL_GetClipboardText();
    compat::NoteWindowCall();
    if (!t)
        return false;
    if (text)
        *text = t;
    SDL_free(t);
    return true;
}

void ClearMessageQueue()
{
    MessageState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.queue.clear();
    s.hostQueued = 0;
    s.hostJunkQueued = 0;
    std::fill(std::begin(s.keys), std::end(s.keys), false);
    s.hoverRequested = s.leaveRequested = false;
    s.timers.clear();
    int code;
    while (TakeQuitRequest(&code))
    {
    }
}

int PendingMessageCount()
{
    MessageState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return static_cast<int>(s.queue.size());
}

void SetHostCommandTest(HostCommandTest test)
{
    MessageState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.hostCommand = test;
}

void PostHostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    MessageState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (s.appWindow)
        PostHostInput(s.appWindow, message, wParam, lParam);
}

int PendingHostMessageCount()
{
    MessageState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return s.hostQueued;
}

void ReadHostMessagesAtOnce()
{
    // SDL's own queue holds some 65,000 events and drops what comes after:
    // a flood of host messages would push out the commands behind it. The
    // filter takes each host message into our queue as SDL reads it from the
    // connection. Setting the filter empties SDL's queue, so it is set once,
    // when the hosting begins and nothing waits there yet.
    SDL_SetEventFilter(HostMessageFilter, nullptr);
}

} // namespace compat
