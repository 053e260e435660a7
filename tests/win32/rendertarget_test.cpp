// Render targets in their five modes, fills into textures and the pixel-offset
// calibration, read back from the stand-in's surfaces.
#include <vector>

#include "render/tdrawspec.h"
#include "render/ttexture.h"
#include "displayfixture.h"
#include "win32/dxtexturedata.h"

namespace
{

// Adds an asset manager to the display fixture and a helper that draws one quad into a texture
// through a render target.
class RenderTargetTest : public DisplayTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first because mAssets belongs to the base class; TearDown goes the
        // opposite way and withdraws the manager before the base cleans up.
        DisplayTest::SetUp();
        SetAssetManager(mAssets);
    }
    void TearDown() override
    {
        SetAssetManager(nullptr);
        DisplayTest::TearDown();
    }

    // Draws a fill quad into the texture in the given render-target mode.
    void FillInTarget(const std::shared_ptr<TTexture>& texture, int mode, const TRect& rect,
                      const TVec4& colour)
    {
        // A failed ASSERT in here leaves only this helper, not the calling test, which then goes
        // on to read an unchanged texture. The 2-D block must be closed before the render target
        // that contains it.
        TRenderer* renderer = Renderer();
        ASSERT_TRUE(renderer->BeginRenderTarget(texture, mode));
        ASSERT_TRUE(renderer->Begin2d());
        renderer->FillRect(rect, colour);
        renderer->End2d();
        renderer->EndRenderTarget();
    }
};

} // namespace

TEST_F(RenderTargetTest, CalibrationFindsMinusOneHalf)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    TPlatformData* data = Display()->mData;
    // A deliberately wrong start value: if calibration did nothing, 0.25 would remain and the
    // check for -0.5 would fail.
    data->mPixelOffset = 0.25f;
    Display()->CalibratePixelOffset();
    EXPECT_TRUE(data->mCalibrated);
    EXPECT_FLOAT_EQ(data->mPixelOffset, -0.5f);
    // The screen is cleared to black afterwards.
    EXPECT_EQ(BackPixel(Display(), 5, 5) & 0xFFFFFF, 0u);
    // Once per process.
    data->mPixelOffset = 0.25f;
    Display()->CalibratePixelOffset();
    // The second call must return early because mCalibrated is set, so the planted 0.25 survives.
    EXPECT_FLOAT_EQ(data->mPixelOffset, 0.25f);
}

TEST_F(RenderTargetTest, RefusedCalibrationRunsAgainLater)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    // With the display marked broken the calibration cannot run, and it must not set mCalibrated,
    // since that flag would block every later attempt.
    Display()->SetBroken();
    Display()->CalibratePixelOffset();
    EXPECT_FALSE(Display()->mData->mCalibrated);
}

TEST_F(RenderTargetTest, OneToOneLinearSpriteReproducesItsImage)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    // Needed before an exact comparison: with linear filtering a wrong pixel offset would mix
    // neighbouring texels and no pixel would match.
    Display()->CalibratePixelOffset();
    std::shared_ptr<TTexture> image = TTexture::CreateEmpty(32, 16, true);
    ASSERT_TRUE(image);
    std::vector<uint32_t> pattern(32 * 16);
    uint32_t* pixels = nullptr;
    int pitch = 0;
    ASSERT_TRUE(image->Lock(pixels, pitch));
    for (int y = 0; y < 16; ++y)
    {
        for (int x = 0; x < 32; ++x)
        {
            // The colour changes with both x and y, so a shift by one pixel or a swap of rows and
            // columns shows up as a mismatch.
            uint32_t p = 0xFF000000u | ((x * 37 + y * 11) & 0xFF) << 16 | ((x * 5 + y * 93) & 0xFF) << 8 |
                         ((x ^ y) * 13 & 0xFF);
            pattern[y * 32 + x] = p;
            // The pitch counts pixels here, not bytes, and may differ from the width of 32, which
            // is why the texture and the pattern are indexed differently.
            pixels[y * pitch + x] = p;
        }
    }
    image->Unlock();

    TRenderer* renderer = Renderer();
    ASSERT_TRUE(renderer->BeginDraw(false));
    ASSERT_TRUE(renderer->Begin2d());
    renderer->SetTextureFilter(1);
    image->Draw(TDrawSpec(TVec2(100, 50), 1.0f, 1.0f, TDrawSpec::kRegPoint));
    // Centred on its position when no registration point is given.
    image->DrawAt(316, 58, 1.0f, 1.0f, 0.0f, 0);
    renderer->End2d();
    for (int y = 0; y < 16; ++y)
    {
        for (int x = 0; x < 32; ++x)
        {
            ASSERT_EQ(BackPixel(Display(), 100 + x, 50 + y) & 0xFFFFFF, pattern[y * 32 + x] & 0xFFFFFF)
                << x << "," << y;
            // The centred copy is 32 by 16, so position (316, 58) puts its top left at (316 - 16,
            // 58 - 8) = (300, 50), level with the first copy.
            ASSERT_EQ(BackPixel(Display(), 300 + x, 50 + y) & 0xFFFFFF, pattern[y * 32 + x] & 0xFFFFFF)
                << x << "," << y;
        }
    }
    // The back buffer is read before the frame ends, while it still holds what was just drawn.
    renderer->EndDraw(false);
}

