/*
 * Evaluates the nodes of compiled particle programs. A node reads its arguments from the
 * evaluation context and pushes its result back there for a later node to use, while assignments
 * write straight into the particle's record. ResultWidth tells the compiler beforehand how many
 * floats to expect; Evaluate goes by the widths it finds at run time and returns false when its
 * arguments do not fit. Random nodes draw from the context, and cycle nodes keep a counter between
 * evaluations.
 */
#include "particles/particlenodes.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/tstring.h"
#include "particles/tfailure.h"

TParticleFunction* TParticleFunction::ClassId()
{
    return nullptr;
}

namespace
{

// Widths the compiler saw, with 0 for arguments it did not see.
int WidthAt(int argc, const uint8_t* widths, int i)
{
    return i < argc && widths ? widths[i] : 0;
}

int Capped(int width)
{
    return width < kMaxParticleWidth ? width : kMaxParticleWidth;
}

void Report(const char* message, int line)
{
    GetFailure().Error(message, line, "particlenodes.cpp");
}

// Componentwise over the first argument, the second read from where it lies.
template <class Op> bool Binary(TParticleEvalContext& c, bool scalarSecond, Op op)
{
    if (c.argc != 2 || (scalarSecond && c.ArgWidth(1) != 1))
        return false;
    const float* a = c.Arg(0);
    const float* b = c.Arg(1);
    int w = c.ArgWidth(0);
    float out[kMaxParticleWidth];
    for (int i = 0; i < w; ++i)
        out[i] = op(a[i], scalarSecond ? b[0] : b[i]);
    return c.Push(out, w);
}

// A float in the record, or -1 when the index lies outside it.
int RecordIndex(const TParticleInstance& p, int base, int offset)
{
    long long index = (long long)base + offset;
    return index >= 0 && index < p.floats ? int(index) : -1;
}

} // namespace

// Constants and members.

int FGetParticleParam::ResultWidth(int, const uint8_t*) const
{
    return Capped(mWidth);
}

bool FGetParticleParam::Evaluate(TParticleInstance& p, TParticleEvalContext& c)
{
    if (mBase >= 0)
    {
        int width = Capped(mWidth);
        if (mBase + width > p.floats)
            return c.Fail("particle member lies outside the particle record");
        return c.Push(p.values + mBase, width);
    }
    // Shared functions have bases from -1 down, so -1 becomes index 0 and -3 index 2. The function
    // pushes its own result, which stands as this node's.
    TParticleFunction* shared = c.GetShared(-mBase - 1);
    if (!shared)
        return c.Fail("particle program names a shared function that does not exist");
    return shared->Evaluate(p, c);
}

// Writes.

int FAssign::ResultWidth(int, const uint8_t*) const
{
    return 0;
}

// Copies the first argument into the record at the base given by the second; the third is required
// but not read. Nothing is pushed, in line with a width of 0.
bool FAssign::Evaluate(TParticleInstance& p, TParticleEvalContext& c)
{
    if (c.argc != 3)
        return false;
    int base = ParticleIndex(c.Arg(1)[0]);
    if (base < 0)
        return false;
    int w = c.ArgWidth(0);
    // Subtracting the width instead of adding it to base avoids overflow for a huge base. With 8
    // floats and a width of 3, the last base allowed is 5.
    if (base > p.floats - w)
        return c.Fail("particle assignment lies outside the particle record");
    const float* v = c.Arg(0);
    float* out = p.values + base;
    for (int i = 0; i < w; ++i)
        out[i] = v[i];
    return true;
}

int FNewIndex::ResultWidth(int, const uint8_t*) const
{
    return 1;
}

// Stores one float of a member and pushes it again, so the assignment has a value. The arguments
// are base, 1-based index and value: base 4 with index 2 writes float 5.
bool FNewIndex::Evaluate(TParticleInstance& p, TParticleEvalContext& c)
{
    if (c.argc != 3 || c.ArgWidth(0) != 1 || c.ArgWidth(1) != 1 || c.ArgWidth(2) != 1)
        return false;
    int base = ParticleIndex(c.Arg(0)[0]);
    int k = ParticleIndex(c.Arg(1)[0]);
    if (base < 0)
        return false;
    int index = k == INT_MIN ? -1 : RecordIndex(p, base, k - 1);
    if (index < 0)
        return c.Fail("particle index assignment lies outside the particle record");
    float v = c.Arg(2)[0];
    p.values[index] = v;
    return c.PushScalar(v);
}

// Time and lifetime.

int FTimeScale::ResultWidth(int argc, const uint8_t* widths) const
{
    return WidthAt(argc, widths, 0);
}

