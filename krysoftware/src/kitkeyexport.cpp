#include "kitkeyexport.h"

#include "kitder.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>

namespace kit {

namespace {

// The AlgorithmIdentifier of rsaEncryption with NULL parameters, and the
// X9.57 id-dsa that libcrypto and every CA write.
const unsigned char RSA_ALGORITHM[] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                       0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};
const unsigned char DSA_X957[] = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x01};

// The INTEGERs of the named numbers, one after the other.
bool integers(EVP_PKEY* key, std::initializer_list<const char*> names, SecretBytes& out)
{
    for (const char* name : names) {
        SecretBytes value;
        if (!keyNumber(key, name, value))
            return false;
        der::appendInteger(out, value);
    }
    return true;
}

// RSAPrivateKey ::= SEQUENCE { version 0, n, e, d, p, q, dp, dq, qinv }
bool rsaPrivateKey(EVP_PKEY* key, SecretBytes& algorithm, SecretBytes& privateKey)
{
    algorithm.assign(RSA_ALGORITHM, RSA_ALGORITHM + sizeof RSA_ALGORITHM);
    SecretBytes numbers = {der::TAG_INTEGER, 1, 0};
    if (!integers(key,
                  {OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_E, OSSL_PKEY_PARAM_RSA_D, OSSL_PKEY_PARAM_RSA_FACTOR1,
                   OSSL_PKEY_PARAM_RSA_FACTOR2, OSSL_PKEY_PARAM_RSA_EXPONENT1, OSSL_PKEY_PARAM_RSA_EXPONENT2,
                   OSSL_PKEY_PARAM_RSA_COEFFICIENT1},
                  numbers))
        return false;
    der::append(privateKey, der::TAG_SEQUENCE, numbers);
    return true;
}

// AlgorithmIdentifier { id-dsa, Dss-Parms { p, q, g } }; the private key
// is INTEGER (x).
bool dsaPrivateKey(EVP_PKEY* key, SecretBytes& algorithm, SecretBytes& privateKey)
{
    SecretBytes parameters, identifier(DSA_X957, DSA_X957 + sizeof DSA_X957);
    if (!integers(key, {OSSL_PKEY_PARAM_FFC_P, OSSL_PKEY_PARAM_FFC_Q, OSSL_PKEY_PARAM_FFC_G}, parameters) ||
        !integers(key, {OSSL_PKEY_PARAM_PRIV_KEY}, privateKey))
        return false;
    der::append(identifier, der::TAG_SEQUENCE, parameters);
    der::append(algorithm, der::TAG_SEQUENCE, identifier);
    return true;
}

} // namespace

bool keyNumber(EVP_PKEY* key, const char* name, SecretBytes& out)
{
    BIGNUM* bn = nullptr;
    if (!EVP_PKEY_get_bn_param(key, name, &bn))
        return false;
    out.assign(static_cast<size_t>(BN_num_bytes(bn)), 0);
    BN_bn2bin(bn, out.data());
    BN_clear_free(bn);
    return true;
}

// PrivateKeyInfo ::= SEQUENCE { version 0, algorithm, privateKey OCTET STRING }
bool exportPrivateKeyInfo(EVP_PKEY* key, bool rsa, SecretBytes& out)
{
    SecretBytes algorithm, privateKey;
    if (!(rsa ? rsaPrivateKey(key, algorithm, privateKey) : dsaPrivateKey(key, algorithm, privateKey)))
        return false;
    SecretBytes info = {der::TAG_INTEGER, 1, 0};
    info.insert(info.end(), algorithm.begin(), algorithm.end());
    der::append(info, der::TAG_OCTET_STRING, privateKey);
    out.clear();
    der::append(out, der::TAG_SEQUENCE, info);
    return true;
}

} // namespace kit
