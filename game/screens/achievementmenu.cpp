/*
 * Connects three script functions to one live menu window. The functions take no window argument,
 * so they find it through gLiveAchievementMenu, which the constructor sets and the destructor
 * clears; the window's own handlers then launch the next script.
 */
#include "game/screens/achievementmenu.h"

#include "game/framework/levelmanager.h"
#include "game/framework/scorewindowparts.h"
#include "ui/tluabinding.h"
#include "ui/twindowscript.h"

namespace
{

// The menu the script's globals act on: the newest one, none once it has
// closed, so a late call launches nothing.
AchievementMenu* gLiveAchievementMenu = nullptr;

void HiscoreGlobal()
{
    if (gLiveAchievementMenu)
        gLiveAchievementMenu->OnBtnHiscoreClick();
}

void MedalGlobal()
{
    if (gLiveAchievementMenu)
        gLiveAchievementMenu->OnBtnMedalClick();
}

void QuitGlobal()
{
    if (gLiveAchievementMenu)
        gLiveAchievementMenu->OnBtnQuitClick();
}

void Launch(const char* script)
{
    // Without a level manager the click has no effect.
    if (LevelManager* levels = LevelManager::Get())
        levels->Launch(script);
}

} // namespace

const TClassId AchievementMenu::ClassId = reinterpret_cast<TClassId>(&AchievementMenu::Create);

TWindow* AchievementMenu::Create()
{
    return new AchievementMenu;
}

AchievementMenu::AchievementMenu()
{
    gLiveAchievementMenu = this;
    TWindowScript* script = GameWindowScript();
    if (!script)
        return;
    lua_State* L = script->GetState();
    RegisterLuaFunction(L, "AchievementMenuOnBtnHiscoreClick", &HiscoreGlobal);
    RegisterLuaFunction(L, "AchievementMenuOnBtnMedalClick", &MedalGlobal);
    RegisterLuaFunction(L, "AchievementMenuOnBtnQuitClick", &QuitGlobal);
}

AchievementMenu::~AchievementMenu()
{
    // A newer menu may have been created before this one is destroyed. Clearing the pointer only
    // while it still names this window keeps the newer menu reachable.
    if (gLiveAchievementMenu == this)
        gLiveAchievementMenu = nullptr;
}

bool AchievementMenu::Update()
{
    MarkScreenDirty();
    return true;
}

void AchievementMenu::OnBtnHiscoreClick()
{
    Launch("scripts/hiscore.lua");
}

void AchievementMenu::OnBtnMedalClick()
{
    Launch("scripts/medals.lua");
}

void AchievementMenu::OnBtnQuitClick()
{
    Launch("scripts/mainmenu.lua");
}
