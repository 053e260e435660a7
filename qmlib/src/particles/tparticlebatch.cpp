#include "particles/tparticlebatch.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <memory>
#include <typeinfo>

#include "particles/particlenodes.h"
#include "particles/tparticlecollection.h"

namespace
{

constexpr int kLanes = TParticleBatch::kLanes;
// Rows a node can reach: the stack's floats and the reads past its last entry.
constexpr int kRowRoom = TParticleStack::kMaxFloats + 2 * kMaxParticleWidth;

template <class T> bool Is(const TParticleFunction* node)
{
    return typeid(*node) == typeid(T);
}

// Loops over whole rows: the count is fixed, so they compile to vector code.
inline void FillRow(float* __restrict out, float v)
{
    for (int l = 0; l < kLanes; ++l)
        out[l] = v;
}

inline void CopyRow(float* __restrict out, const float* __restrict in)
{
    for (int l = 0; l < kLanes; ++l)
        out[l] = in[l];
}

inline void ScaleRow(float* __restrict out, float s)
{
    for (int l = 0; l < kLanes; ++l)
        out[l] = out[l] * s;
}

inline void AddRow(float* __restrict out, const float* __restrict b)
{
    for (int l = 0; l < kLanes; ++l)
        out[l] = out[l] + b[l];
}

inline void SubRow(float* __restrict out, const float* __restrict b)
{
    for (int l = 0; l < kLanes; ++l)
        out[l] = out[l] - b[l];
}

inline void MulRow(float* __restrict out, const float* __restrict b)
{
    for (int l = 0; l < kLanes; ++l)
        out[l] = out[l] * b[l];
}

inline void DivRow(float* __restrict out, const float* __restrict b)
{
    for (int l = 0; l < kLanes; ++l)
        out[l] = out[l] / b[l];
}

inline void NegateRow(float* __restrict out)
{
    for (int l = 0; l < kLanes; ++l)
        out[l] = -out[l];
}

inline void LessRow(float* __restrict out, const float* __restrict b)
{
    for (int l = 0; l < kLanes; ++l)
        out[l] = out[l] < b[l] ? 1.0f : 0.0f;
}

inline void LessEqualRow(float* __restrict out, const float* __restrict b)
{
    for (int l = 0; l < kLanes; ++l)
        out[l] = out[l] <= b[l] ? 1.0f : 0.0f;
}

// fFade(t, key0, duration, key1) of single floats, the common fade.
inline void FadeRow(float* __restrict out, const float* __restrict key0, const float* __restrict duration,
                    const float* __restrict key1)
{
    for (int l = 0; l < kLanes; ++l)
    {
        float b = out[l] > 0.0f ? out[l] : 0.0f;
        float d = duration[l];
        float between = key0[l] + (b / d) * (key1[l] - key0[l]);
        out[l] = b >= d ? key1[l] : between;
    }
}

inline void GatherStrided(float* __restrict row, const float* __restrict from, ptrdiff_t stride)
{
#pragma GCC unroll 8
    for (int l = 0; l < kLanes; ++l)
        row[l] = from[l * stride];
}

inline void ScatterStrided(float* __restrict to, ptrdiff_t stride, const float* __restrict row)
{
#pragma GCC unroll 8
    for (int l = 0; l < kLanes; ++l)
        to[l * stride] = row[l];
}

} // namespace

// A dry run of the program on the stack's layout alone: it follows top,
// mark, the entry widths and starts as every particle would see them, knows
// which stack floats hold constants, and emits an operation per entry.
struct TParticleBatch::Planner
{
    Planner(TParticleBatch& batch, int floats, const std::vector<TParticleFunction*>* shared)
        : out(batch), floats(floats), shared(shared)
    {
    }

    TParticleBatch& out;
    int floats;
    const std::vector<TParticleFunction*>* shared;

    int top = 0;
    int mark = 0;
    int argc = 0;
    uint8_t widths[TParticleStack::kIndexRoom] = {};
    uint16_t starts[TParticleStack::kIndexRoom + 1] = {};
    // Stack floats written earlier in the program, and those known to hold a
    // constant; reading anything else would see another particle's values.
    bool written[kRowRoom] = {};
    bool known[kRowRoom] = {};
    float value[kRowRoom] = {};
    int rows = 0;
    // Nodes that reach the random generator, the log or a shared function.
    int ordered = 0;
    // Record floats the program reads and writes through member rows.
    bool read[256] = {};
    bool stored[256] = {};

