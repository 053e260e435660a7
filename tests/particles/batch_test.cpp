// Animation streams run over batches of particles: each script runs once
// particle by particle and once as a batch, on pools of equal records, and
// both must leave the same records, lists, random generator and log.
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>

#include "base/trandom.h"
#include "particles/tparticlebatch.h"
#include "particlefixture.h"
#include "tests/support/particlepool.h"

namespace
{

// A shared function that pushes a point moved by its call count, so its
// results show the order it ran in.
class CountingPoint : public TParticleFunction
{
public:
    int ResultWidth(int, const uint8_t*) const override { return 2; }
    bool Evaluate(TParticleInstance&, TParticleEvalContext& c) override
    {
        ++mCalls;
        const float xy[2] = {3.0f + float(mCalls), 4.0f};
        return c.Push(xy, 2);
    }

private:
    int mCalls = 0;
};

constexpr int kLife = 12, kKey = 13, kWidth = 14;

using Fill = std::function<float(int particle, int at)>;

float DefaultFill(int i, int at)
{
    if (at == kLife)
        return float(i % 7) * 0.5f;
    if (at == kKey)
        return float(i % 5) - 1.0f;
    return float((i * 37 + at * 11) % 17) * 0.25f - 1.0f;
}

// A pool of particles laid out in the order asked for.
class Pool
{
public:
    Pool(int count, PoolOrder order, const Fill& fill)
    {
        SpawnAll(mCollection, count, kWidth, order);
        for (int i = 0; i < count; ++i)
            for (int at = 0; at < kWidth; ++at)
                mCollection.GetRecord(i)[at] = fill(i, at);
    }

    TParticleCollection mCollection;
};

struct Outcome
{
    std::vector<uint32_t> records; // bit patterns, so NaN compares and -0 differs from 0
    std::vector<int> live;
    std::vector<int> free;
    uint32_t nextRandom = 0;
    std::vector<std::string> log;
};

// The log's lines without their time.
std::vector<std::string> Lines(const std::string& log)
{
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
    {
        size_t text = line.find(": ");
        out.push_back(text == std::string::npos ? line : line.substr(text + 2));
    }
    return out;
}

class ParticleBatchTest : public ParticleTest
{
protected:
    // A system with the script's members and animation stream and a shared
    // function "dPoint".
    std::unique_ptr<TLuaParticleSystem> Compile(const std::string& anim, CountingPoint& point)
    {
        auto s = std::make_unique<TLuaParticleSystem>();
        s->AddFunction("dPoint", &point);
        std::string text = "pVelocity = Allocate(2) pLife = Allocate(1) pKey = Allocate(1) "
                           "lifeBase = GetParticleMemberParts(pLife) " +
                           anim;
        EXPECT_TRUE(s->Load(TString(text.c_str(), int(text.size()))));
        EXPECT_EQ(s->GetParticleWidth(), kWidth);
        return s;
    }

    // Each run starts a log of its own.
    void NewLog() { InitLog(Root("log")); }

    Outcome Finish(const Pool& pool, TRandom& random)
    {
        Outcome o;
        const TParticleCollection& c = pool.mCollection;
        for (int i = 0; i < c.GetCapacity(); ++i)
            for (int at = 0; at < kWidth; ++at)
            {
                // Any NaN is a NaN: which operand's payload an operation
                // passes on is the compiler's choice.
                float v = c.GetRecord(i)[at];
                uint32_t bits = 0x7FC00000u;
                if (!std::isnan(v))
                    std::memcpy(&bits, &v, 4);
                o.records.push_back(bits);
            }
        o.live = RecordIndexes(c, c.GetLive().First());
        o.free = RecordIndexes(c, c.FirstFree());
        o.nextRandom = random.Next();
        o.log = Lines(Log());
        return o;
    }

