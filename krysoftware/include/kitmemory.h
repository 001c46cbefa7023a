// The kit's own memory: its objects and byte buffers live in blocks of the
// core's allocator (trv_malloc, trv_realloc, trv_free), so a host that
// replaces the toolkit's allocator sees them too.  libcrypto's own
// allocations stay with libcrypto: its allocator hooks are process-wide,
// and the host application's use of OpenSSL is not ours to change.
#ifndef KRYSOFTWARE_KITMEMORY_H
#define KRYSOFTWARE_KITMEMORY_H

#include <cstddef>
#include <new>

namespace kit {

// A block of at least one byte (size 0 is taken as 1); null when the
// allocator refuses or the size does not fit its 32 bits.
void* allocate(std::size_t size);
// A null block is allocated as above; otherwise resized (size 0 taken as 1).
// When that fails the old block is freed and null is returned.
void* resize(void* block, std::size_t size);
// A null block is ignored.
void release(void* block);

// Base of the kit's objects: new and delete go through the allocator above.
struct Allocated {
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, const std::nothrow_t&) noexcept;
};

// A standard allocator over the same blocks, for the kit's containers.
template <class T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U>&) {}
    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        void* block = kit::allocate(n * sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t) { kit::release(p); }
    template <class U>
    bool operator==(const Allocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const Allocator<U>&) const { return false; }
};

} // namespace kit

#endif
