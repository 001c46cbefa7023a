// The server's reading of a ClientHello and the flight that answers it.
#include "sslv3server.h"

#include "sslciph.h"
#include "sslsuiteparams.h"
#include "sslcms.h"
#include "sslctx.h"
#include "sslmd.h"
#include "sslerr.h"
#include "sslmessagereader.h"
#include "sslsessionstore.h"
#include "sslsidcachecalls.h"
#include "sslv2messages.h"
#include "sslstate.h"
#include "ssltrace.h"
#include "sslv3.h"
#include "sslv3io.h"
#include "sslv3message.h"
#include "sslv3renegotiation.h"
#include "sslv3table.h"
#include "trvtracescope.h"

#include <cstring>
#include <memory>

namespace {

const char kSource[] = "trvssl/src/sslv3server";
const uint32_t kRandom = 32;
const uint32_t kLongestSessionId = 32;
const int kV3Session = 30;
const int kLongestExportKey = 512;
const unsigned char kRsaSign = 1;
const unsigned int kMd5Length = 16;
const unsigned int kSignedHashes = 36;
const unsigned int kV2FormEntry = 3;
const unsigned int kShortestChallenge = 16;
const unsigned char kNullCompression[1] = {0};

struct ClientHello {
    const unsigned char* version = nullptr;
    const unsigned char* random = nullptr;
    const unsigned char* id = nullptr;
    uint32_t idLength = 0;
    const unsigned char* suites = nullptr;
    uint32_t suitesLength = 0;
    const unsigned char* compressions = nullptr;
    uint32_t compressionsLength = 0;
    SSLHelloExtensions extensions;
};

// 0; SSL_ERR_BAD_PEER for a session ID over 32 bytes or a suite list that
// is empty, of odd length or runs past the message; else
// SSL_ERR_BAD_MESSAGE.
int parse(const SSLMessage& m, ClientHello& h)
{
    SSLMessageReader r(m.body, m.length);
    h.version = r.bytes(2);
    h.random = r.bytes(kRandom);
    if (h.random == nullptr || !r.vector(1, h.id, h.idLength))
        return SSL_ERR_BAD_MESSAGE;
    if (h.idLength > kLongestSessionId)
        return SSL_ERR_BAD_PEER;
    if (!r.vector(2, h.suites, h.suitesLength) || h.suitesLength == 0 || h.suitesLength % 2 != 0)
        return SSL_ERR_BAD_PEER;
    if (!r.vector(1, h.compressions, h.compressionsLength) || h.compressionsLength == 0)
        return SSL_ERR_BAD_MESSAGE;
    if (r.atEnd())
        return 0;
    const unsigned char* rest = h.compressions + h.compressionsLength;
    const auto restLength = static_cast<uint32_t>(m.body + m.length - rest);
    return SSL_ReadHelloExtensions(rest, restLength, h.extensions) ? 0 : SSL_ERR_BAD_MESSAGE;
}

bool newSession(const SSLState& s)
{
    return s.sessionStore->newSession != 0;
}

bool offered(const ClientHello& h, const unsigned char* suite)
{
    return GetIsV3CipherIncluded(suite, h.suites, h.suitesLength) != 0;
}

bool ownSuite(const SSLState& s, const unsigned char* suite)
{
    unsigned int length = 0;
    const unsigned char* list = ssl_GetV3CipherSuite(&s, &length);
    return list != nullptr && GetIsV3CipherIncluded(suite, list, length) != 0;
}

int ownKeyBits(SSLState& s)
{
    int bits = 0;
    return cms_getMyPrivateKeySizeInBit(&s, &bits) == 0 ? bits : 0;
}

// A 40-bit export suite keeps the pre-master secret under a key of at most
// 512 bits: a longer own key only signs, and the context's temporary key
// carries the key exchange (RFC 2246 7.4.3).
bool temporaryKeyDue(SSLState& s)
{
    return s.pendingSpec.exportClass == SSL_EXPORT_40 && ownKeyBits(s) > kLongestExportKey;
}

bool exportAllowed(SSLState& s)
{
    return ownKeyBits(s) > 0 && s.context != nullptr && s.context->rsaTempKeyPair != nullptr;
}

// The first of the own suites, in the own order, that the client offers.
const unsigned char* chooseSuite(SSLState& s, const ClientHello& h)
{
    unsigned int length = 0;
    const unsigned char* own = ssl_GetV3CipherSuite(&s, &length);
    const bool exportOk = exportAllowed(s);
    for (unsigned int i = 0; own != nullptr && i + 1 < length; i += 2) {
        SSLCipherSpec spec = {};
        if (!offered(h, own + i) || SetPendingCipherSpec(own + i, &spec) != 0)
            continue;
        if (spec.exportClass == SSL_EXPORT_40 && !exportOk)
            continue;
        return own + i;
    }
    return nullptr;
}

// The session the client offered, when it is cached and its suite is still
// offered by both sides; else a new session under a new ID.
void findSession(SSLState& s, const ClientHello& h)
{
    unsigned int length = 0;
    sidCacheLookup(1, s.sessionStore, &length, h.id, h.idLength, kV3Session);
    if (newSession(s))
        return;
    const unsigned char* suite = GetSelectCipher(s.sessionStore);
    if (suite != nullptr && offered(h, suite) && ownSuite(s, suite))
        return;
    sidCacheLookup(1, s.sessionStore, &length, nullptr, 0, kV3Session);
    StorePeerCert(s.sessionStore, nullptr, 0);
}

// A handshake on an established connection starts from a clean slate but
// keeps the side's own settings.
void beginRenegotiation(SSLState& s)
{
    const unsigned char clientAuth = s.clientAuth;
    SSLV3_Destroy(&s, 0);
    s.clientAuth = clientAuth;
}

int agreeVersion(SSLState& s, const ClientHello& h)
{
    std::memcpy(s.clientHelloVersion, h.version, 2);
    if (SetProtocolVersion(&s, h.version) != 0)
        return SSL_Refuse(&s, SSL_AD_HANDSHAKE_FAILURE, SSL_ERR_BAD_PEER);
    return 0;
}

int useSuite(SSLState& s, const ClientHello& h)
{
    const unsigned char* suite = newSession(s) ? chooseSuite(s, h) : GetSelectCipher(s.sessionStore);
    if (suite == nullptr) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "no cipher suite in common");
        return SSL_Refuse(&s, SSL_AD_HANDSHAKE_FAILURE, SSL_ERR_NO_CIPHERS);
    }
    if (std::memchr(h.compressions, 0, h.compressionsLength) == nullptr) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "the null compression method is not offered");
        return SSL_Refuse(&s, SSL_AD_HANDSHAKE_FAILURE, SSL_ERR_BAD_PEER);
    }
    if (newSession(s))
        StoreSelectCipher(s.sessionStore, suite);
    s.cipherCode[0] = suite[0];
    s.cipherCode[1] = suite[1];
    s.cipherCode[2] = 0;
    return SetPendingCipherSpec(suite, &s.pendingSpec);
}

