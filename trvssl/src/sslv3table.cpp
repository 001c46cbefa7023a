/*
 * Drives both sides of the handshake from one table. SSL_Dispatch first turns away a repeated
 * handshake message, then rowFor picks the first row whose side, state, record and message match
 * and whose condition holds, and run calls its handler and moves the state. SSL_OfferWarning takes
 * the same path without the repeat test and treats a missing row as nothing to do. The conditions
 * read what earlier steps left in SSLState, such as the hsAccepted bits set by run, lastSent and
 * noCertificateWarned, so a handler that changes one of these also changes what is admitted next.
 */
#include "sslv3table.h"

#include "sslsuiteparams.h"
#include "sslerr.h"
#include "sslsessionstore.h"
#include "sslstate.h"
#include "ssltrace.h"
#include "sslv3.h"
#include "sslv3io.h"
#include "sslv3renegotiation.h"
#include "sslv3server.h"
#include "trvtracescope.h"

namespace {

const char kSource[] = "trvssl/src/sslv3";

// Without a session store the answer is false, so certificateDue then admits no server
// Certificate.
bool newSession(const SSLState& s)
{
    return s.sessionStore != nullptr && s.sessionStore->newSession != 0;
}

// A ServerHello counts only while the ClientHello is the last message sent, and only with a
// version that was offered. Both resumes and startsNew build on this, so a hello that fails here
// matches neither row and is refused.
bool helloAnswered(const SSLState& s, const SSLMessage& m)
{
    return s.lastSent == SSL_HT_CLIENT_HELLO && SSL_ServerHelloVersionOffered(s, m);
}
// Together with startsNew this splits one message into two rows with different next states: a
// resumed session goes straight to SSL_HS_CCS_EXPECTED, a new one stays in SSL_HS_HANDSHAKE for
// the Certificate. The two exclude each other, so their order in the table does not matter.
bool resumes(const SSLState& s, const SSLMessage& m) { return helloAnswered(s, m) && SSL_ServerHelloResumes(s, m); }
bool startsNew(const SSLState& s, const SSLMessage& m) { return helloAnswered(s, m) && !SSL_ServerHelloResumes(s, m); }
bool certificateDue(const SSLState& s, const SSLMessage&) { return SSL_Accepted(s, SSL_HT_SERVER_HELLO) && newSession(s); }
bool afterCertificate(const SSLState& s, const SSLMessage&) { return SSL_Accepted(s, SSL_HT_CERTIFICATE); }
// The key is examined last, once the Certificate is in and the pending suite is a 40-bit export
// one; for other suites a ServerKeyExchange finds no row.
bool exportKey(const SSLState& s, const SSLMessage& m)
{
    return afterCertificate(s, m) && s.pendingSpec.exportClass == SSL_EXPORT_40 && SSL_ExportKeyWithin512(s, m);
}
// ServerHelloDone has no body, so one with even a single byte is refused.
bool emptyAfterCertificate(const SSLState& s, const SSLMessage& m) { return afterCertificate(s, m) && m.length == 0; }
bool oneByte(const SSLState&, const SSLMessage& m) { return m.length == 1; }
// A renegotiation runs under the keys of the one before: the peer may send
// data until its ChangeCipherSpec (RFC 2246 7.4).
bool underKeys(const SSLState& s, const SSLMessage&) { return s.readSpec.macSize != 0; }
// TLS 1.0 sends 12 bytes of verify data; SSL 3.0 sends an MD5 and a SHA-1 hash, 16 + 20 = 36.
bool finishedLength(const SSLState& s, const SSLMessage& m) { return m.length == (s.versionMinor == 1 ? 12u : 36u); }

// The server's conditions: the client's second flight follows the own
// ServerHelloDone; a Certificate and warning no_certificate (SSL 3.0 only,
// when one was asked for) exclude each other; the key exchange comes once
// a request is answered; a CertificateVerify is due after a non-empty
// Certificate.
bool afterOwnDone(const SSLState& s, const SSLMessage&) { return s.lastSent == SSL_HT_SERVER_HELLO_DONE; }
bool clientCertificate(const SSLState& s, const SSLMessage& m)
{
    return afterOwnDone(s, m) && s.noCertificateWarned == 0;
}
// The first warning is admitted here and RcvV3NoCertificate sets noCertificateWarned, which makes
// this condition false from then on and closes the Certificate row too.
bool noCertificate(const SSLState& s, const SSLMessage& m)
{
    return afterOwnDone(s, m) && s.versionMinor == 0 && s.clientAuth != 0 && s.noCertificateWarned == 0 &&
           !SSL_Accepted(s, SSL_HT_CERTIFICATE);
}
// Once a Certificate or a first warning came, another warning 41 is out of
// its place: refused, not passed over like other warnings, so neither order
// of the two reaches the key exchange without a CertificateVerify due.
bool noCertificateAgain(const SSLState& s, const SSLMessage& m)
{
    return afterOwnDone(s, m) && s.versionMinor == 0 && s.clientAuth != 0;
}
// Exists because a warning without a row is ignored: SSL_OfferWarning would return 0 and the
// handshake would go on.
int refuseOutOfPlace(SSLState* state, const SSLMessage&)
{
    return SSL_Refuse(state, SSL_AD_UNEXPECTED_MESSAGE, SSL_ERR_BAD_MESSAGE);
}
// An empty Certificate satisfies a request as well, since its accepted bit is set although
// clientCertificateIn stays 0.
bool keyExchange(const SSLState& s, const SSLMessage& m)
{
    return afterOwnDone(s, m) && (s.clientAuth == 0 || s.noCertificateWarned != 0 || SSL_Accepted(s, SSL_HT_CERTIFICATE));
}
// Depends on clientCertificateIn, not on the accepted bit: after an empty Certificate there is no
// key to verify with, and RcvV3ClientKeyExchange has already moved on to SSL_HS_CCS_EXPECTED.
bool verifyDue(const SSLState& s, const SSLMessage&)
{
    return SSL_Accepted(s, SSL_HT_CLIENT_KEY_EXCHANGE) && s.clientCertificateIn != 0;
}
// While the flag is clear, a no_renegotiation warning on an established server matches no row and
// is ignored.
bool helloRequested(const SSLState& s, const SSLMessage&) { return s.helloRequested != 0; }
bool renegotiating(const SSLState& s, const SSLMessage&) { return SSL_Renegotiating(s); }

const unsigned char C = SSL_SIDE_CLIENT;
const unsigned char S = SSL_SIDE_SERVER;
const int ALERT = SSL_CT_ALERT;
// Marks rows whose handler picks the state itself. RcvV3ClientKeyExchange, for one, stays in
// SSL_HS_HANDSHAKE when a CertificateVerify is due and otherwise sets SSL_HS_CCS_EXPECTED; a fixed
// next state in its row would overwrite that choice.
const unsigned char KEPT = SSL_STATE_KEPT;
const int HS = SSL_CT_HANDSHAKE;
const int CCS = SSL_CT_CHANGE_CIPHER_SPEC;
const int DATA = SSL_CT_APPLICATION_DATA;
const int ANY = SSL_ANY_MESSAGE;

// side, state, record, message, admitted when, handler, next state
const SSLHandshakeRow kRows[] = {
    {C, SSL_HS_START,     HS,   SSL_HT_HELLO_REQUEST,       nullptr,               SSL_RestartHandshake,    SSL_HS_HANDSHAKE},
    {C, SSL_HS_HANDSHAKE, HS,   SSL_HT_SERVER_HELLO,        resumes,               RcvV3ServerHello,        SSL_HS_CCS_EXPECTED},
    {C, SSL_HS_HANDSHAKE, HS,   SSL_HT_SERVER_HELLO,        startsNew,             RcvV3ServerHello,        SSL_HS_HANDSHAKE},
    {C, SSL_HS_HANDSHAKE, HS,   SSL_HT_CERTIFICATE,         certificateDue,        RcvV3Certificate,        SSL_HS_HANDSHAKE},
    {C, SSL_HS_HANDSHAKE, HS,   SSL_HT_SERVER_KEY_EXCHANGE, exportKey,             RcvV3ServerKeyExchange,  SSL_HS_HANDSHAKE},
    {C, SSL_HS_HANDSHAKE, HS,   SSL_HT_CERTIFICATE_REQUEST, afterCertificate,      RcvV3CertificateRequest, SSL_HS_HANDSHAKE},
    {C, SSL_HS_HANDSHAKE, HS,   SSL_HT_SERVER_HELLO_DONE,   emptyAfterCertificate, RcvV3ServerDone,         SSL_HS_CCS_EXPECTED},
    {C, SSL_HS_HANDSHAKE, HS,   SSL_HT_HELLO_REQUEST,       nullptr,               SSL_IgnoreMessage,       SSL_HS_HANDSHAKE},
    {C, SSL_HS_HANDSHAKE, ALERT, SSL_AD_NO_RENEGOTIATION,   renegotiating,         RcvV3NoRenegotiation,    SSL_HS_HANDSHAKE},
    {C, SSL_HS_HANDSHAKE, DATA, ANY,                        underKeys,             SSL_AcceptData,          SSL_STATE_KEPT},
    {C, SSL_HS_CCS_EXPECTED, CCS, ANY,                      oneByte,               RcvChangeCipherSpec,     SSL_HS_FINISHED_EXPECTED},
    {C, SSL_HS_CCS_EXPECTED, DATA, ANY,                     underKeys,             SSL_AcceptData,          SSL_STATE_KEPT},
    {C, SSL_HS_FINISHED_EXPECTED, HS, SSL_HT_FINISHED,      finishedLength,        RcvV3Finished,           SSL_HS_ESTABLISHED},
    {C, SSL_HS_ESTABLISHED, DATA, ANY,                      nullptr,               SSL_AcceptData,          SSL_HS_ESTABLISHED},
    {C, SSL_HS_ESTABLISHED, HS, SSL_HT_HELLO_REQUEST,       nullptr,               SSL_RestartHandshake,    KEPT},

    {S, SSL_HS_START,     HS,   SSL_HT_CLIENT_HELLO,        nullptr,               RcvV3ClientHello,        KEPT},
    {S, SSL_HS_HANDSHAKE, HS,   SSL_HT_CERTIFICATE,         clientCertificate,     RcvV3ClientCertificate,  SSL_HS_HANDSHAKE},
    {S, SSL_HS_HANDSHAKE, ALERT, SSL_AD_NO_CERTIFICATE,     noCertificate,         RcvV3NoCertificate,      SSL_HS_HANDSHAKE},
    {S, SSL_HS_HANDSHAKE, ALERT, SSL_AD_NO_CERTIFICATE,     noCertificateAgain,    refuseOutOfPlace,        SSL_HS_HANDSHAKE},
    {S, SSL_HS_HANDSHAKE, HS,   SSL_HT_CLIENT_KEY_EXCHANGE, keyExchange,           RcvV3ClientKeyExchange,  KEPT},
    {S, SSL_HS_HANDSHAKE, HS,   SSL_HT_CERTIFICATE_VERIFY,  verifyDue,             RcvV3CertificateVerify,  SSL_HS_CCS_EXPECTED},
    {S, SSL_HS_HANDSHAKE, DATA, ANY,                        underKeys,             SSL_AcceptData,          KEPT},
    {S, SSL_HS_CCS_EXPECTED, DATA, ANY,                     underKeys,             SSL_AcceptData,          KEPT},
    {S, SSL_HS_CCS_EXPECTED, CCS, ANY,                      oneByte,               RcvChangeCipherSpec,     SSL_HS_FINISHED_EXPECTED},
    {S, SSL_HS_FINISHED_EXPECTED, HS, SSL_HT_FINISHED,      finishedLength,        RcvV3Finished,           SSL_HS_ESTABLISHED},
    {S, SSL_HS_ESTABLISHED, DATA, ANY,                      nullptr,               SSL_AcceptData,          SSL_HS_ESTABLISHED},
    {S, SSL_HS_ESTABLISHED, HS, SSL_HT_CLIENT_HELLO,        nullptr,               RcvV3ClientHello,        KEPT},
    {S, SSL_HS_ESTABLISHED, ALERT, SSL_AD_NO_RENEGOTIATION, helloRequested,        RcvV3NoRenegotiation,    SSL_HS_ESTABLISHED},
};

// The first match wins, so row order matters where conditions overlap. On an SSL 3.0 server that
// asked for a certificate, the first no_certificate warning meets both noCertificate and
// noCertificateAgain and must reach the former; the second warning fails noCertificate and falls
// through to the refusal.
const SSLHandshakeRow* rowFor(const SSLState& s, const SSLMessage& m)
{
    const unsigned char side = s.isServer != 0 ? SSL_SIDE_SERVER : SSL_SIDE_CLIENT;
    for (const SSLHandshakeRow& row : kRows) {
        if (row.side != side || row.state != s.hsState || row.record != m.record)
            continue;
        if (row.message != ANY && row.message != m.type)
            continue;
        // Conditions run only after side, state, record and type have matched, so they need not
        // test those themselves.
        if (row.admitted == nullptr || row.admitted(s, m))
            return &row;
    }
    return nullptr;
}

// Each handshake message but HelloRequest is accepted at most once in a
// handshake; a ClientHello on an established connection starts a new one.
bool repeated(const SSLState& s, const SSLMessage& m)
{
    // run sets accepted bits and does not clear them when the handshake ends, so the bit of the
    // previous ClientHello may still be set here and would block a renegotiation.
    if (m.type == SSL_HT_CLIENT_HELLO && s.hsState == SSL_HS_ESTABLISHED)
        return false;
    return m.record == HS && m.type != SSL_HT_HELLO_REQUEST && SSL_Accepted(s, m.type);
}

int run(SSLState* state, const SSLHandshakeRow& row, const SSLMessage& m)
{
    const int rc = row.handler(state, m);
    // Only negative codes stop here, before the accepted bit and the state change; a positive
    // count of application bytes passes through to the caller.
    if (rc < 0)
        return rc;
    // The shift stays in range because each handshake row names a concrete type, so an arbitrary
    // type from the peer does not get this far. A handshake row with ANY would break that.
    if (m.record == HS && m.type != SSL_HT_HELLO_REQUEST)
        state->hsAccepted |= 1u << m.type;
    if (row.next != SSL_STATE_KEPT)
        state->hsState = row.next;
    return rc;
}

}  // namespace

bool SSL_Accepted(const SSLState& state, int type)
{
    // The type may come straight from the peer, and shifting by a negative count or by 32 and more
    // is undefined, so such types count as not accepted. Finished, type 20, tests bit 0x100000.
    return type >= 0 && type < 32 && (state.hsAccepted & (1u << type)) != 0;
}

int SSL_Dispatch(SSLState* state, const SSLMessage& message)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSL_Dispatch");
    // The repeat test comes first, so a duplicate is refused even where a row's own condition
    // would still admit it.
    const SSLHandshakeRow* row = repeated(*state, message) ? nullptr : rowFor(*state, message);
    if (row == nullptr) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "record %d, message %d not admitted in state %d",
                  message.record, message.type, state->hsState);
        return SSL_Refuse(state, SSL_AD_UNEXPECTED_MESSAGE, SSL_ERR_BAD_MESSAGE);
    }
    return run(state, *row, message);
}

int SSL_OfferWarning(SSLState* state, const SSLMessage& message)
{
    const SSLHandshakeRow* row = rowFor(*state, message);
    return row != nullptr ? run(state, *row, message) : 0;
}
