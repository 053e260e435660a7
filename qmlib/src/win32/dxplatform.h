// The display back end's few reads of the platform: its window state, clock,
// sleep and the window manager. Kept in one place so the back end depends on
// the platform object through this narrow seam only.
#pragma once

#include <cstdint>

#include "online/hostmessaging.h"
#include "app/tplatform.h"
#include "ui/twindowmanager.h"
#include "win32/tplatformwin32.h"

// The platform object, or null outside the facade's lifetime.
inline TPlatformWin32* DxPlatformWin32()
{
    TPlatform* platform = TPlatform::Get();
    return PlatformObjectOf(platform);
}

inline uint32_t DxTime()
{
    TPlatform* platform = TPlatform::Get();
    return platform ? platform->GetTime() : 0;
}

inline void DxSleep(uint32_t milliseconds)
{
    if (TPlatform* platform = TPlatform::Get())
        platform->Sleep(milliseconds);
}

// Counts the display's own changes of what the screen shows (a new mode,
// restored surfaces, the cursor): a frame drawn like an earlier one must
// still be shown after any of them.
inline uint64_t gDxScreenEpoch = 0;

inline void DxSetDirty()
{
    if (TWindowManager* manager = TWindowManager::Get())
        manager->SetDirty();
}

// The display changed what the screen shows by itself: the next frame is
// drawn and shown even when it is like the last.
inline void DxScreenChanged()
{
    ++gDxScreenEpoch;
    DxSetDirty();
}

// Reads a setting as an integer and answers whether it is non-zero.
inline bool DxSettingBool(const char* key)
{
    return GetSettingBool(key);
}

// The platform's viewport factor and hosting state.
inline bool DxActiveX()
{
    TPlatformWin32* p = DxPlatformWin32();
    return p && p->IsActiveX();
}

inline float DxViewportScale()
{
    TPlatformWin32* p = DxPlatformWin32();
    return p ? p->GetViewportScaleX() : 1.0f;
}
