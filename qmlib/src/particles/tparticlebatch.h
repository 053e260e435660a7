// TParticleBatch: an animation program run over many particles at a time.
//
// Run one particle at a time, a program spends most of its time getting from
// node to node. Where every entry's stack layout (top, mark, widths, starts)
// and every failure that does not depend on particle data can be worked out
// once, the program is turned into a list of operations that each run over a
// batch of particles, the stack held as one row of floats per stack float and
// one column per particle. A particle whose node fails drops out of the rest
// of the batch's operations, so it stops exactly where it would have stopped
// on its own.
//
// The result is the same as running the program on each particle in list
// order: every particle sees the same reads and writes of its own record and
// of the stack. Nodes that reach state shared between particles (the random
// generator, the log, shared functions) run particle by particle in list
// order; a program with more than one of them would interleave them
// differently and keeps the one-at-a-time run, as do programs whose layout
// depends on the data or that fail on every particle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "particles/tparticleprogram.h"

class TParticleCollection;
struct TParticleNode;

class TParticleBatch
{
public:
    // Particles per batch.
    static constexpr int kLanes = 128;

    // Plans the program for records whose members use `floats` floats, with
    // the shared functions given. False when it needs the one-at-a-time run.
    bool Prepare(const TParticleProgram& program, int floats, const std::vector<TParticleFunction*>* shared);
    bool IsReady() const { return mReady; }

    // Runs the prepared program on every live particle with the pass's
    // milliseconds and expires, in list order, those it left dead. The context
    // (its stack and its once-per-pass failure line) serves the nodes that run
    // particle by particle.
    void Run(TParticleCollection& collection, uint32_t elapsed, TParticleEvalContext& context);

    // Operations of the plan that call their node once per particle.
    int GetPerParticleCount() const;

private:
    enum class Op : uint8_t
    {
        kFill,      // constant into width rows
        kAge,       // elapsed milliseconds into one row
        kGather,    // the record floats in use into their member rows
        kWriteBack, // the member rows written into the records
        kLoad,      // width member rows from record float base into rows
        kStore,     // width rows into the member rows from base
        kTimeScale, // rows times the seconds of the pass
        kAdd,       // rows plus the rows at b
        kSub,       // rows minus the rows at b
        kMul,       // rows times row b
        kDiv,       // rows divided by row b
        kUnm,       // rows negated
        kLt,        // row < row b as 1 or 0
        kLe,        // row <= row b as 1 or 0
        kExpire,    // row != 0 clears alive; 1 or 0
        kAlpha,     // row 3 from row b
        kCopy,      // row b into the row
        kFade,      // key fade over the argument rows at args
        kNode,      // the node itself, particle by particle
    };

    struct Operation
    {
        Op op = Op::kFill;
        uint8_t width = 0; // floats written (or read, for stores)
        uint8_t argc = 0;
        bool pushes = false; // kNode: the node leaves a result
        uint16_t row = 0;    // first row written; the first argument's
        uint16_t b = 0;      // a second row read
        uint16_t span = 0;   // kNode: rows from row on that the node may read
        int16_t base = 0;    // record float
        uint32_t args = 0;   // kFade, kNode: first of the argument rows in mArgRows
        float value[4] = {0, 0, 0, 0};
        TParticleFunction* node = nullptr;
    };

    // Works out the operations from the program; false when it cannot.
    struct Planner;

    void RunBatch(int count, uint32_t elapsed, TParticleEvalContext& context);
    // False when the node stopped a particle's program.
    bool RunNode(const Operation& op, int count, uint32_t elapsed, TParticleEvalContext& context);
    void Fade(const Operation& op);
    float* Row(int row) { return mRows.data() + size_t(row) * kLanes; }

    bool mReady = false;
    int mFloats = 0;
    std::vector<Operation> mOps;
    // Per kFade and kNode operation: the rows where its argc arguments start
    // and where the last one ends, and the argument widths.
    std::vector<uint16_t> mArgRows;
    std::vector<uint8_t> mArgWidths;
    // The stack rows, then a row per record float, row-major, kLanes floats
    // each.
    std::vector<float> mRows;
    int mMemberRows = 0; // the row of record float 0
    struct RecordFloat
    {
        uint8_t at;   // float of the record
        uint16_t row; // its member row
    };
    std::vector<RecordFloat> mGather;    // every record float in use
    std::vector<RecordFloat> mWriteBack; // the ones the program writes
    // Spare lanes of the last batch read and write here.
    std::vector<float> mSpare;

    // Floats from one record of the batch to the next when they are evenly
    // spaced, else 0.
    ptrdiff_t mStride = 0;
    TParticleNode* mNodes[kLanes] = {};
    float* mRecords[kLanes] = {};
    uint8_t mActive[kLanes] = {};
    uint8_t mAlive[kLanes] = {};
};
