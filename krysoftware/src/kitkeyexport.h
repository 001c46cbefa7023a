// Writes the private half of a libcrypto RSA or DSA key as PrivateKeyInfo
// DER from its numbers, in wiped storage (kitder.h says why libcrypto's
// encoders are kept off key bytes): rsaEncryption with NULL parameters and
// a two-prime RSAPrivateKey, or the X9.57 id-dsa with Dss-Parms and the
// private value.
#ifndef KRYSOFTWARE_KITKEYEXPORT_H
#define KRYSOFTWARE_KITKEYEXPORT_H

#include "secretbytes.h"

#include <openssl/evp.h>

namespace kit {

// One number of the key (an OSSL_PKEY_PARAM_ name) as big-endian bytes;
// false when the key has none.
bool keyNumber(EVP_PKEY* key, const char* name, SecretBytes& out);

// False when libcrypto does not give every number.
bool exportPrivateKeyInfo(EVP_PKEY* key, bool rsa, SecretBytes& out);

} // namespace kit

#endif