TEST_F(RenderTargetTest, FlippedDrawShowsTheRightColumnOnTheLeft)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    Display()->CalibratePixelOffset();
    std::shared_ptr<TTexture> image = TTexture::CreateEmpty(64, 32, false);
    ASSERT_TRUE(image);
    Renderer()->FillRect(TRect(0, 0, 64, 32), TVec4(0, 0, 1, 1), image);
    // Only the last column, x = 63, is red, so after the flip it has to appear as the first.
    Renderer()->FillRect(TRect(63, 0, 64, 32), TVec4(1, 0, 0, 1), image);
    TRenderer* renderer = Renderer();
    ASSERT_TRUE(renderer->BeginDraw(false));
    ASSERT_TRUE(renderer->Begin2d());
    renderer->SetTextureFilter(0);
    // An identity spec covers (-32, -16) to (32, 16) around the position.
    image->Draw(TDrawSpec(TVec2(200, 100), 1.0f, 1.0f, TDrawSpec::kFlipX));
    renderer->End2d();
    // The top left is (200 - 32, 100 - 16) = (168, 84). Column 168 must be pure red and 169 pure
    // blue, with no blend between them.
    EXPECT_EQ(BackPixel(Display(), 168, 84) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(BackPixel(Display(), 169, 84) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(BackPixel(Display(), 231, 115) & 0xFFFFFF, 0x0000FFu);
    // The last covered pixel is (231, 115); column 232 and row 116 lie just outside, so blue there
    // would mean the quad is one pixel too large.
    EXPECT_NE(BackPixel(Display(), 232, 100) & 0xFFFFFF, 0x0000FFu);
    EXPECT_NE(BackPixel(Display(), 200, 116) & 0xFFFFFF, 0x0000FFu);
    renderer->EndDraw(false);
}

TEST_F(RenderTargetTest, ModesZeroTwoAndThree)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    // Mode 0: the drawn region lands in the texture, alpha 255.
    std::shared_ptr<TTexture> target = TTexture::CreateEmpty(16, 8, true);
    ASSERT_TRUE(target);
    FillInTarget(target, 0, TRect(0, 0, 16, 8), TVec4(0, 1, 0, 0.5f));
    // The fill's alpha of 0.5 leaves no trace: the green is neither blended with what was there
    // nor stored half transparent.
    EXPECT_EQ(ReadTexture(target, 16, 8), std::vector<uint32_t>(16 * 8, 0xFF00FF00u));

    // Modes 2 and 3: the texture's content is put into the region first, so
    // only the quad changes.
    for (int mode : {2, 3})
    {
        std::shared_ptr<TTexture> kept = TTexture::CreateEmpty(16, 8, true);
        ASSERT_TRUE(kept);
        Renderer()->FillRect(TRect(0, 0, 16, 8), TVec4(0, 0, 1, 1), kept);
        FillInTarget(kept, mode, TRect(4, 2, 8, 6), TVec4(1, 0, 0, 1));
        std::vector<uint32_t> pixels = ReadTexture(kept, 16, 8);
        ASSERT_EQ(pixels.size(), 128u);
        EXPECT_EQ(pixels[0], 0xFF0000FFu) << mode;
        // Pixel (5, 3) lies inside the quad from (4, 2) to (8, 6); the first and last pixels lie
        // outside it and must keep the blue from the earlier fill.
        EXPECT_EQ(pixels[3 * 16 + 5], 0xFFFF0000u) << mode;
        EXPECT_EQ(pixels[7 * 16 + 15], 0xFF0000FFu) << mode;
    }
}

