// The SSL 2.0 record layer and the resumable transport under both record
// layers.  A transport call that would block returns SSL_ERR_WOULD_BLOCK
// and keeps its progress in the state; the next call goes on exactly where
// it stopped.
//
// SSL 2.0 records: a two-byte header (bit 7 set, 15-bit length, no padding)
// or a three-byte one (14-bit length, padding count; bit 6 marks a
// security escape, which is not supported).  An encrypted body is the MD5
// MAC (16 bytes), the data and the padding; MAC = MD5(secret, data,
// padding, 4-byte big-endian sequence number), the secret being the
// sending direction's bulk key.
#ifndef SSLIO_H
#define SSLIO_H

#include <cstdint>

class TRVKRYDigestAlgorithm;
struct SSLState;

enum : int {
    SSL_V2_MAC_LENGTH = 16,
    SSL_V2_MAX_WRITE = 16359,  // data bytes per written record
};

// The length requested, 0 when the peer closed, SSL_ERR_WOULD_BLOCK or
// SSL_ERR_IO.  A callback answer of SSL_ERR_WOULD_BLOCK, or a negative one
// with errno EAGAIN or EWOULDBLOCK, would block.
int S_Read(SSLState* state, void* buffer, int length);
int S_Write(SSLState* state, const void* buffer, int length);

// Reads one whole record into readBuffer (readCursor and readRemaining name
// it): its length, 0 when the peer closed, or a negative code.
int SSL_ReadRecord(SSLState* state);

// Reads a record and, unless it is a clear ERROR message (three bytes, the
// first 0, returned as they are with the result 3), checks its padding,
// decrypts it and checks its MAC: the data length, 0, or a negative code.
int SSL_ReadMessage(SSLState* state);

// Data of one message: 1 to size bytes, or the code of the message read
// (a clear ERROR message gives minus its error code).
int SSL_Read(SSLState* state, void* buffer, int size);

// All length bytes in records of at most SSL_V2_MAX_WRITE: length, or
// SSL_ERR_WOULD_BLOCK (call again with the same data), SSL_ERR_IO or
// SSL_ERR_NO_MEMORY.
int SSL_Write(SSLState* state, const void* data, int length);

// Writes the MAC of data under secret and *sequence to out (16 bytes) and
// raises the sequence number: the digest's result.
int CalcMAC(TRVKRYDigestAlgorithm* digest, const unsigned char* secret, unsigned int secretLength,
            uint32_t* sequence, unsigned char* out, const unsigned char* data, unsigned int length);

#endif
