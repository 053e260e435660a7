// The glyph rasteriser: line spans through the renderer, the texture modes,
// the span cache, coverage levels, strokes, calibration and bad programs.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../win32/displayfixture.h"
#include "mvecfixtures.h"
#include "../support/targetpicture.h"
#include "render/qmminivecdraw.h"
#include "render/tminivecfont.h"

namespace
{
std::string ReferencePath(const std::string& name)
{
    return std::string(QM_TEST_DATA) + "/fonts/" + name + ".png";
}

void ExpectMatchesReference(const std::string& name, const Picture& picture)
{
    ExpectMatchesPicture(ReferencePath(name), picture);
}

// Fixture for the tests that need a display. SetUp leaves mDraw null, so a test calls MakeDraw
// before any helper that draws. Colour, scale and blend flags stay set on mDraw from one draw to
// the next, so a test that needs other values has to set them itself.
class MiniVecDrawTest : public DisplayTest
{
protected:
    // The base fixture goes first, then the asset manager is set, and only then is the font built
    // from the built-in data. Both stay available to the whole test.
    void SetUp() override
    {
        DisplayTest::SetUp();
        SetAssetManager(mAssets);
        size_t size = 0;
        const uint8_t* data = TMiniVecFont::GetBuiltinData(&size);
        mFont = std::make_unique<TMiniVecFont>(data, size);
    }
    // Undoes the set-up in reverse: the drawer goes while the display still exists, and the asset
    // manager is unset before the base fixture takes the display down.
    void TearDown() override
    {
        mDraw.reset();
        SetAssetManager(nullptr);
        DisplayTest::TearDown();
    }

    // Draws a line of UTF-8 text from the pen, size pixels high, as the text
    // layout places it below the pen.
    void DrawUtf8(const char* text, float size)
    {
        // Scales are quarter pixels per font unit, hence the factor 4: at scale 4 one unit is one
        // pixel. Ascent plus descent then comes out as the body fraction of size, in pixels.
        const float scale = MiniVecBodyFraction() * size * 4.0f / (mFont->GetAscent() + mFont->GetDescent());
        // In quarter pixels, like the pen below: font units times scale.
        const float baseline = (mFont->GetAscent() + MiniVecMargin(mFont.get(), true)) * scale;
        float pen = 0.0f;
        // Decodes sequences of one to three bytes. The euro sign E2 82 AC gives 2, then 2 << 6 |
        // 0x02 = 0x82, then 0x82 << 6 | 0x2C = 0x20AC. The test of *p in the inner loop keeps a
        // sequence cut short from running past the terminator.
        for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p;)
        {
            uint32_t code = *p++;
            const int extra = code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
            code &= extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
            for (int k = 0; k < extra && *p; ++k)
                code = code << 6 | (*p++ & 0x3F);
            const int glyph = mFont->FindGlyph(code);
            // A character the font lacks is left out and takes no room, as the pen is not
            // advanced.
            if (glyph < 0)
                continue;
            // The glyph's own scale changes its height only. Widths and advances keep the common
            // scale.
            mDraw->SetScale(scale, scale * mFont->GetGlyphScale(glyph));
            mDraw->DrawGlyph(mFont->GetGlyphData(glyph), int(std::lround(pen)), int(baseline));
            // The pen is summed as a float and rounded only for the call that draws, so rounding
            // errors do not add up along the line.
            pen += mFont->GetGlyphAdvance(glyph) * scale;
        }
    }

