/*
 * Turns the pre-master secret into the master secret, and that into the Finished values, the
 * CertificateVerify hashes and the keys of both directions. MakeMasterSecret puts the master
 * secret in the session store, and the later derivations read it back from there. UpdateWriteKey
 * and UpdateReadKey copy the pending spec and one side's pieces of the key block into the
 * connection state: the first to run makes the block if there is none, and the block goes once
 * both directions are installed. versionMinor picks the SSL 3.0 or TLS 1.0 construction, so it
 * must be settled before the first derivation.
 */
#include "sslv31.h"

#include "sslsuiteparams.h"
#include "ssldes.h"
#include "sslerr.h"
#include "sslmd.h"
#include "sslsecretblock.h"
#include "sslsessionstore.h"
#include "sslstate.h"
#include "ssltrace.h"
#include "trvbase.h"
#include "trvtracescope.h"

#include <algorithm>
#include <cstring>

namespace {

const char kSource[] = "trvssl/src/sslv31";
const unsigned int kMasterSecret = 48;
const unsigned int kMd5 = 16;
const unsigned int kSha1 = 20;
// Seven rounds of 16 bytes give the 112 bytes that SSL 3.0 can yield, enough for the longest key
// block.
const unsigned int kSsl3Blocks = 7;
// Two sides of a 20-byte MAC secret, a 24-byte key and an 8-byte IV: 2 * (20 + 24 + 8) = 104. The
// limits in checkSpec belong to this number and must change with it.
const unsigned int kLongestKeyBlock = 104;

const unsigned char kMasterLabel[] = "master secret";
const unsigned char kKeyExpansion[] = "key expansion";
const unsigned char kClientFinished[] = "client finished";
const unsigned char kServerFinished[] = "server finished";
const unsigned char kClientWriteKey[] = "client write key";
const unsigned char kServerWriteKey[] = "server write key";
const unsigned char kIvBlock[] = "IV block";

// Leaves out the terminating zero, which must not enter the PRF: "master secret" counts 13.
template <std::size_t N>
int labelLength(const unsigned char (&)[N])
{
    return static_cast<int>(N - 1);
}

bool isTls(const SSLState& s)
{
    return s.versionMinor == 1;
}

unsigned int u(int n)
{
    return static_cast<unsigned int>(n);
}

// MD5 then SHA-1 of the SSL 3.0 form hash(master, pad_2, hash(messages,
// sender, master, pad_1)), the sender empty for CertificateVerify.
int ssl3HandshakeHash(SSLState& s, const unsigned char* master, const unsigned char* sender, unsigned int senderLength,
                      unsigned char* out)
{
    const struct {
        TRVKRYDigestAlgorithm* digest;
        unsigned int size;
        unsigned int pad;
    } kinds[] = {{s.md5, kMd5, 48}, {s.sha1, kSha1, 40}};
    // pad_1 and pad_2: 48 bytes with MD5, 40 with SHA-1.
    unsigned char pad1[48], pad2[48];
    std::fill(pad1, pad1 + 48, 0x36);
    std::fill(pad2, pad2 + 48, 0x5C);
    unsigned char* at = out;
    for (const auto& k : kinds) {
        // Sized for the larger digest; the MD5 pass fills and hashes 16 of the 20 bytes.
        unsigned char inner[kSha1];
        int rc = MD_Hash(k.digest, inner, k.size, s.hsMessages, u(s.hsMessagesLength), sender, senderLength, master,
                         kMasterSecret, pad1, k.pad);
        if (rc == 0)
            rc = MD_Hash(k.digest, at, k.size, master, kMasterSecret, pad2, k.pad, inner, k.size);
        if (rc != 0)
            return rc;
        // MD5 lands at offset 0 and SHA-1 at 16, so out needs 36 bytes.
        at += k.size;
    }
    return 0;
}

// MD5 then SHA-1 of the handshake messages.
int tlsHandshakeHash(SSLState& s, unsigned char* out)
{
    const int rc = MD_Hash(s.md5, out, kMd5, s.hsMessages, u(s.hsMessagesLength));
    return rc != 0 ? rc : MD_Hash(s.sha1, out + kMd5, kSha1, s.hsMessages, u(s.hsMessagesLength));
}

const unsigned char* masterOf(SSLState& s)
{
    return GetMasterKey(s.sessionStore);
}

// Key block length of a spec (Data model): 40-bit export suites have no IVs.
int keyBlockLength(const SSLCipherSpec& spec)
{
    // The IVs of a 40-bit suite come from ProcessKeyBlockExport instead. With a 20-byte MAC,
    // 5-byte keys and 8-byte IVs such a suite takes 2 * (20 + 5) = 50 bytes here, not 66.
    const int ivs = spec.exportClass == SSL_EXPORT_40 ? 0 : spec.ivSize;
    return 2 * (spec.macSize + spec.keySize + ivs);
}

// Refuses sizes that would make MakeWriteKeys ask for more than its 104-byte block holds. It has
// to run before any length is computed from the spec.
int checkSpec(const SSLCipherSpec& spec)
{
    if (spec.macSize > kSha1) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Bad cipher, hash size %d too big", spec.macSize);
        return SSL_ERR_UNKNOWN;
    }
    if (spec.keySize > 24) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Bad cipher, key size %d too big", spec.keySize);
        return SSL_ERR_UNKNOWN;
    }
    if (spec.ivSize != 0 && spec.ivSize != 8) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Bad cipher, IV size %d is bad", spec.ivSize);
        return SSL_ERR_UNKNOWN;
    }
    return 0;
}

