// The transport of a connection that belongs to a connection handle: the
// handle's read and write callbacks with its callback user data.
#ifndef SSLHANDLEIO_H
#define SSLHANDLEIO_H

struct SSLState;

// A byte count, 0 when the peer closed, or below 0 on failure (errno set
// by the callback).
int SSL_HandleRead(SSLState* state, void* buffer, int length);
int SSL_HandleWrite(SSLState* state, const void* buffer, int length);

#endif
