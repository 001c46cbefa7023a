// The shared algorithm contract run against the software provider's secret-key
// generators, random and password-based.
#include "softwarecontract.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace softwarecontract;
using kc::KRYSecretKeyGenContract;

// Builds the table of secret-key cases that feeds the shared suite. A row joins a name, the
// factory function, a maker and the expected key: its algorithm, its length in bytes (40 bits give
// 5, 128 bits give 16), then 8 for the block ciphers or 0 for RC4, and a flag that is true in the
// password-based rows. Makers without arguments are given as member pointers, the others wrapped
// in lambdas.
std::vector<kc::SecretKeyGenCase> secretKeyCases()
{
    // Static, because the lambdas run after this function has returned, and a lambda without
    // captures can still name static locals.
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

} // namespace
