// The token's algorithm factory over the fake library: what each maker
// answers for a token key and for a software key, and factories that
// outlive what they were made from.
#include "fakecryptoki/fakecryptoki.h"
#include "pkcs11kryalgorithmfactory.h"
#include "pkcs11test.h"
#include "trvpkcs11asnkeyrecord.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pkcs11test;

namespace {

typedef std::function<TRVKRYAlgorithm*(const TRVKRYAlgorithmFactory&, const TRVKRYKey&)> Maker;

const struct MakerCase {
    const char* name;
    Maker make;
    const char* tokenKey;     // what a FORMAT_PKCS11 key gets, null for nothing
    const char* softwareKey;  // what a PrivateKeyInfo key gets
} kMakers[] = {
    {"random data", [](const TRVKRYAlgorithmFactory& f, const TRVKRYKey&) {
         return f.make_Default_RandomDataGenAlgorithm(nullptr);
     }, "PKCS11KRYRandomDataGenAlgorithm", "PKCS11KRYRandomDataGenAlgorithm"},
    {"RSA key pairs", [](const TRVKRYAlgorithmFactory& f, const TRVKRYKey&) {
         return f.make_RSA_PublicKeyGenAlgorithm(12345);
     }, "PKCS11KRYPublicKeyGenAlgorithm", "PKCS11KRYPublicKeyGenAlgorithm"},
    {"MD5", [](const TRVKRYAlgorithmFactory& f, const TRVKRYKey&) { return f.make_MD5_DigestAlgorithm(); }, nullptr,
     nullptr},
    {"SHA-1", [](const TRVKRYAlgorithmFactory& f, const TRVKRYKey&) { return f.make_SHA1_DigestAlgorithm(); },
     nullptr, nullptr},
    {"MD5 with RSA signature", [](const TRVKRYAlgorithmFactory& f, const TRVKRYKey& k) {
         return f.make_MD5WithRSA_SignatureAlgorithm(k);
     }, "PKCS11KRYSignatureAlgorithm", nullptr},
    {"SHA-1 with RSA signature", [](const TRVKRYAlgorithmFactory& f, const TRVKRYKey& k) {
         return f.make_SHA1WithRSA_SignatureAlgorithm(k);
     }, "PKCS11KRYSignatureAlgorithm", nullptr},
    {"MD5 with RSA verification", [](const TRVKRYAlgorithmFactory& f, const TRVKRYKey& k) {
         return f.make_MD5WithRSA_VerificationAlgorithm(k);
     }, nullptr, nullptr},
    {"SHA-1 with RSA verification", [](const TRVKRYAlgorithmFactory& f, const TRVKRYKey& k) {
         return f.make_SHA1WithRSA_VerificationAlgorithm(k);
     }, nullptr, nullptr},
    {"RSA encryption", [](const TRVKRYAlgorithmFactory& f, const TRVKRYKey& k) {
         return f.make_RSAPKCS_EncryptionAlgorithm(k);
     }, "PKCS11KRYEncryptionAlgorithm", nullptr},
    {"RSA decryption", [](const TRVKRYAlgorithmFactory& f, const TRVKRYKey& k) {
         return f.make_RSAPKCS_DecryptionAlgorithm(k, nullptr);
     }, "PKCS11KRYDecryptionAlgorithm", nullptr},
    {"DSA key pairs", [](const TRVKRYAlgorithmFactory& f, const TRVKRYKey&) {
         return f.make_DSA_PublicKeyGenAlgorithm(1024);
     }, nullptr, nullptr},
    {"DES encryption", [](const TRVKRYAlgorithmFactory& f, const TRVKRYKey& k) {
         const unsigned char iv[8] = {};
         return f.make_DESCBCIV8_EncryptionAlgorithm(k, r_buffer_t(iv, 8), 1);
     }, nullptr, nullptr},
};

class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.loaded());
        manager = connect(fake.path());
        slot = tokenSlot(*manager);
    }

    // A key on the fake's token, and the same bytes as a software key.
    static TRVKRYKey key(TRVKRYKey::Format format)
    {
        const TRVString label((std::string("fake") + std::string(28, ' ')).c_str());
        const TRVBuffer blob = TRVPKCS11ASNKeyRecord(label, TRVBuffer(1, reinterpret_cast<const unsigned char*>("\x01")))
                                   .getBuffer();
        return TRVKRYKey(TRVKRYKey::TYPE_PRIVATE, TRVKRYKey::ALGORITHM_RSA, format, blob.get());
    }

    static std::string made(const MakerCase& c, const TRVKRYAlgorithmFactory& factory, TRVKRYKey::Format format)
    {
        std::unique_ptr<TRVKRYAlgorithm> algorithm(c.make(factory, key(format)));
        return algorithm != nullptr ? algorithm->getInstanceName().c_str() : "";
    }

    trvtest::FakeCryptoki fake;
    std::unique_ptr<PKCS11Manager> manager;
    std::unique_ptr<SlotManager> slot;
};

TEST_F(FactoryTest, AnswersOnlyWhatTheTokenDoes)
{
    std::unique_ptr<TRVKRYAlgorithmFactory> factory(slot->getTRVKRYAlgorithmFactory());
    EXPECT_EQ(std::string(factory->getInstanceName().c_str()), "PKCS11KRYAlgorithmFactory");
    EXPECT_TRUE(factory->isKindOf("TRVKRYAlgorithmFactory"));
    for (const MakerCase& c : kMakers) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(made(c, *factory, TRVKRYKey::FORMAT_PKCS11), c.tokenKey != nullptr ? c.tokenKey : "");
        EXPECT_EQ(made(c, *factory, TRVKRYKey::FORMAT_ASNPRIVATEKEYINFO_DER),
                  c.softwareKey != nullptr ? c.softwareKey : "");
    }
    // Random data without a seed seeds nothing.
    EXPECT_EQ(fake->calls["C_SeedRandom"], 0);
}

// A factory, and each algorithm object it makes, keeps a library manager
// and a slot handle of its own: the duplicate works on after the caller's
// manager, slot and the factory it copies are gone, and what it made after
// it is gone.
TEST_F(FactoryTest, DuplicatesAndProductsOutliveWhatTheyWereMadeFrom)
{
    std::unique_ptr<TRVKRYAlgorithmFactory> factory(slot->getTRVKRYAlgorithmFactory());
    slot.reset();
    manager.reset();
    std::unique_ptr<TRVKRYAlgorithmFactory> copy(factory->duplicate());
    factory.reset();
    std::unique_ptr<TRVKRYSignatureAlgorithm> signer(
        copy->make_SHA1WithRSA_SignatureAlgorithm(key(TRVKRYKey::FORMAT_PKCS11)));
    copy.reset();
    EXPECT_EQ(fake->calls["C_Finalize"], 0);
    fake->objectCount = 1;
    const unsigned char data[] = "data";
    EXPECT_EQ(bytesOf(signer->signData(r_buffer_t(data, 4))), Bytes(128, 0x5A));
    signer.reset();
    EXPECT_EQ(fake->calls["C_Finalize"], 1);
}

}  // namespace
