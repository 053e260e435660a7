// TRandom: the MT19937 Mersenne Twister, word for word as its reference code.
// Every new generator starts with the same sequence. Not shared between threads.
#pragma once

#include <cstdint>

class TRandom
{
public:
    TRandom();

    void Seed(uint32_t seed);
    void SeedArray(const uint32_t* key, int count);
    uint32_t Next();

    // A uniform number in [0, 1) with 53-bit resolution, from two draws.
    double NextDouble();
    // A uniform integer in [low, high].
    int NextRange(int low, int high);

private:
    static const int kStateSize = 624;

    uint32_t mState[kStateSize];
    int mIndex;
};
