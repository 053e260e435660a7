// Texture surfaces on the DirectDraw stand-in: creation, uploads and locks in
// the surface formats, copies, restores after device loss, render targets,
// fills and the pixel-offset calibration.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "render/imagedecode.h"
#include "render/tdrawspec.h"
#include "render/ttexture.h"
#include "render/ttexturedata.h"
#include "displayfixture.h"
#include "tests/render/imagefixtures.h"
#include "win32/dxtexturedata.h"

namespace
{

// The cast gives null when the texture's data is of another type; the callers use the result
// unchecked, so pass only textures backed by TDxTextureData.
TDxTextureData* DataOf(const std::shared_ptr<TTexture>& texture)
{
    return dynamic_cast<TDxTextureData*>(texture->GetTextureData());
}

DDSURFACEDESC2 DescOf(IDirectDrawSurface7* surface)
{
    DDSURFACEDESC2 desc = {};
    // DirectDraw tells the structure's version by dwSize, so it has to be set before the call.
    desc.dwSize = sizeof desc;
    surface->GetSurfaceDesc(&desc);
    return desc;
}

// A raw pixel of a surface, as many bytes as its format has.
uint32_t RawPixel(IDirectDrawSurface7* surface, int x, int y)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
    {
        // A marker for a failed lock. A 16-bit pixel can never equal it, because at most two bytes
        // are assembled below.
        return 0xDEADBEEF;
    }
    // A 15-bit format still occupies two bytes, while 15 / 8 would give one.
    int bytes = desc.ddpfPixelFormat.dwRGBBitCount == 15
                    ? 2
                    : static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount / 8);
    // lPitch is the distance between rows in bytes and may be larger than the width times the
    // pixel size.
    const auto* at = static_cast<const uint8_t*>(desc.lpSurface) + y * desc.lPitch + x * bytes;
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
    {
        // The lowest byte comes first in memory: the bytes 0x84, 0x8F give 0x8F84.
        value |= uint32_t{at[i]} << (8 * i);
    }
    surface->Unlock(nullptr);
    return value;
}

// A picture taller than wide with detail in every pixel, as RGB bytes.
std::vector<uint8_t> TallPicture(int width, int height)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
    {
        // Keeps the low byte of the sum. The first pixel is 0, 37, 74 and the second 122, 159,
        // 196, so a copy shifted by a pixel or a row shows up as mismatches.
        rgb[i] = static_cast<uint8_t>(i * 37 + (i / 3) * 11);
    }
    return rgb;
}

// Registers PNG and JPEG files of the picture as memory files.
void RegisterTallPictures(int width, int height)
{
    // Static, so the pointers handed to RegisterMemoryFile still point at live bytes after this
    // function returns. A further call refills both buffers and registers them again.
    static std::vector<uint8_t> png;
    static std::vector<uint8_t> jpeg;
    std::vector<uint8_t> rgb = TallPicture(width, height);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With no destination buffer libpng only reports the size needed; the second call writes the
    // file. A row stride of 0 means tightly packed rows.
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr));
    png.resize(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr));
    RegisterMemoryFile("tall.png", png.data(), png.size());

    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The standard libjpeg handler ends the process on a fatal error, so the calls below have no
    // failure path of their own.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* bytes = nullptr;
    unsigned long length = 0;
    // Starting from a null buffer, libjpeg allocates the memory itself and may replace it as it
    // grows. The pointer and length are final only after jpeg_finish_compress, and the caller
    // frees the buffer.
    jpeg_mem_dest(&info, &bytes, &length);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the next
    // row of the picture.
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = &rgb[static_cast<size_t>(info.next_scanline) * width * 3];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    jpeg.assign(bytes, bytes + length);
    std::free(bytes);
    RegisterMemoryFile("tall.jpg", jpeg.data(), jpeg.size());
}

