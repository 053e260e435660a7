/*
 * Runs the upkeep of sound streams around one DirectSound device. AddStream puts a stream in the
 * live list; the service thread, or Update when no thread could be started, steps the live streams
 * and moves ended ones to the finished list. Update, called from the main loop, then empties that
 * list. Tear-down has a fixed order: stop and join the thread, drop the streams, release the
 * device.
 */
#include "sound/tsoundmanager.h"

#include "app/tplatform.h"
#include "base/log.h"
#include "compat/system/threadstart.h"
#include "sound/tsoundstream.h"

#include <algorithm>
#include <chrono>

namespace
{
const char* const kSource = ".\\soundmanager";
constexpr uint32_t kServiceIntervalMs = 500;
constexpr auto kThreadSleep = std::chrono::milliseconds(50);

void EraseStream(std::vector<std::shared_ptr<TSoundStream>>& list, const TSoundStream* stream)
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [stream](const std::shared_ptr<TSoundStream>& s) { return s.get() == stream; }),
               list.end());
}
} // namespace

void LogSoundError(HRESULT result, const char* source, int line)
{
    if (result == DDERR_OUTOFVIDEOMEMORY && TPlatform::Get())
        TPlatform::Get()->OnOutOfVideoMemory();
    WriteLog("DX Error: %s (0x%x), File %s, Line %d", "", static_cast<unsigned>(result), source, line);
}

TSoundManager::TSoundManager()
    : mInitialised(0), mActive(1), mThreadStarted(false), mServiceOnMainThread(false)
{
}

TSoundManager::~TSoundManager()
{
    Lock();
    {
        // Setting the flag under sleepMutex closes the gap between the thread's check of it and
        // its wait; a notify falling into that gap would be lost and the thread would sleep out
        // its 50 ms.
        std::lock_guard<std::mutex> sleep(mState.sleepMutex);
        mState.stop = true;
    }
    // The mutex has to be free before the join, because the thread may be waiting for it.
    Unlock();
    mState.wake.notify_all();
    if (mState.thread.joinable())
        mState.thread.join();

    // The streams go before the device; their destructors reach this manager
    // through the platform, so the lists are emptied outside themselves.
    Lock();
    std::vector<std::shared_ptr<TSoundStream>> finished;
    finished.swap(mState.finished);
    finished.clear();
    std::vector<std::shared_ptr<TSoundStream>> live;
    live.swap(mState.live);
    live.clear();
    ReleaseDevice();
    Unlock();
}

bool TSoundManager::Init()
{
    if (mInitialised)
        return true;
    // The thread runs whether or not a device can be had; a second call after
    // a failed set-up must not start a second one.
    // Without the thread (the system refused one) the main loop's upkeep
    // fills the streams instead: sound goes on, a little less even.
    if (!mThreadStarted)
    {
        mThreadStarted = true;
        mServiceOnMainThread =
            !compat::StartThread(mState.thread, "the sound service",
                                 "the game's main loop fills the sound streams", [this] { ServiceThread(); });
    }
    // The thread may already be running, so the clock and the device are changed under the mutex
    // it takes for each pass.
    std::lock_guard<std::recursive_mutex> lock(mState.mutex);
    mServiceClock.Reset();
    mServiceClock.Start();
    if (!SetUpDevice())
    {
        // A half-finished set-up is undone, so a later Init starts from null pointers.
        ReleaseDevice();
        return false;
    }
    mInitialised = 1;
    return true;
}

bool TSoundManager::SetUpDevice()
{
    HRESULT hr = DirectSoundCreate(nullptr, &mState.device, nullptr);
    if (FAILED(hr))
    {
        LogSoundError(hr, kSource, 163);
        return false;
    }
    TPlatform* platform = TPlatform::Get();
    HWND window = platform ? platform->GetWindow() : nullptr;
    // The priority level is what lets SetFormat below change the primary buffer's format.
    hr = mState.device->SetCooperativeLevel(window, DSSCL_PRIORITY);
    if (FAILED(hr))
    {
        LogSoundError(hr, kSource, 178);
        return false;
    }
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(DSBUFFERDESC);
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    hr = mState.device->CreateSoundBuffer(&desc, &mState.primary, nullptr);
    if (FAILED(hr))
    {
        LogSoundError(hr, kSource, 183);
        return false;
    }
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    // 44100 frames a second times 4 bytes a frame (2 channels of 2 bytes) gives 176400.
    format.nAvgBytesPerSec = 176400;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    mState.primary->SetFormat(&format);
    return true;
}

void TSoundManager::ReleaseDevice()
{
    if (mState.primary)
        mState.primary->Release();
    mState.primary = nullptr;
    if (mState.device)
        mState.device->Release();
    mState.device = nullptr;
}

void TSoundManager::ServiceThread()
{
    while (!mState.stop)
    {
        Lock();
        // Checked again because the destructor may have set it while this thread waited for the
        // mutex.
        if (!mState.stop)
            ServiceStreams(true);
        Unlock();
        std::unique_lock<std::mutex> sleep(mState.sleepMutex);
        mState.wake.wait_for(sleep, kThreadSleep, [this] { return mState.stop.load(); });
    }
}

