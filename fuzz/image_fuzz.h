// Shared body of the image decoder fuzz targets: the input becomes a file that
// the decoder reads through the engine's loading function.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

template <typename TDecode>
int FuzzImageFile(const uint8_t* data, size_t size, const char* extension, TDecode decode)
{
    static const std::string path = "/tmp/qm-fuzz-" + std::to_string(getpid()) + extension;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
    {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    decode(path.c_str());
    return 0;
}
