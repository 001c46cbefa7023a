// Bulk cipher contexts against openssl enc: records fed one after another
// through one context give openssl's bytes for the whole run (CBC chaining
// and the RC4 key stream go on), in both directions.
#include "bulkcases.h"
#include "commandrunner.h"
#include "ssldes.h"
#include "sslerr.h"
#include "vectorfile.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct ContextDeleter {
    void operator()(SSL_C_Context* c) const { SSL_C_Destroy_Context(nullptr, c); }
};
using Context = std::unique_ptr<SSL_C_Context, ContextDeleter>;

Context makeContext(const Bytes& key, const Bytes& iv)
{
    return Context(SSL_C_Create_Context(nullptr, key.data(), key.size(), iv.data(), iv.size()));
}

}  // namespace

TEST(SSLBulkCiphers, RecordsContinueOneRunAsOpensslEnc)
{
    for (const BulkCase& c : kBulkCases) {
        SCOPED_TRACE(c.opensslCipher);
        const Bytes key = pattern(c.keyLength, 1), iv = pattern(c.ivLength, 2), plain = pattern(32, 3);
        const Bytes expected = opensslEncrypt(c.opensslCipher, key, iv, plain);
        ASSERT_EQ(expected.size(), plain.size());

        Context write = makeContext(key, iv);
        Bytes sealed = plain;
        ASSERT_EQ(SSL_C_commonEncrypt(nullptr, c.bulkCipher, write.get(), 16, sealed.data(), sealed.data()), 0);
        ASSERT_EQ(SSL_C_commonEncrypt(nullptr, c.bulkCipher, write.get(), 16, sealed.data() + 16, sealed.data() + 16),
                  0);
        EXPECT_EQ(toHex(sealed), toHex(expected));

        Context read = makeContext(key, iv);
        Bytes opened(32);
        ASSERT_EQ(SSL_C_commonDecrypt(nullptr, c.bulkCipher, read.get(), 16, expected.data(), opened.data()), 0);
        ASSERT_EQ(SSL_C_commonDecrypt(nullptr, c.bulkCipher, read.get(), 16, expected.data() + 16, opened.data() + 16),
                  0);
        EXPECT_EQ(toHex(opened), toHex(plain));
    }
}

TEST(SSLBulkCiphers, NoCipherLeavesTheData)
{
    Context none = makeContext({}, {});
    Bytes data = pattern(24, 4);
    const Bytes before = data;
    EXPECT_EQ(SSL_C_commonEncrypt(nullptr, SSL_BULK_NONE, none.get(), data.size(), data.data(), data.data()), 0);
    EXPECT_EQ(SSL_C_commonDecrypt(nullptr, SSL_BULK_NONE, none.get(), data.size(), data.data(), data.data()), 0);
    EXPECT_EQ(data, before);
}

// An unknown cipher and a context turned to the other direction are core
// crypto failures (572006, 572004), which the engine reports as
// SSL_ERR_CRYPTO; a failed first use leaves the context without an object.
TEST(SSLBulkCiphers, FailuresAreCryptoErrors)
{
    const Bytes key = pattern(8, 5), iv = pattern(8, 6);
    Bytes data = pattern(16, 7);
    Context context = makeContext(key, iv);
    EXPECT_EQ(SSL_C_commonEncrypt(nullptr, 5, context.get(), 16, data.data(), data.data()), SSL_ERR_CRYPTO);
    EXPECT_EQ(context->algorithm, nullptr);
    EXPECT_EQ(context->algorithmCreated, 0);

    ASSERT_EQ(SSL_C_commonEncrypt(nullptr, SSL_BULK_DES_CBC, context.get(), 16, data.data(), data.data()), 0);
    EXPECT_EQ(context->algorithmCreated, 1);
    EXPECT_EQ(SSL_C_commonDecrypt(nullptr, SSL_BULK_DES_CBC, context.get(), 16, data.data(), data.data()),
              SSL_ERR_CRYPTO);
    EXPECT_EQ(SSL_C_commonEncrypt(nullptr, SSL_BULK_DES_CBC, nullptr, 16, data.data(), data.data()),
              SSL_ERR_BAD_PARAMETER);
}
