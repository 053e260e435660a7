/*
 * Keeps a fixed pool of records by moving nodes between a free list and a live list. Setup builds
 * the pool with every node free; Spawn and Expire then only relink nodes and adjust the live
 * count.
 */
#include "particles/tparticlecollection.h"

#include <cstddef>
#include <new>

void TParticleList::PushFront(TParticleNode* node)
{
    node->prev = nullptr;
    node->next = mFirst;
    if (mFirst)
        mFirst->prev = node;
    mFirst = node;
}

// The node must be in this list: a null prev is taken to mean it is the head, so a head from
// another list would overwrite mFirst.
void TParticleList::Unlink(TParticleNode* node)
{
    if (node->prev)
        node->prev->next = node->next;
    else
        mFirst = node->next;
    if (node->next)
        node->next->prev = node->prev;
    node->prev = node->next = nullptr;
}

TParticleCollection::~TParticleCollection()
{
    Reset();
}

void TParticleCollection::Reset()
{
    if (!mExternal)
        delete[] mStorage;
    mStorage = nullptr;
    mExternal = false;
    mCapacity = 0;
    mStride = 0;
    mLiveCount = 0;
    mLive.Clear();
    mFree.Clear();
    std::vector<TParticleNode>().swap(mNodes);
}

bool TParticleCollection::Setup(int count, int width, float* buffer)
{
    Reset();
    if (count < 0 || width < 0)
        return false;
    mStride = width * 4;
    if (buffer)
    {
        mStorage = buffer;
        mExternal = true;
    }
    else
    {
        mStorage = new (std::nothrow) float[size_t(count) * size_t(width) + 1]();
        if (!mStorage)
        {
            Reset();
            return false;
        }
    }
    mCapacity = count;
    // The lists hold addresses into mNodes, so it gets its full size before the first PushFront
    // and must not grow afterwards.
    mNodes.resize(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        mNodes[size_t(i)].record = GetRecord(i);
        // Pushing to the front reverses the order: a count of 3 leaves the free list as 2, 1, 0.
        mFree.PushFront(&mNodes[size_t(i)]);
    }
    return true;
}

void TParticleCollection::Spawn(TParticleNode* node)
{
    mFree.Unlink(node);
    mLive.PushFront(node);
    ++mLiveCount;
}

void TParticleCollection::Expire(TParticleNode* node)
{
    mLive.Unlink(node);
    mFree.PushFront(node);
    --mLiveCount;
}
