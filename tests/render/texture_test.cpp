/*
 * Checks how textures are keyed, shared and released. Fixture images are entered in the asset
 * index under a chosen name, requested through the TTexture loaders, and looked up again by the
 * literal key they should be stored under. The test fixture installs its own asset manager first
 * and removes it afterwards together with the index entries, so a test starts without textures or
 * names from the one before.
 */
#include "render/ttexture.h"

#include <gtest/gtest.h>

#include "data/asset.h"
#include "files/assetindex.h"
#include "render/trenderer.h"
#include "render/ttexturedata.h"
#include "tests/render/imagefixtures.h"

namespace
{

// Textures registered in a manager of their own, without a display: loaded
// images get their surface at the first restore, generated ones at once.
class TextureTest : public ::testing::Test
{
protected:
    void SetUp() override { SetAssetManager(&mManager); }
    void TearDown() override
    {
        // The global pointer is cleared here because mManager is a member and dies with the
        // fixture, right after this method; a pointer left set would dangle.
        SetAssetManager(nullptr);
        ClearAssetIndex();
        TRenderer::Shutdown();
    }
    TAssetManager mManager;
};

} // namespace

TEST_F(TextureTest, Keys)
{
    // Backslashes become slashes, then the flags add ":a", ":m" and ":s" in argument order before
    // the closing ":tex".
    EXPECT_EQ(MakeTextureKey("ui\\button.png", true, true, false), TString("ui/button.png:a:m:tex"));
    EXPECT_EQ(MakeTextureKey("ui/button.png", false, false, false), TString("ui/button.png:tex"));
    EXPECT_EQ(MakeTextureKey("cursor.png", false, false, true), TString("cursor.png:s:tex"));
    // A masked key joins both names exactly as given, so unlike above the backslash stays.
    EXPECT_EQ(MakeMaskedTextureKey("a\\photo.jpg", "photo.mask.png", true, false),
              TString("a\\photo.jpg:photo.mask.png:m:tex"));
}

TEST_F(TextureTest, SharedByKey)
{
    // The index matches names as given, so the backslash form is a name of its own.
    RegisterImageFixture("rgb.png", "ui/button.png");
    RegisterImageFixture("rgb.png", "ui\\button.png");
    // Flags 3 select the ":a:m" key, and the key is normalised although the index name is not, so
    // Find succeeds with the slash form.
    std::shared_ptr<TTexture> first = TTexture::Get("ui\\button.png", 3);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, TTexture::Find("ui/button.png:a:m:tex"));
    EXPECT_EQ(first, TTexture::Get("ui\\button.png", 3));
    EXPECT_EQ(first->GetWidth(), 3);
    EXPECT_EQ(first->GetHeight(), 2);
    EXPECT_TRUE(first->HasAlpha());

    // Forcing no alpha is not part of the key.
    std::shared_ptr<TTexture> plain = TTexture::Get("ui/button.png", 4);
    ASSERT_TRUE(plain);
    EXPECT_NE(plain, first);
    EXPECT_EQ(plain, TTexture::Find("ui/button.png:tex"));
    // While plain is held, a request with 0 gets the texture made with 4, so the first request
    // decides its alpha.
    EXPECT_EQ(plain, TTexture::Get("ui/button.png", 0));
    EXPECT_FALSE(plain->HasAlpha());

    // The manager holds textures weakly: the next request loads anew.
    plain.reset();
    EXPECT_FALSE(TTexture::Find("ui/button.png:tex"));
}

TEST_F(TextureTest, FailedLoadsGiveNull)
{
    // Registered under its own name, so its failure below comes from its content and not from a
    // missing index entry.
    RegisterImageFixture("png-named.jpg");
    EXPECT_FALSE(TTexture::Get("missing.png"));
    EXPECT_FALSE(TTexture::Find("missing.png:tex"));
    EXPECT_FALSE(TTexture::Get("png-named.jpg"));
    EXPECT_FALSE(TTexture::GetWithMask("missing.jpg", "missing.mask.png"));
    EXPECT_FALSE(TTexture::GetSurfaceImage("missing.png"));
}

TEST_F(TextureTest, MaskedAndSurfaceImages)
{
    RegisterImageFixtures({"photo.jpg", "photo.mask.png", "rgba.png"});
    std::shared_ptr<TTexture> masked = TTexture::GetWithMask("photo.jpg", "photo.mask.png");
    ASSERT_TRUE(masked);
    EXPECT_TRUE(masked->HasAlpha());
    EXPECT_EQ(masked, TTexture::Find("photo.jpg:photo.mask.png:tex"));

    std::shared_ptr<TTexture> surface = TTexture::GetSurfaceImage("rgba.png");
    ASSERT_TRUE(surface);
    EXPECT_TRUE(surface->IsSurface());
    EXPECT_TRUE(surface->HasAlpha());
    EXPECT_EQ(surface, TTexture::Find("rgba.png:s:tex"));
}

TEST_F(TextureTest, GeneratedTexturesRegisterUnderTheirAddress)
{
    std::shared_ptr<TTexture> texture = TTexture::CreateEmpty(4, 4, true);
    ASSERT_TRUE(texture);
    EXPECT_TRUE(texture->HasAlpha());
    // Without a file name the key is the object's address in hex. The cast matches "%lx"; where
    // long has 32 bits and pointers 64, only the low half remains.
    TString key =
        TString::Format("%lx:tex:r", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(texture.get())));
    EXPECT_EQ(texture, TTexture::Find(key));
    // Counted while the texture is still held, so dropping the last reference must remove exactly
    // one entry.
    int count = mManager.GetAssetCount();
    texture.reset();
    EXPECT_EQ(mManager.GetAssetCount(), count - 1);
}

TEST_F(TextureTest, SurfaceSizeOfALoadedImage)
{
    RegisterImageFixture("wide300x200.png");
    std::shared_ptr<TTexture> texture = TTexture::Get("wide300x200.png");
    ASSERT_TRUE(texture);
    int width = 0, height = 0;
    // Each side goes up to a power of two: 300 to 512, 200 to 256.
    texture->GetSurfaceSize(&width, &height);
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 256);
}

TEST_F(TextureTest, AssetMapsLoadTexturesByExtension)
{
    RegisterImageFixture("rgb.png", "images/logo.png");
    TAssetMap map;
    map.AddAsset("images\\logo");
    ASSERT_TRUE(map.HasAsset("images/logo"));
    std::shared_ptr<TAsset> asset = map.GetTexture("images/logo");
    ASSERT_TRUE(asset);
    // The key keeps the requested name without the extension, though the file found is logo.png.
    EXPECT_EQ(AssetCast<TTexture>(asset.get()),
              TTexture::Find(MakeTextureKey("images/logo", false, false, false)));
}
