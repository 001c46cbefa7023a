// The SSL 2.0 handshake as the SSL 3.0 / TLS receiving loop enters it, and
// the clear SSL 2.0 messages both use.
#ifndef SSLHP_H
#define SSLHP_H

struct SSLState;

// A server whose peer sent an SSL 2.0 CLIENT-HELLO (in the read buffer) and
// agreed SSL 2.0; a client whose SSL 2.0-form hello an SSL 2.0 SERVER-HELLO
// answered.  0 when the handshake is complete, else a negative code.
int ServerHandshake(SSLState* state, int clientAuth);
int ClientHandshake(SSLState* state);

// Sends a whole clear record (its 2-byte header in front): 0, or
// SSL_ERR_IO when it could not be written.  Counts it in writeSeqLow.
int SendClearMsg(SSLState* state, const unsigned char* record, int length);
// An SSL 2.0 ERROR message, in the clear unless encrypted.
int SendError(SSLState* state, int code, int encrypted);

#endif
