// The SSL 2.0 handshake engine to engine: every cipher kind with data both
// ways, resumed sessions, client certificates; what a server answers to
// hellos it cannot serve and what a client does with server messages it
// cannot use, byte for byte on the wire.
#include "sslerr.h"
#include "sslhp.h"
#include "sslv2masterkey.h"
#include "sslv2messages.h"
#include "v2peers.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace v2test;

class SSLv2Handshake : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!V2World::get().usable())
            GTEST_SKIP() << "needs the file store plug-in";
    }

    // Each test talks to a server address of its own, so that no session
    // cached by another test is offered.
    static PeerSetup client(TRVContext* context, const char* spec = "123467")
    {
        PeerSetup setup;
        setup.context = context;
        setup.v2Spec = spec;
        setup.peerAddress = address();
        return setup;
    }
    static PeerSetup server(TRVContext* context, const char* spec = "123467")
    {
        PeerSetup setup;
        setup.context = context;
        setup.v2Spec = spec;
        setup.peerAddress = {10, 0, 0, 1};
        return setup;
    }
    static std::array<unsigned char, 4> address()
    {
        static unsigned char next = 1;
        return {192, 0, 2, next++};
    }

    V2World& world() { return V2World::get(); }
    SocketPair wire;
};

Bytes kindOf(char digit)
{
    const unsigned char* kind = SSL_FindV2Kind(static_cast<unsigned char>(digit - '0'));
    return Bytes(kind, kind + 3);
}

// The kind's first byte on each side and data both ways.
TEST_F(SSLv2Handshake, EveryKindCarriesDataBothWays)
{
    for (const char* kind : {"1", "2", "3", "4", "6", "7"}) {
        SCOPED_TRACE(kind);
        SocketPair pair;
        V2Peer c(client(world().plain(), kind), pair.fd[0]);
        V2Peer s(server(world().server(), "764321"), pair.fd[1]);
        const Results r = handshake(c, s);
        ASSERT_EQ(r.client, 0);
        ASSERT_EQ(r.server, 0);
        EXPECT_EQ(Bytes(c.state.cipherCode, c.state.cipherCode + 3), kindOf(kind[0]));
        EXPECT_EQ(Bytes(s.state.cipherCode, s.state.cipherCode + 3), kindOf(kind[0]));
        EXPECT_EQ(c.state.versionMajor, 2);
        EXPECT_EQ(carry(c, s, "from the client"), "from the client");
        EXPECT_EQ(carry(s, c, std::string(20000, 's')), std::string(20000, 's'));
        EXPECT_EQ(carry(c, s, "and back"), "and back");
    }
}

// The second connection to a server resumes: SERVER-HELLO says hit, with
// neither certificate nor cipher specs, and no CLIENT-MASTER-KEY goes out.
TEST_F(SSLv2Handshake, SecondConnectionResumesWithoutMasterKey)
{
    const PeerSetup clientSetup = client(world().plain(), "3");
    Bytes firstId;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        SocketPair pair;
        V2Peer c(clientSetup, pair.fd[0]);
        V2Peer s(server(world().server()), pair.fd[1]);
        const Results r = handshake(c, s);
        ASSERT_EQ(r.client, 0);
        ASSERT_EQ(r.server, 0);
        const std::vector<WireRecord> fromClient = recordsOf(WireLog::take(pair.fd[0]));
        const std::vector<WireRecord> fromServer = recordsOf(WireLog::take(pair.fd[1]));
        ASSERT_GE(fromServer.size(), 1u);
        const Bytes& hello = fromServer[0].body;
        unsigned int idLength = 0;
        const unsigned char* id = GetSessionID(&s.store(), &idLength);
        if (round == 0) {
            EXPECT_EQ(s.store().newSession, 1);
            EXPECT_EQ(hello[1], 0);  // no hit
            ASSERT_EQ(fromClient.size(), 3u);  // hello, master key, finished
            EXPECT_EQ(fromClient[1].body[0], SSL_V2_MT_CLIENT_MASTER_KEY);
            firstId.assign(id, id + idLength);
            EXPECT_EQ(idLength, 16u);
            continue;
        }
        EXPECT_EQ(c.store().newSession, 0);
        EXPECT_EQ(s.store().newSession, 0);
        EXPECT_EQ(Bytes(id, id + idLength), firstId);
        // 04, hit 1, X.509, 0002, certificate 0, specs 0, connection ID 16.
        const Bytes expected = {4, 1, 1, 0, 2, 0, 0, 0, 0, 0, 16};
        ASSERT_EQ(hello.size(), expected.size() + 16);
        EXPECT_EQ(Bytes(hello.begin(), hello.begin() + 11), expected);
        ASSERT_EQ(fromClient.size(), 2u);  // hello and the encrypted finished
        EXPECT_EQ(fromClient[0].body[0], SSL_V2_MT_CLIENT_HELLO);
        EXPECT_EQ(carry(c, s, "resumed"), "resumed");
    }
}

