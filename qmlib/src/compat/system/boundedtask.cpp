#include "compat/system/boundedtask.h"

#include "compat/system/hostprocess.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace compat
{

namespace
{

// The copy of the program is started with this argument, the task's name and
// its bounds; its input, its output and the end of a pipe that tells the caller
// it ended come as descriptors 3, 4 and 5.
const char kTaskArgument[] = "--qm-bounded-task";
constexpr int kInputFd = 3;
constexpr int kOutputFd = 4;
constexpr int kEndFd = 5;
constexpr int kTaskArgumentCount = 7;

// Signals that end the copy by their default action, so that the caller sees
// which one: a handler the program's runtime put in place (a sanitizer's,
// which reports and exits with a status) would hide it.
constexpr int kDefaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGXCPU, SIGPIPE};

bool ParseCount(const char* text, uint64_t& value)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long parsed = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != 0)
        return false;
    value = parsed;
    return true;
}

// The process's address space now, in bytes (0 when unknown).
uint64_t AddressSpaceNow()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return read && pageSize > 0 ? pages * static_cast<uint64_t>(pageSize) : 0;
}

// The process's peak resident memory in kilobytes (0 when unknown).
unsigned long long PeakKilobytesNow()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[128];
    unsigned long long peak = 0;
    while (std::fgets(line, sizeof line, status))
    {
        if (std::sscanf(line, "VmHWM: %llu", &peak) == 1)
            break;
    }
    std::fclose(status);
    return peak;
}

double CpuSecondsNow()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Holds the copy to its CPU time: a CPU-time timer raises SIGXCPU when the time
// from now on is spent, and the kernel's CPU limit (whole seconds, counted from
// the process's start) raises it a little later should the timer not, and
// kills the copy a second after that.
bool BoundCpu(uint64_t milliseconds)
{
    const double spent = CpuSecondsNow();
    const rlim_t soft = static_cast<rlim_t>(spent) + static_cast<rlim_t>(milliseconds / 1000) + 2;
    rlimit cpu{soft, soft + 1};
    if (setrlimit(RLIMIT_CPU, &cpu) != 0)
        return false;
    sigevent event;
    std::memset(&event, 0, sizeof event);
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGXCPU;
    timer_t timer;
    if (timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &timer) != 0)
        return false;
    itimerspec when;
    std::memset(&when, 0, sizeof when);
    when.it_value.tv_sec = static_cast<time_t>(milliseconds / 1000);
    when.it_value.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0)
        when.it_value.tv_nsec = 1;
    return timer_settime(timer, 0, &when, nullptr) == 0;
}

// Holds the copy's address space to what it has now (the program, its
// libraries, the runtime's reservations and the mapped input and output) plus
// the bound: past it every allocation fails.
bool BoundMemory(uint64_t bytes)
{
    const uint64_t now = AddressSpaceNow();
    if (now == 0)
        return false;
    const rlim_t limit = now > RLIM_INFINITY - bytes ? RLIM_INFINITY : static_cast<rlim_t>(now + bytes);
    rlimit space{limit, limit};
    return setrlimit(RLIMIT_AS, &space) == 0;
}

void* MapShared(int fd, uint64_t size, bool writable)
{
    if (size == 0)
        return nullptr;
    void* at = mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    return at == MAP_FAILED ? nullptr : at;
}

// The copy's environment: the caller's, with the address sanitizer (in the
// sanitized test tree) told to let an allocation past the memory bound fail as
// it does in a release build, instead of ending the copy.
std::vector<std::string> TaskEnvironment()
{
    static const char kOption[] = "allocator_may_return_null=1";
    std::vector<std::string> out;
    bool found = false;
    for (char** entry = environ; entry && *entry; ++entry)
    {
        std::string text = *entry;
        if (text.rfind("ASAN_OPTIONS=", 0) == 0)
        {
            found = true;
            text += text.size() > std::strlen("ASAN_OPTIONS=") ? std::string(":") + kOption : kOption;
        }
        out.push_back(std::move(text));
    }
    if (!found)
        out.push_back(std::string("ASAN_OPTIONS=") + kOption);
    return out;
}

// Moves a descriptor off the numbers the copy gets, so that putting one there
// cannot overwrite another before it is moved.
int OffTaskNumbers(int fd, int& moved)
{
    if (fd < kInputFd || fd > kEndFd)
        return fd;
    moved = fcntl(fd, F_DUPFD_CLOEXEC, kEndFd + 1);
    return moved;
}

// Waits until the copy ends (its end of the pipe closes) or the time is up,
// keeping what the copy wrote there; false when the time is up.
bool WaitForEnd(int endFd, int milliseconds, std::string& report)
{
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;)
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= milliseconds)
            return false;
        pollfd wait{endFd, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(milliseconds - elapsed));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return true; // cannot wait on the pipe: the copy is reaped below
        if (ready == 0)
            continue;
        char buffer[64];
        const ssize_t n = read(endFd, buffer, sizeof buffer);
        // Within the room the caller made: nothing here allocates.
        if (n > 0)
            report.append(buffer, std::min(static_cast<size_t>(n), report.capacity() - report.size()));
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return true;
    }
}

} // namespace

SharedBlock::~SharedBlock()
{
    if (mData)
        munmap(mData, mSize);
    if (mFd >= 0)
        close(mFd);
}