TEST_F(RenderTargetTest, ModeOneKeepsWhatTheCopyBrings)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    std::shared_ptr<TTexture> target = TTexture::CreateEmpty(8, 8, true);
    ASSERT_TRUE(target);
    FillInTarget(target, 1, TRect(0, 0, 8, 8), TVec4(1, 1, 0, 1));
    std::vector<uint32_t> pixels = ReadTexture(target, 8, 8);
    ASSERT_EQ(pixels.size(), 64u);
    // Only the colour is compared, because this mode makes no promise here about the alpha that
    // the copy brings.
    EXPECT_EQ(pixels[9] & 0xFFFFFF, 0xFFFF00u);
}

TEST_F(RenderTargetTest, ModeFourWritesOnlyAlpha)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    std::shared_ptr<TTexture> target = TTexture::CreateEmpty(16, 8, true);
    ASSERT_TRUE(target);
    Renderer()->FillRect(TRect(0, 0, 16, 8), TVec4(0, 0, 1, 0.5f), target);
    // The region starts cleared; a white quad marks where alpha becomes 255.
    FillInTarget(target, 4, TRect(0, 0, 8, 8), TVec4(1, 1, 1, 1));
    std::vector<uint32_t> pixels = ReadTexture(target, 16, 8);
    ASSERT_EQ(pixels.size(), 128u);
    // Pixel (3, 2) is under the white quad: alpha becomes 0xFF, and the blue stays although white
    // was drawn.
    EXPECT_EQ(pixels[2 * 16 + 3], 0xFF0000FFu);
    // Pixel (12, 2) is outside the quad. Its alpha was 0.5 and is now 0, so alpha is replaced over
    // the whole region and not just where something was drawn.
    EXPECT_EQ(pixels[2 * 16 + 12], 0x000000FFu);

    // A texture without alpha is left unchanged.
    std::shared_ptr<TTexture> opaque = TTexture::CreateEmpty(8, 8, false);
    ASSERT_TRUE(opaque);
    Renderer()->FillRect(TRect(0, 0, 8, 8), TVec4(0, 1, 0, 1), opaque);
    // The reference is read back after the fill, so the comparison does not depend on how the
    // opaque texture stores its green.
    std::vector<uint32_t> before = ReadTexture(opaque, 8, 8);
    FillInTarget(opaque, 4, TRect(0, 0, 8, 8), TVec4(1, 1, 1, 1));
    EXPECT_EQ(ReadTexture(opaque, 8, 8), before);
}

TEST_F(RenderTargetTest, SixteenBitDisplayConvertsWithZeroLowBits)
{
    REQUIRE_STAND_IN_DEVICES();
    compat::test::SetDesktop(1024, 768, -1, 16);
    SetDisplay(800, 600, false);
    if (Display()->GetContext()->GetDisplayMode().ddpfPixelFormat.dwRGBBitCount != 16)
    {
        GTEST_SKIP() << "the stand-in gave no 16-bit display";
    }
    // A 5-6-5 texture keeps what the conversion from the 5-6-5 back buffer gives.
    std::shared_ptr<TTexture> target = TTexture::CreateEmpty(8, 8, false);
    ASSERT_TRUE(target);
    FillInTarget(target, 0, TRect(0, 0, 8, 8), TVec4(1, 0.5f, 0.25f, 1));
    std::vector<uint32_t> pixels = ReadTexture(target, 8, 8);
    ASSERT_EQ(pixels.size(), 64u);
    uint32_t p = pixels[10];
    EXPECT_EQ(p >> 24, 0xFFu);
    // Five bits of red and blue leave three low bits, six bits of green leave two. They must be
    // zero rather than copies of the high bits.
    EXPECT_EQ((p >> 16) & 0x07, 0u);
    EXPECT_EQ((p >> 8) & 0x03, 0u);
    EXPECT_EQ(p & 0x07, 0u);
    // Full red is 31 in five bits, and 31 * 8 = 248 = 0xF8; a conversion that filled the low bits
    // would give 0xFF.
    EXPECT_EQ((p >> 16) & 0xFF, 0xF8u);
}

TEST_F(RenderTargetTest, FillsIntoTexturesAreClippedToThem)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    std::shared_ptr<TTexture> target = TTexture::CreateEmpty(8, 4, true);
    ASSERT_TRUE(target);
    // Cut to the 8 by 4 texture this becomes (6, 0) to (8, 2). The second fill lies wholly outside
    // and must change nothing, not wrap round or reach other memory.
    Renderer()->FillRect(TRect(6, -5, 50, 2), TVec4(1, 0, 0, 1), target);
    Renderer()->FillRect(TRect(20, 20, 30, 30), TVec4(0, 1, 0, 1), target);
    std::vector<uint32_t> pixels = ReadTexture(target, 8, 4);
    ASSERT_EQ(pixels.size(), 32u);
    EXPECT_EQ(pixels[6], 0xFFFF0000u);
    EXPECT_EQ(pixels[8 + 7], 0xFFFF0000u);
    // Pixel (7, 2) is just below the clipped area and (5, 0) just left of it; both still hold the
    // 0 of a new texture.
    EXPECT_EQ(pixels[2 * 8 + 7], 0u);
    EXPECT_EQ(pixels[5], 0u);
}

