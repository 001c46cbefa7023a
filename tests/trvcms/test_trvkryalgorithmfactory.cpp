/*
 * Checks which algorithm makers a factory answers, first for the bare base class and then for a
 * toy provider that overrides some of them. A single list holds one callable per maker, and its
 * order matters: position plus one is the method ID used in the failure messages and in the list
 * of offered makers. Every callable takes the factory as a constant reference, so the same list
 * serves both factories through virtual calls.
 */
#include "toykryfactory.h"
#include "trvkryalgorithmfactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Overrides nothing but what the base leaves open.
class BareFactory : public TRVKRYAlgorithmFactory
{
public:
    // The only member this class has to define to be instantiated. It returns a new object that
    // the caller must delete.
    TRVKRYAlgorithmFactory* duplicate() const override { return new BareFactory; }
};

using Request = std::function<TRVKRYAlgorithm*(const TRVKRYAlgorithmFactory&)>;

// All 42 makers in method-ID order, with arguments a provider would accept.
std::vector<Request> everyMaker()
{
    // These three objects are static because the lambdas use them without capturing them, after
    // this function has returned. As locals they could not be used that way.
    static const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    static const r_buffer_t b(bytes, 8);
    // One DES secret key is passed to every maker that wants a key, RSA and DSA ones included.
    // That is enough here, since the tests look only at whether a maker returns an object and
    // never run the algorithm.
    static const TRVKRYKey k(TRVKRYKey::TYPE_SECRET, TRVKRYKey::ALGORITHM_DES, TRVKRYKey::FORMAT_CLEAR_BUFFER, b);
    using F = const TRVKRYAlgorithmFactory&;
    // Append or reorder with care: moving an entry shifts the IDs of those after it, and the
    // offered list below would then point at the wrong makers.
    return {
        [](F f) { return f.make_Default_RandomDataGenAlgorithm(&b); },
        [](F f) { return f.make_RSA_PublicKeyGenAlgorithm(1024); },
        [](F f) { return f.make_DSA_PublicKeyGenAlgorithm(1024); },
        [](F f) { return f.make_DES_SecretKeyGenAlgorithm(); },
        [](F f) { return f.make_DES2KEY_SecretKeyGenAlgorithm(); },
        [](F f) { return f.make_DES3KEY_SecretKeyGenAlgorithm(); },
        [](F f) { return f.make_RC2_SecretKeyGenAlgorithm(128); },
        [](F f) { return f.make_RC4_SecretKeyGenAlgorithm(128); },
        [](F f) { return f.make_PBEDESWithMD2_SecretKeyGenAlgorithm(b, b, 1); },
        [](F f) { return f.make_PBEDESWithMD5_SecretKeyGenAlgorithm(b, b, 1); },
        [](F f) { return f.make_PBEDESWithSHA1_SecretKeyGenAlgorithm(b, b, 1); },
        [](F f) { return f.make_PFXDES3KEYWithSHA1_SecretKeyGenAlgorithm(b, b, 1); },
        [](F f) { return f.make_PFXRC2WithSHA1_SecretKeyGenAlgorithm(40, b, b, 1); },
        [](F f) { return f.make_PFXRC4WithSHA1_SecretKeyGenAlgorithm(40, b, b, 1); },
        [](F f) { return f.make_MD2_DigestAlgorithm(); },
        [](F f) { return f.make_MD5_DigestAlgorithm(); },
        [](F f) { return f.make_SHA1_DigestAlgorithm(); },
        [](F f) { return f.make_MD2_KeyedDigestAlgorithm(b); },
        [](F f) { return f.make_MD5_KeyedDigestAlgorithm(b); },
        [](F f) { return f.make_SHA1_KeyedDigestAlgorithm(b); },
        [](F f) { return f.make_MD2WithRSA_SignatureAlgorithm(k); },
        [](F f) { return f.make_MD5WithRSA_SignatureAlgorithm(k); },
        [](F f) { return f.make_SHA1WithRSA_SignatureAlgorithm(k); },
        [](F f) { return f.make_SHA1WithDSA_SignatureAlgorithm(k); },
        [](F f) { return f.make_MD2WithRSA_VerificationAlgorithm(k); },
        [](F f) { return f.make_MD5WithRSA_VerificationAlgorithm(k); },
        [](F f) { return f.make_SHA1WithRSA_VerificationAlgorithm(k); },
        [](F f) { return f.make_SHA1WithDSA_VerificationAlgorithm(k); },
        [](F f) { return f.make_RSAPKCS_EncryptionAlgorithm(k); },
        [](F f) { return f.make_DESCBCIV8_EncryptionAlgorithm(k, b, 1); },
        [](F f) { return f.make_DES2KEYEDECBCIV8_EncryptionAlgorithm(k, b, 1); },
        [](F f) { return f.make_DES3KEYEDECBCIV8_EncryptionAlgorithm(k, b, 1); },
        [](F f) { return f.make_RC2CBCIV8_EncryptionAlgorithm(k, b, 1); },
        [](F f) { return f.make_RC4_EncryptionAlgorithm(k); },
        [](F f) { return f.make_RSAPKCS_DecryptionAlgorithm(k, nullptr); },
        [](F f) { return f.make_DESCBCIV8_DecryptionAlgorithm(k, b, 1, &b); },
        [](F f) { return f.make_DES2KEYEDECBCIV8_DecryptionAlgorithm(k, b, 1, nullptr); },
        [](F f) { return f.make_DES3KEYEDECBCIV8_DecryptionAlgorithm(k, b, 1, nullptr); },
        [](F f) { return f.make_RC2CBCIV8_DecryptionAlgorithm(k, b, 1, nullptr); },
        [](F f) { return f.make_RC4_DecryptionAlgorithm(k, nullptr); },
        [](F f) { return f.make_BASE64_EncodeAlgorithm(); },
        [](F f) { return f.make_BASE64_DecodeAlgorithm(); },
    };
}

