// Particle programs: flat sequences of nodes in post-order, run on one particle
// at a time over the pass's scratch stack.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "particles/tparticlefunction.h"

class TParticleCollection;

struct TParticleProgramEntry
{
    std::shared_ptr<TParticleFunction> node;
    uint8_t argc = 0;
    // Constant and member pushes, most of every program, run in the loop
    // itself; any other entry (and a member read that would leave the record)
    // calls its node.
    enum Kind : uint8_t
    {
        kNode,
        kConstant,
        kMember
    };
    Kind kind = kNode;
    uint8_t width = 0;
    int16_t base = 0;
    float constant = 0;
};

// An entry for the node, with the loop's own form where it has one.
TParticleProgramEntry MakeProgramEntry(const std::shared_ptr<TParticleFunction>& node, int argc);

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
        bool ok;
        if (entry.kind == TParticleProgramEntry::kConstant)
            ok = context.Push(&entry.constant, 1);
        else if (entry.kind == TParticleProgramEntry::kMember && entry.base + entry.width <= instance.floats)
            ok = context.Push(instance.values + entry.base, entry.width);
        else
            ok = entry.node->Evaluate(instance, context);
        if (!ok)
            return false;
        // A node that pushed nothing leaves top at its first argument: this
        // drops the arguments.
        context.mark = context.top;
    }
    return true;
}

// Runs the program on one particle record whose members use `floats` floats;
// false when it left the particle dead.
bool RunParticleProgramOn(const TParticleProgram& program, float* record, int floats, uint32_t elapsed,
                          TParticleEvalContext& context);

// Runs the program on every live particle of the collection, one at a time in
// list order, over records whose members use `floats` floats, and expires those
// it left dead.
void RunParticleProgramOnLive(const TParticleProgram& program, TParticleCollection& collection, int floats,
                              uint32_t elapsed, TParticleEvalContext& context);
