// The shared algorithm contract run against the software provider's RSA
// and DSA signatures and RSA encryption.
#include "softwarecontract.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

using namespace softwarecontract;

// Supplies the key pairs for the tests below and runs the shared encryption and signature checks
// on them. The signature suite is driven by a table of member pointers into the factory: a row
// names its key algorithm, pairOf turns that into a key pair, and the private key goes to the
// signer while the public key goes to the verifier.
const TRVKRYKeyPair& pairOf(Key::Algorithm algorithm)
{
    // Generated once and shared by the tests, since key generation is slow. The first call makes
    // both pairs, whichever one it asks for.
    static const TRVKRYKeyPair rsa = [] {
        std::unique_ptr<TRVKRYPublicKeyGenAlgorithm> gen(software()->make_RSA_PublicKeyGenAlgorithm(1024));
        return gen->generateKeyPair();
    }();
    static const TRVKRYKeyPair dsa = [] {
        std::unique_ptr<TRVKRYPublicKeyGenAlgorithm> gen(software()->make_DSA_PublicKeyGenAlgorithm(1024));
        return gen->generateKeyPair();
    }();
    // Anything other than RSA gets the DSA pair, so a third algorithm needs its own branch here.
    return algorithm == Key::ALGORITHM_RSA ? rsa : dsa;
}

// RSA encryption pads at random; its cipher texts have the modulus size.
TEST(SoftwareContract, RsaEncryption)
{
    const TRVKRYKeyPair& rsa = pairOf(Key::ALGORITHM_RSA);
    std::unique_ptr<TRVKRYEncryptionAlgorithm> enc(software()->make_RSAPKCS_EncryptionAlgorithm(rsa.getPublicKey()));
    std::unique_ptr<TRVKRYDecryptionAlgorithm> dec(
        software()->make_RSAPKCS_DecryptionAlgorithm(rsa.getPrivateKey(), nullptr));
    ASSERT_NE(enc, nullptr);
    ASSERT_NE(dec, nullptr);
    // 128 is the modulus size in bytes, 1024 / 8, and must change with the key size in pairOf.
    kc::checkCipherPair(*enc, *dec, kc::CipherShape{0, false, 128, false}, bytesOf("a session key"), nullptr);
}

struct SignatureSource {
    const char* name;
    Key::Algorithm algorithm;
    TRVKRYSignatureAlgorithm* (Factory::*sign)(const Key&) const;
    TRVKRYVerificationAlgorithm* (Factory::*verify)(const Key&) const;
    // True for the RSA rows, where equal input gives an equal signature; false for DSA, which
    // draws a fresh random number per signature.
    bool deterministic;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const SignatureSource& s, std::ostream* os)
{
    *os << s.name;
}

class SoftwareSignatureContract : public ::testing::TestWithParam<SignatureSource> {};

TEST_P(SoftwareSignatureContract, SignedInAnyPiecesVerifies)
{
    const SignatureSource& s = GetParam();
    const TRVKRYKeyPair& pair = pairOf(s.algorithm);
    // The inner parentheses are required: a call binds tighter than ->*, so the member pointer
    // must be joined to the factory first.
    std::unique_ptr<TRVKRYSignatureAlgorithm> signer((software()->*s.sign)(pair.getPrivateKey()));
    std::unique_ptr<TRVKRYVerificationAlgorithm> verifier((software()->*s.verify)(pair.getPublicKey()));
    ASSERT_NE(signer, nullptr);
    ASSERT_NE(verifier, nullptr);
    kc::checkSignaturePair(*signer, *verifier, kc::counting(40), s.deterministic, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Software, SoftwareSignatureContract,
    ::testing::Values(SignatureSource{"md2rsa", Key::ALGORITHM_RSA, &Factory::make_MD2WithRSA_SignatureAlgorithm,
                                      &Factory::make_MD2WithRSA_VerificationAlgorithm, true},
                      SignatureSource{"md5rsa", Key::ALGORITHM_RSA, &Factory::make_MD5WithRSA_SignatureAlgorithm,
                                      &Factory::make_MD5WithRSA_VerificationAlgorithm, true},
                      SignatureSource{"sha1rsa", Key::ALGORITHM_RSA, &Factory::make_SHA1WithRSA_SignatureAlgorithm,
                                      &Factory::make_SHA1WithRSA_VerificationAlgorithm, true},
                      SignatureSource{"sha1dsa", Key::ALGORITHM_DSA, &Factory::make_SHA1WithDSA_SignatureAlgorithm,
                                      &Factory::make_SHA1WithDSA_VerificationAlgorithm, false}),
    [](const ::testing::TestParamInfo<SignatureSource>& info) { return std::string(info.param.name); });

} // namespace
