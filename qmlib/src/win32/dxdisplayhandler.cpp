/*
 * Brings the DirectDraw and Direct3D display up, switches it between window and full screen, and
 * finds another mode when one cannot be created. SetDisplay is the centre: it checks whether the
 * requested mode is possible, releases assets and the old device, creates the new one through the
 * context, then installs render states and restores the assets. If creation fails, FallBack either
 * marks the display broken or calls SetDisplay again with the other mode, and flags in the shared
 * TPlatformData keep that recursion finite. The pointers to device and buffers held there are
 * borrowed from the context and valid only until its next release. The helpers at the end keep
 * windows inside a monitor.
 */
#include "win32/dxdisplayhandler.h"

#include <cstdlib>
#include <new>

#include "base/log.h"
#include "compat/system/processlimits.h"
#include "win32/dxcontext.h"
#include "win32/dxlinks.h"
#include "win32/dxplatform.h"
#include "win32/dxtexturedata.h"

#define DISPLAY_ERROR(r) LogDxError((r), "dxdisplayhandler", __LINE__)

// Emptied by SetDisplay after each device creation, because a format chosen for one device need
// not suit the next.
DDPIXELFORMAT gAlphaTextureFormat = {};

namespace
{
TDxDisplayHandler* sHandler = nullptr;
// Belongs to the process and not to the handler, so a second handler does not install the default
// cursor again.
bool sDefaultCursorInstalled = false;

// std::exit does not unwind the stack. Guards such as Leave in SetDisplay do not run on this path.
void EndProcess(int code)
{
    std::exit(code);
}

TRect SizeRect(int width, int height)
{
    return TRect(0, 0, width, height);
}
} // namespace

void LogDxError(HRESULT result, const char* source, int line)
{
    // Running out of video memory is passed to the platform before it is logged, so each caller of
    // this function reports it without extra code.
    if (result == DDERR_OUTOFVIDEOMEMORY)
    {
        if (TPlatform* platform = TPlatform::Get())
            platform->OnOutOfVideoMemory();
    }
    WriteLog("DX Error: %s (0x%x), File %s, Line %d", "", static_cast<unsigned>(result), source, line);
}

// ---- TPlatformData ----------------------------------------------------------------------

TPlatformData::TPlatformData()
{
    mContext = new TDXContext();
    // A hosted game never switches the machine to low-video-memory mode.
    if (!IsHostedMode() && DxReadLowMemoryVideo())
    {
        mLowMemoryVideo = true;
        WriteLog("Low memory video card setting enabled!");
    }
}

TPlatformData::~TPlatformData()
{
    delete[] mIdentityIndices;
    mIdentityIndices = nullptr;
    mViewportStack.clear();
    delete mContext;
    mContext = nullptr;
    mRenderTargetTexture.reset();
}

// ---- TDxDisplayHandler ---------------------------------------------------------------------

TDxDisplayHandler::TDxDisplayHandler()
{
    D3DXInitialize();
    sHandler = this;
    mData = new TPlatformData();
}

TDxDisplayHandler::~TDxDisplayHandler()
{
    // The data goes before sHandler is cleared, so Get() still finds this handler while the
    // context is being torn down. D3DX is shut down last, as it was started first.
    delete mData;
    mData = nullptr;
    if (sHandler == this)
        sHandler = nullptr;
    D3DXUninitialize();
}

TDxDisplayHandler* TDxDisplayHandler::Get()
{
    return sHandler;
}

// False means a window is impossible here and nothing was changed. True means only that SetDisplay
// was called; it may still have left early or fallen back.
bool TDxDisplayHandler::SetFullscreen(bool fullscreen)
{
    TPlatformData* d = mData;
    const int width = d->mDisplayRect.right - d->mDisplayRect.left;
    const int height = d->mDisplayRect.bottom - d->mDisplayRect.top;
    if (!fullscreen)
    {
        TDXContext* context = d->mContext;
        // A colour count other than -1 means a palette desktop, as set by OnDisplayChange.
        if (context->GetDesktopColours() != -1 || context->WindowWontFit(width, height) ||
            context->HasNoVideoMemoryForWindow() || d->mLowMemoryVideo)
            return false;
    }
    SetDisplay(width, height, fullscreen, false, false, false);
    return true;
}

