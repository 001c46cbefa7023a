/*
 * Turns the cipher codes of the handshake into cipher parameters by searching two constant tables.
 * SetPendingCipherSpec takes a two-byte suite and overwrites the whole spec. For SSL 2.0,
 * SSL_FindV2Kind completes a first byte to a three-byte kind, and SelectV2CipherSpec turns such a
 * kind into part of a spec. A code without a row leaves the caller's spec untouched.
 */
#include "sslsuiteparams.h"

#include "ssldes.h"
#include "sslerr.h"
#include "trvtracescope.h"

#include <cstring>

namespace {

const char kSource[] = "trvssl/src/sslsuiteparams";

struct SuiteRow {
    // The suite's second byte; the first is 0x00 for every row and is checked before the search.
    unsigned char code;
    // Export rows give the short key's length: 5 bytes are 40 bits in 0x03, 7 bytes are 56 bits in
    // 0x64. DES in 0x62 still takes 8 bytes, because they hold 56 key bits plus parity.
    SSLCipherSpec spec;
};

// RSA key exchange only; 0x07 (IDEA) is not offered.
const SuiteRow kSuites[] = {
    {0x00, {SSL_BULK_NONE, SSL_MAC_NONE, 0, SSL_EXPORT_NO_CIPHER, 0, 0, 0}},     // SSL_NULL_WITH_NULL_NULL
    {0x01, {SSL_BULK_NONE, SSL_MAC_MD5, 0, SSL_EXPORT_NO_CIPHER, 16, 0, 0}},     // SSL_RSA_WITH_NULL_MD5
    {0x02, {SSL_BULK_NONE, SSL_MAC_SHA1, 0, SSL_EXPORT_NO_CIPHER, 20, 0, 0}},    // SSL_RSA_WITH_NULL_SHA
    {0x03, {SSL_BULK_RC4, SSL_MAC_MD5, 0, SSL_EXPORT_40, 16, 5, 0}},             // SSL_RSA_EXPORT_WITH_RC4_40_MD5
    {0x04, {SSL_BULK_RC4, SSL_MAC_MD5, 0, SSL_EXPORT_NONE, 16, 16, 0}},          // SSL_RSA_WITH_RC4_128_MD5
    {0x05, {SSL_BULK_RC4, SSL_MAC_SHA1, 0, SSL_EXPORT_NONE, 20, 16, 0}},         // SSL_RSA_WITH_RC4_128_SHA
    {0x06, {SSL_BULK_RC2_CBC, SSL_MAC_MD5, 1, SSL_EXPORT_40, 16, 5, 8}},         // SSL_RSA_EXPORT_WITH_RC2_CBC_40_MD5
    {0x08, {SSL_BULK_DES_CBC, SSL_MAC_SHA1, 1, SSL_EXPORT_40, 20, 5, 8}},        // SSL_RSA_EXPORT_WITH_DES40_CBC_SHA
    {0x09, {SSL_BULK_DES_CBC, SSL_MAC_SHA1, 1, SSL_EXPORT_NONE, 20, 8, 8}},      // SSL_RSA_WITH_DES_CBC_SHA
    {0x0A, {SSL_BULK_DES3_CBC, SSL_MAC_SHA1, 1, SSL_EXPORT_NONE, 20, 24, 8}},    // SSL_RSA_WITH_3DES_EDE_CBC_SHA
    {0x62, {SSL_BULK_DES_CBC, SSL_MAC_SHA1, 1, SSL_EXPORT_56, 20, 8, 8}},        // TLS_RSA_EXPORT1024_WITH_DES_CBC_SHA
    {0x64, {SSL_BULK_RC4, SSL_MAC_SHA1, 0, SSL_EXPORT_56, 20, 7, 0}},            // TLS_RSA_EXPORT1024_WITH_RC4_56_SHA
};

struct KindRow {
    // The last two bytes give the key length in bits, high byte first: 0x00 0xC0 is 192, which
    // matches a keySize of 24 bytes.
    unsigned char kind[3];
    unsigned char bulkCipher;
    unsigned char exportClass;
    unsigned char keySize;
    unsigned char ivSize;
};

// keySize is the master key's length; export kinds send 5 of its bytes
// encrypted and the rest in the clear.
const KindRow kKinds[] = {
    {{0x01, 0x00, 0x80}, SSL_BULK_RC4, SSL_EXPORT_NONE, 16, 0},      // SSL_CK_RC4_128_WITH_MD5
    {{0x02, 0x00, 0x80}, SSL_BULK_RC4, SSL_EXPORT_40, 16, 0},        // SSL_CK_RC4_128_EXPORT40_WITH_MD5
    {{0x03, 0x00, 0x80}, SSL_BULK_RC2_CBC, SSL_EXPORT_NONE, 16, 8},  // SSL_CK_RC2_128_CBC_WITH_MD5
    {{0x04, 0x00, 0x80}, SSL_BULK_RC2_CBC, SSL_EXPORT_40, 16, 8},    // SSL_CK_RC2_128_CBC_EXPORT40_WITH_MD5
    {{0x06, 0x00, 0x40}, SSL_BULK_DES_CBC, SSL_EXPORT_NONE, 8, 8},   // SSL_CK_DES_64_CBC_WITH_MD5
    {{0x07, 0x00, 0xC0}, SSL_BULK_DES3_CBC, SSL_EXPORT_NONE, 24, 8}, // SSL_CK_DES_192_EDE3_CBC_WITH_MD5
};

}  // namespace

// Suite 0x0000 has a row too, so it succeeds with neither cipher nor MAC.
int SetPendingCipherSpec(const unsigned char* suite, SSLCipherSpec* spec)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SetPendingCipherSpec");
    // The first byte takes part: suite 0x0104 is not suite 0x0004.
    if (suite == nullptr || spec == nullptr || suite[0] != 0x00)
        return SSL_ERR_NO_CIPHERS;
    for (const SuiteRow& row : kSuites) {
        if (row.code == suite[1]) {
            *spec = row.spec;
            return 0;
        }
    }
    return SSL_ERR_NO_CIPHERS;
}

// The result points to three bytes in the static table, so it stays valid and must not be freed.
// First bytes are unique among the rows; 0x05 has none and gives null.
const unsigned char* SSL_FindV2Kind(unsigned char kind)
{
    for (const KindRow& row : kKinds)
        if (row.kind[0] == kind)
            return row.kind;
    return nullptr;
}

int SelectV2CipherSpec(const unsigned char* kind, SSLCipherSpec* spec)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SelectV2CipherSpec");
    if (kind == nullptr || spec == nullptr)
        return SSL_ERR_UNKNOWN;
    for (const KindRow& row : kKinds) {
        // The whole kind must match: 0x06 0x00 0x80 is refused although 0x06 0x00 0x40 is known.
        // The caller must supply three readable bytes.
        if (std::memcmp(row.kind, kind, sizeof row.kind) == 0) {
            // Only these four fields are written; the MAC settings and the rest keep the values
            // the caller had in the spec.
            spec->bulkCipher = row.bulkCipher;
            spec->exportClass = row.exportClass;
            spec->keySize = row.keySize;
            spec->ivSize = row.ivSize;
            return 0;
        }
    }
    return SSL_ERR_UNKNOWN;
}
