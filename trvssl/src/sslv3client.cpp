// The client's messages and its readers of the server's.
#include "sslv3.h"

#include "asn_buffer.h"
#include "sslciph.h"
#include "sslsuiteparams.h"
#include "sslcms.h"
#include "sslcmsclientcert.h"
#include "sslcmsvalidate.h"
#include "sslctx.h"
#include "sslerr.h"
#include "sslhp.h"
#include "sslhpparts.h"
#include "sslkey.h"
#include "sslmd.h"
#include "sslmessagereader.h"
#include "sslsecretblock.h"
#include "sslsessionstore.h"
#include "sslsidcachecalls.h"
#include "sslstate.h"
#include "ssltrace.h"
#include "sslv31.h"
#include "sslv3io.h"
#include "sslv3message.h"
#include "sslv3renegotiation.h"
#include "sslv3table.h"
#include "trvbuffer.h"
#include "trvkrykey.h"
#include "trvssl.h"
#include "trvtracescope.h"

#include <openssl/crypto.h>

#include <cstring>
#include <vector>

namespace {

const char kSource[] = "trvssl/src/sslv3";
const uint32_t kRandom = 32;
const uint32_t kLongestSessionId = 32;
// Two version bytes and 46 random ones.
const int kPremaster = 48;
const int kChallenge = 16;
const int kV2Hello = 1;
const uint32_t kRsaSign = 1;
// In bytes: 512 bits.
const uint32_t kLongestExportModulus = 64;
const int kV3Session = 30;
const int kV2Session = 20;

typedef SSLBytes Bytes;

// A connection without a session store counts as new, so code behind a false answer can use the
// store without testing it.
bool newSession(const SSLState& s)
{
    return s.sessionStore == nullptr || s.sessionStore->newSession != 0;
}

void put(Bytes& out, uint32_t value, int width)
{
    SSL_PutNumber(out, value, width);
}

void put(Bytes& out, const unsigned char* data, uint32_t length)
{
    SSL_PutBytes(out, data, length);
}

Bytes message(int type, const Bytes& body)
{
    return SSL_HandshakeMessage(type, body);
}

// Gives the size of the whole message on success, so callers that promise 0 have to turn the
// positive count into it.
int send(SSLState& s, const Bytes& m)
{
    const int rc = SSL_SendHandshake(&s, m);
    return rc < 0 ? rc : static_cast<int>(m.size());
}

int saved(SSLState& s, const SSLMessage& m)
{
    return SSL_KeepReceived(&s, m);
}

// Fills 32 bytes at random.
int helloRandom(SSLState& s, unsigned char* random)
{
    return SSL_HelloRandom(&s, random);
}

// The highest V3 version enabled: 3.1, 3.0, or 0.0 without either.
void offeredVersion(const SSLState& s, unsigned char* version)
{
    const bool tls = (s.enabledProtocols & SSL_PROTOCOL_TLSV1) != 0;
    const bool ssl3 = (s.enabledProtocols & SSL_PROTOCOL_SSLV3) != 0;
    version[0] = tls || ssl3 ? 3 : 0;
    version[1] = tls ? 1 : 0;
}

// The suites the connection offers, as two-byte entries.
const unsigned char* ownSuites(const SSLState& s, unsigned int& length)
{
    return ssl_GetV3CipherSuite(&s, &length);
}

// Used both for a cached suite before it is offered again and for the suite a server selects, so
// the two follow the same list.
bool ownSuite(const SSLState& s, const unsigned char* suite)
{
    unsigned int length = 0;
    const unsigned char* list = ownSuites(s, length);
    return list != nullptr && GetIsV3CipherIncluded(suite, list, length) != 0;
}

// The session ID a ServerHello carries, without checking the rest.
bool serverSessionId(const SSLMessage& m, const unsigned char*& id, uint32_t& length)
{
    // Skips the 2 version bytes and the 32 random ones, 34 in all, to reach the length byte of the
    // ID.
    SSLMessageReader r(m.body, m.length);
    return r.bytes(2 + kRandom) != nullptr && r.vector(1, id, length);
}

// A Certificate failure: (2, 42); a missing CRL source keeps its code.
int certificateFailure(SSLState& s, int rc)
{
    ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Expected certificate but rc was negative: %d", rc);
    return SSL_Refuse(&s, SSL_AD_BAD_CERTIFICATE, rc == SSL_ERR_LDAP_NOT_AVAILABLE ? rc : SSL_ERR_BAD_CERT);
}

// Reads the chain, has it validated and leaves the first certificate's public key in
// peerPublicKey. It sends no alert itself: RcvV3Certificate adds one, while callers of
// SSL_ReadPeerCertificate get the bare code.
int readServerCertificate(SSLState& s, const SSLMessage& m)
{
    SSLMessageReader r(m.body, m.length);
    const unsigned char* list = nullptr;
    uint32_t listLength = 0;
    // The list must fill the message exactly and hold at least one certificate.
    if (!r.vector(3, list, listLength) || !r.atEnd() || listLength == 0)
        return SSL_ERR_BAD_CERT;
    SSLMessageReader entries(list, listLength);
    const unsigned char* first = nullptr;
    uint32_t firstLength = 0;
    if (!entries.vector(3, first, firstLength) || firstLength == 0)
        return SSL_ERR_BAD_CERT;
    // Walks the remaining entries for their framing alone, so a truncated or empty entry is
    // refused before the chain goes to the validator.
    for (const unsigned char* next = first; !entries.atEnd();) {
        uint32_t length = 0;
        if (!entries.vector(3, next, length) || length == 0)
            return SSL_ERR_BAD_CERT;
    }
    if (StorePeerCert(s.sessionStore, first, firstLength) != 0)
        return SSL_ERR_NO_MEMORY;
    int rc = cms_validateCertChain(&s, r_buffer_t(first, listLength), firstLength);
    if (rc != 0)
        return rc;
    // The key object is reused when there is one, as in a second handshake on the same connection.
    if (s.peerPublicKey == nullptr)
        s.peerPublicKey = new (std::nothrow) TRVKRYKey();
    if (s.peerPublicKey == nullptr)
        return SSL_ERR_NO_MEMORY;
    rc = cms_getCertPublicKey(r_buffer_t(first, firstLength), s.peerPublicKey);
    if (rc != 0)
        return rc;
    // The key exchange encrypts to this key: no other kind will do.
    return s.peerPublicKey->getAlgorithm() == TRVKRYKey::ALGORITHM_RSA ? 0 : SSL_ERR_BAD_CERT;
}

// The RSA parameters and signature of a ServerKeyExchange.
struct ServerKeyExchange {
    const unsigned char* modulus = nullptr;
    uint32_t modulusLength = 0;
    const unsigned char* exponent = nullptr;
    uint32_t exponentLength = 0;
    const unsigned char* signature = nullptr;
    uint32_t signatureLength = 0;
};

// Accepts three non-empty vectors that fill the message exactly. The order matters to
// checkServerKeySignature, which takes the parameters as one run from the start of the body.
bool parsed(const SSLMessage& m, ServerKeyExchange& k)
{
    SSLMessageReader r(m.body, m.length);
    return r.vector(2, k.modulus, k.modulusLength) && r.vector(2, k.exponent, k.exponentLength) &&
           r.vector(2, k.signature, k.signatureLength) && r.atEnd() && k.modulusLength != 0 &&
           k.exponentLength != 0 && k.signatureLength != 0;
}

// The signature must recover the MD5 and SHA-1 of the randoms and the
// parameters.
int checkServerKeySignature(SSLState& s, const SSLMessage& m, const ServerKeyExchange& k)
{
    // peerPublicKey must still hold the certificate's key at this point, since that key made the
    // signature.
    TRVBuffer recovered;
    int rc = cms_decryptData_RSAPKCS(s.context, *s.peerPublicKey, r_buffer_t(k.signature, k.signatureLength),
                                     &recovered);
    if (rc != 0)
        return rc;
    // 16 bytes of MD5 and 20 of SHA-1, bare and without an algorithm identifier. The length has to
    // be settled before the comparisons below read up to byte 36.
    if (recovered.getLength() != 36) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Public key decrypt did not end up with proper length.");
        return SSL_ERR_BAD_CERT;
    }
    // The signed bytes run from the body's start to the end of the exponent, length fields
    // included: a 64-byte modulus and a 3-byte exponent give 2 + 64 + 2 + 3 = 71.
    const auto params = static_cast<unsigned int>(k.exponent + k.exponentLength - m.body);
    unsigned char hashes[36];
    // The randoms tie the parameters to this handshake, so a signature recorded in another one
    // does not match. Both randoms must therefore be in the state before this message is handled.
    rc = MD_Hash(s.md5, hashes, 16, s.clientRandom, kRandom, s.serverRandom, kRandom, m.body, params);
    if (rc == 0)
        rc = MD_Hash(s.sha1, hashes + 16, 20, s.clientRandom, kRandom, s.serverRandom, kRandom, m.body, params);
    if (rc != 0)
        return rc;
    if (CRYPTO_memcmp(hashes, recovered.getValue(), 16) != 0) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "memcmp failed for MD5.");
        return SSL_ERR_BAD_CERT;
    }
    if (CRYPTO_memcmp(hashes + 16, recovered.getValue() + 16, 20) != 0) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "memcmp failed for SHA.");
        return SSL_ERR_BAD_CERT;
    }
    return 0;
}

