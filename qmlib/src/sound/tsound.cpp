/*
 * Opens sounds by name, shares them through the asset registry and starts plays of them. A lookup
 * strips the options from the name, builds a key and, on a miss, registers a new sound before
 * opening its source. Each play wraps that source in its own spooler and stream, and its instance
 * stays in the shared TSoundData until the stream reports its end or the instance is stopped.
 * Play, stop and pause work on that set under TSoundLock.
 */
#include "sound/tsound.h"

#include "app/tplatform.h"
#include "base/log.h"
#include "sound/sounddatasource.h"
#include "sound/tsoundmanager.h"
#include "sound/tstreamspooler.h"

#include <cstdlib>
#include <new>

namespace
{
const char kClassTag = 0;

// Asset maps load ".ogg" names as streamed sounds of the group their
// "?group=" option names.
std::shared_ptr<TAsset> LoadSoundAsset(const TString& loadName)
{
    // Zero for inMemory asks for streaming; the zero group holds only when the name carries no
    // "group=" option.
    return TSound::Get(loadName, 0, 0);
}

const bool kSoundKindRegistered = []
{
    TAssetKindHooks hooks;
    hooks.classId = TSound::ClassId;
    hooks.load = LoadSoundAsset;
    SetAssetKindHooks(kAssetSound, hooks);
    return true;
}();

// The asset registry: the one registered for the process, else the platform's.
TAssetManager* Assets()
{
    if (TAssetManager* manager = GetAssetManager())
        return manager;
    TPlatform* platform = TPlatform::Get();
    return platform ? platform->GetAssetManager() : nullptr;
}

// The C library's reading of a decimal prefix: sign, digits, up to the first
// other character; 0 when there are none.
int32_t DecimalPrefix(const char* text)
{
    return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}
} // namespace

const TClassId TSound::ClassId = &kClassTag;

// ---- TSoundInstance ----

void TSoundInstance::Seek(float seconds)
{
    if (mStream)
        mStream->Seek(seconds);
}

bool TSoundInstance::SetPaused(bool pause)
{
    if (!mStream)
        return false;
    mStream->SetPaused(pause);
    return true;
}

void TSoundInstance::Stop()
{
    // The link to the sound is weak, so an instance that outlives its sound does nothing here.
    if (std::shared_ptr<TSound> sound = mSound.lock())
        sound->StopInstance(shared_from_this());
}

// ---- TSoundData ----

void TSoundData::OnStreamDone(TSoundStream* stream)
{
    if (std::shared_ptr<TSoundInstance> instance = stream->GetInstance().lock())
        mInstances.erase(instance);
}

// ---- TSound ----

TSound::TSound() : mData(std::make_shared<TSoundData>())
{
    mData->mSound = this;
}

TSound::~TSound()
{
    TSoundLock lock;
    // mData must stay set until Stop returns, because StopInstance compares each stream's owner
    // with it. StopInstance also takes TSoundLock again under this one, so the lock has to be
    // re-entrant.
    mData->mSound = nullptr;
    Stop();
    mData.reset();
}

std::shared_ptr<TSound> TSound::Get(const TString& name, uint8_t inMemory, int32_t group)
{
    if (name.Length() == 0)
        return std::shared_ptr<TSound>();
    TString bare = name;
    int question = name.FindChar('?');
    if (question >= 0)
    {
        // A group in the name overrides the argument: "a.ogg?group=3" with inMemory 0 gives the
        // bare name "a.ogg", group 3 and the key "a.ogg;0;3". The 6 skips the length of "group=".
        int at = name.Find("group=", 0, question);
        if (at >= 0)
            group = DecimalPrefix(name.CStr() + at + 6);
        bare = name.Substr(0, question);
    }
    TString key = TString::Format("%s;%d;%d", bare.CStr(), inMemory ? 1 : 0, group);
    if (std::shared_ptr<TSound> found = FindSound(key))
        return found;

    std::shared_ptr<TSound> sound = Create(key);
    sound->mData->mName = bare;
    sound->mData->mGroup = group;
    try
    {
        sound->mData->mSource = OpenSoundDataSource(bare, inMemory == 0);
    }
    catch (const std::bad_alloc&)
    {
        // The game goes on without the sound.
        WriteLogOnce("TSound::Get: Sound '%s' cannot be had: out of memory", bare.CStr());
        return std::shared_ptr<TSound>();
    }
    if (sound->mData->mSource)
        return sound;
    WriteLog("TSound::Get: No valid sound file found: %s", bare.CStr());
    return std::shared_ptr<TSound>();
}

