// Particle pools whose live list runs in a chosen record order, for checks
// that run programs over the same particles in two ways.
#pragma once

#include <algorithm>
#include <vector>

#include "particles/tparticlecollection.h"

enum class PoolOrder
{
    kSpawned,   // as spawned from a fresh pool: records in rising order
    kFalling,   // records in falling order
    kScrambled, // some expired and spawned again
};

// Sets the collection up with count records of width floats, all live.
inline void SpawnAll(TParticleCollection& pool, int count, int width, PoolOrder order)
{
    pool.Setup(count, width, nullptr);
    std::vector<TParticleNode*> free;
    for (TParticleNode* n = pool.FirstFree(); n; n = n->next)
        free.push_back(n);
    if (order == PoolOrder::kFalling)
        std::reverse(free.begin(), free.end());
    for (TParticleNode* n : free)
        pool.Spawn(n);
    if (order != PoolOrder::kScrambled)
        return;
    std::vector<TParticleNode*> some;
    int i = 0;
    for (TParticleNode* n = pool.GetLive().First(); n; n = n->next, ++i)
        if (i % 3 == 1 || i % 11 == 0)
            some.push_back(n);
    for (TParticleNode* n : some)
        pool.Expire(n);
    for (size_t k = 0; k < some.size(); ++k)
        pool.Spawn(pool.FirstFree());
}

// The record numbers along a list.
inline std::vector<int> RecordIndexes(const TParticleCollection& pool, TParticleNode* first)
{
    std::vector<int> out;
    for (TParticleNode* n = first; n; n = n->next)
        out.push_back(int(n->record - pool.GetRecord(0)) / pool.GetWidth());
    return out;
}
