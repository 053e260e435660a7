// Internal interface between the window stand-in (the one place that owns the SDL
// window and the desktop model) and the DirectDraw stand-in. Not for use above
// the compat layer.
#pragma once

#include "compat/window/windows.h"

#include <cstdint>

struct SDL_Window;

namespace compat
{
// Writes one of the stand-ins' own log lines (printf-style) to the log sink.
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Starts SDL's video subsystem once; false when there is no video at all.
bool EnsureVideo();
// True on the thread that started the video subsystem (SDL calls stay there).
bool IsVideoThread();

// The desktop as the stand-in models it: the size and depth of the current
// display mode (changed by exclusive full-screen modes), colour count as
// NUMCOLORS answers it, work area and refresh rate.
struct DesktopInfo
{
    int width;
    int height;
    int bitsPerPixel;
    int colours;
    RECT workArea;
    int refreshRate;
};
DesktopInfo GetDesktop();

// An exclusive full-screen display mode for `window`: the desktop takes the
// mode's size and depth and the SDL window covers the screen. Leaving it puts
// the desktop back.
void EnterDisplayMode(HWND window, int width, int height, int bitsPerPixel);
void LeaveDisplayMode();
bool InDisplayMode();

// Presents ARGB pixels (alpha ignored) into the SDL window of `window` (the
// application window if null), scaled to its client area. Main thread only;
// does nothing headless except counting the frame for the test hooks.
void PresentToWindow(HWND window, const uint32_t* pixels, int width, int height, int pitchInPixels);
// The window may no longer show the last frame (a window event): the next frame
// is shown even when it is the same.
void ForgetShownFrame();

// A frame was shown or another call made on the SDL window: the event loop
// reads the window system's connection at its next look (such calls can leave
// events read but not yet taken).
void NoteWindowCall();

// The application window: the one mirrored onto the SDL window (null before it exists),
// and that SDL window (null without video), for the message side of the stand-in.
HWND AppWindow();
SDL_Window* AppSdlWindow();

// A click into the inactive window activates it: it becomes the active window
// and, on a real display, takes the input focus (also where no window manager
// would give it).
void ActivateByClick(HWND window);

// Where a picture is drawn in an output of another size: as large as fits with
// its aspect kept and centred, the rest black; the whole output when the sizes
// agree.
struct PictureRect
{
    int x, y, w, h;
};
PictureRect FitPicture(int pictureW, int pictureH, int outputW, int outputH);

// SDL window positions of the application window to client positions and back,
// through the rectangle the picture (the mode's in full screen, the client
// area's in a window) is drawn into.
void ClientFromSdl(int* x, int* y);
void SdlFromClient(int* x, int* y);

// Client rectangle of a window in screen coordinates.
bool GetClientScreenRect(HWND window, RECT* rect);

// Put the window side's test hooks back to their defaults (part of compat::test::Reset).
void ResetWindowTestHooks();
void ResetSystemTestHooks();
} // namespace compat

// A device context: the screen, a window, a DirectDraw surface or a bitmap.
struct HDC__
{
    enum class Kind
    {
        Screen,
        Window,
        Surface,
    } kind;
    HWND window;
    void* surface; // compat::dx::Surface for Kind::Surface
};
