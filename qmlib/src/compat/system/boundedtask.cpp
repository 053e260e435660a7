#include "compat/system/boundedtask.h"

#include "compat/system/hostprocess.h"
#include "compat/system/sysfiles.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace compat
{

namespace
{

// The server, a copy of the program that forks one child per task, is started
// with this argument, the task's name and the caller's process id; its end of
// the connection to the caller comes as descriptor 3.
const char kTaskArgument[] = "--qm-bounded-task";
constexpr int kServerFd = 3;
constexpr int kTaskArgumentCount = 4;

// Signals that end a task's child by their default action, so that the caller
// sees which one: a handler the program's runtime put in place (a sanitizer's,
// which reports and exits with a status) would hide it. The server reaps its
// children itself, so a child's end must not be ignored either.
constexpr int kDefaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGXCPU, SIGPIPE, SIGCHLD};

// How long the caller waits for the server's reply once it asked it to kill a
// task's child that outlived the wall-clock time.
constexpr int kKillWaitMilliseconds = 5000;

// The messages on the connection, one per packet: the caller asks for a task
// (its input and output come along as descriptors) or for the running task's
// child to be killed; the server replies once to every task.
enum : uint32_t
{
    kRunTask = 1,
    kKillTask = 2
};

struct TaskRequest
{
    uint32_t kind = 0;
    uint32_t unused = 0;
    uint64_t cpuMilliseconds = 0;
    uint64_t memoryBytes = 0;
    uint64_t inputSize = 0;
    uint64_t outputSize = 0;
    // The test hook's memory left under the program's limit (0: none).
    uint64_t testMemoryLeft = 0;
    // The test hook's CPU timers that cannot be made (kNoProcessTimer,
    // kNoProfilingTimer; 0: none).
    uint64_t testNoTimers = 0;
};

enum : uint64_t
{
    kNoProcessTimer = 1,
    kNoProfilingTimer = 2
};

// Which bounds the program's own limits set lower than asked.
enum : uint32_t
{
    kCpuByProgram = 1,
    kMemoryByProgram = 2
};

// What a task's child could not set up before its body, so that it ran no
// task: the caller is told why.
enum : uint32_t
{
    kSetUp = 0,
    kNoCoreOff = 1,
    kNoSharedMemory = 2,
    kNoCpuBound = 3,
    kNoMemoryBound = 4
};

// The bounds a task's child set itself, sent to the server through the pipe
// whose end tells it that the child has ended; or, instead, what it could not
// set up (`failed`) and the system's error number.
struct ChildBounds
{
    uint64_t cpuMilliseconds = 0;
    uint64_t memoryBytes = 0;
    uint32_t byProgram = 0;
    uint32_t failed = kSetUp;
    int32_t error = 0;
    uint32_t unused = 0;
};

struct TaskReply
{
    // 1 when a child ran the task and `status` is its wait status; 0 when none
    // could be started and `status` is the error number.
    int32_t started = 0;
    int32_t status = 0;
    int64_t cpuMicroseconds = 0;
    int64_t peakKilobytes = 0;
    // The bounds the child set, all 0 when it ended before setting them.
    ChildBounds bounds;
};

std::atomic<uint64_t> gTestMemoryLeft{0};
std::atomic<uint64_t> gTestNoTimers{0};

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

// The process's address space and its data (what RLIMIT_DATA counts, and its
// stack) now, in bytes; false when unknown.
bool MemoryNow(uint64_t& addressSpace, uint64_t& data)
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return false;
    unsigned long long size = 0, dataPages = 0;
    const bool read = std::fscanf(statm, "%llu %*u %*u %*u %*u %llu", &size, &dataPages) == 2;
    std::fclose(statm);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (!read || size == 0 || pageSize <= 0)
        return false;
    addressSpace = size * static_cast<uint64_t>(pageSize);
    data = dataPages * static_cast<uint64_t>(pageSize);
    return true;
}

// What the process's soft limit of a resource leaves beyond what it uses, or
// UINT64_MAX when it has none.
uint64_t LeftUnderLimit(int resource, uint64_t used)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return UINT64_MAX;
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

