#include "win32/tplatformwin32.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "compat/compat_time.h"
#include "core/twindowmanager.h"
#include "win32/dxdisplayhandler.h"

namespace
{
const char* gCommandLine = "";
}

TPlatformWin32::TPlatformWin32(HINSTANCE, HINSTANCE, const char* commandLine, int, bool)
    : mActiveX(false), mAxTest(false), mViewportScaleX(1.0f), mViewportScaleY(1.0f),
      mMouseVisible(true), mSoftwareHotSpot{0, 0}, mHardwareHotSpot{0, 0}, mRenderTargetDropped(false),
      mActive(true), mActivationChanged(false), mCloseRequested(false), mAppActive(true),
      mAppActivationChanged(false), mMinimized(false), mPaintPending(false), mTimeBase(timeGetTime()),
      mTimeOffset(0), mWindowManager(new TWindowManager()), mAssetManager(nullptr), mWindow(nullptr),
      mExternalWindowParent(nullptr)
{
    gCommandLine = commandLine ? commandLine : "";
}

TPlatformWin32::~TPlatformWin32()
{
    delete mWindowManager;
    mWindowManager = nullptr;
}

uint32_t TPlatformWin32::GetTime() const
{
    return timeGetTime() - mTimeBase + static_cast<uint32_t>(mTimeOffset);
}

void TPlatformWin32::Sleep(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool TPlatformWin32::IsForeground()
{
    return GetForegroundWindow() == mWindow;
}

void TPlatformWin32::SetCursor(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool hardware)
{
    if (hardware)
    {
        mHardwareCursor = texture;
        mHardwareHotSpot[0] = hotX;
        mHardwareHotSpot[1] = hotY;
    }
    else
    {
        mSoftwareCursor = texture;
        mSoftwareHotSpot[0] = hotX;
        mSoftwareHotSpot[1] = hotY;
        if (!mMouseVisible)
            return;
    }
    if (TDxDisplayHandler* display = TDxDisplayHandler::Get())
        display->SetMouseImage(texture, hotX, hotY, hardware);
}

void TPlatformWin32::RestoreCursors()
{
    if (mSoftwareCursor)
        SetCursor(mSoftwareCursor, mSoftwareHotSpot[0], mSoftwareHotSpot[1], false);
    if (mHardwareCursor)
        SetCursor(mHardwareCursor, mHardwareHotSpot[0], mHardwareHotSpot[1], true);
}

void TPlatformWin32::OnOutOfVideoMemory()
{
    if (TDxDisplayHandler* display = TDxDisplayHandler::Get())
        display->OnOutOfVideoMemory();
}

bool IsHostedMode()
{
    return std::strstr(gCommandLine, "-pq=") != nullptr;
}

const char* GetPlatformCommandLine()
{
    return gCommandLine;
}