// The texture's surface holds what an upload of the decoder's square buffer
// stores: the picture and the decoder's padding, word for word, over the
// whole surface.
void ExpectSurfaceHoldsTheDecodedBuffer(const char* name)
{
    SCOPED_TRACE(name);
    uint32_t* buffer = nullptr;
    int width = 0, height = 0, side = 0, alpha = 0;
    bool png = std::strstr(name, ".png") != nullptr;
    ASSERT_TRUE(png ? DecodePng(name, &buffer, &width, &height, &side, &alpha)
                    : DecodeJpeg(name, &buffer, &width, &height, &side));
    // Copied out so that the decoder's buffer can be released, through the function that belongs
    // to its format, before the texture loads the same file.
    std::vector<uint32_t> square(buffer, buffer + static_cast<size_t>(side) * side);
    png ? ReleasePngImage(buffer) : ReleaseJpegImage(buffer);

    std::shared_ptr<TTexture> texture = TTexture::Get(name);
    ASSERT_TRUE(texture);
    TDxTextureData* data = DataOf(texture);
    ASSERT_TRUE(data->mSurface);
    EXPECT_EQ(data->mImageWidth, width);
    EXPECT_EQ(data->mImageHeight, height);
    // The picture sits centred in the surface. For 300 x 200 in a 512 x 512 surface the margins
    // are 106 and 156.
    EXPECT_EQ(data->mMarginX, (data->mSurfaceWidth - width) / 2);
    EXPECT_EQ(data->mMarginY, (data->mSurfaceHeight - height) / 2);
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(data->mSurface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    // The comparison below reads the rows as 32-bit words, so any other depth has to stop the test
    // here.
    ASSERT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 32u);
    int mismatches = 0;
    for (int y = 0; y < static_cast<int>(desc.dwHeight); ++y)
    {
        // The row offset is applied in bytes, before the cast, because lPitch counts bytes and not
        // pixels.
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(desc.lpSurface) +
                                                            static_cast<size_t>(y) * desc.lPitch);
        for (int x = 0; x < static_cast<int>(desc.dwWidth); ++x)
        {
            // Rows narrower than the square keep the start of each square row.
            if (row[x] != square[static_cast<size_t>(y) * side + x] && mismatches++ < 5)
            {
                ADD_FAILURE() << "pixel " << x << "," << y;
            }
        }
    }
    data->mSurface->Unlock(nullptr);
    EXPECT_EQ(mismatches, 0);
}

// Installs the fixture's asset manager on top of the display set-up, since textures are fetched by
// name here. TearDown goes in reverse: the manager is detached before the base class tears down.
class TextureSurfaceTest : public DisplayTest
{
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        SetAssetManager(mAssets);
    }
    void TearDown() override
    {
        SetAssetManager(nullptr);
        DisplayTest::TearDown();
        ClearAssetIndex();
    }
};

} // namespace

TEST_F(TextureSurfaceTest, LoadedImageReadsBackExactly)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    RegisterImageFixtures({"rgba.png", "rgb.png"});
    std::shared_ptr<TTexture> rgba = TTexture::Get("rgba.png");
    ASSERT_TRUE(rgba);
    ASSERT_TRUE(rgba->GetSurface());
    EXPECT_TRUE(rgba->HasAlpha());
    // The third pixel has alpha 0 and still keeps its blue, so the load neither premultiplies the
    // colours nor clears transparent pixels.
    EXPECT_EQ(ReadTexture(rgba, 3, 2), (std::vector<uint32_t>{0xFFFF0000, 0x8000FF00, 0x000000FF, 0x40FFFFFF,
                                                              0xFF808080, 0x20000000}));

    std::shared_ptr<TTexture> rgb = TTexture::Get("rgb.png");
    ASSERT_TRUE(rgb);
    EXPECT_FALSE(rgb->HasAlpha());
    std::vector<uint32_t> pixels = ReadTexture(rgb, 3, 2);
    ASSERT_EQ(pixels.size(), 6u);
    // Only the colour bits are compared; the top byte of a picture without alpha is left open
    // here.
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels[4] & 0xFFFFFF, 0x808080u);
}

TEST_F(TextureSurfaceTest, CreatedBeforeTheDisplayExists)
{
    // Only generated textures can wait for their surface; the image size
    // records the next powers of two.
    std::shared_ptr<TTexture> generated = TTexture::CreateEmpty(100, 20, true);
    ASSERT_TRUE(generated);
    // 100 rounds up to 128 and 20 to 32.
    EXPECT_EQ(generated->GetWidth(), 128);
    EXPECT_EQ(generated->GetHeight(), 32);
    EXPECT_FALSE(generated->GetSurface());

    TDxTextureData loaded;
    // Create reports failure because no surface could be made, yet the rounded width is already
    // recorded.
    EXPECT_FALSE(loaded.Create(100, 20, false));
    EXPECT_EQ(loaded.mImageWidth, 128);
}

