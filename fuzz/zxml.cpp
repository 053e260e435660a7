// Feeds arbitrary bytes to the compressed XML reader twice: as the body of a
// "ZXML" block whose header sizes come from the first 8 bytes, and as XML text
// packed into a well-formed block, so the inflated text reaches the parser.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <zlib.h>

#include "data/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    std::string block = "ZXML";
    block.append(reinterpret_cast<const char*>(data), size);
    TXmlNode raw;
    raw.ParseCompressed(block.data(), static_cast<int>(block.size()));

    uLongf packedSize = compressBound(size);
    std::string packed(packedSize, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, data, size) != Z_OK)
        return 0;
    uint32_t sizes[2] = {static_cast<uint32_t>(packedSize), static_cast<uint32_t>(size)};
    std::string good = "ZXML";
    good.append(reinterpret_cast<const char*>(sizes), sizeof sizes);
    good.append(packed.data(), packedSize);
    TXmlNode doc;
    doc.ParseCompressed(good.data(), static_cast<int>(good.size()));
    doc.ToString();
    return 0;
}
