// The facade's own half: construction and the forwarders to the platform
// object. The settings map itself lives in tplatform.cpp.
#include "core/tplatform.h"

#include <cstdlib>

#include "core/platformutil.h"
#include "win32/tplatformwin32.h"

namespace
{
TPlatform* gPlatform = nullptr;
}

bool GetSettingBool(const char* key)
{
    // Only a leading number other than 0 counts as true: "1" does, while "true", an empty value
    // and a missing key do not.
    return std::atoi(TPlatform::GetSetting(key, "").CStr()) != 0;
}

// Takes ownership of the platform object, which the forwarders below use without a null check. The
// newest facade becomes the one Get returns.
TPlatform::TPlatform(TPlatformWin32* platform) : mPlatform(platform)
{
    gPlatform = this;
}

TPlatform::~TPlatform()
{
    // Destroying an older facade must not unregister a newer one.
    if (gPlatform == this)
        gPlatform = nullptr;
    delete mPlatform;
}

TPlatform* TPlatform::Get()
{
    return gPlatform;
}

bool TPlatform::IsForeground()
{
    return mPlatform->IsForeground();
}

uint32_t TPlatform::GetTime()
{
    return mPlatform->GetTime();
}

void TPlatform::Sleep(uint32_t milliseconds)
{
    mPlatform->Sleep(milliseconds);
}

void TPlatform::OnOutOfVideoMemory()
{
    mPlatform->OnOutOfVideoMemory();
}

void TPlatform::SetCursor(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool hardware)
{
    mPlatform->SetCursor(texture, hotX, hotY, hardware);
}

void TPlatform::NewGuid(uint32_t out[4])
{
    ::NewGuid(out);
}

TWindowManager* TPlatform::GetWindowManager()
{
    return mPlatform->mWindowManager;
}

TAssetManager* TPlatform::GetAssetManager()
{
    return mPlatform->mAssetManager;
}

void TPlatform::AddRestoreTask(TTask* task)
{
    mRestoreTasks.Add(task);
}
