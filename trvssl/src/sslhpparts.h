// Pieces both sides of the SSL 2.0 handshake use: sending a message,
// the own certificate, the peer's certificate and key, the data a client
// certificate's response signs, and the trace of a failure.
#ifndef SSLHPPARTS_H
#define SSLHPPARTS_H

#include "sslcmscertinfo.h"
#include "sslcmsvalidate.h"
#include "sslsecretbytes.h"
#include "sslv2messages.h"

#include <memory>

class r_buffer_t;
struct SSLState;
struct TRVContext;
struct vsl_session_info;

// Sends the message in the clear (its own record) or encrypted: 0 or a
// negative code.  A message a single record cannot carry is not sent.
int SSLV2_Send(SSLState* state, const SSLV2Message& message, bool encrypted);

// The own certificate (the first of the own chain), or null.
const unsigned char* SSLV2_OwnCertificate(SSLState* state, unsigned int* length);

// Replaces peerPublicKey by the certificate's key: 0 or a negative code.
int SSLV2_TakePeerKey(SSLState* state, const unsigned char* certificate, unsigned int length);

// A legacy connection with a peer details record fills it from the
// session's peer certificate and keeps the flat form in the session.
void SSLV2_KeepPeerCertInfo(SSLState* state);

// What a client certificate's response signs: the client's read key, the
// client's write key, the certificate challenge and the server's
// certificate; null when the keys are not in place.
std::unique_ptr<SSLSecretBytes> SSLV2_CertificateProof(SSLState* state, const unsigned char* challenge,
                                                      unsigned int challengeLength,
                                                      const unsigned char* serverCertificate,
                                                      unsigned int serverCertificateLength);

// The code of a three-byte ERROR message as the handshake returns it
// (minus the error code), or 0 when the message is no ERROR.
int SSLV2_ErrorResult(const unsigned char* message, int length);

// Writes text to the trace at the failure level and returns code.
int SSLV2_Fail(unsigned int line, const char* text, int code);

#endif
