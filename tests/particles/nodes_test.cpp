// Nodes and the evaluator, run directly on programs built here.
#include <cmath>
#include <memory>
#include <vector>

#include "base/trandom.h"
#include "particles/particlenodes.h"
#include "particles/tparticleprogram.h"
#include "particlefixture.h"

namespace
{

// A program under construction and a particle record to run it on.
class Program
{
public:
    // Each builder call appends one instruction, a node with its argument count, and returns the
    // program, so a chain reads in execution order. Constants take 0 arguments because they only
    // add an entry to the stack.
    Program& Push(float v)
    {
        mProgram.push_back({std::make_shared<FPush<float>>(v), 0});
        return *this;
    }
    Program& Push(float x, float y)
    {
        mProgram.push_back({std::make_shared<FPush<TVec2>>(TVec2(x, y)), 0});
        return *this;
    }
    Program& Push(float x, float y, float z)
    {
        mProgram.push_back({std::make_shared<FPush<TVec3>>(TVec3(x, y, z)), 0});
        return *this;
    }
    Program& Member(int base, int size)
    {
        // A base of 0 or more is a float offset into the record. A negative base names an entry of
        // mShared instead: -1 is the first, -2 the second.
        TParticleMember m;
        m.base = int16_t(base);
        m.size = uint16_t(size);
        mProgram.push_back({std::make_shared<FGetParticleParam>(m), 0});
        return *this;
    }
    Program& Node(TParticleFactory factory, int argc)
    {
        // The factory returns a raw pointer and the shared_ptr takes ownership of it here. The
        // count is narrowed to uint8_t, so argc must stay within 0 to 255.
        mProgram.push_back({std::shared_ptr<TParticleFunction>(factory()), uint8_t(argc)});
        return *this;
    }
    Program& Node(const std::shared_ptr<TParticleFunction>& node, int argc)
    {
        // The caller keeps its own reference to the node, so the object and any state it holds can
        // outlive one run or be used by several programs.
        mProgram.push_back({node, uint8_t(argc)});
        return *this;
    }

    // Runs on the record; the stack's top entry is left readable.
    bool Run(uint32_t elapsed = 0)
    {
        // Without this a second Run on the same Program would start on the entries left by the
        // first. The cycle tests depend on running one program repeatedly.
        mStack.Clear();
        TParticleEvalContext context(mStack, &mShared, &mRandom);
        TParticleInstance instance;
        // The pointer is taken at run time, so a test may resize or refill record at any point
        // before Run. Nodes that assign write straight into this vector.
        instance.values = record.data();
        instance.floats = int(record.size());
        instance.elapsed = elapsed;
        bool ok = RunParticleProgram(mProgram, instance, context);
        // The instance and the context are locals, so the flag and the final top are copied out
        // for the checks that follow the run.
        alive = instance.alive;
        top = context.top;
        return ok;
    }
    // The entry below the context's top after the run.
    std::vector<float> Result() const
    {
        // At least one entry must be left, so top has to be 1 or more: after a run that pushed
        // nothing the index would be -1. The floats are copied, so a later Run does not change a
        // result already taken.
        int i = top - 1;
        const float* v = mStack.values + mStack.starts[i];
        return std::vector<float>(v, v + mStack.widths[i]);
    }

    // Twelve zeros unless the test assigns another size. That size is also the limit passed to the
    // nodes, so tests of the bounds set it explicitly.
    std::vector<float> record = std::vector<float>(12, 0.0f);
    // These pointers are not owned. The test that fills the list must keep the functions alive
    // until its last Run.
    std::vector<TParticleFunction*> mShared;
    bool alive = true;
    int top = 0;

private:
    TParticleProgram mProgram;
    TParticleStack mStack;
    TRandom mRandom;
};

using V = std::vector<float>;

} // namespace

