/*
 * Runs one screen change at a time as a task on the platform's list. Begin prepares the window,
 * adds the task and restarts the clock; Animate then hands the window the milliseconds since the
 * previous step until Step returns false. Two flags share the state: one says a change is in
 * progress, the other that the task is listed, and they differ for a moment when a change ends.
 */
#include "game/framework/transitionmanager.h"

#include <new>

#include "app/tplatform.h"
#include "files/assetindex.h"
#include "game/framework/gamemain.h"
#include "game/framework/levelmanager.h"
#include "game/framework/transitionwindow.h"
#include "ui/twindowmanager.h"

namespace
{
TransitionManager* gTransitionManager = nullptr;
} // namespace

TransitionManager* TransitionManager::Create()
{
    gTransitionManager = new (std::nothrow) TransitionManager();
    if (gTransitionManager)
        SetScreenChanger(gTransitionManager);
    return gTransitionManager;
}

TransitionManager* TransitionManager::Get()
{
    return gTransitionManager;
}

TransitionManager::TransitionManager() : TAnimTask(nullptr), mWindow(new TransitionWindow) {}

TransitionManager::~TransitionManager()
{
    if (GetScreenChanger() == this)
        SetScreenChanger(nullptr);
    // Compared with this first, so that a service created later keeps its place in the global.
    if (gTransitionManager == this)
        gTransitionManager = nullptr;
    delete mWindow;
}

void TransitionManager::Shutdown()
{
    if (TPlatform* platform = TPlatform::Get())
        platform->RemoveTask(this);
    mRunning = false;
    // The window manager deletes its overlays when it goes; the window is ours.
    if (TWindowManager* wm = TWindowManager::Get())
        wm->RemoveOverlay(mWindow);
}

void TransitionManager::Begin(const TString& script, int type, int x, int y)
{
    if (mBusy)
        return;
    mWindow->Setup(script, static_cast<unsigned>(type), x, y);
    if (TPlatform* platform = TPlatform::Get())
        if (!mRunning)
        {
            platform->AddTask(this);
            mRunning = true;
        }
    mClock.Reset();
    mClock.Start();
    // The first step measures from here, so time between two changes does not count.
    mLastTime = mClock.GetTime();
    mBusy = true;
}

bool TransitionManager::HasScript(const TString& script)
{
    return FileExists(script);
}

bool TransitionManager::IsTargetOpen()
{
    return mBusy && mWindow->IsTargetOpen();
}

bool TransitionManager::Animate()
{
    const uint32_t now = mClock.GetTime();
    const float elapsed = static_cast<float>(now - mLastTime);
    mLastTime = now;
    if (!mWindow->Step(elapsed))
    {
        TPlatform* platform = TPlatform::Get();
        if (platform)
        {
            platform->ShowMouse(true);
            SetGameCursors(platform);
        }
        // Cleared before the level manager is told, because Begin ignores a call while busy. A
        // Begin made from inside that call finds the task still listed and does not add it twice.
        mBusy = false;
        if (LevelManager* levels = LevelManager::Get())
            levels->OnScreenChangeEnded();
        // Busy again means that the call above began the next change, which needs the task to
        // stay.
        if (!mBusy && platform)
        {
            platform->RemoveTask(this);
            mRunning = false;
        }
    }
    return true;
}
