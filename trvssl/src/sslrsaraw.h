// Wiping of secret bytes, and the byte arrays of the raw RSA operations
// (sslrsarawkey.h) that wipe themselves.
#ifndef SSLRSARAW_H
#define SSLRSARAW_H

#include <cstddef>
#include <memory>
#include <vector>

// Wipes the bytes so that no compiler drops the stores.
void ssl_cleanse(void* bytes, std::size_t length);

// Bytes wiped before their storage is released.
template <class T>
struct SSLCleansingAllocator {
    typedef T value_type;
    SSLCleansingAllocator() = default;
    template <class U>
    SSLCleansingAllocator(const SSLCleansingAllocator<U>&) {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n)
    {
        ssl_cleanse(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const SSLCleansingAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const SSLCleansingAllocator<U>&) const { return false; }
};
typedef std::vector<unsigned char, SSLCleansingAllocator<unsigned char> > SSLSecretBytes;

#endif
