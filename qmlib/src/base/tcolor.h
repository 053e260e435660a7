// TColor: a packed 32-bit colour, alpha in bits 24-31, red 16-23, green 8-15,
// blue 0-7.
#pragma once

#include <cstdint>

#include "base/tvec.h"

struct TColor
{
    uint32_t argb = 0; // transparent black by default

    TColor() = default;
    // Each channel keeps its low 8 bits.
    TColor(int r, int g, int b, int a)
        : argb(uint32_t(a & 0xFF) << 24 | uint32_t(r & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 |
               uint32_t(b & 0xFF))
    {
    }
    explicit TColor(uint32_t packed) : argb(packed) {}
    // Channels times 255, truncated toward zero (1.0 gives 255, 0.999 gives
    // 254). Callers pass channels in 0..1; larger values are not clamped.
    explicit TColor(const TVec4& c);

    int GetAlpha() const { return int(argb >> 24); }
    int GetRed() const { return int(argb >> 16 & 0xFF); }
    int GetGreen() const { return int(argb >> 8 & 0xFF); }
    int GetBlue() const { return int(argb & 0xFF); }

    void SetAlpha(int v) { argb = (argb & 0x00FFFFFF) | uint32_t(v & 0xFF) << 24; }
    void SetRed(int v) { argb = (argb & 0xFF00FFFF) | uint32_t(v & 0xFF) << 16; }
    void SetGreen(int v) { argb = (argb & 0xFFFF00FF) | uint32_t(v & 0xFF) << 8; }
    void SetBlue(int v) { argb = (argb & 0xFFFFFF00) | uint32_t(v & 0xFF); }
};
