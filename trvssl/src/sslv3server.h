// The server's side of the SSL 3.0 / TLS 1.0 handshake: the ClientHello
// and the flight that answers it, with a ServerKeyExchange of the
// context's temporary RSA key for a 40-bit export suite on an own key over
// 512 bits (sslv3server), the client's key exchange
// and authentication (sslv3serverkx), and the HelloRequest that asks a
// client to renegotiate.  Handlers return 0 or a negative engine code.
#ifndef SSLV3SERVER_H
#define SSLV3SERVER_H

struct SSLMessage;
struct SSLState;

int RcvV3ClientHello(SSLState* state, const SSLMessage& message);
// The first message of a connection as an SSL 2.0-form CLIENT-HELLO, read
// whole into readCursor / readRemaining, whose version agrees on SSL 3.0
// or TLS 1.0 (RFC 2246 E.2): answered with the V3 flight.
int RcvV2FormClientHello(SSLState* state);
int RcvV3ClientCertificate(SSLState* state, const SSLMessage& message);
int RcvV3NoCertificate(SSLState* state, const SSLMessage& message);
int RcvV3ClientKeyExchange(SSLState* state, const SSLMessage& message);
int RcvV3CertificateVerify(SSLState* state, const SSLMessage& message);
// The peer refused to renegotiate: the client the HelloRequest asked, or
// the server a client's new hello went to.
int RcvV3NoRenegotiation(SSLState* state, const SSLMessage& message);

// Asks the client of an established connection for a new handshake, which
// the next SSL_Receive then runs to its end.  A client that did not signal
// RFC 5746 is not asked: SSL_ERR_BAD_PEER.
int SendV3HelloRequest(SSLState* state);

// The 48-byte pre-master secret of a key exchange: the decrypted block
// when good is all ones, else the random bytes, chosen without a branch.
// good is ~0u or 0.
void SSL_SelectPremaster(unsigned good, const unsigned char* decrypted, const unsigned char* random,
                         unsigned char* out);

#endif
