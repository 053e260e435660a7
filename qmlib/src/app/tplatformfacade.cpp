// The facade's own half: construction, shutdown and the forwarders to the
// platform object. The settings map itself lives in tplatform.cpp.
#include "app/tplatform.h"

#include "files/assetindex.h"
#include "app/enginecmdline.h"
#include "base/log.h"
#include "files/platformutil.h"
#include "base/tclock.h"
#include "base/tsettings.h"
#include "app/tgamestate.h"
#include "app/tplatformevent.h"
#include "data/asset.h"
#include "data/stringtable.h"
#include "render/qmminivecdraw.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"
#include "win32/displaylink.h"
#include "win32/platformdeps.h"
#include "sound/sounddatasource.h"
#include "win32/tplatformwin32.h"
#include "sound/tsoundmanager.h"

#include <cstdlib>

namespace
{

// Builds the process's one platform facade, tears it down again, and passes calls on to the
// platform object it owns. The constructor publishes the facade in gPlatform, then fills the
// settings, seeds the random generator, loads assets and strings, and creates the game state last.
// Shutdown undoes this in a fixed order and clears gPlatform midway, so later steps run with
// TPlatform::Get() returning null. Forwarders that go through mPlatform do not test it, so they
// may be called only until Shutdown releases it.
TPlatform* gPlatform = nullptr;
TPlatform::TShutdownTrace gShutdownTrace = nullptr;

// Called before the work it names, so a trace shows which step was about to run.
void Step(const char* name)
{
    if (gShutdownTrace)
        gShutdownTrace(name);
}

uint32_t EngineClock()
{
    return gPlatform ? gPlatform->GetTime() : 0;
}

void ForwardSettingChanged(const TString& key, const TString& value)
{
    // Null when there is no facade or its platform object has been released; the change is then
    // dropped.
    if (TPlatformWin32* object = PlatformObjectOf(gPlatform))
        object->OnSettingChanged(key, value);
}

} // namespace

TPlatformWin32* PlatformObjectOf(const TPlatform* facade)
{
    return facade ? facade->mPlatform.get() : nullptr;
}

bool GetSettingBool(const char* key)
{
    return TSettingsStore::GetBool(key);
}

TPlatform::TPlatform(std::unique_ptr<TPlatformWin32> platform) : mPlatform(std::move(platform))
{
    // JPEG-2000 files are decoded without a format registry, so there is
    // nothing to register here.
    gPlatform = this;
    // Needs gPlatform set first: EngineClock reads the time through it and answers 0 while it is
    // null.
    SetEngineTimeSource(EngineClock);
    // Installed before the writes below, so the platform object hears of each of them, "memorymax"
    // included.
    SetSettingChangedHook(ForwardSettingChanged);

    SetSetting("memorymax", "100000000");
    SetSetting("texturememorymax", "100000000");
    if (FindOption(GetPlatformCommandLine(), "--stringtest"))
        SetSetting("stringtest", "1");
    // Copies "utf8mode" as it stands before settings.xml is read; a value from that file does not
    // reach "utf8modeinit".
    SetSetting("utf8modeinit", GetSetting("utf8mode", ""));

    // The platform's own generator is seeded from the C library's, which the
    // platform object seeded from the clock.
    uint32_t seed[4];
    for (uint32_t& word : seed)
    {
        uint32_t r1 = static_cast<uint32_t>(std::rand());
        uint32_t r2 = static_cast<uint32_t>(std::rand());
        uint32_t r3 = static_cast<uint32_t>(std::rand());
        // Unsigned arithmetic, so an overflowing product wraps modulo 2^32. With r1 = 3, r2 = 5
        // and r3 = 17 the word is 120 + 2 = 122. Drawing the three numbers in separate statements
        // fixes their order, which a single expression would leave open.
        word = r1 * 8u * r2 + (r3 >> 3);
    }
    mPlatform->mRandom.SeedArray(seed, 4);

    // Must come before TGameState::Get() below, whose constructor registers its script globals on
    // the window script's state.
    mPlatform->mWindowManager->SetWindowScript(new TWindowScript(nullptr));

    // Stored before settings.xml is read, because an "encryptionkey" or "cheatcode" in that file
    // runs the cheat-mode check at once, and the check reads "computerid".
    SetSetting("computerid", GetComputerId());

    TXmlNode root;
    root.ParseFile("::assets/settings.xml");
    if (TXmlNode* settings = root.FindChild("settings"))
    {
        TString name;
        TXmlNode* child = nullptr;
        settings->FirstChild();
        // Each child's name is the key and its text the value. These replace earlier values, such
        // as the "memorymax" set above, while "gamename" and "version" are written later and so
        // override the file.
        while (settings->NextChild(name, child))
            SetSetting(name, child->GetText());
    }

    SetFileRoots(mPlatform->GetUserDataFolder(), mPlatform->GetCommonDataFolder(), mPlatform->GetDesktopFolder());
    BuildAssetIndex();

    if (LoadStringTables(*mPlatform->mStringTable))
        mPlatform->mWindowManager->SetTranslateLabels(true);

    mPlatform->SetBuildTag();
    WriteLog("%s, version %s.", mPlatform->GetProductName().CStr(), mPlatform->GetVersionString().CStr());
    SetSetting("gamename", mPlatform->GetProductName());
    SetSetting("version", mPlatform->GetVersionString());

    RegisterOggDataSourceBuilder();

    TGameState::Get();
}

