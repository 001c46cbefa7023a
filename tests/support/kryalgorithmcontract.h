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
// Use: link the test program against trvkrycontract (the checks and the
// suites, compiled once in support/kryalgorithmcontract/) and instantiate
// the suites you need with cases that name your factory, the maker and the
// vectors:
//
//     using namespace trvkry_contract;
//     const TRVKRYAlgorithmFactory* soft() { static MyFactory f; return &f; }
//     INSTANTIATE_TEST_SUITE_P(Soft, KRYDigestContract, ::testing::Values(
//         DigestCase{"SHA1_abc", soft, &TRVKRYAlgorithmFactory::make_SHA1_DigestAlgorithm,
//                    fromText("abc"), fromHex("a9993e36...")}),
//         caseName<DigestCase>);
//
// Makers that take arguments are written as lambdas over the factory; the
// vectors can come from the provider's own vector files.  The check
// functions (checkDigest, checkCipherPair, ...) can also be called on their
// own; they report through non-fatal GoogleTest expectations.
#ifndef KRYALGORITHMCONTRACT_H
#define KRYALGORITHMCONTRACT_H

#include "fixturefile.h"
#include "trvkryalgorithmfactory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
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

// How long a cipher text must be.
struct CipherShape
{
    unsigned blockSize;  // 8 for the CBC ciphers, 0 for a stream cipher
    bool padded;         // PKCS #5 padding added and removed
    unsigned fixedSize;  // nonzero: every cipher text has this size (RSA)
    bool deterministic;  // same plain text, same cipher text
};

struct SecretKeyShape
{
    TRVKRYKey::Algorithm algorithm;
    unsigned keyLength;     // bytes
    unsigned ivLength;      // bytes of generateInitVector(0)
    bool derived;           // password-based: the same key and vector every time
};

void checkDigest(TRVKRYDigestAlgorithm& alg, const Bytes& input, const Bytes* expected);
// Encoders: the vector, the pieces, and decoding back.
void checkCoderPair(TRVKRYEncodeAlgorithm& encoder, TRVKRYDecodeAlgorithm& decoder, const Bytes& raw,
                    const Bytes* encoded);
// Known answer (when given), then round trips over the lengths that matter
// for the cipher's shape.
void checkCipherPair(TRVKRYEncryptionAlgorithm& enc, TRVKRYDecryptionAlgorithm& dec, const CipherShape& shape,
                     const Bytes& plain, const Bytes* cipher);
// Signatures made in one go and in pieces verify in one go and in pieces;
// changed data, changed, cut or empty signatures give false, not an error,
// and leave the verifier working.
void checkSignaturePair(TRVKRYSignatureAlgorithm& signer, TRVKRYVerificationAlgorithm& verifier,
                        const Bytes& data, bool deterministic, const Bytes* expected);
void checkRandom(TRVKRYRandomDataGenAlgorithm& random);
void checkSecretKeyGen(TRVKRYSecretKeyGenAlgorithm& generator, const SecretKeyShape& shape);
void checkKeyPairGen(TRVKRYPublicKeyGenAlgorithm& generator, TRVKRYKey::Algorithm algorithm);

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

} // namespace trvkry_contract

#endif
