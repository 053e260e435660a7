// The application window and the desktop model. This file is the one place that
// owns the SDL window: window records keep Win32 geometry (outer rectangle,
// styles, parent) and the first top-level window is mirrored onto the SDL
// window. Screen coordinates are the stand-in's own desktop model, so the
// client origin it reports and the mouse position it derives always agree.
#include "compat/testhooks.h"
#include "compat/window/picturescale.h"
#include "compat/window/surfacepresent.h"
#include "compat/window/x11host.h"
#include "compat/window/videointernal.h"
#include "compat/window/winmessages.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HWND__
{
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT outer{};          // screen coordinates, or parent client coordinates for children
    HWND parent = nullptr; // parent (WS_CHILD) or owner
    std::string className;
    std::string text;
    std::map<int, LONG_PTR> longs; // GWLP_USERDATA, extra bytes and so on
    LONG_PTR classCursor = 0;
    bool minimized = false;
    SDL_Window* sdl = nullptr;     // only the application window
    unsigned long foreign = 0;     // the X11 window of a host program this record stands for
    unsigned long embedded = 0;    // the application window's own X11 window inside a host program's
    bool destroyedOutside = false; // the window system destroyed it, we did not
};

struct HMONITOR__
{
    int index;
};

namespace compat
{
namespace
{
std::recursive_mutex gWindowMutex;
std::vector<HWND> gWindows;
HWND gAppWindow = nullptr; // the window mirrored onto the SDL window
HWND gActiveWindow = nullptr;
HWND gForegroundOverride = nullptr;
bool gForegroundOverridden = false;
HMONITOR__ gPrimaryMonitor{0};

bool gVideoTried = false;
bool gVideoOk = false;
std::thread::id gVideoThread;

// Desktop overrides from the test hooks.
bool gDesktopOverridden = false;
DesktopInfo gDesktopOverride{};
bool gWorkAreaOverridden = false;
RECT gWorkAreaOverride{};

// Exclusive display mode.
bool gInMode = false;
int gModeWidth = 0, gModeHeight = 0, gModeBpp = 32;

// Presentation: into the window's own surface (shared memory with the X server,
// no GL: the cheapest way measured to show a frame drawn in software), or through
// a streaming texture of an SDL renderer when there is no such surface.
test::PresentPath gPresentPath = test::PresentPath::WindowSurface;
SDL_Renderer* gRenderer = nullptr;
SDL_Texture* gTexture = nullptr;
int gTextureW = 0, gTextureH = 0;
bool gShownOnSurface = false; // the last frame went to the window surface
int gPresentCount = 0;
std::vector<uint32_t> gLastFrame;
int gLastFrameW = 0, gLastFrameH = 0;
// Only tests read the presented frame back; copying it otherwise costs every
// frame a full-screen copy for nothing.
bool gKeepPresentedFrames = false;
SDL_Rect gLastDest{0, 0, 0, 0};
// The picture the window shows. A frame the same as it is not shown again: an
// idle game hands over the same frame many times a second, and each showing
// costs a full copy to the X server for nothing. Anything that may change
// what the window shows by itself (a window event, a new renderer) forgets it.
std::vector<uint32_t> gShownFrame;
int gShownW = 0, gShownH = 0;
HWND gShownWindow = nullptr;
bool gShownValid = false;
int gShownCount = 0;
// Times the picture on screen was forgotten: a frame drawn as before must be
// shown again after any of them.
int gForgottenCount = 0;

void ForgetShown()
{
    gShownValid = false;
    ++gForgottenCount;
}

constexpr int kCaption = 19;
constexpr int kFrame = 4;
constexpr int kDlgFrame = 3;
constexpr int kEdge = 2;
constexpr int kBorder = 1;
constexpr int kMenu = 19;

bool Listed(HWND w)
{
    return w && std::find(gWindows.begin(), gWindows.end(), w) != gWindows.end();
}

// Inside a host program's window the application window is an X11 window that
// any client of the display may destroy (the host, with its own window or
// alone): the window system is asked, as it is about the host's window.
bool DestroyedOutside(HWND w)
{
    if (!w->destroyedOutside && w->embedded && X11WindowDestroyed(w->embedded))
        w->destroyedOutside = true;
    return w->destroyedOutside;
}

bool IsLive(HWND w)
{
    if (!Listed(w))
        return false;
    // A host program's window lives as long as its X11 window.
    if (w->foreign)
        return X11WindowExists(w->foreign);
    return !DestroyedOutside(w);
}

// The work area asks the window system (a round trip to the X server): a
// display mode, which has none of its own, leaves it out.
DesktopInfo RealDesktop(bool workArea = true)
{
    DesktopInfo d{1024, 768, 32, -1, {0, 0, 1024, 768}, 60};
    if (EnsureVideo())
    {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0)
        {
            d.width = mode.w;
            d.height = mode.h;
            int bpp = SDL_BITSPERPIXEL(mode.format);
            d.bitsPerPixel = bpp >= 24 ? 32 : bpp;
            d.colours = d.bitsPerPixel > 8 ? -1 : (1 << d.bitsPerPixel);
            if (mode.refresh_rate > 0)
                d.refreshRate = mode.refresh_rate;
        }
        SDL_Rect usable;
        if (!workArea)
            d.workArea = {0, 0, d.width, d.height};
        else if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
            d.workArea = {usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
        else
            d.workArea = {0, 0, d.width, d.height};
    }
    return d;
}

// Frame thickness around the client area for a style, as AdjustWindowRectEx adds it.
void FrameFor(DWORD style, DWORD exStyle, bool menu, RECT* frame)
{
    int x = 0, top = 0, bottom = 0;
    if (!(style & WS_CHILD) || (style & (WS_BORDER | WS_THICKFRAME | WS_DLGFRAME)))
    {
        if (style & WS_THICKFRAME)
            x = kFrame;
        else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME))
            x = kDlgFrame;
        else if (style & WS_BORDER)
            x = kBorder;
    }
    top = bottom = x;
    if ((style & WS_CAPTION) == WS_CAPTION)
        top += kCaption;
    if (exStyle & WS_EX_CLIENTEDGE)
    {
        x += kEdge;
        top += kEdge;
        bottom += kEdge;
    }
    if (menu)
        top += kMenu;
    frame->left = x;
    frame->right = x;
    frame->top = top;
    frame->bottom = bottom;
}

