// Tests reach the platform object's own state: fixtures give it a window of
// their own and a rasteriser, drive the pending-event flags and the clock, and
// read back what the window procedure and the cursor slots stored.
#pragma once

#include "app/tplatform.h"
#include "win32/tplatformwin32.h"

struct TPlatformWin32TestAccess
{
    TPlatformWin32& p;

    auto& ActivationChanged() { return p.mActivationChanged; }
    auto& ActivationClick() { return p.mActivationClick; }
    auto& ActivationClickTime() { return p.mActivationClickTime; }
    auto& Active() { return p.mActive; }
    auto& ActiveX() { return p.mActiveX; }
    auto& AppActivationChanged() { return p.mAppActivationChanged; }
    auto& AppActive() { return p.mAppActive; }
    auto& AssetManager() { return p.mAssetManager; }
    auto& CloseRequested() { return p.mCloseRequested; }
    auto& HardwareCursor() { return p.mHardwareCursor; }
    auto& Minimized() { return p.mMinimized; }
    auto& MouseLeft() { return p.mMouseLeft; }
    auto& MouseVisible() { return p.mMouseVisible; }
    auto& PaintPending() { return p.mPaintPending; }
    auto& RenderTargetDropped() { return p.mRenderTargetDropped; }
    auto& SoftwareCursor() { return p.mSoftwareCursor; }
    auto& SoftwareHotSpot() { return p.mSoftwareHotSpot; }
    auto& SoundManager() { return p.mSoundManager; }
    auto& SystemCursorImage() { return p.mSystemCursorImage; }
    auto& TimeOffset() { return p.mTimeOffset; }
    auto& Unicode() { return p.mUnicode; }
    auto& VecDraw() { return p.mVecDraw; }
    auto& ViewportScaleX() { return p.mViewportScaleX; }
    auto& Window() { return p.mWindow; }
};

inline TPlatformWin32TestAccess PlatformState(TPlatformWin32* platform)
{
    return TPlatformWin32TestAccess{*platform};
}
