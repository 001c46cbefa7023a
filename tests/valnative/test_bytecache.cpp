// What the validator remembers across requests: the byte-keyed cache's
// bounds, a remembered signature that stands for its exact bytes only
// (its signature and the bytes it signs),
// and requests on many threads sharing what is remembered.
#include "trverrorcodes.h"
#include "memorysource.h"
#include "trvbytecache.h"

#include <thread>

using namespace valtest;

namespace {

// Operations in order: "+key:bytes" inserts key with a value of that many
// bytes, "?key" finds it (and so makes it the most recent).
struct BoundsCase {
    const char* name;
    size_t maxEntries, maxBytes;
    std::vector<std::string> operations;
    std::vector<std::string> kept;   // of a, b, c, big
};

const BoundsCase kBounds[] = {
    {"EntriesLeastRecentFirst", 2, 1000, {"+a:1", "+b:1", "+c:1"}, {"b", "c"}},
    {"AFindKeepsItsEntry", 2, 1000, {"+a:1", "+b:1", "?a", "+c:1"}, {"a", "c"}},
    {"BytesCountKeysAndValues", 10, 11, {"+a:5", "+b:5"}, {"b"}},
    {"TooLargeForTheBound", 10, 12, {"+a:1", "+big:10"}, {"a"}},
    {"NoEntries", 0, 1000, {"+a:1"}, {}},
    {"ASecondInsertCountsOnce", 10, 12, {"+a:5", "+a:5", "+b:5"}, {"a", "b"}},
};

class Bounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(Bounds, KeepWhatFits)
{
    const BoundsCase& c = GetParam();
    TRVByteCache<int> cache(c.maxEntries, c.maxBytes);
    for (const std::string& op : c.operations) {
        const size_t colon = op.find(':');
        if (op[0] == '+')
            cache.insert(TRVByteCache<int>::Key(op.substr(1, colon - 1)), std::make_shared<const int>(0),
                         std::stoul(op.substr(colon + 1)));
        else
            cache.find(TRVByteCache<int>::Key(op.substr(1)));
    }
    std::vector<std::string> kept;
    for (const char* key : {"a", "b", "c", "big"})
        if (cache.find(key))
            kept.push_back(key);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(cache.size(), c.kept.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, Bounds, ::testing::ValuesIn(kBounds),
                         [](const ::testing::TestParamInfo<BoundsCase>& info) { return std::string(info.param.name); });

std::unique_ptr<TRVASNCertificateContainer> chainOf(const std::vector<std::string>& names)
{
    auto chain = std::make_unique<TRVASNCertificateContainer>(OWNERSHIP_OWNED);
    for (const auto& n : names)
        chain->push_back(certificate(n).release());
    return chain;
}

// The same signed bytes under a signature one bit off: what verified for
// the first is no answer for the second.
TEST(RememberedSignatures, StandForTheirExactBytesOnly)
{
    MemorySource trust;
    trust.addCertificate("root.pem");
    const auto validator = makeValidator(false, {&trust}, {}, {});
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(validator->validateCertificateChain(*chainOf({"root.pem", "ca.pem", "leaf.pem"})), 0);
        EXPECT_EQ(validator->validateCertificateChain(*chainOf({"root.pem", "ca.pem", "leaf-badsig.pem"})),
                  TRVVAL_ERR_SIGNATURE_MISMATCH);
    }
}

// The same signature under signed bytes one byte off (the serial number):
// remembered signatures are found by their signature, and a match still
// takes every byte the signature covers.
TEST(RememberedSignatures, AnswerForTheirSignedBytesOnly)
{
    Bytes der = certificateDer("leaf.pem");
    ASSERT_GT(der.size(), 15u);
    ASSERT_EQ(der[13], 0x02);   // the serial number, one byte long
    ASSERT_EQ(der[14], 0x01);
    der[15] ^= 0x01;
    MemorySource trust;
    trust.addCertificate("root.pem");
    const auto validator = makeValidator(false, {&trust}, {}, {});
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(validator->validateCertificateChain(*chainOf({"root.pem", "ca.pem", "leaf.pem"})), 0);
        auto chain = chainOf({"root.pem", "ca.pem"});
        auto other = std::make_unique<x509_certificate>();
        ASSERT_EQ(decode(*other, der), 0);
        chain->push_back(other.release());
        EXPECT_EQ(validator->validateCertificateChain(*chain), TRVVAL_ERR_SIGNATURE_MISMATCH);
    }
}

// Requests on many threads at once, each with its own validator and
// sources, share the signatures remembered: every answer is as alone.
TEST(ValidatorThreads, ShareWhatIsRemembered)
{
    const struct {
        std::vector<std::string> chain;
        int expected;
    } cases[] = {{{"root.pem", "ca.pem", "leaf.pem"}, 0},
                 {{"root.pem", "ca.pem", "leaf-badsig.pem"}, TRVVAL_ERR_SIGNATURE_MISMATCH},
                 {{"root.pem", "ca-expired.pem", "leaf.pem"}, TRVVAL_ERR_CERT_EXPIRED}};
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (size_t t = 0; t < wrong.size(); ++t)
        threads.emplace_back([&, t] {
            MemorySource trust;
            trust.addCertificate("root.pem");
            const auto validator = makeValidator(t % 2 == 0, {&trust}, {}, {});
            for (int i = 0; i < 20; ++i)
                for (const auto& c : cases)
                    wrong[t] += validator->validateCertificateChain(*chainOf(c.chain)) == c.expected ? 0 : 1;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));
}

}  // namespace
