// Synthetic input handed straight to a window manager, as the platform's
// event loop would hand it over.
#pragma once

#include "app/tplatformevent.h"
#include "ui/twindowmanager.h"

inline void SendWindowEvent(TWindowManager* manager, int type, int x = 0, int y = 0, int param = 0,
                            int modifiers = 0)
{
    TPlatformEvent e{type, param, x, y, modifiers};
    manager->HandleEvent(e);
}

// The mouse moves there first, as a real one does, so hover state is right
// before the press.
inline void ClickWindowAt(TWindowManager* manager, int x, int y)
{
    SendWindowEvent(manager, kEventMouseMove, x, y);
    SendWindowEvent(manager, kEventLeftDown, x, y);
    SendWindowEvent(manager, kEventLeftUp, x, y);
}
