// The DirectSound stand-in's mixer: one voice per secondary buffer, resampled
// linearly to the device's 44100 Hz stereo and added into a 32-bit accumulator.
#pragma once

#include <cstdint>

namespace compat::sound
{
constexpr uint32_t kDeviceRate = 44100;

struct Voice
{
    const int16_t* samples = nullptr; // interleaved, `channels` per frame
    uint32_t frames = 0;
    int channels = 1;
    uint64_t position = 0; // source frames, 32.32 fixed point
    uint64_t step = 0;     // source frames per output frame, 32.32
    int32_t gain = 65536;  // 16.16; 0 is silent
    bool looping = false;
    bool playing = false;
};

// The 16.16 gain of a volume in hundredths of a decibel: 10^(v/2000), 0 at
// -10000 and below.
int32_t GainOfVolume(int32_t volume);
// The 32.32 step of a source rate against the device rate.
uint64_t StepOfRate(uint32_t rate);

// Adds `frames` output frames of the voice (mono goes to both sides) to `acc`
// (interleaved left, right) and advances it. A looping voice wraps; one that
// does not stops at its end with its position back at 0.
void MixVoice(Voice& voice, int32_t* acc, uint32_t frames);
// Clamps accumulated samples to 16 bits.
void ClampSamples(const int32_t* acc, int16_t* out, uint32_t samples);
} // namespace compat::sound