// The pieces one side writes with: the server's when isServerSide.
struct Direction {
    const unsigned char* macSecret;
    const unsigned char* key;
    const unsigned char* iv;
};

// Both IVs lie in one array, the client's first, so with 8-byte IVs the server's starts at offset
// 8.
Direction piecesOf(const SSLKeyBlock& block, bool serverSide, int ivSize)
{
    if (serverSide)
        return {block.serverMacSecret, block.serverKey, block.ivs + ivSize};
    return {block.clientMacSecret, block.clientKey, block.ivs};
}

// Installs the pending spec for one direction from the key block.
int install(SSLState& s, SSLCipherSpec& spec, TRVKRYDigestAlgorithm*& macDigest, unsigned char* macSecret,
            SSL_C_Context*& cipherContext, bool serverSide)
{
    // The first direction to change derives the block for both; the second finds it here and takes
    // its own half.
    if (s.keyBlock == nullptr) {
        const int rc = MakeWriteKeys(&s, &s.pendingSpec);
        if (rc != 0)
            return rc;
    }
    // From here on the direction's former spec and contexts are given up, so a failure further
    // down cannot fall back to them.
    spec = s.pendingSpec;
    SSL_C_Destroy_Context(&s, cipherContext);
    cipherContext = nullptr;
    MD_DestroyContext(&macDigest);
    std::memset(macSecret, 0, 20);
    // A spec without a MAC leaves the digest null and the secret all zero.
    if (spec.macSize != 0) {
        macDigest = MD_CreateContext(s.context, spec.macAlgorithm);
        if (macDigest == nullptr)
            return SSL_ERR_CRYPTO;
    }
    const SSLKeyBlock& block = *s.keyBlock;
    const Direction d = piecesOf(block, serverSide, spec.ivSize);
    std::memcpy(macSecret, d.macSecret, spec.macSize);
    // The length comes from the block and not from spec.keySize, because export suites stretch a
    // short key to the cipher's full length. Zero means no cipher, and the context stays null.
    if (block.keyLength != 0) {
        cipherContext = SSL_C_Create_Context(&s, d.key, u(block.keyLength), spec.ivSize != 0 ? d.iv : nullptr,
                                             spec.ivSize);
        if (cipherContext == nullptr)
            return SSL_ERR_NO_MEMORY;
    }
    return 0;
}

// Collects one bit for each direction. When both are set the key block has no reader left;
// dropping it also clears the bits, so the next handshake starts from zero.
void installed(SSLState& s, unsigned char direction)
{
    s.keysInstalled |= direction;
    if (s.keysInstalled == (SSL_KEYS_WRITE | SSL_KEYS_READ))
        SSL_DropKeyBlock(&s);
}

}  // namespace

int GenerateMasterKey(SSLState* state, const unsigned char* label, int labelLength, const unsigned char* secret,
                      int secretLength, const unsigned char* seed1, int seed1Length, const unsigned char* seed2,
                      int seed2Length, unsigned int outLength, unsigned char* out)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "GenerateMasterKey");
    SSLState& s = *state;
    if (isTls(s))
        return PRF(s.md5, s.sha1, out, outLength, secret, u(secretLength), label, u(labelLength), seed1,
                   u(seed1Length), seed2, u(seed2Length));
    // The salts below stop at G, the seventh round.
    if (outLength > kSsl3Blocks * kMd5)
        return SSL_ERR_UNKNOWN;
    // The salts A, BB, CCC and so on lie end to end. Round i uses i + 1 letters and then moves the
    // pointer past them.
    static const unsigned char salts[] = "ABBCCCDDDDEEEEEFFFFFFGGGGGGG";
    const unsigned char* salt = salts;
    // Each round yields MD5(secret, SHA-1(salt, secret, seeds)). A 48-byte master secret takes
    // three rounds, with A, BB and CCC; a 104-byte key block takes seven and keeps 8 bytes of the
    // last.
    for (unsigned int i = 0, done = 0; done < outLength; ++i) {
        SSLSecretBlock<kSha1> inner;
        SSLSecretBlock<kMd5> block;
        int rc = MD_Hash(s.sha1, inner.data(), kSha1, salt, i + 1, secret, u(secretLength), seed1, u(seed1Length),
                         seed2, u(seed2Length));
        if (rc == 0)
            rc = MD_Hash(s.md5, block.data(), kMd5, secret, u(secretLength), inner.data(), kSha1);
        if (rc != 0)
            return rc;
        const unsigned int n = std::min(kMd5, outLength - done);
        std::memcpy(out + done, block.data(), n);
        done += n;
        salt += i + 1;
    }
    return 0;
}

