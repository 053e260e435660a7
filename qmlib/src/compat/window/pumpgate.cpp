#include "compat/window/pumpgate.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <dlfcn.h>
#include <poll.h>

namespace compat
{
namespace
{
using EventsQueuedFn = int (*)(Display*, int);

// Taken from the Xlib SDL has loaded already, so that asking costs no link to it.
EventsQueuedFn EventsQueued()
{
    static const EventsQueuedFn fn = []() -> EventsQueuedFn
    {
        void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        return lib ? reinterpret_cast<EventsQueuedFn>(dlsym(lib, "XEventsQueued")) : nullptr;
    }();
    return fn;
}
} // namespace

bool PumpDue(const PumpSignals& s)
{
    if (!s.pumpedBefore)
        return true;
    if (!s.watched)
        return s.sinceLastPump >= kPumpInterval;
    return s.readable || s.queued || s.windowCalls || s.sinceLastPump >= kPumpUpkeepInterval;
}

bool X11ConnectionWatch::Watch(SDL_Window* window)
{
    // The loop asks at every look for messages; a window's connection stays
    // the one it was made on.
    if (window && window == window_)
        return fd_ >= 0;
    window_ = window;
    display_ = nullptr;
    fd_ = -1;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
        !info.info.x11.display || !EventsQueued())
        return false;
    display_ = info.info.x11.display;
    fd_ = ConnectionNumber(info.info.x11.display);
    return fd_ >= 0;
}

bool X11ConnectionWatch::Queued() const
{
    return display_ && EventsQueued()(static_cast<Display*>(display_), QueuedAlready) > 0;
}

bool X11ConnectionWatch::Readable() const
{
    if (fd_ < 0)
        return false;
    pollfd p{fd_, POLLIN, 0};
    // A broken connection reads as readable too: SDL's read then reports it.
    return poll(&p, 1, 0) > 0;
}

int X11ConnectionWatch::Wait(int milliseconds) const
{
    if (fd_ < 0)
        return -1;
    pollfd p{fd_, POLLIN, 0};
    const int r = poll(&p, 1, milliseconds);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}
} // namespace compat
