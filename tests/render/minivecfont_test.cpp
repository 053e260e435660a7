// The ".mvec" reader: the project's fonts, lookups, metrics and bad images.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "files/assetindex.h"
#include "render/tminivecfont.h"
#include "mvecfixtures.h"

namespace
{
// Reads a little-endian 16-bit value. The cast to int16_t restores the sign, so bytes 80 FF become
// 0xFF80 and then -128. The index is unchecked, so callers must know that at + 1 lies inside the
// vector.
int16_t Raw16(const std::vector<uint8_t>& d, size_t at)
{
    return int16_t(d[at] | d[at + 1] << 8);
}
// Widens the bytes to uint32_t before shifting, since a top byte of 0x80 or more would not fit an
// int once moved up by 24.
uint32_t Raw32(const std::vector<uint8_t>& d, size_t at)
{
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}
} // namespace

TEST(MiniVecFontTest, ProjectFontsFollowTheMetricRules)
{
    for (const char* name : {"default.mvec", "sansbold.mvec", "condensed.mvec", "serif.mvec"})
    {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = ReadBytes(ProjectFont(name));
        // ReadBytes returns an empty vector for a file it can't open, so this stops the test
        // before the header bytes are indexed.
        ASSERT_GT(bytes.size(), 12u);
        TMiniVecFont font(bytes);
        const int count = bytes[4] | bytes[5] << 8;
        ASSERT_EQ(font.GetGlyphCount(), count);
        ASSERT_GT(count, 400);

        // Read the directory independently of the reader.
        float top[1024], bottom[1024];
        float wTop = 0, descent = 0;
        // The two arrays have a fixed size, so the count must be checked before the loop writes to
        // them.
        ASSERT_LE(count, 1024);
        for (int i = 0; i < count; ++i)
        {
            // The directory starts after the 12-byte header and takes 18 bytes per glyph: code at
            // +0, left +4, right +6, top +8, bottom +10, advance +12, program offset +14. Glyph 2
            // therefore starts at byte 48.
            const size_t at = 12 + 18 * size_t(i);
            const uint32_t code = Raw32(bytes, at);
            // Metrics are stored in 1/128 units and y grows downwards, so a top of -128 means one
            // unit above the baseline.
            top[i] = Raw16(bytes, at + 8) / 128.0f;
            bottom[i] = Raw16(bytes, at + 10) / 128.0f;
            if (code == 'W')
                wTop = top[i];
            // Descent is the deepest bottom among the ASCII glyphs. The underscore is left out,
            // and starting from 0 keeps the result from going negative.
            if (code < 128 && code != '_')
                descent = std::max(descent, bottom[i]);
            EXPECT_EQ(font.FindGlyph(code), i);
            EXPECT_FLOAT_EQ(font.GetGlyphAdvance(i), Raw16(bytes, at + 12) / 128.0f);
            EXPECT_FLOAT_EQ(font.GetGlyphLeft(i), Raw16(bytes, at + 4) / 128.0f);
            EXPECT_FLOAT_EQ(font.GetGlyphRight(i), Raw16(bytes, at + 6) / 128.0f);
            EXPECT_NE(font.GetGlyphData(i), nullptr);
        }
        ASSERT_GE(font.FindGlyph('W'), 0);
        EXPECT_FLOAT_EQ(font.GetAscent(), -wTop);
        EXPECT_GT(font.GetAscent(), 0.0f);
        EXPECT_FLOAT_EQ(font.GetDescent(), descent);
        EXPECT_GT(font.GetDescent(), 0.0f);
        EXPECT_FALSE(font.IsStroked());
        EXPECT_FLOAT_EQ(font.GetStrokeWidth(), 1.0f);

        // Squeeze: glyphs reaching past the margins are scaled to fit them.
        const float line = font.GetAscent() + font.GetDescent();
        // The body, ascent plus descent, is 0.8 of the full height, so line / 0.8 is that full
        // height. The top margin takes 0.15 of it and the bottom 0.05: a body of 8 gives a height
        // of 10 with margins of 1.5 and 0.5.
        const float above = font.GetAscent() + 0.15f * line / 0.8f;
        const float below = font.GetDescent() + 0.05f * line / 0.8f;
        EXPECT_FLOAT_EQ(MiniVecMargin(&font, true), 0.15f * line / 0.8f);
        EXPECT_FLOAT_EQ(MiniVecMargin(&font, false), 0.05f * line / 0.8f);
        int squeezed = 0;
        for (int i = 0; i < count; ++i)
        {
            // The share of the room above and below the baseline that the glyph uses; more than 1
            // means it sticks out past the margin.
            const float t = -top[i] / above, b = bottom[i] / below;
            // The worse side decides the scale, and glyphs that fit are never enlarged. With t =
            // 1.25 and b = 0.5 the scale is 1 / 1.25 = 0.8.
            const float expected = (t <= 1.0f && b <= 1.0f) ? 1.0f : 1.0f / std::max(t, b);
            EXPECT_FLOAT_EQ(font.GetGlyphScale(i), expected) << i;
            squeezed += expected < 1.0f;
        }
        EXPECT_GT(squeezed, 0) << "accented capitals reach above the top margin";
        EXPECT_FLOAT_EQ(font.GetGlyphScale(font.FindGlyph('a')), 1.0f);
    }
    EXPECT_FLOAT_EQ(MiniVecBodyFraction(), 0.8f);
}

