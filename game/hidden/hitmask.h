// HitMask: the alpha channel of a picture kept on the CPU side, so that the
// scene can ask "is this pixel of the object solid?" on every mouse move
// without drawing or locking a texture. Read once when the picture is taken;
// a test is a few multiplications and one byte read, and allocates nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/tdrawspec.h"

class TTexture;

class HitMask
{
public:
    // The texture's alpha, or null when it has no pixels to read.
    static std::shared_ptr<const HitMask> FromTexture(const std::shared_ptr<TTexture>& texture);

    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    // The alpha of the picture drawn centred on the draw state's origin, at the
    // screen pixel (x, y); 0 outside it. Pixel centres lie on integer
    // coordinates and a quad owns its left and top edges, as when drawn.
    int AlphaAt(int x, int y, const TDrawSpec& spec) const;

private:
    int mWidth = 0;
    int mHeight = 0;
    std::vector<uint8_t> mAlpha;
};