int sendServerHello(SSLState& s)
{
    unsigned int idLength = 0;
    const unsigned char* id = GetSessionID(s.sessionStore, &idLength);
    SSLBytes body;
    SSL_PutNumber(body, s.versionMajor, 1);
    SSL_PutNumber(body, s.versionMinor, 1);
    SSL_PutBytes(body, s.serverRandom, kRandom);
    SSL_PutNumber(body, idLength, 1);
    SSL_PutBytes(body, id, idLength);
    SSL_PutBytes(body, s.cipherCode, 2);
    SSL_PutNumber(body, 0, 1);
    // The extension answers only a client that signalled (RFC 5746 3.6).
    if (s.secureRenegotiation != 0) {
        const SSLBytes ext = SSL_RenegotiationExtension(s, true);
        SSL_PutBytes(body, ext.data(), ext.size());
    }
    return SSL_SendHandshake(&s, SSL_HandshakeMessage(SSL_HT_SERVER_HELLO, body));
}

// rsa_sign, and the subjects of the trusted certificates as the acceptable
// authorities (RFC 2246 7.4.4), so that a client holding several keys picks
// one this server can verify.  A list too long for its 2-byte length goes
// empty: any certificate may answer, and the chain decides.
int sendCertificateRequest(SSLState& s)
{
    SSLBytes body;
    SSL_PutNumber(body, 1, 1);
    SSL_PutNumber(body, kRsaSign, 1);
    const TRVBuffer* names = s.context != nullptr ? &s.context->caNamesList : nullptr;
    const uint32_t length = names != nullptr && names->getLength() <= 0xFFFF ? names->getLength() : 0;
    SSL_PutNumber(body, length, 2);
    if (length > 0)
        SSL_PutBytes(body, names->getValue(), length);
    return SSL_SendHandshake(&s, SSL_HandshakeMessage(SSL_HT_CERTIFICATE_REQUEST, body));
}

