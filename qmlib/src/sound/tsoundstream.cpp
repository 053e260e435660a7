#include "sound/tsoundstream.h"

#include "app/tplatform.h"
#include "base/log.h"
#include "sound/tsound.h"
#include "sound/tsoundmanager.h"
#include "sound/tstreamspooler.h"

#include <algorithm>

namespace
{
const char* const kSource = ".\\soundstream";

// Logs a failed call; answers whether it succeeded.
bool Check(HRESULT hr, int line)
{
    if (SUCCEEDED(hr))
        return true;
    LogSoundError(hr, kSource, line);
    return false;
}

// Holds the sound mutex for a scope. It names the manager, not the stream,
// because a stream may be gone by the end of the scope (Stop).
class StreamLock
{
public:
    explicit StreamLock(TSoundManager* manager) : mManager(manager)
    {
        if (mManager)
            mManager->Lock();
    }
    ~StreamLock()
    {
        if (mManager)
            mManager->Unlock();
    }
    StreamLock(const StreamLock&) = delete;
    StreamLock& operator=(const StreamLock&) = delete;

private:
    TSoundManager* mManager;
};
} // namespace

TSoundStream::TSoundStream(TPlatform* platform, TStreamSpooler* spooler, bool loop, int32_t group,
                           const std::weak_ptr<TStreamNotify>& owner)
    : mPlatform(platform), mSpooler(spooler), mOwner(owner), mGroup(group), mLoop(loop ? 1 : 0)
{
    if (TSoundManager* manager = Manager())
        manager->AddStream(this);
}

TSoundStream::~TSoundStream()
{
    StreamLock lock(Manager());
    if (mSpooler)
        mSpooler->Delete();
    mSpooler = nullptr;
    std::shared_ptr<TSoundInstance> instance = mInstance.lock();
    if (std::shared_ptr<TStreamNotify> owner = mOwner.lock())
        owner->OnStreamDone(this);
    if (instance)
        instance->ClearStream();
    if (mBuffer)
    {
        Check(mBuffer->Stop(), 83);
        mBuffer->Release();
        mBuffer = nullptr;
    }
}

TSoundManager* TSoundStream::Manager() const
{
    return mPlatform ? mPlatform->GetSoundManager() : nullptr;
}

void TSoundStream::Lock()
{
    if (TSoundManager* manager = Manager())
        manager->Lock();
}

void TSoundStream::Unlock()
{
    if (TSoundManager* manager = Manager())
        manager->Unlock();
}

bool TSoundStream::Create(int sampleRate, int channels, int bitsPerSample, float seconds)
{
    TSoundManager* manager = Manager();
    if (!manager || !manager->IsInitialised())
        return false;
    StreamLock lock(Manager());
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = static_cast<DWORD>(sampleRate);
    format.wBitsPerSample = static_cast<WORD>(bitsPerSample);
    format.nBlockAlign = static_cast<WORD>(bitsPerSample / 8 * channels);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;

    uint64_t bytes = static_cast<uint64_t>(double(format.nAvgBytesPerSec) * seconds + 0.5);
    bytes = (bytes + 7) & ~uint64_t(7);
    bytes = std::clamp<uint64_t>(bytes, DSBSIZE_MIN, DSBSIZE_MAX);
    mBufferSize = static_cast<uint32_t>(bytes);
    mBufferDuration = format.nAvgBytesPerSec ? float(mBufferSize) / float(format.nAvgBytesPerSec) : 0.0f;

    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(DSBUFFERDESC);
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = mBufferSize;
    desc.lpwfxFormat = &format;
    const HRESULT made = manager->GetDevice()->CreateSoundBuffer(&desc, &mBuffer, nullptr);
    if (!Check(made, 233))
    {
        mBuffer = nullptr;
        // The sound is not played; the game goes on without it.
        if (made == DSERR_OUTOFMEMORY)
        {
            std::shared_ptr<TStreamNotify> owner = GetOwner().lock();
            const auto* sound = dynamic_cast<const TSoundData*>(owner.get());
            WriteLogOnce("Sound '%s' cannot be played: out of memory", sound ? sound->mName.CStr() : "");
        }
        return false;
    }
    mRemaining = static_cast<int32_t>(mBufferSize);
    mExhausted = 0;
    mLastHalf = 0;
    Update(true);
    return true;
}

