// Every family of the toolbox's algorithm operations through the default
// factory (a null factory argument) against published vectors and openssl
// enc, and every operation refused with 572006 by a factory that declines.
#include "toolboxtest.h"
#include "trvkryexception.h"
#include "trvkryutility.h"
#include "vectorfile.h"

#include <functional>
#include <map>
#include <set>

using namespace toolboxtest;
using U = TRVKRYUtility;

namespace {

TRVKRYKey secret(TRVKRYKey::Algorithm algorithm, const Bytes& key)
{
    return TRVKRYKey(TRVKRYKey::TYPE_SECRET, algorithm, TRVKRYKey::FORMAT_CLEAR_BUFFER, view(key));
}

// One row of the table: a pair of callables with a common signature, so that a single loop can
// drive operations whose own parameters differ. The factory is passed in by the test, which lets
// the same row run with a null factory and with an explicit one.
struct Family {
    // The vector's output computed from its input.
    std::function<TRVBuffer(const Vector&, const TRVKRYAlgorithmFactory*)> forward;
    // Back from the output to the input; empty for the digests.
    std::function<TRVBuffer(const Vector&, const Bytes&, const TRVKRYAlgorithmFactory*)> backward;
};

// Builds the row for a block cipher in CBC mode from its two toolbox functions. They are template
// parameters, so their exact pointer types need not be spelled out. The lambdas capture by copy
// because they outlive this call: they sit in the table and run later.
template <class Encrypt, class Decrypt>
Family cbc(TRVKRYKey::Algorithm algorithm, Encrypt encrypt, Decrypt decrypt)
{
    return {[=](const Vector& v, const TRVKRYAlgorithmFactory* f) {
                // bytes() returns by value, so these locals hold the storage that the views refer
                // to until the operation has returned.
                const Bytes key = v.bytes("key"), iv = v.bytes("iv"), data = v.bytes("data");
                return encrypt(secret(algorithm, key), view(iv), 1, view(data), nullptr, f);
            },
            [=](const Vector& v, const Bytes& out, const TRVKRYAlgorithmFactory* f) {
                const Bytes key = v.bytes("key"), iv = v.bytes("iv");
                // Uses the key and IV of the same block again, but takes its input from the
                // caller, which passes what forward produced.
                return decrypt(secret(algorithm, key), view(iv), 1, view(out), nullptr, f);
            }};
}

// The parameter type also picks the overload: digestData_MD2 and its siblings exist with and
// without a key, and taking the address of such a name resolves to the form with one buffer here
// and to the one with two buffers in keyedDigest. Passing either through a template parameter, as
// cbc does, would leave the choice ambiguous.
Family digest(TRVBuffer (*op)(const r_buffer_t&, const TRVKRYAlgorithmFactory*))
{
    return {[=](const Vector& v, const TRVKRYAlgorithmFactory* f) {
                const Bytes data = v.bytes("data");
                return op(view(data), f);
            },
            nullptr};
}

// An HMAC cannot be turned back into its input any more than a plain digest can, so backward stays
// empty here too.
Family keyedDigest(TRVBuffer (*op)(const r_buffer_t&, const r_buffer_t&, const TRVKRYAlgorithmFactory*))
{
    return {[=](const Vector& v, const TRVKRYAlgorithmFactory* f) {
                const Bytes key = v.bytes("key"), data = v.bytes("data");
                return op(view(key), view(data), f);
            },
            nullptr};
}

const std::map<std::string, Family>& families()
{
    // Built on the first call and shared afterwards, so an iterator from one call to families()
    // can be compared with end() from another. The keys must match the family values in the data
    // file exactly; a new family needs a row here and at least one block there, or the test below
    // fails.
    static const std::map<std::string, Family> table = {
        {"MD2", digest(&U::digestData_MD2)},
        {"MD5", digest(&U::digestData_MD5)},
        {"SHA1", digest(&U::digestData_SHA1)},
        {"HMAC-MD5", keyedDigest(&U::digestData_MD5)},
        {"HMAC-SHA1", keyedDigest(&U::digestData_SHA1)},
        {"DES", cbc(TRVKRYKey::ALGORITHM_DES, &U::encryptData_DESCBCIV8, &U::decryptData_DESCBCIV8)},
        {"DES2KEY", cbc(TRVKRYKey::ALGORITHM_DES2KEY, &U::encryptData_DES2KEYEDECBCIV8,
                        &U::decryptData_DES2KEYEDECBCIV8)},
        {"DES3KEY", cbc(TRVKRYKey::ALGORITHM_DES3KEY, &U::encryptData_DES3KEYEDECBCIV8,
                        &U::decryptData_DES3KEYEDECBCIV8)},
        {"RC2", cbc(TRVKRYKey::ALGORITHM_RC2, &U::encryptData_RC2CBCIV8, &U::decryptData_RC2CBCIV8)},
        {"RC4",
         {[](const Vector& v, const TRVKRYAlgorithmFactory* f) {
              // RC4 is a stream cipher and takes no IV, so its row is written out instead of going
              // through cbc.
              const Bytes key = v.bytes("key"), data = v.bytes("data");
              return U::encryptData_RC4(secret(TRVKRYKey::ALGORITHM_RC4, key), view(data), nullptr, f);
          },
          [](const Vector& v, const Bytes& out, const TRVKRYAlgorithmFactory* f) {
              const Bytes key = v.bytes("key");
              return U::decryptData_RC4(secret(TRVKRYKey::ALGORITHM_RC4, key), view(out), nullptr, f);
          }}},
        {"BASE64",
         {[](const Vector& v, const TRVKRYAlgorithmFactory* f) {
              const Bytes data = v.bytes("data");
              return U::encodeData_BASE64(view(data), f);
          },
          [](const Vector&, const Bytes& out, const TRVKRYAlgorithmFactory* f) {
              // Decoding needs nothing from the block, hence the unnamed Vector parameter.
              return U::decodeData_BASE64(view(out), f);
          }}},
    };
    return table;
}

TEST(ToolboxFamilies, EachFamilyMeetsItsVectorThroughTheDefaultFactory)
{
    // Collects the distinct names met, so a family with two blocks counts once. Each name was
    // found in the table before it was inserted, so equal sizes at the end mean that no row went
    // without a vector.
    std::set<std::string> seen;
    for (const Vector& v : readVectors("../kryutility/family.vec")) {
        const std::string name = v.text("family");
        SCOPED_TRACE(name + " at " + v.where());
        const auto family = families().find(name);
        // ASSERT rather than EXPECT: an unknown name has to stop the test before family is
        // dereferenced, since it would be end().
        ASSERT_NE(family, families().end());
        seen.insert(name);
        const Bytes out = bytes(family->second.forward(v, nullptr));
        EXPECT_EQ(toHex(out), toHex(v.bytes("out")));
        // The default factory passed explicitly answers the same.
        EXPECT_EQ(toHex(bytes(family->second.forward(v, U::getDefaultAlgorithmFactory()))), toHex(out));
        // A std::function made from nullptr tests false, and calling it would throw, so the
        // digests skip the way back.
        if (family->second.backward) {
            // Decodes the bytes just computed rather than the file's out value, which makes this a
            // true round trip.
            EXPECT_EQ(toHex(bytes(family->second.backward(v, out, nullptr))), toHex(v.bytes("data")));
        }
    }
    EXPECT_EQ(seen.size(), families().size());
}

TEST(ToolboxFamilies, TheDefaultFactoryIsTheProvidersSharedOne)
{
    TRVKRYAlgorithmFactory* first = U::getDefaultAlgorithmFactory();
    ASSERT_NE(first, nullptr);
    // Compares pointers, not behaviour: a second call must hand back the same object instead of
    // building another.
    EXPECT_EQ(U::getDefaultAlgorithmFactory(), first);
    EXPECT_TRUE(first->isKindOf("SoftwareKRYAlgorithmFactory"));
}

// The base factory answers null to every maker.
class Declining : public TRVKRYAlgorithmFactory {
public:
    // The class holds no state, so a fresh object is a complete copy.
    TRVKRYAlgorithmFactory* duplicate() const override { return new Declining; }
};

TEST(ToolboxFamilies, EveryOperationRaises572006WhenTheFactoryDeclines)
{
    const Declining none;
    const Declining* f = &none;
    // One buffer of eight bytes stands in for data, IV, salt, password and signature alike. The
    // contents do not matter, as the factory's refusal is the result expected for all the calls.
    const unsigned char bytes8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const r_buffer_t b(bytes8, 8);
    // This DES key is handed to the RSA and DSA operations as well. They too must report the
    // refusal, so a check of the key's type that ran earlier and raised another code would fail
    // this test.
    const TRVKRYKey k = secret(TRVKRYKey::ALGORITHM_DES, Bytes(bytes8, bytes8 + 8));
    // Shared by the operations that can write a vector or an extra output. It starts empty and is
    // examined once, after the last of them.
    TRVBuffer out;
    // Each entry pairs a label for the failure message with a deferred call. Capturing by
    // reference is enough because the lambdas run inside this function. Mind the last pointer
    // before f: the encrypting calls take &out, which they may fill, while the decrypting ones
    // take &b, an input. For the digests the argument count selects the plain or the keyed
    // overload.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"generateRandomData", [&] { U::generateRandomData(8, nullptr, f); }},
        {"generateKeyPair_RSA", [&] { U::generateKeyPair_RSA(512, f); }},
        {"generateKeyPair_DSA", [&] { U::generateKeyPair_DSA(512, f); }},
        {"generateKey_DES", [&] { U::generateKey_DES(&out, f); }},
        {"generateKey_DES2KEY", [&] { U::generateKey_DES2KEY(&out, f); }},
        {"generateKey_DES3KEY", [&] { U::generateKey_DES3KEY(&out, f); }},
        {"generateKey_RC2", [&] { U::generateKey_RC2(64, &out, f); }},
        {"generateKey_RC4", [&] { U::generateKey_RC4(64, f); }},
        {"generateKey_PBEDESWithMD2", [&] { U::generateKey_PBEDESWithMD2(b, b, 5, &out, f); }},
        {"generateKey_PBEDESWithMD5", [&] { U::generateKey_PBEDESWithMD5(b, b, 5, &out, f); }},
        {"generateKey_PBEDESWithSHA1", [&] { U::generateKey_PBEDESWithSHA1(b, b, 5, &out, f); }},
        {"generateKey_PFXDES3KEYWithSHA1", [&] { U::generateKey_PFXDES3KEYWithSHA1(b, b, 5, &out, f); }},
        {"generateKey_PFXRC2WithSHA1", [&] { U::generateKey_PFXRC2WithSHA1(40, b, b, 5, &out, f); }},
        {"generateKey_PFXRC4WithSHA1", [&] { U::generateKey_PFXRC4WithSHA1(40, b, b, 5, f); }},
        {"digestData_MD2", [&] { U::digestData_MD2(b, f); }},
        {"digestData_MD5", [&] { U::digestData_MD5(b, f); }},
        {"digestData_SHA1", [&] { U::digestData_SHA1(b, f); }},
        {"keyed digestData_MD2", [&] { U::digestData_MD2(b, b, f); }},
        {"keyed digestData_MD5", [&] { U::digestData_MD5(b, b, f); }},
        {"keyed digestData_SHA1", [&] { U::digestData_SHA1(b, b, f); }},
        {"signData_MD2WithRSA", [&] { U::signData_MD2WithRSA(k, b, f); }},
        {"signData_MD5WithRSA", [&] { U::signData_MD5WithRSA(k, b, f); }},
        {"signData_SHA1WithRSA", [&] { U::signData_SHA1WithRSA(k, b, f); }},
        {"signData_SHA1WithDSA", [&] { U::signData_SHA1WithDSA(k, b, f); }},
        {"verifyData_MD2WithRSA", [&] { U::verifyData_MD2WithRSA(k, b, b, f); }},
        {"verifyData_MD5WithRSA", [&] { U::verifyData_MD5WithRSA(k, b, b, f); }},
        {"verifyData_SHA1WithRSA", [&] { U::verifyData_SHA1WithRSA(k, b, b, f); }},
        {"verifyData_SHA1WithDSA", [&] { U::verifyData_SHA1WithDSA(k, b, b, f); }},
        {"encryptData_RSAPKCS", [&] { U::encryptData_RSAPKCS(k, b, &out, f); }},
        {"encryptData_DESCBCIV8", [&] { U::encryptData_DESCBCIV8(k, b, 1, b, &out, f); }},
        {"encryptData_DES2KEYEDECBCIV8", [&] { U::encryptData_DES2KEYEDECBCIV8(k, b, 1, b, &out, f); }},
        {"encryptData_DES3KEYEDECBCIV8", [&] { U::encryptData_DES3KEYEDECBCIV8(k, b, 1, b, &out, f); }},
        {"encryptData_RC2CBCIV8", [&] { U::encryptData_RC2CBCIV8(k, b, 1, b, &out, f); }},
        {"encryptData_RC4", [&] { U::encryptData_RC4(k, b, &out, f); }},
        {"decryptData_RSAPKCS", [&] { U::decryptData_RSAPKCS(k, b, &b, f); }},
        {"decryptData_DESCBCIV8", [&] { U::decryptData_DESCBCIV8(k, b, 1, b, &b, f); }},
        {"decryptData_DES2KEYEDECBCIV8", [&] { U::decryptData_DES2KEYEDECBCIV8(k, b, 1, b, &b, f); }},
        {"decryptData_DES3KEYEDECBCIV8", [&] { U::decryptData_DES3KEYEDECBCIV8(k, b, 1, b, &b, f); }},
        {"decryptData_RC2CBCIV8", [&] { U::decryptData_RC2CBCIV8(k, b, 1, b, &b, f); }},
        {"decryptData_RC4", [&] { U::decryptData_RC4(k, b, &b, f); }},
        {"encodeData_BASE64", [&] { U::encodeData_BASE64(b, f); }},
        {"decodeData_BASE64", [&] { U::decodeData_BASE64(b, f); }},
    };
    // EXPECT keeps the loop going, so one run lists all the operations that answer with a
    // different code.
    for (const auto& operation : operations)
        EXPECT_EQ(raisedCode(operation.second), TRVKRY_ERR_ALGORITHM_NOT_SUPPORTED) << operation.first;
    EXPECT_EQ(out.getLength(), 0u) << "an output was written before the refusal";
}

