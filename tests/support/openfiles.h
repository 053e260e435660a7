// Lowers the process's own open-files limit (`ulimit -n`, the soft limit) so
// that exactly `spare` more files can be opened: the limit bounds descriptor
// numbers, so the open ones below it count, and those above it (a test
// program may hold some high ones) do not. For a fork of a test; false when
// the limit cannot be set.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

inline bool LimitOpenFilesTo(int spare)
{
    // The listing takes the lowest free descriptor while it runs.
    const int listing = dup(0);
    if (listing < 0)
        return false;
    close(listing);
    std::vector<int> open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        const int fd = std::atoi(entry.path().filename().c_str());
        if (fd != listing)
            open.push_back(fd);
    }
    std::sort(open.begin(), open.end());
    auto usedBelow = [&open](int limit)
    { return static_cast<int>(std::lower_bound(open.begin(), open.end(), limit) - open.begin()); };
    // The highest limit that leaves no more than `spare` free below it.
    int limit = 0;
    while ((limit + 1) - usedBelow(limit + 1) <= spare)
        ++limit;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return false;
    files.rlim_cur = static_cast<rlim_t>(limit);
    return setrlimit(RLIMIT_NOFILE, &files) == 0;
}
