// What the JPEG 2000 decoder shows only to its tests and benchmarks: the
// decode in this process (the engine decodes every picture in a bounded copy
// of the program), the bounds a side limit gives the copy, what the last copy
// cost, and hooks that lower the bounds or make the copy crash.
#pragma once

#include <cstdint>

// DecodeJpeg2000 with the library run in this process, unbounded but for the
// header's budgets.
bool DecodeJpeg2000InProcess(const char* name, uint32_t** buffer, int* width, int* height, int* side,
                             int* alpha, int maxSide = 0);

// What decoding one picture may cost under a side limit (0: the largest): CPU
// time and memory beyond what the copy has when it starts, and the time the
// caller waits for it.
struct TJp2Bounds
{
    int cpuMilliseconds = 0;
    uint64_t memoryBytes = 0;
    int wallMilliseconds = 0;
};
TJp2Bounds Jp2DecodeBounds(int maxSide);

// What the last copy this thread started cost: CPU seconds and its peak
// resident memory in kilobytes.
struct TJp2Cost
{
    double cpuSeconds = 0;
    long peakKilobytes = 0;
};
TJp2Cost LastJp2DecodeCost();

// How many decodes this thread has started apart: a picture refused at a bound
// of its decode before is refused again without one.
uint64_t Jp2DecodesApart();

namespace render::test
{
// Bounds that replace the side limit's (0: back to them), and the time the
// caller waits (0: the one the CPU time gives). Kept until set back.
void SetJp2DecodeBounds(int cpuMilliseconds, uint64_t memoryBytes, int wallMilliseconds = 0);
// The copy crashes (a segmentation fault) before decoding, while on.
void CrashJp2Decoder(bool crash);
} // namespace render::test
