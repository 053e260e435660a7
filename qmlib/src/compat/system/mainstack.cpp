#include "compat/system/mainstack.h"

#include "compat/system/threadstart.h"

#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace compat
{
namespace
{

struct StackCall
{
    int (*body)(void*);
    void* argument;
};

void* CallBodyAndExit(void* argument)
{
    StackCall& call = *static_cast<StackCall*>(argument);
    std::exit(call.body(call.argument));
}

bool Enough(rlim_t limit, size_t bytes)
{
    return limit == RLIM_INFINITY || limit >= bytes;
}

// Threads started without a size of their own take the stack the C library
// chose at the program's start from the soft limit, as small as it was then.
void RaiseThreadStackDefault(size_t bytes)
{
    pthread_attr_t attributes;
    if (pthread_getattr_default_np(&attributes) != 0)
        return;
    size_t size = 0;
    if (pthread_attr_getstacksize(&attributes, &size) == 0 && size < bytes &&
        pthread_attr_setstacksize(&attributes, bytes) == 0)
        pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
}

// The limit as the user would set it: `ulimit -s` sets both, so a hard limit
// apart from the soft one is named as such.
std::string LimitText(const rlimit& limit)
{
    char text[64];
    std::snprintf(text, sizeof text, "`ulimit -%ss %llu`", limit.rlim_max == limit.rlim_cur ? "" : "H",
                  static_cast<unsigned long long>(limit.rlim_max / 1024));
    return text;
}

// Told at once with a single write: the stack left may hold little more.
void Refuse(size_t bytes, const rlimit& limit, const char* what, int error)
{
    const char* reason = strerrordesc_np(error);
    char text[512];
    std::snprintf(text, sizeof text,
                  "its main loop needs a stack of %zu kB, more than the stack limit (%s) allows, and %s (%s)",
                  bytes / 1024, LimitText(limit).c_str(), what, reason ? reason : "unknown error");
    char line[600];
    const int length = std::snprintf(line, sizeof line, "The game cannot start: %s\n", text);
    ssize_t written = write(STDERR_FILENO, line, std::min(sizeof line - 1, static_cast<size_t>(length)));
    (void)written;
}

// Runs the body on a thread whose stack is mapped here (its lowest page left
// untouchable, so that passing it is a crash, not another mapping's memory),
// which ends the program; returns only where the thread or its stack is
// refused, told.
// The calling thread holds back the signals sent to the process while it
// waits, so that they reach the body's thread as they would have reached the
// body on this one.
void RunOnOwnStack(size_t bytes, StackCall& call, const rlimit& limit)
{
    const long page = sysconf(_SC_PAGESIZE);
    const size_t guard = page > 0 ? static_cast<size_t>(page) : 4096;
    void* at = mmap(nullptr, guard + bytes, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (at == MAP_FAILED || mprotect(at, guard, PROT_NONE) != 0)
    {
        const int error = errno;
        if (at != MAP_FAILED)
            munmap(at, guard + bytes);
        Refuse(bytes, limit, "the memory for a stack of its own was refused", error);
        return;
    }
    pthread_attr_t attributes;
    pthread_t thread;
    int error = detail::PlannedThreadRefusal();
    if (error == 0)
    {
        error = pthread_attr_init(&attributes);
        if (error == 0)
        {
            error = pthread_attr_setstack(&attributes, static_cast<char*>(at) + guard, bytes);
            if (error == 0)
                error = pthread_create(&thread, &attributes, CallBodyAndExit, &call);
            pthread_attr_destroy(&attributes);
        }
    }
    if (error != 0)
    {
        munmap(at, guard + bytes);
        Refuse(bytes, limit, "no thread with a stack of its own could be started for it", error);
        return;
    }
    sigset_t held;
    sigfillset(&held);
    for (int own : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP})
        sigdelset(&held, own);
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
    pthread_join(thread, nullptr);
}

} // namespace

void RunMainWithStack(size_t bytes, int (*body)(void*), void* argument)
{
    RaiseThreadStackDefault(bytes);
    StackCall call{body, argument};
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || Enough(limit.rlim_cur, bytes))
        std::exit(body(argument));
    if (Enough(limit.rlim_max, bytes))
    {
        const rlimit raised{bytes, limit.rlim_max};
        if (setrlimit(RLIMIT_STACK, &raised) == 0)
            std::exit(body(argument));
    }
    RunOnOwnStack(bytes, call, limit);
    // Refused (told already), or not reached: the body's thread ends the
    // program. The body does not run here: on the small stack even finding
    // the program's own files may overflow it, and neither the exit
    // handlers nor the destructors of statics are sure to fit either.
    _exit(EXIT_FAILURE);
}

} // namespace compat