TEST(TRVKRYAlgorithmFactory, BaseAnswersNullToAllMakers)
{
    // No maker is overridden, so each call lands in the base class and must give null instead of
    // throwing.
    BareFactory factory;
    std::vector<Request> makers = everyMaker();
    // A fatal check, because a missing entry would shift every ID after it and make the messages
    // below misleading.
    ASSERT_EQ(makers.size(), 42u);
    // IDs start at 1 and the vector at 0, so ID 16, the MD5 digest, is makers[15].
    for (size_t id = 1; id <= makers.size(); ++id)
        EXPECT_EQ(makers[id - 1](factory), nullptr) << "method ID " << id;
}

// The toy provider overrides a few makers; the rest still reach the base.
TEST(TRVKRYAlgorithmFactory, ProviderOverridesOnlyWhatItOffers)
{
    toykry::ToyFactory factory;
    std::vector<Request> makers = everyMaker();
    // In order: random data, RSA key pair, DES key, MD5 digest, MD5 with RSA signature and
    // verification, DES CBC encryption and decryption, BASE64 encoding and decoding.
    const size_t offered[] = {1, 2, 4, 16, 22, 26, 30, 36, 41, 42};
    for (size_t id = 1; id <= makers.size(); ++id) {
        // Takes ownership of whatever the maker returns, so each algorithm is freed at the end of
        // its round; a null result is harmless to the pointer.
        std::unique_ptr<TRVKRYAlgorithm> made(makers[id - 1](factory));
        bool expected = std::find(std::begin(offered), std::end(offered), id) != std::end(offered);
        // Works in both directions: an offered maker that returns null fails, and so does an
        // object from a maker that is not listed.
        EXPECT_EQ(made != nullptr, expected) << "method ID " << id;
    }
}

TEST(TRVKRYAlgorithmFactory, Identity)
{
    BareFactory factory;
    // The duplicate is a separate object from new, and holding it through the base pointer means
    // its deletion goes through the base class.
    std::unique_ptr<TRVKRYAlgorithmFactory> copy(factory.duplicate());
    // The casts give both list elements the same pointer type; without them the first would be a
    // BareFactory pointer and the list's type could not be deduced.
    for (const TRVKRYAlgorithmFactory* f : {static_cast<const TRVKRYAlgorithmFactory*>(&factory), static_cast<const TRVKRYAlgorithmFactory*>(copy.get())}) {
        EXPECT_TRUE(f->isKindOf("TRVKRYAlgorithmFactory"));
        EXPECT_FALSE(f->isKindOf("TRVKRYAlgorithm"));
        EXPECT_FALSE(f->isKindOf("trvkryalgorithmfactory"));
        // BareFactory does not override the name, so an instance reports the base class's name.
        EXPECT_EQ(f->getInstanceName(), TRVString("TRVKRYAlgorithmFactory"));
    }
    EXPECT_EQ(TRVKRYAlgorithmFactory::getClassName(), TRVString("TRVKRYAlgorithmFactory"));
}

} // namespace
