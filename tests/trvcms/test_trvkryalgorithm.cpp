// Class identity of the algorithm interfaces, each seen through a toy
// implementation that does not touch isKindOf.
#include "toykryfactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each interface is checked against every other name in this list, so a new interface needs an
// entry here, a type in Interfaces and a new sibling count.
const char* const s_interfaces[] = {
    "TRVKRYDigestAlgorithm",       "TRVKRYSignatureAlgorithm",     "TRVKRYVerificationAlgorithm",
    "TRVKRYEncryptionAlgorithm",   "TRVKRYDecryptionAlgorithm",    "TRVKRYEncodeAlgorithm",
    "TRVKRYDecodeAlgorithm",       "TRVKRYPublicKeyGenAlgorithm",  "TRVKRYRandomDataGenAlgorithm",
    "TRVKRYSecretKeyGenAlgorithm",
};

// The identity tests never run the cipher, so these arguments only have to satisfy the
// constructor.
toykry::ToyBlockCipher toyCipher()
{
    return toykry::ToyBlockCipher(toykry::Bytes(8), toykry::Bytes(8), true, toykry::Faults());
}

template <class Interface, class Impl>
struct Pair
{
    using I = Interface;
    static std::unique_ptr<Interface> make() { return std::unique_ptr<Interface>(new Impl); }
};

struct EncryptionPair
{
    using I = TRVKRYEncryptionAlgorithm;
    static std::unique_ptr<I> make() { return std::unique_ptr<I>(new toykry::ToyEncryption(toyCipher())); }
};

struct DecryptionPair
{
    using I = TRVKRYDecryptionAlgorithm;
    static std::unique_ptr<I> make() { return std::unique_ptr<I>(new toykry::ToyDecryption(toyCipher())); }
};

struct SignaturePair
{
    using I = TRVKRYSignatureAlgorithm;
    static std::unique_ptr<I> make() { return std::unique_ptr<I>(new toykry::ToySignature(toykry::Bytes())); }
};

struct VerificationPair
{
    using I = TRVKRYVerificationAlgorithm;
    static std::unique_ptr<I> make()
    {
        return std::unique_ptr<I>(new toykry::ToyVerification(toykry::Bytes(), toykry::Faults()));
    }
};

template <class P>
class TRVKRYAlgorithmIdentity : public ::testing::Test {};

using Interfaces = ::testing::Types<
    Pair<TRVKRYDigestAlgorithm, toykry::ToyDigest>, SignaturePair, VerificationPair, EncryptionPair,
    DecryptionPair, Pair<TRVKRYEncodeAlgorithm, toykry::ToyHexEncode>,
    Pair<TRVKRYDecodeAlgorithm, toykry::ToyHexDecode>, Pair<TRVKRYPublicKeyGenAlgorithm, toykry::ToyKeyPairGen>,
    Pair<TRVKRYRandomDataGenAlgorithm, toykry::ToyRandom>, Pair<TRVKRYSecretKeyGenAlgorithm, toykry::ToyDESKeyGen>>;
// Registers the whole test body once per entry in Interfaces.
TYPED_TEST_SUITE(TRVKRYAlgorithmIdentity, Interfaces);

TYPED_TEST(TRVKRYAlgorithmIdentity, OwnNameRootNameAndNoSibling)
{
    using I = typename TypeParam::I;
    auto alg = TypeParam::make();
    const std::string own = I::getClassName().c_str();
    EXPECT_EQ(alg->I::getInstanceName(), I::getClassName());
    EXPECT_TRUE(alg->isKindOf(I::getClassName()));
    EXPECT_TRUE(alg->isKindOf("TRVKRYAlgorithm"));
    // The empty string is refused like any other name that does not match.
    EXPECT_FALSE(alg->isKindOf(""));
    EXPECT_FALSE(alg->isKindOf("TRVKRYAlgorithmFactory"));
    int siblings = 0;
    for (const char* name : s_interfaces) {
        if (own == name)
            continue;
        ++siblings;
        EXPECT_FALSE(alg->isKindOf(name)) << own << " is not a " << name;
    }
    // Ten names less its own make nine. If the class name were misspelt or absent from the list,
    // nothing would be skipped and the count would be 10.
    EXPECT_EQ(siblings, 9) << own << " must be one of the ten interfaces";
    // The provider's own name is what a virtual call gives.
    EXPECT_NE(alg->getInstanceName(), I::getClassName());
}

// Typed tests run under names such as TRVKRYAlgorithmIdentity/0, so this plain test can share the
// base name.
TEST(TRVKRYAlgorithmIdentity, Root)
{
    toykry::ToyRandom random;
    const TRVKRYAlgorithm& root = random;
    EXPECT_EQ(TRVKRYAlgorithm::getClassName(), TRVString("TRVKRYAlgorithm"));
    // The qualified calls below reach the root's own versions, which know just one name, although
    // the object is a random generator.
    EXPECT_EQ(root.TRVKRYAlgorithm::getInstanceName(), TRVString("TRVKRYAlgorithm"));
    EXPECT_TRUE(root.TRVKRYAlgorithm::isKindOf("TRVKRYAlgorithm"));
    EXPECT_FALSE(root.TRVKRYAlgorithm::isKindOf("TRVKRYRandomDataGenAlgorithm"));
    // A trailing blank makes it a different name, so the match must be exact and not by prefix.
    EXPECT_FALSE(root.TRVKRYAlgorithm::isKindOf("TRVKRYAlgorithm "));
}

} // namespace
