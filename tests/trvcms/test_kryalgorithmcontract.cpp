// The shared algorithm contract, run against a toy provider that keeps it,
// and against toy providers with planted faults that it must catch.
#include "kryalgorithmcontract.h"
#include "toykryfactory.h"

#include <gtest/gtest-spi.h>

using namespace trvkry_contract;

namespace {

const TRVKRYAlgorithmFactory* toy()
{
    static toykry::ToyFactory factory;
    return &factory;
}

const Bytes s_desKey = fromHex("0123456789abcdef");
const Bytes s_iv = fromHex("1234567890abcdef");

TRVKRYKey secretKey(const Bytes& bytes)
{
    return TRVKRYKey(TRVKRYKey::TYPE_SECRET, TRVKRYKey::ALGORITHM_DES, TRVKRYKey::FORMAT_CLEAR_BUFFER, view(bytes));
}

Maker<TRVKRYEncryptionAlgorithm> desEncryption(int padding)
{
    return [padding](const TRVKRYAlgorithmFactory& f) {
        return f.make_DESCBCIV8_EncryptionAlgorithm(secretKey(s_desKey), view(s_iv), padding);
    };
}

Maker<TRVKRYDecryptionAlgorithm> desDecryption(int padding)
{
    return [padding](const TRVKRYAlgorithmFactory& f) {
        return f.make_DESCBCIV8_DecryptionAlgorithm(secretKey(s_desKey), view(s_iv), padding, nullptr);
    };
}

TRVKRYKey signingKey()
{
    Bytes blob = fromText("toy signing key");
    return TRVKRYKey(TRVKRYKey::TYPE_PRIVATE, TRVKRYKey::ALGORITHM_RSA, TRVKRYKey::FORMAT_ASNPRIVATEKEYINFO_DER,
                     view(blob));
}

INSTANTIATE_TEST_SUITE_P(Toy, KRYDigestContract,
                         ::testing::Values(DigestCase{"empty", toy, &TRVKRYAlgorithmFactory::make_MD5_DigestAlgorithm,
                                                      Bytes(), fromHex("cbf29ce484222325")},
                                           DigestCase{"a", toy, &TRVKRYAlgorithmFactory::make_MD5_DigestAlgorithm,
                                                      fromText("a"), fromHex("af63dc4c8601ec8c")},
                                           DigestCase{"long", toy, &TRVKRYAlgorithmFactory::make_MD5_DigestAlgorithm,
                                                      counting(100), Bytes()}),
                         caseName<DigestCase>);

INSTANTIATE_TEST_SUITE_P(Toy, KRYCoderContract,
                         ::testing::Values(CoderCase{"abc", toy, &TRVKRYAlgorithmFactory::make_BASE64_EncodeAlgorithm,
                                                     &TRVKRYAlgorithmFactory::make_BASE64_DecodeAlgorithm,
                                                     fromText("abc"), fromText("616263")},
                                           CoderCase{"empty", toy, &TRVKRYAlgorithmFactory::make_BASE64_EncodeAlgorithm,
                                                     &TRVKRYAlgorithmFactory::make_BASE64_DecodeAlgorithm, Bytes(),
                                                     Bytes()}),
                         caseName<CoderCase>);

INSTANTIATE_TEST_SUITE_P(Toy, KRYCipherContract,
                         ::testing::Values(CipherCase{"padded", toy, desEncryption(1), desDecryption(1),
                                                      CipherShape{8, true, 0, true}, fromText("Now is the time"),
                                                      Bytes()},
                                           CipherCase{"unpadded", toy, desEncryption(0), desDecryption(0),
                                                      CipherShape{8, false, 0, true}, counting(24), Bytes()}),
                         caseName<CipherCase>);

INSTANTIATE_TEST_SUITE_P(Toy, KRYSignatureContract,
                         ::testing::Values(SignatureCase{
                             "toy", toy,
                             [](const TRVKRYAlgorithmFactory& f) {
                                 return f.make_MD5WithRSA_SignatureAlgorithm(signingKey());
                             },
                             [](const TRVKRYAlgorithmFactory& f) {
                                 return f.make_MD5WithRSA_VerificationAlgorithm(signingKey());
                             },
                             true, counting(20), Bytes()}),
                         caseName<SignatureCase>);

INSTANTIATE_TEST_SUITE_P(Toy, KRYRandomContract,
                         ::testing::Values(RandomCase{"noSeed", toy,
                                                      [](const TRVKRYAlgorithmFactory& f) {
                                                          return f.make_Default_RandomDataGenAlgorithm(nullptr);
                                                      }}),
                         caseName<RandomCase>);

INSTANTIATE_TEST_SUITE_P(Toy, KRYSecretKeyGenContract,
                         ::testing::Values(SecretKeyGenCase{"des", toy,
                                                            &TRVKRYAlgorithmFactory::make_DES_SecretKeyGenAlgorithm,
                                                            SecretKeyShape{TRVKRYKey::ALGORITHM_DES, 8, 8, false}}),
                         caseName<SecretKeyGenCase>);

INSTANTIATE_TEST_SUITE_P(Toy, KRYKeyPairGenContract,
                         ::testing::Values(KeyPairGenCase{"rsa", toy,
                                                          [](const TRVKRYAlgorithmFactory& f) {
                                                              return f.make_RSA_PublicKeyGenAlgorithm(512);
                                                          },
                                                          TRVKRYKey::ALGORITHM_RSA}),
                         caseName<KeyPairGenCase>);

// Runs the checks with failures captured; returns their messages joined.
std::string failuresOf(const std::function<void()>& checks)
{
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        checks();
    }
    std::string messages;
    for (int i = 0; i < results.size(); ++i)
        messages += std::string(results.GetTestPartResult(i).message()) + "\n";
    return messages;
}

