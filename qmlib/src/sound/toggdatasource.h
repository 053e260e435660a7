// Ogg Vorbis sources: decoded with vorbisfile as they are read, either
// streaming from the file or from a copy of the compressed file in memory;
// and the short sound decoded whole into memory.
#pragma once

#include "sound/sounddatasource.h"

#include <vector>

struct OggVorbis_File;

class TOggDataSource : public TSoundDataSource
{
public:
    TOggDataSource() = default;
    ~TOggDataSource() override;
    TOggDataSource(const TOggDataSource&) = delete;
    TOggDataSource& operator=(const TOggDataSource&) = delete;

    uint32_t Read(void* destination, uint32_t position, uint32_t count) override;
    uint64_t GetSize() override { return mSize; }
    int GetSampleRate() override { return mSampleRate; }
    int GetChannels() override { return mChannels; }
    double GetDuration() override { return mDuration; }
    // Opens the name, or the name with ".ogg" appended; streaming reads the
    // file as it plays, else the compressed file is copied into memory first.
    virtual bool Open(const TString& name, bool streaming);

private:
    bool OpenDecoder(const TString& name);
    void CloseDecoder();
    // True, with a log line, when a decoder result means its set-up failed;
    // the decoder is then closed.
    bool DecoderFailed(long result, uint32_t position);

    int mSampleRate = 0;
    int mChannels = 0;
    double mDuration = 0.0;
    uint64_t mSize = 0;
    OggVorbis_File* mFile = nullptr;
    uint32_t mPosition = 0;
    TString mName;
};

// The whole decoded PCM of a sound, read once from another source.
class TMemDataSource : public TSoundDataSource
{
public:
    explicit TMemDataSource(const std::shared_ptr<TSoundDataSource>& source);

    uint32_t Read(void* destination, uint32_t position, uint32_t count) override;
    uint64_t GetSize() override { return mBytes.size(); }
    int GetSampleRate() override { return mSampleRate; }
    int GetChannels() override { return mChannels; }
    double GetDuration() override { return mDuration; }

private:
    std::vector<uint8_t> mBytes;
    int mChannels;
    int mSampleRate;
    double mDuration;
};

class TOggDataSourceBuilder : public TSoundDataSourceBuilder
{
public:
    // Streaming: the Ogg source. Otherwise a memory source for a sound under
    // 2 seconds (or any, with the setting "keepogguncompressed"), else the Ogg
    // source over its in-memory file.
    std::shared_ptr<TSoundDataSource> Create(const TString& name, bool streaming) override;
};

namespace sound::test
{
// The next `probes` checks for the decoder's memory find it refused, as under
// an address-space limit the system has reached (0: as the system answers).
void RefuseDecoderMemory(int probes);
} // namespace sound::test
