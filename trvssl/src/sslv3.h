// The SSL 3.0 / TLS 1.0 handshake: the receiving loop and its table of
// admitted messages (sslv3table), the client's messages, change cipher
// spec, Finished and alerts.  Every function returns 0 (or a positive count
// for senders and readers of data) or a negative engine code, and never
// throws.
#ifndef SSLV3_H
#define SSLV3_H

struct SSLState;

enum : int {
    SSL_HT_HELLO_REQUEST = 0,
    SSL_HT_CLIENT_HELLO = 1,
    SSL_HT_SERVER_HELLO = 2,
    SSL_HT_CERTIFICATE = 11,
    SSL_HT_SERVER_KEY_EXCHANGE = 12,
    SSL_HT_CERTIFICATE_REQUEST = 13,
    SSL_HT_SERVER_HELLO_DONE = 14,
    SSL_HT_CERTIFICATE_VERIFY = 15,
    SSL_HT_CLIENT_KEY_EXCHANGE = 16,
    SSL_HT_FINISHED = 20,
};

enum : unsigned char {
    SSL_ALERT_WARNING = 1,
    SSL_ALERT_FATAL = 2,
};

enum : unsigned char {
    SSL_AD_CLOSE_NOTIFY = 0,
    SSL_AD_UNEXPECTED_MESSAGE = 10,
    SSL_AD_BAD_RECORD_MAC = 20,
    SSL_AD_HANDSHAKE_FAILURE = 40,
    SSL_AD_NO_CERTIFICATE = 41,
    SSL_AD_BAD_CERTIFICATE = 42,
    SSL_AD_UNSUPPORTED_CERTIFICATE = 43,
    SSL_AD_NO_RENEGOTIATION = 100,
};

// type 0 client, 1 server, 2 server that asks for a client certificate.
int SSLV3_Handshake(SSLState* state, int type);
// Without a buffer: runs the handshake to its end.  With one: the count of
// application bytes copied (at most size), after any handshake the peer
// starts on the way.
int SSL_Receive(SSLState* state, char* buffer, int size);
// Agrees a version from the one a peer offers (server): 0 or
// SSL_ERR_BAD_MESSAGE.
int SetProtocolVersion(SSLState* state, const unsigned char version[2]);
// Completes an SSL 2.0 record whose first five bytes were read as a
// header: its length or a negative code.
int ReadV2Msg(SSLState* state);
// The blocking guard: on 1 makes the socket blocking (saving the mode), on
// 0 gives back what was saved.
int SetSocketBlock(SSLState* state, int* savedMode, int on);

// Client messages.
int SendV2ClientHello(SSLState* state);
int SendV3ClientHello(SSLState* state, const unsigned char* sessionId, int sessionIdLength);
int SendV3ClientKeyExchange(SSLState* state);
int SendV3CertificateVerify(SSLState* state);
// The own Certificate message (a client without a certificate: TLS 1.0 an
// empty one, SSL 3.0 the warning no_certificate instead).
int SendV3Certificate(SSLState* state);
// Reads a non-empty Certificate message of the peer, judges its chain and
// keeps the certificate and its RSA key: 0 or the failure's code.
int SSL_ReadPeerCertificate(SSLState* state, const struct SSLMessage& message);

// Change cipher spec, Finished and alerts.
int SendChangeCipherSpec(SSLState* state);
int WriteV3Finished(SSLState* state, int save);
int SaveV3Msg(SSLState* state, const void* message, int length);
// A fatal alert also removes the connection's session from the cache.
int SendAlert(SSLState* state, unsigned char level, unsigned char description);
// Sends the alert and gives back code: the refusal of a message.
int SSL_Refuse(SSLState* state, unsigned char description, int code);
// The warning close_notify of a closing SSL 3.0 or TLS connection that is
// established and has not failed, written once with whatever is queued
// before it; a would-block or a failed write drops it.  The connection
// takes no records after it.
void SSLV3_SendCloseNotify(SSLState* state);

#endif
