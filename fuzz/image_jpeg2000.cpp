#include "render/imagedecode.h"
#include "render/imagedecodeinternal.h"
#include "fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    LowerJpeg2000Bounds();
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
