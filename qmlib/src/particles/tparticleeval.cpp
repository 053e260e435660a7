/*
 * Supplies the out-of-line parts of program evaluation: laying out the scratch stack, and giving
 * nodes shared functions, random numbers and a way to stop.
 */
#include "particles/tparticleeval.h"

#include <climits>
#include <cstring>

#include "base/trandom.h"
#include "particles/tfailure.h"
#include "base/tstring.h"

void TParticleStack::Clear()
{
    std::memset(values, 0, sizeof values);
    std::memset(widths, 0, sizeof widths);
    // Push and SetEntries write only starts above their first entry, so starts[0] keeps this 0 for
    // every particle.
    std::memset(starts, 0, sizeof starts);
    count = 0;
}

// Builds on starts[first], which must already be set. With starts[first] at 4 and widths 2 and 7,
// the widths become 2 and 4 and the next starts 6 and 10.
void TParticleStack::SetEntries(int first, const uint8_t* entryWidths, int n)
{
    if (first < 0 || n < 0 || first + n > kMaxEntries)
        return;
    count = first + n;
    for (int i = 0; i < n; ++i)
    {
        int width = entryWidths[i] < kMaxParticleWidth ? entryWidths[i] : kMaxParticleWidth;
        widths[first + i] = uint8_t(width);
        int end = starts[first + i] + width;
        starts[first + i + 1] = uint16_t(end < kMaxFloats ? end : kMaxFloats);
    }
}

TParticleEvalContext::TParticleEvalContext(TParticleStack& stack,
                                           const std::vector<TParticleFunction*>* shared, TRandom* random)
    : mStack(stack), mShared(shared), mRandom(random)
{
}

TParticleFunction* TParticleEvalContext::GetShared(int i) const
{
    if (!mShared || i < 0 || i >= int(mShared->size()))
        return nullptr;
    return (*mShared)[size_t(i)];
}

float TParticleEvalContext::NextR32() const
{
    return float(double(mRandom->Next()) * 2.3283063671497593e-10);
}

double TParticleEvalContext::NextR53() const
{
    return mRandom->NextDouble();
}

// Restart leaves mReported set, so a context shared by many particles logs only its first failure,
// even when later reasons differ.
bool TParticleEvalContext::Fail(const char* reason)
{
    if (!mReported)
    {
        mReported = true;
        GetFailure().Error(reason, __LINE__, "tparticleeval.cpp");
    }
    return false;
}
