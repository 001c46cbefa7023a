// The client side of the SSL 2.0 handshake.
#include "sslhp.h"

#include "sslciph.h"
#include "sslsuiteparams.h"
#include "sslcms.h"
#include "sslcmserror.h"
#include "ssldes.h"
#include "sslerr.h"
#include "sslhelpers.h"
#include "sslhpparts.h"
#include "sslio.h"
#include "sslsecretblock.h"
#include "sslsession.h"
#include "sslsessionstore.h"
#include "sslsidcachecalls.h"
#include "sslstate.h"
#include "trvbuffer.h"
#include "trvtracescope.h"

#include <cstring>

namespace {

const char kSource[] = "trvssl/src/sslhpclient";
const unsigned int kMaxKeySize = 24;
const unsigned int kExportSecret = 5;

// The bytes of the master key a CLIENT-MASTER-KEY sends in the clear.
unsigned int clearPart(const SSLCipherSpec& spec)
{
    // A 40-bit export kind encrypts only 5 key bytes: a 16-byte key sends 11 in the clear. Other
    // kinds send none, so the whole key is encrypted.
    return spec.exportClass == SSL_EXPORT_40 ? spec.keySize - kExportSecret : 0;
}

// SSL 3.0 or TLS configured: the CLIENT-MASTER-KEY block carries the
// rollback mark.
int rollbackMark(const SSLState& s)
{
    // A nonzero configured set takes precedence; zero falls back to the enabled protocols.
    const uint32_t configured = s.configuredProtocols != 0 ? s.configuredProtocols : s.enabledProtocols;
    return (configured & (SSL_PROTOCOL_SSLV3 | SSL_PROTOCOL_TLSV1)) != 0 ? 1 : 0;
}

// Records the kind in two forms: the raw code, which CLIENT-MASTER-KEY sends, and the pending
// spec, whose sizes drive key generation and derivation. The kind must have SSL_V2_KIND_LENGTH
// readable bytes.
int withKind(SSLState& s, const unsigned char* kind)
{
    std::memcpy(s.cipherCode, kind, SSL_V2_KIND_LENGTH);
    const int rc = SelectV2CipherSpec(kind, &s.pendingSpec);
    return rc != 0 ? SSLV2_Fail(__LINE__, "Client--Cipher spec mismatch", rc) : 0;
}

int checkServerHello(SSLState& s, SSLV2ServerHello& hello)
{
    const unsigned char* message = s.readCursor;
    const int length = s.readRemaining;
    // A message this short cannot be a SERVER-HELLO, but may be an ERROR; its code is then
    // returned negated, so error 1 comes back as -1. The length check must stay ahead of the byte
    // checks below.
    if (length <= SSL_V2_SERVER_HELLO_HEADER) {
        const int code = SSLV2_ErrorResult(message, length);
        return code != 0 ? code : SSLV2_Fail(__LINE__, "Client--Unknown hp msg from server", SSL_ERR_BAD_PEER);
    }
    if (message[0] != SSL_V2_MT_SERVER_HELLO)
        return SSLV2_Fail(__LINE__, "Client--Expected Server Hello and got something else", SSL_ERR_BAD_PEER);
    if ((message[3] << 8 | message[4]) != SSL_V2_VERSION)
        return SSLV2_Fail(__LINE__, "Client--Received mis-matched version", SSL_ERR_BAD_PEER);
    if (!SSLV2_ReadServerHello(message, static_cast<unsigned int>(length), hello))
        return SSLV2_Fail(__LINE__, "Client--Server hello lengths do not match the record", SSL_ERR_BAD_PEER);
    return 0;
}

// The server claims to know the session, so the client must hold one that is not new. The kind
// comes from the stored session, and no master key is generated or sent: ProduceKeys uses the
// stored one.
int resumeSession(SSLState& s)
{
    if (s.sessionStore == nullptr || s.sessionStore->newSession != 0)
        return SSLV2_Fail(__LINE__, "Client--Expected SID and none found", SSL_ERR_BAD_PEER);
    return withKind(s, GetCipherKind(s.sessionStore));
}

int acceptCertificate(SSLState& s, const SSLV2ServerHello& hello)
{
    const r_buffer_t certificate(hello.certificate.data, hello.certificate.length);
    // The certificate goes into the session first because SendClientCertificate reads it back for
    // the proof.
    int rc = StorePeerCert(s.sessionStore, certificate.data, hello.certificate.length);
    if (rc != 0)
        return rc;
    if (cms_validateCert(s.context, certificate) != 0) {
        // The alert goes in the clear, as no keys exist yet. Its own result is ignored because the
        // handshake fails either way.
        SendError(&s, SSL_V2_ERROR_BAD_CERTIFICATE, 0);
        return SSLV2_Fail(__LINE__, "Client--cms_validateCert error", SSL_ERR_BAD_CERT);
    }
    SSLV2_KeepPeerCertInfo(&s);
    // Leaves the server's public key in the state, where SendClientMasterKey needs it to encrypt
    // the master key.
    if ((rc = SSLV2_TakePeerKey(&s, certificate.data, hello.certificate.length)) != 0) {
        SendError(&s, SSL_V2_ERROR_BAD_CERTIFICATE, 0);
        return SSLV2_Fail(__LINE__, "Client--cms_GetCertPublicKey error", rc);
    }
    return 0;
}

// Sets up a new session, and the order matters: the certificate supplies the public key, the
// chosen kind fixes the key sizes, the master key is generated to those sizes, and only then can
// it be encrypted and sent.
int beginSession(SSLState& s, const SSLV2ServerHello& hello)
{
    if (hello.certificateType != SSL_V2_CERT_X509)
        return SSLV2_Fail(__LINE__, "Client--Cert type is not X509", SSL_ERR_UNSUPPORTED);
    if (hello.cipherSpecs.length == 0)
        return SSLV2_Fail(__LINE__, "Client--Cipher spec length = 0", SSL_ERR_BAD_PEER);
    int rc = acceptCertificate(s, hello);
    if (rc != 0)
        return rc;
    // A list that is not a whole number of kinds counts as no common kind: with three-byte kinds,
    // 6 bytes are searched and 7 are refused.
    const unsigned char* kind = hello.cipherSpecs.length % SSL_V2_KIND_LENGTH == 0
                                    ? ssl_SelectV2Cipher(&s, hello.cipherSpecs.data, hello.cipherSpecs.length)
                                    : nullptr;
    if (kind == nullptr) {
        SendError(&s, SSL_V2_ERROR_NO_CIPHER, 0);
        return SSLV2_Fail(__LINE__, "Client--No common cipher kind", SSL_ERR_NO_CIPHERS);
    }
    StoreCipherKind(s.sessionStore, kind);
    if ((rc = withKind(s, kind)) != 0)
        return rc;
    if ((rc = GenerateMasterKey(&s)) != 0)
        return SSLV2_Fail(__LINE__, "Client--Generate Master Key error", rc);
    if ((rc = SendClientMasterKey(&s)) != 0)
        return SSLV2_Fail(__LINE__, "Client--SendClientMasterKey error", rc);
    return 0;
}

// SERVER-VERIFY returns the client's challenge under the new keys, which shows that the server
// obtained the same master key.
int readServerVerify(SSLState& s)
{
    if (SSL_ReadMessage(&s) <= 0)
        return SSLV2_Fail(__LINE__, "Client--Could not read Server Verify message", SSL_ERR_IO);
    const unsigned char* message = s.readCursor;
    // One type byte plus the challenge: a 16-byte challenge needs exactly 17 bytes. This also
    // keeps the comparison below inside the message.
    if (s.readRemaining != s.challengeLength + 1)
        return SSLV2_Fail(__LINE__, "Client--Challenge data length: Server not equal Client", SSL_ERR_BAD_PEER);
    if (message[0] != SSL_V2_MT_SERVER_VERIFY)
        return SSLV2_Fail(__LINE__, "Client--Expected Server Verify msg", SSL_ERR_BAD_PEER);
    if (!S_EqualConstantTime(message + 1, s.challenge, static_cast<unsigned int>(s.challengeLength)))
        return SSLV2_Fail(__LINE__, "Client--Challenge data does not match Client--Server", SSL_ERR_BAD_PEER);
    return 0;
}

// One message after CLIENT-FINISHED: 1 once SERVER-FINISHED is in.
int onServerMessage(SSLState& s)
{
    const unsigned char* message = s.readCursor;
    const int length = s.readRemaining;
    // A negative result ends the handshake, 0 asks for another message. The caller has already
    // made sure that there is at least one byte to read here.
    switch (message[0]) {
    case SSL_V2_MT_ERROR: {
        const int code = SSLV2_ErrorResult(message, length);
        // A malformed ERROR gives code 0, which would mean reading on, so it is turned into a
        // failure.
        return SSLV2_Fail(__LINE__, "Client--Expected Server finished msg and got something else",
                          code != 0 ? code : SSL_ERR_BAD_PEER);
    }
    case SSL_V2_MT_REQUEST_CERTIFICATE: {
        if (length < 2)
            return SSLV2_Fail(__LINE__, "Client--Request certificate msg too short", SSL_ERR_BAD_PEER);
        // The first two bytes are skipped and the rest is the certificate challenge: an 18-byte
        // message leaves 16. A result of 0 keeps the loop waiting for SERVER-FINISHED.
        return SendClientCertificate(&s, message + 2, length - 2);
    }
    case SSL_V2_MT_SERVER_FINISHED:
        // What follows the type byte is the session ID, kept so that the session can be resumed
        // later.
        sidCacheStoreServer(s.sessionStore, message + 1, static_cast<unsigned int>(length - 1));
        return 1;
    // Other message types are passed over.
    default:
        return 0;
    }
}

int readServerFinished(SSLState& s)
{
    for (;;) {
        // An empty message reads as 0, like a closed connection.
        if (SSL_ReadMessage(&s) < 1)
            return SSLV2_Fail(__LINE__, "Client--Read Server finished msg failed", SSL_ERR_IO);
        const int rc = onServerMessage(s);
        // Turns the 1 for completion into the 0 that callers expect as success.
        if (rc != 0)
            return rc > 0 ? 0 : rc;
    }
}

int clientHandshake(SSLState& s)
{
    SSLV2ServerHello hello;
    int rc = checkServerHello(s, hello);
    if (rc != 0)
        return rc;
    // The role must be set before ProduceKeys, which assigns the read and write keys by it.
    s.isServer = 0;
    s.versionMajor = 2;
    s.versionMinor = 0;
    // The ID is copied into the state because key derivation and CLIENT-FINISHED use it after this
    // hello is gone.
    if ((rc = Copy(&s.connectionId, hello.connectionId.data, static_cast<int>(hello.connectionId.length))) != 0)
        return rc;
    s.connectionIdLength = static_cast<int32_t>(hello.connectionId.length);
    if (s.sessionStore != nullptr) {
        s.sessionStore->sessionIdHit = static_cast<int32_t>(hello.sessionIdHit);
        s.sessionStore->sessionType = SSL_SESSION_V2;
    }
    sidCacheRecover(s.sessionStore, nullptr, 0);
    // Both branches must leave a pending spec and a master key behind, from the stored session or
    // freshly made, for ProduceKeys to work on.
    rc = hello.sessionIdHit != 0 ? resumeSession(s) : beginSession(s, hello);
    if (rc != 0)
        return rc;
    if ((rc = ProduceKeys(&s)) != 0)
        return SSLV2_Fail(__LINE__, "Client--Could not produce keys", rc);
    // The client sends its own finished message only after the server has proved that it holds the
    // keys.
    if ((rc = readServerVerify(s)) != 0)
        return rc;
    if ((rc = SendClientFinished(&s)) != 0)
        return SSLV2_Fail(__LINE__, "Client--Send Client Finished failed", rc);
    if ((rc = readServerFinished(s)) != 0)
        return rc;
    // Marks SERVER-FINISHED as consumed, so that a later read does not take its bytes for
    // application data.
    s.readRemaining = 0;
    return 0;
}

}  // namespace

