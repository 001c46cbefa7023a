// The SSL 3.0 / TLS 1.0 record layer: record headers, protected record
// bodies in and out, handshake messages gathered from and held back for
// records, and the connection's engine state from creation to release.
//
// Record protection: the SSL 3.0 MAC (RFC 6101 5.2.3.1) or HMAC (RFC 2246
// 6.2.3.1) behind the fragment, then for block ciphers padding to a
// multiple of 8, all encrypted in place.  A CBC body is checked without a
// branch on its padding or MAC (RFC 5246 6.2.3.2, Lucky 13): bad padding,
// a negative data length and a bad MAC end alike, in alert (2, 20) and
// SSL_ERR_BAD_MAC.
//
// Writes of handshake, change cipher spec and alert records are built at
// once and queued, so that a would-block while they go out leaves the
// handshake where it is; SSLV3_Flush sends what waits.  Application data
// goes out record by record as the caller's writes allow.
#ifndef SSLV3IO_H
#define SSLV3IO_H

struct SSLState;

enum : int {
    SSL_CT_CHANGE_CIPHER_SPEC = 20,
    SSL_CT_ALERT = 21,
    SSL_CT_HANDSHAKE = 22,
    SSL_CT_APPLICATION_DATA = 23,
};

enum : int {
    SSL_RECORD_HEADER = 5,
    SSL_MAX_RECORD = 16384,               // body bytes this side writes
    SSL_MAX_RECORD_IN = 16384 + 2048,     // body bytes a peer may send (RFC 2246 6.2.3)
    SSL_MAX_HANDSHAKE_MESSAGE = 131072,   // body bytes of one handshake message read
    SSL_HANDSHAKE_HEADER = 4,
};

// A new zero-filled state with both eye-catchers, or null.
SSLState* SSLV3_Create(int socket, int enabledProtocols);
// free 0 ends a handshake's state (renegotiation, step-up); free 1 releases
// everything.  A null state is ignored.
void SSLV3_Destroy(SSLState* state, int free);

// Reads the next record header: the body length, SSL_ERR_SOCKET_CLOSED,
// SSL_ERR_WOULD_BLOCK, SSL_ERR_IO or SSL_ERR_BAD_MESSAGE (no SSL 3.0
// header before a version is agreed; another version once one is; a body
// longer than a peer may send, after alert (2, 10)).
int GetV3Header(SSLState* state);
// readBuffer holds at least size bytes, readCursor at its start: 0 or
// SSL_ERR_NO_MEMORY.
int GetReadBuf(SSLState* state, int size);
// Reads, decrypts and authenticates the body of the record whose header was
// read: the data length, or a negative code.  readRemaining bytes of
// accepted application data wait at readCursor = readBuffer; the record's
// data follow them.
int ReadV3Msg(SSLState* state, int length);
// Delivers at most size bytes of accepted application data, reading the
// next record as such when none waits.
int SSLV3_Read(SSLState* state, char* buffer, int length, int size);

// Appends a handshake record's data to the gathered handshake bytes: 0 or
// SSL_ERR_NO_MEMORY.
int GatherHskBytes(SSLState* state, const unsigned char* data, int length);
// The size (header included) of the next complete handshake message at
// hsIn + hsInStart; 0 while it is incomplete; SSL_ERR_BAD_MESSAGE after
// alert (2, 10) for one longer than SSL_MAX_HANDSHAKE_MESSAGE.
int ReadHskMsg(SSLState* state);

// Sends one handshake message or holds it back for the flight: the size,
// or a negative code.
int WriteHskMsg(SSLState* state, const unsigned char* message, int size);
// Application data (23): length once all of it went out, or
// SSL_ERR_WOULD_BLOCK (call again with the same data).  Other content
// types are queued and flushed: length, or a negative code of their
// building; a flush that would block leaves them queued.
int SSLV3_Write(SSLState* state, const char* data, unsigned int length, int contentType);
// Sends the queued records: 0, SSL_ERR_WOULD_BLOCK or SSL_ERR_IO.
int SSLV3_Flush(SSLState* state);

#endif
