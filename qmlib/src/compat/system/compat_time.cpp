/*
 * Stateless wrappers over clock_gettime and localtime_r.
 */
#include "compat/system/compat_time.h"

#include <time.h>

uint32_t timeGetTime()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Only the final cast wraps: 4294967 s and 296 ms give 0.
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

bool compat_localtime(std::time_t t, std::tm* out)
{
    return localtime_r(&t, out) != nullptr;
}
