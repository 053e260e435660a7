// Particle programs: flat sequences of nodes in post-order, run on one particle
// at a time over the pass's scratch stack.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "particles/tparticlefunction.h"

struct TParticleProgramEntry
{
    std::shared_ptr<TParticleFunction> node;
    uint8_t argc = 0;
};

using TParticleProgram = std::vector<TParticleProgramEntry>;

// Runs the program on the particle laid over the instance; the context starts
// at top = mark = 0. False when a node stopped it (later entries did not run).
inline bool RunParticleProgram(const TParticleProgram& program, TParticleInstance& instance,
                               TParticleEvalContext& context)
{
    context.Restart();
    for (const TParticleProgramEntry& entry : program)
    {
        context.SetArgs(entry.argc);
        if (!entry.node->Evaluate(instance, context))
            return false;
        // A node that pushed nothing leaves top at its first argument: this
        // drops the arguments.
        context.mark = context.top;
    }
    return true;
}