TEST(ParticleStack, PushAndSetArgs)
{
    TParticleStack stack;
    stack.Clear();
    TParticleEvalContext c(stack, nullptr, nullptr);
    const float v[3] = {1, 2, 3};
    ASSERT_TRUE(c.Push(v, 3));
    ASSERT_TRUE(c.PushScalar(4));
    EXPECT_EQ(c.top, 2);
    EXPECT_EQ(c.mark, 2);
    // starts[i] is the offset of the first float of entry i, and the slot after the last entry
    // holds the first free offset. A width of 3 and then 1 gives 0, 3, 4.
    EXPECT_EQ(stack.starts[1], 3);
    EXPECT_EQ(stack.starts[2], 4);
    EXPECT_EQ(stack.count, 2);
    // The two entries below the mark become the arguments, so top drops to 2 - 2 = 0 and a result
    // will take their place.
    c.SetArgs(2);
    EXPECT_EQ(c.top, 0);
    EXPECT_EQ(c.argc, 2);
    // A mark below the argument count changes nothing.
    c.mark = 1;
    c.SetArgs(3);
    EXPECT_EQ(c.top, 0);
    EXPECT_EQ(c.argc, 2);

    const uint8_t widths[3] = {2, 1, 4};
    // Entries are rewritten from index 1, while entry 0 keeps its 3 floats. The offsets add up as
    // 3, 3 + 2 = 5, 5 + 1 = 6 and 6 + 4 = 10, and the count becomes 1 + 3 = 4.
    stack.SetEntries(1, widths, 3);
    EXPECT_EQ(stack.count, 4);
    EXPECT_EQ(stack.starts[1], 3);
    EXPECT_EQ(stack.starts[2], 5);
    EXPECT_EQ(stack.starts[3], 6);
    EXPECT_EQ(stack.starts[4], 10);
}

TEST(ParticleStack, OverflowStopsTheProgramWithOneLogLine)
{
    Program p;
    for (int i = 0; i < 300; ++i)
        p.Push(float(i));
    // The first 255 pushes succeed. The 256th is refused, which ends the run with top still at
    // 255.
    EXPECT_FALSE(p.Run());
    EXPECT_EQ(p.top, 255);

    // 255 entries of 4 floats fill the 1020 floats exactly.
    Program wide;
    // The record must hold the 4 floats that Member(0, 4) reads, or the run would fail on the
    // first read and not on the full stack.
    wide.record.assign(4, 1.0f);
    for (int i = 0; i < 256; ++i)
        wide.Member(0, 4);
    EXPECT_FALSE(wide.Run());
    EXPECT_EQ(wide.top, 255);
}

