// Opens arbitrary bytes as an in-memory Ogg sound through the path the game
// uses (a sound name found through its extension, decoded whole or over its
// memory copy) and reads it to the end; then streams it with a few seeks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/assetindex.h"
#include "sound/sounddatasource.h"

namespace
{
void ReadToEnd(TSoundDataSource& source, std::vector<uint8_t>& chunk)
{
    uint32_t position = 0;
    for (;;)
    {
        uint32_t got = source.Read(chunk.data(), position, static_cast<uint32_t>(chunk.size()));
        if (got > chunk.size())
            __builtin_trap();
        position += got;
        if (got < chunk.size())
            break;
    }
    if (position > source.GetSize())
        __builtin_trap();
}
} // namespace

// The Ogg decoder library itself loses a few bytes (its list of stream serial
// numbers) when the headers of a later link are malformed; that is not ours to
// mend, so the leak checker ignores allocations made inside it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libvorbisfile.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (RegisterOggDataSourceBuilder(), true);
    (void)registered;
    if (size == 0 || size > (1u << 20))
        return 0;
    RegisterMemoryFile("fuzz.ogg", data, size);
    std::vector<uint8_t> chunk(1 << 16);
    if (std::shared_ptr<TSoundDataSource> source = OpenSoundDataSource("fuzz.ogg", false))
        ReadToEnd(*source, chunk);
    if (std::shared_ptr<TSoundDataSource> source = OpenSoundDataSource("fuzz", true))
    {
        uint32_t end = static_cast<uint32_t>(source->GetSize());
        for (uint32_t position : {end / 2, end, end + 4096, 0u})
            source->Read(chunk.data(), position, 4096);
    }
    RegisterMemoryFile("fuzz.ogg", nullptr, 0);
    return 0;
}
