// The server side of the SSL 2.0 handshake.
#include "sslhp.h"

#include "sslciph.h"
#include "sslsuiteparams.h"
#include "sslcms.h"
#include "sslcmserror.h"
#include "sslerr.h"
#include "sslhelpers.h"
#include "sslhpparts.h"
#include "sslio.h"
#include "sslsession.h"
#include "sslsessionstore.h"
#include "sslsidcachecalls.h"
#include "sslstate.h"
#include "sslv2masterkey.h"
#include "trvbuffer.h"
#include "trvtracescope.h"

#include <cstring>

namespace {

const char kSource[] = "trvssl/src/sslhpserver";
// Length of the connection id and of the certificate challenge, both drawn from the random
// generator.
const int kRandomLength = 16;

// The server's certificate, or the ERROR that it has none.
int ownCertificate(SSLState& s, const unsigned char*& certificate, unsigned int& length, int encrypted)
{
    certificate = SSLV2_OwnCertificate(&s, &length);
    if (certificate != nullptr)
        return 0;
    // SendServerHello passes encrypted as 0 because no keys exist yet; CheckClientCertificate
    // passes 1 because it runs after ProduceKeys.
    SendError(&s, SSL_V2_ERROR_NO_CERTIFICATE, encrypted);
    return SSLV2_Fail(__LINE__, "Server--No own certificate", SSL_ERR_NO_CERTIFICATE);
}

// Fits only the steps before ProduceKeys, since the ERROR goes out in the clear. The result of
// SendError is not looked at, so the caller gets the code of the cause even when the send fails.
int refuse(SSLState& s, unsigned int line, const char* text)
{
    SendError(&s, SSL_V2_ERROR_BAD_PEER, 0);
    return SSLV2_Fail(line, text, SSL_ERR_BAD_PEER);
}

// Reads nothing from the transport: the CLIENT-HELLO must already be named by readCursor and
// readRemaining when ServerHandshake is called.
int checkClientHello(SSLState& s, SSLV2ClientHello& hello)
{
    const unsigned char* message = s.readCursor;
    const unsigned int length = static_cast<unsigned int>(s.readRemaining);
    // Has to come first, because the tests below index the fixed fields up to byte 8 without
    // looking at length again.
    if (length < SSL_V2_CLIENT_HELLO_HEADER)
        return refuse(s, __LINE__, "Server--client-hello msg too short");
    if (message[0] != SSL_V2_MT_CLIENT_HELLO)
        return refuse(s, __LINE__, "Server--client-hello msg type expected and not received");
    // Bytes 3 and 4 are the length of the cipher list, bytes 7 and 8 that of the challenge.
    // Without kinds nothing can be chosen, and without a challenge SERVER-VERIFY would have
    // nothing to echo.
    if ((message[3] == 0 && message[4] == 0) || (message[7] == 0 && message[8] == 0))
        return refuse(s, __LINE__, "Server--cipher spec length = zero");
    if (!SSLV2_ReadClientHello(message, length, hello))
        return refuse(s, __LINE__, "Server--client-hello lengths do not match the record");
    return 0;
}

// The CLIENT-MASTER-KEY of a new session (a clear record).
int readMasterKey(SSLState& s)
{
    const int length = SSL_ReadRecord(&s);
    if (length <= 0)
        return SSLV2_Fail(__LINE__, "Server--Receiving Client master key failed", SSL_ERR_NO_CIPHERS);
    const unsigned char* record = s.readCursor;
    if (record[0] != SSL_V2_MT_CLIENT_MASTER_KEY)
        return refuse(s, __LINE__, "Server--Client master key record expected and not found");
    if (length < SSL_V2_MASTER_KEY_HEADER)
        SSLV2_Fail(__LINE__, "Server--Client master key record is too short", 0);
    return SSLV2_TakeMasterKey(&s, record, static_cast<unsigned int>(length));
}

// What the client's flight still owes. certificateDone starts true because only a handshake that
// requested a certificate has to wait for one.
struct Steps {
    bool finished = false;
    bool certificateDone = true;
};

int onClientCertificate(SSLState& s, const unsigned char* message, int length, Steps& steps)
{
    SSLV2ClientCertificate m;
    if (!SSLV2_ReadClientCertificate(message, static_cast<unsigned int>(length), m)) {
        // The keys are in place by now, so this ERROR is sent encrypted, unlike those of refuse.
        SendError(&s, SSL_V2_ERROR_BAD_PEER, 1);
        return SSLV2_Fail(__LINE__, "Server--Client certificate lengths do not match the record", SSL_ERR_BAD_PEER);
    }
    const int rc = CheckClientCertificate(&s, m.certificate.data, static_cast<int>(m.certificate.length),
                                          m.response.data, static_cast<int>(m.response.length));
    if (rc < 0)
        return rc;
    steps.certificateDone = true;
    return 0;
}

int onClientFinished(SSLState& s, const unsigned char* message, int length, Steps& steps)
{
    // The message is the type byte and the connection id, so a 16-byte id needs a length of
    // exactly 17. Testing this first keeps the comparison below inside the message.
    if (length != s.connectionIdLength + 1)
        return SSLV2_Fail(__LINE__, "Server--Client finished has incorrect connectionIDLen", SSL_ERR_BAD_PEER);
    if (!S_EqualConstantTime(message + 1, s.connectionId, static_cast<unsigned int>(s.connectionIdLength)))
        return SSLV2_Fail(__LINE__, "Server--Clientfinished connectionIDLen != server cached value",
                          SSL_ERR_BAD_PEER);
    steps.finished = true;
    return 0;
}

// One message of the client's last flight.
int onMessage(SSLState& s, Steps& steps)
{
    // readCursor lies past the MAC of a decrypted record, or at the start of a three-byte clear
    // ERROR. readClientFlight has made sure that at least one byte is there.
    const unsigned char* message = s.readCursor;
    const int length = s.readRemaining;
    switch (message[0]) {
    case SSL_V2_MT_ERROR: {
        const int code = SSLV2_ErrorResult(message, length);
        // Having no certificate is an answer, not a failure: it settles the request and the
        // handshake goes on.
        if (code == -SSL_V2_ERROR_NO_CERTIFICATE) {
            steps.certificateDone = true;
            return 0;
        }
        // An ERROR of the wrong length gives code 0, which the caller would take for success, so
        // SSL_ERR_BAD_PEER replaces it.
        return SSLV2_Fail(__LINE__, "Server--Client ABORTED handshake", code != 0 ? code : SSL_ERR_BAD_PEER);
    }
    case SSL_V2_MT_CLIENT_CERTIFICATE:
        return onClientCertificate(s, message, length, steps);
    case SSL_V2_MT_CLIENT_FINISHED:
        return onClientFinished(s, message, length, steps);
    default:
        return 0;
    }
}

int readClientFlight(SSLState& s, bool certificateRequested)
{
    Steps steps;
    steps.certificateDone = !certificateRequested;
    // The certificate and CLIENT-FINISHED may come in either order, so the loop ends only when
    // both are settled. Without a request, CLIENT-FINISHED alone ends it.
    while (!steps.finished || !steps.certificateDone) {
        const int length = SSL_ReadMessage(&s);
        // An empty message reads as 0, like a closed connection.
        if (length < 1)
            return SSLV2_Fail(__LINE__, "Server--Error receiving Client finished", SSL_ERR_IO);
        const int rc = onMessage(s, steps);
        if (rc != 0)
            return rc;
    }
    return 0;
}

// Keys, SERVER-VERIFY, the certificate request, the client's flight.
int finishKeys(SSLState& s, int clientAuth, bool newSession)
{
    // The keys must exist before SendServerVerify, the first message this side sends encrypted.
    int rc = ProduceKeys(&s);
    if (rc != 0)
        return SSLV2_Fail(__LINE__, "Server--Unable to generate keys", rc);
    rc = SendServerVerify(&s);
    if (rc != 0)
        return SSLV2_Fail(__LINE__, "Server--Send Server verify msg failed", rc);
    // A resumed session is not asked for a certificate. readClientFlight gets the same flag, or it
    // would wait for an answer to a request that was not sent.
    const bool requested = clientAuth != 0 && newSession;
    if (requested && (rc = SendRequestCertificate(&s)) != 0)
        return rc;
    return readClientFlight(s, requested);
}

int serverHandshake(SSLState& s, int clientAuth)
{
    s.isServer = 1;
    // Tested near the end of this function, so a value left in the state by an earlier handshake
    // would fail this one.
    s.premasterBad = 0;
    unsigned char id[kRandomLength];
    int rc = RNG_ProtectedGenRanBytes(s.context, id, kRandomLength);
    if (rc != 0 || (rc = Copy(&s.connectionId, id, kRandomLength)) != 0)
        return rc;
    s.connectionIdLength = kRandomLength;
    SSLV2ClientHello hello;
    if ((rc = checkClientHello(s, hello)) != 0)
        return rc;
    // Kept in the state because SendServerVerify echoes it only after further steps, and reading
    // the next record reuses readBuffer.
    if ((rc = Copy(&s.challenge, hello.challenge.data, static_cast<int>(hello.challenge.length))) != 0)
        return rc;
    s.challengeLength = static_cast<int32_t>(hello.challenge.length);
    sidCacheLookup(1, s.sessionStore, nullptr, hello.sessionId.data, hello.sessionId.length, SSL_SESSION_V2);
    // When this is false the session resumes: SendServerHello takes the kind from the session, and
    // no CLIENT-MASTER-KEY is read.
    const bool newSession = s.sessionStore == nullptr || s.sessionStore->newSession != 0;
    rc = SendServerHello(&s, newSession ? 1 : 0, hello.cipherSpecs.data, static_cast<int>(hello.cipherSpecs.length));
    if (rc != 0)
        return SSLV2_Fail(__LINE__, "Server--Sending Server Hello failed", rc);
    if (newSession && (rc = readMasterKey(s)) != 0)
        return rc;
    if ((rc = finishKeys(s, clientAuth, newSession)) != 0)
        return rc;
    // Looked at only after the client's flight, so a bad master key does not change the course of
    // messages at the point where it is read. The test must stay ahead of the steps below, or the
    // session would go to the cache and SERVER-FINISHED would be sent.
    if (s.premasterBad != 0)
        return SSLV2_Fail(__LINE__, "Server--Error Receiving Master key", SSL_ERR_BAD_PEER);
    sidCacheStoreServer(s.sessionStore);
    if ((rc = SendServerFinished(&s)) != 0)
        return SSLV2_Fail(__LINE__, "Server--Send server finished msg failed", rc);
    // The last handshake message still counts as unread. SSL_Read serves readRemaining before it
    // reads a record, so without this reset the application would receive handshake bytes as data.
    s.readRemaining = 0;
    return 0;
}

// The kind of a new session: the server's first kind the client offers.
int chooseKind(SSLState& s, const unsigned char* cipherSpecs, int length, const unsigned char*& kind)
{
    // A list that is not a whole number of kinds is treated like one with nothing in common, so
    // ssl_SelectV2Cipher sees only complete entries.
    kind = length % SSL_V2_KIND_LENGTH == 0
               ? ssl_SelectV2Cipher(&s, cipherSpecs, static_cast<unsigned int>(length))
               : nullptr;
    if (kind == nullptr) {
        SendError(&s, SSL_V2_ERROR_NO_CIPHER, 0);
        return SSLV2_Fail(__LINE__, "Server--No common cipher kind", SSL_ERR_NO_CIPHERS);
    }
    StoreCipherKind(s.sessionStore, kind);
    return 0;
}

}  // namespace

