/*
 * Holds what both sides of the SSL 2.0 handshake share: sending messages, reading error replies,
 * handling certificates and deriving keys. Clear messages are framed as records and put on the
 * send queue, while encrypted ones go through SSL_Write once ProduceKeys has installed the bulk
 * contexts. ProduceKeys needs the master key, challenge, connection ID and pending cipher spec to
 * be in place first. The certificate proof later reads the keys back out of those same contexts.
 */
#include "sslhp.h"

#include "sslcertinfo.h"
#include "sslcms.h"
#include "sslcmserror.h"
#include "ssldes.h"
#include "sslerr.h"
#include "sslgrowbuffer.h"
#include "sslhpparts.h"
#include "sslio.h"
#include "sslmd.h"
#include "sslsecretblock.h"
#include "sslsessionstore.h"
#include "sslstate.h"
#include "ssltrace.h"
#include "sslv3io.h"
#include "trvbase.h"
#include "trvkrykey.h"
#include "trvtracescope.h"
#include "vslsessioninfo.h"

#include <cstring>
#include <new>

namespace {

const char kSource[] = "trvssl/src/sslhp";
const unsigned int kMd5Length = 16;
const unsigned int kMaxKeySize = 24;  // triple DES

// The bytes of a bulk context's key.
const TRVBuffer* keyOf(const SSL_C_Context* context)
{
    // Null without a context or key; otherwise the result points into the context's key and must
    // not outlive it.
    return context != nullptr && context->key != nullptr ? &context->key->getKeyBlob() : nullptr;
}

// Old contexts are destroyed before their pointers are overwritten. Both directions start from the
// same IV, and a failed creation leaves a null member for the caller to find.
void replaceContexts(SSLState& s, const unsigned char* readKey, const unsigned char* writeKey,
                     unsigned int keySize, const unsigned char* iv, unsigned int ivSize)
{
    SSL_C_Destroy_Context(&s, s.readCipherContext);
    SSL_C_Destroy_Context(&s, s.writeCipherContext);
    MD_DestroyContext(&s.readMacDigest);
    MD_DestroyContext(&s.writeMacDigest);
    s.readCipherContext = SSL_C_Create_Context(&s, readKey, keySize, iv, ivSize);
    s.writeCipherContext = SSL_C_Create_Context(&s, writeKey, keySize, iv, ivSize);
    s.readMacDigest = MD_CreateContext(s.context, SSL_MD_MD5);
    s.writeMacDigest = MD_CreateContext(s.context, SSL_MD_MD5);
}

}  // namespace

// Returns code unchanged, so a caller can trace and fail in one return statement.
int SSLV2_Fail(unsigned int line, const char* text, int code)
{
    ssl_trace(kSource, line, TRVTRACE_EXCEPTION, "%s", text);
    return code;
}

// Clear records share the send queue with the SSL 3.0 records, so that the
// order of everything written stays the order of the calls.
int SendClearMsg(SSLState* state, const unsigned char* record, int length)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SendClearMsg");
    SSLState& s = *state;
    if (!SSL_AppendBuffer(s.sendQueue, s.sendQueueSize, s.sendQueueLength, record, length))
        return SSLV2_Fail(__LINE__, "send queue", SSL_ERR_NO_MEMORY);
    // SSL 2.0 numbers clear records too, and later MACs cover the number, so a record counts as
    // soon as it is queued.
    ++s.writeSeqLow;
    const int rc = SSLV3_Flush(state);
    // A transport that would block is no failure here: the record is already queued for a later
    // flush. Other errors become SSL_ERR_IO.
    if (rc == 0 || rc == SSL_ERR_WOULD_BLOCK)
        return 0;
    return SSLV2_Fail(__LINE__, "S_Write() return error", SSL_ERR_IO);
}

int SendError(SSLState* state, int code, int encrypted)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SendError");
    SSLV2Message error(SSL_V2_MT_ERROR);
    error.u16(static_cast<unsigned int>(code));
    // This path can return a positive byte count where the clear path returns 0, so callers test
    // for a value below 0.
    if (encrypted != 0)
        return SSL_Write(state, error.data(), error.length());
    const std::vector<unsigned char> record = error.clearRecord();
    return SendClearMsg(state, record.data(), static_cast<int>(record.size()));
}

