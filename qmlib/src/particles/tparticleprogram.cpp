#include "particles/tparticleprogram.h"

bool RunParticleProgram(const TParticleProgram& program, TParticleInstance& instance,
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
