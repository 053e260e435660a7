// The sound manager: group volumes, pausing by group, activation, the device
// set-up and its failures, the no-device mode, and its thread's life.
#include "sound/tsoundmanager.h"

#include "compat/system/threadstart.h"

#include "sound/tsound.h"
#include "sound/tsoundstream.h"

#include "soundfixture.h"

#include <chrono>
#include <thread>

namespace
{
// Returns the buffer's own level, in hundredths of a decibel. It starts at 1, above DirectSound's
// maximum of 0, so a failed read cannot pass for a real level. The instance needs a live stream
// with a buffer, so this does not suit the no-device tests.
LONG BufferVolume(const std::shared_ptr<TSoundInstance>& instance)
{
    LONG level = 1;
    instance->GetStream()->GetBuffer()->GetVolume(&level);
    return level;
}

// The status starts at 0, so a failed read counts as not playing.
bool Playing(const std::shared_ptr<TSoundInstance>& instance)
{
    DWORD status = 0;
    instance->GetStream()->GetBuffer()->GetStatus(&status);
    return (status & DSBSTATUS_PLAYING) != 0;
}

// Linux lists one directory per thread of the process under /proc/self/task, so the number of
// entries is the number of threads.
int ThreadCount()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

class ManagerTest : public SoundTest
{
protected:
    // Streams the sound rather than holding it in memory. Looping is the default so that a sound
    // cannot run out while a test is still looking at it.
    std::shared_ptr<TSoundInstance> Start(int group, bool loop = true)
    {
        auto sound = TSound::Get(Fixture("tone_10s_stereo44.ogg"), 0, group);
        EXPECT_TRUE(sound);
        mSounds.push_back(sound);
        return sound->Play(loop);
    }

