#include "game/framework/gamemain.h"

#include "app/tgamestate.h"
#include "app/tplatform.h"
#include "app/tplatformevent.h"
#include "base/log.h"
#include "compat/system/processlimits.h"
#include "data/prefsdb.h"
#include "data/stringtable.h"
#include "files/platformutil.h"
#include "game/framework/curprofile.h"
#include "game/framework/gameprefs.h"
#include "game/framework/gamenames.h"
#include "game/framework/inputscript.h"
#include "game/framework/levelmanager.h"
#include "game/framework/particlemanager.h"
#include "game/framework/quitcheck.h"
#include "game/framework/savenotice.h"
#include "game/framework/screenchanger.h"
#include "game/framework/settings.h"
#include "game/framework/transitionmanager.h"
#include "game/framework/transitionwindow.h"
#include "game/framework/windowtypes.h"
#include "lua/lua.h"
#include "render/trenderer.h"
#include "render/ttexture.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"

#include <new>

namespace
{

int gGameMainResult = -1;

TWindowScript* WindowScript()
{
    TWindowManager* wm = TWindowManager::Get();
    return wm ? wm->GetWindowScript() : nullptr;
}

bool ShouldPause()
{
    TGameState* state = TGameState::Get();
    if (state && state->GetState("pause") == "1")
        return false;
    if (state && state->GetState("recap").ToInt() == 1)
        return false;
    LevelManager* levels = LevelManager::Get();
    return levels && levels->IsPausable();
}

// The player's mouse and keys. While a screen change runs they are held back:
// the leaving screen would still take clicks meant for no level (a second
// click on Continue would finish the next level unplayed), and the arriving
// one would act before its transition could start the next.
bool IsPlayerInput(int type)
{
    switch (type)
    {
    case kEventLeftDown:
    case kEventMouseButton:
    case kEventLeftUp:
    case kEventMouseMove:
    case kEventMouseHover:
    case kEventKeyDown:
    case kEventKeyUp:
    case kEventChar:
    case kEventUnicodeChar:
        return true;
    default:
        return false;
    }
}

bool ScreenChanging()
{
    ScreenChanger* changer = GetScreenChanger();
    return changer && changer->IsBusy();
}

// The memory the system refused a step that could not do without it, as the
// terminal and the log tell it; empty when it was not. A std::bad_alloc that
// reached this far is such a refusal; so is one a script met: the script
// stopped partway, and what it was opening or changing is not whole.
TString MemoryRefusedIn(const std::function<void()>& step)
{
    const unsigned long scriptRefusals = lua_memoryrefusals();
    bool thrown = false;
    try
    {
        step();
    }
    catch (const std::bad_alloc&)
    {
        thrown = true;
    }
    if (!thrown && lua_memoryrefusals() == scriptRefusals)
        return TString();
    compat::ReleaseEndReserve();
    return compat::MemoryRefusalText().c_str();
}

// What a quit does to keep the progress once the loop has ended: the
// services shut down, the last of them committing the store and writing the
// high scores. The reason it could not, empty when it did: memory refused,
// or the saved game's last save refused (busy, full, read-only, past the
// program's own file-size or open-files limit, or refused memory itself,
// which is then named as any memory refused). Before the first player is
// made there is no progress that save could lose.
TString ShutDownServices()
{
    const bool progress = GameCurrentUser() >= 0;
    Settings::TakeEndSaveRefusal(); // an earlier end's, not this one's
    TString refused;
    const TString memory = MemoryRefusedIn(
        [&]
        {
            ShutdownAllServices();
            TString stoppedBy;
            bool unreadable = false;
            const TPrefsTrouble trouble = Settings::TakeEndSaveRefusal(&stoppedBy, &unreadable);
            if (!progress || trouble == TPrefsTrouble::kNone)
                return;
            if (trouble == TPrefsTrouble::kMemory)
            {
                compat::ReleaseEndReserve();
                refused = compat::MemoryRefusalText().c_str();
            }
            else
                refused = EndSaveTroubleText(trouble, stoppedBy, unreadable);
        });
    return memory.Length() > 0 ? memory : refused;
}

// Makes the game's services and runs the main loop's script, which opens
// the first screen: why the game cannot start after that, empty when it can.
// Without its main loop the game shows nothing: one refused because too many
// files are open ends the run, saying which file. A script refused memory
// leaves the first screen not whole, with nothing played yet to keep.
TString StartGame(TPlatform* platform)
{
    TString openFiles;
    const TString memory = MemoryRefusedIn(
        [&]
        {
            CreateGameServices();
            SetGameCursors(platform);
            RegisterWindowTypes();
            if (TWindowScript* script = WindowScript())
            {
                TakeOpenFilesRefusal();
                if (!script->RunMainLoop("Scripts/MainLoop.lua"))
                    openFiles = TakeOpenFilesRefusal();
            }
        });
    return memory.Length() > 0 ? memory : openFiles;
}

} // namespace