// Screen position of the client area's top-left corner and its size.
RECT ClientScreenRect(HWND w)
{
    RECT f;
    FrameFor(w->style, w->exStyle, false, &f);
    RECT r{w->outer.left + f.left, w->outer.top + f.top, w->outer.right - f.right,
           w->outer.bottom - f.bottom};
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    if ((w->style & WS_CHILD) && IsLive(w->parent))
    {
        RECT p = ClientScreenRect(w->parent);
        r.left += p.left;
        r.right += p.left;
        r.top += p.top;
        r.bottom += p.top;
    }
    return r;
}

bool Visible(HWND w)
{
    for (HWND c = w; c; c = (c->style & WS_CHILD) ? c->parent : nullptr)
    {
        if (!IsLive(c) || !(c->style & WS_VISIBLE))
            return false;
        if (!(c->style & WS_CHILD))
            break;
    }
    return true;
}

// Mirrors the application window's record onto the SDL window.
void SyncSdl(HWND w)
{
    if (w != gAppWindow || !w->sdl || !IsVideoThread())
        return;
    NoteWindowCall();
    SDL_Window* s = w->sdl;
    bool fullscreen = gInMode && !(w->style & WS_CHILD);
    if (fullscreen)
    {
        // An exclusive mode covers the real screen with a borderless window on top; the
        // picture is scaled into it. Unlike SDL's own full-screen flag this needs no
        // window manager to take effect.
        SDL_Rect b{0, 0, 0, 0};
        int display = SDL_GetWindowDisplayIndex(s);
        if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &b) != 0 || b.w <= 0 || b.h <= 0)
            b = SDL_Rect{0, 0, gModeWidth, gModeHeight};
        SDL_SetWindowBordered(s, SDL_FALSE);
        int ow, oh;
        SDL_GetWindowSize(s, &ow, &oh);
        if (ow != b.w || oh != b.h)
            SDL_SetWindowSize(s, b.w, b.h);
        SDL_SetWindowPosition(s, b.x, b.y);
        SDL_SetWindowAlwaysOnTop(s, SDL_TRUE);
    }
    else
    {
        RECT c = ClientScreenRect(w);
        bool bordered = (w->style & WS_CAPTION) == WS_CAPTION && !(w->style & WS_CHILD);
        SDL_SetWindowBordered(s, bordered ? SDL_TRUE : SDL_FALSE);
        int cw = std::max<int>(1, c.right - c.left), ch = std::max<int>(1, c.bottom - c.top);
        int ow, oh;
        SDL_GetWindowSize(s, &ow, &oh);
        if (ow != cw || oh != ch)
            SDL_SetWindowSize(s, cw, ch);
        SDL_SetWindowPosition(s, c.left, c.top);
        SDL_SetWindowAlwaysOnTop(s, (w->exStyle & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
    }
    bool shown = (SDL_GetWindowFlags(s) & SDL_WINDOW_SHOWN) != 0;
    bool want = Visible(w) && !w->minimized;
    if (want && !shown)
        SDL_ShowWindow(s);
    else if (!want && shown)
        SDL_HideWindow(s);
}

void SyncAll()
{
    if (gAppWindow)
        SyncSdl(gAppWindow);
}

void ClampOuter(HWND w)
{
    // Keeps sizes sane: Windows never gives a window a negative size.
    if (w->outer.right < w->outer.left)
        w->outer.right = w->outer.left;
    if (w->outer.bottom < w->outer.top)
        w->outer.bottom = w->outer.top;
}
} // namespace

bool EnsureVideo()
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (!gVideoTried)
    {
        gVideoTried = true;
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Every click reaches the message side: the window procedure decides which
        // click activated the window and is swallowed. Without this, a click read
        // in the same batch as a focus change (after a busy start-up) is dropped
        // before anything sees it.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        // The window surface in the X server's shared memory, not a GL texture that
        // software GL would upload and draw again on threads of its own.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        gVideoOk = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        gVideoThread = std::this_thread::get_id();
        if (!gVideoOk)
            LogLine("Video unavailable (%s); running without a display", SDL_GetError());
    }
    return gVideoOk;
}

