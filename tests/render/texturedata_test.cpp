/*
 * Checks the loading half of TTextureData: completing a name, reading the options after "?",
 * refusing oversized or damaged pictures, deciding alpha and merging masks. Load runs for real on
 * fixture images, while the device side is replaced by a fake that keeps the size passed to Create
 * and a copy of the pixels passed to Upload. Tests set mFlags before Load where the caller's
 * wishes matter, then read the flags, names and pixels it leaves. The asset index and the mask
 * setting are shared state and are reset after each test.
 */
#include "render/ttexturedata.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/log.h"
#include "files/assetindex.h"
#include "app/tplatform.h"
#include "render/imagedecodeinternal.h"
#include "tests/render/imagefixtures.h"
#include "tests/render/jp2encode.h"

namespace
{

// Records what the loader asks of the device side.
class TFakeTextureData : public TTextureData
{
public:
    // The -1 stands for "not called yet", so a test can tell that a refused load never asked for a
    // surface.
    int createWidth = -1, createHeight = -1;
    int uploadPitch = -1, uploadHeight = -1;
    std::vector<uint32_t> uploaded;

    void ReleaseSurface() override {}
    void Restore() override {}
    bool Upload(int pitch, int height, const uint32_t* pixels) override
    {
        uploadPitch = pitch;
        uploadHeight = height;
        // The pitch counts pixels, not bytes. The copy lets a test read the picture after Load has
        // returned, whatever becomes of the loader's buffer.
        uploaded.assign(pixels, pixels + static_cast<size_t>(pitch) * height);
        return true;
    }
    bool Create(int width, int height, bool) override
    {
        createWidth = width;
        createHeight = height;
        return true;
    }
    void CopyTo(int, int, const TRect*, const std::shared_ptr<TTexture>&) override {}
    void Clear() override {}
    bool Lock(uint32_t**, int*) override { return false; }
    void Unlock() override {}

    // Rows lie uploadPitch apart, not the picture's width: with a pitch of 512, At(299, 100) reads
    // index 100 * 512 + 299 = 51499. Use it only after an upload and inside the uploaded size.
    uint32_t At(int x, int y) const { return uploaded[static_cast<size_t>(y) * uploadPitch + x]; }
};

class TextureDataTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Reset here and not in the test body, because a failed ASSERT leaves the body early and
        // the setting would reach the next test.
        TPlatform::SetSetting("automergemask", "0");
        ClearAssetIndex();
    }
};

} // namespace

TEST_F(TextureDataTest, PowerOfTwoSurfaceWithMarginsAndNarrowerRows)
{
    RegisterImageFixture("wide300x200.png");
    TFakeTextureData data;
    data.mFlags = TTextureData::kAlphaFromImage;
    ASSERT_TRUE(data.Load("wide300x200.png", TString()));
    EXPECT_EQ(data.createWidth, 512);
    EXPECT_EQ(data.createHeight, 256);
    EXPECT_EQ(data.mImageWidth, 300);
    EXPECT_EQ(data.mImageHeight, 200);
    // The margins are half the unused space: (512 - 300) / 2 = 106 across and (256 - 200) / 2 = 28
    // down. They are only recorded; the pixels still start at column 0.
    EXPECT_EQ(data.mMarginX, 106);
    EXPECT_EQ(data.mMarginY, 28);
    EXPECT_EQ(data.uploadPitch, 512);
    EXPECT_EQ(data.uploadHeight, 256);
    // Rows are 512 pixels apart after the move: the picture, then zeros.
    EXPECT_EQ(data.At(0, 199), 0xFF204080u);
    // Column 299 is the picture's last one and column 300 the first of the filling, which pins the
    // edge to the pixel.
    EXPECT_EQ(data.At(299, 100), 0xFF204080u);
    EXPECT_EQ(data.At(300, 100), 0u);
    // The caller left alpha to the image, and this one is opaque.
    EXPECT_EQ(data.mFlags & TTextureData::kAlpha, 0);
    EXPECT_EQ(data.mName, TString("wide300x200.png"));
}