TEST(ParticleNodes, ArithmeticAndComparisons)
{
    struct Case
    {
        const char* what;
        std::function<void(Program&)> build;
        bool ok;
        // Compared only when ok is true, so the failing cases leave it empty.
        V result;
    };
    // Arguments are pushed left to right and the node takes the last argc entries. A scalar may
    // follow a vector, as in (1, 2) * 2 = (2, 4), but not precede it. FVIndex counts from 1, so
    // index 2 of (5, 6) is 6. The time scale results are written as products with 40 / 1000.0f
    // because the comparison is exact.
    const Case cases[] = {
        {"v * 2", [](Program& p) { p.Push(1, 2).Push(2).Node(&FMul::Create, 2); }, true, {2, 4}},
        {"2 * v", [](Program& p) { p.Push(2).Push(1, 2).Node(&FMul::Create, 2); }, false, {}},
        {"v / 2", [](Program& p) { p.Push(4, 2).Push(2).Node(&FDiv::Create, 2); }, true, {2, 1}},
        {"a - b", [](Program& p) { p.Push(4, 2).Push(1, 1).Node(&FSub::Create, 2); }, true, {3, 1}},
        {"-v", [](Program& p) { p.Push(4, -2).Node(&FUnm::Create, 1); }, true, {-4, 2}},
        {"unm of two", [](Program& p) { p.Push(4).Push(0).Node(&FUnm::Create, 2); }, false, {}},
        // The second argument is read from where it lies: its first float and
        // the two after it (left there by an entry that fDebug consumed).
        {"width 3 + width 1",
         [](Program& p)
         { p.Push(1, 2, 3).Push(10).Push(20, 30).Node(&FDebug::Create, 1).Node(&FAdd::Create, 2); },
         true,
         {11, 22, 33}},
        {"fLess(1, 2)", [](Program& p) { p.Push(1).Push(2).Node(&FLt::Create, 2); }, true, {1}},
        {"fLess(2, 2)", [](Program& p) { p.Push(2).Push(2).Node(&FLt::Create, 2); }, true, {0}},
        {"fLessEqual(2, 2)", [](Program& p) { p.Push(2).Push(2).Node(&FLe::Create, 2); }, true, {1}},
        {"vectors <", [](Program& p) { p.Push(1, 2).Push(2, 3).Node(&FLt::Create, 2); }, false, {}},
        {"distance", [](Program& p) { p.Push(0, 0).Push(3, 4).Node(&FDistance::Create, 2); }, true, {5}},
        {"fVec", [](Program& p) { p.Push(1).Push(2).Push(3).Node(&FVec::Create, 3); }, true, {1, 2, 3}},
        {"fVec of five",
         [](Program& p) { p.Push(1).Push(2).Push(3).Push(4).Push(5).Node(&FVec::Create, 5); },
         false,
         {}},
        {"vindex 2", [](Program& p) { p.Push(5, 6).Push(2).Node(&FVIndex::Create, 2); }, true, {6}},
        {"vindex 3", [](Program& p) { p.Push(5, 6).Push(3).Node(&FVIndex::Create, 2); }, false, {}},
        {"vindex NaN", [](Program& p) { p.Push(5, 6).Push(NAN).Node(&FVIndex::Create, 2); }, false, {}},
        {"alpha",
         [](Program& p) { p.Push(1, 0.5f, 0.25f).Push(0.75f).Node(&FAlpha::Create, 2); },
         true,
         {1, 0.5f, 0.25f, 0.75f}},
        {"alpha of 2", [](Program& p) { p.Push(1, 0.5f).Push(0.75f).Node(&FAlpha::Create, 2); }, false, {}},
        {"rotation 0", [](Program& p) { p.Push(0).Node(&F2dRotation::Create, 1); }, true, {1, 0}},
        {"pick one", [](Program& p) { p.Push(7, 8).Node(&FPick::Create, 1); }, true, {7, 8}},
        {"pick none", [](Program& p) { p.Node(&FPick::Create, 0); }, false, {}},
        {"age", [](Program& p) { p.Node(&FAge::Create, 0); }, true, {40}},
        {"time scale",
         [](Program& p) { p.Push(10, 20).Node(&FTimeScale::Create, 1); },
         true,
         {10 * (40 / 1000.0f), 20 * (40 / 1000.0f)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh program for each case, so neither stack contents nor node state carries over.
        Program p;
        c.build(p);
        // The elapsed time of 40 is what the age case returns and what the time scale case turns
        // into 0.04 seconds.
        EXPECT_EQ(p.Run(40), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(p.Result(), c.result);
        }
    }
}

TEST(ParticleNodes, FadeThroughItsKeys)
{
    const struct
    {
        float t;
        float value;
    } cases[] = {{-5, 0}, {0, 0}, {500, 0.5f}, {999, 0.999f}, {1000, 1}, {5000, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.t);
        Program p;
        // The arguments are the time, a value, a duration and the next value. Time 500 of 1000
        // gives 0.5, and times before the first or after the last key hold the end values.
        p.Push(c.t).Push(0).Push(1000).Push(1).Node(&FFade::Create, 4);
        ASSERT_TRUE(p.Run());
        ASSERT_EQ(p.Result().size(), 1u);
        EXPECT_NEAR(p.Result()[0], c.value, 1e-6);
    }
    // Vectors through three keys, and a lone key.
    Program three;
    // Each duration counts from the key before it. Time 1500 is 500 into the second stretch of
    // 1000, halfway from (10, 20) to (20, 40), which is (15, 30).
    three.Push(1500).Push(0, 0).Push(1000).Push(10, 20).Push(1000).Push(20, 40).Node(&FFade::Create, 6);
    ASSERT_TRUE(three.Run());
    EXPECT_EQ(three.Result(), (V{15, 30}));
    Program lone;
    // With a single key there is nothing to blend, so its value comes back whatever the time. A
    // time without any key is refused below.
    lone.Push(300).Push(7, 8).Node(&FFade::Create, 2);
    ASSERT_TRUE(lone.Run());
    EXPECT_EQ(lone.Result(), (V{7, 8}));
    Program none;
    none.Push(300).Node(&FFade::Create, 1);
    EXPECT_FALSE(none.Run());
}

TEST(ParticleNodes, CyclesShareTheirCounterAcrossParticles)
{
    auto open = std::shared_ptr<TParticleFunction>(FOpenCycle::Create());
    Program p;
    // Four steps from 0 to 10 are 10 / 4 = 2.5 apart and the end value is never produced, so the
    // fifth run starts again at 0. Each run stands for one particle: the stack is cleared between
    // runs, so the count must live in the node.
    p.Push(0).Push(10).Push(4).Node(open, 3);
    V seen;
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_TRUE(p.Run());
        seen.push_back(p.Result()[0]);
    }
    EXPECT_EQ(seen, (V{0, 2.5f, 5, 7.5f, 0, 2.5f}));

    auto closed = std::shared_ptr<TParticleFunction>(FClosedCycle::Create());
    Program q;
    // The closed cycle includes both ends, so three steps are 10 / (3 - 1) = 5 apart and the
    // fourth run wraps to 0.
    q.Push(0).Push(10).Push(3).Node(closed, 3);
    seen.clear();
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(q.Run());
        seen.push_back(q.Result()[0]);
    }
    EXPECT_EQ(seen, (V{0, 5, 10, 0}));
}

