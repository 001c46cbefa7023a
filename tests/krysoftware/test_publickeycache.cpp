// Public keys kept by the provider between verifiers, with the key
// contexts of their verifications: a kept key or context answers exactly
// as one made afresh (never for another key, never after a failure), only
// keys that were made are kept, and verifiers on many threads share them.
#include "factoryfixture.h"

#include "kitverifycontextpool.h"
#include "softwarekrypublickeycache.h"
#include "trvkryexception.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Key = TRVKRYKey;

struct Case {
    const Key* key;
    const Bytes* data;
    const Bytes* signature;
    bool verifies;
};

class PublicKeyCacheTest : public FactoryTest {
protected:
    void SetUp() override
    {
        std::unique_ptr<TRVKRYPublicKeyGenAlgorithm> generator(factory_.make_RSA_PublicKeyGenAlgorithm(1024));
        other_ = std::make_unique<TRVKRYKeyPair>(generator->generateKeyPair());
        signature_ = sign(rsaKeyPair().getPrivateKey());
        otherSignature_ = sign(other_->getPrivateKey());
        cases_ = {{&rsaKeyPair().getPublicKey(), &data_, &signature_, true},
                  {&rsaKeyPair().getPublicKey(), &data_, &otherSignature_, false},
                  {&rsaKeyPair().getPublicKey(), &changed_, &signature_, false},
                  {&other_->getPublicKey(), &data_, &otherSignature_, true},
                  {&other_->getPublicKey(), &data_, &signature_, false}};
    }

    Bytes sign(const Key& privateKey)
    {
        std::unique_ptr<TRVKRYSignatureAlgorithm> signer(factory_.make_SHA1WithRSA_SignatureAlgorithm(privateKey));
        return bytesOf(signer->signData(rb(data_)));
    }

    bool verifies(const Case& c)
    {
        std::unique_ptr<TRVKRYVerificationAlgorithm> verifier(factory_.make_SHA1WithRSA_VerificationAlgorithm(*c.key));
        return verifier && verifier->verifyData(rb(*c.data), rb(*c.signature));
    }

    const Bytes data_ = bytesOf("signed once, verified often");
    const Bytes changed_ = bytesOf("signed once, verified often!");
    std::unique_ptr<TRVKRYKeyPair> other_;
    Bytes signature_, otherSignature_;
    std::vector<Case> cases_;
};

TEST_F(PublicKeyCacheTest, KeptKeysAnswerAsFreshOnes)
{
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < cases_.size(); ++i)
            EXPECT_EQ(verifies(cases_[i]), cases_[i].verifies) << "round " << round << ", case " << i;
    // A failure drops its context; a success leaves one for the next.
    ASSERT_TRUE(verifies(cases_[0]));
    EXPECT_GT(kit::VerifyContextPool::size(), 0u);
}

// The same bytes under another algorithm's name, and bytes that make no key,
// are refused as before: nothing kept answers for them.
TEST_F(PublicKeyCacheTest, OnlyMadeKeysAreKeptAndUnderTheirOwnKind)
{
    ASSERT_TRUE(verifies(cases_[0]));
    const size_t kept = SoftwareKRYPublicKeyCache::size();
    const Bytes rsaBytes = bytesOf(rsaKeyPair().getPublicKey().getKeyBlob());
    const Key namedDSA(Key::TYPE_PUBLIC, Key::ALGORITHM_DSA, Key::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER, rb(rsaBytes));
    const Bytes garbage = fromHex("3003020100");
    const Key unreadable(Key::TYPE_PUBLIC, Key::ALGORITHM_RSA, Key::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER, rb(garbage));
    for (int round = 0; round < 2; ++round) {
        EXPECT_THROW(delete factory_.make_SHA1WithDSA_VerificationAlgorithm(namedDSA), TRVKRYException);
        EXPECT_THROW(delete factory_.make_SHA1WithRSA_VerificationAlgorithm(unreadable), TRVKRYException);
    }
    EXPECT_EQ(SoftwareKRYPublicKeyCache::size(), kept);
}

TEST_F(PublicKeyCacheTest, PublicKeyCacheThreadsShareKeptKeys)
{
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                const Case& c = cases_[(t + i) % cases_.size()];
                if (verifies(c) != c.verifies)
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
