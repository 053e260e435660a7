/*
 * Registers six window types with the window manager, pairing each name with the Create function
 * that makes such a window; without a manager it does nothing and reports nothing, so the manager
 * must exist before the call.
 */
#include "game/framework/windowtypes.h"
#include "game/hidden/hiddencaught.h"
#include "game/hidden/hiddengame.h"
#include "game/hidden/hiddengameover.h"
#include "game/hidden/hiddenlist.h"
#include "game/hidden/hiddenview.h"
#include "ui/twindowmanager.h"

void RegisterHiddenWindowTypes()
{
    TWindowManager* wm = TWindowManager::Get();
    if (!wm)
        return;
    wm->RegisterWindowType("HiddenView", &HiddenView::Create);
    wm->RegisterWindowType("HiddenCaught", &HiddenCaught::Create);
    wm->RegisterWindowType("HiddenList", &HiddenList::Create);
    wm->RegisterWindowType("HiddenGame", &HiddenGame::Create);
    wm->RegisterWindowType("HiddenGameOver", &HiddenGameOver::Create);
    wm->RegisterWindowType("HiddenGameOverView", &HiddenGameOverView::Create);
}
