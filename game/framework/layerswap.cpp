/*
 * Replaces the layers above the base screen with one new layer running the given script; Begin
 * only queues a task, whose single run calls Swap.
 */
#include "game/framework/layerswap.h"

#include "app/tplatform.h"
#include "base/ttask.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"

// Deferred to the loop so a script's own handler never closes its layer
// under itself.
class LayerSwap::SwapTask : public TTask
{
public:
    explicit SwapTask(LayerSwap* owner) : mOwner(owner) {}
    bool Run() override
    {
        if (mOwner)
            mOwner->Swap();
        return false;
    }
    LayerSwap* mOwner;
};

LayerSwap::~LayerSwap()
{
    // A task still queued then finds no owner and does nothing.
    if (mTask)
        mTask->mOwner = nullptr;
}

void LayerSwap::Begin(const TString& script, int, int, int)
{
    TPlatform* platform = TPlatform::Get();
    if (mBusy || !platform)
        return;
    mBusy = true;
    mScript = script;
    mTask = new SwapTask(this);
    platform->AddTask(mTask);
}

void LayerSwap::Swap()
{
    // Both are reset before the script runs, so a Begin it makes is accepted, not dropped as busy.
    mTask = nullptr;
    mBusy = false;
    TWindowManager* wm = TWindowManager::Get();
    if (!wm)
        return;
    // The bottom entry stays: a stack of three pops twice.
    while (wm->GetModalStack().size() > 1)
        wm->PopModal();
    auto* layer = new TModalWindow;
    if (TScreen* base = wm->GetBaseScreen())
        layer->SetSize(base->GetWidth(), base->GetHeight());
    wm->PushModal(layer);
    wm->RunWindowScript(layer, mScript);
    wm->SetDirty();
}
