#include "sound/toggdatasource.h"

#include "app/tplatform.h"
#include "base/log.h"
#include "files/tfile.h"
#include "sound/tsoundmanager.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// The decoder does not check its own allocations: one the system refuses is a
// write through a null pointer. Its work starts only where the most it takes
// at once can be had now, so that a refusal is told instead of a crash.
constexpr size_t kDecoderMemory = size_t(1) << 20;

std::atomic<int> gRefusedProbes{0};

bool DecoderMemoryThere()
{
    for (int left = gRefusedProbes.load(); left > 0;)
        if (gRefusedProbes.compare_exchange_weak(left, left - 1))
            return false;
    void* probe = std::malloc(kDecoderMemory);
    if (!probe)
        return false;
    std::free(probe);
    return true;
}

// Formats the sound buffers can play.
constexpr int kMinRate = 100;
constexpr int kMaxRate = 200000;
constexpr int kMaxChannels = 2;
// Decoding gaps tolerated in one read before the data counts as ended.
constexpr int kMaxHolesPerRead = 16;
// A short sound is decoded whole when opened into memory.
constexpr double kShortSoundSeconds = 2.0;

// ---- The compressed file in memory ----

struct MemoryOggFile
{
    std::vector<uint8_t> bytes;
    size_t size = 0;
    size_t position = 0;
};

size_t MemoryRead(void* ptr, size_t size, size_t count, void* source)
{
    auto* file = static_cast<MemoryOggFile*>(source);
    size_t n = std::min(size * count, file->size - file->position);
    std::memcpy(ptr, file->bytes.data() + file->position, n);
    file->position += n;
    return n;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence)
{
    auto* file = static_cast<MemoryOggFile*>(source);
    ogg_int64_t base;
    switch (whence)
    {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = static_cast<ogg_int64_t>(file->position);
        break;
    case SEEK_END:
        base = static_cast<ogg_int64_t>(file->size);
        break;
    default:
        return -1;
    }
    ogg_int64_t target = std::clamp<ogg_int64_t>(base + offset, 0, static_cast<ogg_int64_t>(file->size));
    file->position = static_cast<size_t>(target);
    return 0;
}

int MemoryClose(void* source)
{
    delete static_cast<MemoryOggFile*>(source);
    return 0;
}

long MemoryTell(void* source)
{
    return static_cast<long>(static_cast<MemoryOggFile*>(source)->position);
}

// ---- The file itself ----

size_t FileReadCallback(void* ptr, size_t size, size_t count, void* source)
{
    auto* file = static_cast<TFile*>(source);
    if (size == 0)
        return 0;
    size_t wanted = std::min<size_t>(size * count, INT_MAX);
    int got = FileRead(file, ptr, static_cast<int>(wanted));
    if (got <= 0)
        return 0;
    // Only whole elements count; the odd bytes are read again next time.
    size_t odd = static_cast<size_t>(got) % size;
    if (odd != 0)
        FileSeek(file, -static_cast<int>(odd), kSeekCurrent);
    return static_cast<size_t>(got) / size;
}

int FileSeekCallback(void* source, ogg_int64_t offset, int whence)
{
    if (offset < INT_MIN || offset > INT_MAX)
        return -1;
    int origin;
    switch (whence)
    {
    case SEEK_SET:
        origin = kSeekStart;
        break;
    case SEEK_CUR:
        origin = kSeekCurrent;
        break;
    case SEEK_END:
        origin = kSeekEnd;
        break;
    default:
        return -1;
    }
    FileSeek(static_cast<TFile*>(source), static_cast<int>(offset), origin);
    return 0;
}

int FileCloseCallback(void* source)
{
    FileClose(static_cast<TFile*>(source));
    return 0;
}

long FileTellCallback(void* source)
{
    return FileTell(static_cast<TFile*>(source));
}

const ov_callbacks kFileCallbacks = {FileReadCallback, FileSeekCallback, FileCloseCallback, FileTellCallback};
const ov_callbacks kMemoryCallbacks = {MemoryRead, MemorySeek, MemoryClose, MemoryTell};

// The whole of an open file, which is closed.
MemoryOggFile* CopyToMemory(TFile* file)
{
    FileSeek(file, 0, kSeekEnd);
    int size = FileTell(file);
    FileSeek(file, 0, kSeekStart);
    auto* copy = new MemoryOggFile;
    if (size > 0)
    {
        copy->bytes.resize(static_cast<size_t>(size));
        int got = FileRead(file, copy->bytes.data(), size);
        copy->size = got > 0 ? static_cast<size_t>(got) : 0;
    }
    FileClose(file);
    return copy;
}

TOggDataSourceBuilder gOggBuilder;
} // namespace

void RegisterOggDataSourceBuilder()
{
    RegisterSoundDataSourceBuilder("ogg", &gOggBuilder);
}

// ---- TOggDataSource ----

TOggDataSource::~TOggDataSource()
{
    if (mFile)
    {
        ov_clear(mFile);
        delete mFile;
    }
}

bool TOggDataSource::Open(const TString& name, bool streaming)
{
    if (!DecoderMemoryThere())
        throw std::bad_alloc();
    mFile = new OggVorbis_File;
    std::memset(mFile, 0, sizeof(OggVorbis_File));
    TString opened = name;
    TFile* file = FileOpen(opened.CStr(), kFileReadBinary);
    if (!file)
    {
        opened = name + TString(".ogg");
        file = FileOpen(opened.CStr(), kFileReadBinary);
    }
    if (!file)
    {
        delete mFile;
        mFile = nullptr;
        return false;
    }
    int result;
    if (streaming)
    {
        result = ov_open_callbacks(file, mFile, nullptr, 0, kFileCallbacks);
        if (result < 0)
            FileClose(file);
    }
    else
    {
        MemoryOggFile* copy = CopyToMemory(file);
        result = ov_open_callbacks(copy, mFile, nullptr, 0, kMemoryCallbacks);
        if (result < 0)
            delete copy;
    }
    if (result < 0)
    {
        WriteLog("OGG file could not be opened");
        delete mFile;
        mFile = nullptr;
        return false;
    }
    return OpenDecoder(opened);
}