    int Row(int i) const { return starts[top + i]; }
    int Width(int i) const { return widths[top + i]; }

    bool Written(int from, int to) const
    {
        if (from < 0 || to > kRowRoom)
            return false;
        for (int r = from; r < to; ++r)
            if (!written[r])
                return false;
        return true;
    }

    bool Constant(int row, float& v) const
    {
        if (!known[row])
            return false;
        v = value[row];
        return true;
    }

    bool SetArgs(int n)
    {
        // A stale argument count would reach entries of another particle.
        if (mark < n)
            return false;
        top = mark - n;
        argc = n;
        return true;
    }

    // The context's push, on the layout; false when it would overflow (the
    // node then fails, with its log line, on every particle).
    bool Push(int width)
    {
        width = std::clamp(width, 0, kMaxParticleWidth);
        if (top >= TParticleStack::kMaxEntries)
            return false;
        int start = starts[top];
        if (start + width > TParticleStack::kMaxFloats)
            return false;
        widths[top] = uint8_t(width);
        starts[top + 1] = uint16_t(start + width);
        for (int r = start; r < start + width; ++r)
        {
            written[r] = true;
            known[r] = false;
        }
        rows = std::max(rows, start + width);
        top = top + 1;
        mark = top;
        return true;
    }

    Operation& Emit(Op op, int row, int width)
    {
        Operation& o = out.mOps.emplace_back();
        o.op = op;
        o.row = uint16_t(row);
        o.width = uint8_t(width);
        return o;
    }

    // The argument layout of the entry being planned, for the operations
    // that walk their arguments particle by particle.
    uint32_t KeepArgs()
    {
        uint32_t first = uint32_t(out.mArgRows.size());
        for (int i = 0; i <= argc; ++i)
        {
            out.mArgRows.push_back(starts[top + i]);
            out.mArgWidths.push_back(i < argc ? widths[top + i] : 0);
        }
        return first;
    }

    bool Fill(const float* v, int width)
    {
        int row = starts[top];
        if (!Push(width))
            return false;
        Operation& o = Emit(Op::kFill, row, width);
        for (int j = 0; j < width; ++j)
        {
            o.value[j] = v[j];
            known[row + j] = true;
            value[row + j] = v[j];
        }
        return true;
    }

    // An operation on the arguments' rows that replaces them with a result of
    // the width given, reading a second row b where it needs one.
    bool Compute(Op op, int width, int b = 0)
    {
        int row = Row(0);
        if (!Push(width))
            return false;
        Emit(op, row, width).b = uint16_t(b);
        return true;
    }

    // The node called particle by particle on a copy of the rows from its
    // first argument's up to readEnd; it leaves a result of the width given,
    // or nothing (width < 0).
    bool PerParticle(TParticleFunction* node, int width, int readEnd, bool touchesShared,
                     bool touchesRecord = false)
    {
        int row = Row(0);
        if (!Written(row, readEnd))
            return false;
        if (touchesShared && ++ordered > 1)
            return false;
        uint32_t args = KeepArgs();
        int n = argc;
        if (width >= 0 && !Push(width))
            return false;
        // Only its result comes back to the rows; what it (or a shared
        // function it calls) left above that on the stack does not.
        for (int r = row + std::max(width, 0); r < kRowRoom; ++r)
            written[r] = known[r] = false;
        // The node sees the record itself: the member rows go back to it
        // first and are read again after.
        if (touchesRecord)
            Emit(Op::kWriteBack, 0, 0);
        Operation& o = Emit(Op::kNode, row, std::max(width, 0));
        o.node = node;
        o.argc = uint8_t(n);
        o.args = args;
        o.pushes = width >= 0;
        o.span = uint16_t(readEnd - row);
        if (touchesRecord)
            Emit(Op::kGather, 0, 0);
        return true;
    }