TPlatform::~TPlatform()
{
    // An explicit Shutdown has already cleared gPlatform, so the teardown is not repeated.
    if (gPlatform == this)
        Shutdown();
}

TPlatform* TPlatform::Get()
{
    return gPlatform;
}

void TPlatform::SetShutdownTrace(TShutdownTrace trace)
{
    gShutdownTrace = trace;
}

void TPlatform::Shutdown()
{
    // Makes a second call do nothing, since the first one ends with mPlatform empty.
    if (!mPlatform)
        return;
    Step("windowmanager");
    // The managers go while gPlatform is still set, so code run by their destruction can still
    // reach the facade.
    mPlatform->mWindowManager.reset();
    Step("tasks");
    mPlatform->mTasks.DeleteAll();
    Step("soundmanager");
    mPlatform->mSoundManager.reset();
    Step("vecdraw");
    mPlatform->mVecDraw.reset();
    Step("renderer");
    displaylink::ShutdownRenderer();
    Step("singleton");
    SetSettingChangedHook(nullptr);
    SetEngineTimeSource(nullptr);
    gPlatform = nullptr;
    Step("gamestate");
    // With gPlatform null, Get() cannot create a new game state here: it returns the existing one
    // or null, and deleting null does nothing. The handlers it deletes also see TPlatform::Get()
    // as null.
    delete TGameState::Get();
    Step("stringtable");
    mPlatform->mStringTable.reset();
    Step("assetmanager");
    if (GetAssetManager() == mPlatform->mAssetManager.get())
        SetAssetManager(nullptr);
    mPlatform->mAssetManager.reset();
    Step("platform");
    mPlatform.reset();
    Step("settings");
    // Cleared after the platform object, whose destruction can therefore still read settings.
    ClearSettings();
    Step("assetindex");
    ClearAssetIndex();
    // Only the name is traced; the constructor registers no image formats, so there is nothing to
    // undo.
    Step("imageformats");
    Step("restoretasks");
    mRestoreTasks.DeleteAll();
    // A trace serves one shutdown and must be set again for the next.
    gShutdownTrace = nullptr;
}

void TPlatform::CreateAppWindow()
{
    mPlatform->CreateAppWindow();
}

void TPlatform::SetWindowTitle(const char* text)
{
    mPlatform->SetWindowTitle(text);
}

bool TPlatform::IsForeground()
{
    return mPlatform->IsForeground();
}

bool TPlatform::SetFullscreen(bool on)
{
    return mPlatform->SetFullscreen(on);
}

bool TPlatform::IsFullscreen()
{
    return mPlatform->IsFullscreen();
}

void TPlatform::GetEvent(TPlatformEvent* event)
{
    mPlatform->GetEvent(event);
}

uint32_t TPlatform::GetTime()
{
    return mPlatform->GetTime();
}

void TPlatform::Sleep(uint32_t milliseconds)
{
    mPlatform->Sleep(milliseconds);
}

void TPlatform::OpenURL(const char* address)
{
    mPlatform->OpenURL(address);
}

void TPlatform::Quit(int exitCode)
{
    // Only queues WM_QUIT for the calling thread and returns, so it has to be called on the thread
    // that runs the message loop.
    PostQuitMessage(exitCode);
}

void TPlatform::OnOutOfVideoMemory()
{
    mPlatform->OnOutOfVideoMemory();
}

bool TPlatform::SetClipboardText(const char* text)
{
    return mPlatform->SetClipboardText(text);
}

TString TPlatform::GetClipboardText()
{
    return mPlatform->GetClipboardText();
}

void TPlatform::SetMousePosition(const TVec2& point)
{
    mPlatform->SetMousePosition(point);
}

void TPlatform::ShowMouse(bool show)
{
    mPlatform->ShowMouse(show);
}

