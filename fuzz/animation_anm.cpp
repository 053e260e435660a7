// Feeds arbitrary bytes to the ".anm" animation reader as a memory file, the
// way an animated texture reads its description.
#include <cstddef>
#include <cstdint>

#include "files/assetindex.h"
#include "render/tanimationdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    RegisterMemoryFile("fuzz/animation.anm", data, size);
    TAnimationData animation;
    animation.mName = "fuzz/animation.anm";
    if (ReadAnimationAnm("fuzz/animation.anm", animation))
    {
        // What a sprite reads of a loaded animation.
        for (const TAnimationFrame& frame : animation.mFrames)
            animation.mLargestWidth += static_cast<int32_t>(frame.mAnchors.size()) + frame.mName.Length();
    }
    RegisterMemoryFile("fuzz/animation.anm", data, 0);
    return 0;
}