    bool Entry(const TParticleProgramEntry& entry)
    {
        TParticleFunction* node = entry.node.get();
        if (!node || !SetArgs(entry.argc))
            return false;
        if (Is<FPush<float>>(node))
            return Fill(&static_cast<FPush<float>*>(node)->GetValue(), 1);
        if (Is<FPush<TVec2>>(node))
            return Fill(&static_cast<FPush<TVec2>*>(node)->GetValue().x, 2);
        if (Is<FPush<TVec3>>(node))
            return Fill(&static_cast<FPush<TVec3>*>(node)->GetValue().x, 3);
        if (Is<FPush<TVec4>>(node))
            return Fill(&static_cast<FPush<TVec4>*>(node)->GetValue().x, 4);
        if (Is<FGetParticleParam>(node))
            return Member(*static_cast<FGetParticleParam*>(node));
        if (Is<FAssign>(node))
            return Assign(node);
        if (Is<FTimeScale>(node))
            return argc == 1 && Written(Row(0), Row(0) + Width(0)) && Compute(Op::kTimeScale, Width(0));
        if (Is<FExpire>(node))
            return argc == 1 && Width(0) == 1 && Written(Row(0), Row(0) + 1) && Compute(Op::kExpire, 1);
        if (Is<FAge>(node))
            return argc == 0 && Compute(Op::kAge, 1);
        if (Is<FVec>(node))
        {
            // The floats stay where they are; only the layout changes.
            int row = Row(0);
            return argc >= 1 && argc <= kMaxParticleWidth && Written(row, row + argc) && Push(argc);
        }
        if (Is<FAdd>(node) || Is<FSub>(node))
        {
            // The second argument is read as wide as the first, past its
            // own end when it is narrower.
            int w = Width(0);
            return argc == 2 && Written(Row(0), Row(1) + w) &&
                   Compute(Is<FAdd>(node) ? Op::kAdd : Op::kSub, w, Row(1));
        }
        if (Is<FMul>(node) || Is<FDiv>(node))
            return argc == 2 && Width(1) == 1 && Written(Row(0), Row(1) + 1) &&
                   Compute(Is<FMul>(node) ? Op::kMul : Op::kDiv, Width(0), Row(1));
        if (Is<FUnm>(node))
            return argc == 1 && Written(Row(0), Row(0) + Width(0)) && Compute(Op::kUnm, Width(0));
        if (Is<FLt>(node) || Is<FLe>(node))
            return argc == 2 && Width(0) == 1 && Width(1) == 1 && Written(Row(0), Row(1) + 1) &&
                   Compute(Is<FLt>(node) ? Op::kLt : Op::kLe, 1, Row(1));
        if (Is<FAlpha>(node))
        {
            // The alpha is the float after the colour, whatever its entry.
            int w = argc >= 1 ? Width(0) : 0;
            return w >= 3 && Written(Row(0), Row(0) + w + 1) && Compute(Op::kAlpha, 4, Row(0) + w);
        }
        if (Is<FFade>(node))
            return Fade();
        if (Is<FVIndex>(node))
            return VIndex(node);
        if (Is<FIndex>(node))
            return Index(node);
        if (Is<FNewIndex>(node))
            return argc == 3 && Width(0) == 1 && Width(1) == 1 && Width(2) == 1 &&
                   PerParticle(node, 1, Row(2) + 1, true, true);
        if (Is<FDistance>(node))
            return argc == 2 && PerParticle(node, 1, Row(1) + Width(0), false);
        if (Is<FOpenCycle>(node) || Is<FClosedCycle>(node))
            // The step count is the float after the second argument.
            return argc == 3 && Width(0) == Width(1) && PerParticle(node, 1, Row(1) + Width(1) + 1, false);
        if (Is<FDebug>(node))
            return PerParticle(node, -1, starts[top + argc], true);
        if (Is<F2dRadius>(node))
            return argc >= 1 && Width(0) == 1 && (argc != 2 || Width(1) == 2) &&
                   PerParticle(node, 2, Row(0) + 1, true);
        if (Is<F2dRotation>(node))
            return argc >= 1 && Width(0) == 1 && PerParticle(node, 2, Row(0) + 1, false);
        if (Is<FRange>(node))
            return argc == 2 && Width(0) == Width(1) && PerParticle(node, Width(0), Row(1) + Width(1), true);
        if (Is<FPick>(node))
        {
            // The result is as wide as the argument picked: all must agree.
            if (argc < 1)
                return false;
            for (int i = 1; i < argc; ++i)
                if (Width(i) != Width(0))
                    return false;
            return PerParticle(node, Width(0), starts[top + argc], true);
        }
        return false;
    }