bool IsVideoThread()
{
    return gVideoTried && std::this_thread::get_id() == gVideoThread;
}

bool IsHeadless()
{
    if (!EnsureVideo())
        return true;
    // Video is started once per run, so its driver is known for good once
    // asked; the foreground test asks at every turn of the event loop.
    static const bool headless = [] {
        const char* driver = SDL_GetCurrentVideoDriver();
        return !driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0;
    }();
    return headless;
}

DesktopInfo GetDesktop()
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    DesktopInfo d = gDesktopOverridden ? gDesktopOverride : RealDesktop(!gInMode);
    if (gWorkAreaOverridden)
        d.workArea = gWorkAreaOverride;
    if (gInMode)
    {
        d.width = gModeWidth;
        d.height = gModeHeight;
        d.bitsPerPixel = gModeBpp;
        d.colours = gModeBpp > 8 ? -1 : (1 << gModeBpp);
        d.workArea = {0, 0, gModeWidth, gModeHeight};
    }
    return d;
}

void EnterDisplayMode(HWND window, int width, int height, int bitsPerPixel)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    // The exclusive window covers the whole mode from (0, 0), as the mode's owner
    // does on the original platform, wherever it stood as a window before: its
    // client origin is the screen origin the display reads the mouse against.
    HWND owner = IsLive(window) ? window : gAppWindow;
    if (owner && !(owner->style & WS_CHILD))
        owner->outer = {0, 0, width, height};
    gInMode = true;
    ForgetShown();
    gModeWidth = width;
    gModeHeight = height;
    gModeBpp = bitsPerPixel;
    SyncAll();
}

void LeaveDisplayMode()
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (!gInMode)
        return;
    gInMode = false;
    ForgetShown();
    SyncAll();
}

bool InDisplayMode()
{
    return gInMode;
}

HWND AppWindow()
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    return gAppWindow;
}

SDL_Window* AppSdlWindow()
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    return gAppWindow ? gAppWindow->sdl : nullptr;
}

bool GetClientScreenRect(HWND window, RECT* rect)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (!IsLive(window) || !rect)
        return false;
    *rect = ClientScreenRect(window);
    return true;
}

namespace
{
// Shows frames through the window's own surface.
SurfacePresenter gSurfacePresenter;
} // namespace

namespace
{

// Whether the window shows a picture of this size the pixels can be compared with.
bool HasShownFrame(HWND window, int width, int height)
{
    return gShownValid && window == gShownWindow && width == gShownW && height == gShownH;
}

// The picture shown now; `changed` holds every pixel that differs from the one
// remembered (null: all of it).
void RememberShownFrame(HWND window, const uint32_t* pixels, int width, int height, int pitchInPixels,
                        const PictureRect* changed)
{
    PictureRect area{0, 0, width, height};
    if (changed && gShownFrame.size() == size_t(width) * height)
        area = *changed;
    gShownFrame.resize(size_t(width) * height);
    for (int y = area.y; y < area.y + area.h; ++y)
        std::memcpy(&gShownFrame[size_t(y) * width + area.x], pixels + size_t(y) * pitchInPixels + area.x,
                    size_t(area.w) * 4);
    gShownW = width;
    gShownH = height;
    gShownWindow = window;
    gShownValid = true;
}

} // namespace

void ForgetShownFrame()
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    ForgetShown();
}

PresentCounts GetPresentCounts()
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    return PresentCounts{gPresentCount, gShownCount, gForgottenCount};
}