int SSLV2_Send(SSLState* state, const SSLV2Message& message, bool encrypted)
{
    if (encrypted) {
        if (message.length() > SSL_V2_MAX_WRITE)
            return SSLV2_Fail(__LINE__, "SSL 2.0 message longer than a record", SSL_ERR_INTERNAL);
        const int rc = SSL_Write(state, message.data(), message.length());
        // Drops the byte count, so that callers can treat every nonzero result as an error.
        return rc < 0 ? rc : 0;
    }
    if (message.length() > SSL_V2_MAX_CLEAR)
        return SSLV2_Fail(__LINE__, "SSL 2.0 message longer than a record", SSL_ERR_INTERNAL);
    const std::vector<unsigned char> record = message.clearRecord();
    return SendClearMsg(state, record.data(), static_cast<int>(record.size()));
}

const unsigned char* SSLV2_OwnCertificate(SSLState* state, unsigned int* length)
{
    *length = 0;
    r_buffer_t chain;
    if (cms_getMyCertChain(state, &chain) != 0 || chain.data == nullptr || chain.length < 3)
        return nullptr;
    // The chain starts with a three-byte big-endian length: 00 02 10 means a first certificate of
    // 528 bytes. Only that certificate is returned.
    const unsigned long first =
        static_cast<unsigned long>(chain.data[0]) << 16 | static_cast<unsigned long>(chain.data[1]) << 8 | chain.data[2];
    // Subtracting from the chain length, known to be at least 3, rejects a certificate that runs
    // past the end without risk of overflow.
    if (first == 0 || first > chain.length - 3)
        return nullptr;
    *length = static_cast<unsigned int>(first);
    // Points into the chain's bytes; it is not a copy.
    return chain.data + 3;
}

// An existing key object is filled again rather than replaced, and a new one stays in the state
// even when reading the key fails.
int SSLV2_TakePeerKey(SSLState* state, const unsigned char* certificate, unsigned int length)
{
    SSLState& s = *state;
    if (s.peerPublicKey == nullptr) {
        s.peerPublicKey = new (std::nothrow) TRVKRYKey();
        if (s.peerPublicKey == nullptr)
            return SSL_ERR_NO_MEMORY;
    }
    return cms_getCertPublicKey(r_buffer_t(certificate, length), s.peerPublicKey);
}

// Does its work only for a connection without a handle. Failure is traced with code 0 and not
// reported, so the handshake goes on without the details.
void SSLV2_KeepPeerCertInfo(SSLState* state)
{
    SSLState& s = *state;
    if (s.socHandle != nullptr || s.peerCertInfo == nullptr)
        return;
    if (cms_getCertInfo(state, s.peerCertInfo) != 0) {
        SSLV2_Fail(__LINE__, "Fail to build cert_info", 0);
        DeleteCertInfo(s.peerCertInfo, 0);
        return;
    }
    char* flat = nullptr;
    int flatLength = 0;
    FlattenCertInfo(&flat, &flatLength, s.peerCertInfo);
    if (flat != nullptr)
        StorePeerCertInfo(s.sessionStore, reinterpret_cast<unsigned char*>(flat),
                          static_cast<unsigned int>(flatLength));
    trv_free(flat, nullptr);
}

// The proof is the client's read key, its write key, the challenge and the server's certificate,
// joined in that order. Two 16-byte keys, a 16-byte challenge and a 500-byte certificate give 548
// bytes. Null means that a bulk key is not there yet.
std::unique_ptr<SSLSecretBytes> SSLV2_CertificateProof(SSLState* state, const unsigned char* challenge,
                                                      unsigned int challengeLength,
                                                      const unsigned char* serverCertificate,
                                                      unsigned int serverCertificateLength)
{
    SSLState& s = *state;
    const bool server = s.isServer != 0;
    // The client's read key is the server's write key, so swapping by role makes both sides build
    // the same bytes.
    const TRVBuffer* clientRead = keyOf(server ? s.writeCipherContext : s.readCipherContext);
    const TRVBuffer* clientWrite = keyOf(server ? s.readCipherContext : s.writeCipherContext);
    if (clientRead == nullptr || clientWrite == nullptr)
        return nullptr;
    const std::size_t parts[] = {clientRead->getLength(), clientWrite->getLength(), challengeLength,
                                 serverCertificateLength};
    std::unique_ptr<SSLSecretBytes> proof(new SSLSecretBytes(parts[0] + parts[1] + parts[2] + parts[3]));
    unsigned char* at = proof->data();
    const unsigned char* sources[] = {clientRead->getValue(), clientWrite->getValue(), challenge, serverCertificate};
    for (std::size_t i = 0; i < 4; ++i) {
        // An empty part may have a null source, which memcpy does not allow even for zero bytes.
        if (parts[i] != 0)
            std::memcpy(at, sources[i], parts[i]);
        at += parts[i];
    }
    return proof;
}

