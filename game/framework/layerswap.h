// The plainest screen change: at the next event-loop pass every layer above
// the base screen closes and the script opens in a new layer. The screen
// transitions replace it once they exist.
#pragma once

#include "game/framework/screenchanger.h"

class LayerSwap : public ScreenChanger
{
public:
    ~LayerSwap() override;
    bool IsBusy() override { return mBusy; }
    void Begin(const TString& script, int type, int x, int y) override;
    // Closes the layers and runs the script.
    void Swap();

private:
    class SwapTask;
    bool mBusy = false;
    TString mScript;
    SwapTask* mTask = nullptr;
};