void TSoundManager::AddStream(TSoundStream* stream)
{
    std::lock_guard<std::recursive_mutex> lock(mState.mutex);
    // This first shared_ptr makes the stream's weak_from_this work. A stream may be added only
    // once: a second shared_ptr made from the raw pointer would delete it twice.
    mState.live.push_back(std::shared_ptr<TSoundStream>(stream));
}

void TSoundManager::RemoveStream(const std::shared_ptr<TSoundStream>& stream)
{
    std::lock_guard<std::recursive_mutex> lock(mState.mutex);
    // The caller's reference keeps the stream alive until it lets go.
    EraseStream(mState.live, stream.get());
    EraseStream(mState.finished, stream.get());
}

void TSoundManager::MoveToFinished(const std::shared_ptr<TSoundStream>& stream)
{
    auto it = std::find(mState.live.begin(), mState.live.end(), stream);
    if (it == mState.live.end())
        return;
    // Pushed before the erase, so a list holds the stream throughout, even if the argument refers
    // to the element being erased.
    mState.finished.push_back(stream);
    mState.live.erase(it);
}

void TSoundManager::ServiceStreams(bool moveToFinished)
{
    UpdateStreams(moveToFinished);
}

void TSoundManager::UpdateStreams(bool moveToFinished)
{
    std::lock_guard<std::recursive_mutex> lock(mState.mutex);
    // The thread wakes far more often than it works: at 500 ms on the clock this returns, at 501
    // it goes on.
    if (mServiceClock.GetTime() <= kServiceIntervalMs)
        return;
    mServiceClock.Reset();
    mServiceClock.Start();
    size_t i = mState.live.size();
    while (i > 0)
    {
        --i;
        // The copy keeps the stream alive while it is taken out of the list; without it
        // RemoveStream could destroy it in mid-call.
        std::shared_ptr<TSoundStream> stream = mState.live[i];
        if (stream->Update(false))
            continue;
        if (moveToFinished)
            MoveToFinished(stream);
        else
            RemoveStream(stream);
        // Start again from the end: the list has changed under the walk.
        mServiceClock.Reset();
        mServiceClock.Start();
        i = mState.live.size();
    }
}

void TSoundManager::Update()
{
    std::lock_guard<std::recursive_mutex> lock(mState.mutex);
    // Serviced first, so streams that end in this pass are released in the same call.
    if (mServiceOnMainThread)
        ServiceStreams(true);
    std::vector<std::shared_ptr<TSoundStream>> finished;
    finished.swap(mState.finished);
    finished.clear();
}

float TSoundManager::GetGroupVolume(int32_t group)
{
    std::lock_guard<std::recursive_mutex> lock(mState.mutex);
    auto it = mState.groupVolumes.find(group);
    if (it == mState.groupVolumes.end())
        return mState.masterVolume;
    // A master of 0.8 and a group volume of 0.5 give 0.4. Nothing is clamped here; the stream's
    // SetVolume limits the product to 0..1.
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
    for (const std::shared_ptr<TSoundStream>& stream : mState.live)
    {
        // The detour stays inside 0..1 for volumes in that range: 0 goes to 0.05 and back, 1 goes
        // to 0.95 and back.
        float v = GetGroupVolume(stream->GetGroup());
        // Two changes that end at the exact value, as the device expects.
        stream->SetVolume(v < 0.5f ? v + 0.05f : v - 0.05f);
        stream->SetVolume(v);
    }
}

void TSoundManager::SetPaused(bool pause, int32_t group)
{
    std::lock_guard<std::recursive_mutex> lock(mState.mutex);
    for (const std::shared_ptr<TSoundStream>& stream : mState.live)
    {
        if (group == -1 || stream->GetGroup() == group)
            stream->SetPaused(pause);
    }
    if (!pause)
        ApplyVolumes();
}

void TSoundManager::SetActive(bool active)
{
    std::lock_guard<std::recursive_mutex> lock(mState.mutex);
    // Set before the loop: resuming a stream that has a buffer calls its Play, which asks IsActive
    // and would mark the stream paused again if the flag were still 0.
    mActive = active ? 1 : 0;
    for (const std::shared_ptr<TSoundStream>& stream : mState.live)
        stream->SetPausedByActivation(!active);
    if (active)
        ApplyVolumes();
}

size_t TSoundManager::GetLiveCount()
{
    std::lock_guard<std::recursive_mutex> lock(mState.mutex);
    return mState.live.size();
}

size_t TSoundManager::GetFinishedCount()
{
    std::lock_guard<std::recursive_mutex> lock(mState.mutex);
    return mState.finished.size();
}

TSoundLock::TSoundLock() : mManager(TPlatform::Get() ? TPlatform::Get()->GetSoundManager() : nullptr)
{
    if (mManager)
        mManager->Lock();
}

TSoundLock::~TSoundLock()
{
    // The manager found by the constructor is used, not looked up again, so both calls reach the
    // same mutex.
    if (mManager)
        mManager->Unlock();
}