    // One pass with a log, random generator and stack of its own, and what
    // it left.
    template <class Run> Outcome Pass(TParticleFunction* shared, Pool& pool, Run run)
    {
        NewLog();
        std::vector<TParticleFunction*> functions = {shared};
        TRandom random;
        TParticleStack stack;
        stack.Clear();
        TParticleEvalContext context(stack, &functions, &random);
        run(context);
        return Finish(pool, random);
    }
};

} // namespace

TEST_F(ParticleBatchTest, BatchesMatchTheRunParticleByParticle)
{
    const std::string typical = "pPosition:Anim(pPosition + fTimeScale(pVelocity)) "
                                "pLife:Anim(pLife + fTimeScale(1)) "
                                "pColor:Anim(fAlpha(pColor, fFade(pLife, 1, 2, 0))) "
                                "Anim(fExpire(fLess(2, pLife)))";
    const float nan = std::nanf("");
    struct Case
    {
        const char* what;
        std::string anim;
        // Operations that call their node particle by particle; -1 when the
        // program keeps the run one particle at a time.
        int perParticle;
        Fill fill = DefaultFill;
    };
    const Case cases[] = {
        {"a typical effect, some expiring", typical, 0},
        {"arithmetic, comparisons, vectors and indexes",
         "pPosition:Anim(-(pPosition - pVelocity) * 2 / pLife) "
         "pScale:Anim(fLessEqual(pLife, 1) + fLess(pKey, pLife)) "
         "pUp:Anim(Vec2(pLife, pKey)) pFrame:Anim(pPosition[2] + pVelocity[1]) "
         "pScale:Anim(fAge() + Vec3(1, 2, 3)[2] + fTimeScale(pScale))",
         0},
        {"fades of vectors and of several keys",
         "pColor:Anim(fFade(pLife, Color(1, 1, 1, 1), 1, Color(0, 0.5, 0, 0), 1, Color(1, 0, 0, 1))) "
         "pScale:Anim(fFade(pLife - 1, 0.3, 0.5, 0.1, 0.5, 0.7, 1)) pFrame:Anim(fFade(pKey, 4))",
         0},
        {"a failing index stops only its particle, which then neither changes nor expires",
         "pScale:Anim(CreateValue('vindex', {Vec2(10, 20), pKey})) pLife:Anim(pLife + 1) "
         "Anim(fExpire(fLess(2, pLife)))",
         1},
        {"expiry by NaN and by zero, the program going on", "Anim(fExpire(pKey)) pLife:Anim(pLife + 1)", 0,
         [&](int i, int at) {
             return at == kKey ? (i % 4 == 0 ? nan : i % 4 == 1 ? 0.0f : -2.0f) : 1.0f;
         }},
        {"a random range", "pScale:Anim(fRange(pLife, pLife + 1)) pUp:Anim(fRange(Vec2(0, 0), pVelocity))",
         -1},
        {"one random range", "pScale:Anim(fRange(pLife, pLife + 1)) pLife:Anim(pScale * 2)", 1},
        {"a random radius", "pVelocity:Anim(f2dRadius(pLife))", 1},
        {"a random pick", "pScale:Anim(fPick(pLife, pKey, 3))", 1},
        {"cycles count per node", "pScale:Anim(fOpenCycle(0, 10, 7)) pLife:Anim(fClosedCycle(pLife, 4, 5))",
         2},
        {"distance and rotation", "pUp:Anim(f2dRotation(fDistance(pPosition, pVelocity)))", 2},
        {"a shared function's component, in particle order", "pLife:Anim(dPoint[1] + pLife)", 1},
        // Reads past the last argument see the shared function's own push
        // under the index's result, which only the stack holds.
        {"a shared function's leftovers read past an argument", "pVelocity:Anim(Vec2(1, 1) + dPoint[2])", -1},
        {"indexes out of range log and stop their particle",
         "pPosition:Anim(pPosition + Vec2(1, 1)) pScale:Anim(CreateValue('index', {lifeBase, pKey})) "
         "pLife:Anim(pLife + 1)",
         1},
        {"an assignment to a computed member",
         "pPosition:Anim(pPosition + Vec2(1, 1)) Anim(CreateValue('assign', {pScale * 2, pKey, 1})) "
         "pLife:Anim(pLife + 1)",
         1,
         [](int i, int at)
         {
             const float keys[] = {4, 11, 12, 13, 14, -1, 0.5f};
             return at == kKey ? keys[i % 7] : DefaultFill(i, at);
         }},
        {"an index assignment",
         "Anim(CreateValue('newindex', {lifeBase, pKey, pLife + 1})) pScale:Anim(pLife)", 1},
        {"debug lines in particle order", "Anim(fDebug(pKey, pLife))", 1},
    };
    const struct
    {
        int count;
        PoolOrder order;
    } pools[] = {{300, PoolOrder::kSpawned},
                 {300, PoolOrder::kFalling},
                 {300, PoolOrder::kScrambled},
                 {TParticleBatch::kLanes, PoolOrder::kSpawned},
                 {TParticleBatch::kLanes + 1, PoolOrder::kScrambled},
                 {1, PoolOrder::kSpawned}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CountingPoint pointA, pointB;
        auto a = Compile(c.anim, pointA);
        auto b = Compile(c.anim, pointB);
        ASSERT_FALSE(b->GetAnimStream().empty());
        TParticleBatch batch;
        std::vector<TParticleFunction*> shared = {&pointB};
        bool planned = batch.Prepare(b->GetAnimStream(), kWidth, &shared);
        if (c.perParticle < 0)
        {
            EXPECT_FALSE(planned);
            continue;
        }
        ASSERT_TRUE(planned);
        EXPECT_EQ(batch.GetPerParticleCount(), c.perParticle);
        for (const auto& p : pools)
        {
            SCOPED_TRACE(p.count);
            SCOPED_TRACE(int(p.order));
            Pool one(p.count, p.order, c.fill);
            Pool many(p.count, p.order, c.fill);
            // Two passes: the second sees what the first left.
            for (uint32_t elapsed : {250u, 1250u})
            {
                Outcome expected = Pass(&pointA, one,
                                        [&](TParticleEvalContext& context) {
                                            RunParticleProgramOnLive(a->GetAnimStream(), one.mCollection,
                                                                     kWidth, elapsed, context);
                                        });
                Outcome got = Pass(&pointB, many,
                                   [&](TParticleEvalContext& context)
                                   { batch.Run(many.mCollection, elapsed, context); });
                EXPECT_EQ(got.records, expected.records);
                EXPECT_EQ(got.live, expected.live);
                EXPECT_EQ(got.free, expected.free);
                EXPECT_EQ(got.nextRandom, expected.nextRandom);
                EXPECT_EQ(got.log, expected.log);
            }
        }
    }
}

TEST_F(ParticleTest, AnimationIsPlannedAgainWhenTheStreamOrTheRecordChanges)
{
    Run("pLife = Allocate(1) SetNumParticles(200) pLife:Anim(pLife + fTimeScale(1))");
    mSystem->CreateParticles(200);
    mSystem->Update(1000);
    for (const auto& p : Live())
        EXPECT_EQ(p[10], 1.0f);
    Run("Anim(fExpire(fLess(1.5, pLife)))");
    mSystem->Update(1000);
    EXPECT_EQ(mSystem->GetParticleCount(), 0);

    // A member beyond the record stops the program until the pool is sized
    // again with it inside.
    Run("pLate = Allocate(1) pScale:Anim(pLate + 2)");
    mSystem->CreateParticles(3);
    mSystem->Update(16);
    EXPECT_EQ(Live().at(0)[4], 1.0f);
    Run("SetNumParticles(3)");
    mSystem->CreateParticles(3);
    mSystem->Update(16);
    EXPECT_EQ(Live().at(0)[4], 2.0f);
}
