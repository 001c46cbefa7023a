// The server against real clients over loopback: openssl s_client, and this
// engine's own client seeing its bytes one at a time.
#include "flightrelay.h"
#include "serverfixtures.h"
#include "sslsessionstore.h"
#include "sslv3table.h"

namespace {

using ssltest::EngineClient;
using ssltest::PeerEnvironment;
using ssltest::exampleServer;

ssltest::PeerIdentities& ids()
{
    return ssltest::PeerIdentities::get();
}

std::vector<std::string> sClient(int port, std::vector<std::string> more = {})
{
    std::vector<std::string> command = {"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port),
                                        "-tls1", "-cipher", "NULL-SHA:@SECLEVEL=0", "-CAfile",
                                        ids().ca.root.certPEM};
    command.insert(command.end(), more.begin(), more.end());
    return command;
}

}  // namespace

TEST(SSLServer, OpensslClientEchoesWithSecureRenegotiation)
{
    trvtest::PeerServer server(exampleServer({"-echo"}), ids().file("server-echo.log"));
    ASSERT_TRUE(server.listening()) << server.log();
    const trvtest::ProgramResult r = trvtest::runProgram(sClient(server.port()), "echo me\n", "\necho me");
    EXPECT_NE(r.out.find("Secure Renegotiation IS supported"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("Cipher is NULL-SHA"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\necho me"), std::string::npos) << r.out << r.err << server.log();
}

// -reconnect connects five more times with the first session; each resumes.
TEST(SSLServer, OpensslClientResumes)
{
    trvtest::PeerServer server(exampleServer({"-echo"}), ids().file("server-resume.log"));
    ASSERT_TRUE(server.listening()) << server.log();
    const trvtest::ProgramResult r = trvtest::runProgram(sClient(server.port(), {"-reconnect"}), "again\n", "\nagain");
    size_t reused = 0;
    for (size_t at = r.out.find("Reused, "); at != std::string::npos; at = r.out.find("Reused, ", at + 1))
        ++reused;
    EXPECT_EQ(reused, 5u) << r.out << server.log();
}

// s_client's "R" renegotiates; the line after it is echoed under the new keys.
TEST(SSLServer, OpensslClientRenegotiates)
{
    trvtest::PeerServer server(exampleServer({"-echo"}), ids().file("server-reneg.log"));
    ASSERT_TRUE(server.listening()) << server.log();
    // s_client takes a line as a command only when it is read alone.
    std::string command;
    for (const std::string& word : sClient(server.port()))
        command += "'" + word + "' ";
    const trvtest::ProgramResult r = trvtest::runProgram(
        {"/bin/sh", "-c", "(echo R; sleep 1; echo after; sleep 1) | " + command}, "", "", 30);
    EXPECT_NE(r.err.find("RENEGOTIATING"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("\nafter"), std::string::npos) << r.out << r.err << server.log();
}

// s_time's new and reused connections all complete.
TEST(SSLServer, OpensslTimeNewAndReuse)
{
    trvtest::PeerServer server(exampleServer({}), ids().file("server-time.log"));
    ASSERT_TRUE(server.listening()) << server.log();
    for (const char* mode : {"-new", "-reuse"}) {
        const trvtest::ProgramResult r = trvtest::runProgram(
            {"openssl", "s_time", "-connect", "127.0.0.1:" + std::to_string(server.port()), mode, "-time", "1",
             "-tls1", "-cipher", "NULL-SHA:@SECLEVEL=0"},
            "", "", 30);
        EXPECT_EQ(r.status, 0) << mode << r.out << r.err << server.log();
        EXPECT_NE(r.out.find("connections in"), std::string::npos) << mode << r.out << r.err;
    }
}

// This engine's client, its bytes moved one at a time, against the server:
// a full handshake, then a second connection that resumes.
TEST(SSLServer, OwnClientOverTheTrickleResumes)
{
    trvtest::PeerServer server(exampleServer({"-echo"}), ids().file("server-own.log"));
    ASSERT_TRUE(server.listening()) << server.log();
    PeerEnvironment environment(ids().clientDb, ids().password);
    for (int round = 0; round < 2; ++round) {
        EngineClient client(environment.context(), server.port(), "02", SSL_PROTOCOL_TLSV1, 7);
        ASSERT_EQ(client.handshake(), 0) << round << server.log();
        EXPECT_EQ(client.state->sessionStore->newSession, round == 0 ? 1 : 0) << round;
        EXPECT_EQ(client.state->secureRenegotiation, 1) << round;
        ASSERT_EQ(client.write("round trip\n"), 11);
        EXPECT_EQ(client.read(11), "round trip\n") << round;
        client.closeNotify();
    }
}

// The 40-bit export suites on the 1024-bit server key: the flight carries a
// ServerKeyExchange of a temporary key of at most 512 bits (the client's
// table admits no longer one), under which the server opens the
// pre-master secret.
TEST(SSLServer, OwnClientExportSuitesUnderTheTemporaryKey)
{
    PeerEnvironment environment(ids().clientDb, ids().password);
    for (const uint32_t protocol : {SSL_PROTOCOL_SSLV3, SSL_PROTOCOL_TLSV1})
        for (const char* suite : {"03", "06", "08"}) {
            trvtest::PeerServer server(exampleServer({"-echo", "-domestic", "-cipher", suite}),
                                       ids().file("server-export.log"));
            ASSERT_TRUE(server.listening()) << server.log();
            const std::string where = std::string(suite) + (protocol == SSL_PROTOCOL_TLSV1 ? " TLS" : " SSL 3.0");
            EngineClient client(environment.context(), server.port(), suite, protocol);
            ASSERT_EQ(client.handshake(), 0) << where << server.log();
            EXPECT_TRUE(SSL_Accepted(*client.state, SSL_HT_SERVER_KEY_EXCHANGE)) << where;
            ASSERT_EQ(client.write("export\n"), 7) << where;
            EXPECT_EQ(client.read(7), "export\n") << where << server.log();
        }
}

// One bit of the temporary key's modulus flipped on the way: its signature
// no longer checks, and the client refuses it with (2, 40); the same relay
// without the flip completes.
TEST(SSLServer, OwnClientRefusesABadServerKeySignature)
{
    trvtest::PeerServer server(exampleServer({"-echo", "-cipher", "03"}), ids().file("server-skesig.log"));
    ASSERT_TRUE(server.listening()) << server.log();
    PeerEnvironment environment(ids().clientDb, ids().password);
    for (const bool flip : {false, true}) {
        ssltest::FlightRelay relay(server.port(), flip);
        // A peer of its own each time, so that neither round resumes.
        EngineClient client(environment.context(), relay.port(), "03", SSL_PROTOCOL_TLSV1, flip ? 41 : 40);
        const int rc = client.handshake();
        if (!flip) {
            EXPECT_EQ(rc, 0) << server.log();
            client.closeNotify();
            continue;
        }
        EXPECT_EQ(rc, SSL_ERR_BAD_CERT);
        EXPECT_TRUE(relay.flipped());
        const std::vector<unsigned char> alert = {21, 3, 1, 0, 2, 2, 40};
        const std::vector<unsigned char>& out = client.written();
        ASSERT_GE(out.size(), alert.size());
        EXPECT_TRUE(std::equal(alert.begin(), alert.end(), out.end() - long(alert.size())));
    }
}

// GnuTLS's client at every suite both offer under TLS 1.0.
TEST(SSLServer, GnutlsClient)
{
    const std::pair<const char*, const char*> suites[] = {
        {"01", "+NULL:+MD5"}, {"02", "+NULL:+SHA1"}, {"04", "+ARCFOUR-128:+MD5"},
        {"05", "+ARCFOUR-128:+SHA1"}, {"0A", "+3DES-CBC:+SHA1"}};
    for (const auto& [suite, priority] : suites) {
        trvtest::PeerServer server(exampleServer({"-echo", "-domestic", "-cipher", suite}),
                                   ids().file("server-gnutls.log"));
        ASSERT_TRUE(server.listening()) << server.log();
        const trvtest::ProgramResult r = trvtest::runProgram(
            {"gnutls-cli", "-p", std::to_string(server.port()), "localhost", "--x509cafile", ids().ca.root.certPEM,
             "--priority",
             std::string("NONE:+VERS-TLS1.0:+RSA:") + priority + ":+COMP-NULL:+SIGN-ALL:%COMPAT:%VERIFY_ALLOW_SIGN_WITH_SHA1"},
            "gnutls line\n", "gnutls line");
        EXPECT_NE(r.out.find("Options: safe renegotiation"), std::string::npos) << suite << r.out << r.err;
        EXPECT_NE(r.out.find("gnutls line"), std::string::npos) << suite << r.out << r.err << server.log();
    }
}

// 509 asks for a certificate and does not require one: a trusted one
// completes (its CertificateVerify checked), an untrusted one draws
// (2, 42), none completes.
TEST(SSLServer, ClientCertificatesAskedFor)
{
    trvtest::PeerServer server(exampleServer({"-echo", "-verify"}), ids().file("server-verify.log"));
    ASSERT_TRUE(server.listening()) << server.log();
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool completes;
    };
    const Case cases[] = {
        {"trusted", {"-cert", ids().server.certPEM, "-key", ids().server.keyPEM, "-cert_chain", ids().chainPEM}, true},
        {"untrusted", {"-cert", ids().foreign.certPEM, "-key", ids().foreign.keyPEM}, false},
        {"none", {}, true},
    };
    for (const Case& c : cases) {
        const trvtest::ProgramResult r = trvtest::runProgram(sClient(server.port(), c.options), "asked\n", "\nasked", 10);
        EXPECT_EQ(r.out.find("\nasked") != std::string::npos, c.completes) << c.name << r.out << r.err << server.log();
        if (!c.completes) {
            EXPECT_NE(r.err.find("bad certificate"), std::string::npos) << c.name << r.err;
        }
    }
}

// NSS's client at both versions and every suite it shares with the server;
// tstclnt never ends on its own, so it is stopped once the echo is back.
TEST(SSLServer, NssClient)
{
    const std::pair<const char*, const char*> suites[] = {{"01", "i"}, {"02", "z"}, {"04", "c"},
                                                          {"05", "n"}, {"09", "e"}, {"0A", "d"}};
    for (const char* range : {"ssl3:ssl3", "tls1.0:tls1.0"}) {
        for (const auto& [suite, letter] : suites) {
            trvtest::PeerServer server(exampleServer({"-echo", "-domestic", "-cipher", suite}),
                                       ids().file("server-nss.log"));
            ASSERT_TRUE(server.listening()) << server.log();
            const trvtest::ProgramResult r = trvtest::runProgram(
                {"tstclnt", "-d", ids().nssDb, "-h", "127.0.0.1", "-p", std::to_string(server.port()), "-V", range,
                 "-c", letter, "-o"},
                "nss line\n", "nss line", 10, true);
            EXPECT_NE(r.out.find("nss line"), std::string::npos)
                << range << " " << suite << r.out << r.err << server.log();
        }
    }
}

// The request names the authorities the server trusts (RFC 2246 7.4.4), in
// the order of its key database; s_client prints what it was offered.
TEST(SSLServer, CertificateRequestNamesTrustedAuthorities)
{
    trvtest::PeerServer server(exampleServer({"-echo", "-verify"}), ids().file("server-canames.log"));
    ASSERT_TRUE(server.listening()) << server.log();
    const trvtest::ProgramResult r = trvtest::runProgram(
        sClient(server.port(), {"-cert", ids().server.certPEM, "-key", ids().server.keyPEM, "-cert_chain",
                                ids().chainPEM}),
        "named\n", "\nnamed", 10);
    const size_t list = r.out.find("Acceptable client certificate CA names\n");
    ASSERT_NE(list, std::string::npos) << r.out << r.err;
    const std::string names = r.out.substr(list, r.out.find("Requested Signature", list) - list);
    EXPECT_NE(names.find("\nC = US, O = Fixture Trust, CN = Fixture Root CA\n"), std::string::npos) << names;
    EXPECT_NE(names.find("\nC = US, O = Fixture Trust, CN = Fixture Intermediate CA\n"), std::string::npos) << names;
    EXPECT_NE(r.out.find("\nnamed"), std::string::npos) << r.out << server.log();
}