void ConfigureEngineSettings()
{
    TPlatform::SetSetting("gamename", "tavelin-hallix");
    TPlatform::SetSetting("fixbuttonmask", "1");
    TPlatform::SetSetting("utf8mode", "1");
    TPlatform::SetSetting("automergemask", "1");
    TPlatform::SetSetting("verbosedebug", "1");
    TPlatform::SetSetting("hittestchildren", "1");
    TPlatform::SetSetting("qmgamehandle", "tavelin-hallix");
    TPlatform::SetSetting(TString::Format("%s%d", "qmgamemodename", 1), kStoryGameMode);
    for (int i = 0; i < kAchievementCount; ++i)
        TPlatform::SetSetting(TString::Format("%s%d", "qmgamemedalname", i + 1), kAchievementNames[i]);
}

void DeclareSessionStats()
{
    TGameState* state = TGameState::Get();
    if (!state)
        return;
    state->SetState("SessionTime", 1);
    state->SetState("begin-session", "SessionData");
    state->SetState("add-value", TPlatform::GetSetting("version"));
    for (const char* timer : {"SessionTime", "StoryModePlayTime", "StoryScreenTime", "HelpScreenTime",
                              "MainMenuScreenTime", "MovieScreenTime"})
        state->SetState("add-timer", timer);
    state->SetState("add-state", "NumSearchScreensCompleted");
    state->SetState("add-state", "NumPuzzlesCompleted");
    state->SetState("end-session", "SessionData");
    for (int minutes : {15, 30, 45, 59})
    {
        TString name = TString::Format("Progress-%d", minutes);
        state->SetState(TString::Format("begin-elapsed(%d)", minutes), name);
        state->SetState("add-state", "NumSearchScreensCompleted");
        state->SetState("add-state", "NumPuzzlesCompleted");
        state->SetState(TString::Format("end-elapsed(%d)", minutes), name);
    }
}

void SetGameCursors(TPlatform* platform)
{
    std::shared_ptr<TTexture> software = TTexture::GetSurfaceImage("ui/common/cursors/genericcursorsoftware");
    if (software)
        platform->SetCursor(software, 0, 0, false);
    std::shared_ptr<TTexture> hardware = TTexture::Get("ui/common/cursors/genericcursorhardware", 0);
    if (hardware)
        platform->SetCursor(hardware, 0, 0, true);
}

void HandleGameEvent(TPlatformEvent& event)
{
    TWindowScript* script = WindowScript();
    if (event.type == kEventClose)
        AskToQuit(script);
    else if (event.type == kEventFullscreenToggle)
    {
        if (Settings* settings = Settings::Get())
            settings->StoreFullScreenState();
    }
    else if (event.type == kEventActivate && event.param == 0)
    {
        if (script && ShouldPause())
            script->DoLuaString("DoModal( 'scripts/pause.lua' );", -1, 0);
    }
    if (IsPlayerInput(event.type) && ScreenChanging() && !QuitCheckIsOpen())
        return;
    // A save that failed (or a saved game set aside) is told on the screen
    // in front, once nothing is changing screens.
    if (event.type == kEventIdle)
        ShowDueSaveNotice();
    if (TWindowManager* wm = TWindowManager::Get())
        wm->HandleEvent(event);
}