TEST(ToolboxFamilies, SecretKeyGeneratorsFillTheVectorOnlyWhenAsked)
{
    TRVBuffer iv;
    const TRVKRYKey des = U::generateKey_DES(&iv, nullptr);
    EXPECT_EQ(des.getKeyBlob().getLength(), 8u);
    EXPECT_EQ(iv.getLength(), 8u);
    // The size is asked in bits and the blob is measured in bytes: 128 / 8 = 16. RC4 has no IV, so
    // there is no vector argument.
    EXPECT_EQ(U::generateKey_RC4(128, nullptr).getKeyBlob().getLength(), 16u);

    // PKCS #5 derivation: the same inputs give the same key and vector, and
    // the vector is the one derived with the key (openssl's PBE-MD5-DES of
    // the same inputs is checked through the PKCS #8 fixtures).
    const Bytes password = text("password"), salt = fixture::fromHex("0102030405060708");
    // Separate buffers, so that the second derivation cannot pass by leaving the first one's
    // vector in place.
    TRVBuffer iv1, iv2;
    const TRVKRYKey k1 = U::generateKey_PBEDESWithMD5(view(password), view(salt), 5, &iv1, nullptr);
    const TRVKRYKey k2 = U::generateKey_PBEDESWithMD5(view(password), view(salt), 5, &iv2, nullptr);
    EXPECT_EQ(k1.getKeyBlob(), k2.getKeyBlob());
    EXPECT_EQ(iv1, iv2);
    EXPECT_EQ(iv1.getLength(), 8u);

    // A declined argument (a salt of 7 bytes) is the factory's null answer.
    EXPECT_EQ(raisedCode([&] { U::generateKey_PBEDESWithMD5(view(password), r_buffer_t(salt.data(), 7), 5,
                                                            nullptr, nullptr); }),
              TRVKRY_ERR_ALGORITHM_NOT_SUPPORTED);
}

