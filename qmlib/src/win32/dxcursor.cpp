// The cursor operations of TDXContext that the display set-up, the frame and the
// platform reach. They keep the cursor's images, slots and position; composing a
// software cursor into the frame and the hardware cursor image come with the
// cursor's own work and are not drawn here yet.
#include "win32/dxcontext.h"

#include "win32/dxdisplayhandler.h"
#include "win32/dxplatform.h"

void TDXContext::ReleaseCursorSurfaces()
{
    for (IDirectDrawSurface7*& surface : mCursorSurfaces)
    {
        if (surface)
            surface->Release();
        surface = nullptr;
    }
    mBackgroundSaved = false;
}

bool TDXContext::SetMouseImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool hardware)
{
    if (!mDevice)
        return false;
    LockMouse();
    RestoreMouseImage();
    if (hardware)
    {
        mHardwareSlotImage = texture;
        mHardwareSlotHotSpot[0] = hotX;
        mHardwareSlotHotSpot[1] = hotY;
    }
    else
    {
        mSoftwareImage = texture;
        mSoftwareOffset[0] = -hotX;
        mSoftwareOffset[1] = -hotY;
    }
    mSurfacesLost = false;
    mSurfacesToRebuild = false;
    UnlockMouse();
    return true;
}

POINT TDXContext::DrawMouseImage(int x, int y, bool fromMainThread)
{
    const POINT stored = {mCursorPosition[0], mCursorPosition[1]};
    if (mSurfacesLost || !mCursorShown)
        return stored;
    if (!fromMainThread)
    {
        RECT none = {0, 0, 0, 0};
        if (!MayDrawCursor(none, x != -1))
            return stored;
    }
    // Nothing is composed without cursor surfaces.
    if (mCursorWidth == 0 || mCursorHeight == 0)
        return POINT{x, y};
    return stored;
}

void TDXContext::RestoreMouseImage()
{
    LockMouse();
    mBackgroundSaved = false;
    if (mPositionKnown)
    {
        ResetCursor();
        DxSetDirty();
    }
    UnlockMouse();
}

void TDXContext::ResetCursor()
{
    LockMouse();
    mCursorPosition[0] = mCursorPosition[1] = -1;
    mLastDrawnPosition[0] = mLastDrawnPosition[1] = -1;
    mPositionKnown = false;
    mBackgroundSaved = false;
    mBackgroundIndex = 0;
    mDisplay.UpdateBounds();
    UnlockMouse();
}

POINT TDXContext::GetMousePosition()
{
    LockMouse();
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    POINT origin = {0, 0};
    mDisplay.GetClientOrigin(&origin);
    float scale = DxViewportScale();
    if (scale == 0.0f)
        scale = 1.0f;
    POINT position = {static_cast<LONG>(static_cast<float>(cursor.x - origin.x) / scale),
                      static_cast<LONG>(static_cast<float>(cursor.y - origin.y) / scale)};
    UnlockMouse();
    return position;
}

void TDXContext::ApplyCursor(bool show)
{
    if (show && mHardwareCursor && mDisplay.IsWindowed())
        SetCursor(mHardwareCursor);
    else
        SetCursor(nullptr);
}

POINT TDXContext::GetClientOrigin()
{
    POINT origin = {0, 0};
    mDisplay.GetClientOrigin(&origin);
    return origin;
}

bool TDXContext::CreateHardwareCursor(const std::shared_ptr<TTexture>&, int, int)
{
    return false;
}

bool TDXContext::MayDrawCursor(const RECT&, bool explicitPosition)
{
    if (!mPositionKnown && !explicitPosition)
        return false;
    return DxTime() - mLastDrawTime >= 16 || explicitPosition;
}

void TDXContext::RebuildMouseImages()
{
    static bool sRunning = false;
    if (sRunning)
        return;
    sRunning = true;
    const bool hardwareServes = mHardwareCursor && mDisplay.IsWindowed();
    if (!hardwareServes)
    {
        if (mSoftwareImage)
            SetMouseImage(mSoftwareImage, -mSoftwareOffset[0], -mSoftwareOffset[1], false);
        if (mHardwareSlotImage)
            SetMouseImage(mHardwareSlotImage, mHardwareSlotHotSpot[0], mHardwareSlotHotSpot[1], true);
    }
    mSurfacesLost = false;
    sRunning = false;
}