// The CA names of a CertificateRequest: DER names behind 2-byte lengths
// that fill the list exactly.
bool namesFit(const unsigned char* names, uint32_t length)
{
    // An empty list passes, and a name of length zero does not.
    SSLMessageReader r(names, length);
    while (!r.atEnd()) {
        const unsigned char* name = nullptr;
        uint32_t n = 0;
        if (!r.vector(2, name, n) || n == 0)
            return false;
    }
    return true;
}

// True with a non-empty chain. The chain is reset first, so without an own key the caller holds an
// empty one, which SendV3Certificate sends as it is under TLS 1.0.
bool ownChain(SSLState& s, r_buffer_t& chain)
{
    chain = r_buffer_t();
    return s.ownKey != nullptr && cms_getMyCertChain(&s, &chain) == 0 && chain.length != 0;
}

// Builds the SSL 2.0 hello without its record header: type, version, three 2-byte lengths, then
// suites, session ID and challenge in the order of their lengths. The state's challenge must be
// filled beforehand. It also records the version offered, which the pre-master secret and the
// check of the ServerHello need later.
Bytes v2ClientHello(SSLState& s, const unsigned char* suites, unsigned int suitesLength, const unsigned char* id,
                    unsigned int idLength)
{
    Bytes hello;
    hello.push_back(kV2Hello);
    unsigned char version[2];
    offeredVersion(s, version);
    // Without SSL 3.0 or TLS the hello offers 0.2, the SSL 2.0 version number.
    if (version[0] == 0)
        version[1] = 2;
    put(hello, version, 2);
    put(hello, suitesLength, 2);
    put(hello, idLength, 2);
    put(hello, kChallenge, 2);
    put(hello, suites, suitesLength);
    put(hello, id, idLength);
    put(hello, s.challenge, kChallenge);
    std::memcpy(s.offeredVersion, version, 2);
    return hello;
}

}  // namespace

