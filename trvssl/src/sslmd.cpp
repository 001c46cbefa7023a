/*
 * Computes digests, HMACs and the TLS 1.0 key expansion with digest objects that the caller
 * creates once and reuses. The public functions check their arguments and run the work inside
 * cms_runCaught, which turns exceptions into codes. PRF calls P_Hash twice, P_Hash repeats the
 * HMAC, and the HMAC runs two hashes one after the other on the same object. Each hash restarts
 * that object, so a digest must not be shared by concurrent calls or hold an unfinished hash of
 * the caller's.
 */
#include "sslmd.h"

#include "sslfactory.h"
#include "sslcmserror.h"
#include "sslsecretblock.h"
#include "sslsecretbytes.h"
#include "trvkryalgorithmfactory.h"
#include "trvkrydigestalgorithm.h"
#include "trvtracescope.h"

#include <algorithm>
#include <initializer_list>

namespace {

const char kSource[] = "trvssl/src/sslmd";
const unsigned int kHmacBlock = 64;
// Sizes the local blocks in pHashInto, so P_Hash must refuse a larger hashLength.
const unsigned int kLongestDigest = 20;

struct Piece {
    const void* data;
    unsigned int length;
};

void update(TRVKRYDigestAlgorithm& digest, const Piece& piece)
{
    if (piece.data != nullptr && piece.length != 0)
        digest.digestDataUpdate(r_buffer_t(static_cast<const unsigned char*>(piece.data), piece.length));
}

// Every hash starts with an init: a provider's digest need not be running
// again after its final.
TRVBuffer hashOf(TRVKRYDigestAlgorithm& digest, std::initializer_list<Piece> pieces)
{
    digest.digestDataInit();
    for (const Piece& piece : pieces)
        update(digest, piece);
    return digest.digestDataFinal();
}

void copyOut(const TRVBuffer& result, void* out, unsigned int outMax)
{
    // A 20-byte SHA-1 result with outMax 16 yields its first 16 bytes. A shorter result leaves the
    // rest of out untouched, and nothing records how much was written.
    const unsigned int n = std::min(outMax, result.getLength());
    if (n != 0)
        std::memcpy(out, result.getValue(), n);
}

bool writable(const void* out, unsigned int length)
{
    return out != nullptr || length == 0;
}

// RFC 2104 over a 64-byte block: a longer key is hashed first.
void hmacInto(TRVKRYDigestAlgorithm& digest, void* out, unsigned int outMax, const Piece& key,
              std::initializer_list<Piece> pieces)
{
    SSLSecretBlock<kHmacBlock> block;
    // A key of exactly 64 bytes is used as it is; one of 65 bytes becomes its 16-byte MD5 or
    // 20-byte SHA-1 digest. The HMAC needs zeros after a short key, so this relies on a new
    // SSLSecretBlock being zero-filled.
    if (key.data != nullptr && key.length > kHmacBlock) {
        copyOut(hashOf(digest, {key}), block.data(), kHmacBlock);
    } else if (key.data != nullptr) {
        std::memcpy(block.data(), key.data, key.length);
    }
    SSLSecretBlock<kHmacBlock> pad;
    for (unsigned int i = 0; i < kHmacBlock; ++i)
        pad.data()[i] = block.data()[i] ^ 0x36;
    // The inner hash is fed by hand because the pad has to go before a list of pieces whose number
    // is not fixed here. It must be finished before the outer hash starts, as both use one digest
    // object and one pad block.
    digest.digestDataInit();
    update(digest, {pad.data(), kHmacBlock});
    for (const Piece& piece : pieces)
        update(digest, piece);
    TRVBuffer inner = digest.digestDataFinal();
    inner.setSensitiveData();
    for (unsigned int i = 0; i < kHmacBlock; ++i)
        pad.data()[i] = block.data()[i] ^ 0x5C;
    copyOut(hashOf(digest, {{pad.data(), kHmacBlock}, {inner.getValue(), inner.getLength()}}), out, outMax);
}

void pHashInto(TRVKRYDigestAlgorithm& digest, unsigned int hashLength, unsigned char* out, unsigned int outLength,
               const Piece& secret, const Piece& p1, const Piece& p2, const Piece& p3)
{
    SSLSecretBlock<kLongestDigest> a;
    SSLSecretBlock<kLongestDigest> block;
    // This is A(1), the HMAC of the label and seeds. Each output block is the HMAC of A(i)
    // followed by the same pieces.
    hmacInto(digest, a.data(), hashLength, secret, {p1, p2, p3});
    for (unsigned int done = 0; done < outLength;) {
        hmacInto(digest, block.data(), hashLength, secret, {{a.data(), hashLength}, p1, p2, p3});
        // The last block is cut to fit: 48 bytes with a 20-byte hash are written as 20, 20 and 8.
        const unsigned int n = std::min(hashLength, outLength - done);
        std::memcpy(out + done, block.data(), n);
        done += n;
        // A(i+1) is the HMAC of A(i) alone, and is skipped once the output is full. Writing over a
        // is sound because hmacInto has read its pieces before it copies the result out.
        if (done < outLength)
            hmacInto(digest, a.data(), hashLength, secret, {{a.data(), hashLength}});
    }
}

}  // namespace

