// The program's operator new and delete, which refuse memory when
// refusedmemory.h asks: included by one source file of a test program, and
// only one, which holds nothing else (a test that allocates beside the
// replaced operators is taken by the compiler for a mismatch).
#pragma once

#include <cstdlib>
#include <new>

#include "tests/support/refusedmemory.h"

void* operator new(std::size_t size)
{
    return refusedmemory::detail::Allocate(size);
}
void* operator new[](std::size_t size)
{
    return refusedmemory::detail::Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return refusedmemory::detail::Allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return refusedmemory::detail::Allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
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
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