void PresentToWindow(HWND window, const uint32_t* pixels, int width, int height, int pitchInPixels)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (!pixels || width <= 0 || height <= 0)
        return;
    ++gPresentCount;
    if (gKeepPresentedFrames)
    {
        gLastFrame.resize(size_t(width) * height);
        for (int y = 0; y < height; ++y)
            std::memcpy(&gLastFrame[size_t(y) * width], pixels + size_t(y) * pitchInPixels,
                        size_t(width) * 4);
        gLastFrameW = width;
        gLastFrameH = height;
    }

    HWND w = window && IsLive(window) ? window : gAppWindow;
    // SDL presents only from the thread that owns the video subsystem.
    if (!IsVideoThread())
        return;
    // Only what differs from the picture on screen is sent again (an idle menu
    // changes a small movie area a few times a second); all of it when there is
    // no such picture.
    const bool comparable = HasShownFrame(w, width, height);
    PictureRect changed{0, 0, width, height};
    if (comparable)
    {
        changed = ChangedRect(gShownFrame.data(), width, pixels, pitchInPixels, width, height);
        if (changed.w <= 0)
            return;
    }
    const PictureRect* changedOnly = comparable ? &changed : nullptr;
    ++gShownCount;
    if (!w || w != gAppWindow || !w->sdl || IsHeadless())
    {
        // Headless the frame counts as shown, so that tests see the rule.
        RememberShownFrame(w, pixels, width, height, pitchInPixels, changedOnly);
        return;
    }
    // Until it is on screen, no frame counts as the one shown.
    gShownValid = false;
    // Window events reach SDL's renderer (new size after a mode change) when they are
    // pumped; pumping leaves them queued for the message side.
    SDL_PumpEvents();
    // Showing a frame may leave window-system events read but not yet taken.
    NoteWindowCall();
    gShownOnSurface = gPresentPath == test::PresentPath::WindowSurface && !gRenderer &&
                      gSurfacePresenter.Present(w->sdl, pixels, width, height, pitchInPixels, changedOnly);
    if (gShownOnSurface)
    {
        const PictureRect placed = gSurfacePresenter.Placed();
        gLastDest = SDL_Rect{placed.x, placed.y, placed.w, placed.h};
        RememberShownFrame(w, pixels, width, height, pitchInPixels, changedOnly);
        return;
    }
    if (!gRenderer)
    {
        gRenderer = SDL_CreateRenderer(w->sdl, -1, 0);
        if (!gRenderer)
        {
            LogLine("SDL_CreateRenderer failed: %s", SDL_GetError());
            return;
        }
    }
    // A texture holds the shown picture until it is made again.
    bool uploadAll = !changedOnly;
    if (!gTexture || gTextureW != width || gTextureH != height)
    {
        uploadAll = true;
        if (gTexture)
            SDL_DestroyTexture(gTexture);
        gTexture = SDL_CreateTexture(gRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width,
                                     height);
        gTextureW = width;
        gTextureH = height;
        if (!gTexture)
            return;
    }
    if (uploadAll)
        SDL_UpdateTexture(gTexture, nullptr, pixels, pitchInPixels * 4);
    else
    {
        const SDL_Rect rows{changed.x, changed.y, changed.w, changed.h};
        SDL_UpdateTexture(gTexture, &rows, pixels + size_t(changed.y) * pitchInPixels + changed.x,
                          pitchInPixels * 4);
    }
    SDL_SetRenderDrawColor(gRenderer, 0, 0, 0, 255);
    SDL_RenderClear(gRenderer);
    int ow, oh;
    SDL_GetRendererOutputSize(gRenderer, &ow, &oh);
    PictureRect fit = FitPicture(width, height, ow, oh);
    SDL_Rect dst{fit.x, fit.y, fit.w, fit.h};
    SDL_RenderCopy(gRenderer, gTexture, nullptr, &dst);
    SDL_RenderPresent(gRenderer);
    gLastDest = dst;
    RememberShownFrame(w, pixels, width, height, pitchInPixels, uploadAll ? nullptr : changedOnly);
}

// The picture in the SDL window: the mode's picture in full screen, the client
// area's in a window. Either may be smaller or larger than the SDL window (a
// screen larger than the mode, a window manager that ignores the size hints),
// so mouse positions go through the same fitted rectangle the picture is drawn
// into, which keeps full screen and window on one mapping.
static bool PictureInWindow(PictureRect* place, int* pictureW, int* pictureH)
{
    if (!gAppWindow || !gAppWindow->sdl || !IsVideoThread())
        return false;
    int pw = gModeWidth, ph = gModeHeight;
    if (!gInMode)
    {
        RECT c = ClientScreenRect(gAppWindow);
        pw = c.right - c.left;
        ph = c.bottom - c.top;
    }
    int ow = 0, oh = 0;
    SDL_GetWindowSize(gAppWindow->sdl, &ow, &oh);
    if (pw <= 0 || ph <= 0 || ow <= 0 || oh <= 0)
        return false;
    *place = FitPicture(pw, ph, ow, oh);
    *pictureW = pw;
    *pictureH = ph;
    return place->w > 0 && place->h > 0;
}

PictureRect FitPicture(int pictureW, int pictureH, int outputW, int outputH)
{
    if (pictureW <= 0 || pictureH <= 0 || outputW <= 0 || outputH <= 0)
        return PictureRect{0, 0, std::max(outputW, 0), std::max(outputH, 0)};
    if (pictureW == outputW && pictureH == outputH)
        return PictureRect{0, 0, outputW, outputH};
    // The whole picture, as large as fits, aspect kept; the bars are split evenly.
    int64_t w = outputW, h = int64_t(pictureH) * outputW / pictureW;
    if (h > outputH)
    {
        h = outputH;
        w = int64_t(pictureW) * outputH / pictureH;
    }
    return PictureRect{int((outputW - w) / 2), int((outputH - h) / 2), int(w), int(h)};
}

void ClientFromSdl(int* x, int* y)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    PictureRect d;
    int pw = 0, ph = 0;
    if (!PictureInWindow(&d, &pw, &ph))
        return;
    // Floor division, so that a bar left or above the picture stays negative.
    auto map = [](int v, int origin, int size, int picture)
    {
        int64_t n = int64_t(v - origin) * picture;
        return static_cast<int>(n >= 0 ? n / size : -((-n + size - 1) / size));
    };
    *x = map(*x, d.x, d.w, pw);
    *y = map(*y, d.y, d.h, ph);
}

