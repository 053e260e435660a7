// The evaluation state of particle programs: the member handle, the scratch
// stack of one pass, the particle being evaluated and the context that nodes
// read their arguments from and push their results to.
//
// A program runs over a stack of entries, each a vector of at most 4 floats.
// A node finds its arguments as the entries top .. top+argc-1 and pushes its
// result at top, replacing them; mark lies just above the last entry produced.
// Entry and float counts are bounded (255 entries, 1020 floats); a push beyond
// them stops the particle's program instead of writing past the stack.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TParticleFunction;
class TRandom;

// A particle member: a float offset and count in the particle record, or, with
// a negative base -(i+1), shared function i with its declared width. Scripts
// hold it packed into one 32-bit value, base in the low half.
struct TParticleMember
{
    int16_t base = 0;
    uint16_t size = 0;

    uint32_t Pack() const { return uint32_t(uint16_t(base)) | uint32_t(size) << 16; }
    static TParticleMember Unpack(uint32_t v)
    {
        TParticleMember m;
        m.base = int16_t(uint16_t(v & 0xFFFF));
        m.size = uint16_t(v >> 16);
        return m;
    }
};

// Entries hold at most this many floats; wider values are cut to it.
constexpr int kMaxParticleWidth = 4;

struct TParticleStack
{
    static constexpr int kMaxEntries = 255;
    static constexpr int kMaxFloats = 1020;
    // Indexes a node may compute from top and a stale argument count stay
    // inside these arrays, and reads of up to 4 floats from any start stay
    // inside values, so no argument read leaves the stack.
    static constexpr int kIndexRoom = 2 * 256;

    float values[kMaxFloats + 2 * kMaxParticleWidth];
    uint8_t widths[kIndexRoom];
    uint16_t starts[kIndexRoom + 1];
    int count = 0;

    // Empties the stack for a pass: every width and start 0.
    void Clear();
    // Lays n entries of the given widths from entry first on: the entry count
    // becomes first + n and the starts of the entries after first follow.
    void SetEntries(int first, const uint8_t* entryWidths, int n);
};

// The particle under evaluation: its record and what a pass tells it.
struct TParticleInstance
{
    float* values = nullptr; // the particle record
    int floats = 0;          // floats of the record that members may use
    uint32_t elapsed = 0;    // milliseconds of the pass; 0 when initialising
    bool alive = true;
};

class TParticleEvalContext
{
public:
    TParticleEvalContext(TParticleStack& stack, const std::vector<TParticleFunction*>* shared,
                         TRandom* random);

    // Writes an entry at top (at most kMaxParticleWidth floats, which may lie
    // inside the stack itself); top and mark move above it. False, with a log
    // line once per pass, when the stack is full.
    // Sources inside the stack lie at or above top, so a forward copy is safe.
    bool Push(const float* values, int width)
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
        float* out = mStack.values + start;
        for (int i = 0; i < width; ++i)
            out[i] = values[i];
        mStack.count = top + 1;
        top = top + 1;
        mark = top;
        return true;
    }
    bool PushScalar(float v) { return Push(&v, 1); }
    // Takes the n entries below mark as the arguments; with fewer than n
    // there, changes nothing.
    void SetArgs(int n)
    {
        if (mark >= n)
        {
            top = mark - n;
            argc = n;
        }
    }

    const float* Arg(int i) const { return mStack.values + mStack.starts[top + i]; }
    int ArgWidth(int i) const { return mStack.widths[top + i]; }

    // Shared function i, or null.
    TParticleFunction* GetShared(int i) const;
    TRandom* GetRandom() const { return mRandom; }
    // r32: the next 32-bit value scaled into [0, 1) as a float.
    float NextR32() const;
    // r53: a double in [0, 1).
    double NextR53() const;

    // Stops the particle's program: logs the reason the first time in the
    // pass and returns false for the node to return.
    bool Fail(const char* reason);
    // Ready for the next particle: top and mark 0.
    void Restart() { top = mark = 0; }

    TParticleStack& GetStack() { return mStack; }

    int top = 0;
    int mark = 0;
    int argc = 0;

private:
    TParticleStack& mStack;
    const std::vector<TParticleFunction*>* mShared;
    TRandom* mRandom;
    bool mReported = false;
};

// A float argument as an index: truncated toward zero; NaN and values beyond
// the int range give INT_MIN, which every range check refuses.
inline int ParticleIndex(float v)
{
    if (!(v > -2147483648.0f && v < 2147483648.0f))
        return INT32_MIN;
    return int(v);
}
