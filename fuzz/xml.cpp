// Feeds arbitrary bytes to the XML reader twice: as text in memory, and as a
// file read through the engine's file layer, the way settings and string
// tables are loaded (bytes that begin "ZXML" take the compressed path, which
// measures the file, seeks back and reads it whole). Both trees are written
// back out.
#include <cstddef>
#include <cstdint>

#include "data/xml.h"
#include "files/assetindex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    TXmlNode doc;
    doc.ParseString(reinterpret_cast<const char*>(data), static_cast<int>(size));
    doc.ToString();

    RegisterMemoryFile("fuzz.xml", data, static_cast<unsigned long>(size));
    TXmlNode fromFile;
    fromFile.ParseFile("fuzz.xml");
    fromFile.ToString();
    RegisterMemoryFile("fuzz.xml", nullptr, 0);
    return 0;
}
