// The program's own CPU-time limit as the kernel enforces it: past the soft
// limit SIGXCPU comes, which the program takes as its limit reached instead
// of dying of it, with time left to save up to the hard limit.
#include "compat/system/processlimits.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "tests/compat/forkedrun.h"

namespace
{

// CPU time this process has spent, in seconds.
double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A fork under a soft CPU-time limit of 1 s and a hard one of 30 s computes
// past the soft limit: it is not killed, notes the limit reached, says the
// soft limit it was started under (not the one the kernel moves on with each
// signal), and has its soft limit raised to the hard one for the save.
TEST(ProcessLimits, TheSoftCpuTimeLimitIsNotedNotFatal)
{
    std::string text;
    const bool ran = forkedrun::RunForked(
        []
        {
            struct rlimit limit
            {
                1, 30
            };
            if (setrlimit(RLIMIT_CPU, &limit) != 0)
                return std::string("cannot set the limit");
            compat::test::ForgetCpuLimit();
            compat::WatchCpuLimit();
            const double start = CpuSeconds();
            // Past the soft limit, and past a second signal a second later.
            volatile unsigned long spin = 0;
            while (CpuSeconds() - start < 3.5)
                spin = spin + 1;
            getrlimit(RLIMIT_CPU, &limit);
            return std::string(compat::CpuLimitReached() ? "reached" : "not reached") + "; " +
                   compat::CpuLimitText() + "; soft " + std::to_string(limit.rlim_cur);
        },
        text, 120);
    ASSERT_TRUE(ran) << text;
    EXPECT_EQ(text, "reached; the program's own CPU-time limit (ulimit -St, 1 s) is reached; soft 30");
}

// Starts the allocator's test program under an address-space limit of
// `kilobytes`, with `what` to do; what it printed, or why it did not run to
// its end.
std::string RunLimitsHost(const char* what, rlim_t kilobytes)
{
    int ends[2];
    if (pipe(ends) != 0)
        return "no pipe";
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(ends[1], 1);
        close(ends[0]);
        close(ends[1]);
        const rlimit space{kilobytes << 10, kilobytes << 10};
        if (setrlimit(RLIMIT_AS, &space) != 0)
            _exit(125);
        execl(QM_LIMITS_HOST, QM_LIMITS_HOST, what, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(ends[0], buffer, sizeof buffer)) != 0)
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    close(ends[0]);
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return text + "(ended with status " + std::to_string(status) + ")";
    return text;
}

} // namespace

// Under an address-space limit every thread allocates from the one arena:
// four worker threads holding memory at once would otherwise reserve 64 MB of
// address space each for arenas of their own, which the limit leaves here.
TEST(ProcessLimits, UnderAnAddressSpaceLimitThreadsKeepToOneArena)
{
    EXPECT_EQ(RunLimitsHost("arenas", 1024 * 1024), "arenas 1\n");
}

// Once the limit is reached the end still has memory: what was held back at
// the start is given back (twice, which frees it once), and the end's words,
// save and shutdown can be had.
TEST(ProcessLimits, AtTheLimitTheEndHasMemoryToTellTheRefusal)
{
    EXPECT_EQ(RunLimitsHost("end", 65536),
              "out of memory: the program's own address-space limit (ulimit -v, 65536 kB) is reached\n");
}

// The end gives the reserve back at each refusal it meets (its scene's save,
// then its shutdown): the second time frees nothing, which the sanitizers
// would see as a block freed twice, and holds nothing anew.
TEST(ProcessLimits, TheEndsReserveGivenBackTwiceIsFreedOnce)
{
    compat::test::HoldEndReserve();
    ASSERT_TRUE(compat::test::HoldsEndReserve());
    compat::ReleaseEndReserve();
    EXPECT_FALSE(compat::test::HoldsEndReserve());
    compat::ReleaseEndReserve();
    EXPECT_FALSE(compat::test::HoldsEndReserve());
}
