// TParticleCollection: the fixed pool of particle records of one particle
// system. Records are handed out from a free list and kept in a live list,
// both doubly linked through nodes allocated with the pool, so spawning and
// expiry only relink nodes.
#pragma once

#include <vector>

struct TParticleNode
{
    TParticleNode* prev = nullptr;
    TParticleNode* next = nullptr;
    float* record = nullptr;
};

// A doubly linked list of nodes; it owns none of them.
class TParticleList
{
public:
    TParticleNode* First() const { return mFirst; }
    bool IsEmpty() const { return mFirst == nullptr; }
    void PushFront(TParticleNode* node);
    void Unlink(TParticleNode* node);
    void Clear() { mFirst = nullptr; }

private:
    TParticleNode* mFirst = nullptr;
};

class TParticleCollection
{
public:
    TParticleCollection() = default;
    virtual ~TParticleCollection();
    TParticleCollection(const TParticleCollection&) = delete;
    TParticleCollection& operator=(const TParticleCollection&) = delete;

    // count records of width floats, in the buffer given (kept by the caller)
    // or in storage of its own; all on the free list, the last record first.
    // False, with nothing set up, when count or width is negative.
    bool Setup(int count, int width, float* buffer);
    // No storage, no records.
    void Reset();

    int GetCapacity() const { return mCapacity; }
    int GetWidth() const { return mStride / 4; }
    int GetStride() const { return mStride; }
    int GetLiveCount() const { return mLiveCount; }
    bool HasStorage() const { return mStorage != nullptr; }
    float* GetRecord(int i) const { return mStorage + i * (mStride / 4); }

    const TParticleList& GetLive() const { return mLive; }
    // The first free record's node, or null.
    TParticleNode* FirstFree() const { return mFree.First(); }
    // Moves a free node to the front of the live list.
    void Spawn(TParticleNode* node);
    // Moves a live node to the front of the free list.
    void Expire(TParticleNode* node);

private:
    float* mStorage = nullptr;
    bool mExternal = false;
    int mCapacity = 0;
    int mStride = 0;
    std::vector<TParticleNode> mNodes;
    TParticleList mLive;
    TParticleList mFree;
    int mLiveCount = 0;
};
