/*
 * Tells the window manager which factory function belongs to which window type name, so that this
 * program's screens can be created from a name alone. No window is created here: the address of
 * each Create function is handed over, not its result. Most screens take two entries, one under
 * the plain name and one with View added, and both have to be present for the pair to be found by
 * name.
 */
#include "game/framework/windowtypes.h"
#include "game/screens/achievementmenu.h"
#include "game/screens/chapter.h"
#include "game/screens/chooseplayer.h"
#include "game/screens/credits.h"
#include "game/screens/cutscene.h"
#include "game/screens/demomenu.h"
#include "game/screens/mainmenu.h"
#include "game/screens/map.h"
#include "game/screens/newspapers.h"
#include "game/screens/options.h"
#include "game/screens/profile.h"
#include "game/screens/recap.h"
#include "game/screens/recapview.h"
#include "game/screens/roomhub.h"
#include "game/screens/scoretally.h"
#include "game/screens/storyscene.h"
#include "game/screens/storysceneview.h"
#include "game/screens/summary.h"
#include "ui/twindowmanager.h"

void RegisterScreensWindowTypes()
{
    TWindowManager* wm = TWindowManager::Get();
    // Without a window manager nothing is registered and the caller gets no sign of it, so the
    // manager has to exist before this runs.
    if (!wm)
        return;
    wm->RegisterWindowType("MainMenu", &MainMenu::Create);
    wm->RegisterWindowType("MainMenuView", &MainMenuView::Create);
    wm->RegisterWindowType("DemoMenu", &DemoMenu::Create);
    wm->RegisterWindowType("DemomenuView", &DemomenuView::Create);
    // Options has no View entry to go with it, and neither do ChoosePlayer, AchievementMenu,
    // Cutscene and Credits.
    wm->RegisterWindowType("Options", &Options::Create);
    wm->RegisterWindowType("ChoosePlayer", &ChoosePlayer::Create);
    wm->RegisterWindowType("AchievementMenu", &AchievementMenu::Create);
    wm->RegisterWindowType("Chapter", &Chapter::Create);
    wm->RegisterWindowType("ChapterView", &ChapterView::Create);
    wm->RegisterWindowType("Cutscene", &Cutscene::Create);
    wm->RegisterWindowType("Newspapers", &Newspapers::Create);
    wm->RegisterWindowType("NewspapersView", &NewspapersView::Create);
    wm->RegisterWindowType("Credits", &Credits::Create);
    wm->RegisterWindowType("Map", &Map::Create);
    wm->RegisterWindowType("MapView", &MapView::Create);
    wm->RegisterWindowType("RoomHub", &RoomHub::Create);
    wm->RegisterWindowType("RoomHubView", &RoomHubView::Create);
    wm->RegisterWindowType("StoryScene", &StoryScene::Create);
    wm->RegisterWindowType("StorySceneView", &StorySceneView::Create);
    wm->RegisterWindowType("ScoreTally", &ScoreTally::Create);
    wm->RegisterWindowType("ScoreTallyView", &ScoreTallyView::Create);
    wm->RegisterWindowType("Summary", &Summary::Create);
    wm->RegisterWindowType("SummaryView", &SummaryView::Create);
    wm->RegisterWindowType("Recap", &Recap::Create);
    // RecapView::Create is static and returns a TWindow*, so its address passes as a plain
    // function pointer with no object needed.
    wm->RegisterWindowType("RecapView", &RecapView::Create);
    wm->RegisterWindowType("Profile", &Profile::Create);
    wm->RegisterWindowType("ProfileView", &ProfileView::Create);
}
