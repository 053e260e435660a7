#include "ui/twindowmanager.h"

#include "app/tplatform.h"
#include "app/tplatformevent.h"
#include "ui/twindowscript.h"
#include "win32/tplatformwin32.h"

TWindowManager::TWindowManager()
    : mDrawingSuspended(false), mMouseSuspended(false), mBaseScreen(nullptr), mLastFrame(0), mDirty(true),
      mWindowScript(nullptr)
{
}

TWindowManager::~TWindowManager()
{
    if (mWindowScript)
    {
        // The per-frame list holds the script only while the manager owns it.
        TPlatform* platform = TPlatform::Get();
        if (platform)
            platform->RemoveTask(mWindowScript);
        delete mWindowScript;
        mWindowScript = nullptr;
    }
}

TWindowManager* TWindowManager::Get()
{
    TPlatform* platform = TPlatform::Get();
    return platform ? platform->GetWindowManager() : nullptr;
}

void TWindowManager::SetWindowScript(TWindowScript* script)
{
    mWindowScript = script;
    TPlatform* platform = TPlatform::Get();
    if (platform && script)
        platform->AddTask(script);
}

bool TWindowManager::SetTranslateLabels(bool on)
{
    if (!mWindowScript)
        return false;
    bool previous = mWindowScript->GetTranslateLabels();
    mWindowScript->SetTranslateLabels(on);
    return previous;
}

void TWindowManager::SetBaseScreen(TScreen* screen)
{
    mBaseScreen = screen;
    mDirty = true;
}

int TWindowManager::HandleEvent(TPlatformEvent& event)
{
    if (event.type == kEventNone)
        return 0;
    if (event.type == kEventClose && mWindowScript)
        mWindowScript->Resume(0);
    switch (event.type)
    {
    case kEventIdle:
        Draw();
        break;
    case kEventPaint:
        mDirty = true;
        Draw();
        break;
    default:
        break;
    }
    return 0;
}

void TWindowManager::Draw()
{
    TPlatform* platform = TPlatform::Get();
    if (!platform || !mDirty || mDrawingSuspended)
        return;
    uint32_t now = platform->GetTime();
    // Frames follow the foreground pace; a window in the background draws rarely.
    float scale = 1.0f;
    bool fast =
        platform->IsForeground() || IsHostedMode() || platform->GetPlatformObject()->GetViewportScale(&scale);
    uint32_t interval = fast ? 12 : 200;
    if (static_cast<int32_t>(now - mLastFrame) < static_cast<int32_t>(interval) || !platform->IsFrameReady())
        return;
    mLastFrame = now;
    mDirty = false;
    platform->GetTaskList().Update(1);
}