TEST_F(TextureDataTest, MissingExtensionIsCompletedInOrder)
{
    struct TCase
    {
        std::vector<std::pair<const char*, const char*>> files; // fixture, registered name
        const char* request;
        const char* loadedName;
    };
    // Each pair of files shows which extension wins: ".png" before ".jpg", ".jpg" before ".jp2".
    // With options, the extension goes in before the "?".
    const TCase cases[] = {
        {{{"rgb.png", "pic.png"}, {"colour.jpg", "pic.jpg"}}, "pic", "pic.png"},
        {{{"colour.jpg", "pic.jpg"}, {"rgb.jp2", "pic.jp2"}}, "pic", "pic.jpg"},
        {{{"rgb.jp2", "pic.jp2"}}, "pic", "pic.jp2"},
        {{{"rgb.png", "pic.png"}}, "pic?mipmap", "pic.png?mipmap"},
    };
    for (const TCase& c : cases)
    {
        // Without this a pic.png from an earlier case would still win over the files of the
        // present one.
        ClearAssetIndex();
        for (const auto& [file, name] : c.files)
        {
            RegisterImageFixture(file, name);
        }
        TFakeTextureData data;
        ASSERT_TRUE(data.Load(c.request, TString())) << c.request;
        EXPECT_EQ(data.mName, TString(c.loadedName));
    }
    // Uses the pic.png that the loop's last case left in the index.
    TFakeTextureData mipmapped;
    ASSERT_TRUE(mipmapped.Load("pic?mipmap", TString()));
    EXPECT_TRUE(mipmapped.mFlags & TTextureData::kMipmap);
}

TEST_F(TextureDataTest, RefusedNames)
{
    RegisterImageFixtures({"rgb.png", "png-named.jpg", "truncated.png"});
    // The upper-case name is in the index, so its refusal comes from the extension and not from a
    // missing file.
    RegisterImageFixture("rgb.png", "IMAGE.PNG");
    // Extensions are matched case-sensitively, a name with an extension is not
    // completed, and damaged or mis-named files fail.
    for (const char* name : {"IMAGE.PNG", "nothing.png", "nothing", "png-named.jpg", "truncated.png"})
    {
        TFakeTextureData data;
        EXPECT_FALSE(data.Load(name, TString())) << name;
        EXPECT_EQ(data.createWidth, -1) << name;
    }
}

TEST_F(TextureDataTest, LargeImagesNeedTheSlowOption)
{
    RegisterImageFixtures({"long2000x10.png", "large8000.jp2"});
    std::string folder = ::testing::TempDir() + "qm-texturedata-large";
    // A log left by an earlier run could already hold the messages searched for below.
    std::remove((folder + "/logfile.txt").c_str());
    InitLog(TString(folder.c_str()));
    TFakeTextureData plain;
    EXPECT_FALSE(plain.Load("long2000x10.png", TString()));
    // Refused from the header, before an 8000 x 8000 picture is decoded.
    TFakeTextureData jp2;
    EXPECT_FALSE(jp2.Load("large8000.jp2", TString()));
    EXPECT_EQ(jp2.createWidth, -1);
    InitLog(TString());
    std::ifstream in(folder + "/logfile.txt");
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("long2000x10.png: image larger than 1024 pixels"), std::string::npos) << log;
    EXPECT_NE(log.find("large8000.jp2: image larger than 1024 pixels"), std::string::npos) << log;

    TFakeTextureData slow;
    // The option lifts the limit of 1024, and the sides are rounded up as usual: 2000 to 2048 and
    // 10 to 16.
    ASSERT_TRUE(slow.Load("long2000x10.png?slow", TString()));
    EXPECT_EQ(slow.createWidth, 2048);
    EXPECT_EQ(slow.createHeight, 16);
    EXPECT_TRUE(slow.mFlags & TTextureData::kSurface);
    EXPECT_TRUE(slow.mFlags & TTextureData::kLarge);
}

