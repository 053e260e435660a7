/*
 * Builds the display in a fixed order (surfaces, Direct3D, device choice, depth buffer, device)
 * and shows finished frames with the mouse cursor drawn in. Create first releases what an earlier
 * attempt left, and some failures set flags that change the next attempt. Present draws the cursor
 * into the frame, shows it, and in a window takes the cursor out of the back buffer again. Create,
 * CopyFrontToBack and Present hold the mouse mutex while they work, so every way out of them must
 * release it.
 */
#include "win32/dxcontext.h"

#include <cmath>
#include <cstring>

#include "base/log.h"
#include "win32/dxdisplayhandler.h"
#include "win32/dxplatform.h"

// A macro rather than a function, so that __LINE__ gives the line of the failing call.
#define DIRECTX_ERROR(r) LogDxError((r), "directx", __LINE__)

namespace
{

// Upper-case hexadecimal, two digits per byte in memory order.
TString HexString(const void* data, int size)
{
    // The high half of each byte comes first: 0x4F becomes "4F". A DWORD of 0x180 reads
    // "80010000", because its lowest byte is first in memory.
    static const char kDigits[] = "0123456789ABCDEF";
    TString text;
    text.Reserve(size * 2 + 1);
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int i = 0; i < size; ++i)
    {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

int Scaled(int value, float scale)
{
    // Adding 0.5 before the cut rounds sizes to the nearest pixel: 5 at scale 1.5 is 7.5, then
    // 8.0, giving 8.
    return static_cast<int>(static_cast<float>(value) * scale + 0.5f);
}

// Carries the wishes of Create (depth, activeX) into the device enumeration and its result back
// out. The desc and hardware fields count only when found is true.
struct DeviceChoice
{
    DWORD depth;
    bool activeX;
    bool found;
    bool hardware;
    D3DDEVICEDESC7 desc;
};

// Called by EnumDevices once per device. A device must render at the display's depth and support
// Gouraud shading, and must be hardware unless activeX is set. Each match overwrites the one
// before, so the last one wins, but hardware with transform and lighting ends the search at once.
HRESULT ChooseDevice(LPSTR, LPSTR, LPD3DDEVICEDESC7 desc, LPVOID context)
{
    auto* choice = static_cast<DeviceChoice*>(context);
    const bool hardware = (desc->dwDevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0;
    DWORD depthBit;
    switch (choice->depth)
    {
    case 8:
        depthBit = DDBD_8;
        break;
    case 16:
        depthBit = DDBD_16;
        break;
    case 24:
        depthBit = DDBD_24;
        break;
    default:
        depthBit = DDBD_32;
        break;
    }
    if ((hardware || choice->activeX) && (desc->dwDeviceRenderBitDepth & depthBit) &&
        (desc->dpcTriCaps.dwShadeCaps & D3DPSHADECAPS_COLORGOURAUDRGB))
    {
        choice->desc = *desc;
        choice->found = true;
        choice->hardware = hardware;
        if (hardware && (desc->dwDevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
            return D3DENUMRET_CANCEL;
    }
    return D3DENUMRET_OK;
}

HRESULT ChooseDepthFormat(LPDDPIXELFORMAT format, LPVOID context)
{
    auto* chosen = static_cast<DDPIXELFORMAT*>(context);
    // The exact comparison of the flags also rules out formats that add a stencil. The first
    // format with 16 bits or more is taken; if none fits, the caller's zeroed format stays as it
    // was.
    if (format->dwFlags == DDPF_ZBUFFER && format->dwZBufferBitDepth >= 16)
    {
        *chosen = *format;
        return D3DENUMRET_CANCEL;
    }
    return D3DENUMRET_OK;
}

bool Contains(const char* text, const char* part)
{
    return std::strstr(text, part) != nullptr;
}

// Some Intel drivers draw indexed primitives wrongly; indexed drawing is then emulated.
bool HasBrokenIndexedVertices(const char* description)
{
    if (!Contains(description, "Intel"))
        return false;
    // The spaces are part of the match: " 915" is not found in "82915G", and " 965 " needs a space
    // on both sides.
    static const char* const kModels[] = {"82810E", "82945", "82845", " 915", " 965 ", "4 Series"};
    for (const char* model : kModels)
        if (Contains(description, model))
            return true;
    return false;
}
} // namespace

TDXContext::TDXContext()
{
    uint32_t guid[4] = {0, 0, 0, 0};
    if (TPlatform* platform = TPlatform::Get())
        platform->NewGuid(guid);
    // A named mutex is shared by all who create it under the same name, so the GUID keeps separate
    // contexts from locking each other out. Without a platform the four parts are zero.
    const TString name =
        TString::Format("TDXContextMouseMutex:%x:%x:%x:%x", guid[0], guid[1], guid[2], guid[3]);
    mMouseMutex = CreateMutexA(nullptr, FALSE, name.CStr());
    ReadDesktopInfo();
}

// The mutex is closed only after the cursor and DirectX objects are gone.
TDXContext::~TDXContext()
{
    if (mHardwareCursor)
        DestroyCursor(mHardwareCursor);
    mHardwareCursor = nullptr;
    ReleaseMouseListener();
    ReleaseCursorSurfaces();
    Release();
    if (mMouseMutex)
        CloseHandle(mMouseMutex);
    mMouseMutex = nullptr;
    mSoftwareImage.reset();
    mHardwareSlotImage.reset();
}

bool TDXContext::LockMouse(DWORD milliseconds)
{
    const DWORD r = WaitForSingleObject(mMouseMutex, milliseconds);
    // An abandoned mutex, whose owning thread ended without releasing it, still passes to the
    // waiter, so it counts as locked. False means that the wait timed out or failed; only a true
    // result may be paired with UnlockMouse.
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

void TDXContext::UnlockMouse()
{
    ReleaseMutex(mMouseMutex);
}

void TDXContext::ReadDesktopInfo()
{
    HDC screen = GetDC(nullptr);
    // NUMCOLORS is -1 when the desktop has more than 8 bits per pixel, so any other value in
    // mDesktopColours means a palette desktop.
    mDesktopColours = GetDeviceCaps(screen, NUMCOLORS);
    mDesktopWidth = GetDeviceCaps(screen, HORZRES);
    mDesktopHeight = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(nullptr, screen);
}

void TDXContext::SetDesktopInfo(int colours, int width, int height)
{
    mDesktopColours = colours;
    mDesktopWidth = width;
    mDesktopHeight = height;
}

bool TDXContext::WindowWontFit(int width, int height) const
{
    // The border and caption are added to the client area. With an edge of 2 and a frame of 4, a
    // width of 800 needs a desktop at least 806 wide; exactly 806 still fits.
    return mDesktopWidth < width + GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXFRAME) ||
           mDesktopHeight < height + GetSystemMetrics(SM_CYEDGE) + GetSystemMetrics(SM_CYFRAME) +
                                GetSystemMetrics(SM_CYCAPTION);
}

// Lets go of the users before what they use: device, Direct3D, depth buffer, cursor surfaces, then
// the DirectDraw display. Pointers released here are cleared, so a second call, or one after a
// half-finished Create, does no harm.
void TDXContext::Release()
{
    if (mDevice)
        mDevice->Release();
    mDevice = nullptr;
    if (mDirect3D)
        mDirect3D->Release();
    mDirect3D = nullptr;
    if (mDepthBuffer)
        mDepthBuffer->Release();
    mDepthBuffer = nullptr;
    ReleaseCursorSurfaces();
    mDisplay.DestroyObjects();
    // A null window makes Windows repaint all windows, which clears what the display left on the
    // screen.
    InvalidateRect(nullptr, nullptr, TRUE);
    mPositionKnown = false;
}

// Returns true with a working device. On most failures, objects made so far stay until the next
// Release, which the next Create runs before anything else.
bool TDXContext::Create(HWND window, bool fullscreen, int width, int height, int depth, DWORD flags)
{
    TPlatformWin32* platform = DxPlatformWin32();
    const bool activeX = platform && platform->IsActiveX();
    const float scale = platform ? platform->GetViewportScaleX() : 1.0f;
    if (platform && platform->GetExternalWindowParent())
    {
        // Inside an external parent the display is always windowed, and an earlier lack of video
        // memory is forgotten so that this attempt is not refused below.
        mNoVideoMemoryForWindow = false;
        fullscreen = false;
    }

    LockMouse();
    auto fail = [this]()
    {
        UnlockMouse();
        return false;
    };

    Release();
    ReadDesktopInfo();

    if (!fullscreen && !activeX && WindowWontFit(width, height))
        return fail();

    // On a palette desktop, 16 colours or fewer rule out both modes; with more, such as 256, full
    // screen may go on because it sets its own depth, but a window is refused.
    if (mDesktopColours != -1)
    {
        if (mDesktopColours <= 16)
        {
            mTooFewColours = true;
            return fail();
        }
        if (!fullscreen)
            return fail();
    }

    // Only ActiveX scales its surfaces: 640 at scale 1.25 gives 800. Both sides use the X scale,
    // and the full-screen call below takes the unscaled size.
    const DWORD surfaceWidth = static_cast<DWORD>(activeX ? Scaled(width, scale) : width);
    const DWORD surfaceHeight = static_cast<DWORD>(activeX ? Scaled(height, scale) : height);
    HRESULT r;
    if (!fullscreen)
    {
        // Set by an earlier windowed attempt that ran out of video memory; it saves repeating an
        // attempt expected to fail.
        if (mNoVideoMemoryForWindow)
            return fail();
        r = mDisplay.CreateWindowedDisplay(window, mClipWindow, surfaceWidth, surfaceHeight,
                                           mBackBufferInVideoMemory, flags);
        if (FAILED(r))
        {
            if (r == DDERR_OUTOFVIDEOMEMORY)
                mNoVideoMemoryForWindow = true;
            DIRECTX_ERROR(r);
            return fail();
        }
    }
    else
    {
        r = mDisplay.CreateFullScreenDisplay(window, static_cast<DWORD>(width), static_cast<DWORD>(height),
                                             static_cast<DWORD>(depth), flags);
        if (FAILED(r))
        {
            DIRECTX_ERROR(r);
            return fail();
        }
    }

    IDirectDraw7* directDraw = mDisplay.GetDirectDraw();
    mDisplayMode = {};
    mDisplayMode.dwSize = sizeof(mDisplayMode);
    directDraw->GetDisplayMode(&mDisplayMode);
    r = directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&mDirect3D));
    if (FAILED(r))
    {
        DIRECTX_ERROR(r);
        return fail();
    }

    DeviceChoice choice = {};
    // The depth comes from the mode now in force, not from the depth argument, because the device
    // must render to the surfaces just made.
    choice.depth = mDisplayMode.ddpfPixelFormat.dwRGBBitCount;
    choice.activeX = activeX;
    mDirect3D->EnumDevices(ChooseDevice, &choice);
    if (choice.found)
    {
        mDeviceDesc = choice.desc;
        mHardwareDeviceFound = choice.hardware;
    }
    if ((!choice.found || !mHardwareDeviceFound) && !activeX)
    {
        WriteLog("TDXContext::Create failed! Could not find a hardware renderer.");
        return fail();
    }

    mDepthFormat = {};
    mDirect3D->EnumZBufferFormats(mDeviceDesc.deviceGUID, ChooseDepthFormat, &mDepthFormat);
    DDSURFACEDESC2 zdesc = {};
    zdesc.dwSize = sizeof(zdesc);
    zdesc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    zdesc.dwWidth = surfaceWidth;
    zdesc.dwHeight = surfaceHeight;
    zdesc.ddpfPixelFormat = mDepthFormat;
    // The depth buffer must lie where the device can use it: video memory for hardware, system
    // memory for a software device.
    zdesc.ddsCaps.dwCaps =
        DDSCAPS_ZBUFFER | (mHardwareDeviceFound ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    r = directDraw->CreateSurface(&zdesc, &mDepthBuffer, nullptr);
    if (FAILED(r))
    {
        if (!fullscreen && r == DDERR_OUTOFVIDEOMEMORY)
            mNoVideoMemoryForWindow = true;
        DIRECTX_ERROR(r);
        return fail();
    }
    // Attached before CreateDevice, because a Direct3D 7 device takes up the depth buffer found on
    // its target when it is created. A failure here is logged but does not stop the set-up.
    r = mDisplay.GetBackBuffer()->AddAttachedSurface(mDepthBuffer);
    if (FAILED(r))
        DIRECTX_ERROR(r);

    r = mDirect3D->CreateDevice(mDeviceDesc.deviceGUID, mDisplay.GetBackBuffer(), &mDevice);
    if (FAILED(r))
    {
        mDevice = nullptr;
        // Remembered for the next windowed attempt, which passes the flag on to
        // CreateWindowedDisplay.
        if (r == D3DERR_SURFACENOTINVIDMEM)
            mBackBufferInVideoMemory = true;
        else if (r == DDERR_NOPALETTEATTACHED)
            mDesktopColours = 32; // the next windowed attempt is refused as a palette desktop
        else
            DIRECTX_ERROR(r);
        return fail();
    }

    ResetCursor();
    D3DDEVICEDESC7 caps = {};
    mDevice->GetCaps(&caps);
    if (caps.dwMaxTextureWidth < 1024 || caps.dwMaxTextureHeight < 1024)
    {
        WriteLog("TDXContext::Create - context does not support 1024x1024 textures! Failing!");
        // The device itself works at this point, so it is taken down explicitly before the failure
        // is reported.
        Release();
        return fail();
    }

    DDDEVICEIDENTIFIER2 id = {};
    directDraw->GetDeviceIdentifier(&id, 0);
    const GUID& g = id.guidDeviceIdentifier;
    // Data3 goes in the upper half: Data2 0x1234 and Data3 0x5678 give 56781234, the same as
    // reading those four bytes as one little-endian number.
    const uint32_t g1 = (static_cast<uint32_t>(g.Data3) << 16) | g.Data2;
    uint32_t g2, g3;
    std::memcpy(&g2, &g.Data4[0], 4);
    std::memcpy(&g3, &g.Data4[4], 4);
    const TString report = TString::Format(
        "Device identifier:  \n  Driver: '%s'\n  Description: '%s'\n  Version: %x:%x\n  Vendor ID: %x (%d)\n "
        " "
        "Device ID: %x (%d)\n  SubSys:  : %x (%d)\n  Revision:  %x (%d)\n  GUID:      %x:%x:%x:%x\n",
        id.szDriver, id.szDescription, static_cast<unsigned>(id.liDriverVersion.HighPart),
        static_cast<unsigned>(id.liDriverVersion.LowPart), id.dwVendorId, static_cast<int>(id.dwVendorId),
        id.dwDeviceId, static_cast<int>(id.dwDeviceId), id.dwSubSysId, static_cast<int>(id.dwSubSysId),
        id.dwRevision, static_cast<int>(id.dwRevision), g.Data1, g1, g2, g3);
    WriteLog("%s", report.CStr());
    mDescription += report;

    if (HasBrokenIndexedVertices(id.szDescription))
        TPlatform::SetSetting("brokenindexedverts", "1");
    if (std::strcmp(id.szDescription, "SiS Mirage 3 Graphics") == 0)
    {
        TDxDisplayHandler* handler = TDxDisplayHandler::Get();
        if (handler)
            handler->mExpandIndexedDraws = true;
        if (DxSettingBool("largevramusage") && IsWindowsVistaOrLater() && !IsHostedMode() && !activeX &&
            depth > 16)
        {
            if (handler)
                handler->mData->mLowMemoryVideo = true;
            // Starts over at 16 bits; the inner call releases everything built here. It cannot
            // recurse again, since 16 fails the depth test above. The inner call locks and unlocks
            // the mutex for itself, so the unlock below matches the outer lock.
            const bool result = Create(window, fullscreen, width, height, 16, flags);
            UnlockMouse();
            return result;
        }
    }

    DDCAPS ddcaps = {};
    ddcaps.dwSize = sizeof(ddcaps);
    directDraw->GetCaps(&ddcaps, nullptr);
    mDescription += TString::Format("DDCAPS: %s\n", HexString(&ddcaps, sizeof(ddcaps)).CStr());
    mDescription += TString::Format("D3DDESC: %s\n", HexString(&caps, sizeof(caps)).CStr());

    UnlockMouse();
    return true;
}

HRESULT TDXContext::ClearDepth(DWORD flags)
{
    if (!mDevice)
        return E_POINTER;
    // No rectangles means the whole target, and 1.0 is the farthest depth, so whatever is drawn
    // next passes the usual nearer-than test.
    return mDevice->Clear(0, nullptr, flags, 0, 1.0f, 0);
}

bool TDXContext::CopyFrontToBack()
{
    // A window has no flip chain to bring back into step, so there is nothing to copy and this
    // counts as success.
    if (mDisplay.IsWindowed())
        return true;
    LockMouse();
    IDirectDrawSurface7* front = mDisplay.GetFrontBuffer();
    IDirectDrawSurface7* back = mDisplay.GetBackBuffer();
    const HRESULT r = (front && back) ? back->BltFast(0, 0, front, nullptr, DDBLTFAST_WAIT) : E_POINTER;
    if (FAILED(r))
    {
        DIRECTX_ERROR(r);
        UnlockMouse();
        return false;
    }
    // The copy holds the cursor: put the saved background back in its place.
    PutBackground(back);
    UnlockMouse();
    return true;
}

// Shows the back buffer with the cursor on it. The mutex is held from the cursor drawing to the
// clean-up, so no other holder can move the cursor in between.
HRESULT TDXContext::Present()
{
    LockMouse();
    mDisplay.UpdateBounds();
    // Lost surfaces call for a full rebuild; otherwise the current software image is set again.
    // The stored offset is the negated hot spot, so an offset of -3 is passed as 3.
    if (mSurfacesLost)
        RebuildMouseImages();
    else if (mSurfacesToRebuild && mSoftwareImage)
        SetMouseImage(mSoftwareImage, -mSoftwareOffset[0], -mSoftwareOffset[1], false);
    // If the rebuild did not clear the flags, this frame is skipped. The result 0 is S_OK, so the
    // caller does not take it for a device error.
    if (mSurfacesLost || mSurfacesToRebuild)
    {
        UnlockMouse();
        return 0;
    }

    DrawMouseImage(-1, -1, true);
    // Waits for the start of the vertical blank so that the copy to the window is less likely to
    // tear.
    if (mDisplay.IsWindowed() && mVsync && mDisplay.GetDirectDraw())
        mDisplay.GetDirectDraw()->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    const HRESULT r = mDisplay.Present();

    // The back buffer goes on without the cursor, for frames that redraw only part of it.
    if (mDisplay.IsWindowed())
        PutBackground(mDisplay.GetBackBuffer());
    UnlockMouse();
    return r;
}
