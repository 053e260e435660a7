// One playing occurrence of a sound: a 2-second DirectSound buffer played in
// a loop while the service thread refills the half just played, or, without a
// sound device, a clock that lasts the sound's duration.
#pragma once

#include "base/tclock.h"
#include "compat/sound/dsound.h"

#include <cstdint>
#include <memory>

class TPlatform;
class TStreamSpooler;
class TSoundInstance;
class TSoundManager;

// Told when a stream it owns is destroyed.
class TStreamNotify
{
public:
    virtual ~TStreamNotify() = default;
    virtual void OnStreamDone(class TSoundStream* stream) = 0;
};

class TSoundStream : public std::enable_shared_from_this<TSoundStream>
{
public:
    // Registers itself with the platform's sound manager, which owns it from
    // then on. Takes the spooler.
    TSoundStream(TPlatform* platform, TStreamSpooler* spooler, bool loop, int32_t group,
                 const std::weak_ptr<TStreamNotify>& owner);
    virtual ~TSoundStream();
    TSoundStream(const TSoundStream&) = delete;
    TSoundStream& operator=(const TSoundStream&) = delete;

    // Creates the buffer and fills its first half; false without a device.
    bool Create(int sampleRate, int channels, int bitsPerSample, float seconds);
    void Play(bool oneShot);
    // 0 is silent; otherwise 0..1 spans -5000..0 hundredths of a decibel.
    void SetVolume(float volume);
    void SetPaused(bool pause);
    void SetPausedByActivation(bool pause);
    void Stop(bool moveToFinished);
    void Seek(float seconds);
    // One service step; false once the stream has ended.
    bool Update(bool force);
    void SetInstance(const std::weak_ptr<TSoundInstance>& instance) { mInstance = instance; }
    void Lock();
    void Unlock();

    int32_t GetGroup() const { return mGroup; }
    float GetBufferDuration() const { return mBufferDuration; }
    uint32_t GetBufferSize() const { return mBufferSize; }
    LPDIRECTSOUNDBUFFER GetBuffer() const { return mBuffer; }
    TStreamSpooler* GetSpooler() const { return mSpooler; }
    std::weak_ptr<TStreamNotify> GetOwner() const { return mOwner; }
    std::weak_ptr<TSoundInstance> GetInstance() const { return mInstance; }
    bool IsPaused() const { return mPaused != 0; }
    bool IsPausedByDeactivation() const { return mPausedByDeactivation != 0; }
    bool IsOneShot() const { return mOneShot != 0; }
    bool IsExhausted() const { return mExhausted != 0; }
    int32_t GetRemaining() const { return mRemaining; }
    int GetLastHalf() const { return mLastHalf; }

private:
    TSoundManager* Manager() const;
    bool EndIfDrained();

    TPlatform* mPlatform;
    TStreamSpooler* mSpooler;
    std::weak_ptr<TStreamNotify> mOwner;
    LPDIRECTSOUNDBUFFER mBuffer = nullptr;
    std::weak_ptr<TSoundInstance> mInstance;
    uint8_t mExhausted = 1;
    uint8_t mOneShot = 0;
    uint32_t mBufferSize = 0;
    float mBufferDuration = 0.0f;
    int32_t mRemaining = 0;
    int32_t mGroup;
    uint8_t mLoop;
    uint8_t mPaused = 0;
    uint8_t mPausedByDeactivation = 0;
    uint8_t mStopped = 0;
    TClock mClock;
    int mLastHalf = 0;
};
