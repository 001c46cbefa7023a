// The client against real servers over loopback, its bytes moved one per
// call with a would-block between (tricklesocket.h).
#include "peerfixtures.h"
#include "sslsessionstore.h"

#include <unistd.h>

#include <algorithm>

namespace {

using ssltest::EngineClient;
using ssltest::PeerEnvironment;
using ssltest::PeerIdentities;

PeerIdentities& ids()
{
    return PeerIdentities::get();
}

std::vector<std::string> opensslServer(const std::string& cipher, const trvtest::OpensslKey& key,
                                       std::vector<std::string> more = {})
{
    std::vector<std::string> command = {"openssl", "s_server", "-rev", "-accept", "127.0.0.1:{port}", "-tls1",
                                        "-cipher", cipher + ":@SECLEVEL=0", "-cert", key.certPEM, "-key",
                                        key.keyPEM, "-cert_chain", ids().chainPEM};
    command.insert(command.end(), more.begin(), more.end());
    return command;
}

uint32_t suiteOf(const EngineClient& client)
{
    return client.state->cipherCode[1];
}

// A handshake at the version and suite, then one exchange of data.
void converse(TRVContext* context, int port, uint32_t protocol, const char* suite, const std::string& ask,
              const std::string& answer, const std::string& where)
{
    EngineClient client(context, port, suite, protocol);
    ASSERT_EQ(client.handshake(), 0) << where;
    EXPECT_EQ(suiteOf(client), std::stoul(suite, nullptr, 16)) << where;
    EXPECT_EQ(client.state->versionMinor, protocol == SSL_PROTOCOL_TLSV1 ? 1 : 0) << where;
    ASSERT_EQ(client.write(ask), int(ask.size())) << where;
    const std::string got = answer.size() == ask.size() ? client.read(answer.size()) : client.readAll();
    EXPECT_NE(got.find(answer), std::string::npos) << where << ": " << got;
}

}  // namespace

TEST(SSLPeers, OpensslServer)
{
    PeerEnvironment environment(ids().clientDb, ids().password);
    for (const auto& [suite, cipher] : {std::make_pair("01", "NULL-MD5"), std::make_pair("02", "NULL-SHA")}) {
        trvtest::PeerServer server(opensslServer(cipher, ids().server), ids().file("s_server.log"));
        ASSERT_TRUE(server.listening()) << server.log();
        converse(environment.context(), server.port(), SSL_PROTOCOL_TLSV1, suite, "hello peer\n", "reep olleh\n",
                 suite);
    }
}

TEST(SSLPeers, GnutlsServer)
{
    PeerEnvironment environment(ids().clientDb, ids().password);
    trvtest::PeerServer server({"gnutls-serv", "--echo", "-p", "{port}", "--priority",
                                "NONE:+VERS-TLS1.0:+RSA:+ARCFOUR-128:+3DES-CBC:+NULL:+MD5:+SHA1:+COMP-NULL:+SIGN-ALL:"
                                "%COMPAT",
                                "--x509certfile", ids().serverChainPEM, "--x509keyfile", ids().server.keyPEM},
                               ids().file("gnutls-serv.log"));
    ASSERT_TRUE(server.listening()) << server.log();
    for (const char* suite : {"01", "02", "04", "05", "0A"})
        converse(environment.context(), server.port(), SSL_PROTOCOL_TLSV1, suite, "echo this\n", "echo this\n",
                 suite);
}

TEST(SSLPeers, NssServerAtBothVersions)
{
    PeerEnvironment environment(ids().clientDb, ids().password);
    trvtest::PeerServer server({"selfserv", "-d", ids().nssDb, "-n", "server", "-p", "{port}", "-V", "ssl3:tls1.0",
                                "-c", "cdeinz"},
                               ids().file("selfserv.log"));
    ASSERT_TRUE(server.listening()) << server.log();
    for (uint32_t protocol : {SSL_PROTOCOL_SSLV3, SSL_PROTOCOL_TLSV1})
        for (const char* suite : {"01", "02", "04", "05", "09", "0A"})
            converse(environment.context(), server.port(), protocol, suite, "GET / HTTP/1.0\r\n\r\n", "GET / HTTP/1.0",
                     std::string(suite) + (protocol == SSL_PROTOCOL_TLSV1 ? " TLS" : " SSL 3.0"));
}

