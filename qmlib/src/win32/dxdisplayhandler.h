// TDxDisplayHandler: the DirectDraw 7 / Direct3D 7 back end behind TRenderer.
// Its state lives in TPlatformData. The work is split by concern:
//   dxdisplayhandler.cpp  construction, display set-up and its fall-back chain
//   dxdraw.cpp            frames, device states, blend modes, vertices, viewports, options
//   dxrestore.cpp         device loss, restore, low-video-memory mode
//   dxrendertarget.cpp    render targets, fills and the pixel-offset calibration
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "compat/video/d3dx7.h"
#include "base/tstring.h"
#include "base/tvalues.h"

class TTexture;
class TTextureData;
class TVertexSet;
class TDXContext;

// Logs a failed DirectX result in the engine's one form, naming the source
// file and line; an out-of-video-memory result first switches the display to
// low-video-memory mode.
void LogDxError(HRESULT result, const char* source, int line);

// The texture code's cache of the alpha texture format (empty when its size
// field is 0); every display set-up empties it.
extern DDPIXELFORMAT gAlphaTextureFormat;

// All display state of the back end.
struct TPlatformData
{
    TPlatformData();
    ~TPlatformData();

    IDirectDraw7* mDirectDraw = nullptr;
    IDirect3D7* mDirect3D = nullptr;
    IDirect3DDevice7* mDevice = nullptr;
    TDXContext* mContext = nullptr;
    IDirectDrawSurface7* mRenderTarget = nullptr;
    std::vector<TRect> mViewportStack;
    TRect mViewport;
    TRect mDisplayRect;
    TRect mClipRect;
    TRect mTargetViewport;
    IDirectDrawSurface7* mBackBuffer = nullptr;
    bool mFullscreen = false;
    int mBlendMode = -1;
    int mDisplayDepth = 0;
    bool mReady = false;
    bool mBroken = false;
    bool mVideoMemoryLost = false;
    bool mZWrite = false, mZEnable = false;
    int mRenderTargetMode = 0;
    std::shared_ptr<TTexture> mRenderTargetTexture;
    bool mFallbackActive = false;
    bool mFatal = false;
    // The display could not be set up for memory the system refused: a
    // later set-up answers with that refusal again.
    bool mFatalForMemory = false;
    // The fall-back chain is trying another mode (SetDisplay within FallBack).
    bool mInFallBack = false;
    // The compat layer's tally of refused allocations when the set-up the
    // fall-back chain works for began.
    unsigned mMemoryRefusalsAtSetDisplay = 0;
    bool mSeparateTextureMemory = false;
    bool mNoSpecularShading = false;
    bool mSquareTextures = false;
    uint32_t mWorkingCount = 0;
    uint32_t mBrokenTime = 0;
    bool mWasFullscreen = false;
    bool mLowMemoryVideo = false;
    bool mInSetDisplay = false;
    bool mInRestore = false;
    bool mInScene = false;
    // The last frame presented came out the same as the picture on screen.
    bool mFrameUnchanged = false;
    // The part of the screen the frame being drawn redraws (mFrameClipOn).
    TRect mFrameClip;
    bool mFrameClipOn = false;
    TMat4 mProjection;
    float mNearPlane = 0.1f, mFarPlane = 1000.0f;
    bool mAntialias = false, mHintAntialias = false, mNewSubtractive = false, mNewRenderBlend = false;
    bool mCalibrated = false;
    float mPixelOffset = -0.5f;
    uint16_t* mIdentityIndices = nullptr;
    uint16_t mIdentityIndexCount = 0;
    // "brokenindexedverts" as last read, and the settings generation it was read at.
    bool mBrokenIndexedVerts = false;
    uint64_t mBrokenIndexedGeneration = ~uint64_t(0);
};

class TDxDisplayHandler
{
public:
    TDxDisplayHandler();
    ~TDxDisplayHandler();
    TDxDisplayHandler(const TDxDisplayHandler&) = delete;
    TDxDisplayHandler& operator=(const TDxDisplayHandler&) = delete;

    // The process-wide handler, or null outside its lifetime.
    static TDxDisplayHandler* Get();

    // ---- Display set-up ------------------------------------------------------------
    void SetDisplay(int width, int height, bool fullscreen, bool force, bool quiet, bool childOfHost);
    bool SetFullscreen(bool fullscreen);
    void GetDisplaySize(int& width, int& height, bool& fullscreen) const;
    bool IsFullscreen() const { return mData->mFullscreen; }
    void OnDisplayChange();
    TTextureData* CreateTextureData();
    bool NeedsSquareTextures() const { return mData->mSquareTextures; }