int SSL_ReadPeerCertificate(SSLState* state, const SSLMessage& message)
{
    return readServerCertificate(*state, message);
}

// Looks for a session to resume in the SSL 2.0 cache and then, if there is none and a newer
// protocol is enabled, in the other. A hit in the second goes out as a V3 hello instead. The
// result is a positive byte count or a negative code.
int SendV2ClientHello(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SendV2ClientHello");
    SSLState& s = *state;
    // Starts from a new session, so that the tests of newSession further down show what the cache
    // lookups changed.
    if (s.sessionStore != nullptr)
        s.sessionStore->newSession = 1;
    // Servers that speak SSL 3.0 or TLS alone need not read the SSL 2.0
    // form (NSS does not): it is sent only when SSL 2.0 may answer.
    if ((s.enabledProtocols & SSL_PROTOCOL_SSLV2) == 0)
        return SendV3ClientHello(state, nullptr, 0);
    unsigned int v2Length = 0, v3Length = 0, idLength = 0;
    const unsigned char* v2 = ssl_GetV2CipherSuite(&s, &v2Length);
    const unsigned char* id = sidCacheLookup(0, s.sessionStore, &idLength, nullptr, 0, kV2Session);
    const unsigned char* v3 = nullptr;
    if (newSession(s) && (s.enabledProtocols & (SSL_PROTOCOL_SSLV3 | SSL_PROTOCOL_TLSV1)) != 0) {
        v3 = ssl_GetV3CipherSuiteInV2(&s, &v3Length);
        id = sidCacheLookup(0, s.sessionStore, &idLength, nullptr, 0, kV3Session);
        if (!newSession(s))
            return SendV3ClientHello(state, id, static_cast<int>(idLength));
    }
    // An ID is offered only for a session being resumed.
    if (newSession(s))
        idLength = 0;
    // A new session lists the V3 suites, in their 3-byte form, ahead of the SSL 2.0 ones. With a
    // cached SSL 2.0 session v3 was not fetched and the SSL 2.0 suites go alone.
    Bytes suites;
    if (newSession(s))
        put(suites, v3, v3Length);
    put(suites, v2, v2Length);
    // The signalling suite tells the server that this client knows secure renegotiation; this
    // hello format has no room for extensions.
    put(suites, SSL_RENEGOTIATION_SCSV_V2, sizeof SSL_RENEGOTIATION_SCSV_V2);
    s.challenge = static_cast<unsigned char*>(trv_malloc(kChallenge, nullptr));
    if (s.challenge == nullptr)
        return SSL_ERR_NO_MEMORY;
    s.challengeLength = kChallenge;
    int rc = RNG_ProtectedGenRanBytes(s.context, s.challenge, kChallenge);
    if (rc != 0)
        return rc;
    // A server that answers with SSL 3.0 or TLS takes the challenge as the client random,
    // right-aligned behind zeros. Here 16 zero bytes precede the 16 of the challenge; any other
    // layout would give the two sides different master secrets.
    std::memset(s.clientRandom, 0, kRandom - kChallenge);
    std::memcpy(s.clientRandom + kRandom - kChallenge, s.challenge, kChallenge);
    const Bytes hello = v2ClientHello(s, suites.data(), static_cast<unsigned int>(suites.size()), id, idLength);
    Bytes record;
    // A two-byte record header with the top bit set and the length in the rest. A hello with 30
    // bytes of suites and no ID is 9 + 30 + 16 = 55 bytes long, so its header is 80 37.
    put(record, 0x8000u | static_cast<uint32_t>(hello.size()), 2);
    put(record, hello.data(), static_cast<uint32_t>(hello.size()));
    rc = SendClearMsg(state, record.data(), static_cast<int>(record.size()));
    if (rc != 0)
        return rc;
    // The message is kept without the record header, because the handshake hashes cover the
    // message alone.
    if (SaveV3Msg(state, hello.data(), static_cast<int>(hello.size())) < 0)
        return SSL_ERR_NO_MEMORY;
    s.lastSent = SSL_HT_CLIENT_HELLO;
    s.v2HelloSent = 1;
    s.hsState = SSL_HS_HANDSHAKE;
    return static_cast<int>(record.size());
}

