// Damaged copies of a good module whose image is still whole, so that no check
// of the file alone finds the damage, but the loader takes the process down on
// them: what an interrupted or preallocated copy leaves (the first bytes, then
// zeros to the full length), and a copy whose dynamic section is all zeros.
#pragma once

#include <elf.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace damagedmodule
{

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The first `keep` bytes of the module, then zeros to its full length.
inline void WriteZeroTailCopy(const std::string& module, const std::string& to, size_t keep = 1000)
{
    std::string bytes = ReadBytes(module);
    ASSERT_GT(bytes.size(), keep) << module;
    std::memset(bytes.data() + keep, 0, bytes.size() - keep);
    WriteBytes(to, bytes);
}

// The module with the bytes its dynamic segment holds set to zero.
inline void WriteZeroedDynamicCopy(const std::string& module, const std::string& to)
{
    std::string bytes = ReadBytes(module);
    ASSERT_GE(bytes.size(), sizeof(ElfW(Ehdr))) << module;
    ElfW(Ehdr) header;
    std::memcpy(&header, bytes.data(), sizeof header);
    bool zeroed = false;
    for (int i = 0; i < header.e_phnum; ++i)
    {
        ElfW(Phdr) segment;
        size_t at = header.e_phoff + size_t(i) * sizeof segment;
        ASSERT_LE(at + sizeof segment, bytes.size()) << module;
        std::memcpy(&segment, bytes.data() + at, sizeof segment);
        if (segment.p_type != PT_DYNAMIC)
            continue;
        ASSERT_LE(segment.p_offset + segment.p_filesz, bytes.size()) << module;
        std::memset(bytes.data() + segment.p_offset, 0, segment.p_filesz);
        zeroed = segment.p_filesz > 0;
    }
    ASSERT_TRUE(zeroed) << module << " has no dynamic segment";
    WriteBytes(to, bytes);
}

} // namespace damagedmodule