// scapy's server keeps a 1024-bit key: the 40-bit export suites come with a
// 512-bit temporary key in a ServerKeyExchange.
TEST(SSLPeers, ScapyServerExportSuites)
{
    PeerEnvironment environment(ids().clientDb, ids().password);
    const std::string script = std::string(TRV_SOURCE_DIR) + "/scripts/interop/scapy_peer.py";
    for (const auto& [version, protocol] : {std::make_pair("tls1", SSL_PROTOCOL_TLSV1),
                                            std::make_pair("ssl3", SSL_PROTOCOL_SSLV3)})
        for (const char* suite : {"03", "06", "08"}) {
            trvtest::PeerServer server({"/usr/bin/python3", script, "server", version, suite, "{port}", ids().dir.path(),
                                        "server"},
                                       ids().file("scapy.log"), 60);
            ASSERT_TRUE(server.listening()) << server.log();
            const std::string where = std::string(version) + " " + suite;
            EngineClient client(environment.context(), server.port(), suite, protocol);
            ASSERT_EQ(client.handshake(), 0) << where << "\n" << server.log();
            EXPECT_TRUE(SSL_Accepted(*client.state, SSL_HT_SERVER_KEY_EXCHANGE)) << where;
            ASSERT_EQ(client.write("export\n"), 7) << where;
            EXPECT_EQ(client.read(7), "export\n") << where;
        }
}

// A second connection to the same server resumes the first one's session.
TEST(SSLPeers, ResumesOverTheTrickle)
{
    PeerEnvironment environment(ids().clientDb, ids().password);
    trvtest::PeerServer server(opensslServer("NULL-SHA", ids().server), ids().file("s_server.log"));
    ASSERT_TRUE(server.listening()) << server.log();
    for (int round = 0; round < 2; ++round) {
        EngineClient client(environment.context(), server.port(), "02", SSL_PROTOCOL_TLSV1);
        ASSERT_EQ(client.handshake(), 0) << round;
        EXPECT_EQ(client.state->sessionStore->newSession, round == 0 ? 1 : 0) << round;
        ASSERT_EQ(client.write("again\n"), 6);
        EXPECT_EQ(client.read(6), "niaga\n") << round;
        EXPECT_GE(client.closeNotify(), 0) << round;
    }
}

// The close's close_notify never waits: on a transport that would block it
// is dropped, not retried, and the connection takes nothing after it.  A
// connection that never finished its handshake sends none.
TEST(SSLPeers, TheClosingAlertGivesWayToAWouldBlock)
{
    PeerEnvironment environment(ids().clientDb, ids().password);
    trvtest::PeerServer server(opensslServer("NULL-SHA", ids().server), ids().file("s_server.log"));
    ASSERT_TRUE(server.listening()) << server.log();
    {
        // Closed before the next connects: the server takes one at a time.
        EngineClient fresh(environment.context(), server.port(), "02", SSL_PROTOCOL_TLSV1);
        SSLV3_SendCloseNotify(fresh.state);
        EXPECT_TRUE(fresh.written().empty());
    }

    EngineClient client(environment.context(), server.port(), "02", SSL_PROTOCOL_TLSV1);
    ASSERT_EQ(client.handshake(), 0);
    ASSERT_EQ(client.write("again\n"), 6);
    EXPECT_EQ(client.read(6), "niaga\n");
    const size_t before = client.written().size();
    SSLV3_SendCloseNotify(client.state);
    EXPECT_LE(client.written().size(), before + 1) << "one call to the transport at most";
    EXPECT_EQ(client.write("late\n"), SSL_ERR_SOCKET_CLOSED);
}