// Sends a hello with the given session ID, or with one from the cache when none is given.
// SendV2ClientHello also ends here when SSL 2.0 is disabled or a V3 session was found.
int SendV3ClientHello(SSLState* state, const unsigned char* sessionId, int sessionIdLength)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SendV3ClientHello");
    SSLState& s = *state;
    unsigned int idLength = sessionIdLength > 0 ? static_cast<unsigned int>(sessionIdLength) : 0;
    const unsigned char* id = idLength != 0 ? sessionId : nullptr;
    if (id == nullptr)
        id = sidCacheLookup(0, s.sessionStore, &idLength, nullptr, 0, kV3Session);
    unsigned int suitesLength = 0;
    const unsigned char* suites = ownSuites(s, suitesLength);
    // A cached session whose suite the connection no longer offers is not
    // offered either.
    if (!newSession(s) && !ownSuite(s, GetSelectCipher(s.sessionStore)))
        sidCacheRecover(s.sessionStore, nullptr, 0);
    // Asked after the suite check above, which may have just given the cached session up.
    if (newSession(s)) {
        id = nullptr;
        idLength = 0;
    }
    unsigned char version[2];
    offeredVersion(s, version);
    // Both are needed for a hello, and the test comes before any randomness is drawn or state
    // changed.
    if (suitesLength == 0 || version[0] == 0)
        return SSL_ERR_NO_CIPHERS;
    int rc = helloRandom(s, s.clientRandom);
    if (rc != 0)
        return rc;
    Bytes body;
    put(body, version, 2);
    put(body, s.clientRandom, kRandom);
    put(body, idLength, 1);
    put(body, id, idLength);
    // RFC 5746: the signalling suite in a first hello, the extension with
    // the last client verify data in a renegotiation.
    const bool renegotiation = SSL_Renegotiating(s);
    // The length has to count the signalling suite added below: 10 bytes of own suites are
    // announced as 12 in a first hello and as 10 in a renegotiation.
    put(body, suitesLength + (renegotiation ? 0 : 2), 2);
    put(body, suites, suitesLength);
    if (!renegotiation)
        put(body, SSL_RENEGOTIATION_SCSV, 2);
    put(body, 0x0100, 2);  // one compression method: none
    // A renegotiation with a peer that did not signal RFC 5746 carries neither the suite nor the
    // extension.
    if (renegotiation && s.secureRenegotiation != 0) {
        const Bytes ext = SSL_RenegotiationExtension(s, false);
        put(body, ext.data(), static_cast<uint32_t>(ext.size()));
    }
    // Kept apart from the version agreed later: the pre-master secret must start with the version
    // offered here, even when the server chooses a lower one.
    std::memcpy(s.offeredVersion, version, 2);
    s.v2HelloSent = 0;
    rc = send(s, message(SSL_HT_CLIENT_HELLO, body));
    if (rc >= 0)
        s.hsState = SSL_HS_HANDSHAKE;
    return rc;
}

