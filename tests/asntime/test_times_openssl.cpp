// Our reading of every time text of times.vec against libcrypto's: a text
// libcrypto takes as a valid time names the same instant for us when it has
// our form, and every text whose fields we refuse as naming no instant
// libcrypto refuses too.  (The forms differ in places: libcrypto refuses a
// comma before the fraction or a GeneralizedTime without zone, and takes
// texts longer than our 19 characters, so its refusals alone prove nothing.)
#include "asn_wexotime.h"

#include <gtest/gtest.h>
#include <openssl/asn1.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

struct Verdicts {
    bool ossl_valid = false;
    long ossl_seconds = 0;
    int ours = -1;
    long our_seconds = 0;
};

Verdicts judge(char type, const std::string& text)
{
    std::string der(1, static_cast<char>(type == 'U' ? 23 : 24));
    der += static_cast<char>(text.size());
    der += text;
    Verdicts v;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<ASN1_TIME, decltype(&ASN1_TIME_free)> t(
        d2i_ASN1_TIME(nullptr, &p, static_cast<long>(der.size())), ASN1_TIME_free);
    struct tm broken = {};
    if (t && ASN1_TIME_check(t.get()) == 1 && ASN1_TIME_to_tm(t.get(), &broken) == 1) {
        v.ossl_valid = true;
        v.ossl_seconds = static_cast<long>(timegm(&broken));
    }
    WexoTime ours;
    r_buffer_t in(reinterpret_cast<const unsigned char*>(der.data()), der.size());
    v.ours = ours.read(in);
    if (v.ours == 0)
        v.ours = ours.get_value(v.our_seconds);
    return v;
}

TEST(TimesAgainstOpenSSL, SameInstantOrBothRefuse)
{
    std::ifstream file(TRV_TEST_DATA_DIR "/asntime/times.vec");
    std::string line;
    int same = 0, both_refuse = 0;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string type, text;
        if (!(in >> type >> text) || type[0] == '#')
            continue;
        SCOPED_TRACE(type + " " + text);
        const Verdicts v = judge(type[0], text);
        if (v.ossl_valid && v.ours != ASN_INVALID_ENCODING) {
            EXPECT_EQ(v.ours, 0);
            EXPECT_EQ(v.our_seconds, v.ossl_seconds);
            same += v.ours == 0;
        }
        if (v.ours == ASN_INVALID_VALUE) {
            EXPECT_FALSE(v.ossl_valid);
            ++both_refuse;
        }
    }
    EXPECT_GE(same, 20);
    EXPECT_GE(both_refuse, 15);
}

}  // namespace
