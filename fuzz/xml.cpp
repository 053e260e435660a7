// Feeds arbitrary bytes to the XML reader as text in memory (bytes that begin
// "ZXML" take the compressed path), then writes the tree back out.
#include <cstdint>
#include <cstddef>

#include "data/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    TXmlNode doc;
    doc.ParseString(reinterpret_cast<const char*>(data), static_cast<int>(size));
    doc.ToString();
    return 0;
}
