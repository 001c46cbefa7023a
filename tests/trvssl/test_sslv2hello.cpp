// SSL 2.0-form hellos at a server.  SSL 2.0 itself through the example
// programs, engine to engine and against scapy's SSL 2.0 peers (kind 6 is
// engine to engine only: scapy derives its keys without the '0' byte); and
// the V3 hello in SSL 2.0 form (RFC 2246 E.2), which openssl's server
// answers for the example client and this engine's server answers at
// TLS 1.0, resuming by the cached suite's 00 xx yy entry and refusing the
// form on an established connection.
#include "serverfixtures.h"
#include "sslsessionstore.h"

#include <sys/socket.h>
#include <sys/time.h>

namespace {

using ssltest::EngineClient;
using ssltest::PeerEnvironment;
using ssltest::ServerKeys;
using ssltest::exampleServer;
using Bytes = std::vector<unsigned char>;

ssltest::PeerIdentities& ids()
{
    return ssltest::PeerIdentities::get();
}

const char kPython[] = "/usr/bin/python3";

std::string scapyScript()
{
    return std::string(TRV_SOURCE_DIR) + "/scripts/interop/scapy_peer.py";
}

// trvsock-server with SSL 2.0 alone at one kind, sending back what it reads.
std::vector<std::string> v2Server(const char* kind)
{
    ServerKeys& keys = ServerKeys::get();
    return {TRVSOCK_SERVER, "-accept", "{port}", "-keydb", keys.db, "-pass", keys.ids.password,
            "-ssl2", "-domestic", "-cipher", kind, "-echo"};
}

std::vector<std::string> exampleClient(int port, std::vector<std::string> options)
{
    std::vector<std::string> command = {TRVSOCK_CLIENT, "-connect", "127.0.0.1:" + std::to_string(port), "-keydb",
                                        ids().clientDb, "-pass", ids().password};
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

std::vector<std::string> v2Client(int port, const char* kind)
{
    return exampleClient(port, {"-ssl2", "-domestic", "-cipher", kind});
}

std::string line(const char* who, const char* kind)
{
    return std::string(who) + " kind " + kind + "\n";
}

}  // namespace

TEST(SSLv2Examples, ClientAgainstServerAtEachKind)
{
    for (const char* kind : {"1", "2", "3", "4", "6", "7"}) {
        trvtest::PeerServer server(v2Server(kind), ids().file("server-v2.log"));
        ASSERT_TRUE(server.listening()) << server.log();
        const std::string text = line("engine", kind);
        const trvtest::ProgramResult r = trvtest::runProgram(v2Client(server.port(), kind), text, text);
        EXPECT_EQ(r.status, 0) << kind << r.err << server.log();
        EXPECT_EQ(r.out, text) << kind << r.err << server.log();
    }
}

TEST(SSLv2Examples, ScapyClientAgainstServer)
{
    for (const char* kind : {"1", "2", "3", "4", "7"}) {
        trvtest::PeerServer server(v2Server(kind), ids().file("server-v2.log"));
        ASSERT_TRUE(server.listening()) << server.log();
        const std::string text = line("scapy", kind);
        const trvtest::ProgramResult r = trvtest::runProgram(
            {kPython, scapyScript(), "client", "ssl2", kind, std::to_string(server.port()), ids().dir.path()}, text,
            text, 60);
        EXPECT_EQ(r.out, text) << kind << r.err << server.log();
    }
}

TEST(SSLv2Examples, ClientAgainstScapyServer)
{
    for (const char* kind : {"1", "2", "3", "4", "7"}) {
        trvtest::PeerServer server({kPython, scapyScript(), "server", "ssl2", kind, "{port}", ids().dir.path(), "server"},
                                   ids().file("scapy-v2.log"), 60);
        ASSERT_TRUE(server.listening()) << server.log();
        const std::string text = line("client", kind);
        const trvtest::ProgramResult r = trvtest::runProgram(v2Client(server.port(), kind), text, text, 60);
        EXPECT_EQ(r.status, 0) << kind << r.err << server.log();
        EXPECT_EQ(r.out, text) << kind << r.err << server.log();
    }
}

// With SSL 2.0 and TLS enabled the client's hello takes the SSL 2.0 form;
// openssl's TLS 1.0 server answers it.
TEST(SSLv2FormHello, OpensslServerUpgradesItToTls)
{
    trvtest::PeerServer server({"openssl", "s_server", "-rev", "-accept", "127.0.0.1:{port}", "-tls1", "-cipher",
                                "NULL-SHA:@SECLEVEL=0", "-cert", ids().server.certPEM, "-key", ids().server.keyPEM,
                                "-cert_chain", ids().chainPEM},
                               ids().file("s_server-v2form.log"));
    ASSERT_TRUE(server.listening()) << server.log();
    const trvtest::ProgramResult r =
        trvtest::runProgram(exampleClient(server.port(), {"-ssl2", "-tls1", "-cipher", "02"}), "upgrade\n", "edargpu");
    EXPECT_NE(r.out.find("edargpu"), std::string::npos) << r.out << r.err << server.log();
    EXPECT_EQ(r.status, 0) << r.err;
}

namespace {

// One V3 record read whole from a blocking socket: empty when none came.
Bytes readRecord(int socket)
{
    Bytes record(5);
    size_t have = 0;
    while (have < record.size()) {
        const ssize_t n = ::recv(socket, record.data() + have, record.size() - have, 0);
        if (n <= 0)
            return Bytes();
        have += size_t(n);
        if (have == 5)
            record.resize(5 + size_t(record[3] << 8 | record[4]));
    }
    return record;
}

// An SSL 2.0-form CLIENT-HELLO in its record.
Bytes v2FormHello(const Bytes& specs, const Bytes& sessionId, size_t challengeLength = 16, int version = 0x0301)
{
    const Bytes challenge(challengeLength, 0x5C);
    Bytes m = {1, static_cast<unsigned char>(version >> 8), static_cast<unsigned char>(version), 0,
               static_cast<unsigned char>(specs.size()), 0, static_cast<unsigned char>(sessionId.size()),
               0, static_cast<unsigned char>(challenge.size())};
    for (const Bytes* part : {&specs, &sessionId, &challenge})
        m.insert(m.end(), part->begin(), part->end());
    m.insert(m.begin(), static_cast<unsigned char>(m.size()));
    m.insert(m.begin(), static_cast<unsigned char>(0x80 | (m.size() - 1) >> 8));
    return m;
}

void sendAll(int socket, const Bytes& bytes)
{
    ASSERT_EQ(::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
}

void waitAtMost(int socket, int seconds)
{
    const timeval wait = {seconds, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
}

}  // namespace

// The engine's client, SSL 2.0 and TLS enabled, against the example server
// that speaks SSL 3.0 and TLS only: TLS 1.0 with RFC 5746 from the SCSV,
// data both ways; on the established connection an SSL 2.0-form hello
// draws (2, 10) in the clear under NULL-SHA.
TEST(SSLv2FormHello, ServerAnswersAtTlsAndRefusesItWhenEstablished)
{
    trvtest::PeerServer server(exampleServer({"-echo"}), ids().file("server-v2form.log"));
    ASSERT_TRUE(server.listening()) << server.log();
    PeerEnvironment environment(ids().clientDb, ids().password);
    EngineClient client(environment.context(), server.port(), "02", SSL_PROTOCOL_SSLV2 | SSL_PROTOCOL_TLSV1, 9);
    ASSERT_EQ(client.handshake(), 0) << server.log();
    ASSERT_FALSE(client.written().empty());
    EXPECT_NE(client.written()[0] & 0x80, 0) << "the hello went in the SSL 2.0 form";
    EXPECT_EQ(client.state->versionMinor, 1);
    EXPECT_EQ(client.state->cipherCode[1], 0x02);
    EXPECT_EQ(client.state->secureRenegotiation, 1);
    ASSERT_EQ(client.write("over tls\n"), 9);
    EXPECT_EQ(client.read(9), "over tls\n");
    const int socket = client.state->socket;
    waitAtMost(socket, 20);
    sendAll(socket, v2FormHello({0, 0, 2, 0, 0, 0xFF}, {}));
    const Bytes alert = readRecord(socket);
    ASSERT_GE(alert.size(), 7u) << server.log();
    EXPECT_EQ(Bytes(alert.begin(), alert.begin() + 3), (Bytes{21, 3, 1}));
    EXPECT_EQ(Bytes(alert.begin() + 5, alert.begin() + 7), (Bytes{2, 10}));
}

// A session made at TLS 1.0 is resumed from an SSL 2.0-form hello only
// when the hello holds the cached suite as 00 00 02; the server's answer
// is a V3 ServerHello either way.
TEST(SSLv2FormHello, ResumesByTheCachedSuitesV3Entry)
{
    trvtest::PeerServer server(exampleServer({"-echo", "-cipher", "0102"}), ids().file("server-v2resume.log"));
    ASSERT_TRUE(server.listening()) << server.log();
    PeerEnvironment environment(ids().clientDb, ids().password);
    Bytes id;
    {
        EngineClient client(environment.context(), server.port(), "02", SSL_PROTOCOL_TLSV1, 11);
        ASSERT_EQ(client.handshake(), 0) << server.log();
        unsigned int length = 0;
        const unsigned char* own = GetSessionID(client.state->sessionStore, &length);
        ASSERT_EQ(length, 32u);
        id.assign(own, own + length);
        ASSERT_EQ(client.write("first\n"), 6);
        EXPECT_EQ(client.read(6), "first\n");
        client.closeNotify();
    }
    struct Case {
        const char* name;
        Bytes specs;
        bool resumed;
        unsigned char suite;
    };
    const Case cases[] = {
        {"cached suite offered", {0x02, 0x00, 0x80, 0, 0, 1, 0, 0, 2}, true, 2},
        {"cached suite's bytes inside another entry", {0x01, 0x00, 0x02, 0, 0, 1}, false, 1},
    };
    for (const Case& c : cases) {
        const int socket = trvtest::connectToLoopback(server.port());
        ASSERT_GE(socket, 0);
        waitAtMost(socket, 20);
        sendAll(socket, v2FormHello(c.specs, id));
        const Bytes hello = readRecord(socket);
        ::close(socket);
        // 5 header, 4 message header, 2 version, 32 random, 1 + 32 ID, 2 suite.
        ASSERT_GE(hello.size(), 78u) << c.name << server.log();
        EXPECT_EQ(hello[0], 22) << c.name;
        EXPECT_EQ(hello[5], 2) << c.name;
        ASSERT_EQ(hello[43], 32) << c.name;
        EXPECT_EQ(Bytes(hello.begin() + 44, hello.begin() + 76) == id, c.resumed) << c.name;
        EXPECT_EQ(hello[77], c.suite) << c.name;
    }
}

// Hellos the server cannot answer: an SSL 2.0 offer to a server without
// SSL 2.0 gets the SSL 2.0 ERROR no-cipher; V3 offers whose lengths do
// not fit get (2, 40).
TEST(SSLv2FormHello, RefusedHellos)
{
    struct Case {
        const char* name;
        Bytes record;
        Bytes answer;
    };
    const Bytes suites = {0, 0, 2};
    const Bytes handshakeFailure = {21, 3, 1, 0, 2, 2, 40};
    const Case cases[] = {
        {"SSL 2.0 only", v2FormHello({2, 0, 0x80}, {}, 16, 0x0002), {0x80, 3, 0, 0, 1}},
        {"15-byte challenge", v2FormHello(suites, {}, 15), handshakeFailure},
        {"33-byte challenge", v2FormHello(suites, {}, 33), handshakeFailure},
        {"33-byte session ID", v2FormHello(suites, Bytes(33, 7)), handshakeFailure},
        {"a suite list cut short", v2FormHello({0, 0, 2, 0}, {}), handshakeFailure},
        {"no V3 suite", v2FormHello({2, 0, 0x80}, {}), handshakeFailure},
    };
    trvtest::PeerServer server(exampleServer({"-echo"}), ids().file("server-v2refused.log"));
    ASSERT_TRUE(server.listening()) << server.log();
    for (const Case& c : cases) {
        const int socket = trvtest::connectToLoopback(server.port());
        ASSERT_GE(socket, 0);
        waitAtMost(socket, 20);
        sendAll(socket, c.record);
        EXPECT_EQ(trvtest::receiveUpTo(socket, c.answer.size()), c.answer) << c.name;
        ::close(socket);
    }
}
