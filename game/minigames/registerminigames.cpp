/*
 * Registers a creation function under a name for each mini-game window, so that the window manager
 * can make one when that name is asked for. Outer game windows and the views that go inside them
 * are separate types and are both entered. Nothing is kept here, so the window manager has to
 * exist before the call, and the call has to come before the first use of a name.
 */
#include "game/framework/windowtypes.h"
#include "game/minigames/equipmentview.h"
#include "game/minigames/headlineview.h"
#include "game/minigames/lineview.h"
#include "game/minigames/minigame.h"
#include "game/minigames/minigameover.h"
#include "game/minigames/photoexposeview.h"
#include "game/minigames/photopourview.h"
#include "game/minigames/photoshakeview.h"
#include "game/minigames/spotgame.h"
#include "game/minigames/tornpictureview.h"
#include "game/minigames/wordsearchview.h"
#include "game/minigames/writeview.h"
#include "ui/twindowmanager.h"

void RegisterMinigamesWindowTypes()
{
    // Without a manager the function returns having registered nothing, and it does not try again
    // by itself.
    TWindowManager* wm = TWindowManager::Get();
    if (!wm)
        return;
    // The string is what a window is asked for by, so it has to stay the same even if the class is
    // renamed.
    wm->RegisterWindowType("EquipmentGame", &EquipmentGame::Create);
    wm->RegisterWindowType("HeadlineGame", &HeadlineGame::Create);
    wm->RegisterWindowType("LineGame", &LineGame::Create);
    wm->RegisterWindowType("PhotoExposeGame", &PhotoExposeGame::Create);
    wm->RegisterWindowType("PhotoPourGame", &PhotoPourGame::Create);
    wm->RegisterWindowType("PhotoShakeGame", &PhotoShakeGame::Create);
    wm->RegisterWindowType("TornPictureGame", &TornPictureGame::Create);
    wm->RegisterWindowType("WordSearchGame", &WordSearchGame::Create);
    wm->RegisterWindowType("WriteGame", &WriteGame::Create);
    wm->RegisterWindowType("MiniGameOver", &MiniGameOver::Create);
    wm->RegisterWindowType("TornPictureView", &TornPictureView::Create);
    wm->RegisterWindowType("EquipmentView", &EquipmentView::Create);
    wm->RegisterWindowType("LineView", &LineView::Create);
    wm->RegisterWindowType("WordSearchView", &WordSearchView::Create);
    wm->RegisterWindowType("HeadlineView", &HeadlineView::Create);
    wm->RegisterWindowType("SpotGame", &SpotGame::Create);
    // SpotView::Create is also the address SpotView uses as its class id, which SpotGame checks
    // before it casts its child.
    wm->RegisterWindowType("SpotView", &SpotView::Create);
    wm->RegisterWindowType("WriteView", &WriteView::Create);
    wm->RegisterWindowType("PhotoExposeView", &PhotoExposeView::Create);
    wm->RegisterWindowType("PhotoPourView", &PhotoPourView::Create);
    wm->RegisterWindowType("PhotoShakeView", &PhotoShakeView::Create);
}
