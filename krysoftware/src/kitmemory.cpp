/*
 * Routes the kit's heap use through the trv allocator, for raw blocks and for classes derived from
 * Allocated. Sizes too large for it fail as a null pointer, which only the throwing operator new
 * turns into bad_alloc.
 */
#include "kitmemory.h"

#include "trvbase.h"

#include <climits>

namespace kit {

namespace {

// The allocator takes 32-bit sizes; 0 becomes 1, so that a block is never
// mistaken for a failure.
bool blockSize(std::size_t size, unsigned int& out)
{
    if (size > UINT_MAX)
        return false;
    out = size == 0 ? 1u : static_cast<unsigned int>(size);
    return true;
}

} // namespace

void* allocate(std::size_t size)
{
    unsigned int n = 0;
    return blockSize(size, n) ? trv_malloc(n, nullptr) : nullptr;
}

// Unlike realloc, a failure frees the old block, including when the size is refused before the
// allocator is called. Callers must drop the old pointer whatever the result.
void* resize(void* block, std::size_t size)
{
    if (block == nullptr)
        return allocate(size);
    unsigned int n = 0;
    void* moved = blockSize(size, n) ? trv_realloc(block, n, nullptr) : nullptr;
    if (moved == nullptr)
        trv_free(block, nullptr);
    return moved;
}

void release(void* block)
{
    if (block != nullptr)
        trv_free(block, nullptr);
}

void* Allocated::operator new(std::size_t size)
{
    void* block = allocate(size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* Allocated::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void Allocated::operator delete(void* block) noexcept
{
    release(block);
}

void Allocated::operator delete(void* block, const std::nothrow_t&) noexcept
{
    release(block);
}

} // namespace kit
