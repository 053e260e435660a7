// Feeds arbitrary bytes to the ".xml" animation reader as a memory file, the
// way an animated texture reads its description.
#include <cstddef>
#include <cstdint>

#include "files/assetindex.h"
#include "render/tanimationdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    RegisterMemoryFile("fuzz/animation.xml", data, size);
    TAnimationData animation;
    animation.mName = "fuzz/animation.xml";
    ReadAnimationXml("fuzz/animation.xml", animation);
    RegisterMemoryFile("fuzz/animation.xml", data, 0);
    return 0;
}
