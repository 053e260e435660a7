// CDisplay: the DirectDraw side of the display (DirectDraw object, front and
// back buffers, the window and its screen rectangle). The Direct3D context holds
// one and calls it while it creates the device.
#pragma once

#include "compat/video/ddraw7.h"

class CDisplaySurface
{
public:
    CDisplaySurface() = default;
    ~CDisplaySurface() { Destroy(); }
    CDisplaySurface(const CDisplaySurface&) = delete;
    CDisplaySurface& operator=(const CDisplaySurface&) = delete;

    // CreateSurface, then GetSurfaceDesc into mDesc.
    HRESULT Create(IDirectDraw7* directDraw, DDSURFACEDESC2* desc);
    void Destroy();
    IDirectDrawSurface7* GetSurface() const { return mSurface; }
    const DDSURFACEDESC2& GetDesc() const { return mDesc; }

private:
    IDirectDrawSurface7* mSurface = nullptr;
    DDSURFACEDESC2 mDesc = {};
    bool mUnused = false;
};

class CDisplay
{
public:
    CDisplay() = default;
    virtual ~CDisplay();
    CDisplay(const CDisplay&) = delete;
    CDisplay& operator=(const CDisplay&) = delete;

    virtual HRESULT DestroyObjects();

    // flags bit 2 (4): antialiasing hint; bits 16-31: device index of the retries.
    HRESULT CreateFullScreenDisplay(HWND window, DWORD width, DWORD height, DWORD depth, DWORD flags);
    // flags 2: the window is a child of a host window (style and position kept);
    // 4: antialiasing hint.
    HRESULT CreateWindowedDisplay(HWND window, HWND clipWindow, DWORD width, DWORD height,
                                  bool backBufferInVideo, DWORD flags);
    HRESULT CreateSurface(CDisplaySurface** out, DWORD width, DWORD height, DDPIXELFORMAT* format,
                          DDSCAPS2* caps);
    HRESULT Present();
    void UpdateBounds();
    void GetClientOrigin(POINT* origin);
    HRESULT RestoreDisplayMode();

    IDirectDraw7* GetDirectDraw() const { return mDirectDraw; }
    IDirectDrawSurface7* GetFrontBuffer() const { return mFrontBuffer; }
    IDirectDrawSurface7* GetBackBuffer() const { return mBackBuffer; }
    HWND GetWindow() const { return mWindow; }
    const RECT& GetWindowRect() const { return mWindowRect; }
    bool IsWindowed() const { return mWindowed; }

private:
    IDirectDraw7* mDirectDraw = nullptr;
    IDirectDrawSurface7* mFrontBuffer = nullptr;
    IDirectDrawSurface7* mBackBuffer = nullptr;
    HWND mWindow = nullptr;
    RECT mWindowRect = {};
    bool mWindowed = false;
    bool mCreatedOnce = false;
    // The compat layer's tally of refused allocations when the full-screen
    // set-up began trying its devices.
    unsigned mMemoryRefusalsAtFullScreen = 0;
    // The flip chain's back buffer holds the one extra reference taken at creation.
    bool mBackBufferExtraRef = false;
};
