// The bridge through which the handshakes have a peer's certificates
// judged: the key context's validators over its trusted certificates and
// CRLs, and the step-up approval of a server's certificate.  Each call
// returns 0 (valid, or validation switched off) or an engine code, and lets
// no exception out.
//
// Validation judges the chain alone: no call names the host the
// application meant to reach, so comparing the peer certificate's names
// with it is the application's part.
#ifndef SSLCMSVALIDATE_H
#define SSLCMSVALIDATE_H

#include "asn_buffer.h"

struct SSLState;
class TBSCertificate;
struct TRVContext;

// One DER certificate (SSL 2.0 carries no more).
int cms_validateCert(TRVContext* context, const r_buffer_t& certificate);

// A Certificate message's list: the view starts at the DER of the first
// certificate (behind its 3-byte length) and spans the whole list length;
// firstLength is the first certificate's length.  The certificates behind
// it help build the chain.  On a client it records stepUpApproved for the
// server's certificate, before validation.
int cms_validateCertChain(SSLState* state, const r_buffer_t& list, unsigned firstLength);

// 1 when the extended key usage lists the step-up purpose, else 0; a
// malformed extension throws its TRVASNException.
int approveSSLStepUp(const TBSCertificate& certificate);

#endif
