// Feeds arbitrary bytes to the ".mesh" reader as a memory file, through the
// model's own load.
#include <cstddef>
#include <cstdint>

#include "files/assetindex.h"
#include "render/tmodel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 21))
        return 0;
    RegisterMemoryFile("fuzz/model.mesh", data, size);
    TModel model;
    model.Init("fuzz/model.mesh");
    RegisterMemoryFile("fuzz/model.mesh", data, 0);
    return 0;
}