// state must not be null, as it is dereferenced without a test.
int ServerHandshake(SSLState* state, int clientAuth)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "ServerHandshake");
    return cms_runCaught([&] { return serverHandshake(*state, clientAuth); });
}

int SendServerHello(SSLState* state, int newSession, const unsigned char* cipherSpecs, int length)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SendServerHello");
    SSLState& s = *state;
    unsigned int certificateLength = 0;
    const unsigned char* certificate = nullptr;
    // Needed for a resumed session too, although only a new session's hello carries the
    // certificate: without one, both fail here.
    int rc = ownCertificate(s, certificate, certificateLength, 0);
    if (rc != 0)
        return rc;
    // This is the kind of a resumed session; for a new one chooseKind replaces the pointer before
    // it is used.
    const unsigned char* kind = GetCipherKind(s.sessionStore);
    if (newSession != 0 && (rc = chooseKind(s, cipherSpecs, length, kind)) != 0)
        return rc;
    // The record layer takes its bulk cipher from pendingSpec, so this must be set before the
    // first encrypted message.
    if ((rc = SelectV2CipherSpec(kind, &s.pendingSpec)) != 0)
        return rc;
    std::memcpy(s.cipherCode, kind, SSL_V2_KIND_LENGTH);
    SSLV2Message hello(SSL_V2_MT_SERVER_HELLO);
    // The first byte is 1 for a resumed session. The certificate and kind lengths are then 0 and
    // their bytes are left out below, so the two branches on newSession must stay in step. A
    // versionMajor of 0 is sent as 2.
    hello.byte(newSession != 0 ? 0 : 1).byte(SSL_V2_CERT_X509).u16(s.versionMajor != 0 ? s.versionMajor : 2);
    if (newSession != 0)
        hello.u16(certificateLength).u16(SSL_V2_KIND_LENGTH);
    else
        hello.u16(0).u16(0);
    hello.u16(static_cast<unsigned int>(s.connectionIdLength));
    if (newSession != 0)
        hello.bytes(certificate, certificateLength).bytes(kind, SSL_V2_KIND_LENGTH);
    hello.bytes(s.connectionId, static_cast<std::size_t>(s.connectionIdLength));
    return SSLV2_Send(state, hello, false);
}

