// The engine's one sound object: master and group volumes, activation, and the
// service thread that keeps the stream buffers filled. All sound work is
// serialised by one recursive mutex.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

class TSoundManager
{
public:
    TSoundManager();
    virtual ~TSoundManager();
    TSoundManager(const TSoundManager&) = delete;
    TSoundManager& operator=(const TSoundManager&) = delete;

    // Starts the service thread and opens the sound device; true when ready.
    bool Init();
    void Lock() { mState.mutex.lock(); }
    void Unlock() { mState.mutex.unlock(); }

    // Master volume times the group's own, or the master alone without one.
    float GetGroupVolume(int32_t group);
    void SetMasterVolume(float volume);
    void SetGroupVolume(int32_t group, float volume);
    void ApplyVolumes();
    // Inactive pauses every playing stream; active resumes those it paused.
    void SetActive(bool active);
    bool IsActive() const { return mActive != 0; }
    // Main-thread upkeep on every idle event.
    void Update();
    void ServiceStreams(bool moveToFinished);

private:
    struct SharedState
    {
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

    SharedState mState;
    uint8_t mInitialised;
    uint8_t mActive;
    bool mThreadStarted;
};