void SdlFromClient(int* x, int* y)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    PictureRect d;
    int pw = 0, ph = 0;
    if (!PictureInWindow(&d, &pw, &ph))
        return;
    // The centre of the window pixels that show this picture pixel.
    *x = d.x + static_cast<int>((int64_t(*x) * 2 + 1) * d.w / (2 * int64_t(pw)));
    *y = d.y + static_cast<int>((int64_t(*y) * 2 + 1) * d.h / (2 * int64_t(ph)));
}

void ResetWindowTestHooks()
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    gDesktopOverridden = false;
    gWorkAreaOverridden = false;
    gForegroundOverridden = false;
    gForegroundOverride = nullptr;
    gKeepPresentedFrames = false;
    gPresentPath = test::PresentPath::WindowSurface;
    ForgetShown();
}

namespace test
{
void SetPresentPath(PresentPath path)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    gPresentPath = path;
    ForgetShown();
    // A window shows through one of them: the renderer goes when the surface is
    // asked for. (SDL keeps a window surface for the window's life once made.)
    if (path == PresentPath::WindowSurface && gRenderer)
    {
        if (gTexture)
            SDL_DestroyTexture(gTexture);
        SDL_DestroyRenderer(gRenderer);
        gTexture = nullptr;
        gRenderer = nullptr;
        gTextureW = gTextureH = 0;
    }
}

void KeepPresentedFrames(bool keep)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    gKeepPresentedFrames = keep;
    if (!keep)
    {
        gLastFrame.clear();
        gLastFrameW = gLastFrameH = 0;
    }
}

void SetDesktop(int width, int height, int colours, int bitsPerPixel)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    gDesktopOverridden = true;
    gDesktopOverride = {width, height, bitsPerPixel, colours, {0, 0, width, height}, 60};
}

void SetWorkArea(const RECT& workArea)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    gWorkAreaOverridden = workArea.right > workArea.left && workArea.bottom > workArea.top;
    gWorkAreaOverride = workArea;
}

void SetForegroundWindow(HWND window)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    gForegroundOverridden = true;
    gForegroundOverride = window;
}

void DestroyWindowOutside(HWND window)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (Listed(window))
        window->destroyedOutside = true;
}

int PresentedFrameCount()
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    return gPresentCount;
}

std::vector<uint32_t> ReadWindowPixels(int* width, int* height)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    int w = 0, h = 0;
    std::vector<uint32_t> out;
    SDL_Surface* surface = gShownOnSurface && gAppWindow && gAppWindow->sdl && IsVideoThread()
                               ? SDL_GetWindowSurface(gAppWindow->sdl)
                               : nullptr;
    if (surface && surface->pixels && SurfaceIsXrgb(surface))
    {
        // What the window surface holds is what was shown.
        w = surface->w;
        h = surface->h;
        out.resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            std::memcpy(&out[size_t(y) * w],
                        static_cast<const uint8_t*>(surface->pixels) + size_t(y) * surface->pitch,
                        size_t(w) * 4);
    }
    else if (gRenderer && gTexture && IsVideoThread() && SDL_GetRendererOutputSize(gRenderer, &w, &h) == 0 &&
             w > 0 && h > 0)
    {
        // The last frame drawn again into the renderer's buffer and read from there, so
        // that the result does not depend on what a renderer keeps after presenting.
        SDL_SetRenderDrawColor(gRenderer, 0, 0, 0, 255);
        SDL_RenderClear(gRenderer);
        SDL_RenderCopy(gRenderer, gTexture, nullptr, &gLastDest);
        out.resize(size_t(w) * h);
        if (SDL_RenderReadPixels(gRenderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), w * 4) != 0)
            out.clear();
    }
    if (out.empty())
        w = h = 0;
    if (width)
        *width = w;
    if (height)
        *height = h;
    return out;
}

std::vector<uint32_t> LastPresentedFrame(int* width, int* height)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (width)
        *width = gLastFrameW;
    if (height)
        *height = gLastFrameH;
    return gLastFrame;
}
} // namespace test
} // namespace compat

using namespace compat;

// ---- Window calls ----------------------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU, HINSTANCE, LPVOID)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if ((style & WS_CHILD) && !IsLive(parent))
        return nullptr;
    HWND w = new HWND__;
    w->style = style;
    w->exStyle = exStyle;
    w->parent = IsLive(parent) ? parent : nullptr;
    w->className = className && reinterpret_cast<uintptr_t>(className) > 0xFFFF ? className : "";
    w->text = windowName ? windowName : "";
    w->outer = {x, y, x + std::max(0, width), y + std::max(0, height)};
    gWindows.push_back(w);
    // The application window is the first top-level window, or a child of a host program's window.
    if (!gAppWindow && (!(style & WS_CHILD) || (w->parent && w->parent->foreign)))
    {
        gAppWindow = w;
        if (EnsureVideo())
        {
            RECT c = ClientScreenRect(w);
            w->sdl = SDL_CreateWindow(w->text.c_str(), c.left, c.top, std::max<int>(1, c.right - c.left),
                                      std::max<int>(1, c.bottom - c.top), SDL_WINDOW_HIDDEN);
            if (!w->sdl)
                LogLine("SDL_CreateWindow failed: %s", SDL_GetError());
            else if (w->parent && w->parent->foreign)
                w->embedded = EmbedInX11Window(w->sdl, w->parent->foreign);
            SyncSdl(w);
        }
    }
    return w;
}

