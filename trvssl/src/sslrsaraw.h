// RSA without padding, for the key-exchange blocks whose PKCS #1 padding
// the bridge builds and checks itself: the SSL 2.0 rollback marker of
// RFC 2246 E.2 lives in the padding, and a block that opens badly must not
// take another path than a good one.  libcrypto does the arithmetic (with
// blinding) in a context of this library's own, so the host's use of
// OpenSSL is untouched.
//
// Keys are TRVKRYKeys in the clear: a PrivateKeyInfo or SubjectPublicKeyInfo
// DER of an RSA key.  Neither function raises.
#ifndef SSLRSARAW_H
#define SSLRSARAW_H

#include "trvkrykey.h"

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

// The modulus length in bytes of the key, 0 when it is no usable RSA key.
unsigned int ssl_rsaModulusLength(const TRVKRYKey& key);

// block^d mod n (private key) or block^e mod n (public key) as exactly
// modulus-length bytes.  False, with result untouched, when the key is no
// RSA key of that kind in the clear or the block is not exactly modulus
// length and below the modulus: facts of the block's public form.
bool ssl_rsaRawPrivate(const TRVKRYKey& key, const unsigned char* block, unsigned int length,
                       SSLSecretBytes& result);
bool ssl_rsaRawPublic(const TRVKRYKey& key, const unsigned char* block, unsigned int length,
                      std::vector<unsigned char>& result);

#endif
