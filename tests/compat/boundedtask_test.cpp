// A bounded task runs in a child of a copy of the test program, which serves
// the bodies below from a constructor as a program's own part would.
#include "compat/system/boundedtask.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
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

// Puts its process id in the output, kills the copy that forked it, then waits:
// the task goes with the copy.
int KillServerBody(const unsigned char*, size_t, unsigned char* output, size_t outputSize)
{
    const pid_t self = getpid();
    if (outputSize >= sizeof self)
        std::memcpy(output, &self, sizeof self);
    kill(getppid(), SIGKILL);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

__attribute__((constructor(102))) void ServeTestTasks(int argc, char** argv, char**)
{
    ServeBoundedTask(argc, argv, "reverse", ReverseBody);
    ServeBoundedTask(argc, argv, "spin", SpinBody);
    ServeBoundedTask(argc, argv, "sleep", SleepBody);
    ServeBoundedTask(argc, argv, "allocate", AllocateBody);
    ServeBoundedTask(argc, argv, "crash", CrashBody);
    ServeBoundedTask(argc, argv, "killserver", KillServerBody);
}

constexpr BoundedTaskLimits kLimits{500, uint64_t{64} << 20, 10000};
// The same memory bound with CPU time to spare: touching megabytes on a busy
// machine may take a good part of a second of CPU, and these cases are about
// the memory.
constexpr BoundedTaskLimits kMemoryLimits{10000, uint64_t{64} << 20, 20000};

// Runs the reversing task once: true when the output came back right.
bool Reverses()
{
    SharedBlock input, output;
    if (!input.Create(3) || !output.Create(3))
        return false;
    std::memcpy(input.Data(), "xyz", 3);
    const BoundedTaskResult result = RunBoundedTask("reverse", input, output, kLimits);
    return result.end == BoundedTaskEnd::kExited && result.status == 0 &&
           std::memcmp(output.Data(), "zyx", 3) == 0;
}

// Waits up to five seconds for a child of this process to end, leaving it to
// be reaped; false when it still runs.
bool EndsWithin5s(int pid)
{
    for (int i = 0; i < 500; ++i)
    {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// True when a process not this one's child ends within five seconds (or has
// ended, and waits to be reaped by whoever took it).
bool OtherEndsWithin5s(int pid)
{
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    for (int i = 0; i < 500; ++i)
    {
        std::FILE* file = std::fopen(stat.c_str(), "r");
        if (!file)
            return true;
        char state = 0;
        const bool read = std::fscanf(file, "%*d (%*[^)]) %c", &state) == 1;
        std::fclose(file);
        if (read && (state == 'Z' || state == 'X'))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// True when the process is neither running nor left unreaped.
bool Gone(int pid)
{
    return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD && kill(pid, 0) != 0;
}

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
    BoundedTaskResult within = RunBoundedTask("allocate", input, output, kMemoryLimits);
    EXPECT_EQ(within.end, BoundedTaskEnd::kExited);
    EXPECT_EQ(within.status, 0);
    input.Data()[0] = 128;
    BoundedTaskResult past = RunBoundedTask("allocate", input, output, kMemoryLimits);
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

// Tasks in a row are served by one copy, each task in a child of its own.
TEST(BoundedTaskServer, ServesManyTasksInARow)
{
    ASSERT_TRUE(Reverses());
    const int server = test::BoundedTaskServer("reverse");
    ASSERT_GT(server, 0);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(Reverses()) << i;
    EXPECT_EQ(test::BoundedTaskServer("reverse"), server);
}

// A task that ends by a bound or a crash leaves the copy serving the next.
TEST(BoundedTaskServer, TaskEndingByABoundKeepsTheServer)
{
    struct Case
    {
        const char* task;
        unsigned char megabytes;
        BoundedTaskLimits limits;
        BoundedTaskEnd end;
    } cases[] = {
        {"spin", 0, kLimits, BoundedTaskEnd::kCpuLimit},
        {"sleep", 0, {500, uint64_t{64} << 20, 300}, BoundedTaskEnd::kTimedOut},
        {"allocate", 128, kMemoryLimits, BoundedTaskEnd::kExited},
        {"crash", 0, kLimits, BoundedTaskEnd::kSignalled},
    };
    for (const Case& c : cases)
    {
        SharedBlock input, output;
        ASSERT_TRUE(input.Create(1));
        ASSERT_TRUE(output.Create(1));
        input.Data()[0] = c.megabytes;
        EXPECT_EQ(RunBoundedTask(c.task, input, output, c.limits).end, c.end) << c.task;
        const int server = test::BoundedTaskServer(c.task);
        ASSERT_GT(server, 0) << c.task;
        EXPECT_EQ(RunBoundedTask(c.task, input, output, c.limits).end, c.end) << c.task;
        EXPECT_EQ(test::BoundedTaskServer(c.task), server) << c.task;
    }
}

// A copy killed between tasks is replaced at the next task, and reaped.
TEST(BoundedTaskServer, KilledServerIsReplaced)
{
    ASSERT_TRUE(Reverses());
    const int killed = test::BoundedTaskServer("reverse");
    ASSERT_GT(killed, 0);
    ASSERT_EQ(kill(killed, SIGKILL), 0);
    ASSERT_TRUE(EndsWithin5s(killed));
    EXPECT_TRUE(Reverses());
    const int server = test::BoundedTaskServer("reverse");
    EXPECT_GT(server, 0);
    EXPECT_NE(server, killed);
    EXPECT_TRUE(Gone(killed));
}

// A copy that ends while its task runs costs that task, refused as a crash,
// and the task's child ends with it; the next task has a new copy.
TEST(BoundedTaskServer, ServerEndingMidTaskRefusesTheTask)
{
    SharedBlock input, output;
    ASSERT_TRUE(input.Create(1));
    ASSERT_TRUE(output.Create(sizeof(pid_t)));
    const auto start = std::chrono::steady_clock::now();
    const BoundedTaskResult result = RunBoundedTask("killserver", input, output, kLimits);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(result.end, BoundedTaskEnd::kSignalled);
    EXPECT_EQ(result.how, "signal 9, Killed");
    EXPECT_EQ(test::BoundedTaskServer("killserver"), 0);
    pid_t child = 0;
    std::memcpy(&child, output.Data(), sizeof child);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(OtherEndsWithin5s(child));
    EXPECT_TRUE(Reverses());
}

// The copy ends by itself when its caller's end of the connection closes, as
// it does when the calling process ends however it ends.
TEST(BoundedTaskServer, ServerEndsWhenItsConnectionCloses)
{
    ASSERT_TRUE(Reverses());
    const int server = test::DropBoundedTaskServer("reverse");
    ASSERT_GT(server, 0);
    EXPECT_EQ(test::BoundedTaskServer("reverse"), 0);
    const bool ended = EndsWithin5s(server);
    if (!ended)
        kill(server, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(server, &status, 0), server);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(Reverses());
}

// A thread's copy ends and is reaped when the thread ends.
TEST(BoundedTaskServer, ThreadsServerEndsWithTheThread)
{
    int server = 0;
    bool reversed = false;
    std::thread thread(
        [&]
        {
            reversed = Reverses();
            server = test::BoundedTaskServer("reverse");
        });
    thread.join();
    EXPECT_TRUE(reversed);
    ASSERT_GT(server, 0);
    EXPECT_NE(server, test::BoundedTaskServer("reverse"));
    EXPECT_TRUE(Gone(server));
}
