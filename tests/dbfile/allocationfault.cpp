/*
 * Replaces the global operator new and delete with ones over malloc and free, so that a
 * thread-local flag can make one allocation throw; under the sanitizers named below, arming does
 * nothing.
 */
#include "allocationfault.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

bool trvtest::allocationsCanFail()
{
    return false;
}

void trvtest::failNextAllocation() {}

#else

namespace {

thread_local bool failNext = false;

}  // namespace

bool trvtest::allocationsCanFail()
{
    return true;
}

void trvtest::failNextAllocation()
{
    failNext = true;
}

void* operator new(std::size_t size)
{
    if (failNext) {
        // Cleared before the throw, so handling the failure can allocate again.
        failNext = false;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

#endif
