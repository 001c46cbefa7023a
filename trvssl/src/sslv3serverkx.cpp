// The server's reading of the client's Certificate, key exchange and
// CertificateVerify.
//
// The RSA pre-master secret is opened so that a client learns nothing of
// how its block decrypted (Bleichenbacher, RFC 5246 7.4.7.1): 48 random
// bytes are drawn first, and a failed decryption, a length other than 48
// or a wrong version selects them without a branch; the handshake then
// fails only at the client's Finished, whose MAC does not check.
#include "sslv3server.h"

#include "asn_buffer.h"
#include "sslcms.h"
#include "sslcmsvalidate.h"
#include "sslerr.h"
#include "sslmessagereader.h"
#include "sslsecretblock.h"
#include "sslstate.h"
#include "ssltrace.h"
#include "sslv3.h"
#include "sslv31.h"
#include "sslv3message.h"
#include "sslv3table.h"
#include "trvbuffer.h"
#include "trvkrykey.h"
#include "trvtracescope.h"

#include <openssl/crypto.h>

#include <new>

namespace {

const char kSource[] = "trvssl/src/sslv3serverkx";
const int kPremaster = 48;
const int kVerifyHashes = 36;

// ~0u when x is 0, else 0, without a branch.
unsigned allOnesIfZero(unsigned x)
{
    return 0u - ((~x & (x - 1u)) >> 31);
}

unsigned versionOf(const unsigned char* v)
{
    return static_cast<unsigned>(v[0]) << 8 | v[1];
}

// The block's version must be the ClientHello's; clients that offered at
// most TLS 1.0 may also send the agreed one (RFC 5246 7.4.7.1).
unsigned alternativeVersion(const SSLState& s)
{
    const unsigned hello = versionOf(s.clientHelloVersion);
    const unsigned agreed = static_cast<unsigned>(s.versionMajor) << 8 | s.versionMinor;
    return hello <= 0x0301 ? agreed : hello;
}

// The encrypted block: behind a 2-byte length under TLS, the whole body
// under SSL 3.0.
bool encryptedBlock(const SSLState& s, const SSLMessage& m, const unsigned char*& block, uint32_t& length)
{
    if (s.versionMinor == 0) {
        block = m.body;
        length = m.length;
        return length != 0;
    }
    SSLMessageReader r(m.body, m.length);
    return r.vector(2, block, length) && r.atEnd() && length != 0;
}

// The bridge selects the random bytes itself for a bad block; a code
// (a token's refusal) selects them here.
int openPremaster(SSLState& s, const unsigned char* block, uint32_t length, unsigned char* premaster)
{
    SSLSecretBlock<kPremaster> random;
    const int drawn = RNG_ProtectedGenRanBytes(s.context, random.data(), kPremaster);
    if (drawn != 0)
        return drawn;
    SSLSecretBlock<kPremaster> opened;
    // Under the temporary key when the flight carried a ServerKeyExchange.
    const int rc = cms_decryptPremaster_RSAPKCS(&s, s.tempKeyUsed, r_buffer_t(block, length),
                                                versionOf(s.clientHelloVersion), alternativeVersion(s), random.data(),
                                                opened.data());
    SSL_SelectPremaster(allOnesIfZero(static_cast<unsigned>(rc)), opened.data(), random.data(), premaster);
    return 0;
}

int readChain(SSLState& s, const SSLMessage& m, bool& empty)
{
    SSLMessageReader r(m.body, m.length);
    const unsigned char* list = nullptr;
    uint32_t listLength = 0;
    if (!r.vector(3, list, listLength) || !r.atEnd())
        return SSL_ERR_BAD_CERT;
    empty = listLength == 0;
    return empty ? 0 : SSL_ReadPeerCertificate(&s, m);
}

int verifySignature(SSLState& s, const SSLMessage& m)
{
    SSLMessageReader r(m.body, m.length);
    const unsigned char* signature = nullptr;
    uint32_t length = 0;
    if (!r.vector(2, signature, length) || !r.atEnd() || length == 0)
        return SSL_Refuse(&s, SSL_AD_UNEXPECTED_MESSAGE, SSL_ERR_BAD_MESSAGE);
    unsigned char hashes[kVerifyHashes];
    int rc = MakeCertificateVerifyHash(&s, hashes);
    if (rc != 0)
        return rc;
    TRVBuffer recovered;
    rc = cms_decryptData_RSAPKCS(s.context, *s.peerPublicKey, r_buffer_t(signature, length), &recovered);
    if (rc != 0 || recovered.getLength() != kVerifyHashes ||
        CRYPTO_memcmp(hashes, recovered.getValue(), kVerifyHashes) != 0) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "CertificateVerify does not check");
        return SSL_Refuse(&s, SSL_AD_BAD_CERTIFICATE, SSL_ERR_BAD_CERT_SIG);
    }
    return 0;
}

}  // namespace

void SSL_SelectPremaster(unsigned good, const unsigned char* decrypted, const unsigned char* random,
                         unsigned char* out)
{
    const auto keep = static_cast<unsigned char>(good);
    for (int i = 0; i < kPremaster; ++i)
        out[i] = static_cast<unsigned char>((decrypted[i] & keep) | (random[i] & ~keep));
}

int RcvV3ClientCertificate(SSLState* state, const SSLMessage& message)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "RcvV3ClientCertificate");
    SSLState& s = *state;
    bool empty = true;
    const int rc = readChain(s, message, empty);
    if (rc != 0) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "client certificate refused: %d", rc);
        return SSL_Refuse(state, SSL_AD_BAD_CERTIFICATE, rc == SSL_ERR_LDAP_NOT_AVAILABLE ? rc : SSL_ERR_BAD_CERT);
    }
    s.clientCertificateIn = empty ? 0 : 1;
    s.lastReceived = SSL_HT_CERTIFICATE;
    return SSL_KeepReceived(state, message);
}

int RcvV3NoCertificate(SSLState* state, const SSLMessage&)
{
    ssl_trace(kSource, __LINE__, TRVTRACE_MESSAGE, "the client has no certificate");
    state->noCertificateWarned = 1;
    return 0;
}

int RcvV3ClientKeyExchange(SSLState* state, const SSLMessage& message)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "RcvV3ClientKeyExchange");
    SSLState& s = *state;
    const unsigned char* block = nullptr;
    uint32_t length = 0;
    if (!encryptedBlock(s, message, block, length))
        return SSL_Refuse(state, SSL_AD_UNEXPECTED_MESSAGE, SSL_ERR_BAD_MESSAGE);
    SSLSecretBlock<kPremaster> premaster;
    int rc = openPremaster(s, block, length, premaster.data());
    if (rc == 0)
        rc = SSL_KeepReceived(state, message);
    if (rc == 0)
        rc = MakeMasterSecret(state, premaster.data(), kPremaster);
    if (rc != 0)
        return rc;
    s.lastReceived = SSL_HT_CLIENT_KEY_EXCHANGE;
    if (s.clientCertificateIn != 0)
        return 0;
    s.hsState = SSL_HS_CCS_EXPECTED;
    return SendChangeCipherSpec(state);
}

int RcvV3CertificateVerify(SSLState* state, const SSLMessage& message)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "RcvV3CertificateVerify");
    SSLState& s = *state;
    if (s.peerPublicKey == nullptr)
        return SSL_ERR_INTERNAL;
    int rc = verifySignature(s, message);
    if (rc == 0)
        rc = SSL_KeepReceived(state, message);
    if (rc != 0)
        return rc;
    s.lastReceived = SSL_HT_CERTIFICATE_VERIFY;
    return SendChangeCipherSpec(state);
}