TEST(MiniVecFontTest, BuiltinFontIsTheDefaultFile)
{
    size_t size = 0;
    const uint8_t* data = TMiniVecFont::GetBuiltinData(&size);
    const std::vector<uint8_t> file = ReadBytes(ProjectFont("default.mvec"));
    // Must stop the test on a mismatch, because memcmp below reads size bytes from both buffers.
    ASSERT_EQ(size, file.size());
    EXPECT_EQ(std::memcmp(data, file.data(), size), 0);
}

TEST(MiniVecFontTest, BadImagesGiveAnEmptyFont)
{
    std::vector<uint8_t> good =
        MakeMvec({{'A', 0, 128, -128, 0, 160, PolygonProgram({{0, 0}, {128, 0}, {0, -128}})}});
    std::vector<uint8_t> wrongMagic = good;
    wrongMagic[3] = '3';
    std::vector<uint8_t> shortDirectory = good;
    shortDirectory[4] = 2; // two glyphs claimed, one present
    // The uncut image has 53 bytes, enough for the 48 that a header and two entries need. Cutting
    // it to 34 leaves the second entry with only 4 of its 18 bytes.
    shortDirectory.resize(12 + 18 + 4);
    const std::vector<std::vector<uint8_t>> cases = {{}, {'M', 'V', 'C'}, wrongMagic, shortDirectory};
    for (const auto& bytes : cases)
    {
        // A rejected image still gives a usable object: index 0 is out of range here, yet the
        // getters answer with neutral values, and the scale is 1 rather than 0.
        TMiniVecFont font(bytes);
        EXPECT_EQ(font.GetGlyphCount(), 0);
        EXPECT_EQ(font.FindGlyph('A'), -1);
        EXPECT_EQ(font.GetGlyphData(0), nullptr);
        EXPECT_EQ(font.GetAscent(), 0.0f);
        EXPECT_EQ(font.GetDescent(), 0.0f);
        EXPECT_EQ(font.GetGlyphAdvance(0), 0.0f);
        EXPECT_EQ(font.GetGlyphLeft(0), 0.0f);
        EXPECT_EQ(font.GetGlyphRight(0), 0.0f);
        EXPECT_EQ(font.GetGlyphScale(0), 1.0f);
    }
    TMiniVecFont nothing(nullptr, 0);
    EXPECT_EQ(nothing.GetGlyphCount(), 0);
}

