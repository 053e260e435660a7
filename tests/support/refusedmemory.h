// Memory the system refuses, on request, to the thread that asks, as under an
// address-space limit (`ulimit -v`), which the sanitized test tree cannot run
// under: RefuseAfter(n) lets that thread's next n allocations through the
// C++ allocator and throws std::bad_alloc at the one after them, once. Other
// threads (the sound's, the loader's) are never refused.
//
// A test program that uses it has the allocator of refusedmemoryallocator.h
// in a source file of its own.
#pragma once

#include <cstdlib>
#include <new>

namespace refusedmemory
{
namespace detail
{
// Allocations let through before the refusal; -1: every one is.
inline thread_local long tLeft = -1;
inline thread_local bool tRefused = false;

inline void* Allocate(std::size_t size)
{
    if (tLeft == 0)
    {
        tLeft = -1;
        tRefused = true;
        throw std::bad_alloc();
    }
    if (tLeft > 0)
        --tLeft;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace detail

inline void RefuseAfter(long allocations)
{
    detail::tRefused = false;
    detail::tLeft = allocations;
}
// Lets every allocation through again.
inline void Allow()
{
    detail::tLeft = -1;
}
// Whether the refusal asked for came since RefuseAfter.
inline bool WasRefused()
{
    return detail::tRefused;
}
} // namespace refusedmemory
