// Fast 64-bit hashing of words and bytes, for telling whether what a frame or
// a text would draw changed. Not for anything kept or sent: values may differ
// between versions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/tstring.h"
#include "base/tvec.h"

// One word into the hash, multiplied through: any changed bit reaches every
// bit of the result.
inline uint64_t HashMix(uint64_t h, uint64_t word)
{
    h = (h ^ word) * 0x100000001B3ull;
    return h ^ (h >> 29);
}

// Eight bytes at a time. Long runs (vertex lists, which are most of what a
// frame hashes) go through four independent lanes, so that the
// multiplications overlap instead of waiting on each other.
inline uint64_t HashBytes(uint64_t h, const void* data, size_t bytes)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    if (bytes >= 32)
    {
        uint64_t lanes[4] = {h, h ^ 0x9E3779B97F4A7C15ull, h ^ 0xC2B2AE3D27D4EB4Full, h ^ 0x165667B19E3779F9ull};
        for (; bytes >= 32; bytes -= 32, p += 32)
        {
            uint64_t words[4];
            std::memcpy(words, p, 32);
            for (int i = 0; i < 4; ++i)
                lanes[i] = HashMix(lanes[i], words[i]);
        }
        h = lanes[0];
        for (int i = 1; i < 4; ++i)
            h = HashMix(h, lanes[i]);
    }
    for (; bytes >= 8; bytes -= 8, p += 8)
    {
        uint64_t word;
        std::memcpy(&word, p, 8);
        h = HashMix(h, word);
    }
    uint64_t tail = bytes;
    for (size_t i = 0; i < bytes; ++i)
        tail = (tail << 8) | p[i];
    return HashMix(h, tail);
}

// A hash built value by value.
struct THash
{
    uint64_t h = 0xCBF29CE484222325ull;

    void Add(uint64_t word) { h = HashMix(h, word); }
    void Add(int value) { Add(uint64_t(uint32_t(value))); }
    void Add(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        Add(uint64_t(bits));
    }
    void Add(const TVec4& v)
    {
        Add(v.x);
        Add(v.y);
        Add(v.z);
        Add(v.w);
    }
    void Add(const TString& text) { h = HashBytes(h, text.CStr(), size_t(text.Length())); }
};
