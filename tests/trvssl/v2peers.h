// Ends of SSL 2.0 handshakes for the handshake's tests: engine states over
// one end of a socket each, the key contexts they draw their keys from
// (made once per test program from openssl-issued keys), the first hello a
// client sends, and both handshakes run at once, each on its own thread.
#ifndef TESTS_TRVSSL_V2PEERS_H
#define TESTS_TRVSSL_V2PEERS_H

#include "keydbfixture.h"
#include "pluginloads.h"
#include "scratchdir.h"
#include "sslciph.h"
#include "sslcipher.h"
#include "sslcms.h"
#include "sslgrowbuffer.h"
#include "sslctx.h"
#include "ssldes.h"
#include "sslhp.h"
#include "sslio.h"
#include "sslmd.h"
#include "sslsession.h"
#include "sslsessionstore.h"
#include "sslsidcachecalls.h"
#include "sslstate.h"
#include "trvbase.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <memory>
#include <string>

namespace v2test {

using Bytes = std::vector<unsigned char>;

inline int receive(int socket, void* buffer, int length)
{
    return static_cast<int>(::recv(socket, buffer, static_cast<size_t>(length), 0));
}

// What each socket's engine wrote, in order.
class WireLog {
public:
    static void add(int socket, const void* bytes, int length)
    {
        std::lock_guard<std::mutex> hold(lock());
        const auto* b = static_cast<const unsigned char*>(bytes);
        logs()[socket].insert(logs()[socket].end(), b, b + length);
    }
    static Bytes take(int socket)
    {
        std::lock_guard<std::mutex> hold(lock());
        Bytes all;
        all.swap(logs()[socket]);
        return all;
    }

private:
    static std::map<int, Bytes>& logs()
    {
        static std::map<int, Bytes> all;
        return all;
    }
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
};

inline int transmit(int socket, void* buffer, int length)
{
    const int n = static_cast<int>(::send(socket, buffer, static_cast<size_t>(length), MSG_NOSIGNAL));
    if (n > 0)
        WireLog::add(socket, buffer, n);
    return n;
}

// The records of a written stream: the body of each, and whether it came
// with a two-byte header (clear messages do, as do unpadded encrypted ones).
struct WireRecord {
    Bytes body;
    bool twoByteHeader;
};

inline std::vector<WireRecord> recordsOf(const Bytes& wire)
{
    std::vector<WireRecord> out;
    for (size_t at = 0; at + 2 <= wire.size();) {
        const bool two = (wire[at] & 0x80) != 0;
        const size_t header = two ? 2 : 3;
        const size_t length = two ? (wire[at] & 0x7F) << 8 | wire[at + 1] : (wire[at] & 0x3F) << 8 | wire[at + 1];
        if (at + header + length > wire.size())
            break;
        out.push_back({Bytes(wire.begin() + at + header, wire.begin() + at + header + length), two});
        at += header + length;
    }
    return out;
}

// A connected pair of stream sockets; a read that waits 20 s fails, so a
// side that stops answering ends the test instead of hanging it.
struct SocketPair {
    SocketPair()
    {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0);
        const timeval wait = {20, 0};
        for (int s : fd) {
            ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            WireLog::take(s);
        }
    }
    ~SocketPair()
    {
        for (int s : fd)
            if (s >= 0)
                ::close(s);
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;

    // Everything the other end has written until it shut down.
    static Bytes drain(int socket)
    {
        Bytes all;
        unsigned char chunk[4096];
        ssize_t n;
        while ((n = ::recv(socket, chunk, sizeof chunk, 0)) > 0)
            all.insert(all.end(), chunk, chunk + n);
        return all;
    }

    int fd[2] = {-1, -1};
};

// The keys and contexts of the tests: an openssl CA (RSA 1024) and four
// key databases that trust it, each read into a key context.
class V2World {
public:
    static V2World& get()
    {
        static V2World world;
        return world;
    }

    bool usable() const { return m_usable; }

    TRVContext* server() { return m_server.get(); }    // the CA's server key, default
    TRVContext* client() { return m_client.get(); }    // the CA's client key, default
    TRVContext* plain() { return m_plain.get(); }      // no own key
    TRVContext* stranger() { return m_stranger.get(); }  // a self-signed key, default

