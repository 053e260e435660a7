#include "compat/window/x11host.h"

#include "compat/window/winmessages.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <mutex>

namespace compat
{

namespace
{

std::mutex gX11Mutex;
Display* gQueryDisplay = nullptr;
bool gQueryOpened = false;

// A missing window is an answer here, not an error that ends the process.
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

// Our own connection for questions about the host's window.
Display* QueryDisplay()
{
    if (!gQueryOpened)
    {
        gQueryOpened = true;
        const char* name = std::getenv("DISPLAY");
        if (name && *name)
        {
            gQueryDisplay = XOpenDisplay(nullptr);
            if (gQueryDisplay)
                XSetErrorHandler(IgnoreErrors);
        }
    }
    return gQueryDisplay;
}

bool WindowAttributes(unsigned long xid, XWindowAttributes* attrs)
{
    std::lock_guard<std::mutex> lock(gX11Mutex);
    Display* d = QueryDisplay();
    if (!d || !xid)
        return false;
    XSync(d, False);
    return XGetWindowAttributes(d, static_cast<Window>(xid), attrs) != 0;
}

bool SdlX11Window(SDL_Window* window, Display** display, Window* xwindow)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    *display = info.info.x11.display;
    *xwindow = info.info.x11.window;
    return true;
}

Atom HostAtom(Display* d)
{
    return XInternAtom(d, kHostMessageAtom, False);
}

unsigned long gOwnXid = 0;

// The embedded window as our own connection hears of it: selected for its
// structure events there, so its DestroyNotify comes whoever destroys it.
unsigned long gWatchedXid = 0;
bool gWatchedDestroyed = false;

// Under gX11Mutex: takes every event waiting on our connection (only the watched
// window's structure events are selected on it) and notes its destruction.
void TakeWatchEvents(Display* d)
{
    while (XPending(d) > 0)
    {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == DestroyNotify && e.xdestroywindow.window == static_cast<Window>(gWatchedXid))
            gWatchedDestroyed = true;
    }
}

// Under gX11Mutex: starts hearing of the window's destruction.
void WatchWindow(unsigned long xid)
{
    gWatchedXid = xid;
    gWatchedDestroyed = false;
    Display* d = QueryDisplay();
    if (!d || !xid)
        return;
    // Events of the window watched before are of no more use.
    TakeWatchEvents(d);
    gWatchedDestroyed = false;
    XSelectInput(d, static_cast<Window>(xid), StructureNotifyMask);
    // The server takes our requests in order: a window that still exists when
    // this is answered had the selection, so a later destruction is heard; one
    // destroyed before it (the selection then failed) is found gone here.
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, static_cast<Window>(xid), &attrs))
        gWatchedDestroyed = true;
}

} // namespace

bool X11WindowExists(unsigned long xid)
{
    XWindowAttributes attrs;
    return WindowAttributes(xid, &attrs);
}

bool X11WindowSize(unsigned long xid, int* width, int* height)
{
    XWindowAttributes attrs;
    if (!WindowAttributes(xid, &attrs))
        return false;
    if (width)
        *width = attrs.width;
    if (height)
        *height = attrs.height;
    return true;
}

unsigned long EmbedInX11Window(SDL_Window* window, unsigned long hostXid)
{
    Display* d;
    Window w;
    if (!SdlX11Window(window, &d, &w))
        return 0;
    gOwnXid = w;
    XReparentWindow(d, w, static_cast<Window>(hostXid), 0, 0);
    // Done, not only sent, before our own connection asks about the window.
    XSync(d, False);
    {
        std::lock_guard<std::mutex> lock(gX11Mutex);
        WatchWindow(w);
    }
    // Host messages arrive as window-manager events of SDL.
    ReadHostMessagesAtOnce();
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return w;
}

bool X11WindowDestroyed(unsigned long xid)
{
    std::lock_guard<std::mutex> lock(gX11Mutex);
    if (!xid || xid != gWatchedXid)
        return false;
    if (!gWatchedDestroyed && gQueryDisplay)
        TakeWatchEvents(gQueryDisplay);
    return gWatchedDestroyed;
}

bool SendX11HostMessage(unsigned long hostXid, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> lock(gX11Mutex);
    Display* d = QueryDisplay();
    if (!d || !hostXid)
        return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = static_cast<Window>(hostXid);
    e.xclient.message_type = HostAtom(d);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(message);
    e.xclient.data.l[1] = static_cast<long>(wParam);
    e.xclient.data.l[2] = static_cast<long>(lParam);
    e.xclient.data.l[3] = static_cast<long>(gOwnXid);
    Status ok = XSendEvent(d, static_cast<Window>(hostXid), False, NoEventMask, &e);
    XFlush(d);
    return ok != 0;
}

bool TakeX11HostMessage(const SDL_Event& event, unsigned long hostXid, UINT* message, WPARAM* wParam,
                        LPARAM* lParam)
{
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type != ClientMessage || x.xclient.format != 32)
        return false;
    if (x.xclient.message_type != HostAtom(x.xclient.display))
        return false;
    // The sender's window is written by the sender: this keeps out messages of
    // other windows that follow the same convention, not a client of the same
    // display that writes the host's id (X11 tells no sender; the display is the
    // trust boundary).
    if (!hostXid || static_cast<unsigned long>(x.xclient.data.l[3]) != hostXid)
        return false;
    *message = static_cast<UINT>(x.xclient.data.l[0]);
    *wParam = static_cast<WPARAM>(x.xclient.data.l[1]);
    *lParam = static_cast<LPARAM>(x.xclient.data.l[2]);
    return true;
}

} // namespace compat
