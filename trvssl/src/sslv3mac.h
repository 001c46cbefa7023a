// Record MACs of SSL 3.0 and TLS 1.0, and the opening of a decrypted CBC
// record body in a time that does not depend on its padding or its MAC.
#ifndef SSLV3MAC_H
#define SSLV3MAC_H

#include <cstdint>

class TRVKRYDigestAlgorithm;
struct SSLCipherSpec;
struct SSLState;

// The MAC of one record into out (the cipher spec's macSize bytes): HMAC when the
// header's minor version is 1, else the SSL 3.0 MAC.  Advances the sequence
// number.  0 or the digest's code.
int CalcV3MAC(TRVKRYDigestAlgorithm* digest, const unsigned char* macSecret, const SSLCipherSpec* spec,
              const unsigned char* fragment, int length, const unsigned char* recordHeader, uint32_t* seqLow,
              uint32_t* seqHigh, unsigned char* out);

// Checks the padding and the MAC of a decrypted CBC body of the read
// direction (length a multiple of the block size, above the MAC size).
// Under TLS 1.0 every padding byte must equal the length byte, under SSL
// 3.0 the padding length must be below the block size.  Bad padding is
// taken as none, the MAC is always computed over the same number of hash
// blocks and compared in constant time.  0 with *dataLength set,
// SSL_ERR_BAD_MAC, or the digest's code.
int SSL_OpenCbcBody(SSLState* state, const unsigned char* body, int length, int* dataLength);

#endif
