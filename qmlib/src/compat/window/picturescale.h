// Nearest-pixel scaling of a frame into the window's surface, for full screen on
// a screen larger than the mode and windows stretched by the window manager.
#pragma once

#include "compat/window/videointernal.h"

#include <cstddef>
#include <cstdint>

namespace compat
{
// Scales a width x height picture (rows pitchInPixels apart) onto outW x outH
// pixels at `out` (rows outPitch bytes apart): each output pixel takes the
// picture pixel under its centre.
void ScalePicture(const uint32_t* pixels, int width, int height, int pitchInPixels, uint8_t* out, int outW,
                  int outH, size_t outPitch);
// The same for the output pixels of `outArea` only (output coordinates; a few
// more may be written, never any outside the output): the rest of the output
// keeps what it holds.
void ScalePictureArea(const uint32_t* pixels, int width, int height, int pitchInPixels, uint8_t* out, int outW,
                      int outH, size_t outPitch, const PictureRect& outArea);

// The smallest rectangle that holds every pixel where two pictures of one size
// differ (first and last differing rows, and within them the first and last
// differing columns); empty (w and h 0) when they are the same.
PictureRect ChangedRect(const uint32_t* before, int beforePitch, const uint32_t* after, int afterPitch, int width,
                        int height);

// The output pixels that show pixels of `area` of a width x height picture
// scaled onto outW x outH as ScalePicture does it: every one of them, and at
// most a pixel or two more on each side.
PictureRect ScaledArea(const PictureRect& area, int width, int height, int outW, int outH);
} // namespace compat
