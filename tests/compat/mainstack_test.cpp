// The stack a program's main loop is given under the user's stack limit: each
// case runs in a fork, as the user nobody, under a real RLIMIT_STACK.
#include "compat/system/mainstack.h"
#include "compat/system/threadstart.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <thread>

using namespace compat;

namespace
{

// What the loop asks for in these tests, and what its body then uses: more
// than any limit below leaves, well within what it asked for.
constexpr size_t kNeed = size_t{2} << 20;
constexpr size_t kDeep = kNeed / 2;

// Uses `bytes` of stack, a page at a time.
__attribute__((noinline)) int UseStack(size_t bytes)
{
    volatile char page[4096];
    page[0] = 1;
    page[sizeof page - 1] = 1;
    if (bytes <= sizeof page)
        return page[0];
    return UseStack(bytes - sizeof page) + page[sizeof page - 1];
}

// Whether the page right below the stack the caller runs on is one that no
// access reaches (the guard that makes an overflow a fault instead of a write
// over the memory below), as the process's map of its memory shows it.
bool GuardBelowThisStack()
{
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    std::ifstream maps("/proc/self/maps");
    std::string line;
    uintptr_t belowEnd = 0;
    std::string belowAccess;
    while (std::getline(maps, line))
    {
        unsigned long start = 0, end = 0;
        char access[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, access) != 3)
            continue;
        if (start <= here && here < end)
            return belowEnd == start && belowAccess == "---p";
        belowEnd = end;
        belowAccess = access;
    }
    return false;
}

// The body as the game's is: it goes deep, and so does a thread it starts
// without a size of its own (the way std::thread starts every thread). What
// it saw goes to the standard output, from its first line on.
int Body(void*)
{
    std::printf("body\n");
    const bool onCaller = gettid() == getpid();
    // A stack of the program's own making has its guard (the calling
    // thread's is the system's, kept apart from the map).
    if (!onCaller)
        std::printf("guard %d\n", GuardBelowThisStack() ? 1 : 0);
    // Memory held only through the thread's own storage, as the window
    // library holds its error text: still held at the program's end.
    static pthread_key_t key;
    pthread_key_create(&key, nullptr);
    pthread_setspecific(key, new char[64]);
    const bool deep = UseStack(kDeep) > 0;
    bool threadDeep = false;
    std::thread worker([&threadDeep] { threadDeep = UseStack(kDeep) > 0; });
    worker.join();
    std::printf("caller %d\ndeep %d %d\n", onCaller ? 1 : 0, deep ? 1 : 0, threadDeep ? 1 : 0);
    return 7;
}

constexpr rlim_t kUnlimited = RLIM_INFINITY;

struct StackCase
{
    const char* name;
    rlim_t softKb;
    rlim_t hardKb;
    bool threadRefused;
    bool memoryRefused;
    // "deep" where the body went deep on a stack of kNeed, else the refusal
    // told; how the body ran where it did.
    const char* told;
    bool onCaller;
};

const char kNoThread[] =
    "its main loop needs a stack of 2048 kB, more than the stack limit (`ulimit -Hs 64`) "
    "allows, and no thread with a stack of its own could be started for it (Resource "
    "temporarily unavailable)";
const char kNoMemory[] = "its main loop needs a stack of 2048 kB, more than the stack limit (`ulimit -s 64`) "
                         "allows, and the memory for a stack of its own was refused (Cannot allocate memory)";

const StackCase kCases[] = {
    // The limit allows the stack: the calling thread runs the body.
    {"limit enough", 8192, kUnlimited, false, false, "deep", true},
    // The hard limit allows it: the soft one is raised, the main thread's
    // stack grows past what it was, and so does a thread's.
    {"soft limit raised", 64, kUnlimited, false, false, "deep", true},
    {"soft limit raised to the hard one", 64, 4096, false, false, "deep", true},
    // Neither does: a thread with a stack of its own.
    {"own stack", 64, 64, false, false, "deep", false},
    {"own stack under a soft limit below the hard one", 32, 64, false, false, "deep", false},
    // Neither, and no thread or no memory for its stack: told, naming the limit.
    {"no thread", 32, 64, true, false, kNoThread, true},
    {"no memory", 64, 64, false, true, kNoMemory, true},
};

