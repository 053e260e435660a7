// A bounded task runs in a copy of the test program, which serves the bodies
// below from a constructor as a program's own part would.
#include "compat/system/boundedtask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

using namespace compat;

namespace
{

// Copies the input to the output, byte by byte reversed.
int ReverseBody(const unsigned char* input, size_t inputSize, unsigned char* output, size_t outputSize)
{
    if (outputSize < inputSize)
        return 2;
    for (size_t i = 0; i < inputSize; ++i)
        output[i] = input[inputSize - 1 - i];
    return 0;
}

// Computes for ever.
int SpinBody(const unsigned char*, size_t, unsigned char* output, size_t)
{
    volatile unsigned char* counter = output;
    for (;;)
        counter[0] = static_cast<unsigned char>(counter[0] + 1);
}

// Waits for ever without computing.
int SleepBody(const unsigned char*, size_t, unsigned char*, size_t)
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Asks for as many megabytes as the first input byte says, touching them:
// exit status 0 when they were had, 3 when the allocation failed.
int AllocateBody(const unsigned char* input, size_t, unsigned char* output, size_t)
{
    const size_t bytes = static_cast<size_t>(input[0]) << 20;
    void* block = std::malloc(bytes);
    if (!block)
        return 3;
    std::memset(block, 1, bytes);
    output[0] = static_cast<const unsigned char*>(block)[bytes - 1];
    std::free(block);
    return 0;
}

int CrashBody(const unsigned char*, size_t, unsigned char*, size_t)
{
    std::raise(SIGSEGV);
    return 0;
}

__attribute__((constructor(102))) void ServeTestTasks(int argc, char** argv, char**)
{
    ServeBoundedTask(argc, argv, "reverse", ReverseBody);
    ServeBoundedTask(argc, argv, "spin", SpinBody);
    ServeBoundedTask(argc, argv, "sleep", SleepBody);
    ServeBoundedTask(argc, argv, "allocate", AllocateBody);
    ServeBoundedTask(argc, argv, "crash", CrashBody);
}

constexpr BoundedTaskLimits kLimits{500, uint64_t{64} << 20, 10000};

} // namespace

TEST(BoundedTask, InputGoesInAndOutputComesBack)
{
    SharedBlock input, output;
    ASSERT_TRUE(input.Create(5));
    ASSERT_TRUE(output.Create(8));
    std::memcpy(input.Data(), "abcde", 5);
    const BoundedTaskResult result = RunBoundedTask("reverse", input, output, kLimits);
    ASSERT_EQ(result.end, BoundedTaskEnd::kExited) << result.how;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(std::memcmp(output.Data(), "edcba\0\0\0", 8), 0);
}

// The copy's peak memory is its own, not the caller's, whose memory it shared
// until it started.
TEST(BoundedTask, PeakMemoryIsTheCopysOwn)
{
    std::vector<char> held(size_t{256} << 20, 1);
    SharedBlock input, output;
    ASSERT_TRUE(input.Create(5));
    ASSERT_TRUE(output.Create(8));
    const BoundedTaskResult result = RunBoundedTask("reverse", input, output, kLimits);
    ASSERT_EQ(result.end, BoundedTaskEnd::kExited) << result.how;
    EXPECT_GT(result.peakKilobytes, 0);
    EXPECT_LT(result.peakKilobytes, 128 * 1024) << held[held.size() - 1];
}

// Each bound ends the copy its own way; the caller waits no longer than the
// wall-clock time for a copy that sleeps.
TEST(BoundedTask, EachBoundEndsTheCopy)
{
    SharedBlock input, output;
    ASSERT_TRUE(input.Create(1));
    ASSERT_TRUE(output.Create(1));

    BoundedTaskResult spun = RunBoundedTask("spin", input, output, kLimits);
    EXPECT_EQ(spun.end, BoundedTaskEnd::kCpuLimit);
    EXPECT_GE(spun.cpuSeconds, 0.45);
    EXPECT_LT(spun.cpuSeconds, 3.0);

    const auto start = std::chrono::steady_clock::now();
    BoundedTaskResult slept = RunBoundedTask("sleep", input, output, {500, uint64_t{64} << 20, 300});
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(slept.end, BoundedTaskEnd::kTimedOut);
    EXPECT_LT(waited, std::chrono::seconds(5));

    // 32 MB within a bound of 64, 128 past it: the allocation fails.
    input.Data()[0] = 32;
    BoundedTaskResult within = RunBoundedTask("allocate", input, output, kLimits);
    EXPECT_EQ(within.end, BoundedTaskEnd::kExited);
    EXPECT_EQ(within.status, 0);
    input.Data()[0] = 128;
    BoundedTaskResult past = RunBoundedTask("allocate", input, output, kLimits);
    EXPECT_EQ(past.end, BoundedTaskEnd::kExited);
    EXPECT_EQ(past.status, 3);

    BoundedTaskResult crashed = RunBoundedTask("crash", input, output, kLimits);
    EXPECT_EQ(crashed.end, BoundedTaskEnd::kSignalled);
    EXPECT_EQ(crashed.how, "signal 11, Segmentation fault");
}

TEST(BoundedTask, NoSharedMemoryNoCopy)
{
    SharedBlock input, output;
    ASSERT_TRUE(output.Create(1));
    const BoundedTaskResult result = RunBoundedTask("reverse", input, output, kLimits);
    EXPECT_EQ(result.end, BoundedTaskEnd::kNotStarted);
    EXPECT_FALSE(input.Create(0));
}
