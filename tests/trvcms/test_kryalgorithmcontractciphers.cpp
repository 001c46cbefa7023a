// The shared algorithm contract run against a toy provider that keeps it:
// ciphers and signatures.
#include "toycontract.h"

using namespace toycontract;

namespace {

// The flag in CipherShape must agree with the argument of desEncryption and desDecryption: true
// with 1, false with 0. The padded text has 15 bytes, one short of two 8-byte blocks, so it needs
// padding; the unpadded case asks for 24, three whole blocks.
INSTANTIATE_TEST_SUITE_P(Toy, KRYCipherContract,
                         ::testing::Values(CipherCase{"padded", toy, desEncryption(1), desDecryption(1),
                                                      CipherShape{8, true, 0, true}, fromText("Now is the time"),
                                                      Bytes()},
                                           CipherCase{"unpadded", toy, desEncryption(0), desDecryption(0),
                                                      CipherShape{8, false, 0, true}, counting(24), Bytes()}),
                         caseName<CipherCase>);

// Lambdas stand here instead of the plain member pointers of the digest cases because these makers
// also need a key.
INSTANTIATE_TEST_SUITE_P(Toy, KRYSignatureContract,
                         ::testing::Values(SignatureCase{
                             "toy", toy,
                             [](const TRVKRYAlgorithmFactory& f) {
                                 // Signer and verifier must take the same key, or the signatures
                                 // of one would not pass the other.
                                 return f.make_MD5WithRSA_SignatureAlgorithm(signingKey());
                             },
                             [](const TRVKRYAlgorithmFactory& f) {
                                 return f.make_MD5WithRSA_VerificationAlgorithm(signingKey());
                             },
                             true, counting(20), Bytes()}),
                         caseName<SignatureCase>);

} // namespace