std::shared_ptr<TSound> TSound::Create(const TString& key)
{
    auto sound = std::make_shared<TSound>();
    if (TAssetManager* manager = Assets())
        manager->AddAsset(key, sound);
    return sound;
}

std::shared_ptr<TSound> TSound::FindSound(const TString& key)
{
    TAssetManager* manager = Assets();
    if (!manager)
        return std::shared_ptr<TSound>();
    std::shared_ptr<TAsset> asset = manager->FindAsset(key);
    return AssetCast<TSound>(asset.get());
}

std::shared_ptr<TSoundInstance> TSound::Play(bool loop)
{
    if (!mData || !mData->mSource)
    {
        WriteLog("Play of uninitialized sound");
        return std::shared_ptr<TSoundInstance>();
    }
    TPlatform* platform = TPlatform::Get();
    TSoundManager* manager = platform ? platform->GetSoundManager() : nullptr;
    if (!manager)
    {
        WriteLog("No Sound Manager");
        return std::shared_ptr<TSoundInstance>();
    }
    // Held until the return, so other takers of the lock wait until stream and instance are
    // linked; OnStreamDone can find the instance only after SetInstance.
    TSoundLock lock;
    TSoundDataSource* source = mData->mSource.get();
    auto* spooler = new TStreamSpooler(mData->mSource);
    auto* stream = new TSoundStream(platform, spooler, loop, mData->mGroup, mData);
    auto self = std::static_pointer_cast<TSound>(shared_from_this());
    auto instance = std::make_shared<TSoundInstance>(stream, self);
    mData->mInstances.insert(instance);
    stream->Create(source->GetSampleRate(), source->GetChannels(), 16, 2.0f);
    // A sound of 1.5 seconds against a buffer duration of 2 plays as a one-shot; a looping sound
    // never does.
    bool oneShot = !loop && source->GetDuration() < stream->GetBufferDuration();
    stream->Play(oneShot);
    stream->SetInstance(instance);
    return instance;
}

bool TSound::StopInstance(const std::shared_ptr<TSoundInstance>& instance)
{
    TSoundLock lock;
    if (!instance)
        return false;
    // The erase may drop the last other reference, so the caller must pass a pointer of its own,
    // not the set's element, or the instance would be gone before GetStream.
    mData->mInstances.erase(instance);
    TSoundStream* stream = instance->GetStream();
    // A stream that belongs to another sound's data is left running; the answer is still true for
    // a non-null instance.
    if (stream && stream->GetOwner().lock() == mData)
        stream->Stop(false);
    return true;
}

bool TSound::Stop()
{
    bool any = false;
    auto& instances = mData->mInstances;
    for (auto it = instances.begin(); it != instances.end();)
    {
        // The copy keeps the instance alive through the erase in StopInstance, and stepping the
        // iterator first keeps it valid, since a set's erase invalidates only the erased element's
        // iterator.
        std::shared_ptr<TSoundInstance> instance = *it++;
        // StopInstance stands first so that the short circuit cannot skip it once any is true.
        any = StopInstance(instance) || any;
    }
    return any;
}

bool TSound::SetPaused(bool pause)
{
    TSoundLock lock;
    if (!mData || mData->mInstances.empty())
        return false;
    for (const std::shared_ptr<TSoundInstance>& instance : mData->mInstances)
        instance->SetPaused(pause);
    return true;
}

float TSound::GetDuration() const
{
    if (!mData || !mData->mSource)
        return 0.0f;
    return static_cast<float>(mData->mSource->GetDuration());
}
