// ASN.1 runtime allocation hooks over the core's allocator.
#include "trvasnmemory.h"

#include <climits>

namespace {

// The allocator takes 32-bit sizes: a wider request fails rather than wraps.
bool fits(unsigned long value)
{
    return value <= UINT_MAX;
}

}  // namespace

void* trvasn_malloc(unsigned long size)
{
    return fits(size) ? trv_malloc(static_cast<unsigned int>(size), nullptr) : nullptr;
}

void* trvasn_calloc(unsigned long count, unsigned long size)
{
    if (!fits(count) || !fits(size))
        return nullptr;
    return trv_calloc(static_cast<unsigned int>(count), static_cast<unsigned int>(size), nullptr);
}

void* trvasn_realloc(void* block, unsigned long size)
{
    return fits(size) ? trv_realloc(block, static_cast<unsigned int>(size), nullptr) : nullptr;
}

void trvasn_free(void* block)
{
    trv_free(block, nullptr);
}
