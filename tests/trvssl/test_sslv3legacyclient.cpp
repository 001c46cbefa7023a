// The server against a client that signals nothing of RFC 5746 (openssl's
// always does), written out byte by byte over loopback: a legacy
// connection completes and carries data but is not renegotiated, and
// hellos and client authentication out of order each draw their alert.
#include "scriptedclient.h"
#include "serverfixtures.h"

#include <chrono>
#include <functional>
#include <thread>

namespace {

using ssltest::ScriptedClient;
using ssltest::ScriptedRecord;

ssltest::PeerIdentities& ids()
{
    return ssltest::PeerIdentities::get();
}

// The server's log, once it holds text (at most five seconds).
std::string logOnceItHolds(const trvtest::PeerServer& server, const std::string& text)
{
    for (int i = 0; i < 50 && server.log().find(text) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return server.log();
}

// A full handshake, data echoed, then a hello on the established connection.
ScriptedRecord renegotiate(ScriptedClient& c)
{
    EXPECT_TRUE(c.start(c.hello()));
    EXPECT_TRUE(c.finish()) << "the server's Finished";
    c.send(ScriptedClient::kData, {'p', 'i', 'n', 'g'});
    const ScriptedRecord echo = c.read();
    EXPECT_EQ(echo.type, ScriptedClient::kData);
    EXPECT_EQ(echo.body, (Bytes{'p', 'i', 'n', 'g'}));
    c.sendHandshake(c.hello());
    return c.read();
}

// After a warning the connection goes on under its old keys.
ScriptedRecord renegotiateThenWrite(ScriptedClient& c)
{
    const ScriptedRecord refusal = renegotiate(c);
    c.send(ScriptedClient::kData, {'o', 'n'});
    const ScriptedRecord echo = c.read();
    EXPECT_EQ(echo.type, ScriptedClient::kData);
    EXPECT_EQ(echo.body, (Bytes{'o', 'n'}));
    return refusal;
}

// The server's flight with its CertificateRequest, then the client's
// answers in order: 'C' a Certificate, '4' warning no_certificate.
std::function<ScriptedRecord(ScriptedClient&)> authenticate(std::string answers)
{
    return [answers](ScriptedClient& c) {
        EXPECT_TRUE(c.start(c.hello()));
        EXPECT_TRUE(c.certificateRequested);
        for (const char answer : answers) {
            if (answer == 'C')
                c.sendHandshake(ScriptedClient::certificate(ids().server.certificate));
            else
                c.send(ScriptedClient::kAlert, {1, 41});
        }
        return c.read();
    };
}

std::function<ScriptedRecord(ScriptedClient&)> helloOnly(Bytes sessionId, Bytes suites)
{
    return [sessionId, suites](ScriptedClient& c) {
        EXPECT_FALSE(c.start(c.hello(sessionId, suites)));
        return c.read();
    };
}

}  // namespace

TEST(SSLServerLegacyClient, EachRowDrawsItsAnswer)
{
    struct Case {
        const char* name;
        int minor;
        std::vector<std::string> options;
        std::function<ScriptedRecord(ScriptedClient&)> script;
        Bytes alert;              // level, description
        const char* serverCall;   // the call the server reports failing, if it ends
        const char* serverError;
    };
    const Case cases[] = {
        {"TLS 1.0 renegotiation", 1, {}, renegotiateThenWrite, {1, 100}, nullptr, nullptr},
        {"SSL 3.0 renegotiation", 0, {}, renegotiate, {2, 40}, "trv_secure_soc_read", "TRV_ERROR_IO"},
        {"Certificate, then warning 41", 0, {"-verify"}, authenticate("C4"), {2, 10}, "trv_secure_soc_init", "TRV_ERROR_BAD_MESSAGE"},
        {"warning 41, then Certificate", 0, {"-verify"}, authenticate("4C"), {2, 10}, "trv_secure_soc_init", "TRV_ERROR_BAD_MESSAGE"},
        {"warning 41 twice", 0, {"-verify"}, authenticate("44"), {2, 10}, "trv_secure_soc_init", "TRV_ERROR_BAD_MESSAGE"},
        {"33-byte session ID", 1, {}, helloOnly(Bytes(33, 7), {0, 2}), {2, 40}, "trv_secure_soc_init", "TRV_ERROR_BAD_PEER"},
        {"odd suite list", 1, {}, helloOnly({}, {0, 2, 0}), {2, 40}, "trv_secure_soc_init", "TRV_ERROR_BAD_PEER"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> options = {"-echo"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        trvtest::PeerServer server(ssltest::exampleServer(options), ids().file("server-legacy.log"));
        ASSERT_TRUE(server.listening()) << server.log();
        ScriptedClient client(server.port(), c.minor);
        const ScriptedRecord answer = c.script(client);
        EXPECT_EQ(answer.type, ScriptedClient::kAlert) << c.name << server.log();
        EXPECT_EQ(answer.body, c.alert) << c.name << server.log();
        if (c.serverCall != nullptr) {
            const std::string log = logOnceItHolds(server, c.serverError);
            EXPECT_NE(log.find(std::string(c.serverCall) + ": "), std::string::npos) << c.name << log;
            EXPECT_NE(log.find(c.serverError), std::string::npos) << c.name << log;
        }
    }
}