// A fresh RSA pair signs, verifies, encrypts and decrypts through the
// toolbox; the software provider has no key-recovery block, so the output
// given for one keeps what it held.
TEST(ToolboxFamilies, GeneratedRSAPairWorksThroughTheToolbox)
{
    // A 512-bit modulus fixes the lengths checked below: an RSA signature or encrypted block is as
    // long as the modulus, 512 / 8 = 64 bytes. PKCS #1 encryption padding takes at least 11 of
    // those, which leaves room for 53, and the text here has 13.
    const TRVKRYKeyPair pair = U::generateKeyPair_RSA(512, nullptr);
    EXPECT_EQ(U::getKeySizeInBits(pair.getPublicKey()), 512u);
    EXPECT_EQ(U::getKeySizeInBits(pair.getPrivateKey()), 512u);
    const Bytes data = text("sign and seal");
    const TRVBuffer signature = U::signData_SHA1WithRSA(pair.getPrivateKey(), view(data), nullptr);
    EXPECT_EQ(signature.getLength(), 64u);
    EXPECT_TRUE(U::verifyData_SHA1WithRSA(pair.getPublicKey(), view(data), signature.get(), nullptr));
    // The key and data are right but the digest is not: a signature made over SHA1 has to give
    // false under MD5, and not an exception.
    EXPECT_FALSE(U::verifyData_MD5WithRSA(pair.getPublicKey(), view(data), signature.get(), nullptr));

    const Bytes untouched = text("untouched");
    // Filled beforehand so that an output left alone can be told from one that was cleared.
    TRVBuffer recovery(view(untouched));
    const TRVBuffer sealed = U::encryptData_RSAPKCS(pair.getPublicKey(), view(data), &recovery, nullptr);
    EXPECT_EQ(bytes(recovery), untouched);
    EXPECT_EQ(sealed.getLength(), 64u);
    // The padding of RSA encryption is random, so the sealed bytes differ from run to run and are
    // checked by decrypting them, not against a fixed value.
    EXPECT_EQ(bytes(U::decryptData_RSAPKCS(pair.getPrivateKey(), sealed.get(), nullptr, nullptr)), data);
}

TEST(ToolboxFamilies, RandomDataHasTheLengthAsked)
{
    // Zero is a valid length and gives an empty buffer rather than an error.
    EXPECT_EQ(U::generateRandomData(0, nullptr, nullptr).getLength(), 0u);
    const Bytes seed = text("seed");
    // The seed is passed by pointer, with null for none, so the view needs a name whose address
    // can be taken.
    const r_buffer_t seedView = view(seed);
    const TRVBuffer a = U::generateRandomData(32, &seedView, nullptr);
    EXPECT_EQ(a.getLength(), 32u);
    // Compares a seeded draw with an unseeded one. Two independent draws of 32 bytes agree with a
    // chance of 1 in 2^256, so a match points to a generator that repeats itself.
    EXPECT_NE(a, U::generateRandomData(32, nullptr, nullptr));
}

}  // namespace
