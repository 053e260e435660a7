// The program's own CPU-time limit as the kernel enforces it: past the soft
// limit SIGXCPU comes, which the program takes as its limit reached instead
// of dying of it, with time left to save up to the hard limit.
#include "compat/system/processlimits.h"

#include <sys/resource.h>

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
    EXPECT_EQ(text, "reached; the program's own CPU-time limit (ulimit -t, 1 s) is reached; soft 30");
}

} // namespace
