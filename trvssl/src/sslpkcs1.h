// PKCS #1 v1.5 encryption blocks (RFC 8017, 7.2; block type 2), built and
// opened by the bridge itself over raw RSA:
//   00 02 PS 00 M     PS: at least 8 non-zero random bytes
// An SSL 2.0 client that also speaks SSL 3.0 or TLS ends PS with eight 0x03
// bytes (RFC 2246 E.2), and a server that also speaks them refuses such a
// block, so a man in the middle cannot roll both back to SSL 2.0.
//
// Opening runs in time independent of the block's content: a bad block
// differs from a good one only in the answer.
#ifndef SSLPKCS1_H
#define SSLPKCS1_H

#include "sslrsaraw.h"
#include "sslrsarawkey.h"

#include <functional>
#include <vector>

// Fills the bytes with random bytes (zero bytes allowed).
typedef std::function<void(unsigned char* bytes, unsigned int length)> SSLRandomSource;

// The block of modulusLength bytes for the message; false when the message
// leaves fewer than 8 padding bytes.
bool ssl_pkcs1Pad(unsigned int modulusLength, const unsigned char* message, unsigned int messageLength,
                  bool rollbackMarker, const SSLRandomSource& random, std::vector<unsigned char>& block);

// The signature block (type 1: 0xFF padding) of modulusLength bytes for the
// message; false when the message leaves fewer than 8 padding bytes.
bool ssl_pkcs1SignaturePad(unsigned int modulusLength, const unsigned char* message, unsigned int messageLength,
                           std::vector<unsigned char>& block);

// The message of the block.  True for a well-formed block; with
// refuseRollback a block whose padding ends in eight 0x03 bytes is not.
// The message is written to message (resized to its length) whatever the
// answer; callers use it only on true.
bool ssl_pkcs1Unpad(const SSLSecretBytes& block, bool refuseRollback, SSLSecretBytes& message);

// Raw private decryption with the key, then the above.
bool ssl_pkcs1Open(const SSLRsaRawKey& privateKey, const unsigned char* block, unsigned int length,
                   bool refuseRollback, SSLSecretBytes& message);

// The RSA pre-master secret (RFC 5246 7.4.7.1) is 48 bytes that start with
// the client's version; hello is the ClientHello's version and alternative
// the other one admitted (hello itself when there is none).  Each function
// below writes kSSLPremasterLength bytes to premaster: the block's message
// when it is a well-formed block of a 48-byte message starting with one of
// the versions, else the fallback, chosen without a branch on the block, so
// that a bad block shows only in the secret the caller goes on with.
const unsigned int kSSLPremasterLength = 48;

// A raw-decrypted block of the modulus length.
void ssl_pkcs1SelectPremaster(const SSLSecretBytes& block, unsigned int hello, unsigned int alternative,
                              const unsigned char* fallback, unsigned char* premaster);

// A message already taken out of its block (by a token).
void ssl_selectPremaster(const SSLSecretBytes& message, unsigned int hello, unsigned int alternative,
                         const unsigned char* fallback, unsigned char* premaster);

// Raw private decryption with the key, then ssl_pkcs1SelectPremaster.  False
// (premaster the fallback) only when the key is no usable RSA key: a fact of
// the key, not of the block.
bool ssl_pkcs1OpenPremaster(const SSLRsaRawKey& privateKey, const unsigned char* block, unsigned int length,
                            unsigned int hello, unsigned int alternative, const unsigned char* fallback,
                            unsigned char* premaster);

#endif
