#include "game/framework/windowtypes.h"
#include "game/screens/demomenu.h"
#include "game/screens/mainmenu.h"
#include "ui/twindowmanager.h"

void RegisterScreensWindowTypes()
{
    TWindowManager* wm = TWindowManager::Get();
    if (!wm)
        return;
    wm->RegisterWindowType("MainMenu", &MainMenu::Create);
    wm->RegisterWindowType("MainMenuView", &MainMenuView::Create);
    wm->RegisterWindowType("DemoMenu", &DemoMenu::Create);
    wm->RegisterWindowType("DemomenuView", &DemomenuView::Create);
}