// Sets a limit no higher than it is: the soft and hard limits each become the
// smaller of what they are and what is asked (a hard limit only lowered can
// always be set, by any user), the soft one never above the hard one.
bool LowerLimit(int resource, rlim_t soft, rlim_t hard)
{
    rlimit current{};
    if (getrlimit(resource, &current) != 0)
        return false;
    rlimit lowered;
    lowered.rlim_max = std::min(current.rlim_max, hard);
    lowered.rlim_cur = std::min({current.rlim_cur, soft, lowered.rlim_max});
    return setrlimit(resource, &lowered) == 0;
}

// Leaves no core file when the process crashes or passes its CPU time: no
// core size, and not dumpable, which also keeps it from a core pattern that
// pipes to a program (such a program is handed any size limit).
bool DumpNoCore()
{
    return LowerLimit(RLIMIT_CORE, 0, 0) && prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

double CpuSecondsNow()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int64_t MonotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Holds the task's child to its CPU time: a CPU-time timer raises SIGXCPU
// when the time from now on is spent, and the kernel's CPU limit (whole
// seconds, counted from the child's start) raises it a little later should the
// timer not, and kills the child a second after that. Where the program's own
// soft limit leaves less time, that is the bound, and the limit is never
// raised: the timer ends the child a little before the limit does, which
// (with a hard limit as low) would kill it with no sign of why. The kernel
// counts that limit in scheduler ticks, which on a busy machine can run ahead
// of the precise count the timer follows by some hundredths of the time: the
// timer is set that far before the limit, at least 100 ms and at most half a
// second (the limit is told in whole seconds, rounded up from the bound).
constexpr uint64_t kCpuBeforeLimitLeast = 100;
constexpr uint64_t kCpuBeforeLimitMost = 500;
constexpr uint64_t kCpuBeforeLimitPercent = 5;

uint64_t CpuBeforeLimitMilliseconds(uint64_t limitMilliseconds)
{
    return std::clamp(limitMilliseconds * kCpuBeforeLimitPercent / 100, kCpuBeforeLimitLeast,
                      kCpuBeforeLimitMost);
}

// A child killed outright (SIGKILL) once it has spent this much of its CPU
// bound, or more, was killed by the kernel's CPU limit: its tick-sampled
// count reached the hard limit before the precise count reached the bound.
// Nothing else in the program kills a task's child so (a child past its
// wall-clock time is told as such); a kill well short of the bound is not
// explained by it.
constexpr uint64_t kCpuKillSlackLeast = 250;
constexpr uint64_t kCpuKillSlackPart = 4; // a quarter of the bound

bool KilledAtCpuBound(double cpuSeconds, uint64_t boundMilliseconds)
{
    const uint64_t slack = std::max(kCpuKillSlackLeast, boundMilliseconds / kCpuKillSlackPart);
    return cpuSeconds * 1000.0 + static_cast<double>(slack) >= static_cast<double>(boundMilliseconds);
}

// The profiling timer's signal ends the child as its CPU bound does.
void EndAtCpuBound(int)
{
    raise(SIGXCPU);
}

// Arms a timer that raises SIGXCPU once the process has spent this much more
// CPU time. A timer of its own holds a pending signal's place from the start,
// which a program with no pending signals left (`ulimit -i 0`) cannot have;
// the process's profiling timer needs none, and counts the same time. False,
// with errno set, when neither can be had.
bool ArmCpuTimer(uint64_t milliseconds, uint64_t testNoTimers)
{
    const time_t seconds = static_cast<time_t>(milliseconds / 1000);
    const long rest = static_cast<long>(milliseconds % 1000);
    sigevent event;
    std::memset(&event, 0, sizeof event);
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGXCPU;
    timer_t timer;
    if (testNoTimers & kNoProcessTimer)
        errno = EAGAIN;
    else if (timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &timer) == 0)
    {
        itimerspec when;
        std::memset(&when, 0, sizeof when);
        when.it_value.tv_sec = seconds;
        when.it_value.tv_nsec = milliseconds == 0 ? 1 : rest * 1000000L;
        return timer_settime(timer, 0, &when, nullptr) == 0;
    }
    if (testNoTimers & kNoProfilingTimer)
        return false;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = EndAtCpuBound;
    sigemptyset(&action.sa_mask);
    itimerval when;
    std::memset(&when, 0, sizeof when);
    when.it_value.tv_sec = seconds;
    when.it_value.tv_usec = milliseconds == 0 ? 1 : rest * 1000L;
    return sigaction(SIGPROF, &action, nullptr) == 0 && setitimer(ITIMER_PROF, &when, nullptr) == 0;
}

