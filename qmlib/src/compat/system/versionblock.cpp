#include "compat/system/versionblock.h"

namespace compat
{

bool GetExecutableVersionBlock(VersionBlock* out)
{
    if (!out)
        return false;
    out->fileVersionMS = (1u << 16) | 0u;
    out->fileVersionLS = (0u << 16) | 1u;
    out->productName = "Marrowfold";
    out->internalName = "marrowfold-linux";
    return true;
}

} // namespace compat