    bool Member(const FGetParticleParam& node)
    {
        // A shared function's result width is its own affair.
        int base = node.GetBase();
        int width = node.ResultWidth(0, nullptr);
        if (base < 0 || base + width > floats)
            return false;
        int row = starts[top];
        if (!Push(width))
            return false;
        Emit(Op::kLoad, row, width).base = int16_t(base);
        std::fill(read + base, read + base + width, true);
        return true;
    }

    bool Assign(TParticleFunction* node)
    {
        if (argc != 3)
            return false;
        int w = Width(0);
        float v;
        if (!Written(Row(1), Row(1) + 1) || !Constant(Row(1), v))
            return PerParticle(node, -1, std::max(Row(0) + w, Row(1) + 1), true, true);
        int base = ParticleIndex(v);
        if (base < 0 || base > floats - w || !Written(Row(0), Row(0) + w))
            return false;
        Emit(Op::kStore, Row(0), w).base = int16_t(base);
        std::fill(stored + base, stored + base + w, true);
        return true;
    }

    bool Fade()
    {
        if (argc < 2)
            return false;
        // Any key may end the walk, so all must be as wide as the first.
        int last = 1;
        while (last + 2 < argc)
            last += 2;
        int w = Width(1);
        if (!Written(Row(0), Row(0) + 1))
            return false;
        for (int i = 1; i <= last; i += 2)
        {
            if (Width(i) != w || !Written(Row(i), Row(i) + w))
                return false;
            if (i < last && !Written(Row(i + 1), Row(i + 1) + 1))
                return false;
        }
        int row = Row(0);
        uint32_t args = KeepArgs();
        int n = argc;
        if (!Push(w))
            return false;
        Operation& o = Emit(Op::kFade, row, w);
        o.argc = uint8_t(n);
        o.args = args;
        return true;
    }

    bool VIndex(TParticleFunction* node)
    {
        if (argc != 2 || !Written(Row(1), Row(1) + 1))
            return false;
        float v;
        if (!Constant(Row(1), v))
            return PerParticle(node, 1, std::max(Row(0) + Width(0), Row(1) + 1), false);
        int k = ParticleIndex(v);
        if (k < 1 || k > Width(0) || !Written(Row(0) + k - 1, Row(0) + k))
            return false;
        return Compute(Op::kCopy, 1, Row(0) + k - 1);
    }

    bool Index(TParticleFunction* node)
    {
        if (argc != 2 || Width(0) != 1 || Width(1) != 1 || !Written(Row(0), Row(1) + 1))
            return false;
        // A shared function pushes where the index's arguments lie; a push
        // that would overflow there changes the result.
        if (Row(0) + kMaxParticleWidth > TParticleStack::kMaxFloats)
            return false;
        float b, kv;
        if (!Constant(Row(0), b) || !Constant(Row(1), kv))
            return PerParticle(node, 1, Row(1) + 1, true, true);
        int base = ParticleIndex(b);
        int k = ParticleIndex(kv);
        unsigned s = unsigned(k) - 1u;
        if (base == INT_MIN || k == INT_MIN)
            return false;
        if (base >= 0)
        {
            unsigned index = unsigned(base) + s;
            if (index >= unsigned(floats))
                return false;
            if (!Compute(Op::kLoad, 1))
                return false;
            out.mOps.back().base = int16_t(index);
            read[index] = true;
            return true;
        }
        size_t i = size_t(-(long long)base - 1);
        TParticleFunction* function = shared && i < shared->size() ? (*shared)[i] : nullptr;
        if (!function || s >= unsigned(function->ResultWidth(0, nullptr)))
            return false;
        return PerParticle(node, 1, Row(1) + 1, true, true);
    }
};

bool TParticleBatch::Prepare(const TParticleProgram& program, int floats,
                             const std::vector<TParticleFunction*>* shared)
{
    mOps.clear();
    mArgRows.clear();
    mArgWidths.clear();
    mFloats = floats;
    mReady = false;
    mGather.clear();
    mWriteBack.clear();
    auto planner = std::make_unique<Planner>(*this, floats, shared);
    for (const TParticleProgramEntry& entry : program)
    {
        if (!planner->Entry(entry))
        {
            mOps.clear();
            return false;
        }
        // A node that pushed nothing leaves top at its first argument.
        planner->mark = planner->top;
    }
    // The record floats in use get a row each after the stack's rows; they
    // are read from the records once per batch and the written ones go back
    // once at its end.
    mMemberRows = planner->rows;
    for (int f = 0; f < 256; ++f)
    {
        if (planner->read[f] || planner->stored[f])
            mGather.push_back({uint8_t(f), uint16_t(mMemberRows + f)});
        if (planner->stored[f])
            mWriteBack.push_back({uint8_t(f), uint16_t(mMemberRows + f)});
    }
    int rows = mGather.empty() ? mMemberRows : mGather.back().row + 1;
    if (!mGather.empty())
        mOps.insert(mOps.begin(), Operation{Op::kGather});
    if (!mWriteBack.empty())
        mOps.push_back(Operation{Op::kWriteBack});
    mRows.assign(size_t(std::max(rows, 1)) * kLanes, 0.0f);
    mSpare.assign(256, 0.0f);
    mReady = true;
    return true;
}