HWND compat::AdoptForeignWindow(unsigned long xid)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    int width = 0;
    int height = 0;
    if (!xid || !X11WindowSize(xid, &width, &height))
        return nullptr;
    for (HWND w : gWindows)
        if (w->foreign == xid)
            return w;
    HWND w = new HWND__;
    w->style = WS_VISIBLE;
    w->foreign = xid;
    w->outer = {0, 0, width, height};
    gWindows.push_back(w);
    return w;
}

unsigned long compat::ForeignWindowOf(HWND window)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    return IsLive(window) ? window->foreign : 0;
}

BOOL DestroyWindow(HWND window)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    // A window the window system destroyed still has our record to let go of.
    if (!IsLive(window) && !(Listed(window) && window->destroyedOutside))
        return FALSE;
    // Children go with their parent.
    std::vector<HWND> children;
    for (HWND c : gWindows)
        if (c->parent == window)
            children.push_back(c);
    for (HWND c : children)
        DestroyWindow(c);
    gWindows.erase(std::find(gWindows.begin(), gWindows.end(), window));
    if (window == gAppWindow)
    {
        if (gTexture)
            SDL_DestroyTexture(gTexture);
        if (gRenderer)
            SDL_DestroyRenderer(gRenderer);
        gTexture = nullptr;
        gRenderer = nullptr;
        gShownOnSurface = false;
        ForgetShown();
        // An embedded window dies with its host's window, or alone when a client
        // of the display destroys it; SDL would wait for events of an X11 window
        // that no longer exists.
        bool orphaned = window->destroyedOutside ||
                        (window->parent &&
                         std::find(gWindows.begin(), gWindows.end(), window->parent) != gWindows.end() &&
                         window->parent->foreign && !X11WindowExists(window->parent->foreign));
        if (window->sdl && !orphaned)
        {
            SDL_DestroyWindow(window->sdl);
            NoteWindowCall();
        }
        gAppWindow = nullptr;
    }
    if (gActiveWindow == window)
        gActiveWindow = nullptr;
    if (gForegroundOverride == window)
        gForegroundOverride = nullptr;
    delete window;
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    return IsLive(window) ? TRUE : FALSE;
}

HWND GetWindow(HWND window, UINT command)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (!IsLive(window) || command != GW_CHILD)
        return nullptr;
    for (HWND w : gWindows)
        if (w->parent == window)
            return w;
    return nullptr;
}

BOOL IsWindowVisible(HWND window)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    return Visible(window) ? TRUE : FALSE;
}

BOOL IsIconic(HWND window)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    return IsLive(window) && window->minimized ? TRUE : FALSE;
}

HWND SetParent(HWND child, HWND newParent)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (!IsLive(child) || (newParent && !IsLive(newParent)) || newParent == child)
        return nullptr;
    HWND old = child->parent;
    // The window keeps its place on the screen when it changes parent, as Windows does
    // until the caller moves it.
    RECT before = ClientScreenRect(child);
    child->parent = newParent;
    RECT after = ClientScreenRect(child);
    int dx = before.left - after.left, dy = before.top - after.top;
    child->outer.left += dx;
    child->outer.right += dx;
    child->outer.top += dy;
    child->outer.bottom += dy;
    SyncSdl(child);
    return old ? old : GetDesktopWindow();
}

HWND GetParent(HWND window)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (!IsLive(window))
        return nullptr;
    return window->parent;
}

LONG_PTR GetWindowLongPtrA(HWND window, int index)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (!IsLive(window))
        return 0;
    switch (index)
    {
    case GWL_STYLE:
        return static_cast<LONG>(window->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(window->exStyle);
    default:
    {
        auto it = window->longs.find(index);
        return it == window->longs.end() ? 0 : it->second;
    }
    }
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (!IsLive(window))
        return 0;
    LONG_PTR old = GetWindowLongPtrA(window, index);
    switch (index)
    {
    case GWL_STYLE:
        window->style = static_cast<DWORD>(value);
        SyncSdl(window);
        break;
    case GWL_EXSTYLE:
        window->exStyle = static_cast<DWORD>(value);
        SyncSdl(window);
        break;
    default:
        window->longs[index] = value;
        break;
    }
    return old;
}

LONG GetWindowLongA(HWND window, int index)
{
    return static_cast<LONG>(GetWindowLongPtrA(window, index));
}

LONG SetWindowLongA(HWND window, int index, LONG value)
{
    return static_cast<LONG>(SetWindowLongPtrA(window, index, value));
}

ULONG_PTR SetClassLongPtrA(HWND window, int index, LONG_PTR value)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (!IsLive(window) || index != GCLP_HCURSOR)
        return 0;
    ULONG_PTR old = static_cast<ULONG_PTR>(window->classCursor);
    window->classCursor = value;
    return old;
}

