// SSLCipherSpec, the parameters of a negotiated suite that the record
// layers and the key derivation use (the CipherSpec of RFC 6101), and the
// two tables that fill it from an SSL 3.0 / TLS 1.0 suite code or an SSL
// 2.0 cipher kind.
#ifndef SSLSUITEPARAMS_H
#define SSLSUITEPARAMS_H

enum : unsigned char {
    SSL_MAC_NONE = 0,
    SSL_MAC_MD5 = 1,
    SSL_MAC_SHA1 = 2,
};

enum : unsigned char {
    SSL_EXPORT_NONE = 0,       // full strength
    SSL_EXPORT_NO_CIPHER = 1,  // no encryption
    SSL_EXPORT_40 = 2,         // 40-bit secret keys
    SSL_EXPORT_56 = 3,         // 1024-bit RSA export suites
};

struct SSLCipherSpec {
    unsigned char bulkCipher;     // SSL_BULK_... of ssldes.h
    unsigned char macAlgorithm;   // SSL_MAC_...
    unsigned char isBlockCipher;  // 1 for the CBC ciphers
    unsigned char exportClass;    // SSL_EXPORT_...
    unsigned char macSize;        // MAC secret and MAC length: 0, 16 or 20
    unsigned char keySize;        // bulk key bytes; for export suites the secret part
    unsigned char ivSize;         // 0 or 8
};

// Fills spec from the two-byte suite code {0x00, code}: 0, or SSL_ERR_NO_CIPHERS
// for a suite the table does not hold, with spec left untouched.
int SetPendingCipherSpec(const unsigned char* suite, SSLCipherSpec* spec);

// Sets the bulk cipher, export class, key and IV sizes of spec from a
// three-byte SSL 2.0 cipher kind (the MAC is always MD5): 0, or
// SSL_ERR_UNKNOWN for a kind the table does not hold.
int SelectV2CipherSpec(const unsigned char* kind, SSLCipherSpec* spec);

// The three bytes of the SSL 2.0 cipher kind whose first byte is kind, or
// null for a kind the table does not hold.
const unsigned char* SSL_FindV2Kind(unsigned char kind);

#endif
