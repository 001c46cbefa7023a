// The master key on the wire.  Our client's CLIENT-MASTER-KEY opened by
// openssl: the clear and encrypted parts of each kind, and the rollback
// mark when SSL 3.0 or TLS is configured.  A scripted client's unusable
// CLIENT-MASTER-KEYs (RSA blocks made by libcrypto): the server answers
// each with the messages of a good handshake, of the same lengths, and
// fails only at CLIENT-FINISHED.
#include "commandrunner.h"
#include "sslerr.h"
#include "sslhp.h"
#include "sslv2messages.h"
#include "v2peers.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <fstream>
#include <map>

namespace {

using namespace v2test;

const uint32_t kAllProtocols = SSL_PROTOCOL_SSLV2 | SSL_PROTOCOL_SSLV3 | SSL_PROTOCOL_TLSV1;

class SSLv2MasterKey : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!V2World::get().usable())
            GTEST_SKIP() << "needs the file store plug-in";
    }

    static PeerSetup setup(TRVContext* context, const char* spec, uint32_t configured,
                           std::array<unsigned char, 4> address)
    {
        PeerSetup p;
        p.context = context;
        p.v2Spec = spec;
        p.configured = configured;
        p.peerAddress = address;
        return p;
    }

    V2World& world() { return V2World::get(); }
};

// The block openssl recovers without removing any padding.
Bytes opensslRawDecrypt(const std::string& keyFile, const Bytes& block)
{
    const CommandResult r = runCommand(
        openssl({"pkeyutl", "-decrypt", "-inkey", keyFile, "-pkeyopt", "rsa_padding_mode:none"}), block);
    EXPECT_EQ(r.status, 0);
    return r.out;
}

TEST_F(SSLv2MasterKey, ClientBlockOpenedByOpenssl)
{
    struct Case {
        const char* kind;
        uint32_t configured;
        unsigned int clear;
        unsigned int secret;
        unsigned int keyArg;
        bool marked;
    };
    const Case cases[] = {
        {"1", SSL_PROTOCOL_SSLV2, 0, 16, 0, false},
        {"4", SSL_PROTOCOL_SSLV2, 11, 5, 8, false},
        {"4", kAllProtocols, 11, 5, 8, true},
        {"2", SSL_PROTOCOL_SSLV2 | SSL_PROTOCOL_TLSV1, 11, 5, 0, true},
        {"7", SSL_PROTOCOL_SSLV2 | SSL_PROTOCOL_SSLV3, 0, 24, 8, true},
    };
    unsigned char host = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.kind) + (k.marked ? " marked" : ""));
        SocketPair pair;
        V2Peer c(setup(world().plain(), k.kind, k.configured, {198, 51, 100, host++}), pair.fd[0]);
        V2Peer s(setup(world().server(), "123467", SSL_PROTOCOL_SSLV2, {10, 0, 0, 1}), pair.fd[1]);
        const Results r = handshake(c, s);
        ASSERT_EQ(r.client, 0);
        ASSERT_EQ(r.server, 0);
        const std::vector<WireRecord> fromClient = recordsOf(WireLog::take(pair.fd[0]));
        ASSERT_GE(fromClient.size(), 2u);
        SSLV2ClientMasterKey m;
        const Bytes& body = fromClient[1].body;
        ASSERT_TRUE(SSLV2_ReadClientMasterKey(body.data(), static_cast<unsigned int>(body.size()), m));
        EXPECT_EQ(m.clearKey.length, k.clear);
        EXPECT_EQ(m.keyArg.length, k.keyArg);
        const Bytes block =
            opensslRawDecrypt(world().serverKey().keyPEM, Bytes(m.encryptedKey.data, m.encryptedKey.data + m.encryptedKey.length));
        ASSERT_EQ(block.size(), 128u);
        EXPECT_EQ(block[0], 0x00);
        EXPECT_EQ(block[1], 0x02);
        const size_t separator = block.size() - k.secret - 1;
        EXPECT_EQ(block[separator], 0x00);
        const Bytes tail(block.begin() + separator - 8, block.begin() + separator);
        EXPECT_EQ(tail == Bytes(8, 0x03), k.marked);
        // Clear part and decrypted part are the session's master key.
        Bytes master(m.clearKey.data, m.clearKey.data + m.clearKey.length);
        master.insert(master.end(), block.begin() + separator + 1, block.end());
        const unsigned char* session = GetMasterKey(&c.store());
        EXPECT_EQ(master, Bytes(session, session + master.size()));
        EXPECT_EQ(master, Bytes(GetMasterKey(&s.store()), GetMasterKey(&s.store()) + master.size()));
    }
}

