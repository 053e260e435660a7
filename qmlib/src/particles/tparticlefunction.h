// TParticleFunction: an instruction of particle programs. Each node consumes
// its arguments from the evaluation stack and pushes one result of 1 to 4
// floats, or nothing, or writes into the particle record. Nodes are shared
// between programs through shared pointers.
#pragma once

#include <cstdint>

#include "base/tstring.h"
#include "particles/tparticleeval.h"

class TParticleFunction;

// A class's identity is the address of its factory; the base has one of its own.
using TParticleFactory = TParticleFunction* (*)();
using TParticleClassId = TParticleFactory;

class TParticleFunction
{
public:
    TParticleFunction() = default;
    virtual ~TParticleFunction() = default;
    TParticleFunction(const TParticleFunction&) = delete;
    TParticleFunction& operator=(const TParticleFunction&) = delete;

    static TParticleFunction* ClassId();

    virtual const char* GetClassName() const { return "TParticleFunction"; }
    virtual bool IsKindOf(TParticleClassId id) const { return id == &TParticleFunction::ClassId; }
    virtual void Hook() {}
    // The width the compiler records for this node given its arguments' widths.
    virtual int ResultWidth(int argc, const uint8_t* widths) const = 0;
    // False stops the particle's program for this pass.
    virtual bool Evaluate(TParticleInstance& instance, TParticleEvalContext& context) = 0;

    // Set when the node is registered as a shared function.
    TString mName;
};