// Accepts a version that is no higher than the one offered and still enabled. After an offer of
// 3.1 a server may choose 3.0 if SSL 3.0 is enabled; after 3.0 an answer of 3.1 is refused. After
// an SSL 2.0 offer of 0.2 the minor passes the comparison, but neither V3 protocol is enabled, so
// the answer is false.
bool SSL_ServerHelloVersionOffered(const SSLState& state, const SSLMessage& message)
{
    if (message.length < 2 || message.body[0] != 3)
        return false;
    const unsigned char minor = message.body[1];
    if (minor > state.offeredVersion[1])
        return false;
    return minor == 1 ? (state.enabledProtocols & SSL_PROTOCOL_TLSV1) != 0
                      : minor == 0 && (state.enabledProtocols & SSL_PROTOCOL_SSLV3) != 0;
}

// The server resumes when it echoes the offered ID in full. An empty ID means it keeps no session,
// and that never counts as a match.
bool SSL_ServerHelloResumes(const SSLState& state, const SSLMessage& message)
{
    const unsigned char* id = nullptr;
    uint32_t length = 0;
    unsigned int offeredLength = 0;
    if (newSession(state) || !serverSessionId(message, id, length) || length == 0)
        return false;
    const unsigned char* offered = GetSessionID(state.sessionStore, &offeredLength);
    return offered != nullptr && offeredLength == length && std::memcmp(offered, id, length) == 0;
}

bool SSL_ExportKeyWithin512(const SSLState&, const SSLMessage& message)
{
    SSLMessageReader r(message.body, message.length);
    const unsigned char* modulus = nullptr;
    uint32_t length = 0;
    if (!r.vector(2, modulus, length))
        return false;
    // Leading zeros do not add to the key size: a 65-byte modulus whose first byte is zero counts
    // as 64 and passes. An all-zero modulus ends with length 0 and fails.
    while (length != 0 && *modulus == 0) {
        ++modulus;
        --length;
    }
    return length != 0 && length <= kLongestExportModulus;
}

