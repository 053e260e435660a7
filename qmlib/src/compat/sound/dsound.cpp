// The DirectSound stand-in. A device object owns the list of its secondary
// buffers and one mixing lock; the SDL audio callback (or a test's run of the
// test device) takes only that lock, never the engine's sound mutex. Buffer
// methods take it briefly, so the lock order is always the engine's mutex
// first, then the mixing lock.
#include "compat/sound/dsound.h"

#include "compat/video/dxinternal.h"
#include "compat/sound/soundmix.h"
#include "compat/sound/soundtesthooks.h"
#include "compat/system/threadstart.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

const IID IID_IDirectSound = {0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const IID IID_IDirectSoundBuffer = {
    0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

namespace
{
using compat::dx::RefCounted;
using compat::sound::Voice;
using compat::test::SoundCall;
using compat::test::SoundDeviceKind;

// How far the write cursor runs ahead of the play cursor.
constexpr uint32_t kWriteLeadMs = 15;
// Output frames the SDL device asks for at a time (about 23 ms).
constexpr Uint16 kSdlFrames = 1024;

// A result to hand out in place of the real one for the next `times` calls; zero times means the
// call runs normally.
struct Failure
{
    HRESULT result = DS_OK;
    int times = 0;
};

// Guards gFailures. The device kind, the lost flag and the live count are atomics and are read
// without it.
std::mutex gHookMutex;
std::array<Failure, static_cast<size_t>(SoundCall::Count)> gFailures;
std::atomic<SoundDeviceKind> gDeviceKind{SoundDeviceKind::Sdl};
std::atomic<bool> gBuffersLost{false};
std::atomic<int> gLiveBuffers{0};

// True (with the result in `hr`) when a test asked this call to fail.
bool Injected(SoundCall call, HRESULT& hr)
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    Failure& f = gFailures[static_cast<size_t>(call)];
    if (f.times <= 0)
        return false;
    // Each injected failure uses up one count, so after `times` calls the method goes back to its
    // normal path.
    --f.times;
    hr = f.result;
    return true;
}

class SoundBuffer;

// Holds plain pointers to its buffers and owns none of them: a secondary buffer attaches itself
// when built and detaches in its destructor. Used directly it is the test device, which has no
// thread of its own and mixes when Mix is called.
class Device
{
public:
    virtual ~Device() = default;

    // Mixes every playing buffer into `frames` stereo frames of `out`.
    void Mix(int16_t* out, uint32_t frames);
    void Attach(SoundBuffer* buffer)
    {
        std::lock_guard<std::mutex> lock(mixLock);
        buffers.push_back(buffer);
    }
    void Detach(SoundBuffer* buffer)
    {
        // Waits for a mix in progress, so once Detach returns the audio thread can no longer reach
        // the buffer.
        std::lock_guard<std::mutex> lock(mixLock);
        buffers.erase(std::remove(buffers.begin(), buffers.end(), buffer), buffers.end());
    }

    std::mutex mixLock;

private:
    std::vector<SoundBuffer*> buffers;
    // Mixing sums, two per frame. A member rather than a local, so its memory is reused from one
    // mix to the next.
    std::vector<int32_t> acc;
};

class SdlDevice : public Device
{
public:
    ~SdlDevice() override
    {
        // The id is zero when Open was not called or failed, and a failed Open has already given
        // the subsystem back. Closing here ends the callback before the base class's lock and list
        // are destroyed.
        if (mId != 0)
        {
            SDL_CloseAudioDevice(mId);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    bool Open()
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(compat::sound::kDeviceRate);
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = kSdlFrames;
        want.callback = &SdlDevice::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // The last argument allows no changes to the wanted format, so SDL converts if the
        // hardware differs. The callback can then rely on 16-bit stereo without looking at `have`.
        mId = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (mId == 0)
        {
            // Its mixing thread too may be refused under a process limit.
            compat::LogRefusal("The sound device could not be opened (%s): the game runs silent",
                               SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        // SDL opens a device paused; callbacks start with this call.
        SDL_PauseAudioDevice(mId, 0);
        return true;
    }

private:
    static void Callback(void* user, Uint8* stream, int length)
    {
        // A frame is two 16-bit samples, 4 bytes, so a request of 4096 bytes is 1024 frames.
        static_cast<SdlDevice*>(user)->Mix(reinterpret_cast<int16_t*>(stream),
                                           static_cast<uint32_t>(length) / 4);
    }

    SDL_AudioDeviceID mId = 0;
};

// The open test device, run by compat::test::RunSoundDevice.
std::mutex gTestDeviceMutex;
// Weak, so that the test hook does not keep the device alive after the last object using it is
// gone.
std::weak_ptr<Device> gTestDevice;

// One class serves both kinds of buffer. A secondary buffer has sample memory and a voice that the
// device mixes; a primary one has neither, is not attached, and merely keeps settings. Fields the
// mixer reads are changed under the device's mixLock once the buffer is attached.
class SoundBuffer final : public RefCounted<IDirectSoundBuffer>
{
public:
    SoundBuffer(std::shared_ptr<Device> device, DWORD flags, const WAVEFORMATEX* format, DWORD bytes)
        : mDevice(std::move(device)), mFlags(flags), mBytes(bytes)
    {
        if (format)
            mFormat = *format;
        if (!IsPrimary())
        {
            // Rounded up to whole samples, so an odd size is still covered: 5 bytes take 3
            // samples. If this allocation throws, the buffer is not yet attached or counted, and
            // nothing has to be undone.
            mData.assign((bytes + 1) / 2, 0);
            mVoice.samples = mData.data();
            mVoice.channels = mFormat.nChannels;
            // Whole frames; bytes of an incomplete last frame are left out of playback.
            mVoice.frames = bytes / mFormat.nBlockAlign;
            mVoice.step = compat::sound::StepOfRate(mFormat.nSamplesPerSec);
            // The lead in bytes. At 22050 Hz stereo, 22050 * 15 / 1000 is 330 frames, or 1320
            // bytes.
            mLead = std::max<DWORD>(1, mFormat.nSamplesPerSec * kWriteLeadMs / 1000) * mFormat.nBlockAlign;
            // Attached after the voice is filled in, because the audio thread may mix it from this
            // moment on.
            mDevice->Attach(this);
            ++gLiveBuffers;
        }
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return QueryOwn(iid, IID_IDirectSoundBuffer, object);
    }

    HRESULT GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) override
    {
        HRESULT hr;
        if (Injected(SoundCall::GetCurrentPosition, hr))
            return hr;
        DWORD play = 0, write = 0;
        if (!IsPrimary())
        {
            std::lock_guard<std::mutex> lock(mDevice->mixLock);
            // The upper 32 bits of the position are the whole frame and the lower ones its
            // fraction. Frame 100 of a stereo buffer is byte 400.
            play = static_cast<DWORD>(mVoice.position >> 32) * mFormat.nBlockAlign;
            write = play;
            // A stopped buffer reports both cursors at the same place. With 4000 bytes, play at
            // 3600 and a lead of 1320, the write cursor is 920 when looping and 4000 when not.
            if (mVoice.playing)
                // A buffer that will not wrap has nothing to write past its end.
                write = mVoice.looping ? (play + mLead) % mBytes : std::min(play + mLead, mBytes);
        }
        if (playCursor)
            *playCursor = play;
        if (writeCursor)
            *writeCursor = write;
        return DS_OK;
    }

    HRESULT GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD sizeWritten) override
    {
        // Set even when `format` is null, so a caller can ask for the size first.
        if (sizeWritten)
            *sizeWritten = sizeof(WAVEFORMATEX);
        if (format)
        {
            if (sizeAllocated < sizeof(WAVEFORMATEX))
                return DSERR_INVALIDPARAM;
            *format = mFormat;
        }
        return DS_OK;
    }

    HRESULT GetVolume(LONG* volume) override
    {
        if (!volume)
            return DSERR_INVALIDPARAM;
        if (!(mFlags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        *volume = mVolume;
        return DS_OK;
    }

    HRESULT GetStatus(LPDWORD status) override
    {
        HRESULT hr;
        if (Injected(SoundCall::GetStatus, hr))
            return hr;
        if (!status)
            return DSERR_INVALIDPARAM;
        *status = 0;
        // The lost flag is shared by all buffers, while mRestored belongs to one: each buffer
        // stays lost until its own Restore succeeds.
        if (gBuffersLost && !mRestored)
        {
            *status = DSBSTATUS_BUFFERLOST;
            return DS_OK;
        }
        if (!IsPrimary())
        {
            std::lock_guard<std::mutex> lock(mDevice->mixLock);
            if (mVoice.playing)
                *status = DSBSTATUS_PLAYING | (mVoice.looping ? DSBSTATUS_LOOPING : 0);
        }
        return DS_OK;
    }

    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD bytes1, LPVOID* audio2, LPDWORD bytes2,
                 DWORD flags) override
    {
        HRESULT hr;
        if (Injected(SoundCall::Lock, hr))
            return hr;
        // One lock at a time, since there is a single scratch copy. The test of `offset` also
        // keeps the subtraction below from going under zero.
        if (IsPrimary() || !audio1 || !bytes1 || flags != 0 || offset >= mBytes || bytes == 0 ||
            bytes > mBytes || mLocked)
            return DSERR_INVALIDPARAM;
        // A range past the end wraps to the start: in 4000 bytes, offset 3000 and length 2000 give
        // 1000 bytes at 3000 and 1000 at 0. Without `audio2` the wrapped part is dropped and the
        // caller gets the first 1000.
        DWORD first = std::min(bytes, mBytes - offset);
        DWORD second = audio2 ? bytes - first : 0;
        // The caller writes into a copy, which Unlock puts in place under the
        // mixing lock, so the audio thread never reads half-written memory.
        mScratch.resize(first + second);
        {
            // The copy starts with the present contents, so bytes the caller leaves alone come
            // back unchanged at Unlock.
            std::lock_guard<std::mutex> lock(mDevice->mixLock);
            const uint8_t* data = Bytes();
            std::memcpy(mScratch.data(), data + offset, first);
            std::memcpy(mScratch.data() + first, data, second);
        }
        mLocked = true;
        mLockOffset = offset;
        *audio1 = mScratch.data();
        *bytes1 = first;
        if (audio2)
            *audio2 = second ? mScratch.data() + first : nullptr;
        if (bytes2)
            *bytes2 = second;
        return DS_OK;
    }

    HRESULT Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2) override
    {
        HRESULT hr;
        if (Injected(SoundCall::Unlock, hr))
            return hr;
        // The second part must start right after `bytes1`, as Lock laid it out, so a wrapped lock
        // has to be returned with its full first length. An unwrapped one may be returned shorter,
        // and then just those bytes are written. A refused call leaves the buffer locked.
        if (!mLocked || audio1 != mScratch.data() || bytes1 > mScratch.size() ||
            (audio2 && (audio2 != mScratch.data() + bytes1 || bytes1 + bytes2 > mScratch.size())))
            return DSERR_INVALIDPARAM;
        if (!audio2)
            bytes2 = 0;
        {
            std::lock_guard<std::mutex> lock(mDevice->mixLock);
            uint8_t* data = Bytes();
            // The first part goes back to the locked offset and the second to the start of the
            // buffer; the limits keep both copies within mBytes.
            std::memcpy(data + mLockOffset, mScratch.data(), std::min(bytes1, mBytes - mLockOffset));
            std::memcpy(data, mScratch.data() + bytes1, std::min(bytes2, mBytes));
        }
        mLocked = false;
        return DS_OK;
    }

    HRESULT Play(DWORD reserved, DWORD, DWORD flags) override
    {
        HRESULT hr;
        if (Injected(SoundCall::Play, hr))
            return hr;
        if (reserved != 0)
            return DSERR_INVALIDPARAM;
        if (gBuffersLost && !mRestored)
            return DSERR_BUFFERLOST;
        if (IsPrimary())
            return DS_OK;
        // The position is left as it is, so Play goes on from where Stop or SetCurrentPosition
        // left it. On a buffer already playing just the looping flag can change.
        std::lock_guard<std::mutex> lock(mDevice->mixLock);
        mVoice.playing = true;
        mVoice.looping = (flags & DSBPLAY_LOOPING) != 0;
        return DS_OK;
    }

    HRESULT SetCurrentPosition(DWORD position) override
    {
        HRESULT hr;
        if (Injected(SoundCall::SetCurrentPosition, hr))
            return hr;
        if (IsPrimary())
            return DSERR_INVALIDCALL;
        if (position >= mBytes)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(mDevice->mixLock);
        // Rounded down to a whole frame, with the fraction cleared: byte 402 of a stereo buffer
        // becomes frame 100.
        mVoice.position = uint64_t(position / mFormat.nBlockAlign) << 32;
        return DS_OK;
    }

    HRESULT SetFormat(LPCWAVEFORMATEX format) override
    {
        if (!IsPrimary())
            return DSERR_INVALIDCALL;
        if (!format || format->wFormatTag != WAVE_FORMAT_PCM)
            return DSERR_BADFORMAT;
        // Compared with the level given by SetLevel when the primary buffer was created.
        if (mLevel < DSSCL_PRIORITY)
            return DSERR_PRIOLEVELNEEDED;
        // The device mixes at 44100 Hz 16-bit stereo whatever is asked.
        mFormat = *format;
        return DS_OK;
    }

    HRESULT SetVolume(LONG volume) override
    {
        HRESULT hr;
        if (Injected(SoundCall::SetVolume, hr))
            return hr;
        if (!(mFlags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        // Kept in the caller's units for GetVolume; the mixer uses the gain worked out below. A
        // primary buffer stores the value without changing the mix.
        mVolume = volume;
        if (!IsPrimary())
        {
            std::lock_guard<std::mutex> lock(mDevice->mixLock);
            mVoice.gain = compat::sound::GainOfVolume(volume);
        }
        return DS_OK;
    }

    HRESULT Stop() override
    {
        HRESULT hr;
        if (Injected(SoundCall::Stop, hr))
            return hr;
        if (IsPrimary())
            return DS_OK;
        std::lock_guard<std::mutex> lock(mDevice->mixLock);
        mVoice.playing = false;
        return DS_OK;
    }

    HRESULT Restore() override
    {
        HRESULT hr;
        if (Injected(SoundCall::Restore, hr))
            return hr;
        mRestored = true;
        return DS_OK;
    }

    // Called by the device under its mixing lock.
    void MixInto(int32_t* acc, uint32_t frames) { compat::sound::MixVoice(mVoice, acc, frames); }
    void SetLevel(DWORD level) { mLevel = level; }

private:
    // Detaches in the body, before any member is destroyed, so a mix cannot meet a buffer whose
    // samples are already freed. mDevice is declared first and so released last; if this was its
    // final reference, the device closes then.
    ~SoundBuffer() override
    {
        if (!IsPrimary())
        {
            mDevice->Detach(this);
            --gLiveBuffers;
        }
    }

    bool IsPrimary() const { return (mFlags & DSBCAPS_PRIMARYBUFFER) != 0; }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(mData.data()); }

    // A shared reference: the device stays open while a buffer exists, even when the DirectSound
    // object has gone.
    std::shared_ptr<Device> mDevice;
    DWORD mFlags;
    DWORD mBytes;
    WAVEFORMATEX mFormat{};
    DWORD mLead = 0;
    DWORD mLevel = 0;
    LONG mVolume = 0;
    bool mRestored = false;
    // mVoice.samples points into this memory, so it must not be resized after construction.
    std::vector<int16_t> mData;
    Voice mVoice;
    // Lock hands out pointers into this. mLocked keeps a second Lock from resizing it while the
    // caller still holds them.
    std::vector<uint8_t> mScratch;
    bool mLocked = false;
    DWORD mLockOffset = 0;
};

// Holds the lock for the whole mix, so the list and the voices stay steady throughout. Voices add
// into 32-bit sums before the result is brought back to 16 bits: two samples of 30000 make 60000,
// too large for int16_t. With a null `out` the voices are still mixed and the output is dropped.
void Device::Mix(int16_t* out, uint32_t frames)
{
    std::lock_guard<std::mutex> lock(mixLock);
    acc.assign(size_t(frames) * 2, 0);
    for (SoundBuffer* buffer : buffers)
        buffer->MixInto(acc.data(), frames);
    if (out)
        compat::sound::ClampSamples(acc.data(), out, frames * 2);
}

// Hands its device to each buffer it creates. SetCooperativeLevel has to succeed before
// CreateSoundBuffer will, because a level of zero means not yet set.
class DirectSound final : public RefCounted<IDirectSound>
{
public:
    explicit DirectSound(std::shared_ptr<Device> device) : mDevice(std::move(device)) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return QueryOwn(iid, IID_IDirectSound, object);
    }

    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer, IUnknown* outer) override
    {
        HRESULT hr;
        if (Injected(SoundCall::CreateSoundBuffer, hr))
            return hr;
        // The caller's pointer is cleared after these checks, so later refusals leave it null,
        // while an injected failure or a bad argument leaves it untouched.
        if (!buffer || !desc || desc->dwSize != sizeof(DSBUFFERDESC))
            return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (outer)
            return DSERR_NOAGGREGATION;
        if (mLevel == 0)
            return DSERR_UNINITIALIZED;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER)
        {
            // A primary buffer must be described without size or format; its format can be set
            // later through SetFormat.
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat)
                return DSERR_INVALIDPARAM;
            SoundBuffer* primary = new SoundBuffer(mDevice, desc->dwFlags, nullptr, 0);
            primary->SetLevel(mLevel);
            *buffer = primary;
            return DS_OK;
        }
        const WAVEFORMATEX* f = desc->lpwfxFormat;
        if (!f || desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX)
            return DSERR_INVALIDPARAM;
        // The mixer reads 16-bit PCM, mono or stereo.
        if (f->wFormatTag != WAVE_FORMAT_PCM || f->wBitsPerSample != 16 || f->nChannels < 1 ||
            f->nChannels > 2 || f->nBlockAlign != f->nChannels * 2 || f->nSamplesPerSec < DSBFREQUENCY_MIN ||
            f->nSamplesPerSec > DSBFREQUENCY_MAX)
            return DSERR_BADFORMAT;
        // Ensures at least one whole frame, so the voice does not start out with a length of zero.
        if (desc->dwBufferBytes < f->nBlockAlign)
            return DSERR_INVALIDPARAM;
        // A buffer the system has no memory for is refused as the real call
        // refuses it; nothing is thrown through the interface.
        try
        {
            *buffer = new SoundBuffer(mDevice, desc->dwFlags, f, desc->dwBufferBytes);
        }
        catch (const std::bad_alloc&)
        {
            return DSERR_OUTOFMEMORY;
        }
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD level) override
    {
        HRESULT hr;
        if (Injected(SoundCall::SetCooperativeLevel, hr))
            return hr;
        if (!window || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
            return DSERR_INVALIDPARAM;
        // Buffers made from now on see this level; a primary buffer keeps the one it was created
        // with.
        mLevel = level;
        return DS_OK;
    }

private:
    ~DirectSound() override = default;

    std::shared_ptr<Device> mDevice;
    DWORD mLevel = 0;
};
} // namespace

