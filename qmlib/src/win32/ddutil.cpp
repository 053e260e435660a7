/*
 * Sets up DirectDraw 7 either as an exclusive full-screen flip chain or as a window with an
 * off-screen back buffer, and puts finished frames on the screen. Both display creators first tear
 * down the earlier display, and on success leave the buffers, the window and mWindowed set for
 * Present, which picks flip or blit from them. Full-screen creation works through the display
 * devices by calling itself with the next index packed into the flags. Windowed creation makes one
 * attempt and returns the error; what it had made by then stays in the members until
 * DestroyObjects runs.
 */
#include "win32/ddutil.h"

#include "base/log.h"
#include "app/tplatform.h"
#include "compat/system/processlimits.h"
#include "win32/dxdisplayhandler.h"

#define DDUTIL_ERROR(r) LogDxError((r), "ddutil", __LINE__)

namespace
{
constexpr DWORD kLowVideoMemory = 0x1000000; // below 16 MB free a full-screen mode gets 16 bits

// DDSCL_FPUPRESERVE asks for the caller's floating-point precision to be kept; Direct3D may
// otherwise switch the x87 unit to single precision, which also affects double arithmetic
// elsewhere on the thread.
DWORD FpuFlag()
{
    return TPlatform::GetSetting("fpuprecision", "").ToInt() != 0 ? DDSCL_FPUPRESERVE : 0;
}

void ColourFill(IDirectDrawSurface7* surface)
{
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = 0;
    const HRESULT r = surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    if (FAILED(r))
        DDUTIL_ERROR(r);
}

struct DeviceSearch
{
    int remaining;
    GUID guid;
    bool found;
};

// Counts down to the wanted entry; returning FALSE ends the enumeration. With remaining at 1, the
// first entry brings it to 0 and is passed over, the second brings it to -1 and is taken. An entry
// with a null GUID, the primary display, is skipped whatever the count, since device index 0 has
// already tried the default device.
BOOL FindDevice(GUID* guid, LPSTR, LPSTR, LPVOID context, HMONITOR)
{
    auto* search = static_cast<DeviceSearch*>(context);
    --search->remaining;
    if (search->remaining < 0 && guid)
    {
        search->guid = *guid;
        search->found = true;
        return FALSE;
    }
    return TRUE;
}

struct ModeSearch
{
    DWORD width, height, requested, chosen;
    bool exact;
};

// Considers modes of the exact size with more than 14 bits, so 8-bit palette modes drop out. For a
// request of 32, modes listed as 24, 16, 32 move chosen from 24 to 16 to 32 and stop there;
// without the last one it stays 16. A chosen of 0 afterwards means that no mode matched.
HRESULT ChooseMode(LPDDSURFACEDESC2 mode, LPVOID context)
{
    auto* search = static_cast<ModeSearch*>(context);
    const DWORD depth = mode->ddpfPixelFormat.dwRGBBitCount;
    if (mode->dwWidth != search->width || mode->dwHeight != search->height || depth <= 14)
        return DDENUMRET_OK;
    if (depth == search->requested)
    {
        search->chosen = depth;
        search->exact = true;
        return DDENUMRET_CANCEL;
    }
    // The first candidate, replaced by a later 16-bit one.
    if (search->chosen == 0 || depth == 16)
        search->chosen = depth;
    return DDENUMRET_OK;
}
} // namespace

// ---- CDisplaySurface ------------------------------------------------------------------

HRESULT CDisplaySurface::Create(IDirectDraw7* directDraw, DDSURFACEDESC2* desc)
{
    HRESULT r = directDraw->CreateSurface(desc, &mSurface, nullptr);
    if (FAILED(r))
        return r;
    // Read back from the surface because DirectDraw settles what the request left open, such as
    // the pixel format. dwSize must be filled in first, or GetSurfaceDesc rejects the structure.
    mDesc = {};
    mDesc.dwSize = sizeof(mDesc);
    return mSurface->GetSurfaceDesc(&mDesc);
}

void CDisplaySurface::Destroy()
{
    if (mSurface)
        mSurface->Release();
    mSurface = nullptr;
}

// ---- CDisplay --------------------------------------------------------------------------

CDisplay::~CDisplay()
{
    DestroyObjects();
}

