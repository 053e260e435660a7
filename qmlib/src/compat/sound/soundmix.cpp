/*
 * Resamples PCM voices and adds them into a shared 32-bit stereo accumulator, which is clamped to
 * 16 bits as a separate last step. MixVoice picks a mono or stereo MixChannels, which splits the
 * request into runs that are copied, interpolated or taken singly at the last frame. After each
 * run the position is wrapped or the voice stopped, so a run never starts beyond the data. Since
 * mixing only adds, the accumulator must hold zeros before the first voice.
 */
#include "compat/sound/soundmix.h"

#include <algorithm>
#include <cmath>

namespace compat::sound
{
namespace
{
constexpr uint64_t kOne = uint64_t(1) << 32;

// One output frame per source frame at whole positions: no interpolation.
template <int Channels> void CopyRun(const int16_t* src, int32_t gain, int32_t* acc, uint32_t count)
{
    for (uint32_t k = 0; k < count; ++k)
    {
        if constexpr (Channels == 1)
        {
            // A gain of at most 65536 keeps this product in 32 bits: -32768 * 65536 is exactly
            // -2^31.
            int32_t s = (src[k] * gain) >> 16;
            acc[2 * k] += s;
            acc[2 * k + 1] += s;
        }
        else
        {
            acc[2 * k] += (src[2 * k] * gain) >> 16;
            acc[2 * k + 1] += (src[2 * k + 1] * gain) >> 16;
        }
    }
}

// Linear interpolation between frame i and i + 1, both inside the data.
template <int Channels>
uint64_t InterpolateRun(const int16_t* samples, uint64_t pos, uint64_t step, int32_t gain, int32_t* acc,
                        uint32_t count)
{
    for (uint32_t k = 0; k < count; ++k, pos += step)
    {
        const int16_t* a = samples + (pos >> 32) * Channels;
        // Fifteen fraction bits, not sixteen, because a difference of 65535 times 32767 still fits
        // in int32_t.
        int32_t frac = static_cast<int32_t>((pos >> 17) & 0x7FFF);
        for (int c = 0; c < 2; ++c)
        {
            int ch = Channels == 1 ? 0 : c;
            int32_t s0 = a[ch];
            int32_t s1 = a[Channels + ch];
            int32_t s = s0 + (((s1 - s0) * frac) >> 15);
            acc[2 * k + c] += (s * gain) >> 16;
        }
    }
    return pos;
}

void WrapOrStop(Voice& v, uint64_t end)
{
    if (v.position < end)
        return;
    // The modulo keeps the overshoot, so a loop stays in phase; end must not be zero, which
    // MixVoice ensures.
    if (v.looping)
        v.position %= end;
    else
    {
        v.playing = false;
        v.position = 0;
    }
}

template <int Channels> void MixChannels(Voice& v, int32_t* acc, uint32_t frames)
{
    const uint64_t end = uint64_t(v.frames) << 32;
    WrapOrStop(v, end);
    while (frames > 0 && v.playing)
    {
        uint32_t i = static_cast<uint32_t>(v.position >> 32);
        uint32_t run;
        if (v.step == kOne && (v.position & 0xFFFFFFFFu) == 0)
        {
            run = std::min(frames, v.frames - i);
            // Silent voices skip the arithmetic but still advance, so their position keeps time.
            if (v.gain != 0)
                CopyRun<Channels>(v.samples + size_t(i) * Channels, v.gain, acc, run);
            v.position += uint64_t(run) << 32;
        }
        else
        {
            uint64_t lastPair = uint64_t(v.frames - 1) << 32;
            if (v.position < lastPair)
            {
                // Rounded up to count the outputs starting before the last frame: 4 frames,
                // position 0 and step 1.5 give 2 (at 0 and 1.5), and 3.0 falls to the branch
                // below. Step must be nonzero.
                uint64_t fits = (lastPair - v.position + v.step - 1) / v.step;
                run = static_cast<uint32_t>(std::min<uint64_t>(frames, fits));
                if (v.gain != 0)
                    v.position = InterpolateRun<Channels>(v.samples, v.position, v.step, v.gain, acc, run);
                else
                    v.position += v.step * run;
            }
            else
            {
                // The last frame leans towards the first when looping, else holds.
                const int16_t* a = v.samples + size_t(i) * Channels;
                const int16_t* b = v.looping ? v.samples : a;
                int32_t frac = static_cast<int32_t>((v.position >> 17) & 0x7FFF);
                for (int c = 0; c < 2; ++c)
                {
                    int ch = Channels == 1 ? 0 : c;
                    int32_t s = a[ch] + (((b[ch] - a[ch]) * frac) >> 15);
                    acc[c] += (s * v.gain) >> 16;
                }
                run = 1;
                v.position += v.step;
            }
        }
        acc += 2 * size_t(run);
        frames -= run;
        WrapOrStop(v, end);
    }
}
} // namespace

int32_t GainOfVolume(int32_t volume)
{
    if (volume <= -10000)
        return 0;
    if (volume >= 0)
        return 65536;
    // Dividing by 2000 turns hundredths of a decibel into an amplitude exponent: -2000 gives 0.1,
    // stored as 6554.
    return static_cast<int32_t>(std::lround(std::pow(10.0, volume / 2000.0) * 65536.0));
}

uint64_t StepOfRate(uint32_t rate)
{
    // 44100 gives exactly kOne, which enables the copying path; 22050 gives half of it.
    return (uint64_t(rate) << 32) / kDeviceRate;
}

void MixVoice(Voice& voice, int32_t* acc, uint32_t frames)
{
    if (!voice.playing || voice.frames == 0 || !voice.samples)
        return;
    if (voice.channels == 1)
        MixChannels<1>(voice, acc, frames);
    else
        MixChannels<2>(voice, acc, frames);
}

void ClampSamples(const int32_t* acc, int16_t* out, uint32_t samples)
{
    // Counts single values, so a stereo frame needs two.
    for (uint32_t k = 0; k < samples; ++k)
        out[k] = static_cast<int16_t>(std::clamp(acc[k], -32768, 32767));
}
} // namespace compat::sound
