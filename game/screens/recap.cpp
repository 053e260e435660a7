#include "game/screens/recap.h"

#include <memory>

#include "app/tgamestate.h"
#include "game/framework/levelmanager.h"
#include "game/framework/settings.h"
#include "game/screens/recapview.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "ui/twindowstyle.h"

namespace
{

const uint32_t kFrameMs = 16;
// The name "scripts/recap.lua" gives the case file's layer.
const char* const kLayerName = "Recap";
const char* const kCaseFileLevelPrefix = "tav_";

TString StateText(const char* key)
{
    TGameState* state = TGameState::Get();
    return state ? state->GetState(key) : TString();
}

// The layer of the case file just opened: the top one, when it holds a
// case file.
RecapView* OpenedView(TWindowManager& manager)
{
    TModalWindow* top = manager.GetTopModal();
    TWindow* view = top ? top->FindChild("view", -1) : nullptr;
    return view && view->IsKindOf(RecapView::ClassId) ? static_cast<RecapView*>(view) : nullptr;
}

} // namespace

void OpenCaseFile()
{
    TWindowManager* manager = TWindowManager::Get();
    if (!manager)
        return;
    auto* layer = new TModalWindow;
    manager->RunWindowScript(layer, "scripts/recap.lua");
    manager->PushModal(layer);
}

void OpenCaseFile(float hintCharge, int batteries)
{
    OpenCaseFile();
    TWindowManager* manager = TWindowManager::Get();
    if (RecapView* view = manager ? OpenedView(*manager) : nullptr)
        view->SetHudState(hintCharge, batteries);
}

// ---------------------------------------------------------------------------

const TClassId Recap::ClassId = reinterpret_cast<TClassId>(&Recap::Create);

TWindow* Recap::Create()
{
    return new Recap;
}

Recap::Recap()
{
    mGlobals.Bind("RecapOnBtnContinueClick", this, &Recap::Continue);
    mGlobals.Bind("RecapOnBtnRestartClick", this, &Recap::Restart);
    if (TGameState* state = TGameState::Get())
        state->SetState("recap", 1);
    // Run by the level flow, the case file is the current level; opened over
    // a screen, the current level is that screen's.
    LevelManager* levels = LevelManager::Get();
    mFlowLevel = levels && LevelPrefix(levels->GetCurrentLevel()) == kCaseFileLevelPrefix;
    // A scene showing a lesson stops the game's frame time, on which the
    // case file's popup closes and its overlay runs: frozen, a picture
    // opened here would never close. The screen underneath stands still
    // with its layer anyway, so the case file lets the time run and gives
    // the screen its pause back when it closes over it.
    if (Settings* settings = Settings::Get())
    {
        mFramePausedBelow = settings->framePaused;
        settings->framePaused = false;
    }
}

Recap::~Recap()
{
    if (TGameState* state = TGameState::Get())
        state->SetState("recap", 0);
}

void Recap::Init(TWindowStyle& style)
{
    TWindow::Init(style);
    StartAnimation(kFrameMs, true, true, false);
}

RecapView* Recap::FindView()
{
    TWindow* view = FindChild("view", -1);
    return view && view->IsKindOf(RecapView::ClassId) ? static_cast<RecapView*>(view) : nullptr;
}

void Recap::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    mView = FindView();
    if (mView)
        mView->Build();
    if (StateText("pause") == "1")
    {
        if (mView)
            mView->StartTutorial(0);
        if (TWindow* restart = FindChild("restart", -1))
            restart->SetFlags(restart->GetFlags() & ~static_cast<uint32_t>(kWindowShown));
        return;
    }
    std::unique_ptr<TLuaTable> flow(style.GetTable("flow"));
    LevelManager* levels = LevelManager::Get();
    std::unique_ptr<TLuaTable> level;
    if (levels)
        level = levels->ReadTransition(flow.get());
    if (mView)
        mView->StartTutorial(0);
    if (levels)
        levels->ReadFlow(flow.get());
}

bool Recap::Update()
{
    if (TWindowManager* wm = TWindowManager::Get())
        wm->SetDirty();
    // The layers below stand still while the case file is up, so it keeps
    // the game's frame clock itself: its popup closes and its overlay fades
    // by it.
    if (Settings* settings = Settings::Get())
        settings->UpdateFrameTime();
    if (mView)
        mView->Step();
    return true;
}

void Recap::CloseLayer()
{
    if (Settings* settings = Settings::Get())
        settings->framePaused = mFramePausedBelow;
    if (TWindowManager* manager = TWindowManager::Get())
        manager->DoPopModal(kLayerName);
}

void Recap::Continue()
{
    if (!mFlowLevel && StateText("recap") == "1")
    {
        CloseLayer();
        return;
    }
    // As a level of the flow there is no screen under the case file to go
    // back to: the story goes on.
    if (LevelManager* levels = LevelManager::Get())
        levels->LaunchNext();
}

void Recap::Restart()
{
    if (StateText("pause") == "1")
    {
        CloseLayer();
        return;
    }
    if (LevelManager* levels = LevelManager::Get())
        levels->LaunchAgain();
}
