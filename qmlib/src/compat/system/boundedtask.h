// Work that a hostile input could make endless or ruinous (a picture whose
// header commits a library to minutes of loops or gigabytes) runs in a copy of
// this program held to a CPU time and a memory bound: the copy is ended when it
// passes its CPU time, its allocations fail past its memory, and a crash in it
// costs only that piece of work. The input goes to the copy and its output comes
// back through shared memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace compat
{

// What a task may cost. wallMilliseconds is the time the caller waits before the
// copy is killed, for a copy that sleeps or waits instead of computing.
struct BoundedTaskLimits
{
    int cpuMilliseconds = 0;
    uint64_t memoryBytes = 0;
    int wallMilliseconds = 0;
};

// The body of a task, run in the copy: it reads the input and fills the output
// (both shared with the caller) and returns; what it returns is the copy's exit
// status. It runs before the program's own start-up (no log, no file layer,
// none of the program's static objects) and must not throw.
using BoundedTaskBody = int (*)(const unsigned char* input, size_t inputSize, unsigned char* output,
                                size_t outputSize);

// Called from a constructor of the part of the program that owns the task (so
// every program linking that part can serve it): when this process was started
// as a copy for the named task, resets the fault signals, sets the bounds, runs
// the body and ends the process; otherwise returns at once.
void ServeBoundedTask(int argc, char** argv, const char* task, BoundedTaskBody body);

enum class BoundedTaskEnd
{
    kExited,    // the body returned; its status is in `status`
    kCpuLimit,  // the copy passed its CPU time
    kTimedOut,  // the copy was still running after the wall-clock time
    kSignalled, // the copy ended by another signal (`how` names it)
    kNotStarted // no copy could be started (`how` says why)
};

struct BoundedTaskResult
{
    BoundedTaskEnd end = BoundedTaskEnd::kNotStarted;
    int status = 0;
    std::string how;
    // What the copy cost: CPU seconds (user and system) and its peak resident
    // memory in kilobytes.
    double cpuSeconds = 0;
    long peakKilobytes = 0;
};

// Shared memory of a given size, zeroed, mapped for the caller: the input the
// caller fills before a run, or the output it reads after.
class SharedBlock
{
public:
    SharedBlock() = default;
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;
    ~SharedBlock();

    // False when the memory cannot be had.
    bool Create(size_t size);
    unsigned char* Data() const { return mData; }
    size_t Size() const { return mSize; }
    int Descriptor() const { return mFd; }

private:
    int mFd = -1;
    unsigned char* mData = nullptr;
    size_t mSize = 0;
};

// Runs the named task in a copy of this program ("/proc/self/exe") with the
// input and output blocks and waits for it up to the wall-clock limit. Several
// threads may run tasks at once.
BoundedTaskResult RunBoundedTask(const char* task, const SharedBlock& input, const SharedBlock& output,
                                 const BoundedTaskLimits& limits);

} // namespace compat
