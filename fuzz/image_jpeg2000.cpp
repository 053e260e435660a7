#include "render/imagedecode.h"
#include "render/imagedecodeinternal.h"
#include "fuzz/image_fuzz.h"

// The decodes run apart under bounds lowered below the fuzzer's own limits
// (a timeout of 10 s and 2 GB, with other targets running beside), where the
// side limit's bounds would let one input take minutes and gigabytes: each
// input still goes through the header check and the decode apart, and one
// past the lowered bounds is refused as one past the real bounds is.
constexpr int kFuzzCpuMilliseconds = 1000;
constexpr uint64_t kFuzzMemoryBytes = uint64_t{512} << 20;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    render::test::SetJp2DecodeBounds(kFuzzCpuMilliseconds, kFuzzMemoryBytes);
    return 0;
}

// Each input is decoded at the texture loader's plain side limit (1024) and
// at the largest (8192), whose header budgets differ.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int maxSide : {1024, 0})
    {
        FuzzImageFile(
            data, size, "fuzz.jp2",
            [maxSide](const char* name, uint32_t** pixels, int* side)
            {
                int width = 0, height = 0, alpha = 0;
                return DecodeJpeg2000(name, pixels, &width, &height, side, &alpha, maxSide);
            },
            ReleaseJpeg2000Image);
    }
    return 0;
}