DWORD SetClassLongA(HWND window, int index, LONG value)
{
    return static_cast<DWORD>(SetClassLongPtrA(window, index, value));
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    if (!IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The window procedure sees the change first, outside the window lock, and
    // may alter it.
    WINDOWPOS pos{window, insertAfter, x, y, cx, cy, flags};
    SendMessageA(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    x = pos.x;
    y = pos.y;
    cx = pos.cx;
    cy = pos.cy;
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (!IsLive(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!(flags & SWP_NOMOVE))
    {
        LONG w = window->outer.right - window->outer.left, h = window->outer.bottom - window->outer.top;
        window->outer = {x, y, x + w, y + h};
    }
    if (!(flags & SWP_NOSIZE))
    {
        window->outer.right = window->outer.left + std::max(0, cx);
        window->outer.bottom = window->outer.top + std::max(0, cy);
    }
    if (!(flags & SWP_NOZORDER))
    {
        if (insertAfter == HWND_TOPMOST)
            window->exStyle |= WS_EX_TOPMOST;
        else if (insertAfter == HWND_NOTOPMOST)
            window->exStyle &= ~WS_EX_TOPMOST;
    }
    if (flags & SWP_SHOWWINDOW)
        window->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW)
        window->style &= ~WS_VISIBLE;
    ClampOuter(window);
    SyncSdl(window);
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL ShowWindow(HWND window, int command)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (!IsLive(window))
        return FALSE;
    BOOL wasVisible = (window->style & WS_VISIBLE) ? TRUE : FALSE;
    switch (command)
    {
    case SW_HIDE:
        window->style &= ~WS_VISIBLE;
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        window->style |= WS_VISIBLE;
        window->minimized = true;
        if (window->sdl && IsVideoThread())
            SDL_MinimizeWindow(window->sdl);
        break;
    default:
        window->style |= WS_VISIBLE;
        window->minimized = false;
        if (command != SW_SHOWNA && command != SW_SHOWNOACTIVATE)
            gActiveWindow = window;
        if (window->sdl && IsVideoThread() && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED))
            SDL_RestoreWindow(window->sdl);
        break;
    }
    SyncSdl(window);
    return wasVisible;
}

HWND SetActiveWindow(HWND window)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (window && !IsLive(window))
        return nullptr;
    HWND old = gActiveWindow;
    gActiveWindow = window;
    // Activating the active window that has the input focus changes nothing;
    // raising it again would cost a round trip to the X server, and a full
    // screen game asks for it on every turn of its loop.
    if (window && window == old && window->sdl && IsVideoThread() &&
        (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_INPUT_FOCUS))
        return old;
    if (window && window->sdl && IsVideoThread() && !IsHeadless() && Visible(window))
    {
        SDL_RaiseWindow(window->sdl);
        NoteWindowCall();
    }
    return old;
}

namespace compat
{
void ActivateByClick(HWND window)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (!IsLive(window))
        return;
    gActiveWindow = window;
    if (window->sdl && IsVideoThread() && !IsHeadless() && Visible(window))
    {
        SDL_RaiseWindow(window->sdl);
        SDL_SetWindowInputFocus(window->sdl);
        NoteWindowCall();
    }
}
} // namespace compat

HWND GetActiveWindow()
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    return IsLive(gActiveWindow) ? gActiveWindow : nullptr;
}

HWND GetForegroundWindow()
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (gForegroundOverridden)
        return IsLive(gForegroundOverride) ? gForegroundOverride : nullptr;
    // On a real display the application is in the foreground while its window has
    // the input focus; headless, the active window counts as foreground.
    if (gAppWindow && gAppWindow->sdl && !IsHeadless())
        return (SDL_GetWindowFlags(gAppWindow->sdl) & SDL_WINDOW_INPUT_FOCUS) ? gAppWindow : nullptr;
    return IsLive(gActiveWindow) ? gActiveWindow : nullptr;
}

BOOL SetForegroundWindow(HWND window)
{
    {
        std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
        if (!IsLive(window))
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (gForegroundOverridden && IsLive(gForegroundOverride) && gForegroundOverride != window)
        {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    return SetActiveWindow(window) != nullptr || GetActiveWindow() == window ? TRUE : FALSE;
}

HWND GetTopWindow(HWND parent)
{
    return parent ? nullptr : GetForegroundWindow();
}

HWND SetFocus(HWND window)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    HWND old = gActiveWindow;
    if (IsLive(window))
        gActiveWindow = window;
    return old;
}

HWND GetDesktopWindow()
{
    // A fixed non-null value standing for the desktop; never a live window record.
    static HWND__ desktop;
    return &desktop;
}

namespace
{
// The desktop window is the whole screen: its client and outer rectangles are the same.
bool DesktopRect(HWND window, LPRECT rect)
{
    if (window != GetDesktopWindow())
        return false;
    DesktopInfo d = GetDesktop();
    *rect = {0, 0, d.width, d.height};
    return true;
}
} // namespace

BOOL GetClientRect(HWND window, LPRECT rect)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (!rect)
        return FALSE;
    if (DesktopRect(window, rect))
        return TRUE;
    if (!IsLive(window))
        return FALSE;
    RECT c = ClientScreenRect(window);
    *rect = {0, 0, c.right - c.left, c.bottom - c.top};
    return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (!rect)
        return FALSE;
    if (DesktopRect(window, rect))
        return TRUE;
    if (!IsLive(window))
        return FALSE;
    *rect = window->outer;
    if ((window->style & WS_CHILD) && IsLive(window->parent))
    {
        RECT p = ClientScreenRect(window->parent);
        rect->left += p.left;
        rect->right += p.left;
        rect->top += p.top;
        rect->bottom += p.top;
    }
    return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (!IsLive(window) || !point)
        return FALSE;
    RECT c = ClientScreenRect(window);
    point->x += c.left;
    point->y += c.top;
    return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (!IsLive(window) || !point)
        return FALSE;
    RECT c = ClientScreenRect(window);
    point->x -= c.left;
    point->y -= c.top;
    return TRUE;
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle)
{
    if (!rect)
        return FALSE;
    RECT f;
    FrameFor(style, exStyle, menu != FALSE, &f);
    rect->left -= f.left;
    rect->top -= f.top;
    rect->right += f.right;
    rect->bottom += f.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu)
{
    return AdjustWindowRectEx(rect, style, menu, 0);
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL)
{
    // Repainting is the game's own: a null window (the whole desktop) or a live
    // window is accepted and nothing more is needed.
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    return window == nullptr || IsLive(window) ? TRUE : FALSE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (!IsLive(window))
        return FALSE;
    window->text = text ? text : "";
    if (window->sdl && IsVideoThread())
    {
        SDL_SetWindowTitle(window->sdl, window->text.c_str());
        NoteWindowCall();
    }
    return TRUE;
}