bool BoundCpu(uint64_t asked, uint64_t testNoTimers, ChildBounds& bounds)
{
    const double spent = CpuSecondsNow();
    uint64_t milliseconds = asked;
    rlimit own{};
    if (getrlimit(RLIMIT_CPU, &own) != 0)
        return false;
    if (own.rlim_cur != RLIM_INFINITY)
    {
        const double left = static_cast<double>(own.rlim_cur) * 1000.0 - spent * 1000.0;
        const uint64_t before = CpuBeforeLimitMilliseconds(static_cast<uint64_t>(own.rlim_cur) * 1000);
        const uint64_t leftMilliseconds =
            left > static_cast<double>(before) ? static_cast<uint64_t>(left) - before : 0;
        if (leftMilliseconds < milliseconds)
        {
            milliseconds = leftMilliseconds;
            bounds.byProgram |= kCpuByProgram;
        }
    }
    bounds.cpuMilliseconds = milliseconds;
    const rlim_t soft = static_cast<rlim_t>(spent) + static_cast<rlim_t>(asked / 1000) + 2;
    return LowerLimit(RLIMIT_CPU, soft, soft + 1) && ArmCpuTimer(milliseconds, testNoTimers);
}

// Holds the child's address space to what it has now (the program, its
// libraries, the runtime's reservations and the mapped input and output) plus
// the bound: past it every allocation fails. Where the program's own soft
// limits of address space or data leave less, what they leave is the bound.
bool BoundMemory(uint64_t asked, uint64_t testLeft, ChildBounds& bounds)
{
    uint64_t now = 0, data = 0;
    if (!MemoryNow(now, data))
        return false;
    uint64_t left = std::min(LeftUnderLimit(RLIMIT_AS, now), LeftUnderLimit(RLIMIT_DATA, data));
    if (testLeft > 0)
        left = std::min(left, testLeft);
    uint64_t bytes = asked;
    if (left < bytes)
    {
        bytes = left;
        bounds.byProgram |= kMemoryByProgram;
    }
    bounds.memoryBytes = bytes;
    const rlim_t limit = now > RLIM_INFINITY - bytes ? RLIM_INFINITY : static_cast<rlim_t>(now + bytes);
    return LowerLimit(RLIMIT_AS, limit, limit);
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

// Sends a message, with the task's input and output descriptors when given;
// false when the connection has ended.
bool SendMessage(int fd, const TaskRequest& request, const int* descriptors)
{
    iovec part{const_cast<TaskRequest*>(&request), sizeof request};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))];
    if (descriptors)
    {
        std::memset(control, 0, sizeof control);
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(2 * sizeof(int));
        std::memcpy(CMSG_DATA(header), descriptors, 2 * sizeof(int));
    }
    for (;;)
    {
        const ssize_t sent = sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        return sent == static_cast<ssize_t>(sizeof request);
    }
}

// Reads the caller's next message and the descriptors that came with it (-1
// where none did); false when the connection has ended.
bool ReceiveMessage(int fd, TaskRequest& request, int descriptors[2])
{
    descriptors[0] = descriptors[1] = -1;
    iovec part{&request, sizeof request};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t received = -1;
    do
        received = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
    while (received < 0 && errno == EINTR);
    if (received <= 0)
        return false;
    int count = 0;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
    {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        const size_t carried = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < carried; ++i)
        {
            int received_fd;
            std::memcpy(&received_fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
            if (count < 2)
                descriptors[count++] = received_fd;
            else
                close(received_fd);
        }
    }
    if (received != static_cast<ssize_t>(sizeof request))
        request.kind = 0;
    return true;
}

void CloseDescriptors(const int descriptors[2])
{
    for (int i = 0; i < 2; ++i)
        if (descriptors[i] >= 0)
            close(descriptors[i]);
}

// The body runs on a stack of its own, of the size a program's main thread
// has where no limit of the user's makes it smaller: the copy's main thread
// has only what the program's own stack limit (`ulimit -s`) allows, which a
// decode can pass where the program itself runs, so that a picture would be
// refused as a crash. Mapped before the bounds, as the rest of what the child
// holds, its pages taken only as the body uses them; its lowest page cannot
// be touched, so that passing it is a crash, not another mapping's memory.
constexpr size_t kBodyStackBytes = size_t{8} << 20;

struct BodyStack
{
    void* mapped = nullptr;
    size_t guard = 0;
};