    // ---- Frames and device state -----------------------------------------------------
    // With a region, the frame redraws only that part of the screen: nothing
    // it draws changes a pixel outside, where the picture on screen stays.
    bool BeginDraw(bool copyFront, const TRect* region = nullptr);
    int EndDraw(bool present);
    // Whether the last EndDraw presented a frame the same as the picture
    // already on screen (so nothing was shown again).
    bool IsFrameUnchanged() const { return mData->mFrameUnchanged; }
    // Changes whenever the screen's picture may have changed other than by a
    // frame presented: the display's own changes and the window's events.
    uint64_t GetScreenEpoch() const;
    bool Begin2d();
    void End2d();
    bool Begin3d();
    void End3d() {}
    void SetBlendMode(int mode);
    void SetStagesForBlend(int mode);
    void SetTexture(const std::shared_ptr<TTexture>& texture);
    void SetTextureFilter(int mode);
    void SetTextureAddress(int u, int v);
    void SetCullMode(int kind);
    void SetShadeMode(int kind);
    void SetZEnable(bool on);
    void SetZWriteEnable(bool on);
    void SetWorldTransform(const TMat4& m);
    void SetViewTransform(const TMat4& m);
    void SetProjection(const TMat4& m);
    void SetPerspective(float nearPlane, float farPlane, float fieldOfView, float aspect);
    void SetAmbient(const TVec4& colour);
    void SetMaterial(const D3DMATERIAL7& material);

    // ---- Vertices ----------------------------------------------------------------------
    DWORD ApplyVertexKind(int kind);
    void DrawVertices(int primitiveType, const TVertexSet& vertices);
    void DrawIndexedVertices(int primitiveType, const TVertexSet& vertices, const uint16_t* indices,
                             int indexCount);

    // ---- Viewports -----------------------------------------------------------------------
    void GetViewport(int& left, int& top, int& right, int& bottom) const;
    void SetViewport(int left, int top, int right, int bottom);
    void PushViewport(int left, int top, int right, int bottom);
    HRESULT PopViewport();
    bool SetClipRect(const TRect& rect);
    bool ApplyViewport();

    // ---- Options, frame pacing ------------------------------------------------------------
    void SetRenderOption(const TString& name, const TString& value);
    TString GetRenderOption(const TString& name) const;
    bool IsFrameDone();
    void WaitFlipDone();
    void FlipToGDISurface();
    void SetVsync(bool on);

    // ---- Cursor and window forwarders ---------------------------------------------------
    POINT DrawMouseImage(int x, int y);
    void RestoreMouseImage();
    bool SetMouseImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool hardware);
    void ShowCursor(bool show);
    void ApplyCursor();
    void UpdateWindowBounds();
    POINT GetMousePosition();
    POINT GetClientOrigin();
    void ResetMouse();

    // ---- Device loss and restore --------------------------------------------------------
    void Restore();
    void SetBroken();
    void SetBrokenThrottled();
    bool IsDeviceValid();
    bool IsReady() const;
    void RestoreAssets();
    void OnOutOfVideoMemory();
    void ResetWorkingCount() { mData->mWorkingCount = 0; }

    // ---- Render targets, fills, calibration ----------------------------------------------
    bool BeginRenderTarget(const std::shared_ptr<TTexture>& texture, int mode);
    void EndRenderTarget();
    void FillRect(const TRect& rect, const TVec4& colour, const std::shared_ptr<TTexture>& target);
    void CalibratePixelOffset();

    TPlatformData* GetData() const { return mData; }
    TDXContext* GetContext() const { return mData->mContext; }

    TPlatformData* mData = nullptr;
    // Indexed draws are expanded into plain vertex lists (set by the context's driver checks).
    bool mExpandIndexedDraws = false;

private:
    // Sets or (null) removes the part of the screen the frame redraws, on the device too.
    void SetFrameClip(const TRect* region);
    void FallBack(int width, int height, bool fullscreen, bool quiet, bool active);
    void InstallInitialDeviceState();
    void FinishSetDisplay();
};

// Sets the device viewport to a rectangle clamped to the display (scaled inside
// a host window); answers the device's result.
HRESULT ApplyDeviceViewport(TRect rect, IDirect3DDevice7* device, const TRect& display);

// Moves a rectangle onto the monitor nearest to it: flag 1 centres it, flag 2
// uses the monitor's work area instead of its whole area.
RECT PlaceRectOnMonitor(const RECT& rect, int flags);
void PlaceWindowOnMonitor(HWND window, int flags);
