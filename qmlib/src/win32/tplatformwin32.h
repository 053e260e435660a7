// The platform object: owner of the application window, the event source, the
// data folders, the engine clock and the managers. One per process, owned by the
// facade TPlatform, which forwards to it.
#pragma once

#include "compat/window/windows.h"
#include "compat/window/winmessages.h"
#include "app/tplatformevent.h"
#include "base/tstring.h"
#include "base/ttask.h"
#include "base/trandom.h"
#include "base/tvec.h"
#include "ui/tfontmap.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class TTexture;
class TWindowManager;
class TAssetManager;
class TSoundManager;
class TStringTable;
class TQmMiniVecDraw;
namespace compat
{
class InstanceLock;
}

// Folder buffers hold a full path with its terminator.
constexpr int kPlatformPathSize = 4096;

class TPlatformWin32
{
public:
    TPlatformWin32(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showCommand,
                   bool allowMultiple);
    ~TPlatformWin32();
    TPlatformWin32(const TPlatformWin32&) = delete;
    TPlatformWin32& operator=(const TPlatformWin32&) = delete;

    void SetupDataFolders(const char* productName);
    void SetBuildTag();
    TString GetProductName() const { return mProductName; }
    TString GetVersionString() const { return mVersion; }

    // Event source and clock.
    void GetEvent(TPlatformEvent* event);
    void MakeEvent(TPlatformEvent* event, int type, int x, int y, int param, int modifiers);
    uint32_t GetTime() const;
    void Sleep(uint32_t milliseconds);
    static int MapKeyCode(int virtualKey);

    // Application window, display and requests.
    void CreateAppWindow();
    void SetDisplayMode(int width, int height, bool fullscreen);
    void SetWindowTitle(const char* text);
    bool IsForeground();
    bool SetFullscreen(bool on);
    bool IsFullscreen();
    bool GetViewportScale(float* scale) const;
    void SetCursor(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool hardware);
    void RestoreCursors();
    void ShowMouse(bool show);
    void SetMousePosition(const TVec2& point);
    void OpenURL(const char* address);
    bool SetClipboardText(const char* text);
    TString GetClipboardText();
    void OnSettingChanged(const TString& key, const TString& value);
    bool IsDisplayReady();
    bool IsFrameDone();
    void OnOutOfVideoMemory();

    // Requests of later instances to come to the front, served by the event fetch.
    int TakeRaiseRequests();

    // Window procedure side (reached from PlatformWindowProc).
    void OnActivate(bool active, bool forced);
    void OnActivateApp(bool active);
    void EnsureTopmost();
    // Turns one queued message into an event (type 2 when it gives none).
    void TranslateQueuedMessage(const MSG& msg, TPlatformEvent* event);
    // The 400 ms after a click that activated the window give no button events.
    bool ActivationClickSwallows(bool release);
    // A hosted game whose host window has gone away: the game ends.
    bool HostWindowGone();

    // The run routine's settings of the hosting state: the host window of
    // "-wnd=" (which makes the game a child window), and "--axtest", where the
    // engine's own window stands in for the host once it exists.
    void SetHostWindow(HWND host)
    {
        mExternalWindowParent = host;
        mActiveX = true;
    }
    void SetAxTest()
    {
        mAxTest = true;
        mActiveX = true;
    }
    void UseOwnWindowAsHost() { mExternalWindowParent = mWindow; }

    // Read-only views of the platform's state.
    HWND GetWindow() const { return mWindow; }
    HWND GetExternalWindowParent() const { return mExternalWindowParent; }
    bool IsActiveX() const { return mActiveX; }
    bool IsAxTest() const { return mAxTest; }
    bool IsActive() const { return mActive; }
    bool IsAppActive() const { return mAppActive; }
    bool IsMinimized() const { return mMinimized; }
    bool IsMouseVisible() const { return mMouseVisible; }
    float GetViewportScaleX() const { return mViewportScaleX; }
    const char* GetExeFolder() const { return mExeFolder; }
    const char* GetUserDataFolder() const { return mUserDataFolder; }
    const char* GetCommonDataFolder() const { return mCommonDataFolder; }
    const char* GetDesktopFolder() const { return mDesktopFolder; }
    const char* GetStartupFolder() const { return mStartupFolder; }
    TFontMap& GetFontMap() { return mFontMap; }
    TQmMiniVecDraw* GetVecDraw() const { return mVecDraw.get(); }
    bool IsAppActivationChanged() const { return mAppActivationChanged; }
    // The display set-up reports a dropped render target, which the next
    // event fetch turns into an event.
    void SetRenderTargetDropped() { mRenderTargetDropped = true; }
    // Render targets are drawn unscaled; the horizontal factor comes back
    // from the vertical one, which keeps the display's factor meanwhile.
    void SuspendViewportScale() { mViewportScaleX = 1.0f; }
    void ResumeViewportScale() { mViewportScaleX = mViewportScaleY; }

private:
    // The facade is the portable face of this object: it builds on it, hands
    // out its managers and tears them down in the shutdown order.
    friend class TPlatform;
    // The window procedure feeds the pending-event flags.
    friend LRESULT PlatformWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Tests set up and read back the window state directly.
    friend struct TPlatformWin32TestAccess;

