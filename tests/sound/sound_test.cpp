// Sounds: names with a group suffix and their keys, the asset cache, plays
// and instances, stopping, and dropping the last owner.
#include "sound/tsound.h"

#include "sound/tsoundstream.h"

#include "soundfixture.h"
#include "tests/support/platformaccess.h"

namespace
{
class SoundAssetTest : public SoundTest
{
};

// The key is the name without its suffix, then the in-memory flag and the group, joined by
// semicolons. A group= in the suffix overrides the group passed in: with no digits it gives 0
// rather than the passed 3, and "12z" gives 12. A suffix without group= is cut off and the passed
// group stands. A name without an extension stays so in its key, though the .ogg file is found.
TEST_F(SoundAssetTest, GroupSuffixSetsTheGroupAndTheKey)
{
    AddMemoryFile("audio/music/mainmenu_bgm.ogg", "tone_10s_stereo44.ogg");
    struct Case
    {
        const char* name;
        uint8_t inMemory;
        // The group passed to Get, which counts only when the name has no group= of its own.
        int group;
        int expectedGroup;
        const char* key;
    } cases[] = {
        {"audio/music/mainmenu_bgm.ogg?group=2", 0, 0, 2, "audio/music/mainmenu_bgm.ogg;0;2"},
        {"audio/music/mainmenu_bgm.ogg?group=", 0, 3, 0, "audio/music/mainmenu_bgm.ogg;0;0"},
        {"audio/music/mainmenu_bgm.ogg?loud", 1, 3, 3, "audio/music/mainmenu_bgm.ogg;1;3"},
        {"audio/music/mainmenu_bgm.ogg?x=1&group=12z", 1, 0, 12, "audio/music/mainmenu_bgm.ogg;1;12"},
        {"audio/music/mainmenu_bgm", 0, 1, 1, "audio/music/mainmenu_bgm;0;1"},
    };
    for (const Case& c : cases)
    {
        std::shared_ptr<TSound> sound = TSound::Get(c.name, c.inMemory, c.group);
        ASSERT_TRUE(sound) << c.name;
        EXPECT_EQ(sound->GetData()->mGroup, c.expectedGroup) << c.name;
        EXPECT_EQ(TSound::FindSound(c.key), sound) << c.name;
        // Asked again, the same sound comes back.
        EXPECT_EQ(TSound::Get(c.name, c.inMemory, c.group), sound) << c.name;
    }
    EXPECT_STREQ(TSound::Get("audio/music/mainmenu_bgm.ogg?group=2", 0, 0)->GetData()->mName.CStr(),
                 "audio/music/mainmenu_bgm.ogg");
}

// The in-memory flag is part of the key, so one file gives two separate sounds.
TEST_F(SoundAssetTest, InMemoryAndStreamedAreTwoSounds)
{
    auto held = TSound::Get(Fixture("tone_1s5_stereo44.ogg"), 1, 0);
    auto streamed = TSound::Get(Fixture("tone_1s5_stereo44.ogg"), 0, 0);
    ASSERT_TRUE(held && streamed);
    EXPECT_NE(held, streamed);
    EXPECT_FLOAT_EQ(held->GetDuration(), 1.5f);
}

TEST_F(SoundAssetTest, MissingFileIsLoggedAndTriedAgainLater)
{
    EXPECT_FALSE(TSound::Get("audio/sound/absent", 0, 0));
    EXPECT_NE(LogText().find("TSound::Get: No valid sound file found: audio/sound/absent"),
              std::string::npos);
    // A failed Get leaves nothing under the key, so the next Get looks for the file again and
    // finds it once it exists.
    EXPECT_FALSE(TSound::FindSound("audio/sound/absent;0;0"));
    AddMemoryFile("audio/sound/absent.ogg", "tone_0s5_mono22.ogg");
    EXPECT_TRUE(TSound::Get("audio/sound/absent", 0, 0));
    EXPECT_FALSE(TSound::Get("", 0, 0));
}

TEST_F(SoundAssetTest, ThreePlaysGiveThreeInstances)
{
    ASSERT_TRUE(mInitResult);
    auto sound = TSound::Get(Fixture("tone_1s5_stereo44.ogg"), 1, 0);
    ASSERT_TRUE(sound);
    std::vector<std::shared_ptr<TSoundInstance>> instances;
    for (int i = 0; i < 3; ++i)
        instances.push_back(sound->Play(false));
    EXPECT_EQ(sound->GetData()->mInstances.size(), 3u);
    EXPECT_EQ(mManager->GetLiveCount(), 3u);
    // Stop returns whether it stopped anything, so the second call returns false. It releases the
    // streams and their buffers at once, with no Update needed.
    EXPECT_TRUE(sound->Stop());
    EXPECT_FALSE(sound->Stop());
    EXPECT_EQ(mManager->GetLiveCount(), 0u);
    for (const auto& instance : instances)
        EXPECT_EQ(instance->GetStream(), nullptr);
    EXPECT_EQ(compat::test::LiveSoundBufferCount(), 0);
}

TEST_F(SoundAssetTest, StoppingOneInstance)
{
    ASSERT_TRUE(mInitResult);
    auto sound = TSound::Get(Fixture("tone_1s5_stereo44.ogg"), 1, 0);
    auto first = sound->Play(true);
    auto second = sound->Play(true);
    // Stopping one instance also takes it out of its sound's list; the other plays on.
    first->Stop();
    EXPECT_EQ(first->GetStream(), nullptr);
    EXPECT_NE(second->GetStream(), nullptr);
    EXPECT_EQ(sound->GetData()->mInstances.size(), 1u);
    EXPECT_FALSE(sound->StopInstance(nullptr));
}

TEST_F(SoundAssetTest, DroppingTheLastOwnerStopsItsInstances)
{
    ASSERT_TRUE(mInitResult);
    auto sound = TSound::Get(Fixture("tone_10s_stereo44.ogg"), 0, 0);
    auto instance = sound->Play(true);
    EXPECT_EQ(mManager->GetLiveCount(), 1u);
    // This was the only owner: neither the cache nor the instance keeps a sound alive.
    sound.reset();
    EXPECT_EQ(mManager->GetLiveCount(), 0u);
    EXPECT_EQ(instance->GetStream(), nullptr);
    // The instance outlives its sound and does nothing.
    instance->Stop();
    EXPECT_FALSE(instance->SetPaused(false));
}

TEST_F(SoundAssetTest, PlayWithoutDataOrManager)
{
    // Create makes a sound under a key but loads no data, so Play has nothing to start.
    auto empty = TSound::Create("nothing;0;0");
    EXPECT_FALSE(empty->Play(false));
    EXPECT_NE(LogText().find("Play of uninitialized sound"), std::string::npos);

    auto sound = TSound::Get(Fixture("tone_1s5_stereo44.ogg"), 1, 0);
    // Takes the manager out of the platform, leaving a null pointer for Play to find. It must go
    // back before the test ends: the local pointer would otherwise destroy it, and TearDown still
    // unlocks it through mManager.
    std::unique_ptr<TSoundManager> manager = std::move(PlatformState(mPlatformObject).SoundManager());
    EXPECT_FALSE(sound->Play(false));
    PlatformState(mPlatformObject).SoundManager() = std::move(manager);
    EXPECT_NE(LogText().find("No Sound Manager"), std::string::npos);
}

TEST_F(SoundAssetTest, AssetMapsLoadSounds)
{
    AddMemoryFile("audio/sound/found.ogg", "tone_0s5_mono22.ogg");
    TAssetMap map;
    // The map knows the asset by the name as given, suffix included, while the sound's key holds
    // the name with the extension that was found, and the group from the suffix.
    map.AddAsset("audio/sound/found?group=1");
    EXPECT_TRUE(map.HasAsset("audio/sound/found?group=1"));
    auto sound = TSound::FindSound("audio/sound/found.ogg;0;1");
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->GetData()->mGroup, 1);
}
} // namespace
