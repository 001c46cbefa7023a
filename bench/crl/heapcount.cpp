/*
 * Keeps a running total of heap bytes and its highest value while a HeapPeak is alive. Allocations
 * reach gained() and releases lost(), either from the sanitizer's hooks or from the replacement
 * malloc family below, which forwards to glibc's own entry points. The totals are plain globals
 * without locking, so a second HeapPeak would zero the first one's figures.
 */
#include "heapcount.h"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define HEAPCOUNT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAPCOUNT_ASAN 1
#endif
#endif

#ifdef HEAPCOUNT_ASAN
// The sanitizer runtime's interface (declared here: not every compiler
// installs its header).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*on_malloc)(const volatile void*, size_t),
                                              void (*on_free)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* block);
}
#else
#include <malloc.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}
#endif

namespace {

bool counting = false;
// Signed, because a block allocated before counting began may be freed during it and take the
// total below zero.
long held = 0;
long high = 0;

void gained(size_t size)
{
    held += static_cast<long>(size);
    if (held > high)
        high = held;
}

void lost(size_t size) { held -= static_cast<long>(size); }

}  // namespace

#ifdef HEAPCOUNT_ASAN

// The sanitizer's allocator replaces the C library's, so its hooks see
// every block; a block's size is asked for before it is released.
namespace {

void on_malloc(const volatile void* block, size_t size)
{
    if (counting && block)
        gained(size);
}

void on_free(const volatile void* block)
{
    if (counting && block)
        lost(__sanitizer_get_allocated_size(block));
}

void install_hooks()
{
    // The static makes later calls do nothing, so the hooks are registered once and stay; the
    // counting flag turns them on and off.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    (void)installed;
}

}  // namespace

#else

extern "C" {

void* malloc(size_t size)
{
    void* block = __libc_malloc(size);
    // The usable size is counted, not the requested one, because free() can only ask for the
    // former and both sides must match.
    if (counting && block)
        gained(malloc_usable_size(block));
    return block;
}

void* calloc(size_t count, size_t size)
{
    void* block = __libc_calloc(count, size);
    if (counting && block)
        gained(malloc_usable_size(block));
    return block;
}

void* realloc(void* block, size_t size)
{
    if (!counting)
        return __libc_realloc(block, size);
    // Must be read first: the old block may be gone after the call.
    const size_t before = block ? malloc_usable_size(block) : 0;
    void* moved = __libc_realloc(block, size);
    // Null for a nonzero size is a failure that leaves the old block allocated, so the total
    // stays. Growing from 100 to 160 usable bytes adds 60.
    if (moved || size == 0) {
        lost(before);
        if (moved)
            gained(malloc_usable_size(moved));
    }
    return moved;
}

void free(void* block)
{
    if (counting && block)
        lost(malloc_usable_size(block));
    __libc_free(block);
}

}  // extern "C"

namespace {
void install_hooks() {}
}  // namespace

#endif

HeapPeak::HeapPeak()
{
    install_hooks();
    held = high = 0;
    counting = true;
}

HeapPeak::~HeapPeak() { counting = false; }

size_t HeapPeak::peak() const { return static_cast<size_t>(high); }
