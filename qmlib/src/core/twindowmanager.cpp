/*
 * Starts the manager with nothing suspended and a redraw due, and finds it through the platform
 * object.
 */
#include "core/twindowmanager.h"

#include "core/tplatform.h"

TWindowManager::TWindowManager() : mDrawingSuspended(false), mMouseSuspended(false), mDirty(true) {}

TWindowManager::~TWindowManager() {}

TWindowManager* TWindowManager::Get()
{
    TPlatform* platform = TPlatform::Get();
    return platform ? platform->GetWindowManager() : nullptr;
}