TEST(MiniVecFontTest, LookupsAndRanges)
{
    const auto program = PolygonProgram({{0, 0}, {128, 0}, {0, -128}});
    // The codes ascend but leave gaps, so the lookups below can miss before the first glyph,
    // between two glyphs and after the last.
    std::vector<uint8_t> bytes = MakeMvec({{'A', 1, 2, -3, 4, 5, program},
                                           {'C', 0, 0, 0, 0, 0, program},
                                           {'F', 0, 0, 0, 0, 0, program},
                                           {0x2183, 0, 0, 0, 0, 0, program}});
    // The last glyph's program lies past the end of the file.
    bytes[12 + 18 * 3 + 14] = 0xFF;
    // Together the two bytes turn the low half of the offset into 0xFFFF, 65535, far beyond this
    // small image.
    bytes[12 + 18 * 3 + 15] = 0xFF;
    TMiniVecFont font(bytes);
    const std::pair<uint32_t, int> lookups[] = {{'A', 0},  {'B', -1}, {'C', 1},    {'D', -1},       {'F', 2},
                                                {'@', -1}, {'G', -1}, {0x2183, 3}, {0xFFFFFFFF, -1}};
    for (const auto& [code, index] : lookups)
        EXPECT_EQ(font.FindGlyph(code), index) << code;
    EXPECT_FLOAT_EQ(font.GetGlyphLeft(0), 1 / 128.0f);
    EXPECT_FLOAT_EQ(font.GetGlyphRight(0), 2 / 128.0f);
    EXPECT_FLOAT_EQ(font.GetGlyphAdvance(0), 5 / 128.0f);
    // Just below the range, just past the last index 3, and far outside.
    for (int out : {-1, 4, 1000})
    {
        EXPECT_EQ(font.GetGlyphData(out), nullptr);
        EXPECT_EQ(font.GetGlyphAdvance(out), 0.0f);
        EXPECT_EQ(font.GetGlyphScale(out), 1.0f);
    }
    ASSERT_NE(font.GetGlyphData(0), nullptr);
    // PolygonProgram starts with the byte 2, so this shows that the stored offset leads to the
    // program's first byte.
    EXPECT_EQ(font.GetGlyphData(0)[0], 2);
    // A bad program offset costs only that glyph its data; its code was still found at index 3
    // above.
    EXPECT_EQ(font.GetGlyphData(3), nullptr);
    // No "W": no ascent, and nothing is squeezed.
    EXPECT_EQ(font.GetAscent(), 0.0f);
    // Only 'A' has a bottom other than 0, and its 4 file units become 4 / 128.
    EXPECT_FLOAT_EQ(font.GetDescent(), 4 / 128.0f);
}

TEST(MiniVecFontTest, LoadFallsBackToTheDefaultFileThenTheBuiltinFont)
{
    size_t builtinSize = 0;
    const uint8_t* builtin = TMiniVecFont::GetBuiltinData(&builtinSize);
    const int builtinCount = builtin[4] | builtin[5] << 8;

    // A single glyph makes this image easy to tell from the built-in one, which has more than 400.
    const std::vector<uint8_t> small = MakeMvec({{'W', 0, 0, -100, 0, 0, {8}}});
    RegisterMemoryFile("fonts/small.mvec", small.data(), small.size());
    // Load hands over a raw pointer, and the unique_ptr takes charge of deleting it.
    std::unique_ptr<TMiniVecFont> named(TMiniVecFont::Load("fonts/small.mvec"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->GetGlyphCount(), 1);

    // Without "fonts/default.mvec" a missing name gets the built-in image.
    std::unique_ptr<TMiniVecFont> missing(TMiniVecFont::Load("fonts/missing.mvec"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->GetGlyphCount(), builtinCount);

    // With it, the missing name reads that file; "__DEFAULT" is always built in.
    RegisterMemoryFile("fonts/default.mvec", small.data(), small.size());
    std::unique_ptr<TMiniVecFont> fallback(TMiniVecFont::Load("fonts/missing.mvec"));
    EXPECT_EQ(fallback->GetGlyphCount(), 1);
    std::unique_ptr<TMiniVecFont> builtinFont(TMiniVecFont::Load("__DEFAULT"));
    EXPECT_EQ(builtinFont->GetGlyphCount(), builtinCount);
    // Drops the names registered above, so that later tests don't find these fonts.
    ClearAssetIndex();
}
