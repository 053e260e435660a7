#include "game/framework/quitcheck.h"

#include "base/log.h"
#include "game/framework/basewindow.h"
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
    // A level's end may open its result screen, a layer over the others:
    // only the layers open when the player left are asked.
    const std::vector<TModalWindow*>& layers = wm->GetModalStack();
    for (size_t i = 0, open = layers.size(); i < open && i < layers.size(); ++i)
    {
        TWindow* controller = layers[i] ? layers[i]->FindChild("basewindow", -1) : nullptr;
        if (controller && controller->IsKindOf(BaseWindow::ClassId))
            static_cast<BaseWindow*>(controller)->RecordEndBeforeLeaving();
    }
}

void RegisterQuitCheck()
{
    TWindowManager* wm = TWindowManager::Get();
    if (TWindowScript* script = wm ? wm->GetWindowScript() : nullptr)
        RegisterLuaFunction(script->GetState(), "RecordReachedEnd", &RecordReachedEnd);
}