bool TPlatform::IsFrameReady()
{
    return mPlatform->IsFrameDone();
}

void TPlatform::SetCursor(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool hardware)
{
    mPlatform->SetCursor(texture, hotX, hotY, hardware);
}

// The leading :: picks the free function; without it the call would find this method and recurse
// without end.
void TPlatform::NewGuid(uint32_t out[4])
{
    ::NewGuid(out);
}

uint32_t TPlatform::Random()
{
    return mPlatform->mRandom.Next();
}

TStringTable* TPlatform::GetStringTable()
{
    return mPlatform->mStringTable.get();
}

TSoundManager* TPlatform::GetSoundManager()
{
    return mPlatform->mSoundManager.get();
}

TWindowManager* TPlatform::GetWindowManager()
{
    return mPlatform->mWindowManager.get();
}

TAssetManager* TPlatform::GetAssetManager()
{
    return mPlatform->mAssetManager.get();
}

TTaskList& TPlatform::GetTaskList()
{
    return mPlatform->mTasks;
}

void TPlatform::AddTask(TTask* task)
{
    mPlatform->mTasks.Add(task);
}

bool TPlatform::RemoveTask(TTask* task)
{
    return mPlatform->mTasks.Remove(task);
}

void TPlatform::AddRestoreTask(TTask* task)
{
    mRestoreTasks.Add(task);
}

int TPlatform::GetMouseMode()
{
    return mPlatform->mMouseMode;
}

void TPlatform::GetDisplaySize(int* width, int* height, bool* fullscreen)
{
    displaylink::GetDisplaySize(width, height, fullscreen);
    // With a host page the full-screen state is the last request sent to it.
    if (fullscreen && IsHostedMode())
        *fullscreen = mPlatform->IsFullscreen();
}

void TPlatform::SetDisplayMode(int width, int height, bool fullscreen)
{
    TWindowManager* wm = mPlatform->mWindowManager.get();
    // The base screen is created and sized here only when there is none; later mode changes leave
    // its size alone in this method.
    if (wm && !wm->GetBaseScreen())
    {
        TScreen* screen = new TScreen;
        wm->SetBaseScreen(screen);
        screen->SetSize(width, height);
    }
    mPlatform->SetDisplayMode(width, height, fullscreen);
    displaylink::ResetClipRect(width, height);
}

bool TPlatform::InitSound()
{
    // The manager is created once but Init runs on every call, so a retry after a failure uses the
    // same object.
    if (!mPlatform->mSoundManager)
        mPlatform->mSoundManager = std::make_unique<TSoundManager>();
    return mPlatform->mSoundManager->Init();
}

bool TPlatform::IsHostedMode()
{
    return ::IsHostedMode();
}

HWND TPlatform::GetWindow() const
{
    return mPlatform->GetWindow();
}

bool TPlatform::IsActiveX() const
{
    return mPlatform->IsActiveX();
}

bool TPlatform::HasHostWindow() const
{
    return mPlatform->GetExternalWindowParent() != nullptr;
}

bool TPlatform::PostHostMessage(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    HWND host = mPlatform->GetExternalWindowParent();
    if (!host)
        return false;
    // True means the message was queued, not that the host handled it. The parameters are widened
    // without sign: 0xFFFFFFFF arrives as 4294967295 in a 64-bit build, not as -1.
    return PostMessageA(host, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)) != FALSE;
}

void TPlatform::ShowHostPauseCursor(bool paused)
{
    if (paused)
    {
        // The game's cursor is hidden first, so that the arrow is the last cursor set.
        mPlatform->ShowMouse(false);
        ::SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        return;
    }
    mPlatform->RestoreCursors();
    mPlatform->ShowMouse(true);
    displaylink::ApplyCursor();
}

void TPlatform::ReleaseMouseCapture()
{
    // The stand-in's windows never hold the mouse captured (there is no
    // SetCapture), so there is nothing to let go of.
}

bool TPlatform::IsAppActive() const
{
    return mPlatform->IsAppActive();
}

bool TPlatform::IsMouseVisible() const
{
    return mPlatform->IsMouseVisible();
}

bool TPlatform::GetViewportScale(float* scale) const
{
    return mPlatform->GetViewportScale(scale);
}

bool TPlatform::IsDisplayReady()
{
    return mPlatform->IsDisplayReady();
}

TFontMap& TPlatform::GetFontMap()
{
    return mPlatform->GetFontMap();
}

TQmMiniVecDraw* TPlatform::GetVecDraw() const
{
    return mPlatform->GetVecDraw();
}