void TDxDisplayHandler::GetDisplaySize(int& width, int& height, bool& fullscreen) const
{
    width = mData->mDisplayRect.right - mData->mDisplayRect.left;
    height = mData->mDisplayRect.bottom - mData->mDisplayRect.top;
    fullscreen = mData->mFullscreen;
}

void TDxDisplayHandler::OnDisplayChange()
{
    HDC screen = GetDC(nullptr);
    const int width = GetDeviceCaps(screen, HORZRES);
    const int height = GetDeviceCaps(screen, VERTRES);
    // Windows reports -1 for NUMCOLORS when the screen has more than 8 bits per pixel. The tests
    // against -1 in SetDisplay and FallBack rest on this.
    const int colours = GetDeviceCaps(screen, NUMCOLORS);
    ReleaseDC(nullptr, screen);
    mData->mContext->SetDesktopInfo(colours, width, height);
}

// ---- Display set-up --------------------------------------------------------------------------

void TDxDisplayHandler::SetDisplay(int width, int height, bool fullscreen, bool force, bool quiet,
                                   bool childOfHost)
{
    TPlatformData* d = mData;
    TDXContext* context = d->mContext;

    // The cursor thread must not draw into surfaces being rebuilt.
    context->LockMouse();
    // Stays false on each early return except the one for an unchanged mode, so a display that was
    // not set up never counts as ready.
    d->mReady = false;
    // Message boxes and window calls below can dispatch messages that lead back here. Such a
    // nested call waits briefly and leaves; FallBack clears the flag itself before it calls on
    // purpose.
    if (d->mInSetDisplay)
    {
        DxSleep(50);
        context->UnlockMouse();
        return;
    }
    d->mInSetDisplay = true;
    // What the fall-back chain learns about memory counts from the set-up
    // that started it, through every mode it tries.
    if (!d->mInFallBack)
        d->mMemoryRefusalsAtSetDisplay = compat::MemoryRefusals();
    // Clears the flag and releases the mouse lock on each return after this point, and also when
    // std::bad_alloc is thrown. Without it the cursor thread would stay locked out.
    struct Leave
    {
        TPlatformData* data;
        TDXContext* context;
        ~Leave()
        {
            data->mInSetDisplay = false;
            context->UnlockMouse();
        }
    } leave{d, context};

    if (IsDrovelHostMode())
    {
        fullscreen = false;
        quiet = true;
    }

    TPlatformWin32* p = DxPlatformWin32();
    if (!p)
        return;
    // A minimized window has no useful size to build a display for. The short sleep keeps a caller
    // that retries from spinning.
    if (p->IsMinimized())
    {
        DxSleep(100);
        return;
    }

    // Low-memory mode never runs in a window. A hosted game cannot take the whole screen, so it
    // has to end here.
    if (d->mLowMemoryVideo)
    {
        if (IsHostedMode())
        {
            MessageBoxA(
                nullptr,
                "You cannot run this application at your current screen resolution or bit depth (out of "
                "memory). Change your display settings and run again. Closing other applications might "
                "also help.",
                "Error", MB_ICONWARNING);
            EndProcess(-1);
        }
        WriteLog("SetDisplay Forcing Fullscreen (MEMORY)");
        fullscreen = true;
    }

    const bool active = p->IsActive() && (!p->IsAppActivationChanged() || p->IsAppActive());
    // An inactive application does not take over the display unless the caller forces it, as
    // FallBack does for its windowed attempt.
    if (!active && !force)
        return;

    if (p->IsActiveX() && !p->IsAxTest())
    {
        if (p->GetExternalWindowParent())
        {
            // The host's window may have been destroyed in the meantime; without a parent there is
            // nothing left to run in.
            if (!IsWindow(p->GetExternalWindowParent()))
            {
                WriteLog("Error: mExternalWindowParent is lost, exiting!");
                EndProcess(-1);
            }
            if (fullscreen)
            {
                // A child window cannot cover the screen, so it is taken out of its host for full
                // screen. The other branch puts it back and sizes it to the host's client area.
                SetParent(p->GetWindow(), nullptr);
            }
            else
            {
                // Beyond the styles set here, this adds bit 2 to the creation flags and skips the
                // placing and showing of the window further down.
                childOfHost = true;
                SetParent(p->GetWindow(), p->GetExternalWindowParent());
                SetWindowLongA(p->GetWindow(), GWL_EXSTYLE, 0);
                SetWindowLongA(p->GetWindow(), GWL_STYLE, static_cast<LONG>(WS_CHILD | WS_VISIBLE));
                RECT host = {};
                GetClientRect(p->GetExternalWindowParent(), &host);
                MoveWindow(p->GetWindow(), 0, 0, host.right - host.left, host.bottom - host.top, TRUE);
            }
            context->SetClipWindow(p->GetWindow());
            SetWindowLongA(p->GetWindow(), GWL_EXSTYLE, fullscreen ? static_cast<LONG>(WS_EX_TOPMOST) : 0);
            SetWindowLongA(p->GetWindow(), GWL_STYLE,
                           static_cast<LONG>(fullscreen ? WS_POPUP : (WS_CHILD | WS_VISIBLE)));
        }
        else
        {
            context->SetClipWindow(nullptr);
        }
    }

    // FallBack has given up for good. A refusal of memory is thrown again so that whoever answers
    // it can do so; other fatal failures end the process.
    if (d->mFatal)
    {
        if (d->mFatalForMemory)
            throw std::bad_alloc();
        EndProcess(-1);
    }

    d->mWorkingCount = 0;

    if (!fullscreen && context->GetDesktopColours() != -1)
    {
        if (p->GetExternalWindowParent())
        {
            MessageBoxA(nullptr,
                        "You cannot run this application when your video mode is 8 bits or less. Change your "
                        "display settings and run again.",
                        "Error", MB_ICONWARNING);
            EndProcess(-1);
        }
        WriteLog("SetDisplay Forcing Fullscreen (PALLETTED)");
        fullscreen = true;
    }

    // Compared after the forced changes above, so a windowed request on a palette desktop that is
    // already full screen ends here without a rebuild.
    if (fullscreen == d->mFullscreen && width == d->mDisplayRect.right - d->mDisplayRect.left &&
        height == d->mDisplayRect.bottom - d->mDisplayRect.top && !force)
    {
        d->mReady = true;
        return;
    }

    bool forcedSmall = false;
    if (!fullscreen && !IsHostedMode())
    {
        // The window must fit at its scaled size: 800 x 600 at a scale of 1.5 needs 1200 x 900 on
        // the desktop.
        const int scaledWidth = static_cast<int>(static_cast<float>(width) * p->GetViewportScaleX());
        const int scaledHeight = static_cast<int>(static_cast<float>(height) * p->GetViewportScaleX());
        if (context->WindowWontFit(scaledWidth, scaledHeight))
        {
            if (p->GetExternalWindowParent())
            {
                MessageBoxA(nullptr,
                            "You cannot run this application at your current screen resolution. Change your "
                            "display settings and run again.",
                            "Error", MB_ICONWARNING);
                EndProcess(-1);
            }
            WriteLog("SetDisplay Forcing Fullscreen (SMALL)");
            fullscreen = true;
            forcedSmall = true;
        }
    }
    if (!forcedSmall && !fullscreen && context->HasNoVideoMemoryForWindow())
    {
        if (p->GetExternalWindowParent())
        {
            MessageBoxA(
                nullptr,
                "You cannot run this application at your current screen resolution or bit depth (out of "
                "memory). Change your display settings and run again.",
                "Error", MB_ICONWARNING);
            EndProcess(-1);
        }
        WriteLog("SetDisplay Forcing Fullscreen (MEMORY)");
        fullscreen = true;
    }

    // Textures and other assets live on the old device and have to go before it does.
    // FinishSetDisplay restores them on the new one.
    DxReleaseAllAssets();
    p->SetRenderTargetDropped();

    // A window with an external parent had its styles set above; this is for the game's own
    // top-level window.
    if (!p->GetExternalWindowParent())
    {
        if (fullscreen)
        {
            SetWindowLongA(p->GetWindow(), GWL_EXSTYLE, static_cast<LONG>(WS_EX_APPWINDOW | WS_EX_TOPMOST));
            SetWindowLongA(p->GetWindow(), GWL_STYLE, static_cast<LONG>(WS_POPUP));
        }
        else
        {
            SetWindowLongA(p->GetWindow(), GWL_EXSTYLE, static_cast<LONG>(WS_EX_APPWINDOW));
            SetWindowLongA(p->GetWindow(), GWL_STYLE,
                           static_cast<LONG>(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX));
        }
    }

    d->mFullscreen = fullscreen;
    // The viewport, target viewport and clip rectangle start again at the full display, since the
    // old ones may not fit the new size.
    d->mViewport = d->mDisplayRect = d->mTargetViewport = d->mClipRect = SizeRect(width, height);
    // These are borrowed from the context, so they are cleared before its Release. If creation
    // then fails, nothing is left pointing at freed objects.
    d->mDirectDraw = nullptr;
    d->mDirect3D = nullptr;
    d->mDevice = nullptr;
    // The back buffer goes with the context's release; a failed creation must
    // not leave render targets copying from it.
    d->mRenderTarget = nullptr;
    d->mBackBuffer = nullptr;
    d->mBroken = false;
    TPlatform::SetSetting("dxbroken", "0");
    context->Release();

    // Shown only after the old display is released, so that the box does not appear behind a
    // full-screen surface.
    if (d->mVideoMemoryLost)
    {
        MessageBoxA(
            p->GetWindow(),
            "Your video card doesn't have enough memory in the current mode. Changing to another mode. "
            "This setting will be saved so you won't see this box again. This will take less than a "
            "minute. Press OK to continue.",
            "Reconfiguring", MB_ICONWARNING);
        d->mVideoMemoryLost = false;
    }

    const int depth = d->mLowMemoryVideo ? 16 : 32;
    // Bit 4 asks for antialiasing and is the only one given up on failure, in the loop below.
    DWORD flags = 1 | (childOfHost ? 2 : 0) | (d->mHintAntialias ? 4 : 0);
    bool created = context->Create(p->GetWindow(), fullscreen, width, height, depth, flags);
    // Runs at most once, because it clears the bit it tests. Dropping the hint as well keeps later
    // set-ups from asking for antialiasing again.
    while (!created && (flags & 4))
    {
        d->mAntialias = false;
        d->mHintAntialias = false;
        flags &= ~4u;
        created = context->Create(p->GetWindow(), fullscreen, width, height, depth, flags);
    }
    if (!created)
    {
        FallBack(width, height, fullscreen, quiet, active);
        return;
    }

    // Creation worked, so a later failure may start a new fall-back chain instead of counting as
    // the end of this one.
    d->mFallbackActive = false;
    if (!childOfHost)
    {
        RECT place = {};
        GetWindowRect(p->GetWindow(), &place);
        // A window exactly at the screen's top left corner is taken as not yet placed and is
        // centred. One at any other position is left where it is.
        if (place.left == 0 && place.top == 0 && !fullscreen)
            PlaceWindowOnMonitor(p->GetWindow(), 1);
        ShowWindow(p->GetWindow(), SW_SHOW);
        if (fullscreen)
            SetActiveWindow(p->GetWindow());
    }

    d->mDirectDraw = context->GetDirectDraw();
    d->mDirect3D = context->GetDirect3D();
    d->mDevice = context->GetDevice();
    D3DDEVICEDESC7 caps = {};
    HRESULT r = d->mDevice->GetCaps(&caps);
    if (FAILED(r))
        DISPLAY_ERROR(r);
    d->mSeparateTextureMemory = (caps.dwDevCaps & D3DDEVCAPS_SEPARATETEXTUREMEMORIES) != 0;
    d->mNoSpecularShading = (caps.dpcTriCaps.dwShadeCaps & D3DPSHADECAPS_SPECULARGOURAUDRGB) == 0;
    // A device that cannot take an aspect ratio of 64 is treated like one that takes only squares,
    // so long narrow textures are avoided on both.
    d->mSquareTextures = (caps.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0 ||
                         caps.dwMaxTextureAspectRatio < 64;

    IDirectDrawSurface7* target = nullptr;
    r = d->mDevice->GetRenderTarget(&target);
    if (FAILED(r))
        DISPLAY_ERROR(r);
    else
        target->Release(); // the context keeps the back buffer alive
    d->mRenderTarget = target;
    d->mBackBuffer = target;

    InstallInitialDeviceState();
    // The texture side keeps its own cache, keyed by a device address that a
    // new device may reuse.
    gAlphaTextureFormat = DDPIXELFORMAT{};
    TDxTextureData::ResetAlphaFormatCache();

    // Puts a first frame on the new display unless drawing is suspended. With no assets yet there
    // is nothing to show.
    if (DxHasAssets())
    {
        TWindowManager* manager = TWindowManager::Get();
        if (manager && !manager->mDrawingSuspended)
            context->Present();
    }

    // The device can be lost again during the steps above. Leaving here keeps mReady false, so the
    // unfinished set-up is not used.
    if (!IsDeviceValid())
        return;
    FinishSetDisplay();
    d->mReady = true;
}

// A new device starts with Direct3D's defaults, so the states the renderer counts on are set here.
// A state that is refused is logged and the rest still go in.
void TDxDisplayHandler::InstallInitialDeviceState()
{
    IDirect3DDevice7* device = mData->mDevice;
    const auto set = [&](D3DRENDERSTATETYPE state, DWORD value)
    {
        const HRESULT r = device->SetRenderState(state, value);
        if (FAILED(r))
            DISPLAY_ERROR(r);
    };
    const auto stage = [&](D3DTEXTURESTAGESTATETYPE state, DWORD value)
    {
        const HRESULT r = device->SetTextureStageState(0, state, value);
        if (FAILED(r))
            DISPLAY_ERROR(r);
    };

    set(D3DRENDERSTATE_AMBIENT, 0xFFFFFFFF);
    set(D3DRENDERSTATE_ZENABLE, TRUE);
    set(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    // These copies mirror the two depth states just set. They have to change together with the
    // device, or code that trusts the copies would skip a needed change.
    mData->mZEnable = true;
    mData->mZWrite = true;
    set(D3DRENDERSTATE_COLORVERTEX, TRUE);
    set(D3DRENDERSTATE_LIGHTING, TRUE);
    set(D3DRENDERSTATE_NORMALIZENORMALS, TRUE);
    set(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    set(D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    set(D3DRENDERSTATE_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    set(D3DRENDERSTATE_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    set(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    set(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    set(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    set(D3DRENDERSTATE_WRAP0, 0);
    // Linear filtering within and between mipmap levels.
    stage(D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    stage(D3DTSS_MINFILTER, D3DTFN_LINEAR);
    stage(D3DTSS_MIPFILTER, D3DTFP_LINEAR);
    // Colour and alpha are both the texture's value times the current one, which in stage 0 is the
    // lit vertex colour. A half transparent vertex thus halves the texture's alpha.
    stage(D3DTSS_COLORARG1, D3DTA_TEXTURE);
    stage(D3DTSS_COLORARG2, D3DTA_CURRENT);
    stage(D3DTSS_COLOROP, D3DTOP_MODULATE);
    stage(D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    stage(D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    stage(D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    // Fully transparent pixels are never written.
    set(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
    set(D3DRENDERSTATE_ALPHAREF, 1);
    set(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    set(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
}

// The steps that need a working device: transforms, light and material first, then the cursor and
// the assets, and last the facts about the monitor.
void TDxDisplayHandler::FinishSetDisplay()
{
    TPlatformData* d = mData;
    const TMat4 identity;
    SetWorldTransform(identity);
    SetViewTransform(identity);
    SetPerspective(0.1f, 1000.0f, 0.7853982f, 0.0f);
    SetAmbient(TVec4(1.0f, 1.0f, 1.0f, 1.0f));
    D3DMATERIAL7 material = {};
    material.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    material.ambient = {0.5f, 0.5f, 0.5f, 1.0f};
    material.specular = {1.0f, 1.0f, 1.0f, 1.0f};
    material.emissive = {0.0f, 0.0f, 0.0f, 1.0f};
    material.power = 1.0f;
    SetMaterial(material);

    if (!sDefaultCursorInstalled)
    {
        // Set before the call, so a display set-up started from inside SetCursor does not install
        // the cursor twice.
        sDefaultCursorInstalled = true;
        // A cursor the game has already chosen is kept.
        if (!d->mContext->mSoftwareImage)
        {
            if (TPlatform* platform = TPlatform::Get())
                platform->SetCursor(nullptr, 2, 2, false);
        }
    }

    RestoreAssets();
    DxScreenChanged();
    // Never cleared in this method. FallBack reads it to tell a full-screen mode that once worked
    // from one that never did.
    if (d->mFullscreen)
        d->mWasFullscreen = true;

    // Stays 0 if the driver does not answer, and the setting then reads "0".
    DWORD frequency = 0;
    if (d->mDirectDraw)
        d->mDirectDraw->GetMonitorFrequency(&frequency);
    TPlatform::SetSetting("monitorfrequency", TString::Format("%d", static_cast<int>(frequency)));

    DDSURFACEDESC2 mode = {};
    mode.dwSize = sizeof(mode);
    // On failure the depth from the earlier mode is kept.
    if (d->mDirectDraw && SUCCEEDED(d->mDirectDraw->GetDisplayMode(&mode)))
        d->mDisplayDepth = static_cast<int>(mode.ddpfPixelFormat.dwRGBBitCount);
}

// Runs inside the failed SetDisplay, with its lock and guard still in place. If full screen fails,
// a window is tried, and the reverse; mFallbackActive marks the second attempt, whose failure ends
// the chain. Where the failure may pass, as with an inactive window, the display is marked broken
// instead of changing mode.
void TDxDisplayHandler::FallBack(int width, int height, bool fullscreen, bool quiet, bool active)
{
    TPlatformData* d = mData;
    TDXContext* context = d->mContext;
    TPlatformWin32* p = DxPlatformWin32();
    // Surfaces the system refused memory for say nothing about the video
    // card: the set-up failed at the program's own memory limit.
    const auto memoryRefused = [d] { return compat::MemoryRefusals() != d->mMemoryRefusalsAtSetDisplay; };
    // Restores the value found on entry instead of clearing it. A nested FallBack therefore cannot
    // end the chain of the outer one, whose refusal count has to survive.
    struct InFallBack
    {
        TPlatformData* data;
        bool was;
        ~InFallBack() { data->mInFallBack = was; }
    } inFallBack{d, d->mInFallBack};
    d->mInFallBack = true;

    if (context->HasTooFewColours())
    {
        if (!quiet)
            MessageBoxA(
                nullptr,
                "DirectX requires that you have your screen set to 256 color mode or higher for any "
                "DirectX application to run. Please go to your control panel and select 256 color mode "
                "or install new video drivers to run this game. Exiting.",
                "Error", MB_OK);
        d->mFatal = true;
        EndProcess(-1);
    }
    // A game inside a host's window cannot switch modes by itself.
    if (p->GetExternalWindowParent())
    {
        SetBroken();
        return;
    }
    // Full screen has worked before, so this is taken as a passing loss, not as an unsupported
    // mode. The pause spaces out further attempts.
    if (d->mWasFullscreen && fullscreen)
    {
        SetBroken();
        DxSleep(150);
        return;
    }
    const bool foreground = GetForegroundWindow() == p->GetWindow();
    // Another application in front can hold the display, so failing now proves nothing about the
    // card. Once a fall-back is under way this test is skipped and the chain runs to its end.
    if (!d->mFallbackActive && (!active || !foreground))
    {
        WriteLog("SetDisplay marking DirectX Broken: %s, %s", active ? "ACTIVE" : "INACTIVE",
                 foreground ? "FOREGROUND" : "BACKGROUND");
        SetBroken();
        return;
    }

    const bool palette = context->GetDesktopColours() != -1;
    const bool wontFit = context->WindowWontFit(width, height);
    const bool noMemory = context->HasNoVideoMemoryForWindow();
    if (!fullscreen && (palette || wontFit || noMemory))
    {
        if (!quiet)
        {
            if (palette)
                MessageBoxA(nullptr,
                            "Cannot run in 256 color mode or lower in a window. Switching to full screen.",
                            "Error", MB_OK);
            else if (wontFit)
                MessageBoxA(nullptr,
                            "Cannot run in a window when your desktop is set to 800x600 or lower resolution. "
                            "Switching to full screen.",
                            "Error", MB_OK);
            else
                MessageBoxA(nullptr,
                            "Cannot run in a window: Insufficient video memory. Switching to full screen.",
                            "Error", MB_OK);
        }
        d->mFallbackActive = true;
        // SetDisplay would otherwise take the next call for a nested one and return at once. The
        // outer Leave clears the flag again when this call returns, which changes nothing.
        d->mInSetDisplay = false;
        SetDisplay(width, height, true, true, false, false);
        return;
    }

    if (d->mFallbackActive)
    {
        WriteLog("ERROR FALLBACK FAILED");
        // Checked before the message box, because the text there blames the video card.
        if (memoryRefused())
        {
            // Told by whoever answers the refusal, naming the limit; the
            // video card is not to blame.
            d->mFatal = true;
            // Makes later SetDisplay calls throw as well, instead of ending the process.
            d->mFatalForMemory = true;
            throw std::bad_alloc();
        }
        MessageBoxA(
            p->GetWindow(),
            "Failed to initialize window. Please try running the game again. If that doesn't help, try "
            "changing the screen resolution and color depth. If that fails, then your video card does "
            "not support this game.",
            "Error", MB_ICONERROR);
        // A failure, not a quit the player chose.
        PostQuitMessage(1);
        d->mFatal = true;
        return;
    }

    d->mFallbackActive = true;
    d->mInSetDisplay = false;
    if (fullscreen)
    {
        // Forced, so that neither a lost focus nor an unchanged mode stops it. If the window fails
        // too and memory was refused, the nested FallBack throws and the lines after this are not
        // reached.
        SetDisplay(width, height, false, true, false, false);
        // The message comes after the attempt, when a window may already be up. A refusal of
        // memory is only logged, as the card is not at fault.
        if (memoryRefused())
            WriteLog("SetDisplay: the memory for full screen mode was refused");
        else if (!quiet)
            MessageBoxA(
                nullptr,
                "Failed to initialize full screen mode. Your video card is not supported. Trying to run in "
                "a window.",
                "Error", MB_OK);
    }
    else
    {
        if (!quiet)
            MessageBoxA(nullptr, "Failed to initialize windowed mode. Trying full screen.", "Error", MB_OK);
        // Needs no force: the failed attempt left mFullscreen false, so this request differs from
        // the current mode and is not dropped as unchanged.
        SetDisplay(width, height, true, false, false, false);
    }
}

// ---- Monitor placement ----------------------------------------------------------------------

RECT PlaceRectOnMonitor(const RECT& rect, int flags)
{
    // Bit 1 of the flags centres the rectangle, otherwise it is only pushed inside; bit 2 uses the
    // work area without the taskbar instead of the whole monitor.
    HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    RECT area = {};
    if (monitor && GetMonitorInfoA(monitor, &info))
    {
        area = (flags & 2) ? info.rcWork : info.rcMonitor;
    }
    else if (flags & 2)
    {
        // Without monitor information the primary screen stands in, with or without the taskbar
        // according to the same flag.
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    }
    else
    {
        area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }

    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    const LONG areaWidth = area.right - area.left;
    const LONG areaHeight = area.bottom - area.top;
    // A rectangle larger than the area is returned unchanged. The code below can therefore count
    // on differences that are not negative. An area left empty by a failed query ends here as
    // well.
    if (width > areaWidth || height > areaHeight)
        return rect;

    RECT placed = rect;
    if (flags & 1)
    {
        // A width of 800 on a 1920-wide area leaves 1120, so the left edge goes to area.left +
        // 560.
        placed.left = area.left + static_cast<LONG>(static_cast<uint32_t>(areaWidth - width) / 2);
        placed.top = area.top + static_cast<LONG>(static_cast<uint32_t>(areaHeight - height) / 2);
    }
    else
    {
        // Pushes the rectangle in by the smallest move. At left 1500 and width 800, an area ending
        // at 1920 moves it to 1120. Since it fits, the second test never undoes the first.
        if (placed.left < area.left)
            placed.left = area.left;
        if (placed.left > area.right - width)
            placed.left = area.right - width;
        if (placed.top < area.top)
            placed.top = area.top;
        if (placed.top > area.bottom - height)
            placed.top = area.bottom - height;
    }
    placed.right = placed.left + width;
    placed.bottom = placed.top + height;
    return placed;
}

void PlaceWindowOnMonitor(HWND window, int flags)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    const RECT placed = PlaceRectOnMonitor(rect, flags);
    // Only the position changes: SWP_NOSIZE makes Windows ignore the two zeros, and the window
    // keeps its place in the stacking order without being activated.
    SetWindowPos(window, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