// Turns a rate per second into the amount for the elapsed time: 50 at 20 ms gives 50 * 0.02 = 1.
bool FTimeScale::Evaluate(TParticleInstance& p, TParticleEvalContext& c)
{
    if (c.argc != 1)
        return false;
    const float* v = c.Arg(0);
    int w = c.ArgWidth(0);
    // The elapsed milliseconds as a float, divided by 1000.
    float seconds = float(p.elapsed) / 1000.0f;
    float out[kMaxParticleWidth];
    for (int i = 0; i < w; ++i)
        out[i] = v[i] * seconds;
    return c.Push(out, w);
}

int FExpire::ResultWidth(int, const uint8_t*) const
{
    return 1;
}

bool FExpire::Evaluate(TParticleInstance& p, TParticleEvalContext& c)
{
    if (c.argc != 1 || c.ArgWidth(0) != 1)
        return false;
    // NaN is not 0, so it expires the particle too.
    if (c.Arg(0)[0] != 0.0f)
    {
        p.alive = false;
        return c.PushScalar(1.0f);
    }
    return c.PushScalar(0.0f);
}

int FAge::ResultWidth(int, const uint8_t*) const
{
    return 1;
}

bool FAge::Evaluate(TParticleInstance& p, TParticleEvalContext& c)
{
    if (c.argc != 0)
        return false;
    return c.PushScalar(float(p.elapsed));
}

// Vectors and arithmetic.

int FVec::ResultWidth(int argc, const uint8_t*) const
{
    return Capped(argc);
}

bool FVec::Evaluate(TParticleInstance&, TParticleEvalContext& c)
{
    if (c.argc < 1 || c.argc > kMaxParticleWidth)
        return false;
    // The arguments lie side by side, so three scalars already form a vector of 3 and one push
    // covers them. This counts on each being one float wide.
    return c.Push(c.Arg(0), c.argc);
}

int FAdd::ResultWidth(int argc, const uint8_t* widths) const
{
    return WidthAt(argc, widths, 0);
}

bool FAdd::Evaluate(TParticleInstance&, TParticleEvalContext& c)
{
    return Binary(c, false, [](float a, float b) { return a + b; });
}

int FSub::ResultWidth(int argc, const uint8_t* widths) const
{
    return WidthAt(argc, widths, 0);
}

bool FSub::Evaluate(TParticleInstance&, TParticleEvalContext& c)
{
    return Binary(c, false, [](float a, float b) { return a - b; });
}

int FMul::ResultWidth(int argc, const uint8_t* widths) const
{
    return WidthAt(argc, widths, 0);
}

// The second operand must be a single float: (1,2,3) * 2 gives (2,4,6), while a scalar times a
// vector is refused.
bool FMul::Evaluate(TParticleInstance&, TParticleEvalContext& c)
{
    return Binary(c, true, [](float a, float b) { return a * b; });
}

int FDiv::ResultWidth(int argc, const uint8_t* widths) const
{
    return WidthAt(argc, widths, 0);
}

bool FDiv::Evaluate(TParticleInstance&, TParticleEvalContext& c)
{
    return Binary(c, true, [](float a, float b) { return a / b; });
}

int FUnm::ResultWidth(int argc, const uint8_t* widths) const
{
    return WidthAt(argc, widths, 0);
}

bool FUnm::Evaluate(TParticleInstance&, TParticleEvalContext& c)
{
    if (c.argc != 1)
        return false;
    const float* a = c.Arg(0);
    int w = c.ArgWidth(0);
    float out[kMaxParticleWidth];
    for (int i = 0; i < w; ++i)
        out[i] = -a[i];
    return c.Push(out, w);
}

int FLt::ResultWidth(int, const uint8_t*) const
{
    return 1;
}

bool FLt::Evaluate(TParticleInstance&, TParticleEvalContext& c)
{
    if (c.argc != 2 || c.ArgWidth(0) != 1 || c.ArgWidth(1) != 1)
        return false;
    return c.PushScalar(c.Arg(0)[0] < c.Arg(1)[0] ? 1.0f : 0.0f);
}

int FLe::ResultWidth(int, const uint8_t*) const
{
    return 1;
}

bool FLe::Evaluate(TParticleInstance&, TParticleEvalContext& c)
{
    if (c.argc != 2 || c.ArgWidth(0) != 1 || c.ArgWidth(1) != 1)
        return false;
    return c.PushScalar(c.Arg(0)[0] <= c.Arg(1)[0] ? 1.0f : 0.0f);
}

int FDistance::ResultWidth(int, const uint8_t*) const
{
    return 1;
}

