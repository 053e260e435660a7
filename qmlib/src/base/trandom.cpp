/*
 * Generates repeatable pseudo-random numbers from a block of 624 state words. Seeding fills the
 * block and marks it used up, so the next draw renews it whole; draws then hand out one scrambled
 * word each until it runs out.
 */
#include "base/trandom.h"

namespace
{

const int kMiddle = 397;
const uint32_t kMatrixA = 0x9908B0DF;
const uint32_t kUpperMask = 0x80000000;
const uint32_t kLowerMask = 0x7FFFFFFF;

} // namespace

TRandom::TRandom() : mIndex(kStateSize + 1)
{
    static const uint32_t kKey[4] = {0x123, 0x234, 0x345, 0x456};
    SeedArray(kKey, 4);
}

void TRandom::Seed(uint32_t seed)
{
    mState[0] = seed;
    for (int i = 1; i < kStateSize; ++i)
    {
        mState[i] = 1812433253u * (mState[i - 1] ^ (mState[i - 1] >> 30)) + uint32_t(i);
    }
    mIndex = kStateSize;
}

void TRandom::SeedArray(const uint32_t* key, int count)
{
    static const uint32_t kNoKey[1] = {0};
    if (!key || count <= 0)
    {
        key = kNoKey; // an empty key reads as one zero word
        count = 1;
    }
    Seed(19650218u);
    int i = 1;
    int j = 0;
    // Runs for the longer of the two lengths, so no key word is left out, however long the key.
    for (int k = kStateSize > count ? kStateSize : count; k; --k)
    {
        mState[i] = (mState[i] ^ ((mState[i - 1] ^ (mState[i - 1] >> 30)) * 1664525u)) + key[j] + uint32_t(j);
        ++i;
        ++j;
        if (i >= kStateSize)
        {
            mState[0] = mState[kStateSize - 1];
            i = 1;
        }
        if (j >= count)
        {
            j = 0;
        }
    }
    for (int k = kStateSize - 1; k; --k)
    {
        mState[i] = (mState[i] ^ ((mState[i - 1] ^ (mState[i - 1] >> 30)) * 1566083941u)) - uint32_t(i);
        ++i;
        if (i >= kStateSize)
        {
            mState[0] = mState[kStateSize - 1];
            i = 1;
        }
    }
    // A fixed non-zero word keeps the state from being all zeros, from which Next would return
    // nothing but 0.
    mState[0] = 0x80000000u;
}

uint32_t TRandom::Next()
{
    if (mIndex >= kStateSize)
    {
        auto twist = [this](int a, int b, int c)
        {
            uint32_t y = (mState[a] & kUpperMask) | (mState[b] & kLowerMask);
            mState[a] = mState[c] ^ (y >> 1) ^ ((y & 1) ? kMatrixA : 0);
        };
        int k = 0;
        for (; k < kStateSize - kMiddle; ++k)
        {
            twist(k, k + 1, k + kMiddle);
        }
        for (; k < kStateSize - 1; ++k)
        {
            // The third index is k - 227 here, a word already renewed in this pass, so the
            // ascending order matters.
            twist(k, k + 1, k + (kMiddle - kStateSize));
        }
        twist(kStateSize - 1, 0, kMiddle - 1);
        mIndex = 0;
    }
    uint32_t y = mState[mIndex++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

double TRandom::NextDouble()
{
    uint32_t a = Next() >> 5;
    uint32_t b = Next() >> 6;
    // The 27 bits of a and 26 bits of b join into one 53-bit integer, a * 2^26 + b, which is
    // divided by 2^53.
    return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

int TRandom::NextRange(int low, int high)
{
    double span = double(high) - double(low) + 1.0;
    // For 1 to 6 the span is 6: a draw of 0.99 gives 5.94, cut to 5, so 6. Cutting before low is
    // added keeps ranges with a negative low even.
    return int(int64_t(low) + int64_t(NextDouble() * span));
}
