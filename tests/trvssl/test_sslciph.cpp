// Cipher suites: the configured strings against the allowed lists, the
// connection's lists (the null suite never in them), the choice against a
// peer's list read in whole units, and the suite and kind tables.
#include "sslciph.h"
#include "sslcipher.h"
#include "sslsuiteparams.h"
#include "sslerr.h"
#include "sslstate.h"
#include "vectorfile.h"

#include <gtest/gtest.h>

namespace {

struct CipherState {
    CipherState(uint32_t protocols) : state() { state.enabledProtocols = protocols; }
    ~CipherState() { ssl_DeleteCipher(state.cipher); }
    std::string v3() const
    {
        unsigned int n = 0;
        const unsigned char* list = ssl_GetV3CipherSuite(&state, &n);
        return list != nullptr ? toHex(list, n) : "";
    }
    std::string v3InV2() const
    {
        unsigned int n = 0;
        const unsigned char* list = ssl_GetV3CipherSuiteInV2(&state, &n);
        return list != nullptr ? toHex(list, n) : "";
    }
    std::string v2() const
    {
        unsigned int n = 0;
        const unsigned char* list = ssl_GetV2CipherSuite(&state, &n);
        return list != nullptr ? toHex(list, n) : "";
    }
    SSLState state;
};

const uint32_t V2 = SSL_PROTOCOL_SSLV2, V3 = SSL_PROTOCOL_SSLV3, TLS = SSL_PROTOCOL_TLSV1;

}  // namespace

TEST(SSLCipherSuites, InitFromConfiguredStrings)
{
    struct Case {
        uint32_t protocols;
        const char* v3;
        const char* v2;
        int rc;
        const char* v3List;
        const char* v2List;
    };
    const Case cases[] = {
        // The allowed lists in their order; "00" is valid and never listed.
        {V2 | V3, "", "", 0, "0062006400030006000900020001", "060040040080020080"},
        {TLS, nullptr, nullptr, 0, "0062006400030006000900020001", ""},
        {V3, "0100", nullptr, 0, "0001", ""},
        {V3, "00", nullptr, 0, "", ""},
        {V3, "0903", nullptr, 0, "00090003", ""},
        {V3, "0a", nullptr, SSL_ERR_BAD_V3_CIPHER, "", ""},
        {V3, "6262", nullptr, SSL_ERR_BAD_V3_CIPHER, "", ""},
        {V3, "620", nullptr, SSL_ERR_BAD_V3_CIPHER, "", ""},
        {V3, "07", nullptr, SSL_ERR_BAD_V3_CIPHER, "", ""},
        {V2, nullptr, "24", 0, "", "020080040080"},
        {V2, nullptr, "1", SSL_ERR_BAD_V2_CIPHER, "", ""},
        {V2, nullptr, "66", SSL_ERR_BAD_V2_CIPHER, "", ""},
        // A disabled protocol's string is taken as it is, unchecked.
        {V3, "09", "7", 0, "0009", "0700c0"},
        {V3, "09", "5", SSL_ERR_BAD_V2_CIPHER, "", ""},
        {V2, "0a07", "2", SSL_ERR_BAD_V3_CIPHER, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.v3 ? c.v3 : "(null)") + " / " + (c.v2 ? c.v2 : "(null)"));
        CipherState s(c.protocols);
        EXPECT_EQ(ssl_InitCipherSuites(c.v3, c.v2, &s.state), c.rc);
        EXPECT_EQ(s.state.cipher != nullptr, c.rc == 0);
        EXPECT_EQ(s.v3(), c.v3List);
        EXPECT_EQ(s.v2(), c.v2List);
    }
}

