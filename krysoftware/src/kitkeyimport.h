// Reads RSA and DSA keys in their plain DER forms straight into libcrypto
// keys, from the numbers (kitder.h says why libcrypto's readers are kept
// off key bytes).  Plain RSA: rsaEncryption with NULL parameters.  Plain
// DSA: the X9.57 key identifier (1.2.840.10040.4.1) or the OIW one
// (1.3.14.3.2.12), which libcrypto 3 reads but cannot give the private
// value of, with Dss-Parms.  Both: minimal positive INTEGERs, nothing
// trailing, no PKCS #8 attributes.  Anything else is left to libcrypto's
// readers.
#ifndef KRYSOFTWARE_KITKEYIMPORT_H
#define KRYSOFTWARE_KITKEYIMPORT_H

#include <openssl/evp.h>

#include <cstddef>

namespace kit {

// A SubjectPublicKeyInfo; null when the bytes are not the plain form or
// libcrypto refuses the numbers.
EVP_PKEY* importPlainRSAPublicKey(OSSL_LIB_CTX* libctx, const unsigned char* der, size_t length);
EVP_PKEY* importPlainDSAPublicKey(OSSL_LIB_CTX* libctx, const unsigned char* der, size_t length);

// A PrivateKeyInfo holding a two-prime RSAPrivateKey, or a DSA private
// value (whose public value is computed); null as above.
EVP_PKEY* importPlainRSAPrivateKey(OSSL_LIB_CTX* libctx, const unsigned char* der, size_t length);
EVP_PKEY* importPlainDSAPrivateKey(OSSL_LIB_CTX* libctx, const unsigned char* der, size_t length);

} // namespace kit

#endif