HRESULT CDisplay::DestroyObjects()
{
    // The front buffer goes first: a flip chain's back buffer outlives it for
    // as long as references to it are held.
    if (mFrontBuffer)
        mFrontBuffer->Release();
    mFrontBuffer = nullptr;
    // Full-screen creation takes a second reference on top of the one from GetAttachedSurface, so
    // two releases balance it; a windowed back buffer has one.
    if (mBackBuffer && mBackBufferExtraRef)
        mBackBuffer->Release();
    mBackBufferExtraRef = false;
    if (mBackBuffer)
        mBackBuffer->Release();
    mBackBuffer = nullptr;
    if (mDirectDraw)
    {
        // The normal level is requested before the Release, while there is still an object to take
        // the call.
        mDirectDraw->SetCooperativeLevel(mWindow, DDSCL_NORMAL);
        mDirectDraw->Release();
    }
    mDirectDraw = nullptr;
    return 0;
}

HRESULT CDisplay::CreateFullScreenDisplay(HWND window, DWORD width, DWORD height, DWORD depth, DWORD flags)
{
    DestroyObjects();
    // The high 16 bits hold the device index and the low 16 the options: 0x00020004 is device
    // index 2 with option bit 4. Index 0 stands for the default device.
    const DWORD deviceIndex = flags >> 16;
    flags &= 0xFFFF;
    // The nested call starts with DestroyObjects, which releases whatever this attempt made. depth
    // is captured by reference, so a value lowered to 16 below carries over to the next device.
    // The recursion ends when the index runs past the enumerated devices.
    auto retry = [&]()
    { return CreateFullScreenDisplay(window, width, height, depth, ((deviceIndex + 1) << 16) | flags); };

    HRESULT r;
    if (deviceIndex == 0)
    {
        // Recorded at index 0 alone, so the comparison after the last device covers the whole
        // chain of retries.
        mMemoryRefusalsAtFullScreen = compat::MemoryRefusals();
        r = DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&mDirectDraw), IID_IDirectDraw7, nullptr);
        if (FAILED(r))
        {
            DDUTIL_ERROR(r);
            return retry();
        }
    }
    else
    {
        DeviceSearch search = {static_cast<int>(deviceIndex), {}, false};
        DirectDrawEnumerateExA(FindDevice, &search,
                               DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES);
        if (!search.found)
        {
            WriteLog("Failed to create a DirectDraw device after trying all GUIDs");
            // Surfaces refused for memory say nothing about the display.
            if (!mCreatedOnce && compat::MemoryRefusals() == mMemoryRefusalsAtFullScreen)
                MessageBoxA(
                    nullptr,
                    "Sorry, but this product isn't compatible with your display. Try using a different "
                    "display (for instance, the main display in your laptop), if you have the option.",
                    "Error", MB_ICONERROR);
            return E_FAIL;
        }
        r = DirectDrawCreateEx(&search.guid, reinterpret_cast<void**>(&mDirectDraw), IID_IDirectDraw7,
                               nullptr);
        if (FAILED(r))
        {
            DDUTIL_ERROR(r);
            return retry();
        }
    }

    // A flipping primary surface can be created only at the exclusive level, so this precedes the
    // surface creation below.
    r = mDirectDraw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | FpuFlag());
    if (FAILED(r))
    {
        DDUTIL_ERROR(r);
        return retry();
    }

    DDCAPS caps = {};
    caps.dwSize = sizeof(caps);
    // Lowered before the mode search so that 16 becomes the requested depth: a 32-bit request with
    // 12 MB free looks for a 16-bit mode. If GetCaps fails, the depth stays as asked.
    if (SUCCEEDED(mDirectDraw->GetCaps(&caps, nullptr)) && caps.dwVidMemFree < kLowVideoMemory && depth > 16)
        depth = 16;

    ModeSearch modes = {width, height, depth, 0, false};
    mDirectDraw->EnumDisplayModes(0, nullptr, &modes, ChooseMode);
    // With no matching mode listed, the asked depth is tried anyway and SetDisplayMode decides.
    const DWORD modeDepth = modes.chosen ? modes.chosen : depth;

    r = mDirectDraw->SetDisplayMode(width, height, modeDepth, 0, 0);
    if (FAILED(r))
    {
        WriteLog("Failed to create screen at %d bpp.", static_cast<int>(depth));
        DDUTIL_ERROR(r);
        return retry();
    }
    WriteLog("Created screen at %d bpp.", static_cast<int>(depth));

    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 1;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    if (flags & 4)
        desc.ddsCaps.dwCaps2 = DDSCAPS2_HINTANTIALIASING;
    r = mDirectDraw->CreateSurface(&desc, &mFrontBuffer, nullptr);
    if (FAILED(r))
    {
        WriteLog("FAILED to create front buffer with DDSCAPS2_ENABLEALPHACHANNEL");
        // The second attempt goes without the antialiasing hint, so a driver that refuses the hint
        // can still supply the chain.
        desc.ddsCaps.dwCaps2 = 0;
        r = mDirectDraw->CreateSurface(&desc, &mFrontBuffer, nullptr);
        if (FAILED(r))
        {
            DDUTIL_ERROR(r);
            return retry();
        }
    }

    DDSCAPS2 backCaps = {};
    backCaps.dwCaps = DDSCAPS_BACKBUFFER;
    r = mFrontBuffer->GetAttachedSurface(&backCaps, &mBackBuffer);
    if (FAILED(r))
    {
        DDUTIL_ERROR(r);
        return retry();
    }
    mBackBuffer->AddRef();
    mBackBufferExtraRef = true;

    // Reached once the whole chain exists. UpdateBounds reads mWindowed and the current screen
    // size, so it must follow both this assignment and the mode change.
    mWindow = window;
    mWindowed = false;
    UpdateBounds();

    ColourFill(mBackBuffer);
    ColourFill(mFrontBuffer);
    mCreatedOnce = true;
    return 0;
}

