// The platform object: owner of the application window, the engine clock and
// the managers. One per process, owned by the facade TPlatform, which forwards
// to it.
#pragma once

#include "compat/windows.h"
#include "core/tstring.h"
#include "core/tvalues.h"

#include <cstdint>
#include <memory>

class TTexture;
class TWindowManager;
class TAssetManager;

class TPlatformWin32
{
public:
    TPlatformWin32(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showCommand,
                   bool allowMultiple);
    ~TPlatformWin32();
    TPlatformWin32(const TPlatformWin32&) = delete;
    TPlatformWin32& operator=(const TPlatformWin32&) = delete;

    uint32_t GetTime() const;
    void Sleep(uint32_t milliseconds);
    bool IsForeground();
    void SetCursor(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool hardware);
    void RestoreCursors();
    void OnOutOfVideoMemory();

    // Fields, in declaration order.
    bool mActiveX;
    bool mAxTest;
    float mViewportScaleX, mViewportScaleY;
    bool mMouseVisible;
    std::shared_ptr<TTexture> mSoftwareCursor, mHardwareCursor;
    int32_t mSoftwareHotSpot[2], mHardwareHotSpot[2];
    bool mRenderTargetDropped, mActive, mActivationChanged, mCloseRequested, mAppActive,
        mAppActivationChanged, mMinimized, mPaintPending;
    uint32_t mTimeBase;
    int32_t mTimeOffset;
    TWindowManager* mWindowManager;
    TAssetManager* mAssetManager;
    HWND mWindow;
    HWND mExternalWindowParent;
};

// True when the command line contains "-pq=".
bool IsHostedMode();
// The command line the platform was started with.
const char* GetPlatformCommandLine();
