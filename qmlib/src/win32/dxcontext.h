// TDXContext: owner of the display's DirectX objects (the DirectDraw display
// object with its buffers, Direct3D, the device and its depth buffer) and of the
// mouse cursor. The display handler keeps one for the whole run.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "compat/video/d3dx7.h"
#include "base/tstring.h"
#include "win32/ddutil.h"

class TTexture;
class MouseTextureListener;

// One pixel of a software cursor run: its colour in the display format,
// premultiplied by its alpha, and 255 - alpha for blending.
struct RunPixel
{
    uint32_t colour;
    uint8_t inverseAlpha;
};

// A horizontal stretch of cursor pixels whose alpha is not 0.
struct CursorRun
{
    uint16_t x = 0, y = 0;
    std::vector<RunPixel> pixels;
};

class TDXContext
{
public:
    TDXContext();
    virtual ~TDXContext();
    TDXContext(const TDXContext&) = delete;
    TDXContext& operator=(const TDXContext&) = delete;

    // flags: 1 always, 2 the window is a child of a host window, 4 antialiasing hint.
    bool Create(HWND window, bool fullscreen, int width, int height, int depth, DWORD flags);
    void Release();
    void SetDesktopInfo(int colours, int width, int height);
    HRESULT ClearDepth(DWORD flags);
    bool CopyFrontToBack();
    HRESULT Present();
    // True when the desktop cannot hold a window with a client area of width x height.
    bool WindowWontFit(int width, int height) const;

    // The mouse mutex, recursive for its owner; the main thread waits without limit.
    bool LockMouse(DWORD milliseconds = INFINITE);
    void UnlockMouse();

    // ---- Mouse cursor -----------------------------------------------------------------
    bool SetMouseImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool hardware);
    POINT DrawMouseImage(int x, int y, bool fromMainThread);
    void RestoreMouseImage();
    void ResetCursor();
    POINT GetMousePosition();
    void ApplyCursor(bool show);
    POINT GetClientOrigin();
    bool CreateHardwareCursor(const std::shared_ptr<TTexture>& texture, int hotX, int hotY);
    bool MayDrawCursor(const RECT& rect, bool explicitPosition);
    void RebuildMouseImages();

    // ---- Accessors ----------------------------------------------------------------------
    IDirectDrawSurface7* GetFrontBuffer() const { return mDisplay.GetFrontBuffer(); }
    IDirectDrawSurface7* GetBackBuffer() const { return mDisplay.GetBackBuffer(); }
    IDirectDraw7* GetDirectDraw() const { return mDisplay.GetDirectDraw(); }
    IDirect3D7* GetDirect3D() const { return mDirect3D; }
    IDirect3DDevice7* GetDevice() const { return mDevice; }
    const DDSURFACEDESC2& GetDisplayMode() const { return mDisplayMode; }
    CDisplay& GetDisplay() { return mDisplay; }
    const TString& GetDescription() const { return mDescription; }
    bool HasHardwareDevice() const { return mHardwareDeviceFound; }
    bool HasTooFewColours() const { return mTooFewColours; }
    bool HasNoVideoMemoryForWindow() const { return mNoVideoMemoryForWindow; }
    int GetDesktopColours() const { return mDesktopColours; }
    int GetDesktopWidth() const { return mDesktopWidth; }
    int GetDesktopHeight() const { return mDesktopHeight; }
    void SetVsync(bool on) { mVsync = on; }
    void SetClipWindow(HWND window) { mClipWindow = window; }
    bool IsCursorShown() const { return mCursorShown; }
    void SetCursorShown(bool shown) { mCursorShown = shown; }
    HCURSOR GetHardwareCursor() const { return mHardwareCursor; }

    // Fields, in declaration order.
    TString mDescription;
    HWND mClipWindow = nullptr;
    CDisplay mDisplay;
    IDirect3D7* mDirect3D = nullptr;
    IDirect3DDevice7* mDevice = nullptr;
    D3DDEVICEDESC7 mDeviceDesc = {};
    DDSURFACEDESC2 mDisplayMode = {};
    bool mHardwareDeviceFound = false;
    bool mTooFewColours = false;
    bool mNoVideoMemoryForWindow = false;
    bool mBackBufferInVideoMemory = false;
    int32_t mDesktopColours = -1, mDesktopWidth = 0, mDesktopHeight = 0;
    DDPIXELFORMAT mDepthFormat = {};
    bool mVsync = false;
    HANDLE mMouseMutex = nullptr;
    IDirectDrawSurface7* mDepthBuffer = nullptr;

    // Cursor state.
    bool mCursorShown = true;
    HCURSOR mHardwareCursor = nullptr;
    int32_t mHardwareHotSpot[2] = {0, 0};
    std::shared_ptr<TTexture> mSoftwareImage;
    int32_t mSoftwareOffset[2] = {0, 0};
    std::shared_ptr<TTexture> mHardwareSlotImage;
    int32_t mHardwareSlotHotSpot[2] = {0, 0};
    int32_t mCursorWidth = 0, mCursorHeight = 0;
    IDirectDrawSurface7* mCursorSurfaces[3] = {nullptr, nullptr, nullptr};
    int mBackgroundIndex = 0;
    bool mBackgroundSaved = false;
    int32_t mCursorPosition[2] = {-1, -1};
    int32_t mLastDrawnPosition[2] = {-1, -1};
    bool mPositionKnown = false;
    uint32_t mLastDrawTime = 0;
    bool mSurfacesLost = false, mSurfacesToRebuild = false, mCursorDisabled = false;
    bool mDrawingToBack = false;
    MouseTextureListener* mMouseListener = nullptr;
    std::vector<CursorRun> mSoftwareRuns, mHardwareSlotRuns;
    // Offset of the image being drawn (the hardware-slot image while one is set).
    int32_t mDrawnOffset[2] = {0, 0};
    // Where the cursor was last drawn on its target: the part shown and the whole
    // cursor rectangle it belongs to.
    RECT mLastDrawnRect = {0, 0, 0, 0};
    RECT mLastDrawnFull = {0, 0, 0, 0};
    bool mRebuildingMouseImages = false;

    // Puts the saved background back onto the target at the last drawn place.
    void PutBackground(IDirectDrawSurface7* target);

private:
    void ReadDesktopInfo();
    void ReleaseCursorSurfaces();
    void ReleaseMouseListener();
    // The mouse in game pixels, stored as the cursor position.
    POINT ReadMousePosition();
    bool BuildRuns(const std::shared_ptr<TTexture>& texture, std::vector<CursorRun>* runs);
    bool CreateCursorSurfaces(int width, int height);
    void BlendRuns(IDirectDrawSurface7* surface, const std::vector<CursorRun>& runs, const RECT& within);
};
