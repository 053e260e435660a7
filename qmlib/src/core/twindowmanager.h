// Owner of the modal layers, the message queue and frame drawing. One instance,
// created by the platform object and reached through TWindowManager::Get.
#pragma once

#include <cstdint>

class TWindowManager
{
public:
    TWindowManager();
    virtual ~TWindowManager();
    TWindowManager(const TWindowManager&) = delete;
    TWindowManager& operator=(const TWindowManager&) = delete;

    // The platform's window manager, or null while there is none.
    static TWindowManager* Get();

    void SetDirty() { mDirty = true; }
    bool IsDirty() const { return mDirty; }

    // Set by the movie host: frames are drawn but not presented / mouse events dropped.
    bool mDrawingSuspended;
    bool mMouseSuspended;

private:
    bool mDirty;
};