// A client that also has TLS configured offers the SSL 2.0 session it has
// cached in a 3.1 hello that carries its V3 suites too; a server that speaks
// only SSL 2.0 resumes it.
TEST_F(SSLv2Handshake, HelloWithV3SuitesResumesAtAnSSLv2OnlyServer)
{
    PeerSetup clientSetup = client(world().plain(), "7");
    clientSetup.configured = SSL_PROTOCOL_SSLV2 | SSL_PROTOCOL_SSLV3 | SSL_PROTOCOL_TLSV1;
    HelloSetup hello;
    hello.v3Suites = {0, 0, 0x0A, 0, 0, 0x04};
    for (int round = 0; round < 2; ++round) {
        SocketPair pair;
        V2Peer c(clientSetup, pair.fd[0]);
        V2Peer s(server(world().server()), pair.fd[1]);
        const Results r = handshake(c, s, 0, hello);
        ASSERT_EQ(r.client, 0);
        ASSERT_EQ(r.server, 0);
        const std::vector<WireRecord> fromClient = recordsOf(WireLog::take(pair.fd[0]));
        ASSERT_FALSE(fromClient.empty());
        EXPECT_EQ(fromClient[0].body[1], 3);  // version 3.1
        EXPECT_EQ(fromClient[0].body[2], 1);
        EXPECT_EQ(s.store().newSession, round == 0 ? 1 : 0);
        EXPECT_EQ(c.store().newSession, round == 0 ? 1 : 0);
    }
}

