// The shared algorithm contract run against the software provider's random
// data and key-pair generators.
#include "softwarecontract.h"

#include <gtest/gtest.h>

namespace {

using namespace softwarecontract;
using kc::KRYKeyPairGenContract;
using kc::KRYRandomContract;

// Plugs the software provider into two shared test suites, one for random data and one for key
// pairs. A case carries a name, the function that supplies the factory, and a lambda that asks
// that factory for the algorithm; the key-pair case adds the key algorithm to expect. The random
// generator is made once with a null seed and once with a fixed one.
INSTANTIATE_TEST_SUITE_P(Software, KRYRandomContract,
                         ::testing::Values(kc::RandomCase{"unseeded", software,
                                                          [](const Factory& f) {
                                                              return f.make_Default_RandomDataGenAlgorithm(nullptr);
                                                          }},
                                           kc::RandomCase{"seeded", software,
                                                          [](const Factory& f) {
                                                              static const Bytes seed(32, 7);
                                                              // The factory receives the address of this view, and
                                                              // the view refers to the bytes of seed. Both are
                                                              // static so that neither goes away when the lambda
                                                              // returns.
                                                              static const r_buffer_t s = view(seed);
                                                              return f.make_Default_RandomDataGenAlgorithm(&s);
                                                          }}),
                         kc::caseName<kc::RandomCase>);

INSTANTIATE_TEST_SUITE_P(Software, KRYKeyPairGenContract,
                         ::testing::Values(kc::KeyPairGenCase{"rsa512", software,
                                                              [](const Factory& f) {
                                                                  return f.make_RSA_PublicKeyGenAlgorithm(512);
                                                              },
                                                              Key::ALGORITHM_RSA}),
                         kc::caseName<kc::KeyPairGenCase>);

} // namespace