int ClientHandshake(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "ClientHandshake");
    return cms_runCaught([&] { return clientHandshake(*state); });
}

int GenerateMasterKey(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "GenerateMasterKey");
    SSLState& s = *state;
    const unsigned int keySize = s.pendingSpec.keySize;
    const unsigned int ivSize = s.pendingSpec.ivSize;
    SSLSecretBlock<kMaxKeySize> master;
    unsigned char keyArg[8];
    // Both sizes are checked before the random bytes are drawn, because the blocks are fixed at 24
    // and 8 bytes.
    if (keySize > kMaxKeySize || ivSize > sizeof keyArg)
        return SSL_ERR_INTERNAL;
    int rc = RNG_ProtectedGenRanBytes(s.context, master.data(), static_cast<int>(keySize));
    // The session is written only after both draws succeed, so a failure leaves no half-made pair.
    // The key argument is no secret: it is later sent in the clear.
    if (rc != 0 || (rc = RNG_ProtectedGenRanBytes(s.context, keyArg, static_cast<int>(ivSize))) != 0)
        return rc;
    StoreMasterKey(s.sessionStore, master.data(), keySize);
    StoreKeyArg(s.sessionStore, keyArg, ivSize);
    return 0;
}

int SendClientMasterKey(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SendClientMasterKey");
    SSLState& s = *state;
    const unsigned char* master = GetMasterKey(s.sessionStore);
    const unsigned char* keyArg = GetKeyArg(s.sessionStore);
    // GenerateMasterKey and acceptCertificate must have run before; without their results there is
    // nothing to encrypt or no key to encrypt it with.
    if (master == nullptr || keyArg == nullptr || s.peerPublicKey == nullptr)
        return SSL_ERR_INTERNAL;
    const unsigned int clear = clearPart(s.pendingSpec);
    // For a 16-byte export key, clear is 11 and secret is 5, so the encryption starts at master +
    // 11. For other kinds it starts at the first byte.
    const unsigned int secret = s.pendingSpec.keySize - clear;
    TRVBuffer encrypted;
    int rc = SSL_C_requestCSSMExemption(state, 0);
    if (rc == 0)
        rc = cms_encryptData_RSAPKCS(s.context, *s.peerPublicKey, r_buffer_t(master + clear, secret), &encrypted,
                                     rollbackMark(s));
    // The exemption is lifted before rc is looked at, so an error code from the request or the
    // encryption does not leave it set.
    SSL_C_unsetCSSMExemption();
    if (rc != 0)
        return rc;
    SSLV2Message message(SSL_V2_MT_CLIENT_MASTER_KEY);
    // The three lengths stand ahead of the data in the order of their parts: clear key bytes,
    // encrypted key bytes, key argument. The server needs them to split the message.
    message.bytes(s.cipherCode, SSL_V2_KIND_LENGTH).u16(clear).u16(encrypted.getLength()).u16(s.pendingSpec.ivSize);
    message.bytes(master, clear).bytes(encrypted.getValue(), encrypted.getLength());
    message.bytes(keyArg, s.pendingSpec.ivSize);
    // Sent in the clear, since the server cannot derive the keys before it has this message.
    return SSLV2_Send(state, message, false);
}