TEST(ParticleNodes, ExpireClearsTheAliveFlag)
{
    for (float c : {0.0f, 1.0f, NAN})
    {
        Program p;
        p.Push(c).Node(&FExpire::Create, 1);
        // Expiring does not stop the program: the run still succeeds and only the flag tells that
        // the particle should go.
        ASSERT_TRUE(p.Run());
        // Any value other than 0 expires the particle. NaN compares unequal to 0, so it expires
        // too, and the pushed result is 1 and not the NaN itself.
        EXPECT_EQ(p.alive, c == 0.0f) << c;
        EXPECT_EQ(p.Result(), (V{c == 0.0f ? 0.0f : 1.0f}));
    }
}

// The suite needs its own name because GoogleTest does not allow TEST and TEST_F in one suite, and
// ParticleNodes already uses TEST. The fixture supplies the log file that these tests read.
class ParticleNodeLogTest : public ParticleTest
{
};

TEST_F(ParticleNodeLogTest, WritesStayInsideTheRecord)
{
    Program p;
    p.record.assign(6, 0.0f);
    // value, base, size
    p.Push(1, 2).Push(4).Push(2).Node(&FAssign::Create, 3);
    ASSERT_TRUE(p.Run());
    EXPECT_EQ(p.record, (V{0, 0, 0, 0, 1, 2}));
    EXPECT_EQ(p.top, 0); // nothing pushed, arguments dropped

    Program past;
    past.record.assign(6, 0.0f);
    // Base 5 with size 2 would end at float 7 of 6. The whole assignment is refused, so not even
    // float 5, which lies inside, is written.
    past.Push(1, 2).Push(5).Push(2).Node(&FAssign::Create, 3).Push(9);
    EXPECT_FALSE(past.Run());
    EXPECT_EQ(past.record, (V(6, 0.0f)));
    EXPECT_NE(Log().find("particle assignment lies outside the particle record"), std::string::npos);

    Program newindex;
    newindex.record.assign(6, 0.0f);
    // The arguments are base, index counted from 1, and value: 4 + 2 - 1 = 5 is the last float of
    // the record. Unlike FAssign, the node leaves the value on the stack.
    newindex.Push(4).Push(2).Push(7).Node(&FNewIndex::Create, 3);
    ASSERT_TRUE(newindex.Run());
    EXPECT_EQ(newindex.record[5], 7);
    EXPECT_EQ(newindex.Result(), (V{7}));
    // In turn: 4 + 3 - 1 = 6 is one past the end, 0 + 0 - 1 is before the start, -1e30 and NaN
    // have no int value and must be caught before a conversion, and a negative base names no float
    // of the record.
    const float bases[][2] = {{4, 3}, {0, 0}, {4, -1e30f}, {4, NAN}, {-1, 1}};
    for (const auto& bk : bases)
    {
        Program bad;
        bad.record.assign(6, 0.0f);
        bad.Push(bk[0]).Push(bk[1]).Push(7).Node(&FNewIndex::Create, 3);
        EXPECT_FALSE(bad.Run()) << bk[0] << " " << bk[1];
        EXPECT_EQ(bad.record, (V(6, 0.0f)));
    }
}