// RSA with the server certificate's key, by libcrypto: PKCS #1 v1.5, or
// raw on a block the test built.
class ServerPublicKey {
public:
    explicit ServerPublicKey(const Bytes& certificate)
    {
        const unsigned char* at = certificate.data();
        X509* x = d2i_X509(nullptr, &at, static_cast<long>(certificate.size()));
        m_key = x != nullptr ? X509_get_pubkey(x) : nullptr;
        X509_free(x);
    }
    ~ServerPublicKey() { EVP_PKEY_free(m_key); }
    ServerPublicKey(const ServerPublicKey&) = delete;
    ServerPublicKey& operator=(const ServerPublicKey&) = delete;

    size_t size() const { return static_cast<size_t>(EVP_PKEY_get_size(m_key)); }

    Bytes encrypt(const Bytes& data, int padding) const
    {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(m_key, nullptr);
        Bytes out(size());
        size_t length = out.size();
        const bool ok = ctx != nullptr && EVP_PKEY_encrypt_init(ctx) == 1 &&
                        EVP_PKEY_CTX_set_rsa_padding(ctx, padding) == 1 &&
                        EVP_PKEY_encrypt(ctx, out.data(), &length, data.data(), data.size()) == 1;
        EVP_PKEY_CTX_free(ctx);
        EXPECT_TRUE(ok);
        out.resize(length);
        return out;
    }

    // 00 02, non-zero padding (its last eight bytes 0x03 when marked), 00,
    // the secret; breakSeparator leaves no zero byte.
    Bytes block(const Bytes& secret, bool marked, bool breakSeparator) const
    {
        Bytes b(size(), 0x5A);
        b[0] = 0x00;
        b[1] = 0x02;
        const size_t separator = b.size() - secret.size() - 1;
        if (marked)
            std::fill(b.begin() + separator - 8, b.begin() + separator, 0x03);
        b[separator] = breakSeparator ? 0x5A : 0x00;
        std::copy(secret.begin(), secret.end(), b.begin() + separator + 1);
        return encrypt(b, RSA_NO_PADDING);
    }

private:
    EVP_PKEY* m_key = nullptr;
};

// What a scripted client sends as its CLIENT-MASTER-KEY.
struct Probe {
    const char* name;
    const char* serverKinds;  // the server's list; the client offers 1, 2, 3
    Bytes kind;
    Bytes clear;
    std::function<Bytes(const ServerPublicKey&)> encrypted;
    Bytes keyArg;
    uint32_t serverConfigured;
    int serverResult;
};

// What the server wrote, as record lengths, and its result.
struct Seen {
    std::vector<size_t> records;
    int server;
};

// The scripted client: its own hello, then the probe's master key; it
// derives keys from the master key it believes in and sends CLIENT-FINISHED
// under them, whatever SERVER-VERIFY holds.
Seen runProbe(V2World& world, const Probe& p, unsigned char host)
{
    SocketPair pair;
    PeerSetup cs;
    cs.context = world.plain();
    cs.v2Spec = "123";
    cs.peerAddress = {203, 0, 113, host};
    PeerSetup ss;
    ss.context = world.server();
    ss.v2Spec = p.serverKinds;
    ss.configured = p.serverConfigured;
    ss.peerAddress = {10, 0, 0, host};
    V2Peer c(cs, pair.fd[0]);
    V2Peer s(ss, pair.fd[1]);
    std::future<int> served = std::async(std::launch::async, [&] { return serve(s, 0); });
    SSLState& cl = c.state;
    EXPECT_EQ(sendClear(c, clientHello(c, {})), 0);
    EXPECT_GT(SSL_ReadRecord(&cl), 0);
    SSLV2ServerHello hello;
    EXPECT_TRUE(SSLV2_ReadServerHello(cl.readCursor, static_cast<unsigned int>(cl.readRemaining), hello));
    Copy(&cl.connectionId, hello.connectionId.data, static_cast<int>(hello.connectionId.length));
    cl.connectionIdLength = static_cast<int32_t>(hello.connectionId.length);
    // Keys from a master key of the kind the server chose.
    EXPECT_EQ(SelectV2CipherSpec(hello.cipherSpecs.data, &cl.pendingSpec), 0);
    const Bytes believed(cl.pendingSpec.keySize, 0x6B);
    StoreMasterKey(&c.store(), believed.data(), static_cast<unsigned int>(believed.size()));
    const Bytes keyArg(8, 0x2C);
    StoreKeyArg(&c.store(), keyArg.data(), 8);
    EXPECT_EQ(ProduceKeys(&cl), 0);
    const ServerPublicKey key(world.serverKey().certificate);
    const Bytes encrypted = p.encrypted(key);
    Bytes m = p.kind;
    for (size_t n : {p.clear.size(), encrypted.size(), p.keyArg.size()}) {
        m.push_back(static_cast<unsigned char>(n >> 8));
        m.push_back(static_cast<unsigned char>(n));
    }
    for (const Bytes* part : {&p.clear, &encrypted, &p.keyArg})
        m.insert(m.end(), part->begin(), part->end());
    m.insert(m.begin(), SSL_V2_MT_CLIENT_MASTER_KEY);
    EXPECT_EQ(sendClear(c, m), 0);
    EXPECT_GT(SSL_ReadRecord(&cl), 0);  // SERVER-VERIFY, unopened
    EXPECT_EQ(SendClientFinished(&cl), 0);
    Seen seen;
    seen.server = served.get();
    ::shutdown(pair.fd[1], SHUT_RDWR);
    for (const WireRecord& r : recordsOf(WireLog::take(pair.fd[1])))
        seen.records.push_back(r.body.size());
    return seen;
}

