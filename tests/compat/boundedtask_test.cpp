// A bounded task runs in a child of a copy of the test program, which serves
// the bodies below from a constructor as a program's own part would.
#include "compat/system/boundedtask.h"
#include "tests/compat/forkedrun.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

// Waits for ever without computing, its process id and its copy's in the
// output when there is room.
int SleepBody(const unsigned char*, size_t, unsigned char* output, size_t outputSize)
{
    const pid_t ids[2] = {getpid(), getppid()};
    if (outputSize >= sizeof ids)
        std::memcpy(output, ids, sizeof ids);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Waits for ever as the sleeping task does when the first input byte is 1;
// else ends at once.
int SleepIfAskedBody(const unsigned char* input, size_t inputSize, unsigned char* output, size_t outputSize)
{
    if (inputSize >= 1 && input[0] == 1)
        return SleepBody(input, inputSize, output, outputSize);
    return 0;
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

// The limits it runs under as three numbers: its soft and hard core file size
// and whether it is dumpable.
int CoreStateBody(const unsigned char*, size_t, unsigned char* output, size_t outputSize)
{
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    const uint64_t state[3] = {core.rlim_cur, core.rlim_max, static_cast<uint64_t>(prctl(PR_GET_DUMPABLE))};
    if (outputSize < sizeof state)
        return 2;
    std::memcpy(output, state, sizeof state);
    return 0;
}

// Whether the file-size signal is ignored where the task runs: 1 or 0 in the
// first output byte.
int FileSizeSignalBody(const unsigned char*, size_t, unsigned char* output, size_t)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    sigaction(SIGXFSZ, nullptr, &action);
    output[0] = action.sa_handler == SIG_IGN ? 1 : 0;
    return 0;
}

// Computes until its process has spent as many milliseconds of CPU as the
// first four input bytes say, then raises the signal of the fifth: a kill
// that comes before the bound as the kernel's CPU limit may, its count of
// ticks running ahead of the precise one.
int SpinThenSignalBody(const unsigned char* input, size_t inputSize, unsigned char*, size_t)
{
    uint32_t milliseconds = 0;
    if (inputSize < sizeof milliseconds + 1)
        return 2;
    std::memcpy(&milliseconds, input, sizeof milliseconds);
    for (;;)
    {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        if (now.tv_sec * 1000 + now.tv_nsec / 1000000 >= static_cast<long>(milliseconds))
            break;
    }
    std::raise(input[sizeof milliseconds]);
    return 0;
}

// Computes for ever with the CPU signals held back, so that only the kernel's
// hard CPU limit (SIGKILL) ends it.
int SpinUnsignalledBody(const unsigned char* input, size_t inputSize, unsigned char* output,
                        size_t outputSize)
{
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGXCPU);
    sigaddset(&held, SIGPROF);
    sigprocmask(SIG_BLOCK, &held, nullptr);
    return SpinBody(input, inputSize, output, outputSize);
}

