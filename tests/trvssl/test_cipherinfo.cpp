// The default cipher-spec strings and the bounded copy every cipher-info
// answer goes through before an environment takes it.
#include "sslerr.h"
#include "sslfixtures.h"
#include "trvhandles.h"

#include <cstring>

namespace {

TEST(CipherInfo, TheDefaultAnswers)
{
    const std::pair<int, std::pair<const char*, const char*>> answers[] = {
        {2, {"6264030609020100", "642"}},
        {1, {"0306020100", "42"}},
    };
    for (const auto& [type, specs] : answers) {
        vsl_cipher_info info {};
        info.callerWord = 4;
        EXPECT_EQ(vsl_get_cipher_info(type, &info, nullptr), 0);
        EXPECT_STREQ(info.v3CipherSpecs, specs.first);
        EXPECT_STREQ(info.v2CipherSpecs, specs.second);
        EXPECT_EQ(info.resultWord, 2);
        EXPECT_EQ(info.callerWord, 4) << "not the answer's to change";
    }
    vsl_cipher_info info {};
    EXPECT_EQ(vsl_get_cipher_info(3, &info, nullptr), SSL_ERR_BAD_PARAMETER);
    EXPECT_EQ(vsl_get_cipher_info(2, nullptr, nullptr), SSL_ERR_BAD_PARAMETER);
}

struct Answer {
    size_t v3Length;  // 64: no NUL in the array
    size_t v2Length;  // 32: no NUL in the array
    bool taken;
};

// An answer may hand 63 characters (or none terminated): the environment's
// arrays take 31 and 15, and a longer string is refused, never cut.
TEST(CipherInfo, AnswersAreTakenWholeOrNotAtAll)
{
    const Answer answers[] = {
        {31, 15, true}, {0, 0, true}, {32, 3, false}, {63, 3, false}, {64, 3, false}, {16, 16, false}, {16, 32, false},
    };
    for (const Answer& a : answers) {
        vsl_cipher_info info {};
        std::memset(info.v3CipherSpecs, '6', a.v3Length);
        std::memset(info.v2CipherSpecs, '4', a.v2Length);
        trv_connection_defaults defaults {};
        std::strcpy(defaults.v3CipherSpecs, "0A");
        std::strcpy(defaults.v2CipherSpecs, "1");
        EXPECT_EQ(trv_takeCipherSpecs(defaults, info), a.taken) << a.v3Length << "/" << a.v2Length;
        EXPECT_EQ(std::strlen(defaults.v3CipherSpecs), a.taken ? a.v3Length : 2);
        EXPECT_EQ(std::strlen(defaults.v2CipherSpecs), a.taken ? a.v2Length : 1);
    }
}

}  // namespace