TEST_F(TextureSurfaceTest, SquareDevicesGetSquareSurfacesWithMargins)
{
    REQUIRE_STAND_IN_DEVICES();
    // Set before SetDisplay, so that the display is set up on a device with this limit.
    compat::test::SetSquareTexturesOnly(true);
    SetDisplay(800, 600, false);
    ASSERT_TRUE(Renderer()->NeedsSquareTextures());
    std::shared_ptr<TTexture> texture = TTexture::CreateEmpty(100, 20, true);
    ASSERT_TRUE(texture);
    TDxTextureData* data = DataOf(texture);
    EXPECT_EQ(data->mSurfaceWidth, 128);
    EXPECT_EQ(data->mSurfaceHeight, 128);
    // The longer side, 100, rounds up to 128 and sets both surface sides. The margins are then
    // (128 - 100) / 2 = 14 and (128 - 20) / 2 = 54.
    EXPECT_EQ(data->mMarginX, 14);
    EXPECT_EQ(data->mMarginY, 54);
    // With a display present the requested width is kept, unlike the 128 recorded when the texture
    // is made before the display exists.
    EXPECT_EQ(texture->GetWidth(), 100);

    RegisterImageFixture("wide300x200.png");
    std::shared_ptr<TTexture> image = TTexture::Get("wide300x200.png");
    ASSERT_TRUE(image);
    // 300 rounds up to 512, and the shorter side follows it although 200 would fit in 256.
    EXPECT_EQ(DataOf(image)->mSurfaceWidth, 512);
    EXPECT_EQ(DataOf(image)->mSurfaceHeight, 512);
}

TEST_F(TextureSurfaceTest, SixteenBitFormats)
{
    REQUIRE_STAND_IN_DEVICES();
    compat::test::SetDesktop(1024, 768, -1, 16);
    SetDisplay(800, 600, false);
    DDSURFACEDESC2 back = DescOf(Display()->GetContext()->GetBackBuffer());
    if (back.ddpfPixelFormat.dwRGBBitCount != 16)
    {
        GTEST_SKIP() << "the stand-in gave a " << back.ddpfPixelFormat.dwRGBBitCount << "-bit display";
    }
    // A texture with alpha becomes A4R4G4B4: 0x80FF8040 is stored as 0x8F84.
    std::shared_ptr<TTexture> alpha = TTexture::CreateEmpty(4, 4, true);
    ASSERT_TRUE(alpha);
    uint32_t* pixels = nullptr;
    int pitch = 0;
    // Lock hands out 32-bit pixels even though the surface has 16. The raw pixel is therefore read
    // only after Unlock, when the converted value must be in the surface.
    ASSERT_TRUE(alpha->Lock(pixels, pitch));
    pixels[0] = 0x80FF8040;
    alpha->Unlock();
    EXPECT_EQ(RawPixel(alpha->GetSurface(), 0, 0), 0x8F84u);

    // Without alpha 5-6-5: 0x00FF8040 reads back as red F8, green 80, blue 40, alpha 255.
    std::shared_ptr<TTexture> opaque = TTexture::CreateEmpty(4, 4, false);
    ASSERT_TRUE(opaque);
    ASSERT_TRUE(opaque->Lock(pixels, pitch));
    pixels[1] = 0x00FF8040;
    opaque->Unlock();
    // Red FF keeps five bits and comes back as F8, with the lost low bits left at zero; 80 and 40
    // fit their fields exactly. Using the second pixel also checks the step from one pixel to the
    // next.
    EXPECT_EQ(ReadTexture(opaque, 4, 1)[1], 0xFFF88040u);
}

