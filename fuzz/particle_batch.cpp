// Builds an animation program from the input, runs it once particle by
// particle and once in batches on two equal pools, and stops at the first
// difference in the records, the live and free lists or the random numbers.
//
// Input: a header byte (record floats used, pool order, elapsed time), then
// entries of two bytes each: the node (low 5 bits) with its argument count
// (high 3 bits), and a parameter byte (constant, member base and size).
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/trandom.h"
#include "particles/particlenodes.h"
#include "particles/tparticlebatch.h"
#include "particles/tparticlecollection.h"
#include "particles/tparticleprogram.h"
#include "tests/support/particlepool.h"

namespace
{

constexpr int kWidth = 14;
constexpr int kCount = 300;

const float kConstants[] = {0, 1, -1, 0.5f, 2, 3, 4, 10, 12, 13, 1000, -2.5f, NAN, INFINITY, 0.25f, 14};

// A shared function whose results show the order it ran in.
class Point : public TParticleFunction
{
public:
    int ResultWidth(int, const uint8_t*) const override { return 2; }
    bool Evaluate(TParticleInstance&, TParticleEvalContext& c) override
    {
        ++mCalls;
        const float xy[2] = {float(mCalls), 6.0f};
        return c.Push(xy, 2);
    }

private:
    int mCalls = 0;
};

std::shared_ptr<TParticleFunction> MakeNode(int kind, uint8_t parameter)
{
    float c = kConstants[parameter % 16];
    switch (kind)
    {
    case 0:
    case 1:
        return std::make_shared<FPush<float>>(c);
    case 2:
        return std::make_shared<FPush<TVec2>>(TVec2(c, kConstants[(parameter >> 4) % 16]));
    case 3:
        return std::make_shared<FPush<TVec4>>(TVec4(c, 1, 0.5f, kConstants[(parameter >> 4) % 16]));
    case 4:
    case 5:
    case 6:
    {
        TParticleMember m;
        m.base = int16_t(int(parameter % 18) - 2);
        m.size = uint16_t(parameter >> 5);
        return std::make_shared<FGetParticleParam>(m);
    }
    }
    static const TParticleFactory kFactories[] = {
        &FAssign::Create,   &FTimeScale::Create,  &FExpire::Create,    &FAge::Create,
        &FVec::Create,      &FAdd::Create,        &FSub::Create,       &FMul::Create,
        &FDiv::Create,      &FUnm::Create,        &FLt::Create,        &FLe::Create,
        &FDistance::Create, &FAlpha::Create,      &FVIndex::Create,    &FIndex::Create,
        &FNewIndex::Create, &FRange::Create,      &FPick::Create,      &FFade::Create,
        &F2dRadius::Create, &F2dRotation::Create, &FOpenCycle::Create, &FClosedCycle::Create,
        &FAssign::Create};
    return std::shared_ptr<TParticleFunction>(kFactories[(kind - 7) % 25]());
}

TParticleProgram MakeProgram(const uint8_t* data, size_t size)
{
    TParticleProgram program;
    for (size_t i = 0; i + 1 < size && program.size() < 400; i += 2)
    {
        int kind = data[i] & 31;
        int argc = data[i] >> 5;
        auto node = MakeNode(kind, data[i + 1]);
        program.push_back(MakeProgramEntry(node, kind < 7 ? 0 : argc));
    }
    return program;
}

void Fill(TParticleCollection& pool, int order)
{
    SpawnAll(pool, kCount, kWidth, PoolOrder(order));
    for (int i = 0; i < kCount; ++i)
        for (int at = 0; at < kWidth; ++at)
            pool.GetRecord(i)[at] = kConstants[(i * 7 + at * 3) % 16];
}

bool Same(const TParticleCollection& a, const TParticleCollection& b)
{
    for (int i = 0; i < kCount; ++i)
        for (int at = 0; at < kWidth; ++at)
        {
            float x = a.GetRecord(i)[at];
            float y = b.GetRecord(i)[at];
            if (std::isnan(x) != std::isnan(y) || (!std::isnan(x) && std::memcmp(&x, &y, 4) != 0))
                return false;
        }
    return RecordIndexes(a, a.GetLive().First()) == RecordIndexes(b, b.GetLive().First()) &&
           RecordIndexes(a, a.FirstFree()) == RecordIndexes(b, b.FirstFree());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    int floats = data[0] % (kWidth + 1);
    int order = (data[0] >> 4) % 3;
    uint32_t elapsed = 16u << (data[0] >> 6);
    // Each run has nodes of its own: the cycles count.
    TParticleProgram one = MakeProgram(data + 1, size - 1);
    TParticleProgram many = MakeProgram(data + 1, size - 1);
    Point pointA, pointB;
    std::vector<TParticleFunction*> sharedA = {&pointA};
    std::vector<TParticleFunction*> sharedB = {&pointB};

    TParticleBatch batch;
    if (!batch.Prepare(many, floats, &sharedB))
        return 0;
    TParticleCollection a, b;
    Fill(a, order);
    Fill(b, order);
    TRandom randomA, randomB;
    TParticleStack stackA, stackB;
    stackA.Clear();
    stackB.Clear();
    TParticleEvalContext contextA(stackA, &sharedA, &randomA);
    TParticleEvalContext contextB(stackB, &sharedB, &randomB);
    for (int pass = 0; pass < 2; ++pass)
    {
        RunParticleProgramOnLive(one, a, floats, elapsed, contextA);
        batch.Run(b, elapsed, contextB);
        if (!Same(a, b) || randomA.Next() != randomB.Next())
            __builtin_trap();
    }
    return 0;
}