bool TOggDataSource::OpenDecoder(const TString& name)
{
    vorbis_info* info = ov_info(mFile, -1);
    ogg_int64_t frames = ov_pcm_total(mFile, -1);
    double duration = ov_time_total(mFile, -1);
    bool usable = info && info->channels >= 1 && info->channels <= kMaxChannels && info->rate >= kMinRate &&
                  info->rate <= kMaxRate && frames >= 0 && duration >= 0.0;
    // Byte positions are 32-bit: longer sounds (hours of audio) are refused.
    if (usable && uint64_t(frames) * uint64_t(info->channels) * 2 > UINT32_MAX)
        usable = false;
    if (!usable)
    {
        WriteLog("OGG file format not supported: %s", name.CStr());
        CloseDecoder();
        return false;
    }
    // The first seek sets the decoder up; a file whose set-up fails (a bad
    // codebook) is refused here, before anything decodes from it.
    int seek = ov_pcm_seek(mFile, 0);
    if (seek != 0)
    {
        WriteLog("OGG file could not be decoded (error %d): %s", seek, name.CStr());
        CloseDecoder();
        return false;
    }
    mSampleRate = static_cast<int>(info->rate);
    mChannels = info->channels;
    mDuration = duration;
    mSize = uint64_t(frames) * uint64_t(mChannels) * 2;
    mPosition = 0;
    mName = name;
    return true;
}

void TOggDataSource::CloseDecoder()
{
    ov_clear(mFile);
    delete mFile;
    mFile = nullptr;
}

bool TOggDataSource::DecoderFailed(long result, uint32_t position)
{
    // A decoder whose set-up failed keeps a half-built state that the next
    // call would decode with; from then on the source delivers nothing.
    if (result != OV_EBADLINK && result != OV_EFAULT)
        return false;
    WriteLog("OGG file could not be decoded (error %ld at byte %u): %s", result, position, mName.CStr());
    CloseDecoder();
    return true;
}

uint32_t TOggDataSource::Read(void* destination, uint32_t position, uint32_t count)
{
    TSoundLock lock;
    if (!mFile)
        return 0;
    if (position != mPosition)
    {
        mPosition = position;
        int result = ov_pcm_seek(mFile, position / (2 * static_cast<uint32_t>(mChannels)));
        if (DecoderFailed(result, position))
            return 0;
        if (result != 0)
        {
            // The decoder's place is unknown now: the next read seeks again.
            mPosition = UINT32_MAX;
            return 0;
        }
    }
    if (!DecoderMemoryThere())
    {
        // The sound ends here; a later read may find the memory again.
        WriteLogOnce("OGG decoding stopped at byte %u: out of memory", mPosition);
        return 0;
    }
    char* out = static_cast<char*>(destination);
    uint32_t done = 0;
    int holes = 0;
    while (done < count)
    {
        int section = 0;
        int want = static_cast<int>(std::min<uint32_t>(count - done, INT_MAX));
        long got = ov_read(mFile, out + done, want, 0, 2, 1, &section);
        if (got == 0)
            break;
        if (got < 0)
        {
            if (DecoderFailed(got, mPosition + done))
                break;
            // A gap in the data is skipped; any other error ends the data here.
            // Neither counts as data.
            if (got == OV_HOLE && ++holes <= kMaxHolesPerRead)
                continue;
            WriteLog("OGG decoding error %ld at byte %u", got, mPosition + done);
            break;
        }
        done += static_cast<uint32_t>(got);
    }
    mPosition += done;
    return done;
}

// ---- TMemDataSource ----

TMemDataSource::TMemDataSource(const std::shared_ptr<TSoundDataSource>& source)
    : mChannels(source->GetChannels()), mSampleRate(source->GetSampleRate()), mDuration(source->GetDuration())
{
    // Filled as the data decodes, so a size the file only claims allocates
    // nothing; the size is what was actually decoded.
    uint32_t size = static_cast<uint32_t>(source->GetSize());
    constexpr uint32_t kChunk = 1 << 16;
    uint32_t done = 0;
    while (done < size)
    {
        uint32_t n = std::min(kChunk, size - done);
        mBytes.resize(size_t(done) + n);
        uint32_t got = source->Read(mBytes.data() + done, done, n);
        done += got;
        if (got < n)
            break;
    }
    mBytes.resize(done);
}

uint32_t TMemDataSource::Read(void* destination, uint32_t position, uint32_t count)
{
    TSoundLock lock;
    if (position >= mBytes.size())
        return 0;
    uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(mBytes.size()) - position);
    std::memcpy(destination, mBytes.data() + position, n);
    return n;
}

// ---- The builder ----

std::shared_ptr<TSoundDataSource> TOggDataSourceBuilder::Create(const TString& name, bool streaming)
{
    auto ogg = std::make_shared<TOggDataSource>();
    if (!ogg->Open(name, streaming))
        return std::shared_ptr<TSoundDataSource>();
    if (streaming)
        return ogg;
    if (ogg->GetDuration() < kShortSoundSeconds || GetSettingBool("keepogguncompressed"))
        return std::make_shared<TMemDataSource>(ogg);
    return ogg;
}

void sound::test::RefuseDecoderMemory(int probes)
{
    gRefusedProbes.store(probes);
}
