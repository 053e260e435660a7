// Feeds arbitrary bytes to the check a plug-in module's image passes before the
// loader sees it: the bytes are the whole file, read where the check asks.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "compat/system/hostprocess.h"

namespace
{

struct Bytes
{
    const uint8_t* data;
    size_t size;
};

bool ReadBytes(void* context, uint64_t offset, void* buffer, size_t n)
{
    const Bytes& bytes = *static_cast<const Bytes*>(context);
    if (offset > bytes.size || n > bytes.size - offset)
        return false;
    if (n > 0)
        std::memcpy(buffer, bytes.data + offset, n);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes bytes{data, size};
    compat::CheckModuleImage(size, ReadBytes, &bytes);
    return 0;
}