    // Keeps an owner for each started sound: a sound that loses its last owner stops its
    // instances, which would end the play as soon as Start returned.
    std::vector<std::shared_ptr<TSound>> mSounds;
};

TEST_F(ManagerTest, GroupWithoutAnEntryPlaysAtTheMasterVolume)
{
    ASSERT_TRUE(mInitResult);
    auto music = Start(2);
    auto effect = Start(0);
    mManager->SetMasterVolume(0.5f);
    EXPECT_FLOAT_EQ(mManager->GetGroupVolume(2), 0.5f);
    // Above zero, the level is (volume - 1) * 5000: 0.5 gives -2500.
    EXPECT_EQ(BufferVolume(music), -2500);
    EXPECT_EQ(BufferVolume(effect), -2500);

    // Setting a group's volume creates its entry; only that group changes.
    mManager->SetGroupVolume(2, 0.5f);
    // The group's own volume is multiplied by the master: 0.5 * 0.5 = 0.25, and so a level of
    // (0.25 - 1) * 5000 = -3750.
    EXPECT_FLOAT_EQ(mManager->GetGroupVolume(2), 0.25f);
    EXPECT_FLOAT_EQ(mManager->GetGroupVolume(0), 0.5f);
    EXPECT_EQ(BufferVolume(music), -3750);
    EXPECT_EQ(BufferVolume(effect), -2500);

    // A master of exactly 0 mutes everything completely.
    mManager->SetMasterVolume(0.0f);
    // Zero is a special case: the linear law alone would stop at -5000, but an exact 0 gives
    // DirectSound's minimum.
    EXPECT_EQ(BufferVolume(music), -10000);
    EXPECT_EQ(BufferVolume(effect), -10000);
}

TEST_F(ManagerTest, PausingByGroup)
{
    ASSERT_TRUE(mInitResult);
    auto music = Start(2);
    auto effect = Start(0);
    mManager->SetPaused(true, 2);
    EXPECT_FALSE(Playing(music));
    EXPECT_TRUE(Playing(effect));
    // Group -1 means every group. The music is already paused, and only the effect changes here.
    mManager->SetPaused(true, -1);
    EXPECT_FALSE(Playing(effect));
    // Set while the music is paused, the volume must still be in force once it resumes: 0.5 under
    // the untouched master gives -2500.
    mManager->SetGroupVolume(2, 0.5f);
    mManager->SetPaused(false, -1);
    EXPECT_TRUE(Playing(music));
    EXPECT_TRUE(Playing(effect));
    EXPECT_EQ(BufferVolume(music), -2500);
}

TEST_F(ManagerTest, ReactivationResumesOnlyWhatDeactivationPaused)
{
    ASSERT_TRUE(mInitResult);
    auto pausedByGame = Start(0);
    auto playing = Start(0);
    // Paused before the deactivation, so the deactivation does not mark this stream as its own to
    // resume.
    pausedByGame->SetPaused(true);

    mManager->SetActive(false);
    EXPECT_FALSE(Playing(playing));
    EXPECT_TRUE(playing->GetStream()->IsPausedByDeactivation());
    EXPECT_FALSE(pausedByGame->GetStream()->IsPausedByDeactivation());

    // A sound started while inactive waits for the activation.
    auto startedInactive = Start(0);
    EXPECT_FALSE(Playing(startedInactive));
    EXPECT_TRUE(startedInactive->GetStream()->IsPausedByDeactivation());

    mManager->SetActive(true);
    EXPECT_TRUE(Playing(playing));
    EXPECT_TRUE(Playing(startedInactive));
    EXPECT_FALSE(Playing(pausedByGame));
    EXPECT_TRUE(pausedByGame->GetStream()->IsPaused());
}

TEST_F(ManagerTest, WindowActivationReachesTheManager)
{
    ASSERT_TRUE(mInitResult);
    auto playing = Start(0);
    // Calls the platform's handler directly; no window message is involved.
    mPlatformObject->OnActivateApp(false);
    EXPECT_FALSE(mManager->IsActive());
    EXPECT_FALSE(Playing(playing));
    mPlatformObject->OnActivateApp(true);
    EXPECT_TRUE(mManager->IsActive());
    EXPECT_TRUE(Playing(playing));
}

TEST_F(ManagerTest, AStreamIsReleasedOnTheMainThreadAfterThePassThatRetiredIt)
{
    ASSERT_TRUE(mInitResult);
    auto instance = Start(0, false);
    // Stopping the stream itself only moves it from the live to the finished list. The instance
    // keeps its pointer until Update releases the stream, whereas TSoundInstance::Stop clears it
    // at once.
    instance->GetStream()->Stop(true);
    EXPECT_EQ(mManager->GetLiveCount(), 0u);
    EXPECT_EQ(mManager->GetFinishedCount(), 1u);
    EXPECT_NE(instance->GetStream(), nullptr);
    mManager->Update();
    EXPECT_EQ(mManager->GetFinishedCount(), 0u);
    EXPECT_EQ(instance->GetStream(), nullptr);
}

TEST_F(ManagerTest, PassesWorkAtMostEvery500Ms)
{
    ASSERT_TRUE(mInitResult);
    auto instance = Start(0);
    TSoundStream* stream = instance->GetStream();
    // Exactly 500 ms is not yet enough, so the last half filled is still the first, from the start
    // of play. One more millisecond makes 501, and the pass fills the second half.
    Pass(500);
    EXPECT_EQ(stream->GetLastHalf(), 1);
    Pass(1);
    EXPECT_EQ(stream->GetLastHalf(), 2);
}

// A manager the system gives no service thread: its refusal is logged.
class NoServiceThreadTest : public ManagerTest
{
protected:
    // The order matters: the refusal must be in place before the base SetUp, whose InitSound tries
    // to start the service thread, and the thread count is taken before that too. The refusal is
    // lifted afterwards so that it does not reach other thread starts.
    void SetUp() override
    {
        compat::SetRefusalLog([](const char* line) { WriteLog("%s", line); });
        compat::test::RefuseThreadStarts(EAGAIN);
        mThreadsBefore = ThreadCount();
        ManagerTest::SetUp();
        compat::test::RefuseThreadStarts(0);
    }
    void TearDown() override
    {
        ManagerTest::TearDown();
        compat::SetRefusalLog(nullptr);
    }
    int mThreadsBefore = 0;
};

// Without its service thread the sound still plays: the main loop's upkeep
// fills the streams as the thread would have, and the game is told once.
TEST_F(NoServiceThreadTest, TheMainLoopFillsTheStreams)
{
    ASSERT_TRUE(mInitResult);
    // The same count as before SetUp shows that InitSound left no extra thread running.
    EXPECT_EQ(ThreadCount(), mThreadsBefore);
    auto instance = Start(0);
    TSoundStream* stream = instance->GetStream();
    // The fixture holds the sound lock, as the main thread may when it calls.
    Advance(500);
    // Update does the service pass here, with the same limit as the thread's passes: nothing at
    // 500 ms, the second half at 501 ms.
    mManager->Update();
    EXPECT_EQ(stream->GetLastHalf(), 1);
    Advance(1);
    mManager->Update();
    EXPECT_EQ(stream->GetLastHalf(), 2);
    const std::string told =
        "No thread could be started for the sound service (Resource temporarily unavailable): "
        "the game's main loop fills the sound streams";
    const std::string log = LogText();
    const size_t at = log.find(told);
    EXPECT_NE(at, std::string::npos) << log;
    // Searches on from just past the first match, so a second copy of the message anywhere later
    // in the log fails the test.
    EXPECT_EQ(log.find(told, at + 1), std::string::npos) << "told twice";
}

class NoDeviceTest : public SoundTest
{
protected:
    // SetUp asks for the device before it creates the platform, so InitSound already finds none.
    compat::test::SoundDeviceKind Device() const override { return compat::test::SoundDeviceKind::None; }
};

TEST_F(NoDeviceTest, SoundsStartAndEndOnTheirClocks)
{
    // Init reports failure, yet the manager stays usable: sounds still start, and with no buffer
    // to play they end by elapsed time.
    EXPECT_FALSE(mInitResult);
    EXPECT_NE(LogText().find("DX Error:  (0x88780078), File .\\soundmanager, Line 163"), std::string::npos);
    auto sound = TSound::Get(Fixture("tone_3s_mono44.ogg"), 0, 0);
    ASSERT_TRUE(sound);
    auto instance = sound->Play(false);
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->GetStream()->GetBuffer(), nullptr);
    // Passes every 501 ms: the one at 3006 ms is the first after 3 seconds.
    for (int pass = 1; pass <= 5; ++pass)
    {
        // Five passes reach 5 * 501 = 2505 ms, short of the sound's 3000 ms.
        Pass(501);
        EXPECT_EQ(mManager->GetLiveCount(), 1u) << pass * 501;
    }
    Pass(501);
    EXPECT_EQ(mManager->GetLiveCount(), 0u);
    mManager->Update();
    EXPECT_EQ(instance->GetStream(), nullptr);
}

