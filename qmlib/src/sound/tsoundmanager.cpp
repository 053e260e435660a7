#include "sound/tsoundmanager.h"

#include <chrono>

TSoundManager::TSoundManager() : mInitialised(0), mActive(1), mThreadStarted(false) {}

TSoundManager::~TSoundManager()
{
    Lock();
    {
        std::lock_guard<std::mutex> sleep(mState.sleepMutex);
        mState.stop = true;
    }
    Unlock();
    mState.wake.notify_all();
    if (mState.thread.joinable())
        mState.thread.join();
}

bool TSoundManager::Init()
{
    if (mInitialised)
        return true;
    // The service thread runs whether or not a device can be had; it is started once.
    if (!mThreadStarted)
    {
        mThreadStarted = true;
        mState.thread = std::thread([this] { ServiceThread(); });
    }
    // No sound device is opened yet on this platform: sounds run silently on
    // their own clocks, as without a device.
    return false;
}

void TSoundManager::ServiceThread()
{
    while (!mState.stop)
    {
        Lock();
        if (!mState.stop)
            ServiceStreams(true);
        Unlock();
        std::unique_lock<std::mutex> sleep(mState.sleepMutex);
        mState.wake.wait_for(sleep, std::chrono::milliseconds(50), [this] { return mState.stop.load(); });
    }
}

void TSoundManager::ServiceStreams(bool) {}

float TSoundManager::GetGroupVolume(int32_t group)
{
    std::lock_guard<std::recursive_mutex> lock(mState.mutex);
    auto it = mState.groupVolumes.find(group);
    if (it == mState.groupVolumes.end())
        return mState.masterVolume;
    return mState.masterVolume * it->second;
}

void TSoundManager::SetMasterVolume(float volume)
{
    mState.masterVolume = volume;
    ApplyVolumes();
}

void TSoundManager::SetGroupVolume(int32_t group, float volume)
{
    mState.groupVolumes[group] = volume;
    ApplyVolumes();
}

void TSoundManager::ApplyVolumes()
{
    std::lock_guard<std::recursive_mutex> lock(mState.mutex);
}

void TSoundManager::SetActive(bool active)
{
    std::lock_guard<std::recursive_mutex> lock(mState.mutex);
    mActive = active ? 1 : 0;
    if (active)
        ApplyVolumes();
}

void TSoundManager::Update()
{
    std::lock_guard<std::recursive_mutex> lock(mState.mutex);
}
