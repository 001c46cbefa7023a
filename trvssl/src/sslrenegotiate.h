// A new SSL 3.0 handshake on an established connection, for the handles
// and the legacy interface alike.
#ifndef SSLRENEGOTIATE_H
#define SSLRENEGOTIATE_H

class SSLEngine;
struct SSLState;

// A server asks for it with a HelloRequest; a client resets its state and
// sends a new ClientHello.  The handshake then runs to its end: the result
// of a send that failed, else that of the receive.
int ssl_renegotiate(SSLEngine& engine, SSLState* state, bool isServer);

#endif
