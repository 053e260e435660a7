// Test entry of the engine: writes start-up settings, runs the engine with a game
// main that reports what it sees on standard output, and shuts down.
//   -printsettings     print every setting as "setting <key>=<value>"
//   -waitfront         wait (at most 20 s) until a second instance brings the
//                      window to the front, printing "ready" first and "front" then
//   -events=N          print the first N events after asking to quit
//   -hosted            as a hosted game: ask for full screen (the host page owns
//                      it), then print "windowmessage <v>" whenever the host's
//                      message changes, until the quit event
//   -record=S          show a 640x480 window titled "qmrecord", print "ready", then
//                      print every event that is not idle or none until Escape
//                      is pressed or S seconds have passed; also "foreground 1"
//                      and "foreground 0" when the window gains or loses the
//                      focus, and "activating click" for a click that activated it
//   -assets            print whether the platform's asset manager is the one asset
//                      maps use, then load "assets/thing.mesh" into two asset maps
//                      and print how often it was loaded ("assetloads N")
// The environment's QM_TEST_LOCKED_MODULES names module files (real paths, one a
// line) that this copy may not open.
#include "compat/system/hostprocess.h"
#include "compat/system/mainstack.h"
#include "compat/window/winmessages.h"
#include "compat/testhooks.h"
#include "app/enginecmdline.h"
#include "app/tgamestate.h"
#include "app/tplatform.h"
#include "app/tplatformevent.h"
#include "data/asset.h"
#include "ui/twindowmanager.h"
#include "win32/tplatformwin32.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "tests/support/platformaccess.h"

