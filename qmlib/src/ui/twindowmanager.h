// Owner of the modal layers, the message queue and frame drawing. One instance,
// created by the platform object and reached through TWindowManager::Get.
#pragma once

#include <cstdint>

struct TPlatformEvent;
class TScreen;
class TWindowScript;

class TWindowManager
{
public:
    TWindowManager();
    virtual ~TWindowManager();
    TWindowManager(const TWindowManager&) = delete;
    TWindowManager& operator=(const TWindowManager&) = delete;

    // The platform's window manager, or null while there is none.
    static TWindowManager* Get();

    TWindowScript* GetWindowScript() const { return mWindowScript; }
    // Keeps the script (owned from now on) and puts it on the platform's frame tasks.
    void SetWindowScript(TWindowScript* script);

    int HandleEvent(TPlatformEvent& event);
    void Draw();
    void SetDirty() { mDirty = true; }
    bool IsDirty() const { return mDirty; }
    // Whether labels are looked up in the string table; returns the previous value.
    bool SetTranslateLabels(bool on);

    void SetBaseScreen(TScreen* screen);
    TScreen* GetBaseScreen() const { return mBaseScreen; }

    // Set by the movie host: frames are drawn but not presented / mouse events dropped.
    bool mDrawingSuspended;
    bool mMouseSuspended;

private:
    TScreen* mBaseScreen;
    uint32_t mLastFrame;
    bool mDirty;
    TWindowScript* mWindowScript;
};