    // The server key's files for outside tools.
    const trvtest::OpensslKey& serverKey() const { return m_serverKey; }
    const std::string& folder() const { return m_dir.path(); }

private:
    V2World()
    {
        m_usable = trvtest::fileStoreLoads() && !m_dir.path().empty();
        if (!m_usable)
            return;
        trvtest::OpensslCA ca(m_dir.path());
        m_serverKey = ca.issueLeaf("server", "/C=US/O=Fixture Trust/CN=localhost");
        const trvtest::OpensslKey clientKey = ca.issueLeaf("client", "/C=US/O=Fixture Trust/CN=client");
        m_server = context("server.kdb", ca, [&](trvtest::KeyDbFixture& db) {
            db.addKey("server", m_serverKey, false, true);
        });
        m_client = context("client.kdb", ca, [&](trvtest::KeyDbFixture& db) {
            db.addKey("client", clientKey, false, true);
        });
        m_plain = context("plain.kdb", ca, [](trvtest::KeyDbFixture&) {});
        m_stranger = context("stranger.kdb", ca, [](trvtest::KeyDbFixture& db) {
            db.addSelfSigned("stranger", 1024, true, "stranger");
        });
    }

    template <class Fill>
    std::unique_ptr<TRVContext> context(const std::string& name, trvtest::OpensslCA& ca, Fill fill)
    {
        const std::string file = m_dir.file(name);
        {
            trvtest::KeyDbFixture db(file, "pw");
            db.addTrustedCA("root", ca.root.certificate);
            db.addTrustedCA("intermediate", ca.intermediate.certificate);
            fill(db);
        }
        const KeyFileInfo keyFile{file.c_str(), "pw"};
        const SessionCacheInfo cache{100, 86400, 256, 512};
        return std::unique_ptr<TRVContext>(new TRVContext(keyFile, nullptr, cache, nullptr));
    }

    trvtest::ScratchDir m_dir;
    bool m_usable = false;
    trvtest::OpensslKey m_serverKey;
    std::unique_ptr<TRVContext> m_server, m_client, m_plain, m_stranger;
};

// What a peer is set up with.
struct PeerSetup {
    TRVContext* context = nullptr;
    const char* v2Spec = "123467";
    uint32_t configured = SSL_PROTOCOL_SSLV2;  // the protocols configured
    std::array<unsigned char, 4> peerAddress = {127, 0, 0, 1};
};

// What a handshake leaves in a state: both directions' keys and MACs, the
// one-shot MD5, the session, the challenge and the connection ID.
inline void releaseHandshake(SSLState& s)
{
    SSL_C_Destroy_Context(&s, s.readCipherContext);
    SSL_C_Destroy_Context(&s, s.writeCipherContext);
    MD_DestroyContext(&s.readMacDigest);
    MD_DestroyContext(&s.writeMacDigest);
    MD_DestroyContext(&s.md5);
    DestroySSLSession(s.sessionStore, 1);
    trv_free(s.challenge, nullptr);
    trv_free(s.connectionId, nullptr);
}

// One end: an engine state as the connection handle fills it before a
// handshake, over a socket of a SocketPair.
class V2Peer {
public:
    V2Peer(const PeerSetup& setup, int socket) : state()
    {
        SSLState& s = state;
        std::memcpy(s.eyeCatcher, "TRVH", 4);
        std::memcpy(s.eyeCatcherEnd, "TRVH", 4);
        s.socket = socket;
        s.readFunction = &receive;
        s.writeFunction = &transmit;
        s.context = setup.context;
        s.enabledProtocols = SSL_PROTOCOL_SSLV2;
        s.configuredProtocols = setup.configured;
        s.cipher = new SSLCipher(nullptr, setup.v2Spec);
        s.md5 = MD_CreateContext(s.context, SSL_MD_MD5);
        s.sessionStore = static_cast<SSLSessionStore*>(trv_calloc(1, sizeof(SSLSessionStore), nullptr));
        s.sessionStore->cache = s.context != nullptr ? s.context->sidCache : nullptr;
        std::memcpy(s.sessionStore->peerAddress, setup.peerAddress.data(), 4);
        if (s.context != nullptr) {
            EXPECT_EQ(cms_setSSLInfo(nullptr, 0, &s), 0);
        }
    }
    ~V2Peer()
    {
        SSLState& s = state;
        cms_cleanUp(&s);
        ssl_DeleteCipher(s.cipher);
        releaseHandshake(s);
        SSL_FreeBuffer(s.sendQueue, s.sendQueueSize);
        for (unsigned char* p : {s.readBuffer, s.writeBuffer, s.certChallenge})
            trv_free(p, nullptr);
    }
    V2Peer(const V2Peer&) = delete;
    V2Peer& operator=(const V2Peer&) = delete;

    SSLSessionStore& store() { return *state.sessionStore; }

