// The shared algorithm contract run against the software provider, fed
// with the published vectors of tests/data/krysoftware.
#include "kryalgorithmcontract.h"
#include "softwarekryalgorithmfactory.h"
#include "vectorfile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace kc = trvkry_contract;
using kc::KRYCipherContract;
using kc::KRYCoderContract;
using kc::KRYDigestContract;
using kc::KRYKeyPairGenContract;
using kc::KRYRandomContract;
using kc::KRYSecretKeyGenContract;
using Factory = TRVKRYAlgorithmFactory;
using Key = TRVKRYKey;

const Factory* software()
{
    static const SoftwareKRYAlgorithmFactory factory{TRVKRYAttachInfo::SOFTWARE()};
    return &factory;
}

r_buffer_t view(const Bytes& bytes)
{
    return r_buffer_t(bytes.data(), bytes.size());
}

// The vectors of a file that the contract can take whole (no "repeat").
std::vector<Vector> usable(const std::string& file)
{
    std::vector<Vector> out;
    for (const Vector& v : readVectors(file))
        if (!v.has("repeat"))
            out.push_back(v);
    return out;
}

Bytes message(const Vector& v)
{
    return v.has("text") ? v.bytes("text") : v.bytes("data");
}

std::vector<kc::DigestCase> digestCases()
{
    struct Source {
        const char* file;
        kc::Maker<TRVKRYDigestAlgorithm> make;
    };
    const Source plain[] = {{"md2.vec", &Factory::make_MD2_DigestAlgorithm},
                            {"md5.vec", &Factory::make_MD5_DigestAlgorithm},
                            {"sha1.vec", &Factory::make_SHA1_DigestAlgorithm}};
    std::vector<kc::DigestCase> cases;
    for (const Source& s : plain) {
        int n = 0;
        for (const Vector& v : usable(s.file))
            cases.push_back({std::string(s.file, 3) + "_" + std::to_string(n++), software, s.make, message(v),
                             v.bytes("digest")});
    }
    using KeyedMaker = TRVKRYDigestAlgorithm* (Factory::*)(const r_buffer_t&) const;
    const std::pair<const char*, KeyedMaker> keyed[] = {{"hmac_md2.vec", &Factory::make_MD2_KeyedDigestAlgorithm},
                                                        {"hmac_md5.vec", &Factory::make_MD5_KeyedDigestAlgorithm},
                                                        {"hmac_sha1.vec", &Factory::make_SHA1_KeyedDigestAlgorithm}};
    for (const auto& [file, maker] : keyed) {
        int n = 0;
        for (const Vector& v : usable(file)) {
            Bytes key = v.bytes("key");
            auto make = [maker = maker, key](const Factory& f) { return (f.*maker)(view(key)); };
            cases.push_back({std::string(file, 8) + "_" + std::to_string(n++), software, make, message(v),
                             v.bytes("digest")});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Software, KRYDigestContract, ::testing::ValuesIn(digestCases()),
                         kc::caseName<kc::DigestCase>);

std::vector<kc::CoderCase> base64Cases()
{
    std::vector<kc::CoderCase> cases;
    int n = 0;
    for (const Vector& v : usable("base64.vec"))
        if (v.has("bytes") && v.has("encoded"))
            cases.push_back({"rfc4648_" + std::to_string(n++), software, &Factory::make_BASE64_EncodeAlgorithm,
                             &Factory::make_BASE64_DecodeAlgorithm, v.bytes("bytes"), v.bytes("encoded")});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Software, KRYCoderContract, ::testing::ValuesIn(base64Cases()),
                         kc::caseName<kc::CoderCase>);

Key secret(Key::Algorithm algorithm, const Bytes& bytes)
{
    return Key(Key::TYPE_SECRET, algorithm, Key::FORMAT_CLEAR_BUFFER, view(bytes));
}

using CbcEncryptMaker = TRVKRYEncryptionAlgorithm* (Factory::*)(const Key&, const r_buffer_t&, int) const;
using CbcDecryptMaker = TRVKRYDecryptionAlgorithm* (Factory::*)(const Key&, const r_buffer_t&, int,
                                                                const r_buffer_t*) const;

kc::CipherCase cbcCase(const std::string& name, CbcEncryptMaker enc, CbcDecryptMaker dec, const Key& key,
                       const Bytes& iv, int padding, const Bytes& plain, const Bytes& cipher)
{
    return {name,
            software,
            [=](const Factory& f) { return (f.*enc)(key, view(iv), padding); },
            [=](const Factory& f) { return (f.*dec)(key, view(iv), padding, nullptr); },
            kc::CipherShape{8, padding != 0, 0, true},
            plain,
            cipher};
}

// The padded, the 2-key and 3-key triple DES and the RC2 cases check the
// contract only; des.vec and rc2.vec hold the known answers.
std::vector<kc::CipherCase> cipherCases()
{
    const Vector des = readVectors("des.vec").at(0);
    const Bytes iv = des.bytes("iv");
    const Key desKey = secret(Key::ALGORITHM_DES, des.bytes("key"));
    const Key des2 = secret(Key::ALGORITHM_DES2KEY, fromHex("0123456789abcdeffedcba9876543210"));
    const Key des3 = secret(Key::ALGORITHM_DES3KEY, fromHex("0123456789abcdeffedcba987654321089abcdef01234567"));
    const Key rc2 = secret(Key::ALGORITHM_RC2, fromHex("00112233445566778899aabbccddeeff"));
    const Key rc4 = secret(Key::ALGORITHM_RC4, fromHex("0102030405"));
    const Bytes text = bytesOf("Now is the time for all ");
    std::vector<kc::CipherCase> cases = {
        cbcCase("des_fips81", &Factory::make_DESCBCIV8_EncryptionAlgorithm, &Factory::make_DESCBCIV8_DecryptionAlgorithm,
                desKey, iv, 0, des.bytes("plain"), des.bytes("cipher")),
        cbcCase("des_padded", &Factory::make_DESCBCIV8_EncryptionAlgorithm, &Factory::make_DESCBCIV8_DecryptionAlgorithm,
                desKey, iv, 1, text, Bytes()),
        cbcCase("des2_padded", &Factory::make_DES2KEYEDECBCIV8_EncryptionAlgorithm,
                &Factory::make_DES2KEYEDECBCIV8_DecryptionAlgorithm, des2, iv, 1, text, Bytes()),
        cbcCase("des3_unpadded", &Factory::make_DES3KEYEDECBCIV8_EncryptionAlgorithm,
                &Factory::make_DES3KEYEDECBCIV8_DecryptionAlgorithm, des3, iv, 0, text, Bytes()),
        cbcCase("rc2_padded", &Factory::make_RC2CBCIV8_EncryptionAlgorithm, &Factory::make_RC2CBCIV8_DecryptionAlgorithm,
                rc2, iv, 1, text, Bytes()),
    };
    cases.push_back({"rc4", software, [=](const Factory& f) { return f.make_RC4_EncryptionAlgorithm(rc4); },
                     [=](const Factory& f) { return f.make_RC4_DecryptionAlgorithm(rc4, nullptr); },
                     kc::CipherShape{0, false, 0, true}, Bytes(16, 0), readVectors("rc4.vec").at(0).bytes("stream")});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Software, KRYCipherContract, ::testing::ValuesIn(cipherCases()),
                         kc::caseName<kc::CipherCase>);

const TRVKRYKeyPair& pairOf(Key::Algorithm algorithm)
{
    static const TRVKRYKeyPair rsa = [] {
        std::unique_ptr<TRVKRYPublicKeyGenAlgorithm> gen(software()->make_RSA_PublicKeyGenAlgorithm(1024));
        return gen->generateKeyPair();
    }();
    static const TRVKRYKeyPair dsa = [] {
        std::unique_ptr<TRVKRYPublicKeyGenAlgorithm> gen(software()->make_DSA_PublicKeyGenAlgorithm(1024));
        return gen->generateKeyPair();
    }();
    return algorithm == Key::ALGORITHM_RSA ? rsa : dsa;
}

// RSA encryption pads at random; its cipher texts have the modulus size.
TEST(SoftwareContract, RsaEncryption)
{
    const TRVKRYKeyPair& rsa = pairOf(Key::ALGORITHM_RSA);
    std::unique_ptr<TRVKRYEncryptionAlgorithm> enc(software()->make_RSAPKCS_EncryptionAlgorithm(rsa.getPublicKey()));
    std::unique_ptr<TRVKRYDecryptionAlgorithm> dec(
        software()->make_RSAPKCS_DecryptionAlgorithm(rsa.getPrivateKey(), nullptr));
    ASSERT_NE(enc, nullptr);
    ASSERT_NE(dec, nullptr);
    kc::checkCipherPair(*enc, *dec, kc::CipherShape{0, false, 128, false}, bytesOf("a session key"), nullptr);
}

struct SignatureSource {
    const char* name;
    Key::Algorithm algorithm;
    TRVKRYSignatureAlgorithm* (Factory::*sign)(const Key&) const;
    TRVKRYVerificationAlgorithm* (Factory::*verify)(const Key&) const;
    bool deterministic;
};

class SoftwareSignatureContract : public ::testing::TestWithParam<SignatureSource> {};

TEST_P(SoftwareSignatureContract, SignedInAnyPiecesVerifies)
{
    const SignatureSource& s = GetParam();
    const TRVKRYKeyPair& pair = pairOf(s.algorithm);
    std::unique_ptr<TRVKRYSignatureAlgorithm> signer((software()->*s.sign)(pair.getPrivateKey()));
    std::unique_ptr<TRVKRYVerificationAlgorithm> verifier((software()->*s.verify)(pair.getPublicKey()));
    ASSERT_NE(signer, nullptr);
    ASSERT_NE(verifier, nullptr);
    kc::checkSignaturePair(*signer, *verifier, kc::counting(40), s.deterministic, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Software, SoftwareSignatureContract,
    ::testing::Values(SignatureSource{"md2rsa", Key::ALGORITHM_RSA, &Factory::make_MD2WithRSA_SignatureAlgorithm,
                                      &Factory::make_MD2WithRSA_VerificationAlgorithm, true},
                      SignatureSource{"md5rsa", Key::ALGORITHM_RSA, &Factory::make_MD5WithRSA_SignatureAlgorithm,
                                      &Factory::make_MD5WithRSA_VerificationAlgorithm, true},
                      SignatureSource{"sha1rsa", Key::ALGORITHM_RSA, &Factory::make_SHA1WithRSA_SignatureAlgorithm,
                                      &Factory::make_SHA1WithRSA_VerificationAlgorithm, true},
                      SignatureSource{"sha1dsa", Key::ALGORITHM_DSA, &Factory::make_SHA1WithDSA_SignatureAlgorithm,
                                      &Factory::make_SHA1WithDSA_VerificationAlgorithm, false}),
    [](const ::testing::TestParamInfo<SignatureSource>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Software, KRYRandomContract,
                         ::testing::Values(kc::RandomCase{"unseeded", software,
                                                          [](const Factory& f) {
                                                              return f.make_Default_RandomDataGenAlgorithm(nullptr);
                                                          }},
                                           kc::RandomCase{"seeded", software,
                                                          [](const Factory& f) {
                                                              static const Bytes seed(32, 7);
                                                              static const r_buffer_t s = view(seed);
                                                              return f.make_Default_RandomDataGenAlgorithm(&s);
                                                          }}),
                         kc::caseName<kc::RandomCase>);

std::vector<kc::SecretKeyGenCase> secretKeyCases()
{
    static const Bytes password = bytesOf("password"), salt = fromHex("0102030405060708");
    static const Bytes virtualPassword = fromHex("0070006100730073000000");
    return {
        {"des", software, &Factory::make_DES_SecretKeyGenAlgorithm, {Key::ALGORITHM_DES, 8, 8, false}},
        {"des2", software, &Factory::make_DES2KEY_SecretKeyGenAlgorithm, {Key::ALGORITHM_DES2KEY, 16, 8, false}},
        {"des3", software, &Factory::make_DES3KEY_SecretKeyGenAlgorithm, {Key::ALGORITHM_DES3KEY, 24, 8, false}},
        {"rc2_40", software, [](const Factory& f) { return f.make_RC2_SecretKeyGenAlgorithm(40); },
         {Key::ALGORITHM_RC2, 5, 8, false}},
        {"rc4_128", software, [](const Factory& f) { return f.make_RC4_SecretKeyGenAlgorithm(128); },
         {Key::ALGORITHM_RC4, 16, 0, false}},
        {"pbe_md5", software,
         [](const Factory& f) { return f.make_PBEDESWithMD5_SecretKeyGenAlgorithm(view(password), view(salt), 5); },
         {Key::ALGORITHM_DES, 8, 8, true}},
        {"pfx_des3", software,
         [](const Factory& f) {
             return f.make_PFXDES3KEYWithSHA1_SecretKeyGenAlgorithm(view(virtualPassword), view(salt), 3);
         },
         {Key::ALGORITHM_DES3KEY, 24, 8, true}},
        {"pfx_rc4", software,
         [](const Factory& f) {
             return f.make_PFXRC4WithSHA1_SecretKeyGenAlgorithm(128, view(virtualPassword), view(salt), 3);
         },
         {Key::ALGORITHM_RC4, 16, 0, true}},
    };
}

INSTANTIATE_TEST_SUITE_P(Software, KRYSecretKeyGenContract, ::testing::ValuesIn(secretKeyCases()),
                         kc::caseName<kc::SecretKeyGenCase>);

INSTANTIATE_TEST_SUITE_P(Software, KRYKeyPairGenContract,
                         ::testing::Values(kc::KeyPairGenCase{"rsa512", software,
                                                              [](const Factory& f) {
                                                                  return f.make_RSA_PublicKeyGenAlgorithm(512);
                                                              },
                                                              Key::ALGORITHM_RSA}),
                         kc::caseName<kc::KeyPairGenCase>);

} // namespace