// The client starts a new handshake on the established connection, and
// later answers the server's HelloRequest with one; data flows after each.
TEST(SSLPeers, RenegotiatesOverTheTrickle)
{
    PeerEnvironment environment(ids().clientDb, ids().password);
    std::vector<std::string> command = opensslServer("NULL-SHA", ids().server, {"-legacy_renegotiation", "-client_renegotiation"});
    command.erase(std::find(command.begin(), command.end(), "-rev"));
    trvtest::PeerServer server(command, ids().file("s_server.log"));
    ASSERT_TRUE(server.listening()) << server.log();
    EngineClient client(environment.context(), server.port(), "02", SSL_PROTOCOL_TLSV1);
    ASSERT_EQ(client.handshake(), 0);
    server.send("first\n");
    EXPECT_EQ(client.read(6), "first\n");
    SSLV3_Destroy(client.state, 0);
    ASSERT_GE(SendV3ClientHello(client.state, nullptr, 0), 0);
    EXPECT_EQ(EngineClient::untilDone([&] { return SSL_Receive(client.state, nullptr, 0); }), 0) << server.log();
    server.send("second\n");
    EXPECT_EQ(client.read(7), "second\n");
    server.send("R\n");
    // s_server drops what shares a read with its "R" line: the next line
    // goes once it has started the renegotiation.
    for (int i = 0; i < 400 && server.log().find("SSL_do_handshake") == std::string::npos; ++i)
        usleep(50 * 1000);
    server.send("third\n");
    // The server's data may come before its answer to the new hello, or
    // after the new handshake has completed inside the read.
    EXPECT_EQ(client.read(6), "third\n") << server.log();
    if (client.state->hsState != SSL_HS_ESTABLISHED) {
        EXPECT_EQ(EngineClient::untilDone([&] { return SSL_Receive(client.state, nullptr, 0); }), 0) << server.log();
    }
    EXPECT_EQ(client.state->hsState, SSL_HS_ESTABLISHED);
    server.send("fourth\n");
    EXPECT_EQ(client.read(7), "fourth\n");
    EXPECT_NE(server.log().find("Renegotiat"), std::string::npos) << server.log();
}

// A chain the database does not lead to, and one of a revoked certificate,
// end the handshake with (2, 42) and SSL_ERR_BAD_CERT.
TEST(SSLPeers, RefusesUntrustedAndRevokedChains)
{
    PeerEnvironment environment(ids().clientDb, ids().password);
    for (const trvtest::OpensslKey* key : {&ids().foreign, &ids().revoked}) {
        trvtest::PeerServer server(opensslServer("NULL-SHA", *key), ids().file("s_server.log"));
        ASSERT_TRUE(server.listening()) << server.log();
        EngineClient client(environment.context(), server.port(), "02", SSL_PROTOCOL_TLSV1);
        EXPECT_EQ(client.handshake(), SSL_ERR_BAD_CERT) << key->certPEM;
        const std::vector<unsigned char>& w = client.written();
        ASSERT_GE(w.size(), 7u);
        EXPECT_EQ(std::vector<unsigned char>(w.end() - 7, w.end()),
                  (std::vector<unsigned char>{21, 3, 1, 0, 2, 2, 42}))
            << key->certPEM;
    }
}

TEST(SSLPeers, StepUpUsageIsApproved)
{
    PeerEnvironment environment(ids().clientDb, ids().password);
    for (const trvtest::OpensslKey* key : {&ids().stepUp, &ids().server}) {
        trvtest::PeerServer server(opensslServer("NULL-SHA", *key), ids().file("s_server.log"));
        ASSERT_TRUE(server.listening()) << server.log();
        EngineClient client(environment.context(), server.port(), "02", SSL_PROTOCOL_TLSV1);
        ASSERT_EQ(client.handshake(), 0);
        EXPECT_EQ(client.state->stepUpApproved, key == &ids().stepUp ? 1 : 0);
    }
}