bool TSoundStream::Update(bool force)
{
    StreamLock lock(Manager());
    if (!mBuffer)
        return !(mSpooler && mSpooler->GetDuration() < mClock.GetTime() / 1000.0);

    DWORD play = 0, write = 0;
    // Cursors that cannot be read say nothing: the next pass looks again.
    if (!Check(mBuffer->GetCurrentPosition(&play, &write), 346) && !force)
        return true;

    uint32_t half = mBufferSize / 2;
    uint32_t offset;
    int index;
    if (force)
    {
        offset = 0;
        index = 1;
    }
    else if (write < half)
    {
        offset = half;
        index = 2;
    }
    else if (play <= half)
        return true;
    else
    {
        offset = 0;
        index = 1;
    }

    // A stopped buffer reports its write cursor at its play cursor, the same
    // as one that has played out; only a buffer this stream has not stopped
    // itself can have played out.
    if (index == mLastHalf)
        return mOneShot && !mPaused && !mPausedByDeactivation ? play < write : true;
    mLastHalf = index;
    if (mExhausted && EndIfDrained())
        return false;

    LPVOID audio1 = nullptr, audio2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    if (!Check(mBuffer->Lock(offset, half, &audio1, &bytes1, &audio2, &bytes2, 0), 409))
        return false;
    uint32_t written = 0;
    if (mSpooler)
        mExhausted = mSpooler->Fill(bytes1, audio1, written, mLoop != 0) ? 0 : 1;
    else
    {
        std::fill_n(static_cast<uint8_t*>(audio1), bytes1, uint8_t(0));
        mExhausted = 1;
    }
    Check(mBuffer->Unlock(audio1, bytes1, audio2, bytes2), 439);
    return true;
}

// After the data ran out, each half boundary uses up half a buffer: the tail,
// then one half of silence, and the stream stops.
bool TSoundStream::EndIfDrained()
{
    mRemaining -= static_cast<int32_t>(mBufferSize / 2);
    if (mRemaining > 0)
        return false;
    Check(mBuffer->Stop(), 392);
    if (mSpooler)
        mSpooler->Delete();
    mSpooler = nullptr;
    return true;
}

void TSoundStream::Play(bool oneShot)
{
    StreamLock lock(Manager());
    if (oneShot)
        mOneShot = 1;
    if (mBuffer)
    {
        TSoundManager* manager = Manager();
        SetVolume(manager ? manager->GetGroupVolume(mGroup) : 1.0f);
        if (manager && !manager->IsActive())
        {
            mPaused = 1;
            mPausedByDeactivation = 1;
        }
        else if (mOneShot)
            Check(mBuffer->Play(0, 0, 0), 559);
        else
            Check(mBuffer->Play(0, 0, DSBPLAY_LOOPING), 561);
    }
    mClock.Reset();
    mClock.Start();
}

void TSoundStream::SetVolume(float volume)
{
    StreamLock lock(Manager());
    if (!mBuffer)
        return;
    LONG level = DSBVOLUME_MIN;
    if (volume != 0.0f)
        level = static_cast<LONG>(-(1.0f - std::clamp(volume, 0.0f, 1.0f)) * 5000.0f);
    DWORD status = 0;
    Check(mBuffer->GetStatus(&status), 639);
    if (status == DSBSTATUS_BUFFERLOST)
        Check(mBuffer->Restore(), 643);
    Check(mBuffer->SetVolume(level), 645);
}

void TSoundStream::SetPaused(bool pause)
{
    StreamLock lock(Manager());
    // The paused flag is kept without a buffer too, so that a stream the game
    // paused stays paused through a deactivation there as well.
    if (pause)
    {
        mPaused = 1;
        if (mBuffer)
            Check(mBuffer->Stop(), 477);
        mPausedByDeactivation = 0;
        mClock.Pause();
    }
    else
    {
        mPaused = 0;
        if (mBuffer)
            Play(mOneShot != 0);
        mClock.Start();
    }
}

void TSoundStream::SetPausedByActivation(bool pause)
{
    StreamLock lock(Manager());
    if (pause)
    {
        if (mPaused)
            return;
        SetPaused(true);
        mPausedByDeactivation = 1;
    }
    else
    {
        if (!mPausedByDeactivation)
            return;
        SetPaused(false);
        mPausedByDeactivation = 0;
    }
}

void TSoundStream::Stop(bool moveToFinished)
{
    StreamLock lock(Manager());
    if (mStopped)
        return;
    mStopped = 1;
    if (mBuffer)
        Check(mBuffer->Stop(), 591);
    std::shared_ptr<TSoundStream> self = weak_from_this().lock();
    TSoundManager* manager = Manager();
    if (!self || !manager)
        return;
    if (moveToFinished)
        manager->MoveToFinished(self);
    else
        manager->RemoveStream(self);
    // Dropping `self` may destroy this stream: nothing of it is touched after.
}

void TSoundStream::Seek(float seconds)
{
    StreamLock lock(Manager());
    if (!mSpooler)
        return;
    if (!mBuffer)
    {
        // Without a device the clock is the position.
        mSpooler->Seek(seconds);
        mClock.SetTime(static_cast<uint32_t>(std::max(seconds, 0.0f) * 1000.0f));
        return;
    }
    Check(mBuffer->Stop(), 502);
    mSpooler->Seek(seconds);
    Check(mBuffer->SetCurrentPosition(0), 507);
    mLastHalf = 0;
    Update(true);
    if (!mPaused && !mPausedByDeactivation)
        Play(mOneShot != 0);
}
