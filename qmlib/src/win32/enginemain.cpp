// The engine's run routine: builds the platform, runs the game's main function
// and tears everything down again.
#include "win32/tplatformwin32.h"

#include "compat/system/hostprocess.h"
#include "compat/system/threadstart.h"
#include "compat/window/winmessages.h"
#include "files/assetindex.h"
#include "files/platformutil.h"
#include "app/enginecmdline.h"
#include "online/hostmessaging.h"
#include "base/log.h"
#include "app/tdllgamestate.h"
#include "app/tgamestate.h"
#include "app/tplatform.h"
#include "win32/displaylink.h"

#include <cstring>
#include <string>

namespace
{

HWND gHarnessWindow = nullptr;

// The host messages that carry a command; under a flood of host messages the
// others give way first.
bool IsHostCommandMessage(UINT message, WPARAM wParam)
{
    return message == WM_USER && wParam <= static_cast<WPARAM>(INT32_MAX) &&
           IsHostCommandKind(static_cast<int>(wParam));
}

using TTestHook = HWND (*)(const char** commandLine);

} // namespace

HWND LoadHarness(const char** commandLine)
{
    // The test hook is taken only from the program's own folder.
    compat::ModuleLoad load = compat::LoadModuleBesideProgram("qmHarness.dll");
    // Before the log exists: the log keeps the line until it starts.
    std::string refused = OptionalModuleRefusal(load);
    if (!refused.empty())
        WriteLog("%s", refused.c_str());
    void* module = load.module;
    if (!module)
        return nullptr;
    auto hook = reinterpret_cast<TTestHook>(compat::GetModuleSymbol(module, "TestHook"));
    if (!hook)
        return nullptr;
    gHarnessWindow = hook(commandLine);
    return gHarnessWindow;
}

void NotifyHarnessQuit()
{
    if (gHarnessWindow)
        PostMessageA(gHarnessWindow, WM_QUIT, 0, 0);
}

int CallGameMain(TPlatform* platform, const char* commandLine, TGameMainFunc gameMain)
{
    return gameMain(platform, commandLine);
}

void DestroyPlatform(TPlatform* platform)
{
    if (!platform)
        return;
    platform->Shutdown();
    delete platform;
}

void EngineMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showCommand,
                TGameMainFunc gameMain, bool allowMultiple)
{
    if (!commandLine)
        commandLine = "";
    // What the system refuses the engine (a thread, the sound device) is told
    // in the game's log; lines from before the log starts are kept for it.
    compat::SetRefusalLog([](const char* line) { WriteLog("%s", line); });
    LoadHarness(&commandLine);

    const char* wnd = FindOption(commandLine, "-wnd=");
    if (wnd || FindOption(commandLine, "--multiple"))
        allowMultiple = true;

    std::unique_ptr<TPlatformWin32> owned =
        CreatePlatformWin32(instance, previous, commandLine, showCommand, allowMultiple);
    TPlatformWin32* win = owned.get();

    if (wnd)
    {
        win->SetHostWindow(HostWindowFromId(ReadHostWindow(commandLine)));
        compat::SetHostCommandTest(IsHostCommandMessage);
        TPlatform::SetSetting("activex", "1");
        if (!win->GetExternalWindowParent() || !IsWindow(win->GetExternalWindowParent()))
            compat::ExitProcessNow(-1);
    }

    if (FindOption(commandLine, "-vosk"))
        InstallVoskHandler();
    if (FindOption(commandLine, "-drovel"))
        InstallDrovelHandler();
    if (FindOption(commandLine, "-qox"))
        InstallQoxHandler();

    if (FindOption(commandLine, "--axtest"))
    {
        win->SetAxTest();
    }

    win->SetupDataFolders(win->GetProductName().CStr());

    // A plainly hosted game keeps no log (and drops the lines kept for one).
    if (!win->IsActiveX() || FindOption(commandLine, "-pq="))
        InitLog(win->GetUserDataFolder());
    else
        InitLog(TString());
    // The start reads only what the game cannot run without (the settings,
    // whose key opens the saved game, and the string tables): one of them
    // refused because too many files are open ends the run, saying which.
    TakeOpenFilesRefusal();
    TPlatform* platform = new TPlatform(std::move(owned));
    TString refused = TakeOpenFilesRefusal();
    if (refused.Length() > 0)
    {
        WriteLogAndTell("The game cannot start: %s", refused.CStr());
        DestroyPlatform(platform);
        return;
    }
    platform->CreateAppWindow();

    if (win->IsAxTest())
    {
        win->UseOwnWindowAsHost();
        TPlatform::SetSetting("activex", "1");
    }

    platform->InitSound();
    displaylink::CreateRenderer();

    char installKey[kPlatformPathSize];
    std::strcpy(installKey, win->GetExeFolder());
    ShortenPath(installKey, 260);
    TPlatform::SetSetting("installkey", installKey);
    TPlatform::SetSetting("startupdir", win->GetStartupFolder());

    if (FindOption(commandLine, "--cheat"))
        TPlatform::SetSetting("cheatcode", ReadCheatCode(commandLine).c_str());

    for (const auto& pair : ReadOptionPairs(commandLine))
        TPlatform::SetSetting(pair.first.c_str(), pair.second.c_str());

    if (FindOption(commandLine, "-pq="))
        InstallVoskHandler();

    // Plug-in modules: the names at the top of the index, in its order.
    TString cursor;
    while (NextIndexEntry("", cursor, false))
    {
        if (cursor.Find(".qmmod") < 0)
            continue;
        TDllGameState* module = new TDllGameState;
        if (module->Load(cursor))
        {
            TGameState::Get();
            TGameState::AddHandler(module);
        }
        else
            delete module;
    }

    TGameState* state = TGameState::Get();
    state->SetState("cmdline", commandLine);
    state->SetState("commondatadir", win->GetCommonDataFolder());
    state->SetState("userdatadir", win->GetUserDataFolder());

    CallGameMain(platform, commandLine, gameMain);

    NotifyHarnessQuit();
    DestroyPlatform(platform);
}
