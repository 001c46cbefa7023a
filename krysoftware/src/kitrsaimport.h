// Reads RSA keys in their plain DER forms straight into libcrypto keys.
// libcrypto's own readers (d2i_PUBKEY, PKCS #8) build a decoder chain on
// every call, which costs about twenty times the import itself; every
// signature check imports its issuer's key, so that price shows in every
// validation.  Only the exact common forms are read here: rsaEncryption
// with NULL parameters, minimal positive INTEGERs, nothing trailing, no
// PKCS #8 attributes.  Anything else is left to libcrypto's readers.
#ifndef KRYSOFTWARE_KITRSAIMPORT_H
#define KRYSOFTWARE_KITRSAIMPORT_H

#include <openssl/evp.h>

#include <cstddef>

namespace kit {

// A SubjectPublicKeyInfo; null when the bytes are not the plain form or
// libcrypto refuses the numbers.
EVP_PKEY* importPlainRSAPublicKey(OSSL_LIB_CTX* libctx, const unsigned char* der, size_t length);

// A PrivateKeyInfo holding a two-prime RSAPrivateKey; null as above.
EVP_PKEY* importPlainRSAPrivateKey(OSSL_LIB_CTX* libctx, const unsigned char* der, size_t length);

} // namespace kit

#endif