void CreateGameServices()
{
    CurProfile::Create();
    LevelManager::Create();
    ParticleManager::Create();
    Settings::Create();
    TransitionManager::Create();
    InitAllServices();
}

TString LimitReachedIn(const std::function<void()>& step)
{
    const TString refused = MemoryRefusedIn(step);
    if (refused.Length() > 0)
        return refused;
    if (compat::CpuLimitReached())
        return compat::CpuLimitText().c_str();
    return TString();
}

int EndAtLimit(const TString& reason)
{
    // Before the first player is made (the first start's name question)
    // there is no progress, and the end must not promise to keep any.
    // Otherwise the reason is said at once, and whether the progress was
    // kept once the save has been tried: it may be refused too.
    const bool progress = GameCurrentUser() >= 0;
    if (progress)
        WriteLogAndTell("The game cannot go on: %s.", reason.CStr());
    else
        WriteLogAndTell("The game cannot go on: %s. It ends; no player has progress to keep yet.",
                        reason.CStr());
    TString unsaved = MemoryRefusedIn([] { KeepSceneForLater(WindowScript()); });
    // The services go whatever happened to the scene: left, they would
    // outlive the platform that holds some of them.
    const TString shutdown = ShutDownServices();
    if (unsaved.Length() == 0)
        unsaved = shutdown;
    if (unsaved.Length() > 0)
        WriteLogAndTell("The progress could not be kept: %s", unsaved.CStr());
    else if (progress)
        WriteLogAndTell("The progress is kept, and the game ends.");
    gGameMainResult = 1;
    return gGameMainResult;
}

int EndAtQuit(int quitCode)
{
    const TString unsaved = ShutDownServices();
    if (unsaved.Length() > 0)
    {
        WriteLogAndTell("The progress could not be kept: %s", unsaved.CStr());
        gGameMainResult = 1;
        return gGameMainResult;
    }
    // A quit posted with a code not 0 ends a failure (the display that could
    // not be set up), which the status says.
    gGameMainResult = InputScriptFailed() || quitCode != 0 ? 1 : 0;
    return gGameMainResult;
}

int GameMainResult()
{
    return gGameMainResult;
}

int GameMain(TPlatform* platform, const char* commandLine)
{
    if (!platform)
    {
        gGameMainResult = 1;
        return 1;
    }
    if (TRenderer* renderer = TRenderer::Get())
        for (const char* option :
             {"new_subtractive", "new_render_blend", "mac_use_hw_cursors", "texture_rectangle"})
            renderer->SetRenderOption(option, "1");
    DeclareSessionStats();
    if (TStringTable* strings = platform->GetStringTable())
        platform->SetWindowTitle(strings->GetString("windowtitle").CStr());

    // Play opens more files at once than a small open-files limit may leave:
    // such a start ends here, saying so, rather than play on unable to read
    // its screens.
    const TString shortfall = OpenFilesShortfall();
    if (shortfall.Length() > 0)
    {
        WriteLogAndTell("The game cannot start: %s", shortfall.CStr());
        gGameMainResult = 1;
        return 1;
    }
    const TString cannotStart = StartGame(platform);
    if (cannotStart.Length() > 0)
    {
        WriteLogAndTell("The game cannot start: %s", cannotStart.CStr());
        ShutDownServices();
        gGameMainResult = 1;
        return 1;
    }
    StartInputScript(platform, commandLine);

    // A limit of the game's own reached ends the loop where it stands.
    TPlatformEvent event{};
    TString limit = LimitReachedIn([&] { platform->GetEvent(&event); });
    while (limit.Length() == 0 && event.type != kEventQuit)
        limit = LimitReachedIn(
            [&]
            {
                HandleGameEvent(event);
                platform->GetEvent(&event);
            });
    if (limit.Length() > 0)
        return EndAtLimit(limit);
    return EndAtQuit(event.param);
}