    // Fields, in declaration order.
    bool mActiveX;
    bool mAxTest;
    float mViewportScaleX, mViewportScaleY;
    bool mMouseVisible;
    std::shared_ptr<TTexture> mSoftwareCursor, mHardwareCursor;
    int32_t mSoftwareHotSpot[2], mHardwareHotSpot[2];
    bool mRenderTargetDropped, mActive, mActivationChanged, mCloseRequested, mAppActive,
        mAppActivationChanged, mMinimized, mPaintPending;
    char mExeFolder[kPlatformPathSize];
    char mExePath[kPlatformPathSize];
    char mUserDataFolder[kPlatformPathSize], mCommonDataFolder[kPlatformPathSize],
        mDesktopFolder[kPlatformPathSize];
    char mStartupFolder[kPlatformPathSize];
    uint32_t mTimeBase;
    int32_t mTimeOffset;
    bool mActivationClick;
    uint32_t mActivationClickTime;
    bool mHoverTracking, mMouseLeft, mLeaveTracking;
    TFontMap mFontMap; // emptied when the platform object goes
    // The managers and the rasteriser belong to the platform object; the
    // facade's shutdown releases them one by one in its traced order.
    std::unique_ptr<TQmMiniVecDraw> mVecDraw;
    bool mFirstDisplayModeDone;
    std::unique_ptr<TWindowManager> mWindowManager;
    std::unique_ptr<TAssetManager> mAssetManager;
    std::unique_ptr<TSoundManager> mSoundManager;
    std::unique_ptr<TStringTable> mStringTable;
    int32_t mMouseMode;
    TRandom mRandom;
    TTaskList mTasks;
    HINSTANCE mInstance;
    HWND mWindow;
    HWND mExternalWindowParent;
    std::thread mCursorThread;
    std::atomic<bool>* mCursorThreadStop;
    std::shared_ptr<TTexture> mSystemCursorImage;
    TString mProductName, mVersion, mInternalName;
    bool mUnicode;
    std::unique_ptr<compat::InstanceLock> mInstanceMutex;
    // When the requests of later instances were last looked for.
    uint32_t mLastRaisePoll = 0;
};

// The application window's procedure.
LRESULT PlatformWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The window class name ("<instance>_WNDCLASS").
const char* GetPlatformWindowClassName();

// The run routine and its helpers.
using TGameMainFunc = int (*)(class TPlatform* platform, const char* commandLine);
void EngineMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showCommand,
                TGameMainFunc gameMain, bool allowMultiple);
// Seeds the C library's generator from the clock, then builds the object.
std::unique_ptr<TPlatformWin32> CreatePlatformWin32(HINSTANCE instance, HINSTANCE previous,
                                                    const char* commandLine, int showCommand,
                                                    bool allowMultiple);
int CallGameMain(class TPlatform* platform, const char* commandLine, TGameMainFunc gameMain);
void DestroyPlatform(class TPlatform* platform);
// The platform object under a facade; null for a null facade.
TPlatformWin32* PlatformObjectOf(const class TPlatform* facade);
HWND LoadHarness(const char** commandLine);
void NotifyHarnessQuit();
bool IsHostedMode();
bool IsWindows61OrLater();
bool IsWindowsXPOrLater();
bool IsWindowsVistaOrLater();
void ShortenPath(char* path, int size);
// The command line the platform was started with (possibly replaced by the harness).
const char* GetPlatformCommandLine();
