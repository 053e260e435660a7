// Opens arbitrary bytes as an in-memory Ogg sound through the path the game
// uses (a sound name found through its extension, decoded whole or over its
// memory copy) and reads it to the end; then streams it with a few seeks.
//
// The Ogg library drops every page whose checksum is wrong, and almost every
// mutation breaks the checksum, so the input's pages get their checksums
// recomputed first: mutated pages then reach the data source and the decoder.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "files/assetindex.h"
#include "sound/sounddatasource.h"

namespace
{
// The page checksum: CRC-32 with the polynomial 0x04C11DB7, most significant
// bit first, starting from 0 and without a final inversion.
uint32_t PageChecksum(const uint8_t* page, size_t size)
{
    static const std::array<uint32_t, 256> table = []
    {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ page[i]) & 0xFF];
    return crc;
}

// Rewrites the checksum of every whole page found after a capture pattern;
// bytes between pages and a cut-off last page stay as they are.
void FixPageChecksums(std::vector<uint8_t>& bytes)
{
    const size_t kHeader = 27;
    size_t at = 0;
    while (at + kHeader <= bytes.size())
    {
        if (memcmp(&bytes[at], "OggS", 4) != 0)
        {
            ++at;
            continue;
        }
        size_t segments = bytes[at + 26];
        if (at + kHeader + segments > bytes.size())
            break;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += bytes[at + kHeader + i];
        size_t length = kHeader + segments + body;
        if (at + length > bytes.size())
        {
            ++at;
            continue;
        }
        memset(&bytes[at + 22], 0, 4);
        uint32_t crc = PageChecksum(&bytes[at], length);
        for (int i = 0; i < 4; ++i)
            bytes[at + 22 + i] = uint8_t(crc >> (8 * i));
        at += length;
    }
}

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
    std::vector<uint8_t> bytes(data, data + size);
    FixPageChecksums(bytes);
    RegisterMemoryFile("fuzz.ogg", bytes.data(), bytes.size());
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