    SSLState state;
};

// A CLIENT-HELLO as a client sends it first (the SSL 2.0 form): version
// 0.2, or 3.1 with V3 suites in front of the kinds when SSL 3.0 or TLS is
// configured; a cached session for the server is offered by its ID.
struct HelloSetup {
    Bytes kinds;            // empty: the client's own list
    Bytes v3Suites;         // three bytes each, sent in front of the kinds
    Bytes challenge = Bytes(16, 0xC5);
    int version = -1;       // -1: as configured
};

inline Bytes clientHello(V2Peer& client, const HelloSetup& setup)
{
    SSLState& s = client.state;
    unsigned int idLength = 0;
    const unsigned char* id = sidCacheLookup(0, s.sessionStore, &idLength, nullptr, 0, SSL_SESSION_V2);
    const bool resumed = s.sessionStore->newSession == 0;
    Bytes specs = setup.v3Suites;
    unsigned int kindsLength = 0;
    const unsigned char* own = ssl_GetV2CipherSuite(&s, &kindsLength);
    Bytes kinds = setup.kinds.empty() ? Bytes(own, own + kindsLength) : setup.kinds;
    specs.insert(specs.end(), kinds.begin(), kinds.end());
    const bool v3 = (s.configuredProtocols & (SSL_PROTOCOL_SSLV3 | SSL_PROTOCOL_TLSV1)) != 0;
    const int version = setup.version >= 0 ? setup.version : v3 ? 0x0301 : 0x0002;
    const Bytes sessionId = resumed && id != nullptr ? Bytes(id, id + idLength) : Bytes();
    Bytes m = {1, static_cast<unsigned char>(version >> 8), static_cast<unsigned char>(version),
               static_cast<unsigned char>(specs.size() >> 8), static_cast<unsigned char>(specs.size()),
               static_cast<unsigned char>(sessionId.size() >> 8), static_cast<unsigned char>(sessionId.size()),
               static_cast<unsigned char>(setup.challenge.size() >> 8),
               static_cast<unsigned char>(setup.challenge.size())};
    for (const Bytes* part : std::initializer_list<const Bytes*>{&specs, &sessionId, &setup.challenge})
        m.insert(m.end(), part->begin(), part->end());
    Copy(&s.challenge, setup.challenge.data(), static_cast<int>(setup.challenge.size()));
    s.challengeLength = static_cast<int32_t>(setup.challenge.size());
    return m;
}

// The record of a clear message.
inline Bytes clearRecord(const Bytes& message)
{
    Bytes record = {static_cast<unsigned char>(0x80 | message.size() >> 8), static_cast<unsigned char>(message.size())};
    record.insert(record.end(), message.begin(), message.end());
    return record;
}

inline int sendClear(V2Peer& peer, const Bytes& message)
{
    const Bytes record = clearRecord(message);
    return SendClearMsg(&peer.state, record.data(), static_cast<int>(record.size()));
}

// The server's side: the CLIENT-HELLO read as the receiving loop reads it,
// then the SSL 2.0 server handshake.  The socket is shut when it fails.
inline int serve(V2Peer& server, int clientAuth)
{
    int rc = SSL_ReadRecord(&server.state);
    if (rc > 0)
        rc = ServerHandshake(&server.state, clientAuth);
    else if (rc == 0)
        rc = SSL_ERR_SOCKET_CLOSED;
    if (rc != 0)
        ::shutdown(server.state.socket, SHUT_RDWR);
    return rc;
}

// The client's side: its hello, the SERVER-HELLO, then the SSL 2.0 client
// handshake.
inline int connect(V2Peer& client, const HelloSetup& hello)
{
    int rc = sendClear(client, clientHello(client, hello));
    if (rc == 0)
        rc = SSL_ReadRecord(&client.state);
    if (rc > 0)
        rc = ClientHandshake(&client.state);
    else if (rc == 0)
        rc = SSL_ERR_SOCKET_CLOSED;
    if (rc != 0)
        ::shutdown(client.state.socket, SHUT_RDWR);
    return rc;
}

struct Results {
    int client;
    int server;
};

inline Results handshake(V2Peer& client, V2Peer& server, int clientAuth = 0, const HelloSetup& hello = {})
{
    std::future<int> served = std::async(std::launch::async, [&] { return serve(server, clientAuth); });
    const int connected = connect(client, hello);
    return {connected, served.get()};
}

// Data one way: what the reader got of what the writer wrote.
inline std::string carry(V2Peer& writer, V2Peer& reader, const std::string& text)
{
    EXPECT_EQ(SSL_Write(&writer.state, text.data(), static_cast<int>(text.size())), static_cast<int>(text.size()));
    std::string got;
    char buffer[256];
    while (got.size() < text.size()) {
        const int n = SSL_Read(&reader.state, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

}  // namespace v2test

#endif
