/*
 * Feeds arbitrary bytes to the JPEG decoder as the memory file "fuzz.jpg", which FuzzImageFile
 * registers before it calls the decoder.
 */
#include "core/imagedecode.h"
#include "fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzImageFile(data, size, "fuzz.jpg",
                         [](const char* name)
                         {
                             uint32_t* pixels = nullptr;
                             // The pixel buffer is a square of this side, so a side of 256 makes
                             // 65535 the last index read below.
                             int width = 0, height = 0, side = 0;
                             if (DecodeJpeg(name, &pixels, &width, &height, &side))
                             {
                                 // Touch the corners so a wrong size shows up under the sanitizer.
                                 volatile uint32_t sink =
                                     pixels[0] ^ pixels[static_cast<size_t>(side) * side - 1];
                                 (void)sink;
                                 ReleaseJpegImage(pixels);
                             }
                         });
}