TEST_F(TextureSurfaceTest, RestoredAfterDeviceLoss)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    RegisterImageFixtures({"rgba.png", "photo.jpg", "photo.mask.png"});
    // Three kinds of texture are covered: one loaded from a file, one joined from a picture and
    // its mask, and one with no file behind it.
    std::shared_ptr<TTexture> image = TTexture::Get("rgba.png");
    std::shared_ptr<TTexture> masked = TTexture::GetWithMask("photo.jpg", "photo.mask.png");
    std::shared_ptr<TTexture> generated = TTexture::CreateEmpty(8, 8, true);
    ASSERT_TRUE(image && masked && generated);
    std::vector<uint32_t> before = ReadTexture(image, 3, 2);
    std::vector<uint32_t> maskedBefore = ReadTexture(masked, 16, 8);

    compat::test::LoseAllSurfaces();
    // Drawing must refuse to start on lost surfaces; the restore then runs from that state.
    EXPECT_FALSE(Renderer()->BeginDraw(false));
    Display()->Restore();
    ASSERT_TRUE(Display()->IsReady());

    ASSERT_TRUE(image->GetSurface());
    EXPECT_EQ(ReadTexture(image, 3, 2), before);
    EXPECT_EQ(ReadTexture(masked, 16, 8), maskedBefore);
    ASSERT_TRUE(generated->GetSurface());
    // No file can refill a generated texture, so its 8 x 8 = 64 pixels are expected to be
    // transparent black after the restore.
    EXPECT_EQ(ReadTexture(generated, 8, 8), std::vector<uint32_t>(64, 0u));
}

TEST_F(TextureSurfaceTest, RestoreOfAMissingFileIsNotABrokenDisplay)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    RegisterImageFixture("rgb.png", "gone.png");
    std::shared_ptr<TTexture> texture = TTexture::Get("gone.png");
    ASSERT_TRUE(texture);
    // The texture was loaded while the file had contents; this registration replaces them with
    // nothing.
    RegisterMemoryFile("gone.png", nullptr, 0);
    // Dropping the surface first forces the restore to go back to the file.
    texture->ReleaseSurface();
    texture->RestoreSurface();
    EXPECT_TRUE(LogHas("TDxTextureData::Restore: Failed to restore from file gone.png."));
    // A file that cannot be read must not mark the display as broken, or one missing picture would
    // count as a lost device.
    EXPECT_STRNE(TPlatform::GetSetting("dxbroken").CStr(), "1");
    EXPECT_TRUE(Display()->IsDeviceValid());
}

TEST_F(TextureSurfaceTest, CopiesClampTheSourceRectangle)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    std::shared_ptr<TTexture> source = TTexture::CreateEmpty(100, 50, true);
    std::shared_ptr<TTexture> target = TTexture::CreateEmpty(128, 64, true);
    ASSERT_TRUE(source && target);
    Renderer()->FillRect(TRect(0, 0, 100, 50), TVec4(0, 0, 1, 1), source);
    TRect huge(-10, -10, 5000, 5000);
    // The rectangle is cut to the source's 100 x 50 pixels, and its negative start does not shift
    // the target position. The copy at (5, 6) therefore covers x 5 to 104 and y 6 to 55.
    source->CopyTo(5, 6, &huge, target);
    std::vector<uint32_t> pixels = ReadTexture(target, 128, 64);
    // Pixels are indexed as y * 128 + x. The first two checks are opposite corners inside the
    // copy, the other three lie one pixel outside its bottom, right and top edges.
    EXPECT_EQ(pixels[6 * 128 + 5], 0xFF0000FFu);
    EXPECT_EQ(pixels[55 * 128 + 104], 0xFF0000FFu);
    EXPECT_EQ(pixels[56 * 128 + 104], 0u);
    EXPECT_EQ(pixels[55 * 128 + 105], 0u);
    EXPECT_EQ(pixels[5 * 128 + 5], 0u);
}

TEST_F(TextureSurfaceTest, PlainSurfaceImagesKeepTheirAlpha)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    RegisterImageFixtures({"rgba.png", "rgb.png"});
    std::shared_ptr<TTexture> image = TTexture::GetSurfaceImage("rgba.png");
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->GetSurface());
    EXPECT_FALSE(DataOf(image)->mLoadedByD3DX);
    EXPECT_TRUE(DescOf(image->GetSurface()).ddsCaps.dwCaps & DDSCAPS_OFFSCREENPLAIN);
    EXPECT_EQ(ReadTexture(image, 3, 2), (std::vector<uint32_t>{0xFFFF0000, 0x8000FF00, 0x000000FF, 0x40FFFFFF,
                                                               0xFF808080, 0x20000000}));
    // Plain surfaces are not drawable.
    EXPECT_FALSE(Renderer()->BeginRenderTarget(image, 0));

    std::shared_ptr<TTexture> opaque = TTexture::GetSurfaceImage("rgb.png");
    ASSERT_TRUE(opaque);
    EXPECT_FALSE(opaque->HasAlpha());
    // A picture without alpha reads back fully opaque, here as the green second pixel.
    EXPECT_EQ(ReadTexture(opaque, 3, 2)[1], 0xFF00FF00u);
}

