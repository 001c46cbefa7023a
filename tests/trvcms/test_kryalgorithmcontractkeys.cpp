// The shared algorithm contract run against a toy provider that keeps it:
// random data and key generation.
#include "toycontract.h"

using namespace toycontract;

namespace {

// Instantiating the suite with one row runs each of its tests once against the toy factory. The
// caseName function supplies gtest's name suffix, which has to be unique if more rows are added.
INSTANTIATE_TEST_SUITE_P(Toy, KRYRandomContract,
                         ::testing::Values(RandomCase{"noSeed", toy,
                                                      [](const TRVKRYAlgorithmFactory& f) {
                                                          // The seed is passed by pointer, so null stands for
                                                          // a request without one.
                                                          return f.make_Default_RandomDataGenAlgorithm(nullptr);
                                                      }}),
                         caseName<RandomCase>);

// The DES maker takes no arguments, so its member pointer fits the case directly and needs no
// lambda.
INSTANTIATE_TEST_SUITE_P(Toy, KRYSecretKeyGenContract,
                         ::testing::Values(SecretKeyGenCase{"des", toy,
                                                            &TRVKRYAlgorithmFactory::make_DES_SecretKeyGenAlgorithm,
                                                            SecretKeyShape{TRVKRYKey::ALGORITHM_DES, 8, 8, false}}),
                         caseName<SecretKeyGenCase>);

INSTANTIATE_TEST_SUITE_P(Toy, KRYKeyPairGenContract,
                         ::testing::Values(KeyPairGenCase{"rsa", toy,
                                                          [](const TRVKRYAlgorithmFactory& f) {
                                                              // The lambda fixes the size argument at 512, leaving
                                                              // a callable that needs only the factory.
                                                              return f.make_RSA_PublicKeyGenAlgorithm(512);
                                                          },
                                                          TRVKRYKey::ALGORITHM_RSA}),
                         caseName<KeyPairGenCase>);

} // namespace