int SendServerVerify(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SendServerVerify");
    SSLV2Message verify(SSL_V2_MT_SERVER_VERIFY);
    // Returning the client's challenge under the new keys shows the client that this side holds
    // the same master key.
    verify.bytes(state->challenge, static_cast<std::size_t>(state->challengeLength));
    return SSLV2_Send(state, verify, true);
}

int SendRequestCertificate(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SendRequestCertificate");
    SSLState& s = *state;
    unsigned char challenge[kRandomLength];
    int rc = RNG_ProtectedGenRanBytes(s.context, challenge, kRandomLength);
    // Kept as well as sent, because CheckClientCertificate needs the same bytes to rebuild what
    // the client signed.
    if (rc != 0 || (rc = Copy(&s.certChallenge, challenge, kRandomLength)) != 0)
        return rc;
    s.certChallengeLength = kRandomLength;
    SSLV2Message request(SSL_V2_MT_REQUEST_CERTIFICATE);
    request.byte(SSL_V2_AUTH_MD5_WITH_RSA).bytes(s.certChallenge, kRandomLength);
    return SSLV2_Send(state, request, true);
}

int SendServerFinished(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SendServerFinished");
    unsigned int length = 0;
    // This is the session's id, not the connection id. A client that wants to resume offers it in
    // a later CLIENT-HELLO, where it goes to sidCacheLookup.
    const unsigned char* id = GetSessionID(state->sessionStore, &length);
    SSLV2Message finished(SSL_V2_MT_SERVER_FINISHED);
    finished.bytes(id, length);
    return SSLV2_Send(state, finished, true);
}

