#include "game/framework/quitcheck.h"

#include "base/log.h"
#include "game/framework/basewindow.h"
#include "game/framework/curprofile.h"
#include "game/framework/gameprefs.h"
#include "game/framework/levelkinds.h"
#include "game/framework/levelmanager.h"
#include "ui/tluabinding.h"
#include "ui/tmessage.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"

namespace
{

// Whether the question's layer is there, in front or behind another.
bool QuitCheckIsShown()
{
    TWindowManager* wm = TWindowManager::Get();
    if (!wm)
        return false;
    for (const TModalWindow* layer : wm->GetModalStack())
        if (layer && layer->GetName() == "quitverify")
            return true;
    return false;
}

} // namespace

void AskToQuit(TWindowScript* script)
{
    // The script runs whole or not at all only where it can be read; one
    // that failed halfway may have left its "open" mark behind with no
    // question shown, so what is on the screen decides.
    if (script && script->DoLuaFile("scripts/quitverify.lua") && QuitCheckIsShown())
        return;
    WriteLog("The quit question cannot be shown; the game quits, keeping the progress as its Yes does");
    KeepSceneForLater(script);
    if (TWindowManager* wm = TWindowManager::Get())
        wm->PostMessage(new TMessage(kQuitNow, "quit"));
}

void KeepSceneForLater(TWindowScript* script)
{
    RecordReachedEnd();
    if (script)
        script->DoLuaString("if HiddenViewSaveProgress then HiddenViewSaveProgress() end", -1, 0);
}

void RecordReachedEnd()
{
    TWindowManager* wm = TWindowManager::Get();
    if (!wm)
        return;
    // What the ends record and where the next start resumes reach the saved
    // game together: cut between them, the next start would open a level
    // counted done to be played afresh, or pass one not counted.
    PrefsSaveAsOne saveAsOne;
    TString resume;
    // A level's end may open its result screen, a layer over the others:
    // only the layers open when the player left are asked.
    const std::vector<TModalWindow*>& layers = wm->GetModalStack();
    for (size_t i = 0, open = layers.size(); i < open && i < layers.size(); ++i)
    {
        TWindow* controller = layers[i] ? layers[i]->FindChild("basewindow", -1) : nullptr;
        if (!controller || !controller->IsKindOf(BaseWindow::ClassId))
            continue;
        const TString leadsTo = static_cast<BaseWindow*>(controller)->RecordEndBeforeLeaving();
        if (leadsTo.Length() > 0)
            resume = leadsTo;
    }
    // An end already recorded has begun the screen change to where it leads
    // (a puzzle won, a dialogue ended or skipped, a door of a hub or the map
    // chosen): the level it opens would store itself as the position.
    LevelManager* levels = LevelManager::Get();
    if (resume.Length() == 0 && levels)
        resume = levels->GetLevelOpening();
    CurProfile* profile = CurProfile::Get();
    if (profile && KeepsPosition(resume) && !(profile->GetSavedGame() == resume))
        profile->SaveCheckpointAt(resume);
    saveAsOne.Commit();
}

void RegisterQuitCheck()
{
    TWindowManager* wm = TWindowManager::Get();
    if (TWindowScript* script = wm ? wm->GetWindowScript() : nullptr)
        RegisterLuaFunction(script->GetState(), "RecordReachedEnd", &RecordReachedEnd);
}
