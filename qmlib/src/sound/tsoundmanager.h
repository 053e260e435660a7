// The engine's one sound object: the DirectSound device and its primary
// buffer, the live and finished streams, master and group volumes,
// activation, and the service thread that keeps the stream buffers filled.
// All sound work is serialised by one recursive mutex.
#pragma once

#include "base/tclock.h"
#include "compat/sound/dsound.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TSoundStream;

// Writes a failed DirectX call of the sound code to the log, as
// "DX Error: (0x<code>), File <source>, Line <line>"; out of video memory
// first goes to the platform.
void LogSoundError(HRESULT result, const char* source, int line);

class TSoundManager
{
public:
    TSoundManager();
    virtual ~TSoundManager();
    TSoundManager(const TSoundManager&) = delete;
    TSoundManager& operator=(const TSoundManager&) = delete;

    // Starts the service thread (once) and sets up the device; true when ready.
    // Where the system refuses the thread, Update services the streams.
    bool Init();
    bool IsInitialised() const { return mInitialised != 0; }
    void Lock() { mState.mutex.lock(); }
    void Unlock() { mState.mutex.unlock(); }

    // The stream lists. AddStream takes ownership of a new stream.
    void AddStream(TSoundStream* stream);
    void RemoveStream(const std::shared_ptr<TSoundStream>& stream);
    // Retires a live stream; the caller holds the lock.
    void MoveToFinished(const std::shared_ptr<TSoundStream>& stream);
    void ServiceStreams(bool moveToFinished);
    // Refills the played halves at most every 500 ms and retires ended streams.
    void UpdateStreams(bool moveToFinished);
    // Main-thread upkeep on every idle event: releases the retired streams,
    // and services the streams when there is no service thread.
    void Update();

    // Master volume times the group's own, or the master alone without one.
    float GetGroupVolume(int32_t group);
    void SetMasterVolume(float volume);
    void SetGroupVolume(int32_t group, float volume);
    void ApplyVolumes();
    // Pauses or resumes every live stream of a group (-1: of every group).
    void SetPaused(bool pause, int32_t group);
    // Inactive pauses every playing stream; active resumes those it paused.
    void SetActive(bool active);
    bool IsActive() const { return mActive != 0; }

    LPDIRECTSOUND GetDevice() const { return mState.device; }
    size_t GetLiveCount();
    size_t GetFinishedCount();

private:
    struct SharedState
    {
        LPDIRECTSOUND device = nullptr;
        LPDIRECTSOUNDBUFFER primary = nullptr;
        std::vector<std::shared_ptr<TSoundStream>> live;
        std::vector<std::shared_ptr<TSoundStream>> finished;
        float masterVolume = 1.0f;
        std::map<int32_t, float> groupVolumes;
        std::thread thread;
        std::atomic<bool> stop{false};
        std::recursive_mutex mutex;
        // The thread's 50 ms pause, cut short when it is told to stop.
        std::mutex sleepMutex;
        std::condition_variable wake;
    };

    void ServiceThread();
    bool SetUpDevice();
    void ReleaseDevice();

    SharedState mState;
    TClock mServiceClock;
    uint8_t mInitialised;
    uint8_t mActive;
    bool mThreadStarted;
    // The service thread could not be started: Update does its work.
    bool mServiceOnMainThread;
};

// Holds the platform's sound mutex for a scope, when there is a sound manager.
class TSoundLock
{
public:
    TSoundLock();
    ~TSoundLock();
    TSoundLock(const TSoundLock&) = delete;
    TSoundLock& operator=(const TSoundLock&) = delete;

private:
    TSoundManager* mManager;
};
