// SSLRsaRawKey: RSA without padding, for the key-exchange blocks whose
// PKCS #1 padding the bridge builds and checks itself: the SSL 2.0 rollback
// marker of RFC 2246 E.2 lives in the padding, and a block that opens badly
// must not take another path than a good one.  libcrypto does the
// arithmetic (with blinding) in a context of this library's own
// (sslrsarawcontext.h), so the host's use of OpenSSL is untouched.
//
// The key is a TRVKRYKey in the clear (a PrivateKeyInfo or
// SubjectPublicKeyInfo DER of an RSA key), decoded once when the object is
// made: decoding costs more than the private operation itself, so the
// owners of a key used on every handshake (a key record, a temporary pair)
// keep one of these beside it.  A made key is never changed, so one object
// may serve many threads at once; each operation makes its own
// EVP_PKEY_CTX.  libcrypto wipes its copy when the object goes.  Nothing
// here raises.
#ifndef SSLRSARAWKEY_H
#define SSLRSARAWKEY_H

#include "sslrsaraw.h"
#include "trvkrykey.h"

#include <memory>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;
class SSLRsaRawContext;

class SSLRsaRawKey {
public:
    // No key: every operation fails.
    SSLRsaRawKey();
    // The private key of a private PrivateKeyInfo DER, the public key of a
    // public SubjectPublicKeyInfo DER; no key when it is neither or not RSA.
    explicit SSLRsaRawKey(const TRVKRYKey& key);
    ~SSLRsaRawKey();
    SSLRsaRawKey(SSLRsaRawKey&& other) noexcept;
    SSLRsaRawKey& operator=(SSLRsaRawKey&& other) noexcept;
    SSLRsaRawKey(const SSLRsaRawKey&) = delete;
    SSLRsaRawKey& operator=(const SSLRsaRawKey&) = delete;

    // The modulus length in bytes, 0 without a key.
    unsigned int modulusLength() const;
    // block^d mod n (private key) or block^e mod n (public key) as exactly
    // modulus-length bytes.  False, with result untouched, when the key is
    // no RSA key of that kind or the block is not exactly modulus length and
    // below the modulus: facts of the block's public form.
    bool rawPrivate(const unsigned char* block, unsigned int length, SSLSecretBytes& result) const;
    bool rawPublic(const unsigned char* block, unsigned int length, std::vector<unsigned char>& result) const;

private:
    template <class Bytes>
    bool raw(bool usePrivate, const unsigned char* block, unsigned int length, Bytes& result) const;

    std::shared_ptr<const SSLRsaRawContext> m_context;
    EVP_PKEY* m_key;
    bool m_isPrivate;
};

#endif
