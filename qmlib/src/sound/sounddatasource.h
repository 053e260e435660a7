// Sound data sources: decoded 16-bit PCM (signed, little-endian, channels
// interleaved) read by byte position, and the builders that open them, chosen
// by a sound file's extension.
#pragma once

#include "base/tstring.h"

#include <cstdint>
#include <memory>

class TSoundDataSource
{
public:
    virtual ~TSoundDataSource() = default;
    // Copies up to `count` bytes from `position`; answers the bytes copied,
    // fewer at the end of the data.
    virtual uint32_t Read(void* destination, uint32_t position, uint32_t count) = 0;
    // Size of the decoded PCM in bytes.
    virtual uint64_t GetSize() = 0;
    virtual int GetSampleRate() = 0;
    virtual int GetChannels() = 0;
    virtual double GetDuration() = 0;
};

class TSoundDataSourceBuilder
{
public:
    virtual ~TSoundDataSourceBuilder() = default;
    // The source of a name, empty when it cannot be opened.
    virtual std::shared_ptr<TSoundDataSource> Create(const TString& name, bool streaming) = 0;
};

// Registers a builder under an extension (no dot).
void RegisterSoundDataSourceBuilder(const TString& extension, TSoundDataSourceBuilder* builder);
// Registers the Ogg Vorbis decoder for the extension "ogg".
void RegisterOggDataSourceBuilder();
// True once a builder is registered for the extension.
bool HasDataSourceBuilder(const TString& extension);

// The source of a sound name: by the name's own extension when one is
// registered, else by the first registered extension whose file exists (the
// builder then gets the bare name). Empty when nothing opens it.
std::shared_ptr<TSoundDataSource> OpenSoundDataSource(const TString& name, bool streaming);
