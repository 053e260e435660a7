// Streams on the test device: the refill by halves from the play and write
// cursors, one-shot buffers, the end of long sounds, looping, the volume law,
// pausing, seeking, and the spooler's positions.
#include "sound/tsound.h"
#include "sound/tsoundstream.h"
#include "sound/tstreamspooler.h"

#include "soundfixture.h"

namespace
{
class StreamTest : public SoundTest
{
protected:
    std::shared_ptr<TSoundInstance> Start(const char* fixture, bool loop, uint8_t inMemory = 1)
    {
        mSound = TSound::Get(Fixture(fixture), inMemory, 0);
        EXPECT_TRUE(mSound);
        if (!mSound)
            return nullptr;
        std::shared_ptr<TSoundInstance> instance = mSound->Play(loop);
        EXPECT_TRUE(instance && instance->GetStream());
        return instance;
    }

    std::shared_ptr<TSound> mSound;
};

TEST_F(StreamTest, ShortSoundIsAOneShotEndingOncePlayReachesWrite)
{
    ASSERT_TRUE(mInitResult);
    std::shared_ptr<TSoundInstance> instance = Start("tone_1s5_stereo44.ogg", false);
    TSoundStream* stream = instance->GetStream();
    EXPECT_TRUE(stream->IsOneShot());
    EXPECT_EQ(stream->GetBufferSize(), 352800u);
    EXPECT_FLOAT_EQ(stream->GetBufferDuration(), 2.0f);

    // At 0.6 s the second half takes the last half second of data.
    Pass(600);
    EXPECT_EQ(stream->GetLastHalf(), 2);
    EXPECT_TRUE(stream->IsExhausted());
    // The same half again: a one-shot buffer plays on while play trails write.
    Advance(300);
    EXPECT_TRUE(stream->Update(false));
    // The buffer has played to its end and stopped: play no longer trails write.
    Advance(1200);
    EXPECT_FALSE(stream->Update(false));
    EXPECT_GT(OutputPeak(0, 1490), 15000);
    EXPECT_EQ(OutputPeak(1510, 2100), 0);
}

TEST_F(StreamTest, LongSoundPlaysItsTailThenOneHalfOfSilenceThenStops)
{
    ASSERT_TRUE(mInitResult);
    std::shared_ptr<TSoundInstance> instance = Start("tone_3s_mono44.ogg", false, 0);
    TSoundStream* stream = instance->GetStream();
    EXPECT_FALSE(stream->IsOneShot());
    EXPECT_EQ(stream->GetBufferSize(), 176400u);
    // Passes every 600 ms; the data runs out when the 2.4 s pass refills the
    // second half, which then holds silence.
    for (int pass = 1; pass <= 6; ++pass)
    {
        Pass(600);
        EXPECT_EQ(mManager->GetLiveCount(), 1u) << "pass at " << pass * 600 << " ms";
        EXPECT_EQ(stream->IsExhausted(), pass >= 4) << pass * 600;
    }
    // The pass at 4.2 s finds the play cursor past the second half boundary
    // after the data ended: the stream stops.
    Pass(600);
    EXPECT_EQ(mManager->GetLiveCount(), 0u);
    EXPECT_EQ(mManager->GetFinishedCount(), 1u);
    // Heard: the tone to 3 s, then silence.
    EXPECT_GT(OutputPeak(0, 2990), 15000);
    EXPECT_GT(OutputPeak(2900, 2990), 15000);
    EXPECT_EQ(OutputPeak(3010, 4200), 0);

    // The main thread releases it at its next idle step and the sound is told.
    EXPECT_NE(instance->GetStream(), nullptr);
    mManager->Update();
    EXPECT_EQ(instance->GetStream(), nullptr);
    EXPECT_TRUE(mSound->GetData()->mInstances.empty());
    EXPECT_EQ(compat::test::LiveSoundBufferCount(), 0);
    // The ended instance does nothing any more.
    EXPECT_FALSE(instance->SetPaused(true));
    instance->Seek(1.0f);
}

TEST_F(StreamTest, LoopingSoundNeverRunsOut)
{
    ASSERT_TRUE(mInitResult);
    std::shared_ptr<TSoundInstance> instance = Start("tone_1s5_stereo44.ogg", true);
    TSoundStream* stream = instance->GetStream();
    EXPECT_FALSE(stream->IsOneShot());
    for (int pass = 0; pass < 20; ++pass)
    {
        Pass(510);
        ASSERT_FALSE(stream->IsExhausted()) << pass;
    }
    EXPECT_EQ(mManager->GetLiveCount(), 1u);
    // The loop joins without a gap: the tone never falls silent for 50 ms.
    for (uint32_t at = 0; at + 50 < 10000; at += 50)
        ASSERT_GT(OutputPeak(at, at + 50), 15000) << at;
}

TEST_F(StreamTest, VolumeLaw)
{
    ASSERT_TRUE(mInitResult);
    TSoundStream* stream = Start("tone_1s5_stereo44.ogg", true)->GetStream();
    struct Case
    {
        float volume;
        LONG level;
    } cases[] = {{0.0f, -10000}, {-0.5f, -5000}, {1.5f, 0},     {1.0f, 0},
                 {0.5f, -2500},  {0.25f, -3750}, {1e-6f, -4999}};
    for (const Case& c : cases)
    {
        stream->SetVolume(c.volume);
        LONG level = 1;
        ASSERT_EQ(stream->GetBuffer()->GetVolume(&level), DS_OK);
        EXPECT_EQ(level, c.level) << c.volume;
    }
    // A lost buffer is restored before its volume is set.
    compat::test::LoseSoundBuffers(true);
    stream->SetVolume(0.5f);
    DWORD status = 0;
    stream->GetBuffer()->GetStatus(&status);
    EXPECT_NE(status, DSBSTATUS_BUFFERLOST);
}

TEST_F(StreamTest, SpoolerSeeksByTimeAndStopsAtTheEnd)
{
    auto source = OpenSoundDataSource(Fixture("tone_10s_stereo44.ogg"), true);
    ASSERT_TRUE(source);
    TStreamSpooler spooler(source);
    struct Case
    {
        float seconds;
        uint32_t position;
    } cases[] = {
        // Positions stay on whole frames; the last case leaves it at the end.
        {1.5f, 264600}, {0.0f, 0}, {-1.0f, 0}, {1.0f / 88200.0f, 0}, {10.0f, 1764000}, {25.0f, 1764000},
    };
    for (const Case& c : cases)
    {
        spooler.Seek(c.seconds);
        EXPECT_EQ(spooler.GetPosition(), c.position) << c.seconds;
    }
    // At the end a fill is all silence and reports the end.
    std::vector<uint8_t> bytes(1000, 0xAB);
    uint32_t written = 99;
    EXPECT_FALSE(spooler.Fill(1000, bytes.data(), written, false));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(bytes, std::vector<uint8_t>(1000, 0));
    // Looping wraps to the start within the same fill.
    spooler.Seek(9.999f);
    EXPECT_TRUE(spooler.Fill(1000, bytes.data(), written, true));
    EXPECT_EQ(written, 1000u);
    EXPECT_LT(spooler.GetPosition(), 1000u);
}

TEST_F(StreamTest, SeekRestartsTheBufferAtTheTime)
{
    ASSERT_TRUE(mInitResult);
    std::shared_ptr<TSoundInstance> instance = Start("tone_10s_stereo44.ogg", false, 0);
    TSoundStream* stream = instance->GetStream();
    Advance(300);
    instance->Seek(1.5f);
    // The first half now holds the sound from 1.5 s, and the spooler goes on
    // after it.
    EXPECT_EQ(stream->GetSpooler()->GetPosition(), 264600u + 176400u);
    DWORD play = 1, write = 1;
    stream->GetBuffer()->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 0u);
    DWORD status = 0;
    stream->GetBuffer()->GetStatus(&status);
    EXPECT_TRUE(status & DSBSTATUS_PLAYING);