// The temporary key's parameters, signed with the own key over both
// randoms (MD5 and SHA-1, RFC 2246 7.4.3; RFC 6101 5.6.4).  The client
// then encrypts its pre-master secret to the temporary key.
int sendServerKeyExchange(SSLState& s)
{
    if (s.context == nullptr || s.context->rsaTempKeyPair == nullptr)
        return SSL_ERR_INTERNAL;
    const std::shared_ptr<TRVRSATempKeyPair> pair = s.context->rsaTempKeyPair->current();
    const TRVBuffer& params = pair->getPublicParams();
    unsigned char hashes[kSignedHashes];
    int rc = MD_Hash(s.md5, hashes, kMd5Length, s.clientRandom, kRandom, s.serverRandom, kRandom,
                     params.getValue(), params.getLength());
    if (rc == 0)
        rc = MD_Hash(s.sha1, hashes + kMd5Length, kSignedHashes - kMd5Length, s.clientRandom, kRandom,
                     s.serverRandom, kRandom, params.getValue(), params.getLength());
    TRVBuffer signature;
    if (rc == 0)
        rc = cms_encryptDataWithPrivate_RSAPKCS(&s, r_buffer_t(hashes, kSignedHashes), &signature);
    if (rc != 0)
        return rc;
    SSLBytes body;
    SSL_PutBytes(body, params.getValue(), params.getLength());
    SSL_PutNumber(body, signature.getLength(), 2);
    SSL_PutBytes(body, signature.getValue(), signature.getLength());
    rc = SSL_SendHandshake(&s, SSL_HandshakeMessage(SSL_HT_SERVER_KEY_EXCHANGE, body));
    if (rc == 0)
        s.tempKeyUsed = 1;
    return rc;
}

int sendFlight(SSLState& s)
{
    int rc = sendServerHello(s);
    if (rc == 0 && !newSession(s)) {
        s.hsState = SSL_HS_CCS_EXPECTED;
        return SendChangeCipherSpec(&s);
    }
    if (rc == 0)
        rc = SendV3Certificate(&s);
    if (rc == 0 && temporaryKeyDue(s))
        rc = sendServerKeyExchange(s);
    if (rc == 0 && s.clientAuth != 0)
        rc = sendCertificateRequest(s);
    if (rc == 0)
        rc = SSL_SendHandshake(&s, SSL_HandshakeMessage(SSL_HT_SERVER_HELLO_DONE, SSLBytes()));
    if (rc == 0)
        s.hsState = SSL_HS_HANDSHAKE;
    return rc;
}

// A renegotiating hello on a connection whose client signalled nothing:
// refused, and the connection stays as it was.
int legacyRenegotiation(SSLState& s, const ClientHello& h)
{
    const bool scsv = offered(h, SSL_RENEGOTIATION_SCSV);
    const int rc = SSL_CheckClientSignals(&s, scsv, h.extensions);
    return rc != 0 ? rc : SSL_RefuseRenegotiation(&s);
}

int answer(SSLState& s, const SSLMessage& m, const ClientHello& h)
{
    int rc = agreeVersion(s, h);
    if (rc != 0)
        return rc;
    std::memcpy(s.clientRandom, h.random, kRandom);
    rc = SSL_HelloRandom(&s, s.serverRandom);
    if (rc != 0)
        return rc;
    findSession(s, h);
    rc = useSuite(s, h);
    if (rc == 0)
        rc = SSL_KeepReceived(&s, m);
    if (rc != 0)
        return rc;
    s.lastReceived = SSL_HT_CLIENT_HELLO;
    return sendFlight(s);
}

// The V3 suites of an SSL 2.0-form list are its 00 xx yy entries
// (RFC 2246 E.2); the SSL 2.0 kinds are left out.
SSLBytes v3Suites(const SSLV2Bytes& specs)
{
    SSLBytes suites;
    for (unsigned int i = 0; i + kV2FormEntry <= specs.length; i += kV2FormEntry) {
        if (specs.data[i] == 0)
            SSL_PutBytes(suites, specs.data + i + 1, 2);
    }
    return suites;
}

