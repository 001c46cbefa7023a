// The shared algorithm contract run against the software provider's
// symmetric ciphers.
#include "softwarecontract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace softwarecontract;
using kc::KRYCipherContract;

using CbcEncryptMaker = TRVKRYEncryptionAlgorithm* (Factory::*)(const Key&, const r_buffer_t&, int) const;
using CbcDecryptMaker = TRVKRYDecryptionAlgorithm* (Factory::*)(const Key&, const r_buffer_t&, int,
                                                                const r_buffer_t*) const;

// Wraps a pair of CBC makers, which need a key, IV and padding, into makers that take just the
// factory.
kc::CipherCase cbcCase(const std::string& name, CbcEncryptMaker enc, CbcDecryptMaker dec, const Key& key,
                       const Bytes& iv, int padding, const Bytes& plain, const Bytes& cipher)
{
    // The lambdas run after the caller's locals are gone, so they capture copies of the key and
    // IV. view(iv) is called inside them, so that it points at the lambda's own copy and not at
    // the parameter.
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
    // Only the first vector is used; at(0) throws if the file yields none, where an index would be
    // undefined.
    const Vector des = readVectors("des.vec").at(0);
    const Bytes iv = des.bytes("iv");
    const Key desKey = secret(Key::ALGORITHM_DES, des.bytes("key"));
    const Key des2 = secret(Key::ALGORITHM_DES2KEY, fromHex("0123456789abcdeffedcba9876543210"));
    // 24 bytes, three DES keys of 8. The first 16 are those of the two-key case above.
    const Key des3 = secret(Key::ALGORITHM_DES3KEY, fromHex("0123456789abcdeffedcba987654321089abcdef01234567"));
    const Key rc2 = secret(Key::ALGORITHM_RC2, fromHex("00112233445566778899aabbccddeeff"));
    const Key rc4 = secret(Key::ALGORITHM_RC4, fromHex("0102030405"));
    // Exactly 24 characters, three blocks of 8. The unpadded triple DES case needs whole blocks,
    // so a replacement text must keep a multiple of 8.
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
    // RC4 takes no IV or padding, so cbcCase does not fit. It XORs the key stream onto the text,
    // and with 16 zero bytes as plain text the cipher text is the key stream itself. That is why
    // the vector's stream can serve as the expected answer; it has to be 16 bytes long as well.
    cases.push_back({"rc4", software, [=](const Factory& f) { return f.make_RC4_EncryptionAlgorithm(rc4); },
                     [=](const Factory& f) { return f.make_RC4_DecryptionAlgorithm(rc4, nullptr); },
                     kc::CipherShape{0, false, 0, true}, Bytes(16, 0), readVectors("rc4.vec").at(0).bytes("stream")});
    return cases;
}

// The generator runs when gtest registers the suite, before any test body, so the vector files are
// read at that point.
INSTANTIATE_TEST_SUITE_P(Software, KRYCipherContract, ::testing::ValuesIn(cipherCases()),
                         kc::caseName<kc::CipherCase>);

} // namespace
