// When the event loop reads the window system's connection. An idle loop looks
// for messages every millisecond, and each read of the connection costs several
// system calls: with X11 the connection is read only when it has something to
// give, elsewhere at most every few milliseconds.
#pragma once

#include "compat/window/windows.h"

struct SDL_Window;

namespace compat
{
// Without a watched connection it is read at most this often (ms)...
constexpr DWORD kPumpInterval = 8;
// ...and with one at least this often, for SDL's own upkeep (signals turned into
// a quit request among it).
constexpr DWORD kPumpUpkeepInterval = 100;

// What the decision rests on.
struct PumpSignals
{
    bool pumpedBefore = false;
    DWORD sinceLastPump = 0;  // ms
    bool watched = false;     // the connection itself can be asked (X11)
    bool windowCalls = false; // a frame shown or another window call since the last read
    bool queued = false;      // Xlib holds events it read during another call
    bool readable = false;    // the connection's socket has data
};

// Whether the connection is read now.
bool PumpDue(const PumpSignals& signals);

// SDL's X11 connection, asked whether it has something to read without reading it.
class X11ConnectionWatch
{
public:
    // Follows the connection `window` was made on; false (not watched) without
    // a window, with any other video driver, or without Xlib's queue query.
    bool Watch(SDL_Window* window);
    // Events Xlib has already read into its queue (no system call).
    bool Queued() const;
    // Data waiting on the connection's socket.
    bool Readable() const;
    // Waits up to `milliseconds` for data on the socket: 1 when some came, 0
    // when none did, -1 when the socket could not be waited on.
    int Wait(int milliseconds) const;

private:
    SDL_Window* window_ = nullptr;
    void* display_ = nullptr;
    int fd_ = -1;
};
} // namespace compat
