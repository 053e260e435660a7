// This test program's allocator: memory is refused when a test asks.
#include "tests/support/refusedmemoryallocator.h"