    // The back buffer's pixels, rows of width words.
    std::vector<uint32_t> BackBuffer(int width, int height)
    {
        std::vector<uint32_t> out;
        IDirectDrawSurface7* back = Display()->GetContext()->GetBackBuffer();
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        // On failure the result is empty, so callers check its size before they index into it.
        if (!back || FAILED(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
            return out;
        for (int y = 0; y < height; ++y)
        {
            // lPitch counts bytes and may be larger than the visible row, so the row is found
            // through a byte pointer before the cast to pixels.
            const auto* row = reinterpret_cast<const uint32_t*>(
                static_cast<const unsigned char*>(desc.lpSurface) + y * desc.lPitch);
            out.insert(out.end(), row, row + width);
        }
        back->Unlock(nullptr);
        return out;
    }

    // Text through line spans: drawn in a render target over white, read back.
    Picture DrawThroughRenderer(int width, int height, float x, float y, const char* text, float size)
    {
        // A null texture in BeginTarget sends the spans through the renderer. The lambda runs
        // inside DrawOverWhite, which supplies the target and the white ground.
        return DrawOverWhite(width, height,
                             [&]
                             {
                                 mDraw->BeginTarget(x, y, nullptr);
                                 DrawUtf8(text, size);
                                 mDraw->EndTarget();
                             });
    }

    // Text blended into a texture filled with `background`.
    Picture DrawIntoTexture(int width, int height, uint32_t background, bool copy, bool accumulate,
                            const char* text, float size)
    {
        Picture out;
        auto texture = TTexture::CreateEmpty(width, height, true);
        EXPECT_TRUE(texture);
        // ASSERT_TRUE cannot be used in a function that returns a value, so the check is an EXPECT
        // followed by an early return of an empty picture.
        if (!texture)
            return out;
        uint32_t* pixels = nullptr;
        int pitch = 0;
        EXPECT_TRUE(texture->Lock(pixels, pitch));
        // This pitch counts pixels, unlike lPitch in BackBuffer, because it is added to a uint32_t
        // pointer.
        for (int row = 0; row < height; ++row)
            std::fill(pixels + row * pitch, pixels + row * pitch + width, background);
        texture->Unlock();
        mDraw->SetBlendFlags(copy, accumulate);
        // The pen starts at (2, 0). A test that compares this picture with one drawn through the
        // renderer has to use the same start.
        mDraw->BeginTarget(2.0f, 0.0f, texture);
        DrawUtf8(text, size);
        mDraw->EndTarget();
        out.width = width;
        out.height = height;
        out.argb = ReadTexture(texture, width, height);
        return out;
    }

    // The display has to be set first, since calibration tries out lines on it. Colour slot 1 is
    // the one these tests use for the fill.
    void MakeDraw()
    {
        SetDisplay(800, 600, false);
        mDraw = std::make_unique<TQmMiniVecDraw>();
        mDraw->CalibrateOffsets();
        mDraw->SetColor(1, TColor(20, 40, 160, 255), 1.0f);
    }

    std::unique_ptr<TMiniVecFont> mFont;
    std::unique_ptr<TQmMiniVecDraw> mDraw;
};

// A square program of side `side` pixels at scale 4 (one font unit = one pixel).
std::vector<uint8_t> SquareProgram(int x, int y, int side)
{
    // Programs hold coordinates in 1/128 of a font unit, so a side of 3 becomes 384. As they are
    // stored in 16 bits, the largest whole unit that fits a signed value is 255.
    return PolygonProgram({{x * 128, y * 128},
                           {(x + side) * 128, y * 128},
                           {(x + side) * 128, (y + side) * 128},
                           {x * 128, (y + side) * 128}});
}

} // namespace

TEST_F(MiniVecDrawTest, HelloWorldThroughLineSpans)
{
    REQUIRE_STAND_IN_DEVICES();
    MakeDraw();
    const Picture picture = DrawThroughRenderer(128, 24, 1.0f, 1.0f, "Hello, World", 18.0f);
    ExpectMatchesReference("hello-lines", picture);
}

// Text through line spans signs its frame as its vertices would: a probe of
// the same text is the picture on screen, and text moved by a pixel (the
// cached spans replayed elsewhere), in another colour or another text is not.
TEST_F(MiniVecDrawTest, ProbesOfTextTellWhetherItIsThePictureOnScreen)
{
    REQUIRE_STAND_IN_DEVICES();
    MakeDraw();
    TRenderer* renderer = Renderer();
    // An ASSERT in this lambda leaves only the lambda, not the test. The signature comparisons
    // below still run after such a failure.
    auto calls = [&](float x, const char* text) {
        ASSERT_TRUE(renderer->Begin2d());
        mDraw->BeginTarget(x, 4.0f, nullptr);
        DrawUtf8(text, 18.0f);
        mDraw->EndTarget();
        renderer->End2d();
    };
    ASSERT_TRUE(renderer->BeginDraw(false));
    calls(10.0f, "Case file");
    renderer->EndDraw(true);
    const uint64_t shown = renderer->GetShownSignature();
    // Zero is ruled out first, so that the comparisons below are made against a real signature.
    ASSERT_NE(shown, 0u);
    // Repeats the drawing calls between BeginProbe and EndProbe, which returns the signature to
    // compare with the one of the frame shown.
    auto probe = [&](float x, const char* text) {
        EXPECT_TRUE(renderer->BeginProbe());
        calls(x, text);
        return renderer->EndProbe();
    };
    EXPECT_EQ(probe(10.0f, "Case file"), shown);
    EXPECT_NE(probe(11.0f, "Case file"), shown);
    EXPECT_NE(probe(10.0f, "Case filo"), shown);
    // One step of blue is the smallest change of colour there is, and it must already change the
    // signature.
    mDraw->SetColor(1, TColor(20, 40, 161, 255), 1.0f);
    EXPECT_NE(probe(10.0f, "Case file"), shown);
    mDraw->SetColor(1, TColor(20, 40, 160, 255), 1.0f);
    // With the colour put back the signature matches again, so the differences above came from the
    // changed input and not from state left behind by earlier probes.
    EXPECT_EQ(probe(10.0f, "Case file"), shown);
}

TEST_F(MiniVecDrawTest, HelloWorldIntoTextureInEachMode)
{
    REQUIRE_STAND_IN_DEVICES();
    MakeDraw();
    struct Case
    {
        const char* name;
        // The grounds differ by mode: opaque white for plain blending, empty for copying, and a
        // quarter-opaque orange for accumulating, where both the alpha and the colour of the
        // ground enter the result.
        uint32_t background;
        bool copy, accumulate;
    } cases[] = {
        {"hello-normal", 0xFFFFFFFF, false, false},
        {"hello-copy", 0x00000000, true, false},
        {"hello-accumulate", 0x40FFC000, false, true},
        {"hello-accumulate-both", 0x40FFC000, true, true},
    };
    for (const Case& c : cases)
    {
        const Picture picture =
            DrawIntoTexture(128, 24, c.background, c.copy, c.accumulate, "Hello, World", 18.0f);
        ExpectMatchesReference(c.name, picture);
    }
}

TEST_F(MiniVecDrawTest, LineSpansAndTextureLightTheSamePixels)
{
    REQUIRE_STAND_IN_DEVICES();
    MakeDraw();
    // Opaque black on white makes coverage the only thing that sets a pixel's shade, so both ways
    // of drawing should agree. The start (2, 0) below matches the one in DrawIntoTexture.
    mDraw->SetColor(1, TColor(0, 0, 0, 255), 1.0f);
    const Picture lines = DrawThroughRenderer(128, 24, 2.0f, 0.0f, "Hello, World", 18.0f);
    const Picture texture = DrawIntoTexture(128, 24, 0xFFFFFFFF, false, false, "Hello, World", 18.0f);
    ASSERT_EQ(lines.argb.size(), texture.argb.size());
    int differing = 0;
    for (size_t i = 0; i < lines.argb.size(); ++i)
    {
        // Shifts 0, 8 and 16 cover blue, green and red, and alpha is left out. A difference of up
        // to 2 per channel is allowed for the rounding of the two blends.
        for (int shift = 0; shift < 24; shift += 8)
            differing +=
                std::abs(int(lines.argb[i] >> shift & 0xFF) - int(texture.argb[i] >> shift & 0xFF)) > 2;
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(MiniVecDrawTest, CacheReplaysWholePixelMovesAndRasterisesQuarterPixelOnes)
{
    REQUIRE_STAND_IN_DEVICES();
    MakeDraw();
    const std::vector<uint8_t> program = SquareProgram(0, 0, 3);
    auto texture = TTexture::CreateEmpty(16, 16, true);
    ASSERT_TRUE(texture);
    mDraw->SetScale(4.0f, 4.0f);
    mDraw->SetBlendFlags(true, false);
    // Clears the texture before each draw, so the returned pixels hold that draw alone. The
    // counters read afterwards keep adding up over the whole test.
    const auto draw = [&](float x)
    {
        texture->Clear();
        mDraw->BeginTarget(x, 2.0f, texture);
        mDraw->DrawGlyph(program.data(), 0, 0);
        mDraw->EndTarget();
        return ReadTexture(texture, 16, 16);
    };
    const std::vector<uint32_t> first = draw(2.0f);
    EXPECT_EQ(mDraw->GetRasterisedCount(), 1u);
    EXPECT_EQ(mDraw->GetCachedGlyphCount(), 1u);

    // One whole pixel further: the same spans, replayed one pixel to the right.
    const std::vector<uint32_t> moved = draw(3.0f);
    EXPECT_EQ(mDraw->GetRasterisedCount(), 1u);
    EXPECT_EQ(mDraw->GetCachedGlyphCount(), 1u);
    for (int y = 0; y < 16; ++y)
    {
        // Stops at column 14 because the moved picture is read one column further right, and
        // column 15 is the last of the row.
        for (int x = 0; x < 15; ++x)
            EXPECT_EQ(first[y * 16 + x], moved[y * 16 + x + 1]) << x << "," << y;
    }

    // A quarter pixel: another phase, rasterised again.
    draw(3.25f);
    EXPECT_EQ(mDraw->GetRasterisedCount(), 2u);
    EXPECT_EQ(mDraw->GetCachedGlyphCount(), 2u);
    // Any other key field is another glyph too.
    mDraw->SetScale(4.0f, 4.5f);
    // The pen is back at a whole pixel and the horizontal scale is unchanged, so the vertical
    // scale alone makes this a third entry.
    draw(3.0f);
    EXPECT_EQ(mDraw->GetRasterisedCount(), 3u);
    mDraw->SetScale(4.0f, 4.0f);
    // Back at the first scale and phase, five pixels to the right of the first draw: the first
    // entry is still cached and is used again, so the count stays at 3.
    draw(7.0f);
    EXPECT_EQ(mDraw->GetRasterisedCount(), 3u);
}

TEST_F(MiniVecDrawTest, CoverageLevelsGiveTheirAlphas)
{
    REQUIRE_STAND_IN_DEVICES();
    MakeDraw();
    auto texture = TTexture::CreateEmpty(16, 16, true);
    ASSERT_TRUE(texture);
    mDraw->SetColor(1, TColor(255, 255, 255, 200), 1.0f);
    mDraw->SetScale(4.0f, 4.0f);
    mDraw->SetBlendFlags(true, false);
    texture->Clear();
    // A 3 x 3 square from a half pixel: inner pixel wholly covered, edges half,
    // corners a quarter.
    mDraw->BeginTarget(2.5f, 2.5f, texture);
    const std::vector<uint8_t> program = SquareProgram(0, 0, 3);
    mDraw->DrawGlyph(program.data(), 0, 0);
    mDraw->EndTarget();
    const std::vector<uint32_t> p = ReadTexture(texture, 16, 16);
    // The square runs from 2.5 to 5.5 on both axes. Pixels 3 and 4 are wholly inside, 2 and 5 are
    // half covered, and 1 and 6 lie outside.
    const auto alpha = [&p](int x, int y) { return int(p[y * 16 + x] >> 24); };
    EXPECT_EQ(alpha(3, 3), 200) << "16 of 16 sub-samples: the colour's full alpha";
    EXPECT_EQ(alpha(4, 4), 200);
    // A pixel has 4 x 4 sub-samples, each worth 16/256 of the colour's alpha. Half coverage gives
    // 16 * 8 * 200 / 256 = 100, and a corner with 4 sub-samples gives 50.
    EXPECT_EQ(alpha(2, 3), 16 * 8 * 200 / 256) << "8 sub-samples";
    EXPECT_EQ(alpha(3, 5), 16 * 8 * 200 / 256);
    EXPECT_EQ(alpha(2, 2), 16 * 4 * 200 / 256) << "4 sub-samples";
    EXPECT_EQ(alpha(5, 5), 16 * 4 * 200 / 256);
    EXPECT_EQ(alpha(1, 3), 0);
    EXPECT_EQ(alpha(6, 3), 0);
    // Coverage goes into the alpha and leaves the colour channels at full white.
    EXPECT_EQ(p[3 * 16 + 3] & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(MiniVecDrawTest, TextureBlendingRules)
{
    REQUIRE_STAND_IN_DEVICES();
    MakeDraw();
    auto texture = TTexture::CreateEmpty(8, 8, true);
    ASSERT_TRUE(texture);
    mDraw->SetScale(4.0f, 4.0f);
    const std::vector<uint8_t> program = SquareProgram(0, 0, 2);
    // Refills the whole texture with the given pixel before drawing, so no call depends on the one
    // before. The 2 x 2 square at (2, 2) covers pixels 2 and 3 completely, and the one at (3, 3)
    // is returned.
    const auto drawOver = [&](uint32_t pixel, uint32_t colour, bool copy, bool accumulate)
    {
        uint32_t* pixels = nullptr;
        int pitch = 0;
        EXPECT_TRUE(texture->Lock(pixels, pitch));
        for (int y = 0; y < 8; ++y)
            std::fill(pixels + y * pitch, pixels + y * pitch + 8, pixel);
        texture->Unlock();
        mDraw->SetColor(1, TColor(colour), 1.0f);
        mDraw->SetBlendFlags(copy, accumulate);
        mDraw->BeginTarget(2.0f, 2.0f, texture);
        mDraw->DrawGlyph(program.data(), 0, 0);
        mDraw->EndTarget();
        return ReadTexture(texture, 8, 8)[3 * 8 + 3];
    };
    const uint32_t a = 0x80, r = 0xC0, g = 0x40, b = 0x20;
    const uint32_t colour = a << 24 | r << 16 | g << 8 | b;
    // Neither flag: colour blended by the span's alpha, the pixel's alpha kept.
    const uint32_t pa = 0xFF, pr = 0x10, pg = 0x80, pb = 0xF0;
    const uint32_t pixel = pa << 24 | pr << 16 | pg << 8 | pb;
    // For red this is (192 * 128 + 16 * 127) / 255 = 104, with the division rounding down.
    const auto mix = [a](uint32_t c, uint32_t p) { return (c * a + p * (255 - a)) / 255; };
    EXPECT_EQ(drawOver(pixel, colour, false, false),
              pa << 24 | mix(r, pr) << 16 | mix(g, pg) << 8 | mix(b, pb));
    // Copy: the span's colour replaces the pixel.
    EXPECT_EQ(drawOver(pixel, colour, true, false), colour);
    // Accumulate: alphas add, colours are their alpha-weighted mean.
    const uint32_t qa = 0x40;
    const uint32_t other = qa << 24 | pr << 16 | pg << 8 | pb;
    // For red this is (192 * 128 + 16 * 64) / 192 = 133, and the resulting alpha is 128 + 64 =
    // 192.
    const auto mean = [a, qa](uint32_t c, uint32_t p) { return (c * a + p * qa) / (a + qa); };
    EXPECT_EQ(drawOver(other, colour, false, true),
              (a + qa) << 24 | mean(r, pr) << 16 | mean(g, pg) << 8 | mean(b, pb));
    // 0x80 + 0xFF is 383, which has to stop at 255 and not wrap round.
    EXPECT_EQ(drawOver(pixel, colour, false, true) >> 24, 255u) << "alpha saturates";
    // Accumulate skips spans of no alpha.
    EXPECT_EQ(drawOver(other, colour & 0x00FFFFFF, false, true), other);
}

TEST_F(MiniVecDrawTest, StrokesPaintAroundTheFill)
{
    REQUIRE_STAND_IN_DEVICES();
    MakeDraw();
    auto texture = TTexture::CreateEmpty(32, 32, true);
    ASSERT_TRUE(texture);
    texture->Clear();
    mDraw->SetScale(4.0f, 4.0f);
    mDraw->SetBlendFlags(true, false);
    mDraw->SetColor(1, TColor(0, 0, 255, 255), 1.0f);
    // Slot 255 colours the stroke here, while slot 1 colours the fill.
    mDraw->SetColor(255, TColor(255, 0, 0, 255), 1.0f);
    mDraw->SetStrokeWidths(2.0f, 0.0f);
    const std::vector<uint8_t> program = SquareProgram(0, 0, 10);
    mDraw->BeginTarget(10.0f, 10.0f, texture);
    mDraw->DrawGlyph(program.data(), 0, 0);
    mDraw->EndTarget();
    const std::vector<uint32_t> p = ReadTexture(texture, 32, 32);
    // The square covers pixels 10 to 19, and a stroke of width 2 extends that to 8 to 21. Row 15
    // is halfway down, away from the corners. The empty pixels tested, 6 and 23, leave one pixel
    // of slack on each side.
    EXPECT_EQ(p[15 * 32 + 15], 0xFF0000FFu) << "the fill lies over the stroke";
    EXPECT_EQ(p[15 * 32 + 8], 0xFFFF0000u) << "the stroke reaches two pixels beyond the outline";
    EXPECT_EQ(p[15 * 32 + 21], 0xFFFF0000u);
    EXPECT_EQ(p[15 * 32 + 6] >> 24, 0u);
    EXPECT_EQ(p[15 * 32 + 23] >> 24, 0u);
}

TEST_F(MiniVecDrawTest, CalibrationFindsOffsetsThatLightExactlyTheSpan)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    TQmMiniVecDraw draw;
    // The value before any calibration. The fallback test below ends with the same one, whereas a
    // successful search moves it to 0.
    EXPECT_FLOAT_EQ(draw.GetYOffset(), 0.25f);
    draw.CalibrateOffsets();
    EXPECT_EQ(draw.GetBatchSize(), 256);
    // On this device's line rule the last candidate of the search order wins.
    EXPECT_FLOAT_EQ(draw.GetStartOffset(), -0.25f);
    EXPECT_FLOAT_EQ(draw.GetEndOffset(), 0.25f);
    EXPECT_FLOAT_EQ(draw.GetYOffset(), 0.0f);
}

TEST_F(MiniVecDrawTest, CalibrationWithoutAWorkingTargetFallsBack)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    TQmMiniVecDraw draw;
    // A frame in progress refuses the render target.
    ASSERT_TRUE(Renderer()->BeginDraw(false));
    // Has to run between BeginDraw and EndDraw, because the open frame is what makes the render
    // target fail. The offsets are read after the frame is closed.
    draw.CalibrateOffsets();
    Renderer()->EndDraw(false);
    EXPECT_FLOAT_EQ(draw.GetStartOffset(), -0.75f);
    EXPECT_FLOAT_EQ(draw.GetEndOffset(), -0.75f);
    EXPECT_FLOAT_EQ(draw.GetYOffset(), 0.25f);
}

TEST_F(MiniVecDrawTest, BadProgramsEndTheGlyph)
{
    REQUIRE_STAND_IN_DEVICES();
    MakeDraw();
    auto texture = TTexture::CreateEmpty(16, 16, true);
    ASSERT_TRUE(texture);
    mDraw->SetScale(4.0f, 4.0f);
    mDraw->SetBlendFlags(true, false);
    // A bad opcode after a closed square: the square is drawn, the rest not.
    std::vector<uint8_t> program = SquareProgram(0, 0, 2);
    // Overwrites the last byte of the square's program with an opcode that does not exist, at a
    // point where the outline is already complete.
    program.back() = 99;
    program.push_back(4);
    const std::vector<uint8_t> more = SquareProgram(6, 6, 2);
    // The second square is added without its first two bytes. Were it drawn, it would cover pixels
    // 8 and 9 on both axes, which is why (9, 9) is tested below.
    program.insert(program.end(), more.begin() + 2, more.end());
    texture->Clear();
    mDraw->BeginTarget(2.0f, 2.0f, texture);
    mDraw->DrawGlyph(program.data(), 0, 0);
    mDraw->EndTarget();
    std::vector<uint32_t> p = ReadTexture(texture, 16, 16);
    EXPECT_NE(p[2 * 16 + 2] >> 24, 0u);
    EXPECT_EQ(p[9 * 16 + 9] >> 24, 0u);

    // A glyph whose program runs past the end of the font's bytes stops there.
    std::vector<uint8_t> bytes = MakeMvec({{'A', 0, 0, 0, 0, 0, {2, 1, 4, 0, 0, 5, 0, 4, 0}}});
    // In this program opcode 4 takes the bytes 0, 0, 5, 0 as its two 16-bit coordinates. The next
    // 4 then finds a single byte left, fewer than it needs.
    TMiniVecFont font(bytes);
    mDraw->BeginTarget(2.0f, 2.0f, texture);
    mDraw->DrawGlyph(font.GetGlyphData(0), 0, 0);
    // A scale far beyond the range of an int, then one that is not a number. No pixels are checked
    // for these draws: the test is that the calls return.
    mDraw->SetScale(1e30f, 4.0f);
    mDraw->DrawGlyph(program.data(), 0, 0);
    mDraw->SetScale(std::nanf(""), 4.0f);
    mDraw->DrawGlyph(program.data(), 0, 0);
    mDraw->EndTarget();
}

// Under a real X server: a paragraph in the default font, presented in the
// window and read back from the screen. The picture is kept in the folder
// QM_SCREENSHOT_DIR names, for a person to look at.
TEST_F(MiniVecDrawTest, RealWindowShowsAParagraph)
{
    REQUIRE_STAND_IN_DEVICES();
    if (compat::IsHeadless())
        GTEST_SKIP() << "needs a real display";
    // The shell command succeeds only if both tools are found, so a machine without them skips the
    // test instead of failing at the first screenshot.
    if (std::system("command -v import >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs ImageMagick's import and xdotool for the screenshot";
    MakeDraw();
    ASSERT_FALSE(Display()->IsFullscreen());
    mDraw->SetColor(1, TColor(24, 24, 48, 255), 1.0f);
    // The literals are split after some escapes because a hex escape takes in every hex digit that
    // follows: "\xA9" directly before "e" would be read as one longer escape. Each part ends where
    // its escape must end.
    const char* lines[] = {
        "The inspector's notebook lists twelve witnesses; three of them -",
        "M\xC3\xBCller, Ren\xC3\xA9"
        "e and \xC3\x85sa - saw the caf\xC3\xA9 door close at 9:45 p.m.",
        "\xE2\x80\x9CNobody left,\xE2\x80\x9D said the porter, \xE2\x80\x9C"
        "except the man with the umbrella.\xE2\x80\x9D",
        "Receipts: #2041 (\xE2\x82\xAC"
        "18.50), #2042 (\xC2\xA3"
        "7.25) - all paid in cash!",
        "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789",
    };
    // Runs in parallel with lines: the drawing loop takes five entries from both.
    const float sizes[] = {20.0f, 20.0f, 20.0f, 20.0f, 14.0f};
    TRenderer* renderer = Renderer();
    const auto drawFrame = [&]
    {
        ASSERT_TRUE(renderer->BeginDraw(false));
        ASSERT_TRUE(renderer->Begin2d());
        // This ground comes out as 255, 250, 229, the 0xFFFAE5 that the comparison below counts as
        // not inked. Changing one means changing the other.
        renderer->FillRect(TRect(0, 0, 800, 600), TVec4(1.0f, 0.98f, 0.9f, 1.0f));
        renderer->SetBlendMode(TRenderer::kBlendNormal);
        for (int i = 0; i < 5; ++i)
        {
            // The lines start at y = 40, 70, 100, 130 and 160, all within the rows 30 to 199 that
            // are compared later.
            mDraw->BeginTarget(20.0f, 40.0f + 30.0f * float(i), nullptr);
            DrawUtf8(lines[i], sizes[i]);
        }
        mDraw->EndTarget();
        renderer->End2d();
        renderer->EndDraw(true);
    };

    const std::filesystem::path shot = mRoot / "paragraph.png";
    // Finds the window by its title, takes its picture as a PNG and converts that to bare 8-bit
    // RGB, which can be read without a decoder.
    const std::string command = "import -window \"$(xdotool search --name '^Quillmoor$' | head -n 1)\" " +
                                shot.string() + " && convert " + shot.string() +
                                " -depth 8 rgb:" + (mRoot / "paragraph.rgb").string();
    bool matches = false;
    std::string last;
    // A mismatch is not final: the frame is drawn and captured afresh up to 20 times, with 100 ms
    // after each failed try. Only the last result counts.
    for (int attempt = 0; attempt < 20 && !matches; ++attempt)
    {
        drawFrame();
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::vector<uint8_t> rgb = ReadBytes((mRoot / "paragraph.rgb").string());
        // Three bytes per pixel and no header. The indexing below relies on this size, and a
        // window of another size would end the test here.
        ASSERT_EQ(rgb.size(), 800u * 600u * 3u);
        const std::vector<uint32_t> back = BackBuffer(800, 600);
        ASSERT_EQ(back.size(), 800u * 600u);
        // The text's rows on screen are the drawn ones, pixel for pixel.
        matches = true;
        int inked = 0;
        for (int y = 30; y < 200 && matches; ++y)
        {
            for (int x = 0; x < 800; ++x)
            {
                const size_t at = (size_t(y) * 800 + size_t(x)) * 3;
                // Packs the three bytes as 0xRRGGBB to compare with the back buffer's pixel, whose
                // top byte is masked off.
                const uint32_t seen = uint32_t(rgb[at]) << 16 | uint32_t(rgb[at + 1]) << 8 | rgb[at + 2];
                const uint32_t drawn = back[size_t(y) * 800 + size_t(x)] & 0xFFFFFF;
                inked += seen != 0xFFFAE5;
                if (seen != drawn)
                {
                    matches = false;
                    last = std::to_string(x) + "," + std::to_string(y);
                    break;
                }
            }
        }
        // The count is complete only if no row broke off early, so it is judged only on a match.
        // It keeps a blank screen that equals a blank back buffer from passing.
        EXPECT_TRUE(!matches || inked > 5000) << "text was drawn";
        if (!matches)
            mPlatformObject->Sleep(100);
    }
    EXPECT_TRUE(matches) << last;
    if (const char* keep = std::getenv("QM_SCREENSHOT_DIR"))
        std::filesystem::copy_file(shot, std::filesystem::path(keep) / "paragraph.png",
                                   std::filesystem::copy_options::overwrite_existing);
}

TEST_F(MiniVecDrawTest, PathsFillLikeGlyphsButStayOutOfTheCache)
{
    REQUIRE_STAND_IN_DEVICES();
    MakeDraw();
    auto texture = TTexture::CreateEmpty(16, 16, true);
    ASSERT_TRUE(texture);
    texture->Clear();
    mDraw->SetScale(4.0f, 4.0f);
    mDraw->SetBlendFlags(true, false);
    mDraw->SetColor(1, TColor(255, 0, 0, 255), 1.0f);
    const float bar[] = {0, 0, 3, 0, 3, 5, 0, 5};
    mDraw->BeginTarget(4.0f, 2.0f, texture);
    // The points are pairs of plain font units, not 1/128 units, and the offset is in quarter
    // pixels. 4 is thus one pixel, and the bar of width 3 covers columns 5 to 7.
    mDraw->DrawPath(bar, 4, 4, 0);
    mDraw->DrawPath(bar, 4, 4, 0);
    mDraw->EndTarget();
    EXPECT_EQ(mDraw->GetCachedGlyphCount(), 0u);
    // Two equal paths count as two, since nothing was kept from the first. With an opaque colour
    // and copying, the second leaves the same pixels as one draw would.
    EXPECT_EQ(mDraw->GetRasterisedCount(), 2u);
    const std::vector<uint32_t> p = ReadTexture(texture, 16, 16);
    for (int y = 0; y < 16; ++y)
    {
        for (int x = 0; x < 16; ++x)
        {
            const bool inside = x >= 5 && x < 8 && y >= 2 && y < 7;
            EXPECT_EQ(p[y * 16 + x], inside ? 0xFFFF0000u : 0u) << x << "," << y;
        }
    }
}

// A damaged or hostile glyph: a zig-zag of `edges` lines whose downward and
// upward strokes all cross one another half-way down, optionally each line in
// a layer of its own. Every crossing reorders the edges between two
// sub-scanlines.
std::vector<uint8_t> CrossingZigZag(int edges, bool layerEach)
{
    const int half = edges / 2;
    std::vector<uint8_t> p = {2, 1};
    // Even points lie at the top and move right, odd ones lie 512/128 = 4 units lower and move
    // left. With 6 edges the x values run -3, 2, -1, 0, 1, -2, 3, so each line passes within half
    // a step of x = 0 at mid-height and the order at the top is reversed at the bottom.
    const auto point = [half](int i) { return std::pair<int, int>{i % 2 ? half - i : -half + i, i % 2 ? 512 : 0}; };
    p.push_back(4);
    MvecPut16(p, point(0).first);
    MvecPut16(p, point(0).second);
    for (int i = 1; i <= edges; ++i)
    {
        if (layerEach)
        {
            // Starts the next layer with the same two bytes as the program's start and goes back
            // to the previous point, so the line still runs from point i - 1 to point i and the
            // shape is unchanged.
            p.insert(p.end(), {1, 2, 1, 4});
            MvecPut16(p, point(i - 1).first);
            MvecPut16(p, point(i - 1).second);
        }
        p.push_back(5);
        MvecPut16(p, point(i).first);
        MvecPut16(p, point(i).second);
    }
    p.push_back(8);
    return p;
}

TEST(MiniVecScanTest, CrossingEdgesCostNLogNPerSubScanline)
{
    constexpr int kEdges = 30000;
    for (const bool layerEach : {false, true})
    {
        SCOPED_TRACE(layerEach ? "a layer per edge" : "one layer");
        const std::vector<uint8_t> program = CrossingZigZag(kEdges, layerEach);
        // A new drawer for each variant, so the scan work and the raster count start afresh.
        TQmMiniVecDraw draw;
        // Four font units high at one quarter pixel per unit: four sub-scanlines.
        draw.SetScale(1.0f, 1.0f);
        draw.BeginTarget(100.0f, 100.0f, nullptr);
        draw.DrawGlyph(program.data(), 0, 0);
        draw.EndTarget();
        EXPECT_EQ(draw.GetRasterisedCount(), 1u);
        // About 3.6 million for 30000 edges, and the limit allows five times that for four
        // sub-scanlines. Undoing the crossings one pair at a time would take some 450 million
        // steps.
        const double perSubScanline = kEdges * 8.0 * std::log2(double(kEdges));
        EXPECT_LT(double(draw.GetScanWork()), 5 * perSubScanline);
    }
}

// Draws `program` at scale `scale` from a pen at (10, 10), into no target.
void DrawAtScale(TQmMiniVecDraw& draw, const std::vector<uint8_t>& program, float scale)
{
    draw.SetScale(scale, scale);
    draw.BeginTarget(10.0f, 10.0f, nullptr);
    draw.DrawGlyph(program.data(), 0, 0);
    draw.EndTarget();
}

TEST(MiniVecCacheTest, ThousandsOfScalesOfOneGlyphDoNotShareAHashChain)
{
    const std::vector<uint8_t> program = SquareProgram(0, 0, 2);
    TQmMiniVecDraw draw;
    // Scales from 4 to 6.999 in steps of 0.001, each a key of its own although program and phase
    // stay the same.
    for (int k = 0; k < 3000; ++k)
        DrawAtScale(draw, program, 4.0f + float(k) * 0.001f);
    ASSERT_EQ(draw.GetCachedGlyphCount(), 3000u);
    const size_t probes = draw.GetCacheProbes();
    const size_t rasterised = draw.GetRasterisedCount();
    // The first scale is looked up again with 3000 entries present. It must be a hit, and its
    // probes must stay below 16, which a chain shared by all scales would exceed by far.
    DrawAtScale(draw, program, 4.0f);
    EXPECT_EQ(draw.GetRasterisedCount(), rasterised);
    EXPECT_LT(draw.GetCacheProbes() - probes, 16u);
}

TEST(MiniVecCacheTest, CacheStaysWithinItsBudgetDroppingTheGlyphsUsedLongestAgo)
{
    const std::vector<uint8_t> program = SquareProgram(0, 0, 2);
    TQmMiniVecDraw draw;
    constexpr size_t kBudget = 32 * 1024;
    draw.SetCacheBudget(kBudget);
    // Runs from 4.0 to 23.99, so it does not meet the hot scale of 2.0.
    const auto scaleOf = [](int k) { return 4.0f + float(k) * 0.01f; };
    constexpr float kHot = 2.0f; // drawn again and again: stays cached
    constexpr int kScales = 2000;
    size_t rasterised = 0;
    for (int k = 0; k < kScales; ++k)
    {
        DrawAtScale(draw, program, scaleOf(k));
        // Being used every tenth round keeps this entry recent, although it was first made at the
        // very beginning.
        if (k % 10 == 0)
            DrawAtScale(draw, program, kHot);
        ASSERT_LE(draw.GetCacheBytes(), kBudget) << k;
        // After the loop this holds the count before the draws below, so an unchanged count means
        // that those were hits.
        rasterised = draw.GetRasterisedCount();
    }
    EXPECT_LT(draw.GetCachedGlyphCount(), size_t(kScales) / 2) << "old glyphs were dropped";
    EXPECT_GT(draw.GetCacheBytes(), kBudget / 2) << "the budget is used";
    // The last scales drawn and the one in constant use are still cached...
    for (int k = kScales - 5; k < kScales; ++k)
        DrawAtScale(draw, program, scaleOf(k));
    DrawAtScale(draw, program, kHot);
    EXPECT_EQ(draw.GetRasterisedCount(), rasterised);
    // ...the first ones are not.
    DrawAtScale(draw, program, scaleOf(0));
    EXPECT_EQ(draw.GetRasterisedCount(), rasterised + 1);

    // A smaller budget drops at once what no longer fits.
    draw.SetCacheBudget(kBudget / 4);
    // The smaller budget must hold before anything else is drawn, and the second check rules out
    // meeting it by emptying the whole cache.
    EXPECT_LE(draw.GetCacheBytes(), kBudget / 4);
    EXPECT_GT(draw.GetCachedGlyphCount(), 0u);
}

TEST(MiniVecCacheTest, DefaultBudgetHoldsLargeGlyphsAtManyScales)
{
    // A tall glyph of a hundred bars, some hundred span records per pixel row:
    // over all its scales far more than the default budget.
    std::vector<uint8_t> program = {2, 1};
    // Each bar is one unit wide and 250 high, with a gap of one unit. The height is stored as 250
    // * 128 = 32000, just under the signed 16-bit limit of 32767.
    for (int bar = 0; bar < 100; ++bar)
    {
        for (int y : {0, 250 * 128})
        {
            // The first point of a bar, at y = 0, starts a new outline with opcode 4, and the
            // other points are lines with opcode 5.
            program.push_back(y ? 5 : 4);
            MvecPut16(program, bar * 2 * 128);
            MvecPut16(program, y);
        }
        for (auto [x, y] : {std::pair{bar * 2 + 1, 250}, std::pair{bar * 2 + 1, 0}, std::pair{bar * 2, 0}})
        {
            program.push_back(5);
            MvecPut16(program, x * 128);
            MvecPut16(program, y * 128);
        }
    }
    program.push_back(8);
    TQmMiniVecDraw draw;
    DrawAtScale(draw, program, 4.0f);
    const size_t glyphBytes = draw.GetCacheBytes();
    ASSERT_GT(glyphBytes, 64u * 1024u);
    // Enough glyphs for twice the budget, and one more to make up for the rounding down. If 20
    // glyphs made up twice the budget, 21 would be drawn and the last check would allow at most 10
    // to remain.
    const int glyphs = int(2 * TQmMiniVecDraw::kDefaultCacheBudget / glyphBytes) + 1;
    for (int k = 1; k < glyphs; ++k)
    {
        DrawAtScale(draw, program, 4.0f + float(k) * 0.001f);
        ASSERT_LE(draw.GetCacheBytes(), TQmMiniVecDraw::kDefaultCacheBudget) << k;
    }
    // All the scales differ, so none of the draws may be answered from the cache.
    EXPECT_EQ(draw.GetRasterisedCount(), size_t(glyphs));
    EXPECT_LT(draw.GetCachedGlyphCount(), size_t(glyphs) / 2 + 1);
}