// Takes version, random, session ID and suite into the state and sets up the pending spec. Nothing
// is encrypted with that spec until the change cipher spec installs it. A refusal past the message
// check leaves the fields already stored as they are.
int RcvV3ServerHello(SSLState* state, const SSLMessage& message)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "RcvV3ServerHello");
    SSLState& s = *state;
    if (s.sessionStore == nullptr)
        return SSL_ERR_INTERNAL;
    SSLMessageReader r(message.body, message.length);
    const unsigned char* version = r.bytes(2);
    const unsigned char* random = r.bytes(kRandom);
    const unsigned char* id = nullptr;
    uint32_t idLength = 0;
    const bool idRead = r.vector(1, id, idLength);
    const unsigned char* suite = r.bytes(2);
    const unsigned char* compression = r.bytes(1);
    // Only renegotiation_info may follow: this client asks for no other
    // extension.
    SSLHelloExtensions ext;
    const unsigned char* rest = compression != nullptr ? compression + 1 : nullptr;
    const uint32_t restLength = rest != nullptr ? static_cast<uint32_t>(message.body + message.length - rest) : 0;
    // A failed read leaves the cursor where it was, so the later fields can
    // be read although the random could not.
    if (random == nullptr || !idRead || idLength > kLongestSessionId || compression == nullptr ||
        (restLength != 0 && (!SSL_ReadHelloExtensions(rest, restLength, ext) || ext.others))) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Badly formated handshake message");
        return SSL_Refuse(state, SSL_AD_UNEXPECTED_MESSAGE, SSL_ERR_BAD_MESSAGE);
    }
    if (SSL_CheckServerSignals(state, ext) != 0)
        return SSL_ERR_BAD_PEER;
    s.versionMajor = version[0];
    s.versionMinor = version[1];
    // Narrows the enabled protocols to the agreed one. offeredVersion reads them, so a hello sent
    // later on this connection offers this version and no other.
    s.enabledProtocols = s.versionMinor == 1 ? SSL_PROTOCOL_TLSV1 : SSL_PROTOCOL_SSLV3;
    s.lastReceived = SSL_HT_SERVER_HELLO;
    if (saved(s, message) != 0)
        return SSL_ERR_NO_MEMORY;
    // Needed before any key derivation and before the signature of a ServerKeyExchange can be
    // checked.
    std::memcpy(s.serverRandom, random, kRandom);
    unsigned char cached[2] = {};
    // Copied before sidCacheRecover gets the server's ID, so the comparison below does not depend
    // on what that call leaves in the store.
    if (!newSession(s))
        std::memcpy(cached, GetSelectCipher(s.sessionStore), 2);
    s.sessionStore->sessionType = kV3Session;
    sidCacheRecover(s.sessionStore, id, idLength);
    // The server has to pick from the list this client offers; the signalling suite is not part of
    // that list and so is refused as a choice.
    if (!ownSuite(s, suite)) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "received cipherspec is not supported at this end");
        return SSL_Refuse(state, SSL_AD_HANDSHAKE_FAILURE, SSL_ERR_BAD_PEER);
    }
    // A resumed session keeps its suite, since its master secret was agreed under that one.
    if (!newSession(s) && std::memcmp(cached, suite, 2) != 0) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "selected cipherspec doesn't match what's in the cache");
        return SSL_Refuse(state, SSL_AD_HANDSHAKE_FAILURE, SSL_ERR_BAD_PEER);
    }
    if (newSession(s))
        StoreSelectCipher(s.sessionStore, suite);
    int rc = SetPendingCipherSpec(suite, &s.pendingSpec);
    if (rc != 0)
        return rc;
    s.cipherCode[0] = suite[0];
    s.cipherCode[1] = suite[1];
    s.cipherCode[2] = 0;
    if (*compression != 0) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Bad compression method selected");
        return SSL_Refuse(state, SSL_AD_HANDSHAKE_FAILURE, SSL_ERR_BAD_PEER);
    }
    // A resumed session already has its master secret in the store and needs no certificate or key
    // exchange.
    return newSession(s) ? 0 : SendChangeCipherSpec(state);
}

// Sends a bad_certificate alert on failure. Only an accepted message is recorded as received and
// kept for the handshake hashes.
int RcvV3Certificate(SSLState* state, const SSLMessage& message)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "RcvV3Certificate");
    SSLState& s = *state;
    const int rc = readServerCertificate(s, message);
    if (rc != 0)
        return certificateFailure(s, rc);
    SSLV2_KeepPeerCertInfo(state);
    s.lastReceived = SSL_HT_CERTIFICATE;
    return saved(s, message);
}

