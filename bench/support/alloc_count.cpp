/*
 * Replaces the global plain, array, nothrow and sized forms of operator new and delete with malloc
 * and free, counting requests in one shared atomic. Frees leave the count alone, so it only rises,
 * and a benchmark subtracts two readings to get its own share.
 */
#include "bench/support/alloc_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{

std::atomic<uint64_t> gAllocations{0};

void* Allocate(std::size_t size)
{
    // Relaxed order is enough because the counter guards no other data.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would pass for exhaustion here.
    if (void* p = std::malloc(size ? size : 1))
    {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

uint64_t AllocationCount()
{
    return gAllocations.load(std::memory_order_relaxed);
}

void* operator new(std::size_t size)
{
    return Allocate(size);
}

void* operator new[](std::size_t size)
{
    return Allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
