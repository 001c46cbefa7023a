// The parameterised suites that a provider's test program instantiates:
// ciphers and signatures.
#include "kryalgorithmcontract.h"

#include <gtest/gtest.h>

namespace trvkry_contract {

// A program instantiates the suites of the algorithms its provider offers.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KRYCipherContract);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KRYSignatureContract);

TEST_P(KRYCipherContract, StepsLengthsAndRoundTrips)
{
    const CipherCase& c = GetParam();
    auto enc = make(c.factory, c.makeEncryption);
    auto dec = make(c.factory, c.makeDecryption);
    ASSERT_NE(enc, nullptr) << "the factory declined the encryption";
    ASSERT_NE(dec, nullptr) << "the factory declined the decryption";
    checkCipherPair(*enc, *dec, c.shape, c.plain, knownOrNull(c.cipher));
}

TEST_P(KRYSignatureContract, SignedInAnyPiecesVerifies)
{
    const SignatureCase& c = GetParam();
    auto signer = make(c.factory, c.makeSigner);
    auto verifier = make(c.factory, c.makeVerifier);
    ASSERT_NE(signer, nullptr) << "the factory declined the signer";
    ASSERT_NE(verifier, nullptr) << "the factory declined the verifier";
    checkSignaturePair(*signer, *verifier, c.data, c.deterministic, knownOrNull(c.signature));
}

} // namespace trvkry_contract