TEST_F(TextureSurfaceTest, ReloadingReplacesTheSurface)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    RegisterImageFixture("rgba.png");
    std::shared_ptr<TTexture> image = TTexture::Get("rgba.png");
    ASSERT_TRUE(image);
    // Taken while the texture holds its surface, so a load or restore that kept the old surface
    // beside the new one would raise the count.
    int surfaces = compat::test::LiveSurfaceCount();
    ASSERT_TRUE(image->GetTextureData()->Load("rgba.png", TString()));
    image->RestoreSurface();
    EXPECT_EQ(compat::test::LiveSurfaceCount(), surfaces);
    image.reset();
    // Dropping the test's reference frees exactly one surface, so nothing else keeps the texture
    // alive.
    EXPECT_EQ(compat::test::LiveSurfaceCount(), surfaces - 1);
}

TEST_F(TextureSurfaceTest, DecodedPicturesFillTheWholeSurfaceAsAnUploadWould)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    // Makes sure this run covers surfaces whose sides may differ; the next test covers square
    // ones.
    ASSERT_FALSE(Renderer()->NeedsSquareTextures());
    RegisterImageFixtures({"wide300x200.png", "rgba.png", "palette-trns.png", "colour.jpg", "grey.jpg"});
    // At 10 x 37 the height decides the decoder's square, so a surface narrower than that square
    // must take only the start of each of its rows.
    RegisterTallPictures(10, 37);
    for (const char* name : {"wide300x200.png", "rgba.png", "palette-trns.png", "colour.jpg", "grey.jpg",
                             "tall.png", "tall.jpg"})
    {
        ExpectSurfaceHoldsTheDecodedBuffer(name);
    }
}

TEST_F(TextureSurfaceTest, DecodedPicturesFillSquareSurfacesAsAnUploadWould)
{
    REQUIRE_STAND_IN_DEVICES();
    compat::test::SetSquareTexturesOnly(true);
    SetDisplay(800, 600, false);
    RegisterImageFixtures({"wide300x200.png", "colour.jpg"});
    // The same tall pictures now need a square surface, so the decoder's padding beside the
    // picture is compared too.
    RegisterTallPictures(10, 37);
    for (const char* name : {"wide300x200.png", "colour.jpg", "tall.png", "tall.jpg"})
    {
        ExpectSurfaceHoldsTheDecodedBuffer(name);
    }
}

TEST_F(TextureSurfaceTest, PictureFailingHalfwayLeavesNoSurface)
{
    REQUIRE_STAND_IN_DEVICES();
    SetDisplay(800, 600, false);
    // The header is sound, the pixel data ends early.
    RegisterImageFixture("truncated.png");
    // Both baselines are taken before the load, so a surface made before the pixel data ran out
    // would show up in the surface count or the video memory.
    int surfaces = compat::test::LiveSurfaceCount();
    DWORD videoMemory = compat::test::VideoMemoryInUse();
    EXPECT_FALSE(TTexture::Get("truncated.png"));
    EXPECT_EQ(compat::test::LiveSurfaceCount(), surfaces);
    EXPECT_EQ(compat::test::VideoMemoryInUse(), videoMemory);

    // Loading straight into a data object shows what a failed load leaves behind: no surface, no
    // name and zero sizes.
    TDxTextureData data;
    data.mFlags = TTextureData::kAlphaFromImage;
    EXPECT_FALSE(data.Load("truncated.png", TString()));
    EXPECT_FALSE(data.mSurface);
    EXPECT_EQ(data.mName, TString());
    EXPECT_EQ(data.mImageWidth, 0);
    EXPECT_EQ(data.mSurfaceWidth, 0);
    // The flag was set by the caller before the load, so the failure must leave it as it was.
    EXPECT_EQ(data.mFlags, TTextureData::kAlphaFromImage);
    EXPECT_EQ(compat::test::LiveSurfaceCount(), surfaces);
}