bool FDistance::Evaluate(TParticleInstance&, TParticleEvalContext& c)
{
    if (c.argc != 2)
        return false;
    const float* a = c.Arg(0);
    const float* b = c.Arg(1);
    float sum = 0;
    for (int i = 0; i < c.ArgWidth(0); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return c.PushScalar(std::sqrt(sum));
}

// Cycles.

int FOpenCycle::ResultWidth(int, const uint8_t*) const
{
    return 1;
}

// Walks from a towards b, one step per evaluation, using the first components alone. From 0 to 10
// with n = 5, offset 0 gives 0, 2, 4, 6, 8 and offset 1 gives 0, 2.5, 5, 7.5, 10, after which both
// start again. The counter belongs to the node, not to a particle, so particles that evaluate the
// same node move it on together.
bool FOpenCycle::Step(TParticleEvalContext& c, float divisorOffset)
{
    if (c.argc != 3 || c.ArgWidth(0) != c.ArgWidth(1))
        return false;
    const float* a = c.Arg(0);
    const float* b = c.Arg(1);
    // The third argument lies directly behind the second, so indexing b by its own width reads n.
    float n = b[c.ArgWidth(1)];
    float v = a[0] + (float(mCounter) / (n - divisorOffset)) * (b[0] - a[0]);
    mCounter = mCounter + 1;
    if (n <= float(mCounter))
        mCounter = 0;
    return c.PushScalar(v);
}

bool FOpenCycle::Evaluate(TParticleInstance&, TParticleEvalContext& c)
{
    return Step(c, 0.0f);
}

bool FClosedCycle::Evaluate(TParticleInstance&, TParticleEvalContext& c)
{
    return Step(c, 1.0f);
}

// Debugging.

int FDebug::ResultWidth(int, const uint8_t*) const
{
    return 0;
}

bool FDebug::Evaluate(TParticleInstance&, TParticleEvalContext& c)
{
    TString text;
    for (int i = 0; i < c.argc; ++i)
    {
        const float* v = c.Arg(i);
        text += "(";
        for (int k = 0; k < c.ArgWidth(i); ++k)
        {
            if (k > 0)
                text += ",";
            // "%f" of the value, written without the C library's locale.
            char number[400];
            auto done =
                std::to_chars(number, number + sizeof number, double(v[k]), std::chars_format::fixed, 6);
            text += TString(number, done.ec == std::errc() ? int(done.ptr - number) : 0);
        }
        text += ") ";
    }
    TString line = TString::Format("Particle Values: %s", text.CStr());
    GetFailure().Message(line.CStr());
    return true;
}

// Colour and geometry.

int FAlpha::ResultWidth(int, const uint8_t*) const
{
    return 4;
}

bool FAlpha::Evaluate(TParticleInstance&, TParticleEvalContext& c)
{
    if (c.ArgWidth(0) < 3)
        return false;
    const float* colour = c.Arg(0);
    // The float directly behind the colour is the first one of the next argument, the new alpha.
    // For a colour of 4 floats that is colour[4], so its own alpha is dropped.
    float out[4] = {colour[0], colour[1], colour[2], colour[c.ArgWidth(0)]};
    return c.Push(out, 4);
}

int F2dRadius::ResultWidth(int, const uint8_t*) const
{
    return 2;
}

bool F2dRadius::Evaluate(TParticleInstance&, TParticleEvalContext& c)
{
    if (c.argc < 1 || c.ArgWidth(0) != 1 || (c.argc == 2 && c.ArgWidth(1) != 2))
        return false;
    float r = c.Arg(0)[0];
    // Only the angle is random, so the points lie on the circle of radius r and not inside it.
    float a = c.NextR32() * 2.0f * 3.1415927f;
    float out[2] = {r * std::cos(a), r * std::sin(a)};
    return c.Push(out, 2);
}

int F2dRotation::ResultWidth(int, const uint8_t*) const
{
    return 2;
}

bool F2dRotation::Evaluate(TParticleInstance&, TParticleEvalContext& c)
{
    if (c.argc < 1 || c.ArgWidth(0) != 1)
        return false;
    float angle = c.Arg(0)[0];
    float out[2] = {std::cos(angle), std::sin(angle)};
    return c.Push(out, 2);
}

// Indexing.

int FVIndex::ResultWidth(int, const uint8_t*) const
{
    return 1;
}

bool FVIndex::Evaluate(TParticleInstance&, TParticleEvalContext& c)
{
    if (c.argc != 2)
        return false;
    int k = ParticleIndex(c.Arg(1)[0]);
    if (k < 1 || k > c.ArgWidth(0))
        return false;
    return c.PushScalar(c.Arg(0)[k - 1]);
}

int FIndex::ResultWidth(int, const uint8_t*) const
{
    return 1;
}

// Reads one component of a member through its base. A base of 0 or more reads the record directly,
// so base 4 with index 2 gives float 5; a negative one means evaluating the shared function and
// picking the component from its result.
bool FIndex::Evaluate(TParticleInstance& p, TParticleEvalContext& c)
{
    if (c.argc != 2 || c.ArgWidth(0) != 1 || c.ArgWidth(1) != 1)
        return false;
    int base = ParticleIndex(c.Arg(0)[0]);
    int k = ParticleIndex(c.Arg(1)[0]);
    // Unsigned arithmetic cannot overflow, and for a shared function an index of 0 wraps to a huge
    // number, so the one upper test refuses it too.
    unsigned s = unsigned(k) - 1u;
    if (base == INT_MIN)
        return false;
    if (base >= 0)
    {
        unsigned index = unsigned(base) + s;
        if (k == INT_MIN || index >= unsigned(p.floats))
        {
            Report(TString::Format("Out of range parameter index [%d]", k).CStr(), __LINE__);
            return false;
        }
        return c.PushScalar(p.values[index]);
    }
    TParticleFunction* shared = c.GetShared(-base - 1);
    if (!shared)
        return c.Fail("particle program indexes a shared function that does not exist");
    if (k == INT_MIN || s >= unsigned(shared->ResultWidth(0, nullptr)))
    {
        Report(TString::Format("Out of range parameter index [%d] when indexing %s", k, shared->mName.CStr())
                   .CStr(),
               __LINE__);
        return false;
    }
    // The shared function's result goes above the current top, is read as a single argument and is
    // then discarded by restoring top and mark. If the evaluation fails or leaves the top
    // elsewhere, the component pushed is 0.
    int first = c.top;
    c.mark = c.top;
    float component = 0.0f;
    if (shared->Evaluate(p, c))
    {
        c.SetArgs(1);
        if (c.top == first && s < unsigned(c.ArgWidth(0)))
            component = c.Arg(0)[s];
    }
    c.top = first;
    c.mark = first;
    return c.PushScalar(component);
}

// Random values.

int FRange::ResultWidth(int argc, const uint8_t* widths) const
{
    return WidthAt(argc, widths, 0);
}

// Each component draws its own random number, so a vector result can lie anywhere in the box
// between a and b and not just on the line joining them.
bool FRange::Evaluate(TParticleInstance&, TParticleEvalContext& c)
{
    if (c.argc != 2 || c.ArgWidth(0) != c.ArgWidth(1))
        return false;
    const float* a = c.Arg(0);
    const float* b = c.Arg(1);
    int w = c.ArgWidth(0);
    float out[kMaxParticleWidth];
    for (int i = 0; i < w; ++i)
        out[i] = a[i] + c.NextR32() * (b[i] - a[i]);
    return c.Push(out, w);
}

int FPick::ResultWidth(int argc, const uint8_t* widths) const
{
    return WidthAt(argc, widths, 0);
}

bool FPick::Evaluate(TParticleInstance&, TParticleEvalContext& c)
{
    // Nothing to pick from.
    if (c.argc < 1)
        return false;
    // With 3 arguments a draw of 0.5 gives int(1.5) = 1, the second. The clamp covers a product
    // that reaches argc.
    int pick = int(c.NextR53() * c.argc);
    if (pick >= c.argc)
        pick = c.argc - 1;
    const float* v = c.Arg(pick);
    // The width is that of the value picked, whereas ResultWidth announced the first one's;
    // choices of equal width keep the two in step.
    int w = c.ArgWidth(pick);
    return c.Push(v, w);
}

int FFade::ResultWidth(int argc, const uint8_t* widths) const
{
    return WidthAt(argc, widths, 1);
}

// Arguments run time, value, duration, value, duration, value. With durations of 100 between A, B
// and C, a time of 150 uses up the first duration, leaving 50, and yields the midpoint of B and C;
// from 200 on C is held.
bool FFade::Evaluate(TParticleInstance&, TParticleEvalContext& c)
{
    // A time and at least one key value.
    if (c.argc < 2)
        return false;
    float b = c.Arg(0)[0];
    // Written as a negation so that NaN becomes 0 as well as negative times.
    if (!(b > 0.0f))
        b = 0.0f;
    int i = 1;
    while (i + 2 < c.argc && b >= c.Arg(i + 1)[0])
    {
        b -= c.Arg(i + 1)[0];
        i += 2;
    }
    const float* k = c.Arg(i);
    int w = c.ArgWidth(i);
    // With a further value to blend towards, the loop can only have stopped because b is below d,
    // so the fraction stays under 1 and d is above 0. The last value has no successor and is
    // pushed as it is.
    if (i + 1 < c.argc && i < c.argc - 2)
    {
        float d = c.Arg(i + 1)[0];
        const float* next = c.Arg(i + 2);
        float out[kMaxParticleWidth];
        for (int j = 0; j < w; ++j)
            out[j] = k[j] + (b / d) * (next[j] - k[j]);
        return c.Push(out, w);
    }
    return c.Push(k, w);
}
