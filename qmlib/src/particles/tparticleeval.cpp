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
    std::memset(starts, 0, sizeof starts);
    count = 0;
}

TParticleEvalContext::TParticleEvalContext(TParticleStack& stack,
                                           const std::vector<TParticleFunction*>* shared, TRandom* random)
    : mStack(stack), mShared(shared), mRandom(random)
{
}

bool TParticleEvalContext::Push(const float* values, int width)
{
    if (width > kMaxParticleWidth)
        width = kMaxParticleWidth;
    if (width < 0)
        width = 0;
    if (top >= TParticleStack::kMaxEntries)
        return Fail("particle program stopped: more than 255 stack entries");
    int start = mStack.starts[top];
    if (start + width > TParticleStack::kMaxFloats)
        return Fail("particle program stopped: more than 1020 stack floats");
    mStack.widths[top] = uint8_t(width);
    mStack.starts[top + 1] = uint16_t(start + width);
    if (width > 0)
        std::memmove(mStack.values + start, values, size_t(width) * sizeof(float));
    mStack.count = top + 1;
    top = top + 1;
    mark = top;
    return true;
}

void TParticleEvalContext::SetArgs(int n)
{
    if (mark >= n)
    {
        top = mark - n;
        argc = n;
    }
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

bool TParticleEvalContext::Fail(const char* reason)
{
    if (!mReported)
    {
        mReported = true;
        GetFailure().Error(reason, __LINE__, "tparticleeval.cpp");
    }
    return false;
}

int ParticleIndex(float v)
{
    if (!(v == v) || v >= 2147483648.0f || v <= -2147483648.0f)
        return INT_MIN;
    return int(v);
}
