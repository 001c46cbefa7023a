#include "heapcount.h"

#include <malloc.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

namespace {

bool counting = false;
long held = 0;
long high = 0;

void gained(void* block)
{
    if (block) {
        held += static_cast<long>(malloc_usable_size(block));
        if (held > high)
            high = held;
    }
}

void lost(void* block)
{
    if (block)
        held -= static_cast<long>(malloc_usable_size(block));
}

}  // namespace

extern "C" {

void* malloc(size_t size)
{
    void* block = __libc_malloc(size);
    if (counting)
        gained(block);
    return block;
}

void* calloc(size_t count, size_t size)
{
    void* block = __libc_calloc(count, size);
    if (counting)
        gained(block);
    return block;
}

void* realloc(void* block, size_t size)
{
    if (!counting)
        return __libc_realloc(block, size);
    lost(block);
    void* moved = __libc_realloc(block, size);
    gained(moved ? moved : (size ? block : nullptr));
    return moved;
}

void free(void* block)
{
    if (counting)
        lost(block);
    __libc_free(block);
}

}  // extern "C"

HeapPeak::HeapPeak()
{
    held = high = 0;
    counting = true;
}

HeapPeak::~HeapPeak() { counting = false; }

size_t HeapPeak::peak() const { return static_cast<size_t>(high); }