TRVKRYDigestAlgorithm* MD_CreateContext(const TRVContext* context, int type)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "MD_CreateContext");
    TRVKRYDigestAlgorithm* digest = nullptr;
    cms_runCaught([&] {
        const TRVKRYAlgorithmFactory& factory = SSL_AlgorithmFactory(context);
        // Type 0x102 gives SHA-1, since only 0x02 is compared. An unknown type throws, and
        // cms_runCaught catches it while digest is still null.
        switch (type & 0xFF) {
        case SSL_MD_MD5:
            digest = factory.make_MD5_DigestAlgorithm();
            break;
        case SSL_MD_SHA1:
            digest = factory.make_SHA1_DigestAlgorithm();
            break;
        default:
            throw TRVException(kSource, __LINE__, TRV_ERR_INVALID_ARGUMENT, "type");
        }
        if (digest != nullptr)
            digest->digestDataInit();
        return 0;
    });
    return digest;
}

void MD_DestroyContext(TRVKRYDigestAlgorithm** digest)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "MD_DestroyContext");
    if (digest == nullptr)
        return;
    // Deleting a null pointer does nothing, and the cleared pointer makes a repeated call
    // harmless.
    delete *digest;
    *digest = nullptr;
}

int MD_Hash(TRVKRYDigestAlgorithm* digest, void* out, unsigned int outMax, const void* p1, unsigned int l1,
            const void* p2, unsigned int l2, const void* p3, unsigned int l3, const void* p4, unsigned int l4,
            const void* p5, unsigned int l5)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "MD_Hash");
    if (digest == nullptr || !writable(out, outMax))
        return SSL_ERR_BAD_PARAMETER;
    return cms_runCaught([&] {
        copyOut(hashOf(*digest, {{p1, l1}, {p2, l2}, {p3, l3}, {p4, l4}, {p5, l5}}), out, outMax);
        return 0;
    });
}

int HMAC_Hash(TRVKRYDigestAlgorithm* digest, void* out, unsigned int outMax, const void* key, unsigned int keyLength,
              const void* p1, unsigned int l1, const void* p2, unsigned int l2, const void* p3, unsigned int l3,
              const void* p4, unsigned int l4)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "HMAC_Hash");
    if (digest == nullptr || !writable(out, outMax))
        return SSL_ERR_BAD_PARAMETER;
    return cms_runCaught([&] {
        hmacInto(*digest, out, outMax, {key, keyLength}, {{p1, l1}, {p2, l2}, {p3, l3}, {p4, l4}});
        return 0;
    });
}

int P_Hash(TRVKRYDigestAlgorithm* digest, unsigned int hashLength, void* out, unsigned int outLength,
           const void* secret, int secretLength, const void* p1, unsigned int l1, const void* p2, unsigned int l2,
           const void* p3, unsigned int l3)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "P_Hash");
    // A hashLength of 0 would keep the output loop from advancing, and one above 20 would overrun
    // its local blocks. The sign test comes before secretLength is cast to unsigned.
    if (digest == nullptr || !writable(out, outLength) || secretLength < 0 || hashLength == 0 ||
        hashLength > kLongestDigest)
        return SSL_ERR_BAD_PARAMETER;
    return cms_runCaught([&] {
        pHashInto(*digest, hashLength, static_cast<unsigned char*>(out), outLength,
                  {secret, static_cast<unsigned int>(secretLength)}, {p1, l1}, {p2, l2}, {p3, l3});
        return 0;
    });
}

int PRF(TRVKRYDigestAlgorithm* md5Digest, TRVKRYDigestAlgorithm* sha1Digest, void* out, unsigned int outLength,
        const void* secret, unsigned int secretLength, const void* label, unsigned int labelLength,
        const void* seed1, unsigned int seed1Length, const void* seed2, unsigned int seed2Length)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "PRF");
    // The upper limit keeps each half within the int that P_Hash takes. A null secret is accepted
    // only with length 0.
    if (md5Digest == nullptr || sha1Digest == nullptr || !writable(out, outLength) ||
        (secret == nullptr && secretLength != 0) || secretLength > 0x7FFFFFFFu)
        return SSL_ERR_BAD_PARAMETER;
    // An odd secret shares its middle byte between the halves.
    const unsigned int half = secretLength / 2;
    // A 48-byte secret gives two halves of 24. With 47 bytes half is 23 and share is 24, so the
    // halves are bytes 0 to 23 and 23 to 46.
    const int share = static_cast<int>(half + (secretLength & 1));
    const unsigned char* s = static_cast<const unsigned char*>(secret);
    const unsigned char* s2 = s != nullptr ? s + half : nullptr;
    // The MD5 stream goes straight into out, before the second half of the secret and the seeds
    // are read again. out must therefore not overlap any of the inputs.
    int rc = P_Hash(md5Digest, 16, out, outLength, s, share, label, labelLength, seed1, seed1Length, seed2,
                    seed2Length);
    if (rc != 0)
        return rc;
    // P_Hash catches its own exceptions; this wrapper is for the allocation of other. Both streams
    // cover the full outLength and are combined by XOR, so out holds the PRF result only when the
    // return value is 0.
    return cms_runCaught([&] {
        SSLSecretBytes other(outLength);
        const int sha = P_Hash(sha1Digest, 20, other.data(), outLength, s2, share, label, labelLength, seed1,
                               seed1Length, seed2, seed2Length);
        if (sha == 0) {
            unsigned char* o = static_cast<unsigned char*>(out);
            for (unsigned int i = 0; i < outLength; ++i)
                o[i] ^= other.data()[i];
        }
        return sha;
    });
}