// Uses a megabyte of its stack, touching every page of it: 0 once done.
int DeepStackBody(const unsigned char*, size_t, unsigned char* output, size_t)
{
    volatile unsigned char block[1 << 20];
    for (size_t i = 0; i < sizeof block; i += 1024)
        block[i] = static_cast<unsigned char>(i >> 10);
    output[0] = block[sizeof block - 1024];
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
    ServeBoundedTask(argc, argv, "sleepifasked", SleepIfAskedBody);
    ServeBoundedTask(argc, argv, "allocate", AllocateBody);
    ServeBoundedTask(argc, argv, "crash", CrashBody);
    ServeBoundedTask(argc, argv, "killserver", KillServerBody);
    ServeBoundedTask(argc, argv, "corestate", CoreStateBody);
    ServeBoundedTask(argc, argv, "filesizesignal", FileSizeSignalBody);
    ServeBoundedTask(argc, argv, "spinthensignal", SpinThenSignalBody);
    ServeBoundedTask(argc, argv, "spinunsignalled", SpinUnsignalledBody);
    ServeBoundedTask(argc, argv, "deepstack", DeepStackBody);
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

// A task's child killed outright once it has spent most of its CPU bound was
// killed by the kernel's CPU limit, which counts in ticks and may reach its
// hard limit before the precise count reaches the bound: it ended at the CPU
// bound. Killed well short of the bound, it crashed; SIGXCPU is the CPU limit
// whenever it comes, and no other signal is.
TEST(BoundedTask, KillNearTheCpuBoundIsTheCpuLimit)
{
    struct Case
    {
        uint32_t milliseconds;
        int signal;
        BoundedTaskEnd end;
        const char* how;
    } cases[] = {
        {900, SIGKILL, BoundedTaskEnd::kCpuLimit, ""},
        {400, SIGKILL, BoundedTaskEnd::kSignalled, "signal 9, Killed"},
        {0, SIGKILL, BoundedTaskEnd::kSignalled, "signal 9, Killed"},
        {0, SIGXCPU, BoundedTaskEnd::kCpuLimit, ""},
        {900, SIGSEGV, BoundedTaskEnd::kSignalled, "signal 11, Segmentation fault"},
    };
    SharedBlock input, output;
    ASSERT_TRUE(input.Create(5));
    ASSERT_TRUE(output.Create(1));
    for (const Case& c : cases)
    {
        std::memcpy(input.Data(), &c.milliseconds, sizeof c.milliseconds);
        input.Data()[sizeof c.milliseconds] = static_cast<unsigned char>(c.signal);
        const BoundedTaskResult result =
            RunBoundedTask("spinthensignal", input, output, {1000, uint64_t{64} << 20, 20000});
        const std::string name =
            "signal " + std::to_string(c.signal) + " at " + std::to_string(c.milliseconds);
        EXPECT_EQ(result.end, c.end) << name << ": " << result.how << ", " << result.cpuSeconds << " s";
        EXPECT_EQ(result.how, c.how) << name;
    }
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

namespace
{

// The process ids a sleeping task puts in its output, its own and its copy's,
// as the task writes them from its process; waits up to ten seconds for them.
bool SleepersIds(const SharedBlock& output, pid_t ids[2])
{
    for (int i = 0; i < 1000; ++i)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const volatile unsigned char* bytes = output.Data();
        unsigned char copy[2 * sizeof(pid_t)];
        for (size_t b = 0; b < sizeof copy; ++b)
            copy[b] = bytes[b];
        std::memcpy(ids, copy, sizeof copy);
        if (ids[0] > 0 && ids[1] > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A result as one line of text, for a fork to hand back: how it ended, its
// status, whether the program's limit set its CPU bound, that bound and the
// CPU seconds spent.
std::string CpuLine(const BoundedTaskResult& result)
{
    char line[128];
    std::snprintf(line, sizeof line, "%d %d %d %d %.3f\n", static_cast<int>(result.end), result.status,
                  result.cpuByProgramLimit ? 1 : 0, result.bounds.cpuMilliseconds, result.cpuSeconds);
    return line;
}

struct CpuOutcome
{
    int end = -1, status = -1, byProgram = -1, bound = -1;
    double cpuSeconds = -1;
};

std::vector<CpuOutcome> ParseCpuLines(const std::string& text)
{
    std::vector<CpuOutcome> out;
    size_t at = 0;
    while (at < text.size())
    {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        CpuOutcome o;
        if (std::sscanf(line.c_str(), "%d %d %d %d %lf", &o.end, &o.status, &o.byProgram, &o.bound,
                        &o.cpuSeconds) == 5)
            out.push_back(o);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

} // namespace

// Where the program's own memory limit leaves less than a task's bound asks,
// what it leaves is the bound, and the result says so; where it leaves more,
// the bound asked holds. The sanitized test tree cannot run under a real
// RLIMIT_AS: the test hook stands for what the program's limit leaves.
TEST(BoundedTaskProgramLimits, MemoryBoundIsTheSmallerOfAskedAndWhatTheProgramLeaves)
{
    constexpr uint64_t kMB = uint64_t{1} << 20;
    struct Case
    {
        uint64_t asked;
        uint64_t left; // 0: no limit of the program's
        unsigned char megabytes;
        int status; // 0: had, 3: the allocation failed
        uint64_t bound;
        bool byProgram;
    } cases[] = {
        {256 * kMB, 0, 128, 0, 256 * kMB, false},        {256 * kMB, 64 * kMB, 32, 0, 64 * kMB, true},
        {256 * kMB, 64 * kMB, 128, 3, 64 * kMB, true},   {64 * kMB, 1024 * kMB, 32, 0, 64 * kMB, false},
        {64 * kMB, 1024 * kMB, 128, 3, 64 * kMB, false},
    };
    SharedBlock input, output;
    ASSERT_TRUE(input.Create(1));
    ASSERT_TRUE(output.Create(1));
    for (const Case& c : cases)
    {
        test::SetBoundedTaskMemoryLeft(c.left);
        input.Data()[0] = c.megabytes;
        const BoundedTaskResult result = RunBoundedTask("allocate", input, output, {10000, c.asked, 20000});
        const std::string name = std::to_string(c.megabytes) + " MB asked " + std::to_string(c.asked / kMB) +
                                 " left " + std::to_string(c.left / kMB);
        EXPECT_EQ(result.end, BoundedTaskEnd::kExited) << name << ": " << result.how;
        EXPECT_EQ(result.status, c.status) << name;
        EXPECT_EQ(result.bounds.memoryBytes, c.bound) << name;
        EXPECT_EQ(result.memoryByProgramLimit, c.byProgram) << name;
        EXPECT_FALSE(result.cpuByProgramLimit) << name;
    }
    test::SetBoundedTaskMemoryLeft(0);
}

// A program under a CPU limit of its own (`ulimit -t 2`, soft and hard, as an
// unprivileged user) has its tasks run: one whose bound asks more than the
// limit is held to what the limit allows, never raising it, and one that
// passes it ends at it as at its bound; a bound within the limit holds.
TEST(BoundedTaskProgramLimits, CpuBoundIsTheSmallerOfAskedAndTheProgramsOwnLimit)
{
    std::string text;
    const bool ran = forkedrun::RunForked(
        []
        {
            rlimit cpu{2, 2};
            if (setrlimit(RLIMIT_CPU, &cpu) != 0)
                return std::string("the limit cannot be set");
            SharedBlock input, output;
            if (!input.Create(3) || !output.Create(3))
                return std::string("no shared memory");
            std::memcpy(input.Data(), "xyz", 3);
            std::string lines = CpuLine(RunBoundedTask("reverse", input, output, {200000, 64 << 20, 10000}));
            lines += std::memcmp(output.Data(), "zyx", 3) == 0 ? "" : "reversed wrong\n";
            lines += CpuLine(RunBoundedTask("spin", input, output, {10000, 64 << 20, 40000}));
            lines += CpuLine(RunBoundedTask("spin", input, output, {500, 64 << 20, 10000}));
            return lines;
        },
        text);
    ASSERT_TRUE(ran) << text;
    const std::vector<CpuOutcome> outcomes = ParseCpuLines(text);
    ASSERT_EQ(outcomes.size(), 3u) << text;
    const CpuOutcome& quick = outcomes[0];
    EXPECT_EQ(quick.end, static_cast<int>(BoundedTaskEnd::kExited)) << text;
    EXPECT_EQ(quick.status, 0) << text;
    EXPECT_EQ(quick.byProgram, 1) << text;
    EXPECT_GT(quick.bound, 1000) << text;
    EXPECT_LE(quick.bound, 2000) << text;
    const CpuOutcome& spun = outcomes[1];
    EXPECT_EQ(spun.end, static_cast<int>(BoundedTaskEnd::kCpuLimit)) << text;
    EXPECT_EQ(spun.byProgram, 1) << text;
    EXPECT_GT(spun.bound, 1000) << text;
    EXPECT_LE(spun.bound, 2000) << text;
    EXPECT_GE(spun.cpuSeconds * 1000, spun.bound * 0.95) << text;
    EXPECT_LT(spun.cpuSeconds, 4.0) << text;
    const CpuOutcome& within = outcomes[2];
    EXPECT_EQ(within.end, static_cast<int>(BoundedTaskEnd::kCpuLimit)) << text;
    EXPECT_EQ(within.byProgram, 0) << text;
    EXPECT_EQ(within.bound, 500) << text;
    EXPECT_GE(within.cpuSeconds, 0.45) << text;
    EXPECT_LT(within.cpuSeconds, 2.0) << text;
}

// A task that holds back the CPU signals under the program's own CPU limit
// (`ulimit -t 2`, soft and hard, as an unprivileged user) is killed by the
// kernel at that limit (SIGKILL): it ended at the CPU bound the limit set,
// not by a crash.
TEST(BoundedTaskProgramLimits, KernelKillAtTheHardCpuLimitIsTheCpuLimit)
{
    std::string text;
    const bool ran = forkedrun::RunForked(
        []
        {
            rlimit cpu{2, 2};
            if (setrlimit(RLIMIT_CPU, &cpu) != 0)
                return std::string("the limit cannot be set");
            SharedBlock input, output;
            if (!input.Create(1) || !output.Create(1))
                return std::string("no shared memory");
            const BoundedTaskResult result =
                RunBoundedTask("spinunsignalled", input, output, {10000, 64 << 20, 40000});
            return CpuLine(result) + result.how;
        },
        text);
    ASSERT_TRUE(ran) << text;
    const std::vector<CpuOutcome> outcomes = ParseCpuLines(text);
    ASSERT_EQ(outcomes.size(), 1u) << text;
    EXPECT_EQ(outcomes[0].end, static_cast<int>(BoundedTaskEnd::kCpuLimit)) << text;
    EXPECT_EQ(outcomes[0].byProgram, 1) << text;
    EXPECT_GT(outcomes[0].bound, 1000) << text;
    EXPECT_LT(outcomes[0].bound, 2000) << text;
    // Past the bound, ended by the kernel's limit and not the timer.
    EXPECT_GT(outcomes[0].cpuSeconds * 1000, outcomes[0].bound) << text;
    EXPECT_LT(outcomes[0].cpuSeconds, 3.0) << text;
}

// A task's body has a stack of its own, as large as a program's where no
// limit makes it smaller: under a program's own stack limit of 256 KB
// (`ulimit -s 256`, soft and hard, as an unprivileged user), which its copies
// are started under too, a body that uses a megabyte of stack runs to its
// end, and one that computes for ever still ends at its CPU bound.
TEST(BoundedTaskProgramLimits, BodyHasAStackOfItsOwnUnderTheProgramsStackLimit)
{
    std::string text;
    const bool ran = forkedrun::RunForked(
        []
        {
            rlimit stack{256 << 10, 256 << 10};
            if (setrlimit(RLIMIT_STACK, &stack) != 0)
                return std::string("the limit cannot be set");
            SharedBlock input, output;
            if (!input.Create(1) || !output.Create(1))
                return std::string("no shared memory");
            const BoundedTaskResult deep = RunBoundedTask("deepstack", input, output, kMemoryLimits);
            std::string lines = CpuLine(deep) + (deep.how.empty() ? "" : deep.how + "\n");
            lines += CpuLine(RunBoundedTask("spin", input, output, kLimits));
            return lines;
        },
        text);
    ASSERT_TRUE(ran) << text;
    const std::vector<CpuOutcome> outcomes = ParseCpuLines(text);
    ASSERT_EQ(outcomes.size(), 2u) << text;
    EXPECT_EQ(outcomes[0].end, static_cast<int>(BoundedTaskEnd::kExited)) << text;
    EXPECT_EQ(outcomes[0].status, 0) << text;
    EXPECT_EQ(outcomes[1].end, static_cast<int>(BoundedTaskEnd::kCpuLimit)) << text;
    EXPECT_GE(outcomes[1].cpuSeconds, 0.45) << text;
}

// The same under a real limit of address space (`ulimit -v`, soft and hard,
// as an unprivileged user) that leaves 128 MB beyond what the program holds
// (the sanitized program holds some 20 TB of reservations, a copy of it as
// much): a task whose bound asks 4 GB runs within what the limit leaves, its
// allocations failing past it.
TEST(BoundedTaskProgramLimits, MemoryBoundUnderARealAddressSpaceLimit)
{
    std::string text;
    const bool ran = forkedrun::RunForked(
        []
        {
            std::ifstream statm("/proc/self/statm");
            unsigned long long pages = 0;
            statm >> pages;
            const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{128} << 20);
            const rlimit space{limit, limit};
            if (pages == 0 || setrlimit(RLIMIT_AS, &space) != 0)
                return std::string("the limit cannot be set");
            SharedBlock input, output;
            if (!input.Create(1) || !output.Create(1))
                return std::string("no shared memory");
            std::string lines;
            for (unsigned char megabytes : {32, 200})
            {
                input.Data()[0] = megabytes;
                const BoundedTaskResult result =
                    RunBoundedTask("allocate", input, output, {10000, uint64_t{4} << 30, 20000});
                lines += std::to_string(static_cast<int>(result.end)) + " " + std::to_string(result.status) +
                         " " + std::to_string(result.memoryByProgramLimit ? 1 : 0) + " " +
                         std::to_string(result.bounds.memoryBytes >> 20) + "\n";
            }
            return lines;
        },
        text);
    ASSERT_TRUE(ran) << text;
    int end[2] = {-1, -1}, status[2] = {-1, -1}, byProgram[2] = {-1, -1};
    unsigned long long megabytes[2] = {0, 0};
    ASSERT_EQ(std::sscanf(text.c_str(), "%d %d %d %llu %d %d %d %llu", &end[0], &status[0], &byProgram[0],
                          &megabytes[0], &end[1], &status[1], &byProgram[1], &megabytes[1]),
              8)
        << text;
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(end[i], static_cast<int>(BoundedTaskEnd::kExited)) << text;
        EXPECT_EQ(byProgram[i], 1) << text;
        EXPECT_GE(megabytes[i], 64u) << text;
        EXPECT_LE(megabytes[i], 256u) << text;
    }
    EXPECT_EQ(status[0], 0) << "32 MB within the limit\n" << text;
    EXPECT_EQ(status[1], 3) << "200 MB past it\n" << text;
}

namespace
{

// Core files on for the copies started while it lives, as `ulimit -c
// unlimited` (its hard limit allowing) would have them, the address
// sanitizer of the test tree told to leave them on too.
class CoreFilesOn
{
public:
    CoreFilesOn()
    {
        getrlimit(RLIMIT_CORE, &mSaved);
        const rlimit on{mSaved.rlim_max, mSaved.rlim_max};
        setrlimit(RLIMIT_CORE, &on);
        const char* options = std::getenv("ASAN_OPTIONS");
        mHadOptions = options != nullptr;
        mOptions = options ? options : "";
        setenv("ASAN_OPTIONS",
               (mOptions.empty() ? std::string() : mOptions + ":").append("disable_coredump=0").c_str(), 1);
        test::EndBoundedTaskServers();
    }
    ~CoreFilesOn()
    {
        test::EndBoundedTaskServers();
        setrlimit(RLIMIT_CORE, &mSaved);
        if (mHadOptions)
            setenv("ASAN_OPTIONS", mOptions.c_str(), 1);
        else
            unsetenv("ASAN_OPTIONS");
    }
    uint64_t Limit() const { return mSaved.rlim_max; }

private:
    rlimit mSaved{};
    bool mHadOptions = false;
    std::string mOptions;
};

// The names in a folder that a core file would have ("core", "core.<pid>").
std::vector<std::string> CoreFiles(const std::string& folder)
{
    std::vector<std::string> found;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (const dirent* entry = readdir(dir))
            if (std::strncmp(entry->d_name, "core", 4) == 0)
                found.push_back(entry->d_name);
        closedir(dir);
    }
    return found;
}

void RemoveFiles(const std::string& folder, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        std::remove((folder + "/" + name).c_str());
}

// A program that is no copy of this one crashes in the current folder: true
// once it has ended.
bool ShellCrashes()
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        execl("/bin/sh", "sh", "-c", "kill -SEGV $$", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status);
}

} // namespace

// Neither a task's child nor the copy serving it leaves a core file, however
// it ends (a crash, its CPU bound, the copy killed by a signal that dumps
// core), even under `ulimit -c unlimited`: their core size limit is 0 and
// they are not dumpable. The files are looked for where this machine writes
// core files of a shell that crashes in the same folder.
TEST(BoundedTask, LeavesNoCoreFile)
{
    CoreFilesOn on;
    SharedBlock input, output;
    ASSERT_TRUE(input.Create(1));
    ASSERT_TRUE(output.Create(3 * sizeof(uint64_t)));
    const BoundedTaskResult state = RunBoundedTask("corestate", input, output, kLimits);
    ASSERT_EQ(state.end, BoundedTaskEnd::kExited) << state.how;
    ASSERT_EQ(state.status, 0);
    uint64_t values[3];
    std::memcpy(values, output.Data(), sizeof values);
    EXPECT_EQ(values[0], 0u) << "soft core size limit";
    EXPECT_EQ(values[1], 0u) << "hard core size limit";
    EXPECT_EQ(values[2], 0u) << "dumpable";

    std::string folder = ::testing::TempDir() + "qm-boundedtask-core-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    // The copies start again in the folder.
    test::EndBoundedTaskServers();
    const bool shellCrashed = ShellCrashes();
    const std::vector<std::string> shellCores = CoreFiles(folder);
    RemoveFiles(folder, shellCores);
    if (shellCores.empty())
    {
        EXPECT_EQ(chdir(before), 0);
        rmdir(folder.c_str());
        std::ifstream patternFile("/proc/sys/kernel/core_pattern");
        std::string pattern;
        std::getline(patternFile, pattern);
        GTEST_SKIP() << "no core file of a crashing shell here (crashed: " << shellCrashed
                     << ", core size limit " << on.Limit() << ", core_pattern \"" << pattern << "\")";
    }

    EXPECT_EQ(RunBoundedTask("crash", input, output, kLimits).end, BoundedTaskEnd::kSignalled);
    EXPECT_EQ(RunBoundedTask("spin", input, output, kLimits).end, BoundedTaskEnd::kCpuLimit);
    const int server = test::BoundedTaskServer("spin");
    ASSERT_GT(server, 0);
    ASSERT_EQ(kill(server, SIGABRT), 0);
    EXPECT_TRUE(EndsWithin5s(server));
    test::EndBoundedTaskServers();
    const std::vector<std::string> cores = CoreFiles(folder);
    RemoveFiles(folder, cores);
    EXPECT_EQ(chdir(before), 0);
    rmdir(folder.c_str());
    EXPECT_TRUE(cores.empty()) << cores.size() << " core files, the first " << cores.front();
}

// A copy that no longer answers (stopped while its task's child runs) is
// killed, not merely asked to end, once its task has had its wall-clock time
// and the copy its time to kill the child: its caller is refused the task as
// timed out and kept waiting no longer, and neither the copy nor the child is
// left.
TEST(BoundedTaskServer, StoppedServerIsKilledAfterTheWallTime)
{
    // The time the caller gives a copy to kill a task's child that outlived
    // the wall-clock time (kKillWaitMilliseconds).
    constexpr auto kKillWait = std::chrono::milliseconds(5000);
    constexpr int kWallMilliseconds = 2000;
    constexpr auto kWall = std::chrono::milliseconds(kWallMilliseconds);
    SharedBlock input, output;
    ASSERT_TRUE(input.Create(1));
    ASSERT_TRUE(output.Create(2 * sizeof(pid_t)));
    std::atomic<bool> done{false};
    BoundedTaskResult result;
    std::chrono::steady_clock::duration waited{};
    std::thread caller(
        [&]
        {
            const auto start = std::chrono::steady_clock::now();
            result = RunBoundedTask("sleep", input, output, {500, uint64_t{64} << 20, kWallMilliseconds});
            waited = std::chrono::steady_clock::now() - start;
            done = true;
        });
    pid_t ids[2] = {0, 0};
    const bool running = SleepersIds(output, ids);
    const bool stopped = running && !done && kill(ids[1], SIGSTOP) == 0;
    // Time to spare for a loaded machine: a caller kept waiting by a copy
    // that is not killed waits for ever.
    const auto deadline = std::chrono::steady_clock::now() + kWall + kKillWait + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool returned = done;
    if (!returned && ids[1] > 0)
        kill(ids[1], SIGKILL); // lets the caller go, to fail the test
    caller.join();
    ASSERT_TRUE(running) << "the task did not start";
    ASSERT_TRUE(stopped) << "the task ended before its copy could be stopped";
    ASSERT_TRUE(returned) << "the caller was kept waiting past the wall-clock time and the kill's";
    EXPECT_EQ(result.end, BoundedTaskEnd::kTimedOut) << result.how;
    EXPECT_GE(waited, kWall);
    EXPECT_TRUE(Gone(ids[1])) << "the copy is left";
    EXPECT_TRUE(OtherEndsWithin5s(ids[0])) << "the task's child is left";
    EXPECT_TRUE(Reverses());
}

// The same on a thread that lives on after its task: the copy that no longer
// answers is killed and reaped when its kill request gets no answer, not left
// for the thread's end to kill, and the thread's next task starts a new copy
// at once.
TEST(BoundedTaskServer, StoppedServerIsKilledAndReplacedOnTheSameThread)
{
    SharedBlock input, output;
    ASSERT_TRUE(input.Create(1));
    ASSERT_TRUE(output.Create(2 * sizeof(pid_t)));
    input.Data()[0] = 1;
    pid_t ids[2] = {0, 0};
    bool stopped = false;
    std::thread stopper([&] { stopped = SleepersIds(output, ids) && kill(ids[1], SIGSTOP) == 0; });
    const BoundedTaskResult result =
        RunBoundedTask("sleepifasked", input, output, {500, uint64_t{64} << 20, 2000});
    stopper.join();
    ASSERT_TRUE(stopped) << "the task did not start";
    EXPECT_EQ(result.end, BoundedTaskEnd::kTimedOut) << result.how;
    EXPECT_EQ(test::BoundedTaskServer("sleepifasked"), 0);
    EXPECT_TRUE(Gone(ids[1])) << "the stopped copy is left";
    EXPECT_TRUE(OtherEndsWithin5s(ids[0])) << "the task's child is left";

    input.Data()[0] = 0;
    const BoundedTaskResult next = RunBoundedTask("sleepifasked", input, output, kLimits);
    EXPECT_EQ(next.end, BoundedTaskEnd::kExited) << next.how;
    EXPECT_EQ(next.status, 0);
    const int server = test::BoundedTaskServer("sleepifasked");
    EXPECT_GT(server, 0);
    EXPECT_NE(server, ids[1]);
    test::EndBoundedTaskServers();
}

namespace
{

// Ends the connection as a program replaced by another does (it is closed on
// exec), its thread living on in the program that replaced it, so that its
// copy is not ended as a child whose parent has gone.
void ReplaceProgram(int)
{
    char name[] = "sleep";
    char seconds[] = "60";
    char* argv[] = {name, seconds, nullptr};
    execve("/bin/sleep", argv, environ);
    _exit(127);
}

} // namespace

// A task's child is killed as soon as its caller's connection ends, here by
// the caller's program being replaced while the task runs; the copy ends
// too.
TEST(BoundedTaskServer, TaskChildIsKilledWhenItsCallersConnectionEnds)
{
    SharedBlock input, output;
    ASSERT_TRUE(input.Create(1));
    ASSERT_TRUE(output.Create(2 * sizeof(pid_t)));
    const pid_t caller = fork();
    ASSERT_GE(caller, 0);
    if (caller == 0)
    {
        signal(SIGUSR1, ReplaceProgram);
        RunBoundedTask("sleep", input, output, {500, uint64_t{64} << 20, 60000});
        _exit(1);
    }
    pid_t ids[2] = {0, 0};
    const bool running = SleepersIds(output, ids);
    if (running)
    {
        kill(caller, SIGUSR1);
        EXPECT_TRUE(OtherEndsWithin5s(ids[0])) << "the task's child runs on";
        EXPECT_TRUE(OtherEndsWithin5s(ids[1])) << "the copy runs on";
    }
    kill(caller, SIGKILL);
    int status = 0;
    EXPECT_EQ(waitpid(caller, &status, 0), caller);
    EXPECT_TRUE(running) << "the task did not start";
}

// A program's own file-size limit (`ulimit -f`) kills no program of the
// project: the signal is ignored in it from its start, and in the copies
// serving its tasks and their children even where the caller has it back at
// its default action.
TEST(BoundedTask, FileSizeSignalIsIgnoredInTheProgramItsCopiesAndTheirChildren)
{
    struct sigaction here;
    std::memset(&here, 0, sizeof here);
    ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &here), 0);
    EXPECT_EQ(here.sa_handler, SIG_IGN) << "in the test program";
    std::signal(SIGXFSZ, SIG_DFL);
    test::EndBoundedTaskServers();
    SharedBlock input, output;
    ASSERT_TRUE(input.Create(1));
    ASSERT_TRUE(output.Create(1));
    const BoundedTaskResult result = RunBoundedTask("filesizesignal", input, output, kLimits);
    test::EndBoundedTaskServers();
    sigaction(SIGXFSZ, &here, nullptr);
    ASSERT_EQ(result.end, BoundedTaskEnd::kExited) << result.how;
    EXPECT_EQ(output.Data()[0], 1) << "in the task's child";
}

