// TransitionManager: the service that runs the screen transitions. Begin
// prepares the overlay window and puts the manager's task on the platform's
// per-frame list; the task steps the window by the elapsed clock time until
// the transition is over, then restores the mouse cursors and tells the level
// manager, whose launch asked for meanwhile may start the next one at once.
// The level manager reaches it through the screen-changer seam.
#pragma once

#include <cstdint>

#include "base/tclock.h"
#include "base/ttask.h"
#include "game/framework/screenchanger.h"
#include "game/framework/service.h"

class TransitionWindow;

class TransitionManager : public Service, public TAnimTask, public ScreenChanger
{
public:
    // Makes the service, stores it in the global and installs it as the
    // level manager's screen changer.
    static TransitionManager* Create();
    // The service, or null.
    static TransitionManager* Get();
    ~TransitionManager() override;

    // Takes the task off the platform's list.
    void Shutdown() override;

    // Ignored while a transition runs.
    void Begin(const TString& script, int type, int x, int y) override;
    bool IsBusy() override { return mBusy; }
    bool IsTargetOpen() override;
    // Whether the asset exists.
    bool HasScript(const TString& script) override;
    // One step by the time since the last one; the task always stays armed.
    bool Animate() override;

    TransitionWindow* GetWindow() const { return mWindow; }

private:
    TransitionManager();

    TransitionWindow* mWindow;
    TClock mClock;
    uint32_t mLastTime = 0;
    bool mBusy = false;
    // Whether the task is on the platform's list: a change begun as the last
    // one ends keeps it there.
    bool mRunning = false;
};