// Opens a device of the kind chosen by gDeviceKind and wraps it in a DirectSound object. The test
// for an injected failure comes before the argument checks, as in the other methods that have one.
HRESULT DirectSoundCreate(const GUID* device, LPDIRECTSOUND* directSound, IUnknown* outer)
{
    HRESULT hr;
    if (Injected(SoundCall::DirectSoundCreate, hr))
        return hr;
    if (!directSound)
        return DSERR_INVALIDPARAM;
    *directSound = nullptr;
    if (outer)
        return DSERR_NOAGGREGATION;
    // Just the default device, asked for with null, can be opened.
    if (device)
        return DSERR_NODRIVER;
    std::shared_ptr<Device> opened;
    switch (gDeviceKind.load())
    {
    case SoundDeviceKind::Sdl:
    {
        auto sdl = std::make_shared<SdlDevice>();
        if (!sdl->Open())
            return DSERR_NODRIVER;
        opened = sdl;
        break;
    }
    case SoundDeviceKind::Test:
    {
        opened = std::make_shared<Device>();
        std::lock_guard<std::mutex> lock(gTestDeviceMutex);
        // A later test device takes the place of an earlier one here, so RunSoundDevice drives the
        // newest.
        gTestDevice = opened;
        break;
    }
    case SoundDeviceKind::None:
        return DSERR_NODRIVER;
    }
    *directSound = new DirectSound(opened);
    return DS_OK;
}

