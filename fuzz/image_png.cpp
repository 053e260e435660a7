/*
 * Feeds arbitrary bytes to the PNG decoder as a memory file; FuzzImageFile reads every decoded
 * pixel, then releases the picture.
 */
#include "render/imagedecode.h"
#include "fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzImageFile(
        data, size, "fuzz.png",
        [](const char* name, uint32_t** pixels, int* side)
        {
            int width = 0, height = 0, alpha = 0;
            return DecodePng(name, pixels, &width, &height, side, &alpha);
        },
        ReleasePngImage);
}
