// The engine's hashes against published vectors and openssl: HMAC against
// RFC 2202, the PRF against openssl's TLS1-PRF, and the piece and length
// rules of the hash functions.
#include "commandrunner.h"
#include "digestobjects.h"
#include "sslerr.h"
#include "vectorfile.h"

#include <gtest/gtest.h>

namespace {

Bytes hmac(TRVKRYDigestAlgorithm* digest, const Bytes& key, const Bytes& data, unsigned int outMax = 20)
{
    Bytes out(outMax);
    EXPECT_EQ(HMAC_Hash(digest, out.data(), outMax, key.data(), key.size(), data.data(), data.size()), 0);
    return out;
}

Bytes md(TRVKRYDigestAlgorithm* digest, const Bytes& data, unsigned int outMax = 20)
{
    Bytes out(outMax);
    EXPECT_EQ(MD_Hash(digest, out.data(), outMax, data.data(), data.size()), 0);
    return out;
}

Bytes prf(DigestObjects& d, const Bytes& secret, const std::string& label, const Bytes& seed1, const Bytes& seed2,
          unsigned int length)
{
    Bytes out(length);
    EXPECT_EQ(PRF(d.md5, d.sha1, out.data(), length, secret.data(), secret.size(), label.data(), label.size(),
                  seed1.data(), seed1.size(), seed2.data(), seed2.size()),
              0);
    return out;
}

Bytes opensslPrf(const Bytes& secret, const Bytes& seed, unsigned int length)
{
    const CommandResult r = runCommand(openssl({"kdf", "-keylen", std::to_string(length), "-kdfopt",
                                                "digest:MD5-SHA1", "-kdfopt", "hexsecret:" + toHex(secret),
                                                "-kdfopt", "hexseed:" + toHex(seed), "TLS1-PRF"}));
    EXPECT_EQ(r.status, 0);
    std::string hex;
    for (unsigned char c : r.out)
        if (std::isxdigit(c))
            hex += static_cast<char>(c);
    return fromHex(hex);
}

Bytes counting(size_t n, unsigned char from = 1)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(from + i);
    return b;
}

}  // namespace

TEST(SSLDigests, HmacMatchesRfc2202)
{
    DigestObjects d;
    for (const auto& [file, type, length] : {std::make_tuple("hmac_md5.vec", SSL_MD_MD5, 16u),
                                             std::make_tuple("hmac_sha1.vec", SSL_MD_SHA1, 20u)}) {
        for (const Vector& v : readVectors(file)) {
            const Bytes data = v.has("text") ? bytesOf(v.text("text")) : v.bytes("data");
            EXPECT_EQ(toHex(hmac(d.of(type), v.bytes("key"), data, length)), toHex(v.bytes("digest"))) << v.where();
        }
    }
}

// The PRF against openssl, for the secret lengths whose halves are split
// differently: even, odd (the middle byte shared) and empty (the key block
// of an exportable suite's IVs).  The label and two seeds are passed apart
// and must hash as openssl's one seed.
TEST(SSLDigests, PrfMatchesOpenssl)
{
    DigestObjects d;
    const Bytes seed1 = counting(32, 0x40), seed2 = counting(32, 0x90);
    Bytes joined = bytesOf("key expansion");
    joined.insert(joined.end(), seed1.begin(), seed1.end());
    joined.insert(joined.end(), seed2.begin(), seed2.end());
    for (size_t secretLength : {48u, 47u, 0u}) {
        for (unsigned int length : {104u, 13u}) {
            const Bytes secret = counting(secretLength);
            EXPECT_EQ(toHex(prf(d, secret, "key expansion", seed1, seed2, length)),
                      toHex(opensslPrf(secret, joined, length)))
                << secretLength << "-byte secret, " << length << " bytes";
        }
    }
}

// Hash pieces: null or empty pairs are skipped, the rest hash as one run;
// a result is cut to outMax; one object serves any number of hashes.
TEST(SSLDigests, PiecesAndLengths)
{
    DigestObjects d;
    const Bytes whole = counting(200);
    for (int type : {SSL_MD_MD5, SSL_MD_SHA1}) {
        TRVKRYDigestAlgorithm* digest = d.of(type);
        const Bytes once = md(digest, whole);
        Bytes split(20);
        ASSERT_EQ(MD_Hash(digest, split.data(), 20, whole.data(), 7, nullptr, 50, whole.data() + 7, 0,
                          whole.data() + 7, 100, whole.data() + 107, 93),
                  0);
        EXPECT_EQ(toHex(split), toHex(once));
        EXPECT_EQ(toHex(md(digest, whole)), toHex(once)) << "a second hash through the same object";

        Bytes first8(20, 0xEE);
        ASSERT_EQ(MD_Hash(digest, first8.data(), 8, whole.data(), whole.size()), 0);
        EXPECT_EQ(toHex(Bytes(first8.begin(), first8.begin() + 8)), toHex(Bytes(once.begin(), once.begin() + 8)));
        EXPECT_EQ(first8[8], 0xEE) << "nothing written past outMax";

        Bytes split4(20);
        const Bytes key = counting(20, 0x70);
        ASSERT_EQ(HMAC_Hash(digest, split4.data(), 20, key.data(), key.size(), whole.data(), 100, nullptr, 0,
                            whole.data() + 100, 60, whole.data() + 160, 40),
                  0);
        EXPECT_EQ(toHex(split4), toHex(hmac(digest, key, whole)));
    }
}

// A key longer than the 64-byte block is replaced by its digest.
TEST(SSLDigests, LongHmacKeyIsItsDigest)
{
    DigestObjects d;
    const Bytes key = counting(80), data = bytesOf("message");
    for (auto [type, length] : {std::make_pair(SSL_MD_MD5, 16u), std::make_pair(SSL_MD_SHA1, 20u)}) {
        const Bytes hashed = md(d.of(type), key, length);
        EXPECT_EQ(toHex(hmac(d.of(type), key, data)), toHex(hmac(d.of(type), hashed, data)));
    }
}

TEST(SSLDigests, CreateTakesTheLowByteOfTheType)
{
    TRVKRYDigestAlgorithm* none = MD_CreateContext(nullptr, 3);
    EXPECT_EQ(none, nullptr);
    TRVKRYDigestAlgorithm* md5 = MD_CreateContext(nullptr, 0x101);
    ASSERT_NE(md5, nullptr);
    EXPECT_EQ(toHex(md(md5, bytesOf("abc"), 16)), "900150983cd24fb0d6963f7d28e17f72");
    MD_DestroyContext(&md5);
    EXPECT_EQ(md5, nullptr);
    MD_DestroyContext(&md5);
}

TEST(SSLDigests, RefusesMissingArguments)
{
    DigestObjects d;
    unsigned char out[20];
    EXPECT_EQ(MD_Hash(nullptr, out, 20, "a", 1), SSL_ERR_BAD_PARAMETER);
    EXPECT_EQ(MD_Hash(d.md5, nullptr, 16, "a", 1), SSL_ERR_BAD_PARAMETER);
    EXPECT_EQ(P_Hash(d.md5, 16, out, 20, "k", -1, "a", 1), SSL_ERR_BAD_PARAMETER);
    EXPECT_EQ(P_Hash(d.md5, 21, out, 20, "k", 1, "a", 1), SSL_ERR_BAD_PARAMETER);
    EXPECT_EQ(PRF(d.md5, nullptr, out, 20, "k", 1, "a", 1, "b", 1), SSL_ERR_BAD_PARAMETER);
}
