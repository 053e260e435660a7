// Counts every allocation made through operator new in the benchmark binary,
// so benchmarks can report allocations per operation.
#pragma once

#include <cstdint>

uint64_t AllocationCount();
