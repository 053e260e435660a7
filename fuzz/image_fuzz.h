// Shared body of the image decoder fuzz targets: the input becomes a memory
// file that the decoder reads through the engine's file layer, and every pixel
// of a decoded picture is read before it is released.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/assetindex.h"
#include "render/imagedecodeinternal.h"

// JPEG 2000 decodes run apart under bounds lowered below the fuzzer's own
// limits (a timeout of 10 s and 2 GB, with other targets running beside),
// where the side limit's bounds would let one input take minutes and
// gigabytes: each input still goes through the header check and the decode
// apart, and one past the lowered bounds is refused as one past the real
// bounds is. Called from a target's LLVMFuzzerInitialize.
inline void LowerJpeg2000Bounds()
{
    constexpr int kFuzzCpuMilliseconds = 1000;
    constexpr uint64_t kFuzzMemoryBytes = uint64_t{512} << 20;
    render::test::SetJp2DecodeBounds(kFuzzCpuMilliseconds, kFuzzMemoryBytes);
}

// decode(name, &pixels, &side) runs one decoder on the named file and says
// whether it produced a side x side picture; release frees what it produced.
template <typename TDecode>
int FuzzImageFile(const uint8_t* data, size_t size, const char* name, TDecode decode,
                  void (*release)(uint32_t*))
{
    RegisterMemoryFile(TString(name), data, static_cast<unsigned long>(size));
    uint32_t* pixels = nullptr;
    int side = 0;
    if (decode(name, &pixels, &side))
    {
        // Read every pixel, so a buffer shorter than its size shows up under the sanitizer.
        uint32_t sum = 0;
        for (size_t i = 0, count = static_cast<size_t>(side) * static_cast<size_t>(side); i < count; ++i)
            sum += pixels[i];
        volatile uint32_t sink = sum;
        (void)sink;
        release(pixels);
    }
    RegisterMemoryFile(TString(name), data, 0);
    return 0;
}
