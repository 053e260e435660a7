// The program's own limits on memory and CPU time, as the game tells them
// when one is reached. Memory the system refuses (`ulimit -v`, `-d`) comes
// back as std::bad_alloc or a null; the CPU-time limit (`ulimit -t`) comes as
// SIGXCPU, sent once the soft limit is passed and every second after, and
// SIGKILL at the hard limit, which no program can answer. The game watches
// for SIGXCPU and takes it as its own limit reached: it keeps the progress
// and ends instead of being killed unsaved.
#pragma once

#include <cstdint>
#include <string>

namespace compat
{

// Fits the allocator to an address-space limit (`ulimit -v`), called before
// any thread starts: under one, every thread allocates from the one arena,
// where each would otherwise reserve an arena of its own (64 MB of address
// space, most of it never used), which takes the limit long before the
// memory the game uses does; and a few megabytes of address space are held
// back for the end (see ReleaseEndReserve). Without such a limit nothing
// changes.
void FitAllocatorToLimits();

// Gives back what FitAllocatorToLimits held back, once a refusal has reached
// a step that cannot go on: the limit is reached then, and telling it (the
// text below is made on the heap), keeping the progress and shutting down
// would each be refused in turn. Idempotent; nothing where nothing is held.
void ReleaseEndReserve();

// Takes SIGXCPU from now on: the handler only notes that the limit is
// reached and raises the soft limit to the hard one where that is higher, so
// that the game has the time to save before the kernel's SIGKILL. A copy the
// program starts gets the default action back with its new image.
void WatchCpuLimit();

// True once SIGXCPU came; the game then ends.
bool CpuLimitReached();

// The reason the game cannot go on once CpuLimitReached, for the terminal and
// the log: "the program's own CPU-time limit (ulimit -St, 1 s) is reached", the
// soft limit WatchCpuLimit found (none named when there was none, as for a
// signal another program sent).
std::string CpuLimitText();

// The reason for memory the system refused: "out of memory: the program's
// own address-space limit (ulimit -v, 100000 kB) is reached", or its data
// limit (`ulimit -d`), or "out of memory" alone where no limit is set.
std::string MemoryRefusalText();

// A tally of the refused allocations the stand-ins answer with an
// out-of-memory result instead of the exception (a surface whose pixels the
// system refused comes back as DDERR_OUTOFMEMORY): one who sees only the
// result can ask whether memory was refused meanwhile. Process-wide, for
// every thread.
void NoteMemoryRefused();
unsigned MemoryRefusals();

} // namespace compat

namespace compat::test
{
// Forgets a SIGXCPU taken, as at the program's start.
void ForgetCpuLimit();

// Holds the end's reserve as FitAllocatorToLimits does under an
// address-space limit (which the sanitized test tree cannot run under), and
// tells whether one is held.
void HoldEndReserve();
bool HoldsEndReserve();

// Has MemoryRefusalText read these soft limits in kilobytes (0: none) instead
// of the real ones, which the sanitized test tree cannot run under; a
// negative address-space value goes back to the real limits.
void SetMemoryLimits(int64_t addressSpaceKilobytes, int64_t dataKilobytes);
} // namespace compat::test