// A shared block is held to the program's own file-size limit as a file is:
// one past it is refused with EFBIG, naming the limit, and the program lives
// on; one within it is made. The limit is set for real, in a fork.
TEST(BoundedTask, SharedBlockPastTheProgramsFileSizeLimitIsRefused)
{
    std::string text;
    const bool ran = forkedrun::RunForked(
        []
        {
            const rlimit size{64 << 10, 64 << 10};
            if (setrlimit(RLIMIT_FSIZE, &size) != 0)
                return std::string("the limit cannot be set");
            std::string out = "limit " + std::to_string(SharedBlockLimit()) + "\n";
            for (size_t bytes : {size_t{64} << 10, (size_t{64} << 10) + 1, size_t{4} << 20})
            {
                SharedBlock block;
                errno = 0;
                const bool made = block.Create(bytes);
                out +=
                    std::to_string(bytes) + (made ? " made\n" : " refused " + std::to_string(errno) + "\n");
            }
            return out;
        },
        text);
    ASSERT_TRUE(ran) << text;
    EXPECT_EQ(text, "limit 65536\n65536 made\n65537 refused " + std::to_string(EFBIG) + "\n4194304 refused " +
                        std::to_string(EFBIG) + "\n");
    EXPECT_EQ(SharedBlockLimit(), UINT64_MAX) << "the test program has no limit";
}