int TParticleBatch::GetPerParticleCount() const
{
    return int(std::count_if(mOps.begin(), mOps.end(), [](const Operation& o) { return o.op == Op::kNode; }));
}

void TParticleBatch::Run(TParticleCollection& collection, uint32_t elapsed, TParticleEvalContext& context)
{
    if (!mReady)
        return;
    TParticleNode* node = collection.GetLive().First();
    while (node)
    {
        int count = 0;
        for (; node && count < kLanes; node = node->next)
        {
            mNodes[count] = node;
            mRecords[count++] = node->record;
        }
        // Lanes beyond the last particle work on a spare record.
        for (int l = count; l < kLanes; ++l)
            mRecords[l] = mSpare.data();
        // A full batch of records evenly spaced in the pool (as particles
        // spawned in a row lie) is read and written by stride.
        mStride = 0;
        if (count == kLanes)
        {
            ptrdiff_t stride = mRecords[1] - mRecords[0];
            bool even = stride != 0;
            for (int l = 2; l < kLanes && even; ++l)
                even = mRecords[l] - mRecords[l - 1] == stride;
            if (even)
                mStride = stride;
        }
        RunBatch(count, elapsed, context);
        for (int l = 0; l < count; ++l)
            if (!mAlive[l])
                collection.Expire(mNodes[l]);
    }
}

void TParticleBatch::RunBatch(int count, uint32_t elapsed, TParticleEvalContext& context)
{
    std::fill(mActive, mActive + kLanes, uint8_t(1));
    std::fill(mAlive, mAlive + kLanes, uint8_t(1));
    // Set once a node has stopped some particle's program: writes then skip it.
    bool stopped = false;
    float seconds = float(elapsed) / 1000.0f;
    for (const Operation& op : mOps)
    {
        switch (op.op)
        {
        case Op::kFill:
            for (int j = 0; j < op.width; ++j)
                FillRow(Row(op.row + j), op.value[j]);
            break;
        case Op::kAge:
            FillRow(Row(op.row), float(elapsed));
            break;
        case Op::kGather:
            if (mStride != 0)
            {
                for (const RecordFloat& f : mGather)
                    GatherStrided(Row(f.row), mRecords[0] + f.at, mStride);
                break;
            }
            for (int l = 0; l < kLanes; ++l)
            {
                const float* record = mRecords[l];
                for (const RecordFloat& f : mGather)
                    Row(f.row)[l] = record[f.at];
            }
            break;
        case Op::kWriteBack:
            if (mStride != 0)
            {
                for (const RecordFloat& f : mWriteBack)
                    ScatterStrided(mRecords[0] + f.at, mStride, Row(f.row));
                break;
            }
            for (int l = 0; l < count; ++l)
            {
                float* record = mRecords[l];
                for (const RecordFloat& f : mWriteBack)
                    record[f.at] = Row(f.row)[l];
            }
            break;
        case Op::kLoad:
            for (int j = 0; j < op.width; ++j)
                CopyRow(Row(op.row + j), Row(mMemberRows + op.base + j));
            break;
        case Op::kStore:
            for (int j = 0; j < op.width; ++j)
            {
                float* member = Row(mMemberRows + op.base + j);
                const float* in = Row(op.row + j);
                if (!stopped)
                {
                    CopyRow(member, in);
                }
                else
                {
                    for (int l = 0; l < count; ++l)
                        if (mActive[l])
                            member[l] = in[l];
                }
            }
            break;
        case Op::kTimeScale:
            for (int j = 0; j < op.width; ++j)
                ScaleRow(Row(op.row + j), seconds);
            break;
        case Op::kAdd:
            for (int j = 0; j < op.width; ++j)
                AddRow(Row(op.row + j), Row(op.b + j));
            break;
        case Op::kSub:
            for (int j = 0; j < op.width; ++j)
                SubRow(Row(op.row + j), Row(op.b + j));
            break;
        case Op::kMul:
            for (int j = 0; j < op.width; ++j)
                MulRow(Row(op.row + j), Row(op.b));
            break;
        case Op::kDiv:
            for (int j = 0; j < op.width; ++j)
                DivRow(Row(op.row + j), Row(op.b));
            break;
        case Op::kUnm:
            for (int j = 0; j < op.width; ++j)
                NegateRow(Row(op.row + j));
            break;
        case Op::kLt:
            LessRow(Row(op.row), Row(op.b));
            break;
        case Op::kLe:
            LessEqualRow(Row(op.row), Row(op.b));
            break;
        case Op::kExpire:
        {
            // NaN is not 0, so it expires the particle too.
            float* row = Row(op.row);
            for (int l = 0; l < kLanes; ++l)
            {
                bool expire = row[l] != 0.0f;
                if (expire && mActive[l])
                    mAlive[l] = 0;
                row[l] = expire ? 1.0f : 0.0f;
            }
            break;
        }
        case Op::kAlpha:
            if (op.b != op.row + 3)
                CopyRow(Row(op.row + 3), Row(op.b));
            break;
        case Op::kCopy:
            if (op.b != op.row)
                CopyRow(Row(op.row), Row(op.b));
            break;
        case Op::kFade:
            Fade(op);
            break;
        case Op::kNode:
            if (!RunNode(op, count, elapsed, context))
                stopped = true;
            break;
        }
    }
}

