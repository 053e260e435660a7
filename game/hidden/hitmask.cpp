/*
 * Copies a texture's alpha bytes into a row-by-row array while the texture is locked, then answers
 * point queries by taking the screen pixel back through the inverse of the draw matrix. The
 * finished mask is handed out as const, so a query needs neither the texture nor a lock.
 */
#include "game/hidden/hitmask.h"

#include <cmath>

#include "render/ttexture.h"

std::shared_ptr<const HitMask> HitMask::FromTexture(const std::shared_ptr<TTexture>& texture)
{
    if (!texture)
        return nullptr;
    const int width = texture->GetWidth();
    const int height = texture->GetHeight();
    if (width <= 0 || height <= 0)
        return nullptr;
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!texture->Lock(pixels, pitch) || !pixels || pitch < width)
        return nullptr;
    auto mask = std::make_shared<HitMask>();
    mask->mWidth = width;
    mask->mHeight = height;
    mask->mAlpha.resize(static_cast<size_t>(width) * height);
    // Without an alpha channel the top byte of a pixel is ignored and the whole rectangle counts
    // as solid, 255.
    const bool opaque = !texture->HasAlpha();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mask->mAlpha[static_cast<size_t>(y) * width + x] =
                opaque ? 255 : static_cast<uint8_t>(pixels[static_cast<size_t>(y) * pitch + x] >> 24);
    texture->Unlock();
    return mask;
}

int HitMask::AlphaAt(int x, int y, const TDrawSpec& spec) const
{
    const TMat3& m = spec.mMatrix;
    const float det = m[0].x * m[1].y - m[0].y * m[1].x;
    if (det == 0.0f)
        return 0;
    const float dx = static_cast<float>(x) - m[2].x;
    const float dy = static_cast<float>(y) - m[2].y;
    // Inverse of the matrix's 2x2 part. At a plain scale of 2, det is 4, so dx = 10 gives lx = 2 *
    // 10 / 4 = 5.
    float lx = (m[1].y * dx - m[1].x * dy) / det;
    float ly = (m[0].x * dy - m[0].y * dx) / det;
    if (spec.mFlags & TDrawSpec::kFlipX)
        lx = -lx;
    if (spec.mFlags & TDrawSpec::kFlipY)
        ly = -ly;
    const float u = lx + static_cast<float>(mWidth) * 0.5f;
    const float v = ly + static_cast<float>(mHeight) * 0.5f;
    // The negated form also turns a NaN away. The upper bounds are strict because u equal to the
    // width would read the next row's first byte.
    if (!(u >= 0.0f && v >= 0.0f && u < static_cast<float>(mWidth) && v < static_cast<float>(mHeight)))
        return 0;
    const int tx = static_cast<int>(u);
    const int ty = static_cast<int>(v);
    return mAlpha[static_cast<size_t>(ty) * mWidth + tx];
}