// Where no pending signal is left (`ulimit -i 0`) a task's child cannot make
// a CPU timer of its own: the profiling timer holds its bound instead, to
// the same time, so a quick task runs and one that computes for ever ends at
// its bound as at the CPU bound. The limit is set for real, in a fork.
TEST(BoundedTaskProgramLimits, CpuBoundHoldsWithNoPendingSignalLeft)
{
    std::string text;
    const bool ran = forkedrun::RunForked(
        []
        {
            const rlimit none{0, 0};
            if (setrlimit(RLIMIT_SIGPENDING, &none) != 0)
                return std::string("the limit cannot be set");
            SharedBlock input, output;
            if (!input.Create(3) || !output.Create(3))
                return std::string("no shared memory");
            std::memcpy(input.Data(), "xyz", 3);
            BoundedTaskResult quick = RunBoundedTask("reverse", input, output, kLimits);
            std::string lines = CpuLine(quick) + (quick.how.empty() ? "" : quick.how + "\n");
            lines += std::memcmp(output.Data(), "zyx", 3) == 0 ? "" : "reversed wrong\n";
            lines += CpuLine(RunBoundedTask("spin", input, output, kLimits));
            return lines;
        },
        text);
    ASSERT_TRUE(ran) << text;
    const std::vector<CpuOutcome> outcomes = ParseCpuLines(text);
    ASSERT_EQ(outcomes.size(), 2u) << text;
    EXPECT_EQ(outcomes[0].end, static_cast<int>(BoundedTaskEnd::kExited)) << text;
    EXPECT_EQ(outcomes[0].status, 0) << text;
    EXPECT_EQ(text.find("reversed wrong"), std::string::npos) << text;
    const CpuOutcome& spun = outcomes[1];
    EXPECT_EQ(spun.end, static_cast<int>(BoundedTaskEnd::kCpuLimit)) << text;
    EXPECT_EQ(spun.bound, 500) << text;
    EXPECT_GE(spun.cpuSeconds, 0.45) << text;
    // The kernel's CPU limit alone would end it two seconds later.
    EXPECT_LT(spun.cpuSeconds, 1.5) << text;
}