int GetWindowTextA(HWND window, LPSTR text, int maxCount)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (!IsLive(window) || !text || maxCount <= 0)
        return 0;
    int n = std::min<int>(maxCount - 1, static_cast<int>(window->text.size()));
    std::memcpy(text, window->text.data(), size_t(n));
    text[n] = 0;
    return n;
}

HMENU GetMenu(HWND)
{
    return nullptr;
}

// ---- Desktop, monitors and metrics --------------------------------------------------

int GetSystemMetrics(int index)
{
    DesktopInfo d = GetDesktop();
    switch (index)
    {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
        return d.width;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
        return d.height;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
        return 0;
    case SM_CXFULLSCREEN:
        return d.workArea.right - d.workArea.left;
    case SM_CYFULLSCREEN:
        return d.workArea.bottom - d.workArea.top - kCaption;
    case SM_CYCAPTION:
        return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return kDlgFrame;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return kFrame;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return kEdge;
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CMONITORS:
        return 1;
    default:
        return 0;
    }
}

BOOL SystemParametersInfoA(UINT action, UINT, LPVOID value, UINT)
{
    if (action != SPI_GETWORKAREA || !value)
        return FALSE;
    *static_cast<RECT*>(value) = GetDesktop().workArea;
    return TRUE;
}

HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags)
{
    if (!rect)
        return nullptr;
    DesktopInfo d = GetDesktop();
    bool touches = rect->left < d.width && rect->right > 0 && rect->top < d.height && rect->bottom > 0;
    if (!touches && flags == MONITOR_DEFAULTTONULL)
        return nullptr;
    return &gPrimaryMonitor;
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags)
{
    RECT r;
    if (!GetWindowRect(window, &r))
        return flags == MONITOR_DEFAULTTONULL ? nullptr : &gPrimaryMonitor;
    return MonitorFromRect(&r, flags);
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags)
{
    RECT r{point.x, point.y, point.x + 1, point.y + 1};
    return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info)
{
    if (monitor != &gPrimaryMonitor || !info || info->cbSize < sizeof(MONITORINFO))
        return FALSE;
    DesktopInfo d = GetDesktop();
    info->rcMonitor = {0, 0, d.width, d.height};
    info->rcWork = d.workArea;
    info->dwFlags = MONITORINFOF_PRIMARY;
    return TRUE;
}

// ---- Screen and window device contexts ------------------------------------------------

HDC GetDC(HWND window)
{
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (window && !IsLive(window))
        return nullptr;
    return new HDC__{window ? HDC__::Kind::Window : HDC__::Kind::Screen, window, nullptr};
}

int ReleaseDC(HWND, HDC dc)
{
    if (!dc || dc->kind == HDC__::Kind::Surface)
        return 0;
    delete dc;
    return 1;
}

int GetDeviceCaps(HDC dc, int index)
{
    if (!dc)
        return 0;
    DesktopInfo d = GetDesktop();
    switch (index)
    {
    case HORZRES:
        return d.width;
    case VERTRES:
        return d.height;
    case BITSPIXEL:
        return d.bitsPerPixel;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return d.colours;
    case VREFRESH:
        return d.refreshRate;
    default:
        return 0;
    }
}

BOOL SetCursorPos(int x, int y)
{
    // Positions inside the application window's client area move the mouse there.
    std::lock_guard<std::recursive_mutex> lock(gWindowMutex);
    if (!gAppWindow || !gAppWindow->sdl || !IsVideoThread())
        return FALSE;
    RECT c = ClientScreenRect(gAppWindow);
    int wx = x - c.left, wy = y - c.top;
    SdlFromClient(&wx, &wy);
    SDL_WarpMouseInWindow(gAppWindow->sdl, wx, wy);
    NoteWindowCall();
    return TRUE;
}