HRESULT CDisplay::CreateWindowedDisplay(HWND window, HWND clipWindow, DWORD width, DWORD height,
                                        bool backBufferInVideo, DWORD flags)
{
    DestroyObjects();
    HRESULT r =
        DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&mDirectDraw), IID_IDirectDraw7, nullptr);
    if (FAILED(r))
        return r;

    r = mDirectDraw->SetCooperativeLevel(window, DDSCL_NORMAL | FpuFlag());
    if (FAILED(r))
        return E_FAIL;

    // The context always passes bit 0, so the host-child flag is a bit, not a value.
    if (!(flags & 2))
    {
        DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
        // The net effect is that WS_POPUP goes and the caption, sizing border and minimize box are
        // present; other style bits are kept.
        style &= ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX);
        style |= WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX;
        SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(style));

        // Turns the wanted client size into an outer size. With borders of 8 and a top of 31, 800
        // by 600 becomes (-8, -31, 808, 608), hence the subtractions: 816 by 639.
        RECT outer = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
        AdjustWindowRectEx(&outer, style, GetMenu(window) != nullptr,
                           static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
        SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

        RECT work = {};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        RECT place = {};
        ::GetWindowRect(window, &place);
        // Brings the title bar back into reach when it lies left of or above the work area: with
        // the area starting at (0, 40), a window at (100, 10) moves to (100, 40). Overlap at the
        // right or bottom is left alone.
        if (place.left < work.left || place.top < work.top)
        {
            const int x = place.left < work.left ? work.left : place.left;
            const int y = place.top < work.top ? work.top : place.top;
            SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }

    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    r = mDirectDraw->CreateSurface(&desc, &mFrontBuffer, nullptr);
    if (FAILED(r))
    {
        DDUTIL_ERROR(r);
        return r;
    }

    desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    // A plain surface rather than a flip chain, because the primary surface is shared with the
    // desktop in windowed mode; Present copies from it.
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    if (backBufferInVideo)
        desc.ddsCaps.dwCaps |= DDSCAPS_VIDEOMEMORY;
    if (flags & 4)
        desc.ddsCaps.dwCaps2 = DDSCAPS2_HINTANTIALIASING;
    r = mDirectDraw->CreateSurface(&desc, &mBackBuffer, nullptr);
    if (FAILED(r))
    {
        DDUTIL_ERROR(r);
        return r;
    }

    // The clipper limits blits on the primary surface to the visible part of the window, so that
    // other windows on top are not painted over.
    IDirectDrawClipper* clipper = nullptr;
    r = mDirectDraw->CreateClipper(0, &clipper, nullptr);
    if (FAILED(r))
    {
        DDUTIL_ERROR(r);
        return r;
    }
    r = clipper->SetHWnd(0, clipWindow ? clipWindow : window);
    if (FAILED(r))
    {
        DDUTIL_ERROR(r);
        clipper->Release();
        return r;
    }
    r = mFrontBuffer->SetClipper(clipper);
    // SetClipper takes its own reference, so the local one is dropped before the result is tested,
    // which covers success and failure alike.
    clipper->Release();
    if (FAILED(r))
    {
        DDUTIL_ERROR(r);
        return r;
    }

    mWindow = window;
    mWindowed = true;
    UpdateBounds();
    // The front buffer is not cleared here, as it is the whole desktop.
    ColourFill(mBackBuffer);
    mCreatedOnce = true;
    return 0;
}

