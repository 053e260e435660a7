// The executable's version block. Programs here carry none in their files, so the
// block is compiled into the program.
#pragma once

#include <cstdint>

namespace compat
{

struct VersionBlock
{
    uint32_t fileVersionMS; // major << 16 | minor
    uint32_t fileVersionLS; // build << 16 | revision
    const char* productName;
    const char* internalName;
};

// False when the program has no version block.
bool GetExecutableVersionBlock(VersionBlock* out);

} // namespace compat