    // Seeking past the end is held at the end of the data.
    instance->Seek(60.0f);
    ASSERT_TRUE(stream->GetSpooler());
    EXPECT_EQ(stream->GetSpooler()->GetPosition(), 1764000u);
}

TEST_F(StreamTest, PauseStopsTheBufferAndResumePlaysOn)
{
    ASSERT_TRUE(mInitResult);
    std::shared_ptr<TSoundInstance> instance = Start("tone_10s_stereo44.ogg", true, 0);
    TSoundStream* stream = instance->GetStream();
    Advance(200);
    EXPECT_TRUE(instance->SetPaused(true));
    EXPECT_TRUE(stream->IsPaused());
    Advance(200);
    EXPECT_EQ(OutputPeak(210, 400), 0);
    EXPECT_TRUE(mSound->SetPaused(false));
    EXPECT_FALSE(stream->IsPaused());
    Advance(200);
    EXPECT_GT(OutputPeak(400, 600), 15000);
}

// A stopped buffer reports its write cursor at its play cursor, as if it had
// played out; a one-shot stream held back by a pause or by the inactive
// application must outlive any number of passes and play in full once let go.
TEST_F(StreamTest, OneShotHeldBackOutlivesThePassesAndPlaysWhenLetGo)
{
    ASSERT_TRUE(mInitResult);
    struct Case
    {
        const char* fixture;
        bool byDeactivation; // else paused by the game before it ever played
    };
    for (const Case& c : {Case{"tone_1s5_stereo44.ogg", true}, Case{"tone_0s5_mono22.ogg", true},
                          Case{"tone_1s5_stereo44.ogg", false}, Case{"tone_0s5_mono22.ogg", false}})
    {
        SCOPED_TRACE(std::string(c.fixture) + (c.byDeactivation ? " inactive" : " paused"));
        mOutput.clear();
        if (c.byDeactivation)
            mManager->SetActive(false);
        std::shared_ptr<TSoundInstance> instance = Start(c.fixture, false);
        ASSERT_TRUE(instance);
        TSoundStream* stream = instance->GetStream();
        ASSERT_TRUE(stream->IsOneShot());
        if (!c.byDeactivation)
            instance->SetPaused(true);
        for (int i = 0; i < 4; ++i)
            Pass(600);
        mManager->Update();
        ASSERT_EQ(instance->GetStream(), stream);
        EXPECT_EQ(OutputPeak(0, 2400), 0);

        if (c.byDeactivation)
            mManager->SetActive(true);
        else
            instance->SetPaused(false);
        for (int i = 0; i < 5 && instance->GetStream(); ++i)
        {
            Pass(600);
            mManager->Update();
        }
        EXPECT_GT(OutputPeak(2400, 2800), 5000);
        // Played out, it ends as any one-shot does.
        EXPECT_EQ(instance->GetStream(), nullptr);
        mSound.reset();
    }
}