int CheckClientCertificate(SSLState* state, const unsigned char* certificate, int certificateLength,
                           const unsigned char* response, int responseLength)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "CheckClientCertificate");
    SSLState& s = *state;
    unsigned int ownLength = 0;
    const unsigned char* own = nullptr;
    int rc = ownCertificate(s, own, ownLength, 1);
    if (rc != 0)
        return rc;
    const unsigned int length = static_cast<unsigned int>(certificateLength);
    // Comes before the key is taken or the certificate stored, so a refused certificate reaches
    // neither peerPublicKey nor the session.
    if (cms_validateCert(s.context, r_buffer_t(certificate, length)) != 0) {
        SendError(state, SSL_V2_ERROR_BAD_CERTIFICATE, 0);
        return SSLV2_Fail(__LINE__, "Server--cms_validateCert error", SSL_ERR_BAD_CERT);
    }
    rc = SSLV2_TakePeerKey(state, certificate, length);
    if (rc != 0 || (rc = StorePeerCert(s.sessionStore, certificate, length)) != 0)
        return rc;
    // Has to follow StorePeerCert, since the details are filled from the session's peer
    // certificate.
    SSLV2_KeepPeerCertInfo(state);
    // The signed data includes this handshake's challenge and this server's certificate, so a
    // response made for another handshake or server does not match.
    const std::unique_ptr<SSLSecretBytes> proof =
        SSLV2_CertificateProof(state, s.certChallenge, static_cast<unsigned int>(s.certChallengeLength), own,
                               ownLength);
    if (!proof)
        return SSLV2_Fail(__LINE__, "Server--No keys for the client certificate", SSL_ERR_INTERNAL);
    // rc tells whether the check could be carried out, verified whether the signature matches. An
    // rc of 0 with verified still 0 is a mismatch, so testing rc alone would accept it.
    int verified = 0;
    rc = cms_verifyData_MD5WithRSA(s.context, *s.peerPublicKey, r_buffer_t(proof->data(), proof->size()),
                                   r_buffer_t(response, static_cast<unsigned int>(responseLength)), &verified);
    if (rc != 0)
        return rc;
    return verified != 0 ? 0 : SSLV2_Fail(__LINE__, "Server--Client certificate response does not verify",
                                          SSL_ERR_BAD_CERT);
}
