// The node family of particle programs. The named nodes are made by their
// factories (the names of the compiler's factory table); the constant pushers
// and the member reader are made by the compiler itself.
#pragma once

#include "base/tvec.h"
#include "particles/tparticlefunction.h"

// Named nodes: a class with a factory that also serves as its class id.
#define QM_PARTICLE_NODE(Name)                                                                               \
    class Name : public TParticleFunction                                                                    \
    {                                                                                                        \
    public:                                                                                                  \
        static TParticleFunction* Create() { return new Name; }                                              \
        const char* GetClassName() const override { return #Name; }                                          \
        bool IsKindOf(TParticleClassId id) const override                                                    \
        {                                                                                                    \
            return id == &Name::Create || TParticleFunction::IsKindOf(id);                                   \
        }                                                                                                    \
        int ResultWidth(int argc, const uint8_t* widths) const override;                                     \
        bool Evaluate(TParticleInstance& instance, TParticleEvalContext& context) override;                  \
    }

QM_PARTICLE_NODE(FAssign);
QM_PARTICLE_NODE(FTimeScale);
QM_PARTICLE_NODE(FExpire);
QM_PARTICLE_NODE(FAge);
QM_PARTICLE_NODE(FVec);
QM_PARTICLE_NODE(FAdd);
QM_PARTICLE_NODE(FSub);
QM_PARTICLE_NODE(FMul);
QM_PARTICLE_NODE(FDiv);
QM_PARTICLE_NODE(FUnm);
QM_PARTICLE_NODE(FLt);
QM_PARTICLE_NODE(FLe);
QM_PARTICLE_NODE(FDistance);
QM_PARTICLE_NODE(FDebug);
QM_PARTICLE_NODE(FAlpha);
QM_PARTICLE_NODE(FVIndex);
QM_PARTICLE_NODE(FIndex);
QM_PARTICLE_NODE(FNewIndex);
QM_PARTICLE_NODE(FRange);
QM_PARTICLE_NODE(FPick);
QM_PARTICLE_NODE(FFade);
QM_PARTICLE_NODE(F2dRadius);
QM_PARTICLE_NODE(F2dRotation);

#undef QM_PARTICLE_NODE

// fOpenCycle and fClosedCycle step through a range, one step per particle the
// node runs on; the counter is shared by all of them.
class FOpenCycle : public TParticleFunction
{
public:
    static TParticleFunction* Create() { return new FOpenCycle; }
    const char* GetClassName() const override { return "FOpenCycle"; }
    bool IsKindOf(TParticleClassId id) const override
    {
        return id == &FOpenCycle::Create || TParticleFunction::IsKindOf(id);
    }
    int ResultWidth(int argc, const uint8_t* widths) const override;
    bool Evaluate(TParticleInstance& instance, TParticleEvalContext& context) override;

protected:
    // Steps are c / (n - divisorOffset).
    bool Step(TParticleEvalContext& context, float divisorOffset);

    uint32_t mCounter = 0;
};

class FClosedCycle : public FOpenCycle
{
public:
    static TParticleFunction* Create() { return new FClosedCycle; }
    const char* GetClassName() const override { return "FClosedCycle"; }
    bool IsKindOf(TParticleClassId id) const override
    {
        return id == &FClosedCycle::Create || TParticleFunction::IsKindOf(id);
    }
    bool Evaluate(TParticleInstance& instance, TParticleEvalContext& context) override;
};

// A constant: a float or a vector of 2 to 4 floats.
template <class T> class FPush : public TParticleFunction
{
public:
    explicit FPush(const T& value) : mValue(value) {}
    int ResultWidth(int, const uint8_t*) const override { return int(sizeof(T) / sizeof(float)); }
    bool Evaluate(TParticleInstance&, TParticleEvalContext& context) override
    {
        return context.Push(reinterpret_cast<const float*>(&mValue), int(sizeof(T) / sizeof(float)));
    }
    const T& GetValue() const { return mValue; }

private:
    T mValue;
};

// Reads a member of the particle record, or runs a shared function in place.
class FGetParticleParam : public TParticleFunction
{
public:
    explicit FGetParticleParam(TParticleMember member) : mBase(member.base), mWidth(uint8_t(member.size)) {}
    int ResultWidth(int, const uint8_t*) const override;
    bool Evaluate(TParticleInstance& instance, TParticleEvalContext& context) override;
    int GetBase() const { return mBase; }
    int GetWidth() const { return mWidth; }

private:
    int16_t mBase;
    uint8_t mWidth;
};