// Each probe against a good handshake with the same kind: the server's
// records up to CLIENT-FINISHED have the same lengths, then it ends with
// SSL_ERR_IO (the bad MAC of CLIENT-FINISHED) and sends nothing more.
TEST_F(SSLv2MasterKey, UnusableMasterKeysFailOnlyAtClientFinished)
{
    const Bytes kind1 = {1, 0, 0x80}, kind2 = {2, 0, 0x80}, kind3 = {3, 0, 0x80};
    const Bytes secret16(16, 0x6B), secret5(5, 0x6B), clear11(11, 0x6B), keyArg(8, 0x2C);
    auto pkcs1 = [](Bytes secret) {
        return [secret](const ServerPublicKey& k) { return k.encrypt(secret, RSA_PKCS1_PADDING); };
    };
    auto raw = [](Bytes secret, bool marked, bool broken) {
        return [=](const ServerPublicKey& k) { return k.block(secret, marked, broken); };
    };
    const uint32_t v2 = SSL_PROTOCOL_SSLV2;
    const uint32_t withTls = SSL_PROTOCOL_SSLV2 | SSL_PROTOCOL_TLSV1;
    const Probe goods[] = {
        {"good 1", "1", kind1, {}, pkcs1(secret16), {}, withTls, 0},
        {"good 2", "2", kind2, clear11, pkcs1(secret5), {}, withTls, 0},
        {"good 3", "3", kind3, {}, pkcs1(secret16), keyArg, withTls, 0},
    };
    const Probe probes[] = {
        {"another kind", "3", kind1, {}, pkcs1(secret16), keyArg, withTls, SSL_ERR_IO},
        {"clear bytes for kind 1", "1", kind1, clear11, pkcs1(secret5), {}, withTls, SSL_ERR_IO},
        {"clear bytes before a whole kind 1 key", "1", kind1, clear11, pkcs1(secret16), {}, withTls, SSL_ERR_IO},
        {"four decrypted bytes for kind 2", "2", kind2, Bytes(12, 0x6B), pkcs1(Bytes(4, 0x6B)), {}, withTls,
         SSL_ERR_IO},
        {"four decrypted bytes after 11 clear", "2", kind2, clear11, pkcs1(Bytes(4, 0x6B)), {}, withTls,
         SSL_ERR_IO},
        {"bad RSA padding", "1", kind1, {}, raw(secret16, false, true), {}, withTls, SSL_ERR_IO},
        {"rollback mark, TLS configured", "1", kind1, {}, raw(secret16, true, false), {}, withTls, SSL_ERR_IO},
        {"rollback mark, SSL 2.0 alone", "1", kind1, {}, raw(secret16, true, false), {}, v2, 0},
        {"a key argument for kind 1", "1", kind1, {}, pkcs1(secret16), keyArg, withTls, SSL_ERR_IO},
        {"no key argument for kind 3", "3", kind3, {}, pkcs1(secret16), {}, withTls, SSL_ERR_IO},
    };
    unsigned char host = 1;
    std::map<std::string, Seen> reference;
    for (const Probe& g : goods) {
        SCOPED_TRACE(g.name);
        reference[g.serverKinds] = runProbe(world(), g, host++);
        ASSERT_EQ(reference[g.serverKinds].server, 0);
        ASSERT_EQ(reference[g.serverKinds].records.size(), 3u);  // SERVER-HELLO, -VERIFY, -FINISHED
    }
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        const Seen seen = runProbe(world(), p, host++);
        const Seen& good = reference[p.serverKinds];
        EXPECT_EQ(seen.server, p.serverResult);
        const size_t expected = p.serverResult == 0 ? 3 : 2;
        ASSERT_EQ(seen.records.size(), expected);
        for (size_t i = 0; i < expected; ++i)
            EXPECT_EQ(seen.records[i], good.records[i]) << "record " << i;
    }
}

}  // namespace