// Replaces the key to encrypt to with the temporary one the server signed. The signature check
// must come first: it uses the certificate's key from peerPublicKey, the same object the new key
// is written to.
int RcvV3ServerKeyExchange(SSLState* state, const SSLMessage& message)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "RcvV3ServerKeyExchange");
    SSLState& s = *state;
    ServerKeyExchange k;
    if (!parsed(message, k))
        return SSL_Refuse(state, SSL_AD_UNEXPECTED_MESSAGE, SSL_ERR_BAD_MESSAGE);
    int rc = checkServerKeySignature(s, message, k);
    if (rc == 0)
        rc = cms_createPublicKey(r_buffer_t(k.modulus, k.modulusLength), r_buffer_t(k.exponent, k.exponentLength),
                                 s.peerPublicKey);
    if (rc != 0)
        return SSL_Refuse(state, SSL_AD_HANDSHAKE_FAILURE, rc);
    s.lastReceived = SSL_HT_SERVER_KEY_EXCHANGE;
    return saved(s, message);
}

int RcvV3CertificateRequest(SSLState* state, const SSLMessage& message)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "RcvV3CertificateRequest");
    SSLState& s = *state;
    SSLMessageReader r(message.body, message.length);
    const unsigned char* types = nullptr;
    uint32_t typeCount = 0;
    const unsigned char* names = nullptr;
    uint32_t namesLength = 0;
    if (!r.vector(1, types, typeCount) || typeCount == 0 || !r.vector(2, names, namesLength) || !r.atEnd() ||
        !namesFit(names, namesLength))
        return SSL_Refuse(state, SSL_AD_UNEXPECTED_MESSAGE, SSL_ERR_BAD_MESSAGE);
    // The client can sign with RSA alone, so rsa_sign has to be among the types; its position does
    // not matter.
    bool rsaSign = false;
    for (uint32_t i = 0; i < typeCount; ++i)
        rsaSign = rsaSign || types[i] == kRsaSign;
    if (!rsaSign) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Unsupported certificate.");
        return SSL_Refuse(state, SSL_AD_UNSUPPORTED_CERTIFICATE, SSL_ERR_UNSUPPORTED_CERTIFICATE_TYPE);
    }
    // The application chooses the key for these authorities; without a
    // callback the key chosen at set-up answers.
    const int chosen = cms_processServerIssuersList(state, r_buffer_t(names, namesLength));
    // This code is answered with an alert, any other failure goes back to the caller without one
    // from here.
    if (chosen == SSL_ERR_BAD_CERTIFICATE)
        return SSL_Refuse(state, SSL_AD_HANDSHAKE_FAILURE, chosen);
    if (chosen != 0)
        return chosen;
    r_buffer_t chain;
    // Asked after the application's choice, because that may change the own key. RcvV3ServerDone
    // reads the flag to decide on a CertificateVerify.
    s.certExpected = ownChain(s, chain) ? 1 : 0;
    s.clientAuth = 1;
    s.lastReceived = SSL_HT_CERTIFICATE_REQUEST;
    return saved(s, message);
}

// Sends the client's whole answer in the order the protocol fixes: Certificate if asked for,
// ClientKeyExchange, CertificateVerify if a certificate went out, then change cipher spec. The
// first negative code skips the remaining steps.
int RcvV3ServerDone(SSLState* state, const SSLMessage& message)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "RcvV3ServerDone");
    SSLState& s = *state;
    s.lastReceived = SSL_HT_SERVER_HELLO_DONE;
    int rc = saved(s, message);
    if (rc == 0 && s.clientAuth != 0)
        rc = SendV3Certificate(state);
    if (rc >= 0)
        rc = SendV3ClientKeyExchange(state);
    // Must follow the key exchange: that step makes the master secret, which the SSL 3.0 hashes
    // need. certExpected is tested again here because SendV3Certificate clears it when there is no
    // chain to send.
    if (rc >= 0 && s.clientAuth != 0 && s.certExpected != 0)
        rc = SendV3CertificateVerify(state);
    if (rc < 0) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Server hello done expected, but negative rc: %d", rc);
        return rc;
    }
    return SendChangeCipherSpec(state);
}