struct PlantedFault
{
    const char* name;
    toykry::Faults faults;
    const char* caughtBy;  // a text the contract's report must hold
};

toykry::Faults faultsWith(bool toykry::Faults::*which)
{
    toykry::Faults faults;
    faults.*which = true;
    return faults;
}

void PrintTo(const PlantedFault& p, std::ostream* os)
{
    *os << p.name;
}

// Every check of the contract over the toy provider with the given switches;
// returns the failures they report.
std::string contractReport(const toykry::Faults& faults)
{
    toykry::ToyFactory factory(faults);
    return failuresOf([&] {
        std::unique_ptr<TRVKRYDigestAlgorithm> digest(factory.make_MD5_DigestAlgorithm());
        checkDigest(*digest, counting(20), nullptr);
        for (int padding : {1, 0}) {
            std::unique_ptr<TRVKRYEncryptionAlgorithm> enc(desEncryption(padding)(factory));
            std::unique_ptr<TRVKRYDecryptionAlgorithm> dec(desDecryption(padding)(factory));
            checkCipherPair(*enc, *dec, CipherShape{8, padding != 0, 0, true}, counting(16), nullptr);
        }
        std::unique_ptr<TRVKRYSignatureAlgorithm> signer(factory.make_MD5WithRSA_SignatureAlgorithm(signingKey()));
        std::unique_ptr<TRVKRYVerificationAlgorithm> verifier(
            factory.make_MD5WithRSA_VerificationAlgorithm(signingKey()));
        checkSignaturePair(*signer, *verifier, counting(20), true, nullptr);
    });
}

class KRYContractCatches : public ::testing::TestWithParam<PlantedFault> {};

// Each fault runs through every check; the one named must fire.
TEST_P(KRYContractCatches, PlantedFault)
{
    const PlantedFault& p = GetParam();
    std::string report = contractReport(p.faults);
    EXPECT_NE(report.find(p.caughtBy), std::string::npos) << "report was:\n" << report.substr(0, 2000);
}

// What a provider may do passes every check: the toy as it is, and a
// cipher whose Updates all return nothing.
TEST(KRYContractAccepts, ProvidersThatKeepTheContract)
{
    EXPECT_EQ(contractReport(toykry::Faults()), "");
    EXPECT_EQ(contractReport(faultsWith(&toykry::Faults::updateHoldsOutput)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Toy, KRYContractCatches,
    ::testing::Values(PlantedFault{"initKeepsState", faultsWith(&toykry::Faults::initKeepsState),
                                   "Init must restart"},
                      PlantedFault{"updateKeepsLastPiece", faultsWith(&toykry::Faults::updateKeepsLastPiece),
                                   "pieces 1 1 1"},
                      PlantedFault{"forgetPadOnWholeBlocks", faultsWith(&toykry::Faults::forgetPadOnWholeBlocks),
                                   "cipher text length"},
                      PlantedFault{"throwOnShortSignature", faultsWith(&toykry::Faults::throwOnShortSignature),
                                   "it throws"},
                      PlantedFault{"updateEmitsPartialBlock", faultsWith(&toykry::Faults::updateEmitsPartialBlock),
                                   "is not a prefix of"},
                      PlantedFault{"oneShotSkipsInit", faultsWith(&toykry::Faults::oneShotSkipsInit),
                                   "also over a computation under way"},
                      PlantedFault{"inheritsInstanceName", faultsWith(&toykry::Faults::inheritsInstanceName),
                                   "names its own class, not TRVKRYDigestAlgorithm"}),
    [](const ::testing::TestParamInfo<PlantedFault>& info) { return std::string(info.param.name); });

} // namespace
