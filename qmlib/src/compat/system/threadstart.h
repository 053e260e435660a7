// Starting a thread the system may refuse. Threads count against the process
// limit of the player's account like processes do, so under a small one the
// system says no; std::thread's constructor then throws, and a throw nobody
// catches aborts the game. Every thread the engine starts goes through here
// instead: a refusal is an answer the caller handles (it does the work another
// way or goes without), told once in the log with the system's reason.
#pragma once

#include <cerrno>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace compat
{
namespace detail
{
// The error a test has asked the next start to fail with, or 0.
int PlannedThreadRefusal();
// Logs the refusal (once per purpose) and answers false.
bool ThreadRefused(const char* purpose, const char* instead, int error);
} // namespace detail

// Starts `body` on a new thread held by `thread`. When the system refuses one
// (a process limit reached, no memory for its stack), `thread` stays empty,
// "No thread could be started for <purpose> (<reason>): <instead>" is logged
// the first time for that purpose, and the answer is false.
template <class Body>
bool StartThread(std::thread& thread, const char* purpose, const char* instead, Body&& body)
{
    if (const int planned = detail::PlannedThreadRefusal())
        return detail::ThreadRefused(purpose, instead, planned);
    try
    {
        thread = std::thread(std::forward<Body>(body));
        return true;
    }
    catch (const std::system_error& e)
    {
        return detail::ThreadRefused(purpose, instead, e.code().value());
    }
    catch (const std::bad_alloc&)
    {
        return detail::ThreadRefused(purpose, instead, ENOMEM);
    }
}

// As StartThread, for a thread that runs on its own to its end.
template <class Body> bool StartDetachedThread(const char* purpose, const char* instead, Body&& body)
{
    std::thread thread;
    if (!StartThread(thread, purpose, instead, std::forward<Body>(body)))
        return false;
    thread.detach();
    return true;
}

// Where the stand-ins tell of what the system refused them (a thread, the
// sound device): the game's log once the run routine sets it; null, and
// before, the stand-ins' own log lines.
void SetRefusalLog(void (*log)(const char* line));
void LogRefusal(const char* format, ...) __attribute__((format(printf, 1, 2)));
} // namespace compat

namespace compat::test
{
// After `after` more thread starts succeed, the next `count` (-1: every one)
// are refused with the system error `error`, as under a process limit; an
// error of 0 lets every start through again. Either way the refusals already
// logged are forgotten, so the next one is logged again. Kept apart from
// Reset: a test that sets it sets it back.
void RefuseThreadStarts(int error, int after = 0, int count = -1);
} // namespace compat::test
