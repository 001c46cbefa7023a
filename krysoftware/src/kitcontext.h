// The kit's private libcrypto context: the default and legacy providers
// loaded into a library context of our own, so that the host application's
// use of OpenSSL stays untouched.  Algorithms are fetched once.
#ifndef KRYSOFTWARE_KITCONTEXT_H
#define KRYSOFTWARE_KITCONTEXT_H

#include <openssl/evp.h>

namespace kit {

class KitContext {
public:
    enum CipherKind { DES_CBC, DES_EDE3_CBC, RC2_CBC, RC4, CIPHER_COUNT };
    enum DigestKind { MD5, SHA1, DIGEST_COUNT };

    // Null when the context or a provider could not be set up.
    static OSSL_LIB_CTX* libctx();
    static const EVP_CIPHER* cipher(CipherKind kind);
    static const EVP_MD* digest(DigestKind kind);
    static EVP_RAND* drbg();
};

} // namespace kit

#endif
