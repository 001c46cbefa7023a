// The shared algorithm contract run against a toy provider that keeps it:
// digests and coders.
#include "toycontract.h"

using namespace toycontract;

namespace {

// The toy digest sits behind the factory's MD5 maker but is not MD5: the expected values are 8
// bytes long, where MD5 gives 16. The "long" case has an empty Bytes where the others hold their
// digest. caseName supplies the test names, which GoogleTest requires to be unique in the suite
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Toy, KRYDigestContract,
                         ::testing::Values(DigestCase{"empty", toy, &TRVKRYAlgorithmFactory::make_MD5_DigestAlgorithm,
                                                      Bytes(), fromHex("cbf29ce484222325")},
                                           DigestCase{"a", toy, &TRVKRYAlgorithmFactory::make_MD5_DigestAlgorithm,
                                                      fromText("a"), fromHex("af63dc4c8601ec8c")},
                                           DigestCase{"long", toy, &TRVKRYAlgorithmFactory::make_MD5_DigestAlgorithm,
                                                      counting(100), Bytes()}),
                         caseName<DigestCase>);

// The Base64 makers return a toy coder that writes hexadecimal: "abc" becomes the six characters
// "616263", where Base64 would give "YWJj". The coded form is therefore built with fromText, not
// fromHex.
INSTANTIATE_TEST_SUITE_P(Toy, KRYCoderContract,
                         ::testing::Values(CoderCase{"abc", toy, &TRVKRYAlgorithmFactory::make_BASE64_EncodeAlgorithm,
                                                     &TRVKRYAlgorithmFactory::make_BASE64_DecodeAlgorithm,
                                                     fromText("abc"), fromText("616263")},
                                           CoderCase{"empty", toy, &TRVKRYAlgorithmFactory::make_BASE64_EncodeAlgorithm,
                                                     &TRVKRYAlgorithmFactory::make_BASE64_DecodeAlgorithm, Bytes(),
                                                     Bytes()}),
                         caseName<CoderCase>);

} // namespace
