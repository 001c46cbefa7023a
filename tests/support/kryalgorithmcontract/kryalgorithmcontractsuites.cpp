// The parameterised suites that a provider's test program instantiates:
// digests and coders.
#include "kryalgorithmcontract.h"

#include <gtest/gtest.h>

namespace trvkry_contract {

// A program instantiates the suites of the algorithms its provider offers.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KRYDigestContract);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KRYCoderContract);

TEST_P(KRYDigestContract, OneShotEqualsSteps)
{
    const DigestCase& c = GetParam();
    auto alg = make(c.factory, c.make);
    ASSERT_NE(alg, nullptr) << "the factory declined";
    checkDigest(*alg, c.input, knownOrNull(c.expected));
}

TEST_P(KRYCoderContract, OneShotEqualsStepsBothWays)
{
    const CoderCase& c = GetParam();
    auto encoder = make(c.factory, c.makeEncoder);
    auto decoder = make(c.factory, c.makeDecoder);
    ASSERT_NE(encoder, nullptr) << "the factory declined the encoder";
    ASSERT_NE(decoder, nullptr) << "the factory declined the decoder";
    checkCoderPair(*encoder, *decoder, c.raw, knownOrNull(c.encoded));
}

} // namespace trvkry_contract