bool SharedBlock::Create(size_t size)
{
    if (mFd >= 0 || size == 0)
        return false;
    mFd = memfd_create("qm-bounded-task", MFD_CLOEXEC);
    if (mFd < 0)
        return false;
    if (ftruncate(mFd, static_cast<off_t>(size)) != 0)
        return false;
    void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, mFd, 0);
    if (at == MAP_FAILED)
        return false;
    mData = static_cast<unsigned char*>(at);
    mSize = size;
    return true;
}

void ServeBoundedTask(int argc, char** argv, const char* task, BoundedTaskBody body)
{
    if (argc != kTaskArgumentCount || !argv || !argv[1] || std::strcmp(argv[1], kTaskArgument) != 0 ||
        !argv[2] || std::strcmp(argv[2], task) != 0)
        return;
    for (int signal : kDefaultSignals)
    {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
    // A helper the runtime starts (a sanitizer's symboliser) must not keep the
    // caller waiting for the end of the pipe.
    fcntl(kEndFd, F_SETFD, FD_CLOEXEC);
    uint64_t cpuMilliseconds = 0, memoryBytes = 0, inputSize = 0, outputSize = 0;
    if (!ParseCount(argv[3], cpuMilliseconds) || !ParseCount(argv[4], memoryBytes) ||
        !ParseCount(argv[5], inputSize) || !ParseCount(argv[6], outputSize))
        _exit(125);
    void* input = MapShared(kInputFd, inputSize, false);
    void* output = MapShared(kOutputFd, outputSize, true);
    close(kInputFd);
    close(kOutputFd);
    if (!input || !output)
        _exit(125);
    // The bounds last: what the program and its runtime set up before the body
    // runs is not the task's.
    if (!BoundCpu(cpuMilliseconds) || !BoundMemory(memoryBytes))
        _exit(125);
    const int status = body(static_cast<const unsigned char*>(input), inputSize,
                            static_cast<unsigned char*>(output), outputSize);
    // The copy's peak resident memory, for the caller to report: the kernel's
    // own count for the copy starts from the caller's, whose memory the copy
    // shared until it started.
    char report[32];
    const int length = std::snprintf(report, sizeof report, "%llu", PeakKilobytesNow());
    if (length > 0 && write(kEndFd, report, static_cast<size_t>(length)) < 0)
        _exit(125);
    _exit(status & 0xFF);
}

BoundedTaskResult RunBoundedTask(const char* task, const SharedBlock& input, const SharedBlock& output,
                                 const BoundedTaskLimits& limits)
{
    BoundedTaskResult result;
    if (input.Descriptor() < 0 || output.Descriptor() < 0)
    {
        result.how = "no shared memory";
        return result;
    }
    // Everything that allocates comes before the pipe and the copy, so that a
    // failed allocation leaves neither behind.
    std::string program = GetExecutablePath();
    std::string argument = kTaskArgument;
    std::string name = task;
    std::string cpu = std::to_string(limits.cpuMilliseconds);
    std::string memory = std::to_string(limits.memoryBytes);
    std::string inputSize = std::to_string(input.Size());
    std::string outputSize = std::to_string(output.Size());
    char* argv[] = {program.data(), argument.data(),  name.data(),       cpu.data(),
                    memory.data(),  inputSize.data(), outputSize.data(), nullptr};
    std::vector<std::string> environment = TaskEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string report;
    report.reserve(64);

    int end[2];
    if (pipe2(end, O_CLOEXEC) != 0)
    {
        result.how = "no pipe: " + std::string(std::strerror(errno));
        return result;
    }
    int movedInput = -1, movedOutput = -1, movedEnd = -1;
    const int inputFd = OffTaskNumbers(input.Descriptor(), movedInput);
    const int outputFd = OffTaskNumbers(output.Descriptor(), movedOutput);
    const int endFd = OffTaskNumbers(end[1], movedEnd);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The standard error stream stays the caller's, so that a report from the
    // copy's runtime (a sanitizer's) is seen.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, inputFd, kInputFd);
    posix_spawn_file_actions_adddup2(&actions, outputFd, kOutputFd);
    posix_spawn_file_actions_adddup2(&actions, endFd, kEndFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kEndFd + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : kDefaultSignals)
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int spawned = (inputFd < 0 || outputFd < 0 || endFd < 0 || program.empty())
                      ? EBADF
                      : posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    for (int moved : {movedInput, movedOutput, movedEnd})
        if (moved >= 0)
            close(moved);
    close(end[1]);
    if (spawned != 0)
    {
        close(end[0]);
        result.how = std::strerror(spawned);
        return result;
    }

    const bool ended = WaitForEnd(end[0], limits.wallMilliseconds, report);
    close(end[0]);
    if (!ended)
        kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
    {
        if (errno != EINTR)
        {
            result.end = BoundedTaskEnd::kSignalled;
            result.how = "the copy was reaped elsewhere";
            return result;
        }
    }
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.peakKilobytes = std::strtol(report.c_str(), nullptr, 10);
    if (!ended)
    {
        result.end = BoundedTaskEnd::kTimedOut;
        return result;
    }
    if (WIFEXITED(status))
    {
        result.end = BoundedTaskEnd::kExited;
        result.status = WEXITSTATUS(status);
        return result;
    }
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // The kernel's CPU limit kills with SIGKILL once its grace is spent.
    if (signal == SIGXCPU || (signal == SIGKILL && result.cpuSeconds * 1000 >= limits.cpuMilliseconds))
    {
        result.end = BoundedTaskEnd::kCpuLimit;
        return result;
    }
    result.end = BoundedTaskEnd::kSignalled;
    result.how = DescribeProcessEnd(status);
    return result;
}

} // namespace compat
