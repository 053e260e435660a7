// The event record the platform hands to the game's loop: five signed 32-bit
// fields; x and y are game pixels.
#pragma once

#include <cstdint>

struct TPlatformEvent
{
    int32_t type;
    int32_t param;
    int32_t x;
    int32_t y;
    int32_t modifiers;
};

// Event types.
enum
{
    kEventIdle = 1,
    kEventNone = 2,
    kEventClose = 3,
    kEventQuit = 4,
    kEventLeftDown = 5,
    kEventMouseButton = 6,
    kEventLeftUp = 7,
    kEventMouseMove = 8,
    kEventMouseLeave = 9,
    kEventMouseHover = 10,
    kEventKeyDown = 11,
    kEventKeyUp = 12,
    kEventChar = 13,
    kEventUnicodeChar = 14,
    kEventPaint = 15,
    kEventRenderTargetsDropped = 17,
    kEventActivate = 18,
    kEventFullscreenToggle = 19
};

// Modifier bits.
enum
{
    kModShift = 1,
    kModCtrl = 2,
    kModAlt = 4,
    kModExtended = 8
};