// The side limit holds at the limit itself: a JPEG 2000 picture whose side is
// the plain limit of 1024 loads, and one a pixel larger, across or down, is
// refused naming the limit.
TEST_F(TextureDataTest, Jpeg2000SideLimitIncludesTheLimit)
{
    std::string folder = ::testing::TempDir() + "qm-texturedata-jp2side";
    std::remove((folder + "/logfile.txt").c_str());
    InitLog(TString(folder.c_str()));
    struct TCase
    {
        const char* file;
        // Pictures one pixel wide leave the height alone to reach or pass the limit. The value 128
        // is 0x80, hence the grey 0xFF808080 expected of those that load.
        TJp2Picture picture;
        const char* logged; // null: loads
    } cases[] = {
        {"side1024.jp2", {1024, 1024, 3, 128, true}, nullptr},
        {"tall1024-raw.jp2", {1, 1024, 1, 128, false}, nullptr},
        {"wide1025.jp2", {1025, 1024, 3, 128, true}, "image larger than 1024 pixels"},
        {"tall1025-raw.jp2", {1, 1025, 1, 128, false}, "image larger than 1024 pixels"},
    };
    for (const TCase& c : cases)
    {
        ASSERT_TRUE(RegisterJp2Picture(c.file, c.picture)) << c.file;
        TFakeTextureData data;
        const bool loaded = data.Load(c.file, TString());
        EXPECT_EQ(loaded, c.logged == nullptr) << c.file;
        if (loaded)
        {
            // The surface may be larger than the picture, so only a lower bound is checked; the
            // corner pixels show that the whole picture arrived.
            EXPECT_GE(data.createWidth, static_cast<int>(c.picture.width)) << c.file;
            EXPECT_GE(data.createHeight, static_cast<int>(c.picture.height)) << c.file;
            EXPECT_EQ(data.At(0, 0), 0xFF808080u) << c.file;
            EXPECT_EQ(data.At(c.picture.width - 1, c.picture.height - 1), 0xFF808080u) << c.file;
        }
        else
        {
            EXPECT_EQ(data.createWidth, -1) << c.file;
        }
    }
    InitLog(TString());
    std::ifstream in(folder + "/logfile.txt");
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const TCase& c : cases)
    {
        const size_t line = log.find(std::string(c.file) + ":");
        if (c.logged)
        {
            EXPECT_NE(log.find(std::string(c.file) + ": " + c.logged), std::string::npos) << c.file << "\n"
                                                                                          << log;
        }
        else
        {
            // A picture that loads must leave no message at all under its name.
            EXPECT_EQ(line, std::string::npos) << c.file << "\n" << log;
        }
    }
}

// Two loads of one picture refused at the CPU bound of its decode (two
// widgets showing it, or a screen opened again) cost one decode: the second is
// refused at once. The bound is lowered so that the test does not wait for
// the real one.
TEST_F(TextureDataTest, Jpeg2000PictureRefusedAtItsBoundIsDecodedOnce)
{
    render::test::SetJp2DecodeBounds(500, 0);
    ASSERT_TRUE(RegisterImageFixture("slow-positions.j2k", "slowpicture.jp2"));
    // The counter may already hold decodes from other tests, so only the difference counts. The
    // two loads use separate objects, so the refusal has to be remembered outside them.
    const uint64_t before = Jp2DecodesApart();
    TFakeTextureData first, second;
    EXPECT_FALSE(first.Load("slowpicture.jp2", TString()));
    EXPECT_FALSE(second.Load("slowpicture.jp2", TString()));
    EXPECT_EQ(Jp2DecodesApart() - before, 1u);
    render::test::SetJp2DecodeBounds(0, 0);
}

TEST_F(TextureDataTest, OptionsSetFlags)
{
    RegisterImageFixture("rgb.png");
    TFakeTextureData data;
    data.mFlags = TTextureData::kAlphaFromImage;
    // Commas and spaces both separate options. The whole flag set is compared, which also shows
    // that an explicit "alpha" drops kAlphaFromImage; the opaque image would otherwise have
    // cleared kAlpha.
    ASSERT_TRUE(data.Load("rgb.png?mipmap,alpha simple", TString()));
    EXPECT_EQ(data.mFlags, TTextureData::kAlpha | TTextureData::kMipmap | TTextureData::kSurface);
}

