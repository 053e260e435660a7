/*
 * Links the screen script's argument-less globals to a live window through one file-level pointer,
 * which the constructor sets and the destructor clears. A button click runs a global, which calls
 * the window's handler, which asks the level manager for the launch; without a manager the click
 * has no effect.
 */
#include "game/hidden/hiddencaught.h"

#include "game/framework/levelmanager.h"
#include "game/framework/scorewindowparts.h"
#include "game/framework/settings.h"
#include "ui/tluabinding.h"
#include "ui/twindowscript.h"

namespace
{

// The screen the globals act on: the newest one, none once it has closed, so
// a late click from a stale script launches nothing.
HiddenCaught* gLiveCaught = nullptr;

void QuitGlobal()
{
    if (gLiveCaught)
        gLiveCaught->OnBtnQuitClick();
}

void ReplayGlobal()
{
    if (gLiveCaught)
        gLiveCaught->OnBtnReplayClick();
}

} // namespace

// The factory's address serves as the class id, so it differs from that of other classes.
const TClassId HiddenCaught::ClassId = reinterpret_cast<TClassId>(&HiddenCaught::Create);

TWindow* HiddenCaught::Create()
{
    return new HiddenCaught;
}

HiddenCaught::HiddenCaught()
{
    gLiveCaught = this;
    TWindowScript* script = GameWindowScript();
    if (!script)
        return;
    lua_State* L = script->GetState();
    RegisterLuaFunction(L, "HiddenCaughtOnBtnQuitClick", &QuitGlobal);
    RegisterLuaFunction(L, "HiddenCaughtOnBtnReplayClick", &ReplayGlobal);
}

HiddenCaught::~HiddenCaught()
{
    // A newer screen may already have taken the pointer over; clearing it regardless would leave
    // that screen's buttons dead.
    if (gLiveCaught == this)
        gLiveCaught = nullptr;
}

void HiddenCaught::Init(TWindowStyle& style)
{
    TWindow::Init(style);
    if (Settings* settings = Settings::Get())
        settings->PlaySound("audio/sound/caught.ogg");
}

bool HiddenCaught::Update()
{
    MarkScreenDirty();
    if (Settings* settings = Settings::Get())
        settings->UpdateFrameTime();
    return true;
}

void HiddenCaught::OnBtnQuitClick()
{
    if (LevelManager* levels = LevelManager::Get())
        levels->Launch("scripts/mainmenu.lua");
}

void HiddenCaught::OnBtnReplayClick()
{
    if (LevelManager* levels = LevelManager::Get())
        levels->LaunchAgain();
}
