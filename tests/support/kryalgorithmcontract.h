// What every crypto provider's algorithm objects must do, as one set of
// checks that any provider's tests run against its own factory.
//
//  - The one-shot operation equals Init, Update with the pieces and Final,
//    outputs joined, for many ways of cutting the input (single bytes,
//    empty pieces, uneven pieces).
//  - An Update may return nothing: the output so far only has to be a
//    prefix of the whole output.
//  - Init restarts a computation, and so does the one-shot; an object
//    serves several in a row.
//  - An object's getInstanceName names its own class, not the interface.
//  - Block ciphers pad to whole blocks (PKCS #5) or, unpadded, keep the
//    length; stream ciphers keep the length; decryption undoes encryption.
//  - Verification answers false, without raising, for a wrong signature.
//
// Use: include this header in exactly one source file of a test program
// that links trvcore, and instantiate the suites you need with cases that
// name your factory, the maker and the vectors:
//
//     using namespace trvkry_contract;
//     const TRVKRYAlgorithmFactory* soft() { static MyFactory f; return &f; }
//     INSTANTIATE_TEST_SUITE_P(Soft, KRYDigestContract, ::testing::Values(
//         DigestCase{"SHA1_abc", soft, &TRVKRYAlgorithmFactory::make_SHA1_DigestAlgorithm,
//                    fromText("abc"), fromHex("a9993e36...")}),
//         caseName<DigestCase>);
//
// Makers that take arguments are written as lambdas over the factory; the
// vectors can come from the provider's own vector files.  The check functions (checkDigest, checkCipherPair, ...) can also be called on
// their own; they report through non-fatal GoogleTest expectations.
#ifndef KRYALGORITHMCONTRACT_H
#define KRYALGORITHMCONTRACT_H

#include "fixturefile.h"
#include "trvexception.h"
#include "trvkryalgorithmfactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace trvkry_contract {

using fixture::Bytes;
using fixture::fromHex;
using fixture::toHex;

