// The shared algorithm contract against toy providers with planted faults
// that it must catch, and with behaviour it must accept.
#include "toycontract.h"
#include "toykryfactory.h"

#include <gtest/gtest-spi.h>

#include <functional>
#include <memory>
#include <string>

using namespace toycontract;

namespace {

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