int MakeMasterSecret(SSLState* state, const unsigned char* preMasterSecret, int length)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "MakeMasterSecret");
    SSLState& s = *state;
    SSLSecretBlock<kMasterSecret> master;
    // The client random comes first here, while MakeWriteKeys puts the server random first. Both
    // orders are fixed by the protocol, and swapping either gives keys the peer does not share.
    const int rc = GenerateMasterKey(state, kMasterLabel, labelLength(kMasterLabel), preMasterSecret, length,
                                     s.clientRandom, 32, s.serverRandom, 32, kMasterSecret, master.data());
    if (rc == 0)
        StoreMasterKey(s.sessionStore, master.data(), kMasterSecret);
    return rc;
}

int MakeFinishMessage(SSLState* state, int senderIsServer, unsigned char* out, int* outLength)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "MakeFinishMessage");
    SSLState& s = *state;
    const unsigned char* master = masterOf(s);
    if (master == nullptr)
        return SSL_ERR_INTERNAL;
    if (!isTls(s)) {
        *outLength = 36;
        return ssl3HandshakeHash(s, master, reinterpret_cast<const unsigned char*>(senderIsServer ? "SRVR" : "CLNT"),
                                 4, out);
    }
    unsigned char hashes[36];
    int rc = tlsHandshakeHash(s, hashes);
    // Both labels are 15 characters long, so one length serves either side.
    if (rc == 0)
        rc = PRF(s.md5, s.sha1, out, 12, master, kMasterSecret, senderIsServer ? kServerFinished : kClientFinished,
                 15, hashes, sizeof hashes);
    *outLength = 12;
    return rc;
}

int MakeCertificateVerifyHash(SSLState* state, unsigned char* out)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "MakeCertificateVerifyHash");
    SSLState& s = *state;
    // The TLS 1.0 form hashes the messages alone; the SSL 3.0 form mixes in the master secret and
    // therefore must wait until it exists.
    if (isTls(s))
        return tlsHandshakeHash(s, out);
    const unsigned char* master = masterOf(s);
    if (master == nullptr)
        return SSL_ERR_INTERNAL;
    return ssl3HandshakeHash(s, master, nullptr, 0, out);
}

int MakeWriteKeys(SSLState* state, const SSLCipherSpec* spec)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "MakeWriteKeys");
    SSLState& s = *state;
    int rc = checkSpec(*spec);
    if (rc != 0)
        return rc;
    const unsigned char* master = masterOf(s);
    if (master == nullptr)
        return SSL_ERR_INTERNAL;
    SSLSecretBlock<kLongestKeyBlock> block;
    const int length = keyBlockLength(*spec);
    rc = GenerateMasterKey(state, kKeyExpansion, labelLength(kKeyExpansion), master, kMasterSecret, s.serverRandom,
                           32, s.clientRandom, 32, u(length), block.data());
    if (rc != 0)
        return rc;
    // Drops any earlier block and, with it, the record of installed directions, so both have to be
    // installed anew.
    SSL_DropKeyBlock(state);
    s.keyBlock = static_cast<SSLKeyBlock*>(trv_calloc(1, sizeof(SSLKeyBlock), nullptr));
    if (s.keyBlock == nullptr)
        return SSL_ERR_NO_MEMORY;
    rc = ProcessKeyBlock(state, block.data(), spec->macSize, spec->keySize, spec->ivSize, spec->exportClass);
    if (rc != 0)
        SSL_DropKeyBlock(state);
    return rc;
}

