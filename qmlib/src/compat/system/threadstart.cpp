/*
 * Answers for a thread start that fails, whether the system refused it or a test planned it.
 * StartThread asks PlannedThreadRefusal first and hands any error to ThreadRefused, which logs
 * once per purpose through LogRefusal and returns false. One mutex guards the plan, the told
 * purposes and the log pointer. It is not recursive, so it must be released before LogRefusal
 * takes it again.
 */
#include "compat/system/threadstart.h"

#include "compat/window/videointernal.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace compat
{
namespace
{
std::mutex gMutex;
void (*gRefusalLog)(const char* line) = nullptr;
// Purposes whose refusal is already in the log: a caller that asks again
// (every network request, say) is refused again without a line each time.
std::set<std::string>* gToldPurposes = nullptr;

// The test's planned refusals; gPlannedError 0 when there are none.
std::atomic<int> gPlannedError{0};
int gPlannedAfter = 0;
int gPlannedCount = 0;
} // namespace

int detail::PlannedThreadRefusal()
{
    // Without a plan this read spares each start the lock. With one, the value is read again under
    // the lock, since another thread may have used up the last refusal.
    if (gPlannedError.load(std::memory_order_relaxed) == 0)
        return 0;
    std::lock_guard<std::mutex> lock(gMutex);
    const int error = gPlannedError.load();
    if (error == 0)
        return 0;
    if (gPlannedAfter > 0)
    {
        --gPlannedAfter;
        return 0;
    }
    // A negative count skips the decrement, so refusals go on. After 1 and count 2 give: pass,
    // refuse, refuse, pass.
    if (gPlannedCount > 0 && --gPlannedCount == 0)
        gPlannedError.store(0);
    return error;
}

bool detail::ThreadRefused(const char* purpose, const char* instead, int error)
{
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (!gToldPurposes)
            gToldPurposes = new std::set<std::string>;
        if (!gToldPurposes->insert(purpose).second)
            return false;
    }
    const char* reason = error != 0 ? strerrordesc_np(error) : nullptr;
    LogRefusal("No thread could be started for %s (%s): %s", purpose, reason ? reason : "unknown error",
               instead);
    return false;
}

void SetRefusalLog(void (*log)(const char* line))
{
    std::lock_guard<std::mutex> lock(gMutex);
    gRefusalLog = log;
}

void LogRefusal(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    void (*log)(const char*) = nullptr;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // Copied under the lock but called outside it, so the log function may call back in here.
        log = gRefusalLog;
    }
    if (log)
        log(line);
    else
        LogLine("%s", line);
}
} // namespace compat

namespace compat::test
{
void RefuseThreadStarts(int error, int after, int count)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gPlannedAfter = after > 0 ? after : 0;
    gPlannedCount = count;
    gPlannedError.store(count == 0 ? 0 : error);
    if (gToldPurposes)
        gToldPurposes->clear();
}
} // namespace compat::test