// The same for each timer a child may not make: without a timer of its own
// the profiling timer holds the bound; with neither, no task runs, and the
// caller is told why: its output is left as it was, and it spent no CPU on
// the body.
TEST(BoundedTaskProgramLimits, ACpuBoundThatCannotBeSetRunsNoTask)
{
    struct Case
    {
        bool processTimer, profilingTimer;
        const char* task;
        BoundedTaskEnd end;
        const char* how;
    } cases[] = {
        {false, false, "spin", BoundedTaskEnd::kCpuLimit, ""},
        {true, false, "spin", BoundedTaskEnd::kCpuLimit, ""},
        {true, false, "reverse", BoundedTaskEnd::kExited, ""},
        {true, true, "reverse", BoundedTaskEnd::kNotStarted,
         "its CPU time cannot be bounded: Resource temporarily unavailable"},
        {true, true, "spin", BoundedTaskEnd::kNotStarted,
         "its CPU time cannot be bounded: Resource temporarily unavailable"},
    };
    SharedBlock input, output;
    ASSERT_TRUE(input.Create(3));
    ASSERT_TRUE(output.Create(3));
    std::memcpy(input.Data(), "xyz", 3);
    for (const Case& c : cases)
    {
        const std::string name = std::string(c.task) + (c.processTimer ? ", no timer of its own" : "") +
                                 (c.profilingTimer ? ", no profiling timer" : "");
        test::SetBoundedTaskTimersRefused(c.processTimer, c.profilingTimer);
        std::memset(output.Data(), 0, 3);
        const BoundedTaskResult result = RunBoundedTask(c.task, input, output, kLimits);
        EXPECT_EQ(result.end, c.end) << name << ": " << result.how;
        EXPECT_EQ(result.how, c.how) << name;
        if (c.end == BoundedTaskEnd::kCpuLimit)
        {
            EXPECT_GE(result.cpuSeconds, 0.45) << name;
            EXPECT_LT(result.cpuSeconds, 1.5) << name;
        }
        if (c.end == BoundedTaskEnd::kNotStarted)
        {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(output.Data()), 3), std::string(3, '\0'))
                << name << ": the body ran";
            EXPECT_LT(result.cpuSeconds, 0.25) << name << ": the body ran";
        }
    }
    test::SetBoundedTaskTimersRefused(false, false);
    EXPECT_TRUE(Reverses());
}

// The profiling timer that stands in for a timer of the child's own holds a
// bound of a second or more at that bound, whole seconds and their fraction
// alike: not at the fraction alone, nor only at the kernel's CPU limit two
// seconds later.
TEST(BoundedTaskProgramLimits, ProfilingTimerHoldsBoundsOfSeconds)
{
    SharedBlock input, output;
    ASSERT_TRUE(input.Create(1));
    ASSERT_TRUE(output.Create(1));
    test::SetBoundedTaskTimersRefused(true, false);
    for (const int bound : {1000, 1500})
    {
        const BoundedTaskResult result =
            RunBoundedTask("spin", input, output, {bound, uint64_t{64} << 20, 30000});
        EXPECT_EQ(result.end, BoundedTaskEnd::kCpuLimit) << bound << ": " << result.how;
        EXPECT_GE(result.cpuSeconds * 1000, bound * 0.95) << bound;
        EXPECT_LT(result.cpuSeconds * 1000, bound + 750) << bound;
    }
    test::SetBoundedTaskTimersRefused(false, false);
}