// Address space held now, in bytes.
rlim_t AddressSpaceNow()
{
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

const char kCaseArgument[] = "--qm-stack-case";

// A fresh copy of the test program started for a case, under its stack
// limit from the start (as the C library then chose the threads' stack from
// it, and no thread of the test runs in it): the rest of the case's limits,
// then the program's end as the game's main ends it. Other starts go on to
// the tests.
__attribute__((constructor)) void RunCase(int argc, char** argv, char**)
{
    if (argc != 3 || std::strcmp(argv[1], kCaseArgument) != 0)
        return;
    const StackCase& row = kCases[std::atoi(argv[2])];
    if (row.memoryRefused)
    {
        const rlim_t limit = AddressSpaceNow() + kNeed / 4;
        const rlimit space{limit, RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &space) != 0)
            _exit(124);
    }
    if (row.threadRefused)
        test::RefuseThreadStarts(EAGAIN);
    setvbuf(stdout, nullptr, _IONBF, 0);
    RunMainWithStack(kNeed, Body, nullptr);
}

// Reads a descriptor to its end or until `until`; false on time-out.
bool ReadAll(int fd, std::string& text, std::chrono::steady_clock::time_point until)
{
    while (std::chrono::steady_clock::now() < until)
    {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        text.append(buffer, static_cast<size_t>(n));
    }
    return false;
}

// Runs case `index` in a copy of the test program started as nobody under
// the case's stack limit; its exit status (-1 where it did not exit within
// two minutes, then killed, or was ended by a signal), what it wrote on its
// standard output and on its error stream.
int RunCopy(size_t index, std::string& out, std::string& error)
{
    const StackCase& row = kCases[index];
    int outEnds[2], errorEnds[2];
    if (pipe(outEnds) != 0 || pipe(errorEnds) != 0)
        return -1;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    // Started through a descriptor opened here: the folders above the
    // program (a private temporary checkout) need not let nobody through.
    const int program = open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (program < 0)
        return -1;
    const std::string number = std::to_string(index);
    const rlimit stack{row.softKb == kUnlimited ? kUnlimited : row.softKb << 10,
                       row.hardKb == kUnlimited ? kUnlimited : row.hardKb << 10};
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(outEnds[1], 1);
        dup2(errorEnds[1], 2);
        for (int fd : {outEnds[0], outEnds[1], errorEnds[0], errorEnds[1]})
            close(fd);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(126);
        if (setrlimit(RLIMIT_STACK, &stack) != 0)
            _exit(125);
        char* const argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(kCaseArgument),
                              const_cast<char*>(number.c_str()), nullptr};
        fexecve(program, argv, environ);
        _exit(127);
    }
    close(program);
    close(outEnds[1]);
    close(errorEnds[1]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    const bool ended = ReadAll(outEnds[0], out, until) && ReadAll(errorEnds[0], error, until);
    close(outEnds[0]);
    close(errorEnds[0]);
    if (!ended && pid > 0)
        kill(pid, SIGKILL);
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return pid > 0 && ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(MainStack, TheBodyHasTheStackItAskedForOrTheRefusalNamesTheLimit)
{
    for (size_t i = 0; i < std::size(kCases); ++i)
    {
        const StackCase& row = kCases[i];
        SCOPED_TRACE(row.name);
        std::string out, error;
        const int status = RunCopy(i, out, error);
        const std::string caller = std::string("caller ") + (row.onCaller ? "1" : "0") + "\n";
        if (std::string(row.told) == "deep")
        {
            // The program ends with the body's status, nothing said.
            EXPECT_EQ(status, 7) << out << error;
            EXPECT_EQ(out, std::string("body\n") + (row.onCaller ? "" : "guard 1\n") + caller + "deep 1 1\n");
            EXPECT_EQ(error, "");
        }
        else
        {
            // Said at once, and the program ends there: nothing of the body
            // runs on the small stack, where it would overflow partway.
            EXPECT_EQ(status, 1) << out << error;
            EXPECT_EQ(out, "");
            EXPECT_EQ(error, std::string("The game cannot start: ") + row.told + "\n");
        }
    }
}
