// Byte vectors for keys, plaintext and derived values: the storage comes
// from the kit's allocator and is cleansed whenever it is released, also
// when the vector grows.
#ifndef KRYSOFTWARE_SECRETBYTES_H
#define KRYSOFTWARE_SECRETBYTES_H

#include "kitmemory.h"

#include <openssl/crypto.h>

#include <cstddef>
#include <vector>

template <class T>
struct CleansingAllocator {
    using value_type = T;
    CleansingAllocator() = default;
    template <class U>
    CleansingAllocator(const CleansingAllocator<U>&) {}
    T* allocate(std::size_t n) { return kit::Allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n)
    {
        OPENSSL_cleanse(p, n * sizeof(T));
        kit::Allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const CleansingAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const CleansingAllocator<U>&) const { return false; }
};

using SecretBytes = std::vector<unsigned char, CleansingAllocator<unsigned char>>;

#endif