TEST_F(ParticleNodeLogTest, IndexingOutOfRangeReports)
{
    Program p;
    p.record.assign(10, 0.0f);
    p.record[9] = 4.5f;
    // 8 + 2 - 1 = 9, the last float. Index 3 below gives 10, which equals the record size and is
    // refused.
    p.Push(8).Push(2).Node(&FIndex::Create, 2);
    ASSERT_TRUE(p.Run());
    EXPECT_EQ(p.Result(), (V{4.5f}));

    Program out;
    out.record.assign(10, 0.0f);
    out.Push(8).Push(3).Node(&FIndex::Create, 2);
    EXPECT_FALSE(out.Run());
    // The file name and the message are searched separately, so the line number between them may
    // change.
    EXPECT_NE(Log().find("particlenodes.cpp("), std::string::npos);
    EXPECT_NE(Log().find("): Out of range parameter index [3]"), std::string::npos);
}

TEST_F(ParticleNodeLogTest, SharedFunctionsRunInPlaceAndAreChecked)
{
    // A shared function of width 2 pushing (3, 4).
    auto shared = std::make_shared<FPush<TVec2>>(TVec2(3, 4));
    shared->mName = "dThing";
    Program p;
    p.mShared.push_back(shared.get());
    // Base -1 runs the first shared function, which leaves (3, 4), and adding (1, 1) gives (4, 5).
    p.Member(-1, 2).Push(1, 1).Node(&FAdd::Create, 2);
    ASSERT_TRUE(p.Run());
    EXPECT_EQ(p.Result(), (V{4, 5}));

    Program index;
    index.mShared.push_back(shared.get());
    // The same handle works as a base on the stack: the function runs and the second of its
    // floats, 4, is picked.
    index.Push(-1).Push(2).Node(&FIndex::Create, 2);
    ASSERT_TRUE(index.Run());
    EXPECT_EQ(index.Result(), (V{4}));
    // The function's own pair must not stay on the stack beneath the picked float.
    EXPECT_EQ(index.top, 1);

    Program out;
    out.mShared.push_back(shared.get());
    // The limit here is the function's width of 2 and not the record size, and the message adds
    // the function's mName.
    out.Push(-1).Push(3).Node(&FIndex::Create, 2);
    EXPECT_FALSE(out.Run());
    EXPECT_NE(Log().find("Out of range parameter index [3] when indexing dThing"), std::string::npos);

    // A handle naming a shared function that does not exist.
    Program missing;
    missing.Member(-2, 2);
    EXPECT_FALSE(missing.Run());
    Program missingIndex;
    missingIndex.Push(-5).Push(1).Node(&FIndex::Create, 2);
    EXPECT_FALSE(missingIndex.Run());
}

TEST_F(ParticleNodeLogTest, DebugLogsEveryArgument)
{
    Program p;
    p.Push(1, 2).Push(0.5f).Node(&FDebug::Create, 2).Push(3);
    ASSERT_TRUE(p.Run());
    EXPECT_EQ(p.top, 1); // FDebug pushed nothing
    EXPECT_NE(Log().find("Particle Values: (1.000000,2.000000) (0.500000) "), std::string::npos) << Log();
}

TEST(ParticleNodes, WidthsAreCappedAtFour)
{
    Program p;
    p.record.assign(12, 1.0f);
    p.Member(0, 8);
    ASSERT_TRUE(p.Run());
    EXPECT_EQ(p.Result().size(), 4u);
    // The width announced without running must match the width the run produces, so the same cap
    // of 4 applies to both.
    FGetParticleParam wide(TParticleMember{0, 8});
    EXPECT_EQ(wide.ResultWidth(0, nullptr), 4);
}