inline Bytes fromText(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

using FactorySource = std::function<const TRVKRYAlgorithmFactory*()>;
template <class Alg>
using Maker = std::function<Alg*(const TRVKRYAlgorithmFactory&)>;

inline Bytes toBytes(const TRVBuffer& buffer)
{
    return Bytes(buffer.getValue(), buffer.getValue() + buffer.getLength());
}

inline r_buffer_t view(const Bytes& bytes)
{
    return r_buffer_t(bytes.empty() ? nullptr : bytes.data(), bytes.size());
}

inline Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Bytes 0, 1, 2, ... of the given length, a plain text every cipher takes.
inline Bytes counting(size_t length)
{
    Bytes out(length);
    for (size_t i = 0; i < length; ++i)
        out[i] = static_cast<unsigned char>(i * 7 + 1);
    return out;
}

// Ways of cutting n bytes into Update pieces; each list sums to n.
inline std::vector<std::vector<size_t>> pieceSplits(size_t n)
{
    std::vector<std::vector<size_t>> splits;
    splits.push_back({n});
    splits.push_back({0, n, 0});
    for (size_t step : {size_t(1), size_t(3), size_t(7), size_t(8), size_t(9)}) {
        if (step >= n && step != 1)
            continue;
        std::vector<size_t> pieces;
        for (size_t done = 0; done < n; done += step)
            pieces.push_back(std::min(step, n - done));
        splits.push_back(pieces);
    }
    if (n >= 2) {
        splits.push_back({1, n - 1});
        splits.push_back({n - 1, 1});
    }
    return splits;
}

inline std::string describe(const std::vector<size_t>& pieces)
{
    std::string out = "pieces";
    for (size_t size : pieces)
        out += " " + std::to_string(size);
    return out.size() > 80 ? out.substr(0, 77) + "..." : out;
}

// Runs one stage of a check; an exception the provider raises becomes a
// failure that names it, and the check goes on with its next stage.
template <class Stage>
void guarded(const std::string& stage, Stage run)
{
    try {
        run();
    } catch (const TRVException& e) {
        ADD_FAILURE() << stage << ": raised " << e.getInstanceName() << " " << e.getError() << " "
                      << e.getMessage();
    } catch (const std::exception& e) {
        ADD_FAILURE() << stage << ": raised " << e.what();
    }
}

// The four interfaces whose Update returns output, in one shape.
struct EncryptSteps
{
    using Alg = TRVKRYEncryptionAlgorithm;
    static TRVBuffer oneShot(Alg& a, const r_buffer_t& d) { return a.encryptData(d); }
    static void init(Alg& a) { a.encryptDataInit(); }
    static TRVBuffer update(Alg& a, const r_buffer_t& d) { return a.encryptDataUpdate(d); }
    static TRVBuffer final(Alg& a) { return a.encryptDataFinal(); }
};

struct DecryptSteps
{
    using Alg = TRVKRYDecryptionAlgorithm;
    static TRVBuffer oneShot(Alg& a, const r_buffer_t& d) { return a.decryptData(d); }
    static void init(Alg& a) { a.decryptDataInit(); }
    static TRVBuffer update(Alg& a, const r_buffer_t& d) { return a.decryptDataUpdate(d); }
    static TRVBuffer final(Alg& a) { return a.decryptDataFinal(); }
};

struct EncodeSteps
{
    using Alg = TRVKRYEncodeAlgorithm;
    static TRVBuffer oneShot(Alg& a, const r_buffer_t& d) { return a.encodeData(d); }
    static void init(Alg& a) { a.encodeDataInit(); }
    static TRVBuffer update(Alg& a, const r_buffer_t& d) { return a.encodeDataUpdate(d); }
    static TRVBuffer final(Alg& a) { return a.encodeDataFinal(); }
};

struct DecodeSteps
{
    using Alg = TRVKRYDecodeAlgorithm;
    static TRVBuffer oneShot(Alg& a, const r_buffer_t& d) { return a.decodeData(d); }
    static void init(Alg& a) { a.decodeDataInit(); }
    static TRVBuffer update(Alg& a, const r_buffer_t& d) { return a.decodeDataUpdate(d); }
    static TRVBuffer final(Alg& a) { return a.decodeDataFinal(); }
};

// Digest and signature: Update returns nothing, Final the result.
struct DigestSteps
{
    using Alg = TRVKRYDigestAlgorithm;
    static TRVBuffer oneShot(Alg& a, const r_buffer_t& d) { return a.digestData(d); }
    static void init(Alg& a) { a.digestDataInit(); }
    static TRVBuffer update(Alg& a, const r_buffer_t& d)
    {
        a.digestDataUpdate(d);
        return TRVBuffer();
    }
    static TRVBuffer final(Alg& a) { return a.digestDataFinal(); }
};

struct SignSteps
{
    using Alg = TRVKRYSignatureAlgorithm;
    static TRVBuffer oneShot(Alg& a, const r_buffer_t& d) { return a.signData(d); }
    static void init(Alg& a) { a.signDataInit(); }
    static TRVBuffer update(Alg& a, const r_buffer_t& d)
    {
        a.signDataUpdate(d);
        return TRVBuffer();
    }
    static TRVBuffer final(Alg& a) { return a.signDataFinal(); }
};

// Init, one Update per piece and Final; every Update's output so far must
// be a prefix of `whole` (pass null to skip that check).
template <class Steps>
Bytes runPieces(typename Steps::Alg& alg, const Bytes& input, const std::vector<size_t>& pieces,
                const Bytes* whole)
{
    Steps::init(alg);
    Bytes out;
    size_t offset = 0;
    for (size_t size : pieces) {
        Bytes piece(input.begin() + offset, input.begin() + offset + size);
        offset += size;
        out = concat(out, toBytes(Steps::update(alg, view(piece))));
        if (whole != nullptr) {
            EXPECT_LE(out.size(), whole->size()) << describe(pieces) << ": update gave more than the whole";
            EXPECT_TRUE(out.size() <= whole->size() && std::equal(out.begin(), out.end(), whole->begin()))
                << describe(pieces) << ": output so far " << toHex(out) << " is not a prefix of "
                << toHex(*whole);
        }
    }
    return concat(out, toBytes(Steps::final(alg)));
}

// One-shot against the vector, every way of cutting the input, a restart
// in the middle of a computation, and reuse after Final.
template <class Steps>
Bytes checkStepsMatchOneShot(typename Steps::Alg& alg, const Bytes& input, const Bytes* expected)
{
    Bytes whole = toBytes(Steps::oneShot(alg, view(input)));
    if (expected != nullptr) {
        EXPECT_EQ(toHex(whole), toHex(*expected)) << "one-shot result";
    }
    for (const auto& pieces : pieceSplits(input.size())) {
        EXPECT_EQ(toHex(runPieces<Steps>(alg, input, pieces, &whole)), toHex(whole)) << describe(pieces);
    }

    // The noise is a piece of the input itself, which every coder accepts.
    Steps::init(alg);
    Bytes noise(input.begin(), input.begin() + std::min<size_t>(5, input.size()));
    Steps::update(alg, view(noise));
    EXPECT_EQ(toHex(runPieces<Steps>(alg, input, {input.size()}, nullptr)), toHex(whole))
        << "Init must restart a computation under way";
    // The one-shot is Init, Update and Final: it, too, drops what was fed.
    Steps::init(alg);
    Steps::update(alg, view(noise));
    EXPECT_EQ(toHex(toBytes(Steps::oneShot(alg, view(input)))), toHex(whole))
        << "the one-shot must give the same result again, also over a computation under way";
    return whole;
}

template <class Alg>
void checkIdentity(const Alg& alg, const char* interfaceName)
{
    EXPECT_TRUE(alg.isKindOf(interfaceName));
    EXPECT_TRUE(alg.isKindOf("TRVKRYAlgorithm"));
    EXPECT_FALSE(alg.isKindOf("TRVKRYAlgorithmFactory"));
    EXPECT_FALSE(alg.getInstanceName() == TRVString(interfaceName))
        << "a provider's object names its own class, not " << interfaceName;
}

inline void checkDigest(TRVKRYDigestAlgorithm& alg, const Bytes& input, const Bytes* expected)
{
    checkIdentity(alg, "TRVKRYDigestAlgorithm");
    EXPECT_FALSE(alg.isKindOf("TRVKRYSignatureAlgorithm"));
    guarded("digest", [&] {
        Bytes digest = checkStepsMatchOneShot<DigestSteps>(alg, input, expected);
        EXPECT_FALSE(digest.empty());
        EXPECT_NE(toHex(toBytes(alg.digestData(view(concat(input, {0}))))), toHex(digest))
            << "one more byte must change the digest";
    });
}

// Encoders: the vector, the pieces, and decoding back.
inline void checkCoderPair(TRVKRYEncodeAlgorithm& encoder, TRVKRYDecodeAlgorithm& decoder, const Bytes& raw,
                           const Bytes* encoded)
{
    checkIdentity(encoder, "TRVKRYEncodeAlgorithm");
    checkIdentity(decoder, "TRVKRYDecodeAlgorithm");
    guarded("encoding and decoding", [&] {
        Bytes text = checkStepsMatchOneShot<EncodeSteps>(encoder, raw, encoded);
        checkStepsMatchOneShot<DecodeSteps>(decoder, text, &raw);
    });
}

// How long a cipher text must be.
struct CipherShape
{
    unsigned blockSize;  // 8 for the CBC ciphers, 0 for a stream cipher
    bool padded;         // PKCS #5 padding added and removed
    unsigned fixedSize;  // nonzero: every cipher text has this size (RSA)
    bool deterministic;  // same plain text, same cipher text
};

inline size_t expectedCipherLength(const CipherShape& shape, size_t plainLength)
{
    if (shape.fixedSize != 0)
        return shape.fixedSize;
    if (shape.blockSize != 0 && shape.padded)
        return (plainLength / shape.blockSize + 1) * shape.blockSize;
    return plainLength;
}

// Lengths the plain texts of a cipher's checks take.
inline std::vector<size_t> plainLengths(const CipherShape& shape)
{
    if (shape.fixedSize != 0)
        return {0, 1, 16};
    if (shape.blockSize == 0)
        return {0, 1, 5, 8, 33};
    std::vector<size_t> lengths;
    size_t b = shape.blockSize;
    if (shape.padded)
        for (size_t n = 0; n <= 2 * b + 1; ++n)
            lengths.push_back(n);
    else
        lengths = {0, b, 2 * b, 5 * b};
    return lengths;
}

inline void checkCipherRoundTrip(TRVKRYEncryptionAlgorithm& enc, TRVKRYDecryptionAlgorithm& dec,
                                 const CipherShape& shape, const Bytes& plain)
{
    SCOPED_TRACE("plain text of " + std::to_string(plain.size()) + " bytes");
    Bytes cipher = shape.deterministic ? checkStepsMatchOneShot<EncryptSteps>(enc, plain, nullptr)
                                       : toBytes(enc.encryptData(view(plain)));
    EXPECT_EQ(cipher.size(), expectedCipherLength(shape, plain.size())) << "cipher text length";
    if (!shape.deterministic) {
        for (const auto& pieces : pieceSplits(plain.size())) {
            Bytes pieceCipher = runPieces<EncryptSteps>(enc, plain, pieces, nullptr);
            EXPECT_EQ(toHex(toBytes(dec.decryptData(view(pieceCipher)))), toHex(plain)) << describe(pieces);
        }
    }
    checkStepsMatchOneShot<DecryptSteps>(dec, cipher, &plain);
}

// Known answer (when given), then round trips over the lengths that matter
// for the cipher's shape.
inline void checkCipherPair(TRVKRYEncryptionAlgorithm& enc, TRVKRYDecryptionAlgorithm& dec,
                            const CipherShape& shape, const Bytes& plain, const Bytes* cipher)
{
    checkIdentity(enc, "TRVKRYEncryptionAlgorithm");
    checkIdentity(dec, "TRVKRYDecryptionAlgorithm");
    EXPECT_EQ(enc.getKeyRecoveryBlock(), nullptr);
    if (cipher != nullptr) {
        guarded("known answer", [&] {
            EXPECT_EQ(toHex(toBytes(enc.encryptData(view(plain)))), toHex(*cipher)) << "known answer";
            checkStepsMatchOneShot<DecryptSteps>(dec, *cipher, &plain);
        });
    }
    guarded("round trip of the case's plain text", [&] { checkCipherRoundTrip(enc, dec, shape, plain); });
    for (size_t length : plainLengths(shape)) {
        guarded("round trip of " + std::to_string(length) + " bytes",
                [&] { checkCipherRoundTrip(enc, dec, shape, counting(length)); });
    }
}

inline Bytes flipped(Bytes bytes, size_t at)
{
    if (!bytes.empty())
        bytes[at % bytes.size()] ^= 0x01;
    return bytes;
}

inline bool verifyPieces(TRVKRYVerificationAlgorithm& verifier, const Bytes& data, const std::vector<size_t>& pieces,
                         const Bytes& signature)
{
    verifier.verifyDataInit();
    size_t offset = 0;
    for (size_t size : pieces) {
        Bytes piece(data.begin() + offset, data.begin() + offset + size);
        offset += size;
        verifier.verifyDataUpdate(view(piece));
    }
    return verifier.verifyDataFinal(view(signature));
}

// Signatures made in one go and in pieces verify in one go and in pieces;
// changed data, changed, cut or empty signatures give false, not an error,
// and leave the verifier working.
inline void checkSignaturePair(TRVKRYSignatureAlgorithm& signer, TRVKRYVerificationAlgorithm& verifier,
                               const Bytes& data, bool deterministic, const Bytes* expected)
{
    checkIdentity(signer, "TRVKRYSignatureAlgorithm");
    checkIdentity(verifier, "TRVKRYVerificationAlgorithm");
    guarded("signing and verifying", [&] {
        Bytes signature = deterministic ? checkStepsMatchOneShot<SignSteps>(signer, data, expected)
                                        : toBytes(signer.signData(view(data)));
        EXPECT_TRUE(verifier.verifyData(view(data), view(signature)));
        for (const auto& pieces : pieceSplits(data.size())) {
            EXPECT_TRUE(verifyPieces(verifier, data, pieces, signature)) << describe(pieces);
            Bytes pieceSignature = runPieces<SignSteps>(signer, data, pieces, nullptr);
            EXPECT_TRUE(verifier.verifyData(view(data), view(pieceSignature))) << describe(pieces) << " signed";
        }
        Bytes cut(signature.begin(), signature.end() - (signature.empty() ? 0 : 1));
        for (const Bytes& wrong : {flipped(signature, 0), flipped(signature, signature.size() / 2), cut, Bytes()}) {
            bool verdict = false;
            EXPECT_NO_THROW(verdict = verifier.verifyData(view(data), view(wrong))) << toHex(wrong);
            EXPECT_FALSE(verdict) << "wrong signature " << toHex(wrong);
        }
        EXPECT_FALSE(verifier.verifyData(view(concat(data, {0})), view(signature))) << "changed data";
        EXPECT_TRUE(verifier.verifyData(view(data), view(signature))) << "after the failures";
    });
}

inline void checkRandom(TRVKRYRandomDataGenAlgorithm& random)
{
    checkIdentity(random, "TRVKRYRandomDataGenAlgorithm");
    EXPECT_EQ(random.generateRandomData(0).getLength(), 0u);
    for (unsigned length : {1u, 8u, 100u}) {
        EXPECT_EQ(random.generateRandomData(length).getLength(), length);
    }
    Bytes seed = counting(32);
    random.updateSeed(view(seed));
    EXPECT_NE(toHex(toBytes(random.generateRandomData(32))), toHex(toBytes(random.generateRandomData(32))));
}

struct SecretKeyShape
{
    TRVKRYKey::Algorithm algorithm;
    unsigned keyLength;     // bytes
    unsigned ivLength;      // bytes of generateInitVector(0)
    bool derived;           // password-based: the same key and vector every time
};

inline void checkSecretKeyGen(TRVKRYSecretKeyGenAlgorithm& generator, const SecretKeyShape& shape)
{
    checkIdentity(generator, "TRVKRYSecretKeyGenAlgorithm");
    TRVKRYKey key = generator.generateKey();
    EXPECT_EQ(key.getType(), TRVKRYKey::TYPE_SECRET);
    EXPECT_EQ(key.getFormat(), TRVKRYKey::FORMAT_CLEAR_BUFFER);
    EXPECT_EQ(key.getAlgorithm(), shape.algorithm);
    EXPECT_EQ(key.getKeyBlob().getLength(), shape.keyLength);
    TRVBuffer iv = generator.generateInitVector(0);
    EXPECT_EQ(iv.getLength(), shape.ivLength);
    Bytes again = toBytes(generator.generateKey().getKeyBlob());
    if (shape.derived) {
        EXPECT_EQ(toHex(again), toHex(toBytes(key.getKeyBlob()))) << "derived keys repeat";
        EXPECT_EQ(toHex(toBytes(generator.generateInitVector(0))), toHex(toBytes(iv))) << "derived vectors repeat";
    } else {
        EXPECT_NE(toHex(again), toHex(toBytes(key.getKeyBlob()))) << "fresh keys differ";
        EXPECT_EQ(generator.generateInitVector(16).getLength(), 16u);
    }
}

inline void checkKeyPairGen(TRVKRYPublicKeyGenAlgorithm& generator, TRVKRYKey::Algorithm algorithm)
{
    checkIdentity(generator, "TRVKRYPublicKeyGenAlgorithm");
    TRVKRYKeyPair pair = generator.generateKeyPair();
    const TRVKRYKey& pub = pair.getPublicKey();
    const TRVKRYKey& priv = pair.getPrivateKey();
    EXPECT_EQ(pub.getType(), TRVKRYKey::TYPE_PUBLIC);
    EXPECT_EQ(pub.getFormat(), TRVKRYKey::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER);
    EXPECT_EQ(priv.getType(), TRVKRYKey::TYPE_PRIVATE);
    EXPECT_EQ(priv.getFormat(), TRVKRYKey::FORMAT_ASNPRIVATEKEYINFO_DER);
    EXPECT_EQ(pub.getAlgorithm(), algorithm);
    EXPECT_EQ(priv.getAlgorithm(), algorithm);
    EXPECT_NE(pub.getKeyBlob().getLength(), 0u);
    EXPECT_NE(priv.getKeyBlob().getLength(), 0u);
}

// Cases of the parameterised suites.  `name` must be a valid test name
// (letters, digits, underscores).

struct DigestCase
{
    std::string name;
    FactorySource factory;
    Maker<TRVKRYDigestAlgorithm> make;
    Bytes input;
    Bytes expected;   // empty: only the contract is checked
};

struct CoderCase
{
    std::string name;
    FactorySource factory;
    Maker<TRVKRYEncodeAlgorithm> makeEncoder;
    Maker<TRVKRYDecodeAlgorithm> makeDecoder;
    Bytes raw;
    Bytes encoded;    // empty: only the contract is checked
};

struct CipherCase
{
    std::string name;
    FactorySource factory;
    Maker<TRVKRYEncryptionAlgorithm> makeEncryption;
    Maker<TRVKRYDecryptionAlgorithm> makeDecryption;
    CipherShape shape;
    Bytes plain;
    Bytes cipher;     // empty: no known answer
};

struct SignatureCase
{
    std::string name;
    FactorySource factory;
    Maker<TRVKRYSignatureAlgorithm> makeSigner;
    Maker<TRVKRYVerificationAlgorithm> makeVerifier;
    bool deterministic;
    Bytes data;
    Bytes signature;  // empty: no known answer
};

struct RandomCase
{
    std::string name;
    FactorySource factory;
    Maker<TRVKRYRandomDataGenAlgorithm> make;
};

struct SecretKeyGenCase
{
    std::string name;
    FactorySource factory;
    Maker<TRVKRYSecretKeyGenAlgorithm> make;
    SecretKeyShape shape;
};

struct KeyPairGenCase
{
    std::string name;
    FactorySource factory;
    Maker<TRVKRYPublicKeyGenAlgorithm> make;
    TRVKRYKey::Algorithm algorithm;
};

template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

inline void PrintTo(const DigestCase& c, std::ostream* os) { *os << c.name; }
inline void PrintTo(const CoderCase& c, std::ostream* os) { *os << c.name; }
inline void PrintTo(const CipherCase& c, std::ostream* os) { *os << c.name; }
inline void PrintTo(const SignatureCase& c, std::ostream* os) { *os << c.name; }
inline void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.name; }
inline void PrintTo(const SecretKeyGenCase& c, std::ostream* os) { *os << c.name; }
inline void PrintTo(const KeyPairGenCase& c, std::ostream* os) { *os << c.name; }

inline const Bytes* knownOrNull(const Bytes& bytes)
{
    return bytes.empty() ? nullptr : &bytes;
}

template <class Alg>
std::unique_ptr<Alg> make(const FactorySource& factory, const Maker<Alg>& maker)
{
    const TRVKRYAlgorithmFactory* f = factory();
    return std::unique_ptr<Alg>(f == nullptr ? nullptr : maker(*f));
}

class KRYDigestContract : public ::testing::TestWithParam<DigestCase> {};
class KRYCoderContract : public ::testing::TestWithParam<CoderCase> {};
class KRYCipherContract : public ::testing::TestWithParam<CipherCase> {};
class KRYSignatureContract : public ::testing::TestWithParam<SignatureCase> {};
class KRYRandomContract : public ::testing::TestWithParam<RandomCase> {};
class KRYSecretKeyGenContract : public ::testing::TestWithParam<SecretKeyGenCase> {};
class KRYKeyPairGenContract : public ::testing::TestWithParam<KeyPairGenCase> {};

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KRYDigestContract);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KRYCoderContract);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KRYCipherContract);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KRYSignatureContract);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KRYRandomContract);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KRYSecretKeyGenContract);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KRYKeyPairGenContract);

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

#endif