void TParticleBatch::Fade(const Operation& op)
{
    const uint16_t* args = &mArgRows[op.args];
    int argc = op.argc;
    int w = op.width;
    if (argc == 4 && w == 1)
    {
        FadeRow(Row(op.row), Row(args[1]), Row(args[2]), Row(args[3]));
        return;
    }
    for (int l = 0; l < kLanes; ++l)
    {
        float b = Row(args[0])[l];
        if (!(b > 0.0f))
            b = 0.0f;
        int i = 1;
        while (i + 2 < argc && b >= Row(args[i + 1])[l])
        {
            b -= Row(args[i + 1])[l];
            i += 2;
        }
        float result[kMaxParticleWidth];
        for (int j = 0; j < w; ++j)
        {
            float k = Row(args[i] + j)[l];
            if (i + 2 < argc)
            {
                float d = Row(args[i + 1])[l];
                float next = Row(args[i + 2] + j)[l];
                result[j] = k + (b / d) * (next - k);
            }
            else
            {
                result[j] = k;
            }
        }
        for (int j = 0; j < w; ++j)
            Row(op.row + j)[l] = result[j];
    }
}

bool TParticleBatch::RunNode(const Operation& op, int count, uint32_t elapsed, TParticleEvalContext& context)
{
    TParticleStack& stack = context.GetStack();
    const uint16_t* args = &mArgRows[op.args];
    const uint8_t* widths = &mArgWidths[op.args];
    TParticleInstance instance;
    instance.floats = mFloats;
    instance.elapsed = elapsed;
    bool ok = true;
    for (int l = 0; l < count; ++l)
    {
        if (!mActive[l])
            continue;
        // The particle's stack from the node's first argument on, as it
        // would stand at the node.
        for (int i = 0; i < op.argc; ++i)
        {
            stack.widths[i] = widths[i];
            stack.starts[i] = uint16_t(args[i] - op.row);
        }
        stack.starts[op.argc] = uint16_t(args[op.argc] - op.row);
        for (int r = 0; r < op.span; ++r)
            stack.values[r] = Row(op.row + r)[l];
        context.mark = op.argc;
        context.SetArgs(op.argc);
        instance.values = mRecords[l];
        instance.alive = mAlive[l] != 0;
        bool done = op.node->Evaluate(instance, context);
        mAlive[l] = instance.alive ? 1 : 0;
        if (!done)
        {
            mActive[l] = 0;
            ok = false;
            continue;
        }
        if (op.pushes)
            for (int j = 0; j < op.width; ++j)
                Row(op.row + j)[l] = stack.values[j];
    }
    return ok;
}