// An SSL 2.0-form hello as a V3 one: the challenge is the client random,
// right-aligned in its 32 bytes, and the null compression is implied.
// 0, or SSL_ERR_BAD_PEER for lengths that do not fit.
int parseV2Form(const unsigned char* message, unsigned int length, ClientHello& h, unsigned char* random,
                SSLBytes& suites)
{
    SSLV2ClientHello v2;
    if (!SSLV2_ReadClientHello(message, length, v2) || v2.cipherSpecs.length % kV2FormEntry != 0 ||
        v2.sessionId.length > kLongestSessionId || v2.challenge.length < kShortestChallenge ||
        v2.challenge.length > kRandom)
        return SSL_ERR_BAD_PEER;
    suites = v3Suites(v2.cipherSpecs);
    std::memset(random, 0, kRandom);
    std::memcpy(random + kRandom - v2.challenge.length, v2.challenge.data, v2.challenge.length);
    h.version = message + 1;
    h.random = random;
    h.id = v2.sessionId.data;
    h.idLength = v2.sessionId.length;
    h.suites = suites.data();
    h.suitesLength = static_cast<uint32_t>(suites.size());
    h.compressions = kNullCompression;
    h.compressionsLength = sizeof kNullCompression;
    return 0;
}

// What a first hello of either form resets before it is answered.
void freshHandshake(SSLState& s)
{
    s.helloRequested = 0;
    s.noCertificateWarned = 0;
    s.clientCertificateIn = 0;
}

}  // namespace

int RcvV3ClientHello(SSLState* state, const SSLMessage& message)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "RcvV3ClientHello");
    SSLState& s = *state;
    if (s.sessionStore == nullptr)
        return SSL_ERR_INTERNAL;
    ClientHello h;
    int rc = parse(message, h);
    if (rc != 0) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Badly formatted ClientHello");
        return SSL_Refuse(state, rc == SSL_ERR_BAD_PEER ? SSL_AD_HANDSHAKE_FAILURE : SSL_AD_UNEXPECTED_MESSAGE, rc);
    }
    const bool renegotiation = s.hsState == SSL_HS_ESTABLISHED;
    if (renegotiation && s.secureRenegotiation == 0)
        return legacyRenegotiation(s, h);
    rc = SSL_CheckClientSignals(state, offered(h, SSL_RENEGOTIATION_SCSV), h.extensions);
    if (rc != 0)
        return rc;
    if (renegotiation)
        beginRenegotiation(s);
    freshHandshake(s);
    return answer(s, message, h);
}

int RcvV2FormClientHello(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "RcvV2FormClientHello");
    SSLState& s = *state;
    if (s.sessionStore == nullptr)
        return SSL_ERR_INTERNAL;
    const unsigned char* message = s.readCursor;
    const auto length = static_cast<unsigned int>(s.readRemaining);
    s.readRemaining = 0;
    ClientHello h;
    unsigned char random[kRandom];
    SSLBytes suites;
    if (parseV2Form(message, length, h, random, suites) != 0) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Badly formatted SSL 2.0-form ClientHello");
        return SSL_Refuse(state, SSL_AD_HANDSHAKE_FAILURE, SSL_ERR_BAD_PEER);
    }
    const int rc = SSL_CheckClientSignals(state, offered(h, SSL_RENEGOTIATION_SCSV), h.extensions);
    if (rc != 0)
        return rc;
    freshHandshake(s);
    // The handshake hashes take the message as it came, without the
    // record header (RFC 2246 E.2).
    SSLMessage m = {};
    m.record = SSL_CT_HANDSHAKE;
    m.whole = message;
    m.wholeLength = length;
    m.type = SSL_HT_CLIENT_HELLO;
    return answer(s, m, h);
}

int SendV3HelloRequest(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SendV3HelloRequest");
    SSLState& s = *state;
    if (s.isServer == 0 || s.hsState != SSL_HS_ESTABLISHED)
        return SSL_ERR_INVALID_STATE;
    if (s.secureRenegotiation == 0) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "the client did not signal RFC 5746: no renegotiation");
        return SSL_ERR_BAD_PEER;
    }
    // HelloRequest stays out of the Finished hashes.
    static const unsigned char request[SSL_HANDSHAKE_HEADER] = {SSL_HT_HELLO_REQUEST, 0, 0, 0};
    const int rc = WriteHskMsg(state, request, SSL_HANDSHAKE_HEADER);
    if (rc < 0)
        return rc;
    s.helloRequested = 1;
    return 0;
}

int RcvV3NoRenegotiation(SSLState* state, const SSLMessage&)
{
    ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "the peer refused to renegotiate");
    state->helloRequested = 0;
    return SSL_ERR_BAD_PEER;
}
