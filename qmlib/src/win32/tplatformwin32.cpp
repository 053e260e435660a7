/*
 * Builds and tears down the platform object and keeps the process-wide names that go with it. The
 * constructor stores the command line, creates the managers, finds the program's folders and then
 * claims an instance lock named after the program's path; a second instance asks the first to come
 * forward and exits. It may also start a thread that redraws the software cursor, which the
 * destructor stops before the window goes. SetupDataFolders later replaces the provisional
 * folders, GetTime counts from the base taken in the constructor, and TakeRaiseRequests collects
 * what later instances asked through the lock.
 */
#include "win32/tplatformwin32.h"

#include "compat/system/compat_time.h"
#include "compat/system/hostprocess.h"
#include "compat/system/instancelock.h"
#include "compat/system/threadstart.h"
#include "compat/system/versionblock.h"
#include "app/enginecmdline.h"
#include "online/hostmessaging.h"
#include "base/log.h"
#include "files/platformutil.h"
#include "app/tplatform.h"
#include "win32/displaylink.h"
#include "win32/platformdeps.h"
#include "ui/twindowmanager.h"
#include "sound/tsoundmanager.h"
#include "data/asset.h"
#include "data/stringtable.h"
#include "render/qmminivecdraw.h"

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// The constructor keeps the caller's pointer and copies nothing, so that text must stay alive for
// as long as GetPlatformCommandLine is used.
const char* gCommandLine = "";
TString gWindowClassName;
TString gInstanceName;

// The destination must hold kPlatformPathSize bytes. strncpy leaves no terminator when the source
// fills the space, so the last byte is written by hand and a longer path is cut to 4095
// characters.
void CopyPath(char* dest, const std::string& src)
{
    std::strncpy(dest, src.c_str(), kPlatformPathSize - 1);
    dest[kPlatformPathSize - 1] = '\0';
}

// The cursor thread's wake-up. Never destroyed, so that a process ended while
// the thread runs does not pull it from under the thread.
struct CursorWake
{
    std::mutex mutex;
    std::condition_variable cv;
};
CursorWake& Wake()
{
    static CursorWake* wake = new CursorWake;
    return *wake;
}

// Uses both pointers until it returns, so the destructor must join the thread before the platform
// or the flag goes.
void CursorThreadProc(TPlatformWin32* platform, std::atomic<bool>* stop)
{
    while (!stop->load())
    {
        // The software cursor is redrawn only where the system cannot show it.
        bool drawn = false;
        // The thread starts inside the constructor, before there is a window or a display, so each
        // round checks that there is something to draw on.
        if (displaylink::Exists() && TWindowManager::Get() && platform->IsDisplayReady())
        {
            POINT p = displaylink::GetMousePosition();
            displaylink::DrawMouseImage(p.x, p.y);
            drawn = true;
        }
        std::unique_lock<std::mutex> sleep(Wake().mutex);
        // Redraws about 60 times a second while there is a display, and looks only four times a
        // second otherwise. The predicate ends the wait early once stop is set and ignores chance
        // wake-ups. The lock is taken after drawing, so drawing does not hold up the destructor's
        // store.
        Wake().cv.wait_for(sleep, std::chrono::milliseconds(drawn ? 16 : 250),
                           [stop] { return stop->load(); });
    }
}

} // namespace

const char* GetPlatformWindowClassName()
{
    return gWindowClassName.CStr();
}

const char* GetPlatformCommandLine()
{
    return gCommandLine ? gCommandLine : "";
}

bool IsHostedMode()
{
    return FindOption(GetPlatformCommandLine(), "-pq=") != nullptr;
}

namespace
{
// The system's version; false when it cannot be read.
bool ReadVersion(OSVERSIONINFOA& info)
{
    std::memset(&info, 0, sizeof(info));
    // GetVersionExA reads this size to learn which structure it was given and fails without it, so
    // it is set after the clearing and before the call.
    info.dwOSVersionInfoSize = sizeof(info);
    return GetVersionExA(&info) != FALSE;
}
} // namespace

bool IsWindows61OrLater()
{
    OSVERSIONINFOA info;
    return ReadVersion(info) && info.dwMajorVersion >= 6 && info.dwMinorVersion >= 1;
}

bool IsWindowsVistaOrLater()
{
    OSVERSIONINFOA info;
    return ReadVersion(info) && info.dwMajorVersion >= 6;
}

bool IsWindowsXPOrLater()
{
    OSVERSIONINFOA info;
    // Windows XP is 5.1: 5.0 fails on the minor number, while 6.0 passes on the major number
    // alone. An unreadable version counts as older.
    return ReadVersion(info) && (info.dwMajorVersion > 5 || (info.dwMajorVersion == 5 && info.dwMinorVersion >= 1));
}

// Paths here have no short form: the long form is kept.
void ShortenPath(char* path, int size)
{
    if (path && size > 0)
        path[size - 1] = '\0';
}

