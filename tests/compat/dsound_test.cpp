// The DirectSound stand-in: mixing (level, pitch, resampling, mono to both
// sides, the volume law), the play and write cursors, locking with wrap, the
// argument checks, and a tone through SDL's "disk" audio driver.
#include "compat/sound/dsound.h"
#include "compat/sound/soundtesthooks.h"
#include "compat/system/threadstart.h"
#include "forkedrun.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The cooperative-level call refuses a null window, so the tests pass this non-null handle;
// nothing here uses it as a real window.
const HWND kWindow = reinterpret_cast<HWND>(1);

// Derives the dependent fields from rate and channels. Stereo at 44100 Hz gives a 4-byte block and
// 176400 bytes a second; mono at 22050 Hz gives 2 and 44100. The sample width is fixed at 16 bits,
// so a test wanting another must change the result.
WAVEFORMATEX Pcm(DWORD rate, WORD channels)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = static_cast<WORD>(2 * channels);
    f.nAvgBytesPerSec = f.nBlockAlign * rate;
    return f;
}

// A sine of `hz` at `amplitude` in every channel, `frames` long.
std::vector<int16_t> Sine(double hz, double amplitude, DWORD rate, int channels, DWORD frames)
{
    // Widened before the multiplication, so the sample count is not computed in 32 bits.
    std::vector<int16_t> out(size_t(frames) * channels);
    for (DWORD i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[size_t(i) * channels + c] =
                static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * hz * i / rate)));
    return out;
}

// Starts from the values an empty recording gives: no peak, no pitch, equal sides. A frequency of
// 0 means that fewer than two upward crossings were found.
struct Measure
{
    int peak = 0;
    double hz = 0.0;
    bool sidesEqual = true;
};

