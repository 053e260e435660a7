// Sounds: a shared, cached sound asset (one per name, loading mode and volume
// group) played any number of times at once, each play an instance with a
// stream of its own.
#pragma once

#include "base/tstring.h"
#include "data/asset.h"
#include "sound/tsoundstream.h"

#include <memory>
#include <set>

class TSound;
class TSoundDataSource;

class TSoundInstance : public std::enable_shared_from_this<TSoundInstance>
{
public:
    TSoundInstance(TSoundStream* stream, const std::weak_ptr<TSound>& sound) : mStream(stream), mSound(sound)
    {
    }
    virtual ~TSoundInstance() = default;

    void Seek(float seconds);
    // False (nothing done) once the stream has ended.
    bool SetPaused(bool pause);
    void Stop();

    TSoundStream* GetStream() const { return mStream; }
    // The stream's destructor cuts the link.
    void ClearStream() { mStream = nullptr; }

private:
    TSoundStream* mStream;
    std::weak_ptr<TSound> mSound;
};

// What a sound shares with its streams: the source, the name and group, and
// the live instances.
class TSoundData : public TStreamNotify
{
public:
    void OnStreamDone(TSoundStream* stream) override;

    std::set<std::shared_ptr<TSoundInstance>> mInstances;
    std::shared_ptr<TSoundDataSource> mSource;
    int32_t mGroup = 0;
    TString mName;
    TSound* mSound = nullptr;
};

class TSound : public TAsset
{
public:
    static const TClassId ClassId;

    TSound();
    ~TSound() override;
    const char* GetClassName() const override { return "TSound"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TAsset::IsKindOf(id); }

    // The sound of a name, opened once per name, in-memory flag and group.
    // A "?group=N" suffix of the name sets the group. Empty when no file is
    // found.
    static std::shared_ptr<TSound> Get(const TString& name, uint8_t inMemory, int32_t group);
    static std::shared_ptr<TSound> Create(const TString& key);
    static std::shared_ptr<TSound> FindSound(const TString& key);

    std::shared_ptr<TSoundInstance> Play(bool loop);
    // Stops every live instance; true when there was any.
    bool Stop();
    bool StopInstance(const std::shared_ptr<TSoundInstance>& instance);
    // Pauses or resumes every live instance; true when there is any.
    bool SetPaused(bool pause);
    float GetDuration() const;

    const std::shared_ptr<TSoundData>& GetData() const { return mData; }

private:
    std::shared_ptr<TSoundData> mData;
};
