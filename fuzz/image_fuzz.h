// Shared body of the image decoder fuzz targets: the input becomes a memory
// file that the decoder reads through the engine's file layer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/assetindex.h"

template <typename TDecode>
int FuzzImageFile(const uint8_t* data, size_t size, const char* name, TDecode decode)
{
    RegisterMemoryFile(TString(name), data, static_cast<unsigned long>(size));
    decode(name);
    RegisterMemoryFile(TString(name), data, 0);
    return 0;
}