// Answers a certificate request with the client's certificate and a signature over the proof. It
// runs after ProduceKeys, as the proof contains both bulk keys.
int SendClientCertificate(SSLState* state, const unsigned char* certChallenge, int length)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SendClientCertificate");
    SSLState& s = *state;
    unsigned int ownLength = 0;
    const unsigned char* own = SSLV2_OwnCertificate(state, &ownLength);
    if (own == nullptr) {
        // The server may go on without a client certificate.
        const int rc = SendError(state, SSL_V2_ERROR_NO_CERTIFICATE, 1);
        // A positive byte count becomes 0, because onServerMessage hands this result on and 1
        // would there mean that the handshake is complete.
        return rc < 0 ? rc : 0;
    }
    unsigned int serverLength = 0;
    const unsigned char* server = GetPeerCert(s.sessionStore, &serverLength);
    const std::unique_ptr<SSLSecretBytes> proof =
        SSLV2_CertificateProof(state, certChallenge, static_cast<unsigned int>(length), server, serverLength);
    if (!proof)
        return SSLV2_Fail(__LINE__, "Client--No keys for the client certificate", SSL_ERR_INTERNAL);
    TRVBuffer response;
    int rc = SSL_C_requestCSSMExemption(state, 0);
    // The signature ties the certificate to this connection: its input holds the session keys and
    // the server's challenge.
    if (rc == 0)
        rc = cms_signDataWithPrivate_MD5WithRSA(state, r_buffer_t(proof->data(), proof->size()), &response);
    SSL_C_unsetCSSMExemption();
    if (rc != 0)
        return rc;
    SSLV2Message message(SSL_V2_MT_CLIENT_CERTIFICATE);
    // Certificate type and both lengths come first, then the certificate and the signature in the
    // same order.
    message.byte(SSL_V2_CERT_X509).u16(ownLength).u16(response.getLength());
    message.bytes(own, ownLength).bytes(response.getValue(), response.getLength());
    return SSLV2_Send(state, message, true);
}

// Returns the server's connection ID under the new keys, which shows the server that the client
// derived them too. The ID must already be in the state.
int SendClientFinished(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SendClientFinished");
    SSLV2Message finished(SSL_V2_MT_CLIENT_FINISHED);
    finished.bytes(state->connectionId, static_cast<std::size_t>(state->connectionIdLength));
    return SSLV2_Send(state, finished, true);
}