TEST_F(RenderTargetTest, CalibrationWithoutAMatchSettlesOnMinusOneHalf)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    // Nothing the calibration draws reaches the back buffer.
    compat::test::FailNext(compat::test::DxCall::DrawPrimitive, E_FAIL, 100);
    Display()->mData->mPixelOffset = 0.25f;
    Display()->CalibratePixelOffset();
    compat::test::Reset();
    // Unlike a broken display, a calibration that ran but found no match counts as done, and it
    // replaces the planted 0.25 by the fallback.
    EXPECT_TRUE(Display()->mData->mCalibrated);
    EXPECT_FLOAT_EQ(Display()->mData->mPixelOffset, -0.5f);
}

// A rebuild that fails while a render target is open releases the back buffer
// with the rest of the display: nothing may keep drawing into or copying from it.
TEST_F(RenderTargetTest, AFailedRebuildDuringARenderTargetLeavesNoBackBufferBehind)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    std::shared_ptr<TTexture> texture = TTexture::CreateEmpty(32, 32, true);
    ASSERT_TRUE(texture);
    ASSERT_TRUE(Renderer()->BeginRenderTarget(texture, 4));

    // A limit of 512 is below the 800 by 600 asked for, which makes the rebuild fail while the
    // render target is still open.
    compat::test::SetMaxTextureSize(512);
    Display()->SetDisplay(800, 600, false, true, true, false);
    compat::TakeQuitRequest(nullptr);
    // Confirms that the rebuild did fail; with a device left, the two checks after it would say
    // nothing about the failure path.
    ASSERT_FALSE(Display()->GetData()->mDevice);
    EXPECT_FALSE(Display()->GetData()->mRenderTarget);
    EXPECT_FALSE(Display()->GetData()->mBackBuffer);

    // The caller still closes its block after losing the device. That has to end the drawing state
    // and let go of the texture without touching the released buffers.
    Renderer()->EndRenderTarget();
    EXPECT_FALSE(Renderer()->IsDrawing());
    EXPECT_FALSE(Display()->GetData()->mRenderTargetTexture);
}

// A colour fill's word takes each mask's share of its component; components
// outside 0..1 keep the low bits of the product, and huge ones give nothing.
TEST_F(RenderTargetTest, ColourFillWordsFromComponentsInAndOutOfRange)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    std::shared_ptr<TTexture> target = TTexture::CreateEmpty(4, 4, true);
    ASSERT_TRUE(target);
    struct Case
    {
        TVec4 colour;
        uint32_t word;
    };
    // Each component multiplies its whole channel mask, and the mask is applied to the product.
    // Red 1.5 gives 0xFF0000 * 1.5 = 0x17E8000, which leaves 0x7E. Red -0.5 gives -0x7F8000, in
    // two's complement 0xFF808000, which leaves 0x80; scaling a byte instead would give -127, that
    // is 0x81.
    const Case cases[] = {
        {TVec4(1, 1, 1, 1), 0xFFFFFFFFu},       {TVec4(0.5f, 0.25f, 0, 1), 0xFF7F3F00u},
        {TVec4(1.5f, 0, 0, 1.5f), 0x7E7E0000u}, {TVec4(-0.5f, 0, 0, 1), 0xFF800000u},
        {TVec4(1e20f, 0, 0, 1), 0xFF000000u},   {TVec4(0, 0, -1e20f, 1), 0xFF000000u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.colour.x << "," << c.colour.y << "," << c.colour.z << "," << c.colour.w);
        // The same texture is filled again for each case, so a fill must replace the old word
        // completely and not blend with it, even when the colour's alpha is not 1.
        Renderer()->FillRect(TRect(0, 0, 4, 4), c.colour, target);
        const std::vector<uint32_t> pixels = ReadTexture(target, 4, 4);
        ASSERT_EQ(pixels.size(), 16u);
        EXPECT_EQ(pixels[5], c.word) << std::hex << pixels[5];
    }
}