// Cuts the block in its fixed order: client and server MAC secrets, client and server keys, client
// and server IVs. With sizes 20, 24 and 8 the pieces start at 0, 20, 40, 64, 88 and 96. The
// state's keyBlock must be allocated before the call.
int ProcessKeyBlock(SSLState* state, const unsigned char* block, int macSize, int keySize, int ivSize,
                    unsigned char exportClass)
{
    SSLKeyBlock& k = *state->keyBlock;
    std::memcpy(k.clientMacSecret, block, u(macSize));
    std::memcpy(k.serverMacSecret, block + macSize, u(macSize));
    if (exportClass != SSL_EXPORT_NONE)
        return ProcessKeyBlockExport(state, block, macSize, keySize, ivSize);
    // Without a cipher keyLength keeps the zero from trv_calloc, which tells install to create no
    // context.
    if (keySize == 0)
        return 0;
    const unsigned char* keys = block + 2 * macSize;
    std::memcpy(k.clientKey, keys, u(keySize));
    std::memcpy(k.serverKey, keys + keySize, u(keySize));
    if (ivSize != 0)
        std::memcpy(k.ivs, keys + 2 * keySize, u(2 * ivSize));
    k.keyLength = keySize;
    return 0;
}

// Stretches the short key material into full-length keys and derives the IVs from the randoms
// alone. The MAC secrets are already in place from ProcessKeyBlock.
int ProcessKeyBlockExport(SSLState* state, const unsigned char* block, int macSize, int keySize, int ivSize)
{
    SSLState& s = *state;
    SSLKeyBlock& k = *s.keyBlock;
    if (keySize == 0)
        return 0;
    // Read from pendingSpec and not from a parameter, so the spec given to MakeWriteKeys has to be
    // the pending one. The derivations below write 16 bytes in either case, and DES uses the first
    // 8.
    k.keyLength = s.pendingSpec.bulkCipher == SSL_BULK_DES_CBC ? 8 : 16;
    const unsigned char* clientMaterial = block + 2 * macSize;
    const unsigned char* serverMaterial = clientMaterial + keySize;
    const unsigned char* cr = s.clientRandom;
    const unsigned char* sr = s.serverRandom;
    const unsigned int n = u(keySize);
    const unsigned int iv = u(ivSize);
    int rc;
    if (isTls(s)) {
        rc = PRF(s.md5, s.sha1, k.clientKey, kMd5, clientMaterial, n, kClientWriteKey, 16, cr, 32, sr, 32);
        if (rc == 0)
            rc = PRF(s.md5, s.sha1, k.serverKey, kMd5, serverMaterial, n, kServerWriteKey, 16, cr, 32, sr, 32);
        // One PRF call with an empty secret gives both IVs, the client's half first.
        if (rc == 0 && iv != 0)
            rc = PRF(s.md5, s.sha1, k.ivs, 2 * iv, nullptr, 0, kIvBlock, labelLength(kIvBlock), cr, 32, sr, 32);
        return rc;
    }
    // The client's values hash the client random first and the server's the server random first;
    // this order is what tells the two IVs apart.
    rc = MD_Hash(s.md5, k.clientKey, kMd5, clientMaterial, n, cr, 32, sr, 32);
    if (rc == 0)
        rc = MD_Hash(s.md5, k.serverKey, kMd5, serverMaterial, n, sr, 32, cr, 32);
    if (rc == 0 && iv != 0)
        rc = MD_Hash(s.md5, k.ivs, iv, cr, 32, sr, 32);
    if (rc == 0 && iv != 0)
        rc = MD_Hash(s.md5, k.ivs + iv, iv, sr, 32, cr, 32);
    return rc;
}

int UpdateWriteKey(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "UpdateWriteKey");
    SSLState& s = *state;
    const int rc = install(s, s.writeSpec, s.writeMacDigest, s.writeMacSecret, s.writeCipherContext, s.isServer != 0);
    if (rc == 0)
        installed(s, SSL_KEYS_WRITE);
    return rc;
}

int UpdateReadKey(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "UpdateReadKey");
    SSLState& s = *state;
    // The flag is the reverse of the one in UpdateWriteKey: a client reads with the pieces the
    // server writes with.
    const int rc = install(s, s.readSpec, s.readMacDigest, s.readMacSecret, s.readCipherContext, s.isServer == 0);
    if (rc == 0)
        installed(s, SSL_KEYS_READ);
    return rc;
}

void SSL_DropKeyBlock(SSLState* state)
{
    SSLState& s = *state;
    s.keysInstalled = 0;
    if (s.keyBlock == nullptr)
        return;
    // A plain memset just before the free could be optimised away, leaving the keys in released
    // memory.
    explicit_bzero(s.keyBlock, sizeof(SSLKeyBlock));
    trv_free(s.keyBlock, nullptr);
    s.keyBlock = nullptr;
}