namespace compat::test
{
// Takes effect at the next DirectSoundCreate; devices already open are not changed.
void SetSoundDevice(SoundDeviceKind kind)
{
    gDeviceKind = kind;
}

void RunSoundDevice(uint32_t frames, int16_t* out)
{
    // This strong reference keeps the device alive through the mix, after gTestDeviceMutex has
    // been released. If no test device is open, nothing runs and `out` is not written.
    std::shared_ptr<Device> device;
    {
        std::lock_guard<std::mutex> lock(gTestDeviceMutex);
        device = gTestDevice.lock();
    }
    if (device)
        device->Mix(out, frames);
}

std::vector<int16_t> RunSoundDeviceMs(uint32_t milliseconds)
{
    // Multiplied in 64 bits because 100000 ms at 44100 Hz is already 4410000000, past the 32-bit
    // range. Part frames are cut off; 10 ms gives 441.
    uint32_t frames = static_cast<uint32_t>(uint64_t(milliseconds) * compat::sound::kDeviceRate / 1000);
    std::vector<int16_t> out(size_t(frames) * 2);
    RunSoundDevice(frames, out.data());
    return out;
}

// Counts secondary buffers; primary ones are not included.
int LiveSoundBufferCount()
{
    return gLiveBuffers;
}

void FailNextSound(SoundCall call, HRESULT result, int times)
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    // Replaces what was set before for this call, so a count of zero cancels it.
    gFailures[static_cast<size_t>(call)] = {result, times};
}

void LoseSoundBuffers(bool lost)
{
    gBuffersLost = lost;
}

// Puts the hooks back to their defaults. Open devices and existing buffers are left as they are.
void ResetSound()
{
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        gFailures.fill(Failure());
    }
    gDeviceKind = SoundDeviceKind::Sdl;
    gBuffersLost = false;
}
} // namespace compat::test