TEST(SSLCipherSuites, ValidationAgainstAnAllowedList)
{
    struct Case {
        const char* allowed;
        const char* given;
        int unit;
        int rc;
    };
    const Case cases[] = {
        {"6264030609020100", "0a", 2, -1}, {"0A", "0a", 2, 0},         {"6264030609020100", "0062", 2, 0},
        {"6264030609020100", "6262", 2, -1}, {"6264030609020100", "620", 2, -1}, {"642", "24", 1, 0},
        {"642", "44", 1, -1},                {"642", "3", 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ssl_ValidateCipherString(c.allowed, c.given, c.unit), c.rc) << c.allowed << " " << c.given;
}

// The lists seen in SSL 2.0 format are the V3 suites behind two zero bytes.
TEST(SSLCipherSuites, V3SuitesInV2Format)
{
    CipherState s(V3);
    ASSERT_EQ(ssl_InitCipherSuites("620309", nullptr, &s.state), 0);
    EXPECT_EQ(s.v3InV2(), "000062000003000009");
}

TEST(SSLCipherSuites, LocalPreferenceDecides)
{
    CipherState s(V2 | V3);
    ASSERT_EQ(ssl_InitCipherSuites("6203", "642", &s.state), 0);
    const Bytes offered = fromHex("00030062");
    EXPECT_EQ(ssl_SelectV3Cipher(&s.state, offered.data(), offered.size()), offered.data() + 2);

    const Bytes v2Format = fromHex("0100800000030000620700c0");
    EXPECT_EQ(ssl_SelectV3CipherFromV2(&s.state, v2Format.data(), v2Format.size()), v2Format.data() + 7);

    const Bytes kinds = fromHex("020080060040");
    EXPECT_EQ(ssl_SelectV2Cipher(&s.state, kinds.data(), kinds.size()), kinds.data() + 3);

    const Bytes none = fromHex("000a");
    EXPECT_EQ(ssl_SelectV3Cipher(&s.state, none.data(), none.size()), nullptr);
    EXPECT_EQ(s.state.cipher->SelectV3Cipher(offered.data(), offered.size(), 4), nullptr);
}

// Peer lists are read in whole units: the odd bytes at the end of a 5-byte
// V3 list and a 7-byte SSL 2.0 list neither match nor get read past (the
// lists lie in blocks of exactly their size, for the address checker).
TEST(SSLCipherSuites, OddPeerListsAreNotReadPastTheirEnd)
{
    CipherState s(V2 | V3);
    ASSERT_EQ(ssl_InitCipherSuites("0600", "642", &s.state), 0);
    const std::unique_ptr<unsigned char[]> v3(new unsigned char[5]{0x00, 0x04, 0x00, 0x03, 0x00});
    EXPECT_EQ(ssl_SelectV3Cipher(&s.state, v3.get(), 5), nullptr);
    const unsigned char suite[2] = {0x00, 0x05};
    EXPECT_EQ(GetIsV3CipherIncluded(suite, v3.get(), 5), 0);
    const unsigned char listed[2] = {0x00, 0x03};
    EXPECT_EQ(GetIsV3CipherIncluded(listed, v3.get(), 5), 1);

    const std::unique_ptr<unsigned char[]> v2(new unsigned char[7]{0x02, 0x00, 0x80, 0x04, 0x00, 0x80, 0x06});
    EXPECT_EQ(ssl_SelectV2Cipher(&s.state, v2.get(), 7), v2.get() + 3);
}

TEST(SSLCipherSuites, StepUpListsOfferStrongSuitesOnly)
{
    CipherState s(V2 | V3);
    ASSERT_EQ(ssl_InitCipherSuites("0309", "642", &s.state), 0);
    ASSERT_EQ(ssl_CreateStepUpCipherSuites(&s.state, "0309"), 0);
    EXPECT_EQ(s.v3(), "000a000500040003" "0009");
    EXPECT_EQ(s.v2(), "");
}

// The suite table as published, one row per suite: bulk cipher, MAC, block
// flag, export class, MAC size, key size, IV size.
TEST(SSLCipherSuites, SuiteParameters)
{
    const std::pair<unsigned char, const char*> rows[] = {
        {0x00, "00000001000000"}, {0x01, "00010001100000"}, {0x02, "00020001140000"}, {0x03, "01010002100500"},
        {0x04, "01010000101000"}, {0x05, "01020000141000"}, {0x06, "02010102100508"}, {0x08, "03020102140508"},
        {0x09, "03020100140808"}, {0x0A, "04020100141808"}, {0x62, "03020103140808"}, {0x64, "01020003140700"},
    };
    for (const auto& [code, expected] : rows) {
        const unsigned char suite[2] = {0x00, code};
        SSLCipherSpec spec = {};
        ASSERT_EQ(SetPendingCipherSpec(suite, &spec), 0) << int(code);
        EXPECT_EQ(toHex(reinterpret_cast<const unsigned char*>(&spec), sizeof spec), expected) << int(code);
    }
    const SSLCipherSpec kept = {9, 9, 9, 9, 9, 9, 9};
    for (const char* refused : {"0007", "0063", "0104"}) {
        SSLCipherSpec spec = kept;
        EXPECT_EQ(SetPendingCipherSpec(fromHex(refused).data(), &spec), SSL_ERR_NO_CIPHERS) << refused;
        EXPECT_EQ(toHex(reinterpret_cast<const unsigned char*>(&spec), sizeof spec), "09090909090909");
    }
}

// SSL 2.0 kinds set bulk cipher, export class, key and IV sizes only.
TEST(SSLCipherSuites, KindParameters)
{
    const std::pair<const char*, const char*> rows[] = {
        {"010080", "01090900091000"}, {"020080", "01090902091000"}, {"030080", "02090900091008"},
        {"040080", "02090902091008"}, {"060040", "03090900090808"}, {"0700c0", "04090900091808"},
    };
    for (const auto& [kind, expected] : rows) {
        SSLCipherSpec spec = {9, 9, 9, 9, 9, 9, 9};
        ASSERT_EQ(SelectV2CipherSpec(fromHex(kind).data(), &spec), 0) << kind;
        EXPECT_EQ(toHex(reinterpret_cast<const unsigned char*>(&spec), sizeof spec), expected) << kind;
    }
    SSLCipherSpec spec = {};
    EXPECT_EQ(SelectV2CipherSpec(fromHex("050080").data(), &spec), SSL_ERR_UNKNOWN);
    EXPECT_EQ(SelectV2CipherSpec(fromHex("010040").data(), &spec), SSL_ERR_UNKNOWN);
}
