/*
 * Converts pixels between 32-bit ARGB words and surfaces whose channels are described by bit
 * masks. PackRows and UnpackRows walk the rows and take a fast path when the surface already uses
 * the word layout; otherwise each pixel goes through PackPixel and StorePixel, or LoadPixel and
 * UnpackPixel. Both paths must give the same result for the same flags. FillWord builds a single
 * surface pixel from float components. Nothing is kept between calls.
 */
#include "win32/dxpixels.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

int PopCount(uint32_t mask)
{
    return std::popcount(mask);
}

int LowBit(uint32_t mask)
{
    // A zero mask gives 0 here, where countr_zero would give 32, a shift count too large for a
    // 32-bit value.
    return mask == 0 ? 0 : std::countr_zero(mask);
}

namespace
{

uint32_t PackChannel(uint32_t byte, uint32_t mask, bool wide)
{
    if (mask == 0)
    {
        return 0;
    }
    // Narrow channels keep the byte's top bits. For 0xFF and mask 0xF800, 255 >> 3 is 31, and
    // shifting by 11 gives 0xF800. A one-bit mask turns 0x80 and above into 1 and anything lower
    // into 0.
    uint32_t value = wide ? byte : byte >> (8 - std::min(PopCount(mask), 8));
    return (value << LowBit(mask)) & mask;
}

uint32_t UnpackChannel(uint32_t pixel, uint32_t mask)
{
    // Aligns the channel's top bit with bit 7. Missing low bits come back as zeros, so 0xFF packed
    // into five bits returns as 0xF8.
    int shift = LowBit(mask) + PopCount(mask) - 8;
    uint32_t bits = pixel & mask;
    uint32_t value = shift >= 0 ? bits >> shift : bits << -shift;
    return value & 0xFF;
}

// 32-bit pixels laid out as the engine's words: colour bytes in place and the
// alpha, when there is one, in the top byte.
bool IsWordLayout(const TPixelLayout& layout)
{
    return layout.bitCount == 32 && layout.red == 0x00FF0000u && layout.green == 0x0000FF00u &&
           layout.blue == 0x000000FFu && (layout.alpha == 0xFF000000u || layout.alpha == 0u);
}

} // namespace

uint32_t PackPixel(uint32_t argb, const TPixelLayout& layout, bool keepAlpha)
{
    bool wide = layout.bitCount == 24 || layout.bitCount == 32;
    uint32_t pixel = PackChannel((argb >> 16) & 0xFF, layout.red, wide) |
                     PackChannel((argb >> 8) & 0xFF, layout.green, wide) |
                     PackChannel(argb & 0xFF, layout.blue, wide);
    // A 24-bit pixel has no room for alpha. Elsewhere, dropping the alpha sets the whole alpha
    // mask, which makes the pixel opaque.
    if (layout.bitCount != 24)
    {
        // Alpha is narrowed as on 16-bit surfaces at every depth.
        pixel |= keepAlpha ? PackChannel(argb >> 24, layout.alpha, false) : layout.alpha;
    }
    return pixel;
}

uint32_t UnpackPixel(uint32_t pixel, const TPixelLayout& layout, bool readAlpha)
{
    // Reading alpha from a layout whose alpha mask is 0 yields 0, fully transparent; pass
    // readAlpha as false to get opaque pixels.
    uint32_t alpha = readAlpha ? UnpackChannel(pixel, layout.alpha) : 0xFF;
    return (alpha << 24) | (UnpackChannel(pixel, layout.red) << 16) |
           (UnpackChannel(pixel, layout.green) << 8) | UnpackChannel(pixel, layout.blue);
}

uint32_t LoadPixel(const uint8_t* at, int bytesPerPixel)
{
    uint32_t value = 0;
    for (int i = 0; i < bytesPerPixel; ++i)
    {
        // Bytes are taken lowest first and one at a time, so the address needs no alignment. More
        // than four bytes would shift past the word.
        value |= uint32_t{at[i]} << (8 * i);
    }
    return value;
}

void StorePixel(uint8_t* at, int bytesPerPixel, uint32_t pixel)
{
    for (int i = 0; i < bytesPerPixel; ++i)
    {
        at[i] = static_cast<uint8_t>(pixel >> (8 * i));
    }
}

