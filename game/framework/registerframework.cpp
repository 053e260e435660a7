#include "game/framework/customtextedit.h"
#include "game/framework/hiscore.h"
#include "game/framework/rolloverwindow.h"
#include "game/framework/serversubmit.h"
#include "game/framework/tutorialpopup.h"
#include "game/framework/windowtypes.h"
#include "ui/twindowmanager.h"

void RegisterFrameworkWindowTypes()
{
    TWindowManager* wm = TWindowManager::Get();
    if (!wm)
        return;
    wm->RegisterWindowType("HiscoreWindow", &Hiscore::Create);
    // The game's field replaces the engine's under the same name.
    wm->RegisterWindowType("TextEdit", &CustomTextEdit::Create);
    wm->RegisterWindowType("RolloverWindow", &RolloverWindow::Create);
    wm->RegisterWindowType("TutorialPopup", &TutorialPopup::Create);
    // The submission dialog also defines the global its layout reads.
    ServerSubmit::Register();
}
