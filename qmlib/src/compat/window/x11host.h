// Hosting by another program's X11 window ("-wnd="): the host's window stands in
// the window list as a record of its own, the application window is embedded in
// it, and WM_USER traffic travels both ways as X11 client messages.
#pragma once

#include "compat/window/windows.h"

struct SDL_Window;
union SDL_Event;

namespace compat
{
// A record for a host program's X11 window; null when there is no X11 display
// or no such window.
HWND AdoptForeignWindow(unsigned long xid);
// The X11 window a record stands for, 0 for the engine's own windows.
unsigned long ForeignWindowOf(HWND window);

bool X11WindowExists(unsigned long xid);
bool X11WindowSize(unsigned long xid, int* width, int* height);
// Makes the SDL window a child of the host's window and answers its X11 window
// (0 when it has none), which is watched from then on: see X11WindowDestroyed.
unsigned long EmbedInX11Window(SDL_Window* window, unsigned long hostXid);
// True once the embedded window (the one EmbedInX11Window answered last) has
// been destroyed by any client of the display: the host, with its own window or
// alone, or any other. Its destruction is heard as an event, so asking costs no
// round trip to the X server. False for any other window.
bool X11WindowDestroyed(unsigned long xid);
// Sends a message to a host's window as a client message.
bool SendX11HostMessage(unsigned long hostXid, UINT message, WPARAM wParam, LPARAM lParam);
// A client message of the host's kind to the application window; false for any
// other event and for messages that do not name the host window as their sender.
// X11 does not say who sent an event: the sender's window is a value the sender
// writes itself, so any client of the same display that writes the host's window
// id is taken for the host. Whoever can reach the display is trusted.
bool TakeX11HostMessage(const SDL_Event& event, unsigned long hostXid, UINT* message, WPARAM* wParam,
                        LPARAM* lParam);

// The message type of the client messages ("_QM_WM_USER"); the data holds the
// message, its two parameters and the sender's window.
constexpr const char* kHostMessageAtom = "_QM_WM_USER";
} // namespace compat