bool PackRows(const uint32_t* source, int sourcePitch, uint8_t* surface, int surfacePitch, int width,
              int height, const TPixelLayout& layout, bool keepAlpha)
{
    // The surface is untouched when this returns false. The source pitch counts words and the
    // surface pitch counts bytes.
    if (!layout.Convertible())
    {
        return false;
    }
    int bytes = layout.BytesPerPixel();
    if (IsWordLayout(layout))
    {
        // The colour bytes stay where they are; only the alpha byte may change.
        uint32_t keep = 0x00FFFFFFu | (keepAlpha ? layout.alpha : 0u);
        // With keepAlpha and an alpha mask, keep is all ones and rows are copied whole. With
        // keepAlpha but no alpha mask, the top byte is cleared. Without keepAlpha, the mask's bits
        // are set, as in PackPixel.
        uint32_t set = keepAlpha ? 0u : layout.alpha;
        // The width test matters because a negative width cast to size_t would become a huge copy
        // length.
        for (int y = 0; y < height && width > 0; ++y)
        {
            const uint32_t* from = source + static_cast<ptrdiff_t>(y) * sourcePitch;
            uint8_t* to = surface + static_cast<ptrdiff_t>(y) * surfacePitch;
            if (keep == 0xFFFFFFFFu)
            {
                std::memcpy(to, from, static_cast<size_t>(width) * 4u);
                continue;
            }
            for (int x = 0; x < width; ++x)
            {
                uint32_t pixel = (from[x] & keep) | set;
                std::memcpy(to + static_cast<ptrdiff_t>(x) * 4, &pixel, 4);
            }
        }
        return true;
    }
    for (int y = 0; y < height; ++y)
    {
        const uint32_t* from = source + static_cast<ptrdiff_t>(y) * sourcePitch;
        uint8_t* to = surface + static_cast<ptrdiff_t>(y) * surfacePitch;
        for (int x = 0; x < width; ++x)
        {
            StorePixel(to + x * bytes, bytes, PackPixel(from[x], layout, keepAlpha));
        }
    }
    return true;
}

bool UnpackRows(const uint8_t* surface, int surfacePitch, uint32_t* dest, int destPitch, int width,
                int height, const TPixelLayout& layout, bool readAlpha)
{
    if (!layout.Convertible())
    {
        return false;
    }
    int bytes = layout.BytesPerPixel();
    if (IsWordLayout(layout))
    {
        uint32_t keep = 0x00FFFFFFu | (readAlpha ? layout.alpha : 0u);
        // Unlike packing, the forced alpha is 0xFF whether or not the surface has an alpha mask,
        // since the result is always an ARGB word.
        uint32_t set = readAlpha ? 0u : 0xFF000000u;
        for (int y = 0; y < height && width > 0; ++y)
        {
            const uint8_t* from = surface + static_cast<ptrdiff_t>(y) * surfacePitch;
            uint32_t* to = dest + static_cast<ptrdiff_t>(y) * destPitch;
            if (keep == 0xFFFFFFFFu)
            {
                std::memcpy(to, from, static_cast<size_t>(width) * 4u);
                continue;
            }
            for (int x = 0; x < width; ++x)
            {
                uint32_t pixel;
                std::memcpy(&pixel, from + static_cast<ptrdiff_t>(x) * 4, 4);
                to[x] = (pixel & keep) | set;
            }
        }
        return true;
    }
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* from = surface + static_cast<ptrdiff_t>(y) * surfacePitch;
        uint32_t* to = dest + static_cast<ptrdiff_t>(y) * destPitch;
        for (int x = 0; x < width; ++x)
        {
            to[x] = UnpackPixel(LoadPixel(from + x * bytes, bytes), layout, readAlpha);
        }
    }
    return true;
}

uint32_t FillWord(const TPixelLayout& layout, float red, float green, float blue, float alpha)
{
    auto part = [](uint32_t mask, float value)
    {
        // Scaling the mask itself puts the value in place without a shift. For 0.5 and mask 0xF800
        // the product is 0x7C00, and masking leaves 0x7800, or 15 of 31; unmasked, the remainder
        // would spill into the channel below.
        double scaled = static_cast<double>(value) * static_cast<double>(mask);
        if (scaled <= 0.0)
        {
            return uint32_t{0};
        }
        // Converting a double beyond the 32-bit range to an integer is undefined, so such products
        // return the full mask.
        if (scaled >= 4294967295.0)
        {
            return mask;
        }
        return mask & static_cast<uint32_t>(scaled);
    };
    // Adding equals combining the bits as long as the four masks do not overlap.
    return part(layout.red, red) + part(layout.green, green) + part(layout.blue, blue) +
           part(layout.alpha, alpha);
}
