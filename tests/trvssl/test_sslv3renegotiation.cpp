// RFC 5746 as the server judges a ClientHello's signals: one table over the
// first handshake and renegotiations of secure and legacy connections.
#include "sslerr.h"
#include "sslstate.h"
#include "sslv3io.h"
#include "sslv3renegotiation.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct SignalCase {
    const char* name;
    bool established;  // a handshake has completed
    bool secure;       // the connection's client signalled in its first hello
    bool scsv;
    bool extension;
    int verifyBytes;   // length of the renegotiated_connection field
    bool rightData;    // the field holds the last client verify data
    int expected;
    bool secureAfter;
};

const SignalCase kCases[] = {
    {"first hello, SCSV", false, false, true, false, 0, false, 0, true},
    {"first hello, empty extension", false, false, false, true, 0, false, 0, true},
    {"first hello, no signal", false, false, false, false, 0, false, 0, false},
    {"first hello, verify data", false, false, false, true, 12, true, SSL_ERR_BAD_PEER, false},
    {"renegotiation, right verify data", true, true, false, true, 12, true, 0, true},
    {"renegotiation, wrong verify data", true, true, false, true, 12, false, SSL_ERR_BAD_PEER, true},
    {"renegotiation, no extension", true, true, false, false, 0, false, SSL_ERR_BAD_PEER, true},
    {"renegotiation, SCSV", true, true, true, true, 12, true, SSL_ERR_BAD_PEER, true},
    {"legacy renegotiation, SCSV", true, false, true, false, 0, false, SSL_ERR_BAD_PEER, false},
    {"legacy renegotiation, extension", true, false, false, true, 0, false, SSL_ERR_BAD_PEER, false},
};

}  // namespace

TEST(SSLRenegotiationSignals, ServerJudgesEachHello)
{
    for (const SignalCase& c : kCases) {
        SSLState* state = SSLV3_Create(-1, SSL_PROTOCOL_TLSV1);
        ASSERT_NE(state, nullptr);
        state->versionMajor = 3;
        state->versionMinor = 1;
        state->secureRenegotiation = c.secure ? 1 : 0;
        const unsigned char verify[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        if (c.established)
            SSL_KeepVerifyData(state, 0, verify, 12);
        unsigned char field[12];
        std::memcpy(field, verify, sizeof field);
        if (!c.rightData)
            field[11] ^= 1;
        SSLHelloExtensions ext;
        ext.renegotiationInfo = c.extension;
        ext.info = field;
        ext.infoLength = static_cast<uint32_t>(c.verifyBytes);
        EXPECT_EQ(SSL_CheckClientSignals(state, c.scsv, ext), c.expected) << c.name;
        EXPECT_EQ(state->secureRenegotiation, c.secureAfter ? 1 : 0) << c.name;
        // A refusal leaves its fatal alert queued: 5-byte header, 2-byte body.
        EXPECT_EQ(state->sendQueueLength, c.expected != 0 ? 7 : 0) << c.name;
        SSLV3_Destroy(state, 1);
    }
}
