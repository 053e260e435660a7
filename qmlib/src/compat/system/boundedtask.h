// Work that a hostile input could make endless or ruinous (a picture whose
// header commits a library to minutes of loops or gigabytes) runs in a process
// of its own held to a CPU time and a memory bound: it is ended when it passes
// its CPU time, its allocations fail past its memory, and a crash in it costs
// only that piece of work and leaves no core file. The input goes to it and
// its output comes back through shared memory. A clean copy of this program,
// started once per task and calling thread at its first task, serves the
// tasks: it forks a child for each, so that a task pays a fork, not the
// program's start-up.
//
// The bounds never raise a limit the program runs under (`ulimit -t`, `-v`,
// `-d`): a task's child only lowers its soft limits, so where the program's
// own limit leaves less than a bound asks, that limit is the task's bound, and
// the result says so. The CPU bound holds to the millisecond even where no
// pending signal is left (`ulimit -i 0`); a child that cannot set a bound at
// all runs no task, and the result says why.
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

// The body of a task, run in a child of the copy: it reads the input and fills
// the output (both shared with the caller) and returns; what it returns is the
// child's exit status. It runs before the program's own start-up (no log, no
// file layer, none of the program's static objects) and must not throw.
using BoundedTaskBody = int (*)(const unsigned char* input, size_t inputSize, unsigned char* output,
                                size_t outputSize);

// Called from a constructor of the part of the program that owns the task (so
// every program linking that part can serve it): when this process was started
// as the copy serving the named task, serves its tasks until the caller goes,
// each in a child that resets the fault signals, sets the bounds, runs the body
// (on a stack of its own, whatever the program's own stack limit) and ends;
// otherwise returns at once. Neither the copy nor its children leave a core
// file: their core size limit is 0 and they are not dumpable.
void ServeBoundedTask(int argc, char** argv, const char* task, BoundedTaskBody body);

enum class BoundedTaskEnd
{
    kExited,    // the body returned; its status is in `status`
    kCpuLimit,  // the task passed its CPU time: its timer or the kernel's
                // CPU limit ended it (SIGXCPU, or a SIGKILL once it had spent
                // most of its bound: the kernel's count runs ahead of it)
    kTimedOut,  // the task was still running after the wall-clock time
    kSignalled, // the task ended by another signal, or its server ended (`how` names it)
    kNotStarted // the task could not be started, or its child could not set
                // its bounds and ran nothing (`how` says why)
};

struct BoundedTaskResult
{
    BoundedTaskEnd end = BoundedTaskEnd::kNotStarted;
    int status = 0;
    std::string how;
    // What the task's child cost: CPU seconds (user and system) and its peak
    // resident memory in kilobytes.
    double cpuSeconds = 0;
    long peakKilobytes = 0;
    // The bounds the task's child ran under: those asked, or lower where the
    // program's own limits (its soft RLIMIT_CPU, RLIMIT_AS or RLIMIT_DATA)
    // left it less, as the flags say. The wall-clock time is the one asked.
    BoundedTaskLimits bounds;
    bool cpuByProgramLimit = false;
    bool memoryByProgramLimit = false;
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

    // False, with errno holding the system's reason, when the memory cannot
    // be had: EFBIG when the size is past the program's own file-size limit
    // (`ulimit -f`), which holds such memory as it holds a file.
    bool Create(size_t size);
    unsigned char* Data() const { return mData; }
    size_t Size() const { return mSize; }
    int Descriptor() const { return mFd; }

private:
    int mFd = -1;
    unsigned char* mData = nullptr;
    size_t mSize = 0;
};

// The largest shared block the program's own file-size limit allows, in
// bytes; UINT64_MAX when it has none.
uint64_t SharedBlockLimit();

// Runs the named task with the input and output blocks in a child of this
// thread's copy serving it (started from "/proc/self/exe" when there is none,
// or when it has gone since its last task) and waits for it up to the
// wall-clock limit. Several threads may run tasks at once, each with its own
// copy, which ends with the thread.
BoundedTaskResult RunBoundedTask(const char* task, const SharedBlock& input, const SharedBlock& output,
                                 const BoundedTaskLimits& limits);

} // namespace compat

namespace compat::test
{
// The process id of this thread's copy serving a task, 0 when there is none.
int BoundedTaskServer(const char* task);

// Closes this thread's connection to its copy serving a task, leaving the copy
// to end by itself, and returns its process id (0 when there was none) for the
// caller to reap.
int DropBoundedTaskServer(const char* task);

// Ends this thread's copies, so that the next task starts one.
void EndBoundedTaskServers();

// Has the tasks' children take the program to run under a memory limit that
// leaves this many bytes beyond what a child holds when it sets its bounds,
// where its real limits leave more (0: its real limits only). The sanitized
// test tree cannot run under a real RLIMIT_AS. Kept until set back.
void SetBoundedTaskMemoryLeft(uint64_t bytes);

// Has the tasks' children fail to make their CPU timers, as where no pending
// signal is left (`ulimit -i 0`): a timer of the process's own, and the
// profiling timer that stands in for it. Kept until set back.
void SetBoundedTaskTimersRefused(bool processTimer, bool profilingTimer);
} // namespace compat::test