TEST_F(NoDeviceTest, PausedClockTimeDoesNotCount)
{
    auto sound = TSound::Get(Fixture("tone_3s_mono44.ogg"), 0, 0);
    ASSERT_TRUE(sound);
    auto instance = sound->Play(false);
    Pass(1000);
    instance->SetPaused(true);
    // Longer than the whole sound, so it would end here if paused time counted.
    Pass(5000);
    EXPECT_EQ(mManager->GetLiveCount(), 1u);
    // Paused by the game, it stays paused through a deactivation.
    mManager->SetActive(false);
    mManager->SetActive(true);
    EXPECT_TRUE(instance->GetStream()->IsPaused());
    instance->SetPaused(false);
    // Played time is now 1000 + 1900 = 2900 ms, just under 3000. The next 600 ms bring it to 3500,
    // and the sound ends.
    Pass(1900);
    EXPECT_EQ(mManager->GetLiveCount(), 1u);
    Pass(600);
    EXPECT_EQ(mManager->GetLiveCount(), 0u);
}

TEST_F(NoDeviceTest, ASecondInitStartsNoSecondThread)
{
    // Counted after SetUp's failed Init, so the service thread it started is already included.
    int threads = ThreadCount();
    EXPECT_FALSE(mManager->Init());
    EXPECT_EQ(ThreadCount(), threads);
    // Once a device can be had, a later Init sets it up.
    compat::test::SetSoundDevice(compat::test::SoundDeviceKind::Test);
    EXPECT_TRUE(mManager->Init());
    EXPECT_TRUE(mManager->IsInitialised());
    EXPECT_EQ(ThreadCount(), threads);
}

TEST(SoundManagerLife, DestroyedWithoutInit)
{
    auto start = std::chrono::steady_clock::now();
    // With no Init there is no service thread, and the destructor must not wait for one.
    delete new TSoundManager;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(SoundManagerLife, DestroyedPromptlyAfterInit)
{
    compat::test::SetSoundDevice(compat::test::SoundDeviceKind::None);
    auto* manager = new TSoundManager;
    EXPECT_FALSE(manager->Init());
    // The clock starts after Init, so only the destructor's wait for the thread is timed.
    auto start = std::chrono::steady_clock::now();
    delete manager;
    // The thread's 50 ms sleep is cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    compat::test::ResetSound();
}
} // namespace
