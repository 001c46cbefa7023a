// The engine's growable heap buffers (trv_malloc blocks with a capacity):
// record data, gathered handshake bytes, saved messages, queued records.
// A buffer only grows; a block it leaves is wiped before it is freed, as
// any of them may hold key material or plaintext.
#ifndef SSLGROWBUFFER_H
#define SSLGROWBUFFER_H

#include <cstdint>

// Makes buffer hold at least needed bytes, keeping its first kept bytes;
// the capacity at least doubles.  False, with the buffer as it was, when
// memory is exhausted.
bool SSL_GrowBuffer(unsigned char*& buffer, int32_t& size, int64_t needed, int32_t kept);

// Appends length bytes behind the fill bytes of buffer: false, nothing
// changed, when memory is exhausted.
bool SSL_AppendBuffer(unsigned char*& buffer, int32_t& size, int32_t& fill, const unsigned char* data,
                      int32_t length);

// Wipes and frees the buffer and zeroes its sizes.
void SSL_FreeBuffer(unsigned char*& buffer, int32_t& size);

#endif
