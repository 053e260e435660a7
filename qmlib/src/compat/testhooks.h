// Control over the stand-ins for the engine and its tests: where the stand-ins'
// own log lines go, the desktop they pretend to run on, and failures made to
// happen on request (lost surfaces, cooperative-level results, a flip still
// drawing, out of video memory, a texture format change, no hardware device, a
// smaller maximum texture size). Nothing fails unless a test asks for it.
#pragma once

#include "compat/video/d3dx7.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace compat
{
// Receives the stand-ins' own log lines (message boxes shown headless, and so
// on). Without a sink they go to the standard error stream.
using LogSink = void (*)(const char* line);
void SetLogSink(LogSink sink);

// True when no real display is there: SDL's dummy or offscreen video driver, or
// no video at all. Message boxes are then logged and presenting does nothing.
bool IsHeadless();

// The quit request of PostQuitMessage, until the message queue takes it.
bool TakeQuitRequest(int* exitCode);
} // namespace compat

namespace compat::test
{
// Calls that can be made to fail on request.
enum class DxCall
{
    DirectDrawCreate,
    SetCooperativeLevel,
    SetDisplayMode,
    CreateSurface,
    CreateClipper,
    QueryDirect3D,
    CreateDevice,
    BeginScene,
    EndScene,
    DrawPrimitive,
    Blt,
    BltFast,
    Flip,
    Lock,
    GetDC,
    Restore,
    RestoreAllSurfaces,
    SetViewport,
    D3DXCreateTexture,
    D3DXLoadTexture,
    Count
};

// The next `times` calls of `call` return `result` without doing anything.
void FailNext(DxCall call, HRESULT result, int times = 1);

// The host refuses the pixels of the next `times` surfaces made, as the
// system refuses memory under an address-space limit (std::bad_alloc), which
// the stand-in answers with DDERR_OUTOFMEMORY.
void RefuseSurfaceMemory(int times);

// Marks every live surface lost: IsLost, Lock, Blt, Flip, BeginScene and EndScene
// answer DDERR_SURFACELOST until the surface is restored (Restore or
// RestoreAllSurfaces).
void LoseAllSurfaces();
void LoseSurface(IDirectDrawSurface7* surface);

// TestCooperativeLevel answers `result` for the next `times` calls (-1: until a
// new DirectDraw object is made or a call to SetCooperativeLevel with
// DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN succeeds).
void SetCooperativeLevelResult(HRESULT result, int times = -1);

// The next `times` flip and blit status queries (and flips) answer
// DDERR_WASSTILLDRAWING.
void SetStillDrawing(int times);

// D3DXCreateTexture makes this format whatever was asked (D3DX_SF_UNKNOWN: as asked).
void ForceTextureFormat(D3DX_SURFACEFORMAT format);

// EnumDevices lists a hardware device (default) or only a software one.
void SetHardwareDevice(bool present);
// Maximum texture width and height the device reports (default 4096).
void SetMaxTextureSize(DWORD size);
// Device capabilities: square textures only, maximum aspect ratio.
void SetSquareTexturesOnly(bool on);
// Text of the device identifier's description (default a neutral software name).
void SetDeviceDescription(const char* description);
// Number of display devices DirectDrawEnumerateExA lists after the default one.
void SetDisplayDeviceCount(int count);

// The video-memory budget: total and what is free before any surface exists.
// Video-memory surfaces take from it; creation beyond it fails with
// DDERR_OUTOFVIDEOMEMORY.
void SetVideoMemory(DWORD total, DWORD free);
DWORD VideoMemoryInUse();

struct DisplayMode
{
    DWORD width;
    DWORD height;
    DWORD bitsPerPixel;
};
// Modes EnumDisplayModes lists (default 640x480, 800x600, 1024x768 at 16 and 32 bits).
void SetDisplayModes(const std::vector<DisplayMode>& modes);

// The desktop: size, colour count as GetDeviceCaps NUMCOLORS answers it (-1 for
// more than 256 colours), bits per pixel, and the work area (empty rectangle:
// the whole desktop). Default: SDL's desktop, or 1024x768 at 32 bits headless.
void SetDesktop(int width, int height, int colours, int bitsPerPixel);
void SetWorkArea(const RECT& workArea);

// Version GetVersionExA reports (default 6.1).
void SetWindowsVersion(DWORD major, DWORD minor);

// The mouse position GetCursorPos reports, in screen pixels, until cleared (by
// default it follows the real mouse).
void SetMousePosition(int x, int y);
void ClearMousePosition();

// The ARGB image (rows top-down) and hot spot a cursor was made from; false for
// system cursors and null.
bool ReadCursorImage(HCURSOR cursor, std::vector<uint32_t>* pixels, int* width, int* height, int* hotX,
                     int* hotY);

// The window the system treats as in the foreground (null: none). While it is
// another live window, SetForegroundWindow of any other window fails.
void SetForegroundWindow(HWND window);

// The window system destroys the window, as another program of the display can
// destroy an embedded one: it is no longer a window, and only DestroyWindow
// still lets go of its record (without touching the SDL window).
void DestroyWindowOutside(HWND window);

// Message boxes shown or logged since the last call.
struct MessageBoxCall
{
    std::string text;
    std::string caption;
    UINT type;
};
std::vector<MessageBoxCall> TakeMessageBoxes();

// Frames presented to the SDL window since start, and the last one as ARGB words
// (empty before the first).
int PresentedFrameCount();
std::vector<uint32_t> LastPresentedFrame(int* width, int* height);
// The presented frame is kept for LastPresentedFrame only while asked for
// (off by default and after Reset: it would cost every frame a copy).
void KeepPresentedFrames(bool keep);

// What the SDL window shows: the last presented frame as it was put into the
// window (scaled and placed), read back as ARGB words (empty headless).
std::vector<uint32_t> ReadWindowPixels(int* width, int* height);

// How frames reach the SDL window: its own surface (the default), or a streaming
// texture of an SDL renderer (also taken when the window has no surface, and
// kept by a window once it has a renderer). For benchmarks comparing the two.
enum class PresentPath
{
    WindowSurface,
    StreamingTexture
};
void SetPresentPath(PresentPath path);

// The primitives the software rasteriser is given, recorded while asked for, so
// that a benchmark can have another renderer draw the same pictures: screen
// positions, colours and texture coordinates, the texture's pixels, the blend,
// the filter and the scissor of each draw.
struct RecordedVertex
{
    float x, y;
    uint32_t diffuse; // ARGB
    float u, v;
};
enum class RecordedBlend
{
    None,     // the source replaces the target
    Alpha,    // source alpha, inverse source alpha
    Add,      // source alpha, one
    Subtract, // zero, inverse source colour
    Multiply, // zero, source colour
    Other
};
struct RecordedTexture
{
    int width = 0, height = 0;
    std::vector<uint32_t> argb; // rows of `width`, alpha set for formats without it
};
struct RecordedDraw
{
    enum class Kind
    {
        Polygon, // one convex polygon, corners in order
        Lines,   // vertex pairs
        Points
    } kind = Kind::Polygon;
    std::vector<RecordedVertex> vertices;
    std::shared_ptr<const RecordedTexture> texture; // null: untextured
    bool linear = false;                            // bilinear filtering
    RecordedBlend blend = RecordedBlend::None;
    RECT scissor{0, 0, 0, 0};
    const void* target = nullptr; // which surface it drew into
    int targetWidth = 0, targetHeight = 0;
};
// Starts (true) or stops recording; starting drops what was recorded.
void RecordDraws(bool on);
std::vector<RecordedDraw> TakeRecordedDraws();

// Live DirectDraw objects and surfaces, for leak checks.
int LiveSurfaceCount();

// Everything above back to its default. Live objects stay as they are.
void Reset();

// The time a module's trial load may take (0: back to the default), and a call
// made with the module's path after a trial load took it, before it is loaded
// here (null: none). Kept apart from Reset: a test that sets them sets them back.
void SetModuleTrialTime(int milliseconds);
void SetAfterModuleTrial(void (*call)(const char* path));

// Reading the file at an absolute real path (a private file or a module file)
// fails with a system error number: at the open, as for a file this process
// may not read, or at the first read, as on a failing disk; writing it
// (WritePrivateFile) fails with one, the old file kept, once `after` more
// writes of it have gone through; keeping its previous version
// (PreviousVersion::Keep) fails with one, as where neither a hard link nor
// a copy can be made; the hard link alone that keeps it fails with one, as on
// a file system without them; putting it back (PreviousVersion::PutBack, by
// the path of the file a link leads to) fails with one, as when the system
// refuses a rename. An error of 0 sets the path back. Kept apart from Reset,
// like the two above.
void FailFileRead(const std::string& path, int error, bool atOpen);
void FailPrivateFileWrite(const std::string& path, int error, int after = 0);
void FailKeepPreviousVersion(const std::string& path, int error);
void FailHardLink(const std::string& path, int error);
void FailPutBack(const std::string& path, int error);
// The rename of private files that never replaces a file answers with a
// system error number instead of renaming (EINVAL: as on a file system that
// cannot refuse to replace); 0 sets it back. Kept apart from Reset.
void RefuseNoReplaceRename(int error);

// Called once each step of a change that another file finishes is on the
// disk, with the path of the file (the file a link leads to): "marked" (the
// record of the change), "kept" (the second name), "written" (a temporary
// file of WritePrivateFile holds the new bytes, not yet the file's name),
// "replaced"
// (WritePrivateFile put a new file in place), "dropping" (the version is
// no longer needed: the other file holds the change, or the file was never
// replaced), "dropped" (the second name is gone, the record not yet), "put
// back" (the kept version is in place, the record not gone yet); and
// "lock opened" (FileWriteLock::Take opened the file it is to lock, and has
// not locked it yet).
// A test that ends the process there (a forked child calling _exit) sees
// what a run killed at that moment leaves. Null: none. Kept apart from Reset.
void OnPrivateFileStep(std::function<void(const char* step, const std::string& path)> hook);
} // namespace compat::test
