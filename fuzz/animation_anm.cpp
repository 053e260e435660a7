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
        // What a sprite reads of a loaded animation. The sum is the harness's own, apart from
        // the read sizes, which may be as large as the file says.
        size_t touched = 0;
        for (const TAnimationFrame& frame : animation.mFrames)
            touched += frame.mAnchors.size() + static_cast<size_t>(frame.mName.Length());
        volatile size_t sink = touched;
        (void)sink;
    }
    RegisterMemoryFile("fuzz/animation.anm", data, 0);
    return 0;
}
