// The SSL 2.0 handshake, both sides, with session resumption and client
// certificates.  The receiving loop of the SSL 3.0 / TLS engine reads the
// first SSL 2.0 message and enters here; each entry runs the whole
// handshake in one call over a blocking transport and returns 0 when it is
// complete, else a negative engine code (the connection is then unusable).
//
// What SSL 2.0 cannot defend, whatever this code does:
// - An SSL 2.0 server that offers the export or DES kinds exposes its RSA
//   key to the DROWN attack on that key's SSL 3.0 and TLS sessions: give
//   SSL 2.0 a key of its own.
// - Two peers that both speak only SSL 2.0 have no protection against a
//   downgrade of their cipher kinds.
// - Peers that also speak SSL 3.0 or TLS detect a rollback to SSL 2.0
//   (RFC 2246 E.2): the client marks its CLIENT-MASTER-KEY block with eight
//   0x03 bytes and the server takes a marked block as a failed decryption.
//   A server key on a token decrypts with CKM_RSA_PKCS, which hides the
//   padding: the mark is not checked there.
//
// A CLIENT-MASTER-KEY that cannot be used (another kind than the server
// chose, clear or key-argument bytes of the wrong length, an RSA failure, a
// decrypted part of the wrong length, the rollback mark, a record too short
// to parse) gives a random master key of the kind's length, selected
// without a branch on the decryption: the handshake then fails at
// CLIENT-FINISHED exactly as with a wrong key, after the same messages.
#ifndef SSLHP_H
#define SSLHP_H

struct SSLState;

// Error codes of the SSL 2.0 ERROR message.
enum : int {
    SSL_V2_ERROR_NO_CIPHER = 0x0001,
    SSL_V2_ERROR_NO_CERTIFICATE = 0x0002,
    SSL_V2_ERROR_BAD_CERTIFICATE = 0x0004,
    SSL_V2_ERROR_UNSUPPORTED_CERTIFICATE_TYPE = 0x0006,
    SSL_V2_ERROR_BAD_PEER = 0xFFF0,  // a malformed or unexpected message
};

// Server: the client's CLIENT-HELLO is in the read buffer (readCursor,
// readRemaining) and SSL 2.0 is agreed; clientAuth asks for a certificate.
int ServerHandshake(SSLState* state, int clientAuth);
// Client: its SSL 2.0-form hello (challenge in the state) was answered by
// the SERVER-HELLO in the read buffer.
int ClientHandshake(SSLState* state);

// Sends a whole clear record, its two-byte header in front: 0, or
// SSL_ERR_IO when it could not be written.  Counts it in writeSeqLow.
int SendClearMsg(SSLState* state, const unsigned char* record, int length);
// An ERROR message, in the clear unless encrypted: the write's result.
int SendError(SSLState* state, int code, int encrypted);

// The messages of each side: 0 or a negative code.
int SendServerHello(SSLState* state, int newSession, const unsigned char* cipherSpecs, int length);
int SendServerVerify(SSLState* state);
int SendRequestCertificate(SSLState* state);
int SendServerFinished(SSLState* state);
int SendClientMasterKey(SSLState* state);
int SendClientCertificate(SSLState* state, const unsigned char* certChallenge, int length);
int SendClientFinished(SSLState* state);

// Server: judges a CLIENT-CERTIFICATE and its response.
int CheckClientCertificate(SSLState* state, const unsigned char* certificate, int certificateLength,
                           const unsigned char* response, int responseLength);

// Client: a fresh master key and key argument for the kind in pendingSpec.
int GenerateMasterKey(SSLState* state);
// Both sides: the bulk keys and MAC digests of both directions from the
// session's master key and key argument, the challenge and the connection ID.
int ProduceKeys(SSLState* state);

// Frees what *buffer holds and stores a trv_malloc copy of length bytes
// there (a null source only clears it): 0, or SSL_ERR_NO_MEMORY.
int Copy(unsigned char** buffer, const unsigned char* source, int length);

#endif