// Returns 0 for anything but a three-byte ERROR message. Code bytes 00 04 give -4; a code of zero
// becomes SSL_ERR_BAD_PEER, as 0 would read as no error.
int SSLV2_ErrorResult(const unsigned char* message, int length)
{
    if (length != 3 || message[0] != SSL_V2_MT_ERROR)
        return 0;
    const int code = message[1] << 8 | message[2];
    return code != 0 ? -code : SSL_ERR_BAD_PEER;
}

// The old block is freed before source is read, so source must not point into it. After a failed
// allocation *buffer is null and the old bytes are gone; the caller keeps the length itself.
int Copy(unsigned char** buffer, const unsigned char* source, int length)
{
    trv_free(*buffer, nullptr);
    *buffer = nullptr;
    if (source == nullptr || length <= 0)
        return 0;
    *buffer = static_cast<unsigned char*>(trv_malloc(static_cast<unsigned int>(length), nullptr));
    if (*buffer == nullptr)
        return SSL_ERR_NO_MEMORY;
    std::memcpy(*buffer, source, static_cast<std::size_t>(length));
    return 0;
}

int ProduceKeys(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "ProduceKeys");
    SSLState& s = *state;
    const unsigned int keySize = s.pendingSpec.keySize;
    const unsigned char* master = GetMasterKey(s.sessionStore);
    // The key size must be a multiple of 8 up to 24, so that the blocks below fill exactly two
    // keys and fit in material.
    if (master == nullptr || keySize == 0 || keySize > kMaxKeySize || keySize % 8 != 0)
        return SSLV2_Fail(__LINE__, "No master key for the cipher kind", SSL_ERR_INTERNAL);
    // Block i = MD5(master key, '0' + i, challenge, connection ID); the
    // blocks are the client's read key, then the client's write key.
    SSLSecretBlock<2 * kMaxKeySize> material;
    // Each 16-byte block yields 8 bytes for each key: a size of 24 takes three blocks, with the
    // read key in bytes 0 to 23 and the write key in 24 to 47.
    for (unsigned int i = 0; i < keySize / 8; ++i) {
        // The index is hashed as an ASCII digit, not as a number.
        const unsigned char index = static_cast<unsigned char>('0' + i);
        const int rc = MD_Hash(s.md5, material.data() + i * kMd5Length, kMd5Length, master, keySize, &index, 1,
                               s.challenge, static_cast<unsigned int>(s.challengeLength), s.connectionId,
                               static_cast<unsigned int>(s.connectionIdLength));
        if (rc != 0)
            return rc;
    }
    const unsigned char* clientRead = material.data();
    const unsigned char* clientWrite = material.data() + keySize;
    const unsigned int ivSize = s.pendingSpec.ivSize;
    // A kind without an IV passes null and leaves the stored key argument unread.
    const unsigned char* iv = ivSize != 0 ? GetKeyArg(s.sessionStore) : nullptr;
    const bool server = s.isServer != 0;
    // The server reads with the client's write key and writes with its read key.
    replaceContexts(s, server ? clientWrite : clientRead, server ? clientRead : clientWrite, keySize, iv, ivSize);
    // One missing context fails the whole step; those that were created stay in the state.
    if (s.readCipherContext == nullptr || s.writeCipherContext == nullptr || s.readMacDigest == nullptr ||
        s.writeMacDigest == nullptr)
        return SSL_ERR_NO_MEMORY;
    return 0;
}