HRESULT CDisplay::CreateSurface(CDisplaySurface** out, DWORD width, DWORD height, DDPIXELFORMAT* format,
                                DDSCAPS2* caps)
{
    // On success the caller owns the new surface object; the display keeps no record of it, and
    // DestroyObjects does not release it. On a failed creation *out is set back to null.
    if (!mDirectDraw)
        return E_POINTER;
    if (!out)
        return E_INVALIDARG;

    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    if (caps)
        desc.ddsCaps = *caps;
    else
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    // Without a format, DirectDraw gives the surface the pixel format of the current display mode.
    if (format)
    {
        desc.dwFlags |= DDSD_PIXELFORMAT;
        desc.ddpfPixelFormat = *format;
    }

    *out = new CDisplaySurface();
    const HRESULT r = (*out)->Create(mDirectDraw, &desc);
    if (FAILED(r))
    {
        (*out)->Destroy();
        delete *out;
        *out = nullptr;
        return r;
    }
    return 0;
}

HRESULT CDisplay::Present()
{
    // Either buffer missing would leave nothing to present from or to.
    if (!mFrontBuffer || !mBackBuffer)
        return E_POINTER;
    // Repeats while the hardware is still busy with an earlier operation; any other result leaves
    // the loop. Flip is called without a wait flag, so this loop does the waiting.
    for (;;)
    {
        HRESULT r;
        if (mWindowed)
        {
            DDBLTFX fx = {};
            fx.dwSize = sizeof(fx);
            fx.dwDDFX = DDBLTFX_NOTEARING;
            // The null source rectangle means the whole back buffer, stretched if mWindowRect has
            // another size. The rectangle is the one from the last UpdateBounds, so that has to
            // run again after the window moves or resizes.
            r = mFrontBuffer->Blt(&mWindowRect, mBackBuffer, nullptr, DDBLT_WAIT | DDBLT_DDFX, &fx);
        }
        else
        {
            r = mFrontBuffer->Flip(nullptr, 0);
        }
        if (r == DDERR_WASSTILLDRAWING)
            continue;
        // Restore brings back the memory but not the picture, and the error is still returned: the
        // caller has to draw the frame again.
        if (r == DDERR_SURFACELOST)
        {
            mFrontBuffer->Restore();
            mBackBuffer->Restore();
        }
        return r;
    }
}

void CDisplay::UpdateBounds()
{
    if (mWindowed)
    {
        // GetClientRect counts from the client's own corner, so both points are converted: an 800
        // by 600 client at screen position (120, 90) gives (120, 90, 920, 690).
        RECT client = {};
        GetClientRect(mWindow, &client);
        POINT topLeft = {client.left, client.top};
        POINT bottomRight = {client.right, client.bottom};
        ClientToScreen(mWindow, &topLeft);
        ClientToScreen(mWindow, &bottomRight);
        mWindowRect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    }
    else
    {
        mWindowRect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
}

void CDisplay::GetClientOrigin(POINT* origin)
{
    // Refreshing first picks up a moved window, and also updates the rectangle that Present blits
    // to.
    UpdateBounds();
    origin->x = mWindowRect.left;
    origin->y = mWindowRect.top;
}

HRESULT CDisplay::RestoreDisplayMode()
{
    // With no DirectDraw object there is no mode to restore, and 0 reports success.
    return mDirectDraw ? mDirectDraw->RestoreDisplayMode() : 0;
}