BodyStack MapBodyStack()
{
    BodyStack stack;
    const long page = sysconf(_SC_PAGESIZE);
    stack.guard = page > 0 ? static_cast<size_t>(page) : 4096;
    void* at = mmap(nullptr, stack.guard + kBodyStackBytes, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (at == MAP_FAILED)
        return BodyStack();
    if (mprotect(at, stack.guard, PROT_NONE) != 0)
    {
        munmap(at, stack.guard + kBodyStackBytes);
        return BodyStack();
    }
    stack.mapped = at;
    return stack;
}

struct BodyCall
{
    BoundedTaskBody body;
    const unsigned char* input;
    size_t inputSize;
    unsigned char* output;
    size_t outputSize;
    int status;
};

void* CallBody(void* argument)
{
    BodyCall& call = *static_cast<BodyCall*>(argument);
    call.status = call.body(call.input, call.inputSize, call.output, call.outputSize);
    return nullptr;
}

// Runs the body on its own stack, in a thread of the child; on the child's
// own stack where no thread can be had (the stack could not be mapped, or
// the user's process limit, `ulimit -u`, is reached). The child's main thread
// holds back the CPU signals while it waits, so that they reach the body's
// thread as they would reach a body run on the main one.
int RunBody(const BodyStack& stack, BodyCall& call)
{
    pthread_attr_t attributes;
    pthread_t thread;
    bool started = false;
    if (stack.mapped && pthread_attr_init(&attributes) == 0)
    {
        started = pthread_attr_setstack(&attributes, static_cast<char*>(stack.mapped) + stack.guard,
                                        kBodyStackBytes) == 0 &&
                  pthread_create(&thread, &attributes, CallBody, &call) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (!started)
    {
        CallBody(&call);
        return call.status;
    }
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGXCPU);
    sigaddset(&held, SIGPROF);
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
    pthread_join(thread, nullptr);
    return call.status;
}

// In a task's child: sets the bounds, tells the server through the pipe which
// it set, runs the body and ends.
[[noreturn]] void RunTaskChild(pid_t server, int socketFd, int endFd, const int descriptors[2],
                               const TaskRequest& request, BoundedTaskBody body)
{
    close(socketFd);
    // A child whose server is killed while it runs ends with it; the server
    // has one thread, so this follows the server itself.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != server)
        _exit(125);
    ChildBounds bounds;
    void* input = nullptr;
    void* output = nullptr;
    const BodyStack stack = MapBodyStack();
    if (!DumpNoCore())
        bounds.failed = kNoCoreOff;
    else if (!(input = MapShared(descriptors[0], request.inputSize, false)) ||
             !(output = MapShared(descriptors[1], request.outputSize, true)))
        bounds.failed = kNoSharedMemory;
    // The bounds last: what the child holds before the body runs is not the
    // task's.
    else if (!BoundCpu(request.cpuMilliseconds, request.testNoTimers, bounds))
        bounds.failed = kNoCpuBound;
    else if (!BoundMemory(request.memoryBytes, request.testMemoryLeft, bounds))
        bounds.failed = kNoMemoryBound;
    if (bounds.failed != kSetUp)
        bounds.error = errno;
    CloseDescriptors(descriptors);
    ssize_t told = -1;
    do
        told = write(endFd, &bounds, sizeof bounds);
    while (told < 0 && errno == EINTR);
    if (bounds.failed != kSetUp)
        _exit(125);
    BodyCall call{body,
                  static_cast<const unsigned char*>(input),
                  request.inputSize,
                  static_cast<unsigned char*>(output),
                  request.outputSize,
                  0};
    _exit(RunBody(stack, call) & 0xFF);
}

// In the server: waits until the task's child ends (its end of the pipe
// closes), taking the bounds it set from the pipe and killing it when the
// caller asks; false when the caller is gone, the child then killed.
bool WaitForChild(int socketFd, int endFd, pid_t child, ChildBounds& bounds)
{
    for (;;)
    {
        pollfd wait[2] = {{endFd, POLLIN, 0}, {socketFd, POLLIN, 0}};
        const int ready = poll(wait, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return true; // cannot wait on the pipe: the child is reaped next
        if (wait[0].revents)
        {
            ChildBounds told;
            const ssize_t n = read(endFd, &told, sizeof told);
            if (n == static_cast<ssize_t>(sizeof told))
                bounds = told;
            else if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                return true;
        }
        if (wait[1].revents)
        {
            TaskRequest request;
            int descriptors[2];
            if (!ReceiveMessage(socketFd, request, descriptors))
            {
                kill(child, SIGKILL);
                return false;
            }
            CloseDescriptors(descriptors);
            if (request.kind == kKillTask)
                kill(child, SIGKILL);
        }
    }
}

// The server's loop: one child per task, one reply per task, until the caller
// closes the connection.
[[noreturn]] void ServeTasks(int socketFd, BoundedTaskBody body)
{
    const pid_t self = getpid();
    for (;;)
    {
        TaskRequest request;
        int descriptors[2];
        if (!ReceiveMessage(socketFd, request, descriptors))
            _exit(0);
        if (request.kind != kRunTask)
        {
            // A kill that came after its task's child had ended.
            CloseDescriptors(descriptors);
            continue;
        }
        TaskReply reply;
        int end[2] = {-1, -1};
        pid_t child = -1;
        if (descriptors[1] < 0)
            reply.status = EBADF;
        else if (pipe2(end, O_CLOEXEC) != 0)
            reply.status = errno;
        else if ((child = fork()) == 0)
        {
            // The child holds the pipe's other end until it ends; close-on-exec,
            // so that a helper its runtime starts (a sanitizer's symboliser)
            // does not hold it longer.
            close(end[0]);
            RunTaskChild(self, socketFd, end[1], descriptors, request, body);
        }
        else if (child < 0)
            reply.status = errno;
        CloseDescriptors(descriptors);
        if (end[1] >= 0)
            close(end[1]);
        if (child > 0)
        {
            const bool callerThere = WaitForChild(socketFd, end[0], child, reply.bounds);
            int status = 0;
            rusage usage{};
            while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR)
            {
            }
            if (!callerThere)
                _exit(0);
            reply.started = 1;
            reply.status = status;
            reply.cpuMicroseconds =
                (static_cast<int64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 +
                usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
            // The child's own peak: its count started from the server's small
            // memory when it was forked.
            reply.peakKilobytes = usage.ru_maxrss;
        }
        if (end[0] >= 0)
            close(end[0]);
        ssize_t sent = -1;
        do
            sent = send(socketFd, &reply, sizeof reply, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        if (sent != static_cast<ssize_t>(sizeof reply))
            _exit(0);
    }
}

// A calling thread's server for one task. Each thread has its own, so tasks
// of several threads run at once, and a server ends with the thread that
// started it (the kernel's parent-death signal follows that thread).
struct TaskServer
{
    std::string task;
    pid_t pid = -1;
    pid_t owner = -1; // the process that started it, not a forked copy of it
    int socket = -1;
};

// Ends a server: closes the connection, kills the server and reaps it; its
// wait status, or -1 when it could not be reaped.
int EndServer(TaskServer& server)
{
    int status = -1;
    if (server.socket >= 0)
        close(server.socket);
    if (server.socket >= 0 && server.owner == getpid())
    {
        kill(server.pid, SIGKILL);
        int ended = 0;
        pid_t reaped = -1;
        while ((reaped = waitpid(server.pid, &ended, 0)) < 0 && errno == EINTR)
        {
        }
        if (reaped == server.pid)
            status = ended;
    }
    server.pid = -1;
    server.owner = -1;
    server.socket = -1;
    return status;
}

struct TaskServers
{
    std::vector<TaskServer> list;
    ~TaskServers()
    {
        for (TaskServer& server : list)
            EndServer(server);
    }
};

thread_local TaskServers tServers;

TaskServer* FindServer(const char* task)
{
    for (TaskServer& server : tServers.list)
        if (server.task == task)
            return &server;
    return nullptr;
}

// Starts the thread's server for a task; false, saying why, when it cannot.
bool StartServer(TaskServer& server, std::string& how)
{
    std::string program = GetExecutablePath();
    if (program.empty())
    {
        how = "the program is not known";
        return false;
    }
    std::string argument = kTaskArgument;
    std::string name = server.task;
    std::string caller = std::to_string(getpid());
    char* argv[] = {program.data(), argument.data(), name.data(), caller.data(), nullptr};
    std::vector<std::string> environment = TaskEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Close-on-exec: no other program this process starts holds the caller's
    // end, or the server would not see the caller go.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
    {
        how = "no connection: " + OpenFailureText(errno);
        return false;
    }
    // The standard error stream stays the caller's, so that a report from the
    // runtime of the server or a child (a sanitizer's) is seen.
    int pid = -1;
    const int spawned = StartProgramCopy(argv, envp.data(), ends[1], true, kDefaultSignals, &pid);
    close(ends[1]);
    if (spawned != 0)
    {
        close(ends[0]);
        how = OpenFailureText(spawned);
        return false;
    }
    server.pid = pid;
    server.owner = getpid();
    server.socket = ends[0];
    return true;
}

// True when an idle server is still there: it sends nothing between tasks, so
// anything to read is the end of the connection.
bool ServerThere(const TaskServer& server)
{
    if (server.socket < 0 || server.owner != getpid())
        return false;
    pollfd wait{server.socket, POLLIN, 0};
    return poll(&wait, 1, 0) == 0;
}

// Waits for the server's reply until the deadline: 1 when it came, 0 when the
// time is up, -1 when the connection ended.
int ReceiveReply(int fd, TaskReply& reply, int64_t deadline)
{
    for (;;)
    {
        const int64_t left = deadline - MonotonicMilliseconds();
        if (left <= 0)
            return 0;
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(std::min<int64_t>(left, 1 << 30)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return -1;
        if (ready == 0)
            continue;
        const ssize_t n = recv(fd, &reply, sizeof reply, 0);
        if (n < 0 && errno == EINTR)
            continue;
        return n == static_cast<ssize_t>(sizeof reply) ? 1 : -1;
    }
}

// Why a task's child ran no task: "its CPU time cannot be bounded: Resource
// temporarily unavailable".
std::string SetUpFailure(const ChildBounds& bounds)
{
    const char* what = "it could not be set up";
    switch (bounds.failed)
    {
    case kNoCoreOff:
        what = "its core files cannot be turned off";
        break;
    case kNoSharedMemory:
        what = "it cannot map the shared memory";
        break;
    case kNoCpuBound:
        what = "its CPU time cannot be bounded";
        break;
    case kNoMemoryBound:
        what = "its memory cannot be bounded";
        break;
    }
    const char* reason = bounds.error != 0 ? strerrordesc_np(bounds.error) : nullptr;
    return reason ? std::string(what) + ": " + reason : std::string(what);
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
    {
        errno = EINVAL;
        return false;
    }
    mFd = memfd_create("qm-bounded-task", MFD_CLOEXEC);
    if (mFd < 0)
        return false;
    // Past the program's own file-size limit this fails with EFBIG: the
    // signal that would kill the program is ignored.
    if (ftruncate(mFd, static_cast<off_t>(size)) != 0)
        return false;
    void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, mFd, 0);
    if (at == MAP_FAILED)
        return false;
    mData = static_cast<unsigned char*>(at);
    mSize = size;
    return true;
}

uint64_t SharedBlockLimit()
{
    return FileSizeLimit();
}

void ServeBoundedTask(int argc, char** argv, const char* task, BoundedTaskBody body)
{
    if (argc != kTaskArgumentCount || !argv || !argv[1] || std::strcmp(argv[1], kTaskArgument) != 0 ||
        !argv[2] || std::strcmp(argv[2], task) != 0)
        return;
    // The server ends with the caller's thread that started it; one that
    // started after the caller had gone ends at once.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    uint64_t caller = 0;
    if (!ParseCount(argv[3], caller) || static_cast<uint64_t>(getppid()) != caller || !DumpNoCore())
        _exit(0);
    ResetSignals(kDefaultSignals);
    fcntl(kServerFd, F_SETFD, FD_CLOEXEC);
    ServeTasks(kServerFd, body);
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
    TaskServer* found = FindServer(task);
    if (!found)
    {
        tServers.list.push_back(TaskServer{task});
        found = &tServers.list.back();
    }
    TaskServer& server = *found;
    TaskRequest request;
    request.kind = kRunTask;
    request.cpuMilliseconds = static_cast<uint64_t>(std::max(limits.cpuMilliseconds, 0));
    request.memoryBytes = limits.memoryBytes;
    request.inputSize = input.Size();
    request.outputSize = output.Size();
    request.testMemoryLeft = gTestMemoryLeft.load();
    request.testNoTimers = gTestNoTimers.load();
    result.bounds = limits;
    const int descriptors[2] = {input.Descriptor(), output.Descriptor()};
    // A server that ended since its last task (killed, or crashed) is replaced
    // by a new one, as is one this thread does not own.
    bool sent = false;
    for (int attempt = 0; attempt < 2 && !sent; ++attempt)
    {
        if (!ServerThere(server))
        {
            EndServer(server);
            if (!StartServer(server, result.how))
                return result;
        }
        sent = SendMessage(server.socket, request, descriptors);
        if (!sent)
        {
            result.how = "the task could not be sent: " + std::string(std::strerror(errno));
            EndServer(server);
        }
    }
    if (!sent)
        return result;

    TaskReply reply;
    int replied = ReceiveReply(server.socket, reply, MonotonicMilliseconds() + limits.wallMilliseconds);
    const bool timedOut = replied == 0;
    if (timedOut)
    {
        TaskRequest kill;
        kill.kind = kKillTask;
        replied = SendMessage(server.socket, kill, nullptr)
                      ? ReceiveReply(server.socket, reply, MonotonicMilliseconds() + kKillWaitMilliseconds)
                      : -1;
        if (replied != 1)
        {
            EndServer(server);
            result.end = BoundedTaskEnd::kTimedOut;
            return result;
        }
    }
    if (replied < 0)
    {
        // The server ended while the task ran: refused as a crash of the task.
        const int status = EndServer(server);
        result.end = BoundedTaskEnd::kSignalled;
        result.how = status >= 0 ? DescribeProcessEnd(status) : "the server was reaped elsewhere";
        return result;
    }
    if (!reply.started)
    {
        result.how = std::strerror(reply.status);
        return result;
    }
    result.cpuSeconds = static_cast<double>(reply.cpuMicroseconds) / 1e6;
    result.peakKilobytes = static_cast<long>(reply.peakKilobytes);
    if (reply.bounds.failed != kSetUp && !timedOut)
    {
        result.how = SetUpFailure(reply.bounds);
        return result;
    }
    // A bound the program's limit set is never above the one asked.
    if (reply.bounds.byProgram & kCpuByProgram)
    {
        result.bounds.cpuMilliseconds =
            static_cast<int>(std::min(reply.bounds.cpuMilliseconds, request.cpuMilliseconds));
        result.cpuByProgramLimit = true;
    }
    if (reply.bounds.byProgram & kMemoryByProgram)
    {
        result.bounds.memoryBytes = std::min(reply.bounds.memoryBytes, request.memoryBytes);
        result.memoryByProgramLimit = true;
    }
    if (timedOut)
    {
        result.end = BoundedTaskEnd::kTimedOut;
        return result;
    }
    const int status = reply.status;
    if (WIFEXITED(status))
    {
        result.end = BoundedTaskEnd::kExited;
        result.status = WEXITSTATUS(status);
        return result;
    }
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // The kernel's CPU limit kills with SIGKILL once its grace is spent, or at
    // once where the program's own soft and hard limits are one; counting in
    // ticks, it may do so a little before the bound by the precise count.
    const uint64_t cpuBound = static_cast<uint64_t>(std::max(result.bounds.cpuMilliseconds, 0));
    if (signal == SIGXCPU || (signal == SIGKILL && KilledAtCpuBound(result.cpuSeconds, cpuBound)))
    {
        result.end = BoundedTaskEnd::kCpuLimit;
        return result;
    }
    result.end = BoundedTaskEnd::kSignalled;
    result.how = DescribeProcessEnd(status);
    return result;
}

namespace test
{

int BoundedTaskServer(const char* task)
{
    const TaskServer* server = FindServer(task);
    return server && server->socket >= 0 ? static_cast<int>(server->pid) : 0;
}

int DropBoundedTaskServer(const char* task)
{
    TaskServer* server = FindServer(task);
    if (!server || server->socket < 0)
        return 0;
    const int pid = static_cast<int>(server->pid);
    close(server->socket);
    server->socket = -1;
    server->pid = -1;
    server->owner = -1;
    return pid;
}

void EndBoundedTaskServers()
{
    for (TaskServer& server : tServers.list)
        EndServer(server);
}

void SetBoundedTaskMemoryLeft(uint64_t bytes)
{
    gTestMemoryLeft = bytes;
}

void SetBoundedTaskTimersRefused(bool processTimer, bool profilingTimer)
{
    uint64_t refused = 0;
    if (processTimer)
        refused |= kNoProcessTimer;
    if (profilingTimer)
        refused |= kNoProfilingTimer;
    gTestNoTimers = refused;
}

} // namespace test

} // namespace compat
