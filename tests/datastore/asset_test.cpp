/*
 * Tests how TAssetMap and TAssetManager load, share, release and restore assets, using small fake
 * kinds in place of real textures and sounds. The fixture writes files, registers a class id, key
 * function and loader for each kind, then builds the index; a map turns a name into a file, calls
 * the loader and enters the result in the manager under its key. Maps own their assets, while the
 * manager only finds those somebody still holds. The fakes count what happens to them in globals,
 * which SetUp resets.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/asset.h"
#include "base/log.h"
#include "tests/support/filetree.h"

namespace
{

// Stand-ins for the asset kinds of other parts of the engine.
std::vector<std::string> gLoads;
int gReleased = 0, gRestored = 0;

class FakeTexture : public TAsset
{
public:
    static const TClassId ClassId;
    explicit FakeTexture(const TString& name) : mName(name) {}
    const char* GetClassName() const override { return "FakeTexture"; }
    // Tries its own id, then the base class's, so a derived asset answers to each id up its chain.
    bool IsKindOf(TClassId id) const override { return id == ClassId || TAsset::IsKindOf(id); }
    void ReleaseSurface() override { ++gReleased; }
    void RestoreSurface() override { ++gRestored; }
    TString mName;
};
// Only the address serves as the id. Distinct objects have distinct addresses, so the tags may all
// hold 0.
const char kTextureTag = 0;
const TClassId FakeTexture::ClassId = &kTextureTag;

class FakeAnimation : public FakeTexture
{
public:
    static const TClassId ClassId;
    using FakeTexture::FakeTexture;
    bool IsKindOf(TClassId id) const override { return id == ClassId || FakeTexture::IsKindOf(id); }
};
const char kAnimationTag = 0;
const TClassId FakeAnimation::ClassId = &kAnimationTag;

class FakeSound : public TAsset
{
public:
    static const TClassId ClassId;
    explicit FakeSound(const TString& name) : mName(name) {}
    bool IsKindOf(TClassId id) const override { return id == ClassId || TAsset::IsKindOf(id); }
    TString mName;
};
const char kSoundTag = 0;
const TClassId FakeSound::ClassId = &kSoundTag;

// Records the name exactly as the loader receives it, so a test can tell a real load from an asset
// found again in the manager.
template <class T> std::shared_ptr<TAsset> Load(const TString& name)
{
    gLoads.push_back(name.CStr());
    return std::make_shared<T>(name);
}

// Stands for a loader that fails: the call is recorded but no asset comes back.
std::shared_ptr<TAsset> LoadNothing(const TString& name)
{
    gLoads.push_back(name.CStr());
    return nullptr;
}

TString TextureKey(const TString& name)
{
    return TString("tex:") + name;
}

TString AnimationKey(const TString& name)
{
    return TString("anim:") + name;
}

} // namespace

class AssetTest : public FileTree
{
protected:
    void SetUp() override
    {
        FileTree::SetUp();
        InitLog(Root("log"));
        gLoads.clear();
        gReleased = gRestored = 0;
        SetAssetManager(&mManager);
        SetAssetKindHooks(kAssetTexture, {FakeTexture::ClassId, &TextureKey, &Load<FakeTexture>});
        SetAssetKindHooks(kAssetAnimation, {FakeAnimation::ClassId, &AnimationKey, &Load<FakeAnimation>});
        // With no key function, the sound is found under a key of the form MakeSoundKey gives.
        SetAssetKindHooks(kAssetSound, {FakeSound::ClassId, nullptr, &Load<FakeSound>});
        SetAssetKindHooks(kAssetScript, {TAsset::ClassId, nullptr, &LoadNothing});
        Put("assets/images/logo.png", "png");
        Put("assets/fx/spark.xml", "xml");
        Put("assets/fx/spark.png", "png");
        Put("assets/music/theme.ogg", "ogg");
        Put("assets/notes.txt", "text");
        Put("assets/scripts/broken.lua", "lua");
        // Has to follow the Put calls, so that the index takes in the files they make.
        BuildAssetIndex();
    }
    void TearDown() override
    {
        // The manager is a member of the fixture, so the global pointer must be dropped before the
        // fixture is destroyed.
        SetAssetManager(nullptr);
        // Empty hooks replace those of every kind, leaving no pointers to the fakes for later
        // tests.
        for (int k = 0; k < kAssetKindCount; ++k)
            SetAssetKindHooks(static_cast<TAssetKind>(k), TAssetKindHooks());
        InitLog(TString());
        FileTree::TearDown();
    }
    std::string Log() const { return Get("log/logfile.txt"); }

    TAssetManager mManager;
};

TEST_F(AssetTest, MapLoadsByExtensionAndKeysTheManager)
{
    TAssetMap map;
    map.AddAsset("images\\logo");
    EXPECT_TRUE(map.HasAsset("images/logo"));
    EXPECT_TRUE(map.HasAsset("images\\logo"));
    // The backslash became a slash and the extension was found; the manager's key below has the
    // slash but no extension.
    EXPECT_EQ(gLoads, (std::vector<std::string>{"images/logo.png"}));
    EXPECT_TRUE(mManager.FindAsset("tex:images/logo"));

    map.AddAsset("fx/spark"); // ".xml" is tried before ".png"
    EXPECT_TRUE(AssetCast<FakeAnimation>(map.GetTexture("fx/spark").get()));

    map.AddAsset("music/theme?group=2");
    // The extension goes before the query: "music/theme?group=2" loads "music/theme.ogg?group=2".
    EXPECT_EQ(gLoads.back(), "music/theme.ogg?group=2");
    // The key keeps the whole name with its query, then adds ";0;" and the group number, 2.
    auto sound = mManager.FindAsset("music/theme?group=2;0;2");
    ASSERT_TRUE(sound);
    EXPECT_TRUE(map.HasAsset("music/theme?group=2"));

    // A sound is not a texture: empty, and no message for it.
    EXPECT_FALSE(map.GetTexture("music/theme?group=2"));
    EXPECT_EQ(Log().find("Texture asset not found: music"), std::string::npos);

    // Three failures follow: a file with no loader for its extension, a name with no file, and a
    // file whose loader returns null. The first and last are logged as loading errors, the second
    // as not found.
    map.AddAsset("notes.txt");
    EXPECT_FALSE(map.HasAsset("notes.txt"));
    map.AddAsset("missing/thing");
    map.AddAsset("scripts/broken");
    EXPECT_FALSE(map.HasAsset("scripts/broken"));
    std::string log = Log();
    EXPECT_NE(log.find("TAssetMap::AddAsset: Error loading notes.txt"), std::string::npos);
    EXPECT_NE(log.find("TAssetMap::AddAsset: Error loading scripts/broken.lua"), std::string::npos);
    EXPECT_NE(log.find("TAssetMap::AddAsset: Failed to find asset missing/thing with any standard extension "
                       "(jpg/jp2/png/anm/xml/ogg/mesh)"),
              std::string::npos);

    size_t before = Log().size();
    // The last argument silences the messages: neither kind of failure may add a byte to the log.
    map.AddAsset("notes.txt", nullptr, true);
    map.AddAsset("missing/other", nullptr, true);
    EXPECT_EQ(Log().size(), before);
}

TEST_F(AssetTest, AssetsAreSharedWhileHeldAndLoadedAnewAfterwards)
{
    {
        // The two maps are the only owners, so the end of this block destroys the texture.
        TAssetMap first, second;
        first.AddAsset("images/logo");
        second.AddAsset("images/logo");
        EXPECT_EQ(gLoads.size(), 1u); // found again by key while held
        EXPECT_EQ(first.GetTexture("images/logo"), second.GetTexture("images/logo"));
    }
    EXPECT_FALSE(mManager.FindAsset("tex:images/logo")); // nobody holds it now
    TAssetMap third;
    third.AddAsset("images/logo");
    EXPECT_EQ(gLoads.size(), 2u);

    TAssetMap autoLoad;
    // The third map still holds the logo, but a map without auto load does not look beyond its own
    // entries.
    EXPECT_FALSE(autoLoad.GetTexture("images/logo"));
    EXPECT_NE(Log().find("Texture asset not found: images/logo (auto load set to false)"), std::string::npos);
    autoLoad.SetAutoLoad(true);
    EXPECT_TRUE(autoLoad.GetTexture("images/logo"));
    // Auto load took the texture the third map holds by its key, so the count of loads stays at 2.
    EXPECT_EQ(gLoads.size(), 2u);

    // The null pointer ends the list.
    const char* names[] = {"fx/spark", "music/theme", nullptr};
    autoLoad.AddAssets(names);
    EXPECT_TRUE(autoLoad.HasAsset("fx/spark"));
    EXPECT_TRUE(autoLoad.HasAsset("music/theme"));
}

// Changes the manager from inside its own release and restore calls, as a
// generated texture (removing its key) or a model (loading what it needs) does.
class MeddlingAsset : public TAsset
{
public:
    MeddlingAsset(TAssetManager& manager, const char* own, const char* other)
        : mManager(manager), mOwn(own), mOther(other)
    {
    }
    // Removes the entry being visited and another one, so a loop in the manager that kept hold of
    // its place in the entries would break.
    void ReleaseSurface() override
    {
        ++gReleased;
        mManager.RemoveAsset(mOwn);
        mManager.RemoveAsset(mOther);
    }
    void RestoreSurface() override
    {
        ++gRestored;
        mManager.RemoveAsset(mOwn);
        // A miss adds an empty entry, so this lookup grows the manager during its own loop. Both
        // meddling assets ask for the same key, which leaves one entry.
        mManager.FindAsset("zz-added-while-restoring");
    }
    TAssetManager& mManager;
    TString mOwn, mOther;
};

TEST_F(AssetTest, AssetsMayChangeTheManagerWhileReleasingAndRestoring)
{
    auto a = std::make_shared<MeddlingAsset>(mManager, "a", "b");
    auto b = std::make_shared<FakeTexture>("b");
    auto c = std::make_shared<MeddlingAsset>(mManager, "c", "none");
    auto d = std::make_shared<FakeTexture>("d");
    for (auto [key, asset] :
         {std::pair<const char*, std::shared_ptr<TAsset>>{"a", a}, {"b", b}, {"c", c}, {"d", d}})
        mManager.AddAsset(key, asset);
    // The order counts: "a" is released before "b" and removes it, so "b" is never released
    // although the test still owns it.
    mManager.ReleaseAll();
    // a took itself and b out; c took itself out; d stayed.
    EXPECT_EQ(gReleased, 3);
    EXPECT_EQ(mManager.GetAssetCount(), 1);

    // Both removed themselves during the release and must be entered again to be restored.
    mManager.AddAsset("a", a);
    mManager.AddAsset("c", c);
    mManager.RestoreAll();
    EXPECT_EQ(gRestored, 3);                // a, c and d
    EXPECT_EQ(mManager.GetAssetCount(), 2); // d and the entry added while restoring
    EXPECT_EQ(mManager.FindAsset("d"), d);
}

TEST_F(AssetTest, CastsByKind)
{
    auto texture = std::make_shared<FakeTexture>("t");
    auto animation = std::make_shared<FakeAnimation>("a");
    auto sound = std::make_shared<FakeSound>("s");
    EXPECT_EQ(AssetCast<FakeTexture>(texture.get()), texture);
    EXPECT_EQ(AssetCast<FakeTexture>(animation.get()), animation); // an animation is a texture
    EXPECT_FALSE(AssetCast<FakeAnimation>(texture.get()));
    EXPECT_FALSE(AssetCast<FakeTexture>(sound.get()));
    EXPECT_EQ(AssetCast<TAsset>(sound.get()), sound);
    EXPECT_FALSE(AssetCast<FakeTexture>(nullptr));
    auto cast = AssetCast<FakeSound>(sound.get());
    // The cast starts from a raw pointer yet joins the existing owners: sound and cast make 2. A
    // separate owner would destroy the asset twice.
    EXPECT_EQ(sound.use_count(), 2); // shares ownership
}

TEST_F(AssetTest, ManagerReleasesAndRestoresTogether)
{
    auto a = std::make_shared<FakeTexture>("a");
    auto b = std::make_shared<FakeTexture>("b");
    mManager.AddAsset("a", a);
    mManager.AddAsset("b", b);
    {
        auto gone = std::make_shared<FakeTexture>("gone");
        mManager.AddAsset("gone", gone);
    }
    EXPECT_FALSE(mManager.FindAsset("never")); // a miss adds an empty entry
    // The four are "a", "b", the expired "gone" and the empty "never".
    EXPECT_EQ(mManager.GetAssetCount(), 4);
    mManager.ReleaseAll();
    EXPECT_EQ(gReleased, 2);
    // Releasing also drops the two entries with no live asset, which leaves "a" and "b".
    EXPECT_EQ(mManager.GetAssetCount(), 2);
    mManager.RestoreAll();
    EXPECT_EQ(gRestored, 2);
    EXPECT_EQ(mManager.GetAssetCount(), 2);

    auto c = std::make_shared<FakeTexture>("c");
    mManager.AddAsset("a", c); // the key now finds the second; the first lives on
    EXPECT_EQ(mManager.FindAsset("a"), c);
    // The local variable is the sole owner, which shows that the manager's entry held no share of
    // it.
    EXPECT_EQ(a.use_count(), 1);
    mManager.RemoveAsset("a");
    EXPECT_EQ(mManager.GetAssetCount(), 1);
    EXPECT_EQ(GetAssetManager(), &mManager);
    EXPECT_STREQ(MakeSoundKey("x", "").CStr(), "x;0;0");
    // Of the query only the group reaches the key; without one, as above, the group is 0.
    EXPECT_STREQ(MakeSoundKey("x", "?vol=1&group=3").CStr(), "x;0;3");
}