// Peak, frequency (from upward zero crossings) and channel equality of
// interleaved stereo at 44100 Hz.
Measure Analyse(const std::vector<int16_t>& stereo, size_t from = 0)
{
    Measure m;
    int crossings = 0;
    size_t frames = stereo.size() / 2;
    size_t first = 0, last = 0;
    // `from` counts frames, not samples. Peak and pitch come from the left side alone; the right
    // side is only compared with it.
    for (size_t i = from; i < frames; ++i)
    {
        int l = stereo[2 * i], r = stereo[2 * i + 1];
        m.peak = std::max(m.peak, std::abs(l));
        m.sidesEqual = m.sidesEqual && l == r;
        // A crossing needs a negative sample followed by one at or above zero, so a sample of
        // exactly zero is not counted twice and leading silence counts as none. The check against
        // `from` keeps the look back inside the measured range.
        if (i > from && stereo[2 * (i - 1)] < 0 && l >= 0)
        {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    // n crossings enclose n - 1 periods. A 441 Hz tone has 100 frames a period: crossings at 100,
    // 200, up to 44000 are 440, giving 439 * 44100 / 43900 = 441.
    if (crossings > 1)
        m.hz = (crossings - 1) * 44100.0 / double(last - first);
    return m;
}

// Gives each test a DirectSound object on the test device. `Buffer` makes and fills a sound, the
// test starts it, and `Run` pulls mixed frames out, so time moves by frames asked for and not by
// the clock. Positions and levels can therefore be compared exactly.
class DirectSoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        compat::test::ResetSound();
        // The kind of device must be set before the object is created, because creation fails when
        // there is no device.
        compat::test::SetSoundDevice(compat::test::SoundDeviceKind::Test);
        ASSERT_EQ(DirectSoundCreate(nullptr, &mDs, nullptr), DS_OK);
        ASSERT_EQ(mDs->SetCooperativeLevel(kWindow, DSSCL_PRIORITY), DS_OK);
    }
    void TearDown() override
    {
        // The fixture holds the reference to each buffer from `Buffer`, so tests stop those
        // buffers but must not release them. Buffers go before the object that made them.
        for (LPDIRECTSOUNDBUFFER b : mBuffers)
            b->Release();
        // googletest calls TearDown even after a fatal failure in SetUp, so the object may still
        // be null.
        if (mDs)
            mDs->Release();
        // Counted before the reset, so a reference that a test forgot to release shows up here.
        EXPECT_EQ(compat::test::LiveSoundBufferCount(), 0);
        compat::test::ResetSound();
    }

    // A secondary buffer holding the samples.
    LPDIRECTSOUNDBUFFER Buffer(const std::vector<int16_t>& samples, DWORD rate, WORD channels)
    {
        WAVEFORMATEX f = Pcm(rate, channels);
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
        // The size is in bytes, two for each 16-bit sample, whatever the channel count.
        desc.dwBufferBytes = static_cast<DWORD>(samples.size() * 2);
        desc.lpwfxFormat = &f;
        LPDIRECTSOUNDBUFFER buffer = nullptr;
        // An EXPECT, since the fatal ASSERT forms cannot be used in a function that returns a
        // value. The null check below ends the helper instead.
        EXPECT_EQ(mDs->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
        if (!buffer)
            return nullptr;
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        // A lock of the whole buffer from offset 0 does not wrap, so the first region takes all
        // the samples and the second needs no copy.
        EXPECT_EQ(buffer->Lock(0, desc.dwBufferBytes, &p1, &n1, &p2, &n2, 0), DS_OK);
        std::memcpy(p1, samples.data(), n1);
        EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
        mBuffers.push_back(buffer);
        return buffer;
    }

    // Advances the device by `frames` and returns what it mixed: interleaved stereo at 44100 Hz,
    // two samples a frame. Playing buffers move on by the same stretch of time.
    std::vector<int16_t> Run(DWORD frames)
    {
        std::vector<int16_t> out(size_t(frames) * 2);
        compat::test::RunSoundDevice(frames, out.data());
        return out;
    }

    LPDIRECTSOUND mDs = nullptr;
    std::vector<LPDIRECTSOUNDBUFFER> mBuffers;
};

TEST_F(DirectSoundTest, ToneKeepsItsPitchAndLevelAtEveryRate)
{
    struct Case
    {
        DWORD rate;
        WORD channels;
    } cases[] = {{44100, 2}, {22050, 1}, {11025, 2}, {48000, 1}, {32000, 2}};
    for (const Case& c : cases)
    {
        // One second of sound holds 441 whole periods at each of these rates, so the loop joins
        // without a click that would disturb the crossings or the peak.
        LPDIRECTSOUNDBUFFER b = Buffer(Sine(441.0, 12000, c.rate, c.channels, c.rate), c.rate, c.channels);
        ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        Measure m = Analyse(Run(44100));
        EXPECT_NEAR(m.hz, 441.0, 0.5) << c.rate;
        EXPECT_NEAR(m.peak, 12000, 120) << c.rate;
        EXPECT_TRUE(m.sidesEqual) << c.rate;
        // The buffer lives until TearDown; left playing, it would be added to the next case's
        // tone.
        b->Stop();
    }
}

TEST_F(DirectSoundTest, VolumeIsHundredthsOfADecibel)
{
    LPDIRECTSOUNDBUFFER b = Buffer(Sine(441.0, 20000, 44100, 1, 4410), 44100, 1);
    b->Play(0, 0, DSBPLAY_LOOPING);
    struct Case
    {
        // The expected peak is 20000 * 10^(volume / 2000). For -600 that is 20000 * 0.5012 =
        // 10024, for -5000 it is 63, and for -10000 it is 0.2, which rounds to silence.
        LONG volume;
        int peak;
    } cases[] = {{0, 20000}, {-600, 10024}, {-2000, 2000}, {-5000, 63}, {-10000, 0}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
        // The tolerance is 1 % plus 2 steps, so that the quiet cases still have room for rounding.
        // The loop length is no whole number of periods, which does not matter to a peak.
        EXPECT_NEAR(Analyse(Run(4410)).peak, c.peak, 2 + c.peak / 100) << c.volume;
    }
    // 0 and -10000 were accepted above as the ends of the range; one step beyond either is
    // refused, so a buffer can be made quieter but not louder than its samples.
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
}

TEST_F(DirectSoundTest, BuffersAddUpAndClip)
{
    // A constant level makes the sum predictable at any frame: 441 stereo frames of 20000 on both
    // sides.
    LPDIRECTSOUNDBUFFER a = Buffer(std::vector<int16_t>(882, 20000), 44100, 2);
    LPDIRECTSOUNDBUFFER b = Buffer(std::vector<int16_t>(882, 20000), 44100, 2);
    a->Play(0, 0, DSBPLAY_LOOPING);
    std::vector<int16_t> out = Run(100);
    EXPECT_EQ(out[0], 20000);
    b->Play(0, 0, DSBPLAY_LOOPING);
    out = Run(100);
    // 20000 + 20000 exceeds 16 bits and is held at 32767. Without the clip it would wrap round to
    // -25536, a loud crack.
    EXPECT_EQ(out[0], 32767);
}

TEST_F(DirectSoundTest, CursorsAdvanceWithThePlayedSamples)
{
    // One second of 44100 Hz mono: 88200 bytes; the write lead is 15 ms.
    LPDIRECTSOUNDBUFFER b = Buffer(std::vector<int16_t>(44100, 0), 44100, 1);
    // 15 ms at 44100 Hz is 661.5 frames, cut to 661; at 2 bytes a mono frame the lead is 1322
    // bytes.
    const DWORD size = 88200, lead = 661 * 2;
    // Seeded with values other than the expected ones, so that a call which writes nothing is
    // noticed.
    DWORD play = 1, write = 1, status = 9;
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u);

    b->Play(0, 0, DSBPLAY_LOOPING);
    // The buffer has the device's rate, so a mixed frame uses one mono sample: 11025 frames move
    // the play cursor 22050 bytes.
    Run(11025);
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 22050u);
    EXPECT_EQ(write, 22050u + lead);
    b->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // Near the end of a looping buffer the write cursor wraps.
    Run(44000 - 11025);
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 88000u);
    // 88000 + 1322 runs past the end at 88200 and comes round to 1122.
    EXPECT_EQ(write, 88000u + lead - size);
    // Stopped, both cursors stay where play stopped.
    b->Stop();
    Run(1000);
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 88000u);
    EXPECT_EQ(write, play);
    // A looping buffer wraps its play cursor.
    b->Play(0, 0, DSBPLAY_LOOPING);
    // Play resumes where Stop left it: 200 frames are 400 bytes, and 88000 + 400 - 88200 = 200.
    Run(200);
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 200u);

    // Played once, the write cursor stops at the end, and after it both are 0.
    b->Stop();
    // Stop does not rewind, so the single pass has to be set to the start by hand.
    ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
    b->Play(0, 0, 0);
    Run(43900);
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 87800u);
    // 87800 + 1322 would pass the end. Without looping the cursor is held at the buffer size
    // instead of wrapping.
    EXPECT_EQ(write, size);
    // Just 300 frames are left, so the sound ends within this run; the position returns to 0 and
    // the playing status clears.
    Run(400);
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u);
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    // Offsets run from 0 to size - 1; the size itself is already outside.
    EXPECT_EQ(b->SetCurrentPosition(size), DSERR_INVALIDPARAM);
}

