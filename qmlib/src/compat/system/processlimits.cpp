#include "compat/system/processlimits.h"

#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace compat
{
namespace
{

std::atomic<bool> gCpuLimitReached{false};
// The soft limit in seconds the program was started under, -1 for none: the
// kernel moves the soft limit a second on with each SIGXCPU it sends.
std::atomic<int64_t> gCpuLimitSeconds{-1};

std::atomic<unsigned> gMemoryRefusals{0};

// Held back from the start under an address-space limit, for the end: by the
// time a refusal ends the game the limit is reached, and the end's own words,
// the save and the shutdown need memory too. Address space only: its pages
// are never touched.
constexpr size_t kEndReserve = size_t{4} << 20;
std::atomic<void*> gEndReserve{nullptr};

std::atomic<int64_t> gTestAddressSpace{-1};
std::atomic<int64_t> gTestData{0};

void HoldReserve()
{
    if (!gEndReserve.load())
        gEndReserve.store(std::malloc(kEndReserve));
}

// Async-signal-safe: atomics and two system calls.
void OnCpuLimit(int)
{
    const int saved = errno;
    if (!gCpuLimitReached.load())
    {
        struct rlimit limit;
        if (getrlimit(RLIMIT_CPU, &limit) == 0 && limit.rlim_cur < limit.rlim_max)
        {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_CPU, &limit);
        }
        gCpuLimitReached.store(true);
    }
    errno = saved;
}

// A soft limit in kilobytes; 0 when there is none.
int64_t SoftKilobytes(int resource)
{
    struct rlimit limit;
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return static_cast<int64_t>(limit.rlim_cur / 1024);
}

} // namespace

void FitAllocatorToLimits()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    {
        mallopt(M_ARENA_MAX, 1);
        HoldReserve();
    }
}

void ReleaseEndReserve()
{
    std::free(gEndReserve.exchange(nullptr));
}

void WatchCpuLimit()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_CPU, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        gCpuLimitSeconds.store(static_cast<int64_t>(limit.rlim_cur));
    struct sigaction action
    {
    };
    action.sa_handler = OnCpuLimit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGXCPU, &action, nullptr);
}

bool CpuLimitReached()
{
    return gCpuLimitReached.load();
}

std::string CpuLimitText()
{
    const int64_t seconds = gCpuLimitSeconds.load();
    if (seconds < 0)
        return "the program's own CPU-time limit is reached";
    // SIGXCPU comes only past a soft limit below the hard one; at the hard
    // limit the kernel kills the program, which can say nothing. So the
    // limit is named as the soft one is set: `ulimit -t` sets the hard one
    // too.
    return "the program's own CPU-time limit (ulimit -St, " + std::to_string(seconds) + " s) is reached";
}

std::string MemoryRefusalText()
{
    int64_t addressSpace = gTestAddressSpace.load();
    int64_t data = gTestData.load();
    if (addressSpace < 0)
    {
        addressSpace = SoftKilobytes(RLIMIT_AS);
        data = SoftKilobytes(RLIMIT_DATA);
    }
    if (addressSpace > 0)
        return "out of memory: the program's own address-space limit (ulimit -v, " +
               std::to_string(addressSpace) + " kB) is reached";
    if (data > 0)
        return "out of memory: the program's own data limit (ulimit -d, " + std::to_string(data) +
               " kB) is reached";
    return "out of memory";
}

void NoteMemoryRefused()
{
    gMemoryRefusals.fetch_add(1, std::memory_order_relaxed);
}

unsigned MemoryRefusals()
{
    return gMemoryRefusals.load(std::memory_order_relaxed);
}

} // namespace compat

namespace compat::test
{

void ForgetCpuLimit()
{
    gCpuLimitReached.store(false);
}

void HoldEndReserve()
{
    HoldReserve();
}

bool HoldsEndReserve()
{
    return gEndReserve.load() != nullptr;
}

void SetMemoryLimits(int64_t addressSpaceKilobytes, int64_t dataKilobytes)
{
    gTestAddressSpace.store(addressSpaceKilobytes);
    gTestData.store(dataKilobytes);
}

} // namespace compat::test