namespace
{

void Trace(const char* step)
{
    std::printf("shutdown %s\n", step);
}

// A model kind that only counts its loads, so sharing through the manager shows.
class CountedAsset : public TAsset
{
public:
    static const TClassId ClassId;
    bool IsKindOf(TClassId id) const override { return id == ClassId || TAsset::IsKindOf(id); }
};
const char kCountedTag = 0;
const TClassId CountedAsset::ClassId = &kCountedTag;
int gCountedLoads = 0;

std::shared_ptr<TAsset> LoadCounted(const TString&)
{
    ++gCountedLoads;
    return std::make_shared<CountedAsset>();
}

const char* ManagerState(TPlatform* platform)
{
    TAssetManager* used = GetAssetManager();
    if (!used)
        return "none";
    return platform && used == platform->GetAssetManager() ? "platform" : "other";
}

void ReportAssetSharing(TPlatform* platform)
{
    std::printf("assetmanager %s\n", ManagerState(platform));
    TAssetKindHooks hooks;
    hooks.classId = CountedAsset::ClassId;
    hooks.load = LoadCounted;
    SetAssetKindHooks(kAssetModel, hooks);
    TAssetMap first, second;
    first.AddAsset("assets/thing.mesh");
    second.AddAsset("assets/thing.mesh");
    std::printf("assetloads %d\n", gCountedLoads);
}

int TestGameMain(TPlatform* platform, const char* commandLine)
{
    std::printf("gamemain %s\n", commandLine);
    // As the game does, the display is set up before the loop starts.
    platform->SetDisplayMode(640, 480, false);
    if (FindOption(commandLine, "-assets"))
        ReportAssetSharing(platform);
    if (FindOption(commandLine, "-printsettings"))
    {
        for (const auto& kv : TPlatform::GetSettings())
            std::printf("setting %s=%s\n", kv.first.CStr(), kv.second.CStr());
    }
    TPlatformEvent event{};
    if (const char* at = FindOption(commandLine, "-record="))
    {
        uint32_t limit = static_cast<uint32_t>(std::atoi(at + 8)) * 1000;
        platform->SetWindowTitle("qmrecord");
        ShowWindow(PlatformObjectOf(platform)->GetWindow(), SW_SHOWNORMAL);
        std::printf("ready\n");
        std::fflush(stdout);
        uint32_t start = platform->GetTime();
        TPlatformWin32* win = PlatformObjectOf(platform);
        bool foreground = false;
        uint32_t clickTime = 0;
        while (platform->GetTime() - start < limit)
        {
            platform->GetEvent(&event);
            // What checks wait on besides the events: the window's focus and
            // each click that activated it (which gives no event).
            if ((GetForegroundWindow() == win->GetWindow()) != foreground)
            {
                foreground = !foreground;
                std::printf("foreground %d\n", foreground ? 1 : 0);
                std::fflush(stdout);
            }
            if (PlatformState(win).ActivationClick() && PlatformState(win).ActivationClickTime() != clickTime)
            {
                clickTime = PlatformState(win).ActivationClickTime();
                std::printf("activating click\n");
                std::fflush(stdout);
            }
            if (event.type == kEventIdle || event.type == kEventNone)
                continue;
            std::printf("event %d %d %d\n", event.type, event.param, event.modifiers);
            std::fflush(stdout);
            if (event.type == kEventKeyDown && event.param == 27)
                break;
        }
    }
    if (FindOption(commandLine, "-hosted"))
    {
        platform->SetDisplayMode(640, 480, true);
        TString last;
        uint32_t start = platform->GetTime();
        do
        {
            platform->GetEvent(&event);
            TString now = TGameState::Get()->GetState("windowmessage");
            if (!(now == last))
            {
                last = now;
                std::printf("windowmessage %s\n", now.CStr());
                std::fflush(stdout);
            }
        } while (event.type != kEventQuit && platform->GetTime() - start < 60000);
        std::printf("hosted game quit\n");
        std::fflush(stdout);
        TPlatform::SetShutdownTrace(Trace);
        return 0;
    }
    if (FindOption(commandLine, "-waitfront"))
    {
        HWND window = PlatformObjectOf(platform)->GetWindow();
        SetActiveWindow(nullptr);
        std::printf("ready\n");
        std::fflush(stdout);
        uint32_t start = platform->GetTime();
        while ((!window || GetForegroundWindow() != window) && platform->GetTime() - start < 20000)
            platform->GetEvent(&event);
        std::printf(window && GetForegroundWindow() == window ? "front\n" : "nofront\n");
    }
    platform->Quit(0);
    int shown = 0;
    int limit = 0;
    if (const char* at = FindOption(commandLine, "-events="))
        limit = std::atoi(at + 8);
    do
    {
        platform->GetEvent(&event);
        if (shown++ < limit)
            std::printf("event %d %d %d %d %d\n", event.type, event.param, event.x, event.y, event.modifiers);
        if (TWindowManager* wm = TWindowManager::Get())
            wm->HandleEvent(event);
    } while (event.type != kEventQuit);
    std::fflush(stdout);
    TPlatform::SetShutdownTrace(Trace);
    return 0;
}

// Module files this copy may not open, as a user without the right to read
// them could not (the tests run as root): real paths, one a line.
void LockModules(const char* paths)
{
    std::string rest = paths ? paths : "";
    while (!rest.empty())
    {
        size_t end = rest.find('\n');
        compat::test::FailFileRead(rest.substr(0, end), EACCES, true);
        rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    }
}

struct Start
{
    int argc;
    char** argv;
};

int RunEngine(void* argument)
{
    const Start& start = *static_cast<const Start*>(argument);
    std::string line = compat::BuildCommandLine(start.argc, start.argv);
    TPlatform::SetSetting("gamename", "Engine Test");
    TPlatform::SetSetting("startupkey", "startup");
    TPlatform::SetSetting("overridden", "startup");
    EngineMain(nullptr, nullptr, line.c_str(), 1, TestGameMain, false);
    if (FindOption(line.c_str(), "-assets"))
        std::printf("assetmanager after shutdown %s\n", ManagerState(nullptr));
    std::printf("exit\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything else: the first string comparison already loads a module.
    LockModules(std::getenv("QM_TEST_LOCKED_MODULES"));
    // As the game does, the engine runs on the stack a main loop needs.
    Start start{argc, argv};
    compat::RunMainWithStack(size_t{4} << 20, RunEngine, &start);
}