TEST_F(DirectSoundTest, LockPastTheEndWrapsIntoTheSecondRegion)
{
    // 100 samples are 200 bytes, so the lock below at offset 150 has 50 bytes before the end and
    // takes its other 50 from the start.
    LPDIRECTSOUNDBUFFER b = Buffer(std::vector<int16_t>(100, 0), 44100, 2);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(b->Lock(150, 100, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 50u);
    EXPECT_EQ(n2, 50u);
    std::memset(p1, 0x11, n1);
    std::memset(p2, 0x22, n2);
    // A second lock before the unlock is refused.
    void* q = nullptr;
    DWORD m = 0;
    EXPECT_EQ(b->Lock(0, 4, &q, &m, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    // Locking the whole buffer shows where the two patterns landed: 0x22 in bytes 0 to 49,
    // untouched zeros from 50, and 0x11 from 150. No second region is needed, so its pointers may
    // be null.
    ASSERT_EQ(b->Lock(0, 200, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    auto* bytes = static_cast<uint8_t*>(p1);
    EXPECT_EQ(bytes[0], 0x22);
    EXPECT_EQ(bytes[49], 0x22);
    EXPECT_EQ(bytes[50], 0);
    EXPECT_EQ(bytes[150], 0x11);
    EXPECT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);
}

TEST_F(DirectSoundTest, ArgumentsAreChecked)
{
    WAVEFORMATEX f = Pcm(44100, 2);
    // Tries one description and returns the result. A buffer that does get made is released at
    // once, which keeps the live count in TearDown at zero.
    auto create = [&](DWORD flags, DWORD bytes, WAVEFORMATEX* format)
    {
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = flags;
        desc.dwBufferBytes = bytes;
        desc.lpwfxFormat = format;
        LPDIRECTSOUNDBUFFER buffer = nullptr;
        HRESULT hr = mDs->CreateSoundBuffer(&desc, &buffer, nullptr);
        if (buffer)
            buffer->Release();
        return hr;
    };
    WAVEFORMATEX eightBit = f;
    eightBit.wBitsPerSample = 8;
    WAVEFORMATEX sixChannels = Pcm(44100, 6);
    WAVEFORMATEX slow = Pcm(50, 1);
    EXPECT_EQ(create(0, 4096, &f), DS_OK);
    // Two bytes cannot hold even one 4-byte stereo frame.
    EXPECT_EQ(create(0, 2, &f), DSERR_INVALIDPARAM);
    EXPECT_EQ(create(0, DSBSIZE_MAX + 1, &f), DSERR_INVALIDPARAM);
    EXPECT_EQ(create(0, 4096, nullptr), DSERR_INVALIDPARAM);
    // A missing format is a bad parameter, while a well-formed one that the mixer does not take is
    // a bad format: 8 bits, six channels, or a rate below DirectSound's minimum of 100 Hz.
    EXPECT_EQ(create(0, 4096, &eightBit), DSERR_BADFORMAT);
    EXPECT_EQ(create(0, 4096, &sixChannels), DSERR_BADFORMAT);
    EXPECT_EQ(create(0, 4096, &slow), DSERR_BADFORMAT);
    // The primary buffer is described without size or format; giving them is an error.
    EXPECT_EQ(create(DSBCAPS_PRIMARYBUFFER, 0, nullptr), DS_OK);
    EXPECT_EQ(create(DSBCAPS_PRIMARYBUFFER, 4096, &f), DSERR_INVALIDPARAM);
    EXPECT_EQ(mDs->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);

    // The primary buffer's format needs the priority level.
    ASSERT_EQ(mDs->SetCooperativeLevel(kWindow, DSSCL_NORMAL), DS_OK);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    LPDIRECTSOUNDBUFFER primary = nullptr;
    ASSERT_EQ(mDs->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    EXPECT_EQ(primary->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
    primary->Release();

    // A buffer without volume control has none.
    LPDIRECTSOUNDBUFFER plain = nullptr;
    // The description is reused, so the primary flag must go and the size and format that a
    // secondary buffer needs must be filled in. Without DSBCAPS_CTRLVOLUME even a volume of 0,
    // which changes nothing, is refused.
    desc.dwFlags = 0;
    desc.dwBufferBytes = 4096;
    desc.lpwfxFormat = &f;
    ASSERT_EQ(mDs->CreateSoundBuffer(&desc, &plain, nullptr), DS_OK);
    EXPECT_EQ(plain->SetVolume(0), DSERR_CONTROLUNAVAIL);
    plain->Release();

    GUID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    LPDIRECTSOUND ds = nullptr;
    EXPECT_EQ(DirectSoundCreate(&other, &ds, nullptr), DSERR_NODRIVER);
    compat::test::SetSoundDevice(compat::test::SoundDeviceKind::None);
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
}

// The real SDL path, into SDL's "disk" audio driver: the written samples hold
// the tone at its level and pitch.
TEST(DirectSoundSdl, ToneReachesTheDiskDriver)
{
    // The process id in the name keeps test programs running side by side from writing the same
    // file.
    std::string file =
        std::filesystem::temp_directory_path() / ("qmsound" + std::to_string(getpid()) + ".raw");
    const char* oldDriver = std::getenv("SDL_AUDIODRIVER");
    // Copied because the later setenv may invalidate the pointer that getenv returned.
    std::string saved = oldDriver ? oldDriver : "";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    compat::test::ResetSound();

    LPDIRECTSOUND ds = nullptr;
    HRESULT hr = DirectSoundCreate(nullptr, &ds, nullptr);
    // Put back before the skip and the assertions, since those leave the test early.
    if (oldDriver)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    if (hr == DSERR_NODRIVER)
        GTEST_SKIP() << "SDL has no disk audio driver here";
    ASSERT_EQ(hr, DS_OK);
    ASSERT_EQ(ds->SetCooperativeLevel(kWindow, DSSCL_PRIORITY), DS_OK);

    // A 22050 Hz mono tone at -6 dB: it must come out at 44100 Hz stereo.
    WAVEFORMATEX f = Pcm(22050, 1);
    std::vector<int16_t> tone = Sine(441.0, 16000, 22050, 1, 22050);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = static_cast<DWORD>(tone.size() * 2);
    desc.lpwfxFormat = &f;
    LPDIRECTSOUNDBUFFER buffer = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(buffer->Lock(0, desc.dwBufferBytes, &p1, &n1, &p2, &n2, 0), DS_OK);
    std::memcpy(p1, tone.data(), n1);
    buffer->Unlock(p1, n1, p2, n2);
    // 10^(-602 / 2000) is 0.5000, so the 16000 tone should come out at 8000.
    buffer->SetVolume(-602);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    // SDL mixes in real time on its own thread, so the test has to wait. Half a second leaves
    // plenty over the 100 ms required below, and the position is only checked for having moved.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    DWORD play = 0, write = 0;
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_GT(play, 0u);
    buffer->Release();
    ds->Release();
    unsetenv("SDL_DISKAUDIOFILE");

    std::ifstream in(file, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    std::vector<int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    // 4410 stereo frames are 100 ms, at two samples a frame.
    ASSERT_GT(samples.size(), 2u * 4410) << "less than 100 ms written";
    // The tail after the buffer stopped is silence; measure where it sounds.
    size_t end = samples.size() / 2;
    // Drops whole frames, and only where both sides are zero, so the samples stay paired.
    while (end > 0 && samples[2 * (end - 1)] == 0 && samples[2 * (end - 1) + 1] == 0)
        --end;
    samples.resize(2 * end);
    Measure m = Analyse(samples);
    EXPECT_NEAR(m.hz, 441.0, 1.0);
    EXPECT_NEAR(m.peak, 8000, 150);
    EXPECT_TRUE(m.sidesEqual);
}

// SDL mixes on a thread of its own; under a process limit that leaves none,
// the device is not opened, the game is told why and runs silent.
TEST(DirectSoundSdl, ADeviceWithoutItsMixingThreadIsToldAndNotOpened)
{
    std::string text;
    ASSERT_TRUE(forkedrun::RunForked(
        []
        {
            // Static, so that the log callback can reach it without a capture.
            static std::string told;
            compat::SetRefusalLog([](const char* line) { told += std::string(line) + "\n"; });
            // These settings are changed in the forked process alone, so nothing has to be
            // restored.
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            compat::test::ResetSound();
            // Linux does not hold root to this limit; it takes effect because RunForked changes to
            // the user nobody first.
            const rlimit none{0, 0};
            if (setrlimit(RLIMIT_NPROC, &none) != 0)
                return std::string("no process limit");
            LPDIRECTSOUND ds = nullptr;
            const HRESULT hr = DirectSoundCreate(nullptr, &ds, nullptr);
            // The flag prints as 1 or 0 ahead of the logged text, so one string carries both the
            // result and the message back through the pipe.
            return std::to_string(hr == DSERR_NODRIVER && ds == nullptr) + " " + told;
        },
        text))
        << text;
    // Finding the text at position 0 makes this a prefix test. The reason inside the brackets is
    // left open, as its wording is not fixed here.
    EXPECT_EQ(text.rfind("1 The sound device could not be opened (", 0), 0u) << text;
    EXPECT_NE(text.find("): the game runs silent\n"), std::string::npos) << text;
}
} // namespace
