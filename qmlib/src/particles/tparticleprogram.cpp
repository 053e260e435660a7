/*
 * Builds program entries and runs finished programs over records. One context serves a whole walk
 * of the live list, and particles left dead return to the free list.
 */
#include "particles/tparticleprogram.h"

#include "particles/particlenodes.h"
#include "particles/tparticlecollection.h"

TParticleProgramEntry MakeProgramEntry(const std::shared_ptr<TParticleFunction>& node, int argc)
{
    TParticleProgramEntry entry;
    entry.node = node;
    entry.argc = uint8_t(argc);
    if (auto* constant = dynamic_cast<FPush<float>*>(node.get()))
    {
        entry.kind = TParticleProgramEntry::kConstant;
        entry.constant = constant->GetValue();
    }
    else if (auto* member = dynamic_cast<FGetParticleParam*>(node.get()); member && member->GetBase() >= 0)
    {
        // Only a base of 0 or more gets here; a negative one names a shared function and stays
        // kNode, so its node is called.
        entry.kind = TParticleProgramEntry::kMember;
        entry.base = int16_t(member->GetBase());
        entry.width = uint8_t(member->ResultWidth(0, nullptr));
    }
    return entry;
}

bool RunParticleProgramOn(const TParticleProgram& program, float* record, int floats, uint32_t elapsed,
                          TParticleEvalContext& context)
{
    TParticleInstance instance;
    instance.values = record;
    instance.floats = floats;
    instance.elapsed = elapsed;
    instance.alive = true;
    // The result is ignored on purpose: a node that stops the program does not kill the particle,
    // and record writes made before the stop remain. Only alive decides.
    RunParticleProgram(program, instance, context);
    return instance.alive;
}

void RunParticleProgramOnLive(const TParticleProgram& program, TParticleCollection& collection, int floats,
                              uint32_t elapsed, TParticleEvalContext& context)
{
    TParticleNode* node = collection.GetLive().First();
    while (node)
    {
        // Read next before Expire, which relinks the node at the front of the free list; following
        // node->next afterwards would walk into free particles.
        TParticleNode* next = node->next;
        if (!RunParticleProgramOn(program, node->record, floats, elapsed, context))
            collection.Expire(node);
        node = next;
    }
}
