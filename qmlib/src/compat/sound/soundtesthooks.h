// Test control over the DirectSound stand-in: which device DirectSoundCreate
// opens, a test device whose cursors advance only when a test runs it (so
// stream tests are exact), and failures made to happen on request.
#pragma once

#include "compat/sound/dsound.h"

#include <cstdint>
#include <vector>

namespace compat::test
{
enum class SoundDeviceKind
{
    Sdl,  // one SDL audio device (the default)
    Test, // mixes only when RunSoundDevice asks, from a test clock
    None  // no device: DirectSoundCreate fails with DSERR_NODRIVER
};
// The device DirectSoundCreate opens from now on; open devices stay as they are.
void SetSoundDevice(SoundDeviceKind kind);

// Mixes `frames` output frames (44100 per second) on the open test device,
// advancing every playing buffer's cursors. The output, interleaved stereo,
// goes to `out` when it is not null. Does nothing without a test device.
void RunSoundDevice(uint32_t frames, int16_t* out = nullptr);
// The same for a span of milliseconds, answering the output.
std::vector<int16_t> RunSoundDeviceMs(uint32_t milliseconds);

// Secondary buffers alive on any device, for leak checks.
int LiveSoundBufferCount();

// Calls that can be made to fail on request.
enum class SoundCall
{
    DirectSoundCreate,
    SetCooperativeLevel,
    CreateSoundBuffer,
    GetCurrentPosition,
    GetStatus,
    Lock,
    Unlock,
    Play,
    Stop,
    SetVolume,
    SetCurrentPosition,
    Restore,
    Count
};
// The next `times` calls of `call` return `result` without doing anything.
void FailNextSound(SoundCall call, HRESULT result, int times = 1);
// Buffers answer DSBSTATUS_BUFFERLOST from GetStatus until restored.
void LoseSoundBuffers(bool lost);

// Everything above back to its default.
void ResetSound();
} // namespace compat::test