TEST_F(StreamTest, FailedBufferCreationIsLoggedAndTheStreamRunsOnItsClock)
{
    ASSERT_TRUE(mInitResult);
    compat::test::FailNextSound(compat::test::SoundCall::CreateSoundBuffer, DSERR_OUTOFMEMORY);
    std::shared_ptr<TSoundInstance> instance = Start("tone_1s5_stereo44.ogg", false);
    EXPECT_EQ(instance->GetStream()->GetBuffer(), nullptr);
    EXPECT_NE(LogText().find("DX Error:  (0x8007000e), File .\\soundstream, Line 233"), std::string::npos);
    Pass(1000);
    EXPECT_EQ(mManager->GetLiveCount(), 1u);
    Pass(600);
    EXPECT_EQ(mManager->GetLiveCount(), 0u);
}

TEST_F(StreamTest, FailedHalfLockEndsTheStream)
{
    ASSERT_TRUE(mInitResult);
    std::shared_ptr<TSoundInstance> instance = Start("tone_10s_stereo44.ogg", true, 0);
    compat::test::FailNextSound(compat::test::SoundCall::Lock, DSERR_INVALIDCALL);
    Pass(600);
    EXPECT_EQ(mManager->GetLiveCount(), 0u);
    EXPECT_NE(LogText().find("File .\\soundstream, Line 409"), std::string::npos);
}
} // namespace
