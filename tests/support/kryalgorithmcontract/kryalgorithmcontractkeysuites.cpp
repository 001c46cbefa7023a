// The parameterised suites that a provider's test program instantiates:
// random data and key generation.
#include "kryalgorithmcontract.h"

#include <gtest/gtest.h>

namespace trvkry_contract {

// A program instantiates the suites of the algorithms its provider offers.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KRYRandomContract);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KRYSecretKeyGenContract);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KRYKeyPairGenContract);

TEST_P(KRYRandomContract, LengthsAndFreshness)
{
    const RandomCase& c = GetParam();
    auto random = make(c.factory, c.make);
    ASSERT_NE(random, nullptr) << "the factory declined";
    checkRandom(*random);
}

TEST_P(KRYSecretKeyGenContract, KeyAndVectorShape)
{
    const SecretKeyGenCase& c = GetParam();
    auto generator = make(c.factory, c.make);
    ASSERT_NE(generator, nullptr) << "the factory declined";
    checkSecretKeyGen(*generator, c.shape);
}

TEST_P(KRYKeyPairGenContract, PairShape)
{
    const KeyPairGenCase& c = GetParam();
    auto generator = make(c.factory, c.make);
    ASSERT_NE(generator, nullptr) << "the factory declined";
    checkKeyPairGen(*generator, c.algorithm);
}

} // namespace trvkry_contract