TPlatformWin32::TPlatformWin32(HINSTANCE instance, HINSTANCE, const char* commandLine, int,
                               bool allowMultiple)
    : mActiveX(false), mAxTest(false), mViewportScaleX(1.0f), mViewportScaleY(1.0f),
      mMouseVisible(true), mSoftwareHotSpot{0, 0}, mHardwareHotSpot{0, 0}, mRenderTargetDropped(false),
      mActive(true), mActivationChanged(false), mCloseRequested(false), mAppActive(true),
      mAppActivationChanged(false), mMinimized(false), mPaintPending(false), mTimeBase(0), mTimeOffset(0),
      mActivationClick(false), mActivationClickTime(0), mHoverTracking(false), mMouseLeft(false),
      mLeaveTracking(false), mFirstDisplayModeDone(false), mMouseMode(0), mInstance(instance),
      mWindow(nullptr), mExternalWindowParent(nullptr), mCursorThreadStop(nullptr), mUnicode(false)
{
    // The path getters return these buffers directly, so each must be a valid empty string before
    // it is filled.
    mExeFolder[0] = mExePath[0] = mUserDataFolder[0] = mCommonDataFolder[0] = mDesktopFolder[0] =
        mStartupFolder[0] = '\0';

    mUnicode = GetSettingBool("utf8mode");
    gCommandLine = commandLine ? commandLine : "";

    mWindowManager = std::make_unique<TWindowManager>();
    // Asset maps and textures find shared assets through the registered manager.
    mAssetManager = std::make_unique<TAssetManager>();
    SetAssetManager(mAssetManager.get());
    mStringTable = std::make_unique<TStringTable>();

    std::string exe = compat::GetExecutablePath();
    CopyPath(mExePath, exe);
    // Keeps the closing slash: "/opt/game/run" gives "/opt/game/". Without any slash, rfind
    // returns npos, adding 1 wraps it to 0 and the folder is empty.
    CopyPath(mExeFolder, exe.substr(0, exe.rfind('/') + 1));

    // Must be read before the current folder is switched to the program's own a few lines down, or
    // the folder the user started from would be lost.
    CopyPath(mStartupFolder, compat::GetCurrentFolder());
    ShortenPath(mStartupFolder, kPlatformPathSize);

    compat::SetCurrentFolder(mExeFolder);

    // The instance is named after the program's path, so two installations
    // in different folders run side by side.
    std::string name;
    // Separators are dropped and letters lowered: "/opt/Game/run" becomes "optgamerun". The cast
    // to unsigned char is needed because tolower is undefined for negative values, which bytes
    // above 127 can be.
    for (char c : exe)
    {
        if (c == '/' || c == '\\' || c == ':')
            continue;
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    gInstanceName = TString(name.c_str());
    gWindowClassName = TString((name + "_WNDCLASS").c_str());

    // With allowMultiple no lock is made, and TakeRaiseRequests then returns 0. Only
    // AlreadyRunning ends the process; after any other result the start goes on. The raise request
    // must come before the exit.
    if (!allowMultiple)
    {
        mInstanceMutex = std::make_unique<compat::InstanceLock>();
        if (mInstanceMutex->Acquire(name) == compat::InstanceLock::Result::AlreadyRunning)
        {
            compat::InstanceLock::RequestRaise(name);
            compat::ExitProcessNow(0);
        }
    }

    mTimeBase = timeGetTime();
    mTimeOffset = 0;
    // Provisional values until SetupDataFolders runs. The buffers are all of the same size, so the
    // plain copies fit.
    std::strcpy(mUserDataFolder, mExeFolder);
    std::strcpy(mCommonDataFolder, mExeFolder);
    std::strcpy(mDesktopFolder, mExeFolder);

    compat::VersionBlock block;
    if (compat::GetExecutableVersionBlock(&block))
    {
        mVersion = TString::Format("%d.%d.%d.%d", static_cast<int>(block.fileVersionMS >> 16),
                                   static_cast<int>(block.fileVersionMS & 0xFFFF),
                                   static_cast<int>(block.fileVersionLS >> 16),
                                   static_cast<int>(block.fileVersionLS & 0xFFFF));
        if (block.productName)
        {
            const TStringMap& settings = TPlatform::GetSettings();
            // A "gamename" setting wins over the name in the version block. Only the block's name
            // has its leading white space skipped.
            if (settings.find("gamename") != settings.end())
                mProductName = TPlatform::GetSetting("gamename");
            else
            {
                const char* p = block.productName;
                while (*p && std::isspace(static_cast<unsigned char>(*p)))
                    ++p;
                mProductName = p;
            }
        }
        if (block.internalName)
            mInternalName = block.internalName;
    }
    if (mProductName.Length() == 0)
    {
        const TStringMap& settings = TPlatform::GetSettings();
        mProductName = settings.find("gamename") != settings.end() ? TPlatform::GetSetting("gamename")
                                                                   : TString("Marrowfold Application");
    }

    if (!IsWindows61OrLater())
    {
        // Without the thread the cursor is still drawn with each frame and
        // each move of the mouse, only not between them.
        mCursorThreadStop = new std::atomic<bool>(false);
        // The stop flag exists before the thread does, and its pointer is captured by value, so
        // the thread does not read the member.
        compat::StartThread(mCursorThread, "the software cursor", "the cursor is drawn with the frames",
                            [this, stop = mCursorThreadStop] { CursorThreadProc(this, stop); });
    }
}

TPlatformWin32::~TPlatformWin32()
{
    mSystemCursorImage.reset();
    mSoftwareCursor.reset();
    // Not joinable when no thread was started, and then there is nothing to stop.
    if (mCursorThread.joinable())
    {
        {
            // The flag is set under the mutex the thread waits with. Otherwise the store and the
            // notify could fall between its check and its sleep, and the join would wait out the
            // full interval.
            std::lock_guard<std::mutex> sleep(Wake().mutex);
            mCursorThreadStop->store(true);
        }
        Wake().cv.notify_all();
        mCursorThread.join();
    }
    // Only after the join, since the thread reads the flag to its end. Deleting null is harmless
    // when there was no thread.
    delete mCursorThreadStop;
    mCursorThreadStop = nullptr;
    mInstanceMutex.reset();
    // In the mAxTest case the window may have been made its own host by UseOwnWindowAsHost, and it
    // is then not destroyed here.
    if (mWindow && !(mAxTest && mWindow == mExternalWindowParent))
    {
        // DestroyWindow sends messages to the window procedure while it runs, so the window's link
        // to the platform is cleared first.
        SetWindowLongPtrA(mWindow, 0, 0);
        DestroyWindow(mWindow);
        compat::BindWindowClass(mWindow, nullptr);
    }
    mWindow = nullptr;
    Utf8ToUtf16(TString());
    mHardwareCursor.reset();
}

void TPlatformWin32::SetupDataFolders(const char* productName)
{
    const char* line = GetPlatformCommandLine();
    // A hosted game without "-pq=" skips this and keeps the program's folder for all three.
    if (!mActiveX || FindOption(line, "-pq="))
    {
        GetAppDataFolder(false, productName, mUserDataFolder, kPlatformPathSize);
        // A result other than 0 means the folder was not found. The user folder is the fallback
        // here and for the desktop, so it has to be filled first.
        if (GetAppDataFolder(true, productName, mCommonDataFolder, kPlatformPathSize) != 0)
            std::strcpy(mCommonDataFolder, mUserDataFolder);
        if (::GetDesktopFolder(mDesktopFolder, kPlatformPathSize) != 0)
            std::strcpy(mDesktopFolder, mUserDataFolder);
    }
    for (char* folder : {mUserDataFolder, mCommonDataFolder})
    {
        size_t n = std::strlen(folder);
        // Takes off one closing separator, so "/data/x/" becomes "/data/x". The length check keeps
        // a bare "/" from turning into an empty path.
        if (n > 1 && (folder[n - 1] == '/' || folder[n - 1] == '\\'))
            folder[n - 1] = '\0';
    }
    std::string wd;
    // Without a working folder on the command line, the current folder stays as the constructor or
    // a later call left it.
    if (ReadWorkingFolder(line, wd))
    {
        WriteLog("Switching current directory to: %s", wd.c_str());
        compat::SetCurrentFolder(wd);
    }
}

void TPlatformWin32::SetBuildTag()
{
    // mInternalName stays empty when the program has no version block or the block has no internal
    // name.
    TPlatform::SetSetting("buildtag", mInternalName);
}

uint32_t TPlatformWin32::GetTime() const
{
    // Unsigned arithmetic keeps this right when the system clock wraps: a base of 0xFFFFFF00 and a
    // clock of 0x100 give 512 ms. A negative offset works the same way. Time the host spent paused
    // is taken out.
    return timeGetTime() - mTimeBase + static_cast<uint32_t>(mTimeOffset) - GetHostPausedTime();
}

void TPlatformWin32::Sleep(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int TPlatformWin32::TakeRaiseRequests()
{
    // Looking on every turn of the event loop would cost a system call a
    // millisecond; a request waiting a few more milliseconds changes nothing
    // a player could see.
    constexpr uint32_t kRaisePollInterval = 50;
    if (!mInstanceMutex)
        return 0;
    const uint32_t now = timeGetTime();
    // Zero means no poll yet, so the first call goes through. After a poll at 1000, a call at 1030
    // returns 0 and one at 1050 polls again; the unsigned difference also holds across a clock
    // wrap.
    if (mLastRaisePoll != 0 && now - mLastRaisePoll < kRaisePollInterval)
        return 0;
    // A clock reading of exactly 0 is stored as 1, so that it is not taken for "no poll yet".
    mLastRaisePoll = now == 0 ? 1 : now;
    return mInstanceMutex->PollRaiseRequests();
}

std::unique_ptr<TPlatformWin32> CreatePlatformWin32(HINSTANCE instance, HINSTANCE previous,
                                                    const char* commandLine, int showCommand,
                                                    bool allowMultiple)
{
    // Done before the object is built, so anything drawn from rand in the constructor already
    // follows this seed. The remainder keeps it below 104729: a clock of 1000 gives 39222.
    std::srand((timeGetTime() * 8627u) % 104729u);
    return std::make_unique<TPlatformWin32>(instance, previous, commandLine, showCommand, allowMultiple);
}