// Asked for a certificate, a client with one authenticates, a client
// without answers that it has none and the handshake completes, and a
// client whose certificate the server does not trust is refused.
TEST_F(SSLv2Handshake, ClientCertificates)
{
    struct Case {
        const char* name;
        TRVContext* (V2World::*context)();
        int client;
        int server;
        bool certificate;
    };
    const Case cases[] = {
        {"trusted", &V2World::client, 0, 0, true},
        {"none", &V2World::plain, 0, 0, false},
        {"untrusted", &V2World::stranger, SSL_ERR_BAD_CERTIFICATE, SSL_ERR_BAD_CERT, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SocketPair pair;
        V2Peer c(client((world().*k.context)(), "1"), pair.fd[0]);
        V2Peer s(server(world().server()), pair.fd[1]);
        const Results r = handshake(c, s, 1);
        EXPECT_EQ(r.client, k.client);
        EXPECT_EQ(r.server, k.server);
        unsigned int length = 0;
        const unsigned char* peer = GetPeerCert(&s.store(), &length);
        EXPECT_EQ(peer != nullptr, k.certificate);
        if (k.certificate) {
            unsigned int ownLength = 0;
            const unsigned char* own = GetPeerCert(&c.store(), &ownLength);
            EXPECT_NE(own, nullptr);  // the server's, kept by the client
            r_buffer_t chain;
            cms_getMyCertChain(&c.state, &chain);
            ASSERT_GE(chain.length, 3u + length);
            EXPECT_EQ(Bytes(peer, peer + length), Bytes(chain.data + 3, chain.data + 3 + length));
            EXPECT_EQ(carry(c, s, "authenticated"), "authenticated");
        }
        if (k.server == SSL_ERR_BAD_CERT) {
            const std::vector<WireRecord> fromServer = recordsOf(WireLog::take(pair.fd[1]));
            ASSERT_FALSE(fromServer.empty());
            EXPECT_EQ(fromServer.back().body, (Bytes{0x00, 0x00, 0x04}));
        }
    }
}

// What a server writes to a CLIENT-HELLO it cannot serve, and its result.
TEST_F(SSLv2Handshake, RefusedClientHellos)
{
    const Bytes challenge(16, 0x11);
    auto hello = [&](Bytes specs, Bytes id, Bytes ch, int version = 2) {
        Bytes m = {1, static_cast<unsigned char>(version >> 8), static_cast<unsigned char>(version), 0,
                   static_cast<unsigned char>(specs.size()), 0, static_cast<unsigned char>(id.size()), 0,
                   static_cast<unsigned char>(ch.size())};
        for (const Bytes* part : {&specs, &id, &ch})
            m.insert(m.end(), part->begin(), part->end());
        return m;
    };
    const Bytes kinds13 = {1, 0, 0x80, 3, 0, 0x80};
    const Bytes full = hello(kinds13, {}, challenge);
    Bytes pastRecord = hello(kinds13, {}, challenge);
    pastRecord[8] = 17;  // one challenge byte more than the record holds
    Bytes leftOver = hello(kinds13, {}, challenge);
    leftOver.push_back(0);
    Bytes wrongType = hello(kinds13, {}, challenge);
    wrongType[0] = 2;
    struct Case {
        const char* name;
        Bytes message;
        TRVContext* (V2World::*context)();
        const char* spec;
        Bytes written;
        int result;
    };
    const Bytes badPeer = {0x80, 0x03, 0x00, 0xFF, 0xF0};
    const Bytes noCipher = {0x80, 0x03, 0x00, 0x00, 0x01};
    const Case cases[] = {
        {"zero challenge", hello(kinds13, {}, {}), &V2World::server, "1", badPeer, SSL_ERR_BAD_PEER},
        {"zero cipher specs", hello({}, {}, challenge), &V2World::server, "1", badPeer, SSL_ERR_BAD_PEER},
        {"eight bytes", Bytes(full.begin(), full.begin() + 8), &V2World::server, "1", badPeer, SSL_ERR_BAD_PEER},
        {"wrong type", wrongType, &V2World::server, "1", badPeer, SSL_ERR_BAD_PEER},
        {"challenge past the record", pastRecord, &V2World::server, "1", badPeer, SSL_ERR_BAD_PEER},
        {"a byte left over", leftOver, &V2World::server, "1", badPeer, SSL_ERR_BAD_PEER},
        {"kinds 1 and 3 to 642", hello(kinds13, {}, challenge), &V2World::server, "642", noCipher,
         SSL_ERR_NO_CIPHERS},
        {"specs not in threes", hello({1, 0, 0x80, 3}, {}, challenge), &V2World::server, "1", noCipher,
         SSL_ERR_NO_CIPHERS},
        {"no own certificate", hello(kinds13, {}, challenge), &V2World::plain, "1",
         {0x80, 0x03, 0x00, 0x00, 0x02}, SSL_ERR_NO_CERTIFICATE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SocketPair pair;
        V2Peer c(client(world().plain()), pair.fd[0]);
        V2Peer s(server((world().*k.context)(), k.spec), pair.fd[1]);
        ASSERT_EQ(sendClear(c, k.message), 0);
        EXPECT_EQ(serve(s, 0), k.result);
        EXPECT_EQ(SocketPair::drain(pair.fd[0]), k.written);
    }
}

// A scripted server: the real server's steps up to its keys, after which
// the test sends what it likes.
void serverUpToKeys(SSLState& s)
{
    ASSERT_GT(SSL_ReadRecord(&s), 0);
    SSLV2ClientHello hello;
    ASSERT_TRUE(SSLV2_ReadClientHello(s.readCursor, static_cast<unsigned int>(s.readRemaining), hello));
    s.isServer = 1;
    const Bytes id(16, 0x7C);
    Copy(&s.connectionId, id.data(), 16);
    s.connectionIdLength = 16;
    Copy(&s.challenge, hello.challenge.data, static_cast<int>(hello.challenge.length));
    s.challengeLength = static_cast<int32_t>(hello.challenge.length);
    sidCacheLookup(1, s.sessionStore, nullptr, nullptr, 0, SSL_SESSION_V2);
    const Bytes specs(hello.cipherSpecs.data, hello.cipherSpecs.data + hello.cipherSpecs.length);
    ASSERT_EQ(SendServerHello(&s, 1, specs.data(), static_cast<int>(specs.size())), 0);
    const int length = SSL_ReadRecord(&s);
    ASSERT_GT(length, 0);
    ASSERT_EQ(SSLV2_TakeMasterKey(&s, s.readCursor, static_cast<unsigned int>(length)), 0);
    ASSERT_EQ(s.premasterBad, 0);
    ASSERT_EQ(ProduceKeys(&s), 0);
}

// A SERVER-VERIFY under the right keys whose last challenge byte differs.
TEST_F(SSLv2Handshake, ServerVerifyWithAnotherChallengeFails)
{
    V2Peer c(client(world().plain(), "1"), wire.fd[0]);
    V2Peer s(server(world().server()), wire.fd[1]);
    std::future<int> connected = std::async(std::launch::async, [&] { return connect(c, {}); });
    serverUpToKeys(s.state);
    s.state.challenge[s.state.challengeLength - 1] ^= 1;
    EXPECT_EQ(SendServerVerify(&s.state), 0);
    EXPECT_EQ(connected.get(), SSL_ERR_BAD_PEER);
}

// What a client does with a SERVER-HELLO it cannot use.
TEST_F(SSLv2Handshake, RefusedServerHellos)
{
    const Bytes& certificate = world().serverKey().certificate;
    auto hello = [&](unsigned char hit, unsigned char type, Bytes cert, Bytes specs) {
        Bytes m = {4, hit, type, 0, 2, static_cast<unsigned char>(cert.size() >> 8),
                   static_cast<unsigned char>(cert.size()), 0, static_cast<unsigned char>(specs.size()), 0, 16};
        for (const Bytes* part : {&cert, &specs})
            m.insert(m.end(), part->begin(), part->end());
        m.insert(m.end(), 16, 0x42);
        return m;
    };
    const Bytes kind1 = {1, 0, 0x80};
    const Bytes bare = hello(0, 1, {}, {});
    Bytes pastRecord = hello(0, 1, certificate, kind1);
    pastRecord[10] = 17;  // a connection ID one byte longer than the record
    Bytes leftOver = hello(0, 1, certificate, kind1);
    leftOver.push_back(0);
    Bytes version3 = hello(0, 1, certificate, kind1);
    version3[3] = 3;
    Bytes wrongType = hello(0, 1, certificate, kind1);
    wrongType[0] = 5;
    struct Case {
        const char* name;
        Bytes message;
        int result;
        Bytes written;  // after the client's hello
    };
    const Case cases[] = {
        {"clear ERROR no cipher", {0, 0, 1}, SSL_ERR_NO_CIPHERS, {}},
        {"eleven bytes", Bytes(bare.begin(), bare.begin() + 11), SSL_ERR_BAD_PEER, {}},
        {"wrong type", wrongType, SSL_ERR_BAD_PEER, {}},
        {"version 3.0", version3, SSL_ERR_BAD_PEER, {}},
        {"connection ID past the record", pastRecord, SSL_ERR_BAD_PEER, {}},
        {"a byte left over", leftOver, SSL_ERR_BAD_PEER, {}},
        {"hit without an offer", hello(1, 1, {}, {}), SSL_ERR_BAD_PEER, {}},
        {"certificate type 2", hello(0, 2, certificate, kind1), SSL_ERR_UNSUPPORTED, {}},
        {"no cipher specs", hello(0, 1, certificate, {}), SSL_ERR_BAD_PEER, {}},
        {"no common kind", hello(0, 1, certificate, {3, 0, 0x80}), SSL_ERR_NO_CIPHERS, {0x80, 0x03, 0, 0, 1}},
        {"untrusted certificate", hello(0, 1, Bytes(certificate.begin(), certificate.end() - 1), kind1),
         SSL_ERR_BAD_CERT, {0x80, 0x03, 0, 0, 4}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SocketPair pair;
        V2Peer c(client(world().plain(), "1"), pair.fd[0]);
        V2Peer s(server(world().server()), pair.fd[1]);
        ASSERT_EQ(sendClear(s, k.message), 0);
        EXPECT_EQ(connect(c, {}), k.result);
        const std::vector<WireRecord> written = recordsOf(WireLog::take(pair.fd[0]));
        ASSERT_GE(written.size(), 1u);  // the hello
        EXPECT_EQ(written.size() == 2 ? clearRecord(written[1].body) : Bytes(), k.written);
    }
}

}  // namespace
