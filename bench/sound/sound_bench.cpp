// Processor time per second of audio: the stand-in mixing 32 playing buffers
// into one second of 44100 Hz stereo output, and decoding one second of a
// stereo Ogg stream. The reference adds 32 buffers' samples with no
// resampling or gain, to show what the machine does with the same data.
#include <benchmark/benchmark.h>

#include "compat/sound/dsound.h"
#include "compat/sound/soundtesthooks.h"
#include "files/assetindex.h"
#include "sound/sounddatasource.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace
{
constexpr int kBuffers = 32;
constexpr uint32_t kSecond = 44100;

// 32 two-second buffers as streams make them: most 44100 Hz stereo, every
// fourth 22050 Hz mono (resampled), at assorted volumes.
void BM_MixThirtyTwoBuffers(benchmark::State& state)
{
    compat::test::SetSoundDevice(compat::test::SoundDeviceKind::Test);
    LPDIRECTSOUND ds = nullptr;
    if (DirectSoundCreate(nullptr, &ds, nullptr) != DS_OK ||
        ds->SetCooperativeLevel(reinterpret_cast<HWND>(1), DSSCL_PRIORITY) != DS_OK)
    {
        state.SkipWithError("no test device");
        return;
    }
    std::mt19937 random(7);
    std::vector<LPDIRECTSOUNDBUFFER> buffers;
    for (int i = 0; i < kBuffers; ++i)
    {
        bool mono = i % 4 == 3;
        WAVEFORMATEX f{};
        f.wFormatTag = WAVE_FORMAT_PCM;
        f.nChannels = mono ? 1 : 2;
        f.nSamplesPerSec = mono ? 22050 : 44100;
        f.wBitsPerSample = 16;
        f.nBlockAlign = static_cast<WORD>(2 * f.nChannels);
        f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
        desc.dwBufferBytes = f.nAvgBytesPerSec * 2;
        desc.lpwfxFormat = &f;
        LPDIRECTSOUNDBUFFER b = nullptr;
        ds->CreateSoundBuffer(&desc, &b, nullptr);
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        b->Lock(0, desc.dwBufferBytes, &p1, &n1, &p2, &n2, 0);
        auto* samples = static_cast<int16_t*>(p1);
        for (DWORD k = 0; k < n1 / 2; ++k)
            samples[k] = static_cast<int16_t>(random() % 20000 - 10000);
        b->Unlock(p1, n1, p2, n2);
        b->SetVolume(-static_cast<LONG>(i * 100));
        b->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(b);
    }
    std::vector<int16_t> out(kSecond * 2);
    for (auto _ : state)
    {
        compat::test::RunSoundDevice(kSecond, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel("one second of output per iteration");
    for (LPDIRECTSOUNDBUFFER b : buffers)
        b->Release();
    ds->Release();
    compat::test::ResetSound();
}
BENCHMARK(BM_MixThirtyTwoBuffers)->Unit(benchmark::kMillisecond);

void BM_ReferenceAddThirtyTwoBuffers(benchmark::State& state)
{
    std::vector<std::vector<int16_t>> inputs(kBuffers, std::vector<int16_t>(kSecond * 2));
    std::mt19937 random(7);
    for (auto& input : inputs)
        for (int16_t& s : input)
            s = static_cast<int16_t>(random() % 20000 - 10000);
    std::vector<int32_t> acc(kSecond * 2);
    for (auto _ : state)
    {
        std::fill(acc.begin(), acc.end(), 0);
        for (const auto& input : inputs)
            for (size_t k = 0; k < acc.size(); ++k)
                acc[k] += input[k];
        benchmark::DoNotOptimize(acc.data());
    }
    state.SetLabel("one second of output per iteration");
}
BENCHMARK(BM_ReferenceAddThirtyTwoBuffers)->Unit(benchmark::kMillisecond);

// The sample music loop (44100 Hz stereo), streamed from its compressed bytes
// in memory, one second of PCM per iteration.
void BM_DecodeOneSecondStereoOgg(benchmark::State& state)
{
    std::ifstream in(QM_SOURCE_DIR "/assets/audio/music/mainmenu_bgm.ogg", std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RegisterOggDataSourceBuilder();
    RegisterMemoryFile("bench.ogg", file.data(), file.size());
    std::shared_ptr<TSoundDataSource> source = OpenSoundDataSource("bench.ogg", true);
    if (!source || source->GetChannels() != 2)
    {
        state.SkipWithError("cannot open the music loop");
        return;
    }
    const uint32_t second = static_cast<uint32_t>(source->GetSampleRate()) * 4;
    const uint32_t seconds = static_cast<uint32_t>(source->GetSize() / second);
    std::vector<uint8_t> pcm(second);
    uint32_t index = 0;
    for (auto _ : state)
    {
        // Sequential reads, as a stream refills; the loop seeks back to 0.
        uint32_t position = (index++ % seconds) * second;
        if (source->Read(pcm.data(), position, second) != second)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(pcm.data());
    }
    state.SetLabel("one second of PCM per iteration");
    RegisterMemoryFile("bench.ogg", nullptr, 0);
}
BENCHMARK(BM_DecodeOneSecondStereoOgg)->Unit(benchmark::kMillisecond);
} // namespace