// Serves both sides. A server without a chain cannot go on and refuses the handshake, while a
// client may continue without one and leave the decision to the server.
int SendV3Certificate(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SendV3Certificate");
    SSLState& s = *state;
    r_buffer_t chain;
    if (!ownChain(s, chain)) {
        s.lastSent = SSL_HT_CERTIFICATE;
        s.certExpected = 0;
        if (s.isServer != 0)
            return SSL_Refuse(state, SSL_AD_HANDSHAKE_FAILURE, SSL_ERR_NO_CERTIFICATE);
        // SSL 3.0 answers with a warning, TLS 1.0 with an empty list.
        if (s.versionMinor == 0)
            return SendAlert(state, SSL_ALERT_WARNING, SSL_AD_NO_CERTIFICATE) < 0 ? SSL_ERR_IO : 0;
    }
    Bytes body;
    // The chain follows its total length directly, so it must already carry the 3-byte length in
    // front of each certificate. The empty TLS 1.0 list is just 00 00 00.
    put(body, static_cast<uint32_t>(chain.length), 3);
    put(body, chain.data, static_cast<uint32_t>(chain.length));
    if (s.socHandle != nullptr)
        s.socHandle->ownChainLengthSent = static_cast<int32_t>(chain.length);
    const int rc = send(s, message(SSL_HT_CERTIFICATE, body));
    s.tempKeyUsed = 0;
    return rc < 0 ? rc : 0;
}

int SendV3ClientKeyExchange(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SendV3ClientKeyExchange");
    SSLState& s = *state;
    // The key comes from the Certificate message or, if there was one, from the ServerKeyExchange
    // that replaced it.
    if (s.peerPublicKey == nullptr)
        return SSL_ERR_NO_CERTIFICATE;
    // The version of the ClientHello, not the one agreed (RFC 2246 7.4.7.1).
    SSLSecretBlock<kPremaster> premaster;
    std::memcpy(premaster.data(), s.offeredVersion, 2);
    int rc = RNG_ProtectedGenRanBytes(s.context, premaster.data() + 2, kPremaster - 2);
    TRVBuffer encrypted;
    if (rc == 0)
        rc = cms_encryptData_RSAPKCS(s.context, *s.peerPublicKey, r_buffer_t(premaster.data(), kPremaster), &encrypted);
    if (rc != 0)
        return rc;
    Bytes body;
    // TLS 1.0 puts a 2-byte length before the encrypted secret and SSL 3.0 does not: with a
    // 1024-bit key the body is 130 or 128 bytes long.
    if (s.versionMinor == 1)
        put(body, encrypted.getLength(), 2);
    put(body, encrypted.getValue(), encrypted.getLength());
    rc = send(s, message(SSL_HT_CLIENT_KEY_EXCHANGE, body));
    if (rc < 0)
        return rc;
    // The same 48 bytes that were encrypted for the server, version included, go into the master
    // secret, so both sides reach the same value.
    return MakeMasterSecret(state, premaster.data(), kPremaster);
}

// Proves possession of the key behind the certificate sent earlier by signing the handshake so
// far.
int SendV3CertificateVerify(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SendV3CertificateVerify");
    SSLState& s = *state;
    unsigned char hashes[36];
    // Taken before this message is built and sent, since the signature covers the messages ahead
    // of it and not itself.
    int rc = MakeCertificateVerifyHash(state, hashes);
    TRVBuffer signature;
    if (rc == 0)
        rc = cms_encryptDataWithPrivate_RSAPKCS(&s, r_buffer_t(hashes, sizeof hashes), &signature);
    if (rc != 0)
        return rc;
    Bytes body;
    // Unlike in ClientKeyExchange, the length stands here in both versions.
    put(body, signature.getLength(), 2);
    put(body, signature.getValue(), signature.getLength());
    rc = send(s, message(SSL_HT_CERTIFICATE_VERIFY, body));
    return rc < 0 ? rc : 0;
}
