// Time services of the platform: the monotonic millisecond clock and the
// local calendar time, kept here so the core needs no POSIX header.
#pragma once

#include <cstdint>
#include <ctime>

// Milliseconds of a monotonic clock, wrapping at 2^32.
uint32_t timeGetTime();

// The local calendar time of a time value; false when it cannot be converted.
// Safe to call from several threads at once.
bool compat_localtime(std::time_t t, std::tm* out);
