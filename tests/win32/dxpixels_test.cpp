/*
 * Checks the conversion between 32-bit ARGB words and surface pixels whose channels are described
 * by bit masks. The single-pixel functions are pinned to literal values first; the row functions
 * are then compared with them, so a wrong single-pixel result can also upset the row tests. The
 * layouts are shared constants, and the tests keep no other common state, so their order does not
 * matter.
 */
#include "win32/dxpixels.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// The fields are the bit count, then the red, green, blue and alpha masks; an alpha mask of 0
// means the format stores no alpha.
const TPixelLayout kA4R4G4B4{16, 0x0F00, 0x00F0, 0x000F, 0xF000};
const TPixelLayout kR5G6B5{16, 0xF800, 0x07E0, 0x001F, 0};
const TPixelLayout kX1R5G5B5{15, 0x7C00, 0x03E0, 0x001F, 0};
const TPixelLayout kR8G8B8{24, 0xFF0000, 0x00FF00, 0x0000FF, 0};
const TPixelLayout kA8R8G8B8{32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000};
const TPixelLayout kX8R8G8B8{32, 0xFF0000, 0x00FF00, 0x0000FF, 0};

} // namespace

// 0xF800 has five set bits, the lowest at bit 11. A mask of 0, as in the layouts without alpha,
// must give 0 from both helpers.
TEST(DxPixels, BitHelpers)
{
    EXPECT_EQ(PopCount(0xF800), 5);
    EXPECT_EQ(LowBit(0xF800), 11);
    EXPECT_EQ(LowBit(0), 0);
    EXPECT_EQ(PopCount(0), 0);
}

TEST(DxPixels, PackAndUnpack)
{
    struct TCase
    {
        const TPixelLayout* layout;
        uint32_t argb;
        bool alpha;
        uint32_t packed;
        uint32_t unpacked;
    };
    // Unpacking leaves the lost low bits at zero instead of repeating the high ones: red 0xFF
    // packs to 0xF in four bits and returns as 0xF0. In the last row the alpha flag is set but the
    // layout has no alpha mask, so alpha reads back as 0, not 255.
    const TCase cases[] = {
        // A 16-bit texture with alpha keeps the top four bits of each channel.
        {&kA4R4G4B4, 0x80FF8040, true, 0x8F84, 0x80F08040},
        // Without the alpha flag every alpha bit is set and reads back as 255.
        {&kA4R4G4B4, 0x00FF8040, false, 0xFF84, 0xFFF08040},
        // 5-6-5: red 0xF8, green 0x80, blue 0x40 come back, alpha 255.
        {&kR5G6B5, 0x00FF8040, false, 0xFC08, 0xFFF88040},
        {&kX1R5G5B5, 0x12FF8040, false, 0x7E08, 0xFFF88040},
        {&kR8G8B8, 0x12345678, false, 0x345678, 0xFF345678},
        {&kA8R8G8B8, 0x12345678, true, 0x12345678, 0x12345678},
        {&kX8R8G8B8, 0x12345678, true, 0x00345678, 0x00345678},
    };
    for (const TCase& c : cases)
    {
        EXPECT_EQ(PackPixel(c.argb, *c.layout, c.alpha), c.packed) << std::hex << c.argb;
        EXPECT_EQ(UnpackPixel(c.packed, *c.layout, c.alpha), c.unpacked) << std::hex << c.argb;
    }
}

TEST(DxPixels, RowsThroughEveryDepth)
{
    const uint32_t source[2][3] = {{0xFFFF0000, 0x8000FF00, 0x400000FF},
                                   {0xFFFFFFFF, 0xFF808080, 0x00000000}};
    for (const TPixelLayout* layout : {&kA4R4G4B4, &kR5G6B5, &kX1R5G5B5, &kR8G8B8, &kA8R8G8B8})
    {
        uint8_t surface[2][16] = {};
        // The ARGB side counts its row stride in pixels (3), the surface side in bytes (16).
        ASSERT_TRUE(PackRows(&source[0][0], 3, &surface[0][0], 16, 3, 2, *layout, true));
        uint32_t back[2][4] = {};
        ASSERT_TRUE(UnpackRows(&surface[0][0], 16, &back[0][0], 4, 3, 2, *layout, true));
        for (int y = 0; y < 2; ++y)
        {
            for (int x = 0; x < 3; ++x)
            {
                // Narrow formats lose bits, so the expected value is the single-pixel round trip,
                // not the source word.
                uint32_t direct = UnpackPixel(PackPixel(source[y][x], *layout, true), *layout, true);
                EXPECT_EQ(back[y][x], direct) << layout->bitCount << " " << x << "," << y;
            }
        }
        // The fourth word lies beyond the copied width and must stay untouched.
        EXPECT_EQ(back[0][3], 0u);
    }
    // One byte per pixel is refused with false.
    TPixelLayout eight{8, 0xE0, 0x1C, 0x03, 0};
    uint8_t surface[4] = {};
    EXPECT_FALSE(PackRows(&source[0][0], 3, surface, 4, 1, 1, eight, false));
}

TEST(DxPixels, RowsMatchSinglePixelsWithAndWithoutAlpha)
{
    const uint32_t source[2][3] = {{0xFFFF0000, 0x8000FF00, 0x400000FF},
                                   {0x12345678, 0xFF808080, 0x00000000}};
    const TPixelLayout* layouts[] = {&kA4R4G4B4, &kR5G6B5, &kX1R5G5B5, &kR8G8B8, &kA8R8G8B8, &kX8R8G8B8};
    for (const TPixelLayout* layout : layouts)
    {
        for (bool alpha : {false, true})
        {
            // The surface rows are wider than the copy: the byte after it stays.
            uint8_t surface[2][16];
            std::memset(surface, 0xAB, sizeof surface);
            ASSERT_TRUE(PackRows(&source[0][0], 3, &surface[0][0], 16, 3, 2, *layout, alpha));
            uint32_t back[2][4] = {};
            ASSERT_TRUE(UnpackRows(&surface[0][0], 16, &back[0][0], 4, 3, 2, *layout, alpha));
            // The 15-bit layout must count as two bytes here, or the loads below would miss its
            // upper bits.
            int bytes = layout->BytesPerPixel();
            for (int y = 0; y < 2; ++y)
            {
                for (int x = 0; x < 3; ++x)
                {
                    uint32_t packed = PackPixel(source[y][x], *layout, alpha);
                    EXPECT_EQ(LoadPixel(&surface[y][x * bytes], bytes), packed)
                        << layout->bitCount << " " << alpha << " " << x << "," << y;
                    EXPECT_EQ(back[y][x], UnpackPixel(packed, *layout, alpha))
                        << layout->bitCount << " " << alpha << " " << x << "," << y;
                }
                EXPECT_EQ(surface[y][3 * bytes], 0xAB);
                EXPECT_EQ(back[y][3], 0u);
            }
        }
    }
}

TEST(DxPixels, FillWords)
{
    EXPECT_EQ(FillWord(kA8R8G8B8, 1, 1, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(FillWord(kA8R8G8B8, 1, 0, 0, 1), 0xFFFF0000u);
    EXPECT_EQ(FillWord(kX8R8G8B8, 1, 1, 1, 1), 0x00FFFFFFu);
    // Half of the six-bit green maximum, 63, is 31.5; the expected field is 31, rounded down, and
    // 31 shifted left by 5 is 0x03E0.
    EXPECT_EQ(FillWord(kR5G6B5, 1, 0.5f, 0, 0), 0xF800u + 0x03E0u);
    EXPECT_EQ(FillWord(kA8R8G8B8, 0, 0, 0, 0), 0u);
}
