// Nearest-pixel scaling of a frame into the window's surface, for full screen on
// a screen larger than the mode and windows stretched by the window manager.
#pragma once

#include <cstddef>
#include <cstdint>

namespace compat
{
// Scales a width x height picture (rows pitchInPixels apart) onto outW x outH
// pixels at `out` (rows outPitch bytes apart): each output pixel takes the
// picture pixel under its centre.
void ScalePicture(const uint32_t* pixels, int width, int height, int pitchInPixels, uint8_t* out, int outW,
                  int outH, size_t outPitch);
} // namespace compat