TEST_F(TextureDataTest, AlphaDecidedByTheImage)
{
    RegisterImageFixtures({"rgb.png", "rgba.png", "rgba.jp2"});
    for (const char* name : {"rgba.png", "rgba.jp2"})
    {
        TFakeTextureData data;
        data.mFlags = TTextureData::kAlphaFromImage;
        ASSERT_TRUE(data.Load(name, TString()));
        EXPECT_TRUE(data.mFlags & TTextureData::kAlpha) << name;
    }
    TFakeTextureData opaque;
    // Both flags are set on purpose: the image's own lack of alpha overrides a kAlpha the caller
    // had set.
    opaque.mFlags = TTextureData::kAlphaFromImage | TTextureData::kAlpha;
    ASSERT_TRUE(opaque.Load("rgb.png", TString()));
    EXPECT_FALSE(opaque.mFlags & TTextureData::kAlpha);
}

TEST_F(TextureDataTest, AutomaticMaskForJpeg)
{
    RegisterImageFixtures({"photo.jpg", "photo.mask.png"});
    TPlatform::SetSetting("automergemask", "1");
    TFakeTextureData data;
    data.mFlags = TTextureData::kAlphaFromImage;
    ASSERT_TRUE(data.Load("photo.jpg", TString()));
    // The mask's name comes from the picture's, with ".jpg" replaced by ".mask.png".
    EXPECT_EQ(data.mMaskName, TString("photo.mask.png"));
    EXPECT_TRUE(data.mFlags & TTextureData::kAlpha);
    EXPECT_FALSE(data.mFlags & TTextureData::kAlphaFromImage);
    // The mask's red channel: white at the top, black at the bottom.
    EXPECT_EQ(data.At(3, 0) >> 24, 0xFFu);
    EXPECT_EQ(data.At(3, 7) >> 24, 0x00u);
    // Red stays full where alpha is 0, so the colour is not multiplied by the mask. The tolerance
    // of 2 allows for lossy JPEG values.
    EXPECT_NEAR(static_cast<int>((data.At(3, 7) >> 16) & 0xFF), 0xFF, 2);

    TPlatform::SetSetting("automergemask", "0");
    TFakeTextureData plain;
    ASSERT_TRUE(plain.Load("photo.jpg", TString()));
    EXPECT_EQ(plain.mMaskName.Length(), 0);
    EXPECT_EQ(plain.At(3, 7) >> 24, 0xFFu);
}

TEST_F(TextureDataTest, SeparateMasks)
{
    RegisterImageFixtures({"photo.jpg", "photo.mask.png", "mask32.png", "colour.jpg"});
    // A mask named without its extension is completed (".jpg", then ".png").
    TFakeTextureData completed;
    completed.mFlags = TTextureData::kAlpha;
    ASSERT_TRUE(completed.Load("photo.jpg", "photo.mask"));
    EXPECT_EQ(completed.mMaskName, TString("photo.mask.png"));
    EXPECT_EQ(completed.At(3, 7) >> 24, 0x00u);

    // A mask of another square side is ignored; the texture still loads.
    TFakeTextureData ignored;
    ignored.mFlags = TTextureData::kAlpha;
    ASSERT_TRUE(ignored.Load("photo.jpg", "mask32.png"));
    EXPECT_EQ(ignored.At(3, 7) >> 24, 0xFFu);
    // The flag stays as the caller set it even though every pixel checked is opaque without the
    // mask.
    EXPECT_TRUE(ignored.mFlags & TTextureData::kAlpha);

    // A missing mask with an extension, or one that does not decode, fails the load.
    TFakeTextureData missing;
    EXPECT_FALSE(missing.Load("photo.jpg", "gone.png"));
    // JPEG content under a ".png" name: the index finds the mask, but decoding it fails.
    RegisterImageFixture("colour.jpg", "bad.mask.png");
    TFakeTextureData bad;
    EXPECT_FALSE(bad.Load("photo.jpg", "bad.mask.png"));
}
