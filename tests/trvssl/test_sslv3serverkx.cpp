// The server's key exchange against a client written here by hand (TLS 1.0,
// NULL-SHA, its keys from libcrypto's TLS1-PRF), so that its
// ClientKeyExchange can be broken on purpose: a good one and three bad ones
// (bad padding, 47 bytes, the wrong version) must draw the same records,
// of the same types and lengths, up to the client's Finished, and then the
// bad ones a single (2, 20).
#include "loopback.h"
#include "serverfixtures.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <sys/socket.h>

namespace {

typedef std::vector<unsigned char> Bytes;

struct Record {
    int type;
    Bytes body;
};

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text(const char* label)
{
    return Bytes(label, label + std::strlen(label));
}

Bytes prf(const Bytes& secret, const Bytes& seed, size_t length)
{
    Bytes out(length);
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "TLS1-PRF", nullptr);
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("MD5-SHA1"), 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SECRET, const_cast<unsigned char*>(secret.data()),
                                          secret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SEED, const_cast<unsigned char*>(seed.data()), seed.size()),
        OSSL_PARAM_construct_end()};
    EXPECT_EQ(EVP_KDF_derive(ctx, out.data(), out.size(), params), 1);
    EVP_KDF_CTX_free(ctx);
    EVP_KDF_free(kdf);
    return out;
}

Bytes digest(const EVP_MD* md, const Bytes& data)
{
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &n, md, nullptr);
    out.resize(n);
    return out;
}

Bytes handshake(int type, const Bytes& body)
{
    const size_t n = body.size();
    return Bytes{static_cast<unsigned char>(type), static_cast<unsigned char>(n >> 16),
                 static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)} + body;
}

enum class Fault { none, padding, shortSecret, version };

class HandClient {
public:
    explicit HandClient(int port) : m_fd(trvtest::connectToLoopback(port)) {}
    ~HandClient()
    {
        EVP_PKEY_free(m_key);
        close(m_fd);
    }
    HandClient(const HandClient&) = delete;
    HandClient& operator=(const HandClient&) = delete;

    // Runs the handshake with the fault; the server's records after its
    // flight, as (type, length, first body bytes).
    std::vector<Record> run(Fault fault)
    {
        hello();
        readFlight();
        Bytes premaster = Bytes{3, 1} + random(46);
        const Bytes cke = handshake(16, lengthPrefixed(encrypt(fault, premaster)));
        m_transcript = m_transcript + cke;
        const Bytes master = prf(premaster, text("master secret") + m_clientRandom + m_serverRandom, 48);
        const Bytes keys = prf(master, text("key expansion") + m_serverRandom + m_clientRandom, 40);
        const Bytes hashes = digest(EVP_md5(), m_transcript) + digest(EVP_sha1(), m_transcript);
        const Bytes finished = handshake(20, prf(master, text("client finished") + hashes, 12));
        sendRecord(22, cke);
        sendRecord(20, Bytes{1});
        sendRecord(22, finished + mac(Bytes(keys.begin(), keys.begin() + 20), 22, finished));
        std::vector<Record> answers;
        Record r;
        while (answers.size() < 2 && readRecord(r))
            answers.push_back(r);
        return answers;
    }

private:
    Bytes random(size_t n)
    {
        Bytes out(n);
        RAND_bytes(out.data(), static_cast<int>(n));
        return out;
    }

    static Bytes lengthPrefixed(const Bytes& b)
    {
        return Bytes{static_cast<unsigned char>(b.size() >> 8), static_cast<unsigned char>(b.size())} + b;
    }

    void hello()
    {
        m_clientRandom = random(32);
        const Bytes body = Bytes{3, 1} + m_clientRandom + Bytes{0, 0, 4, 0, 2, 0, 0xFF, 1, 0};
        const Bytes m = handshake(1, body);
        m_transcript = m;
        sendRecord(22, m);
    }

    void readFlight()
    {
        Bytes pending;
        Record r;
        for (bool done = false; !done && readRecord(r);) {
            ASSERT_EQ(r.type, 22);
            pending = pending + r.body;
            while (pending.size() >= 4) {
                const size_t n = size_t(pending[1]) << 16 | size_t(pending[2]) << 8 | pending[3];
                if (pending.size() < 4 + n)
                    break;
                const Bytes m(pending.begin(), pending.begin() + long(4 + n));
                pending.erase(pending.begin(), pending.begin() + long(4 + n));
                m_transcript = m_transcript + m;
                take(m);
                done = m[0] == 14;
            }
        }
    }

    void take(const Bytes& m)
    {
        if (m[0] == 2)
            m_serverRandom.assign(m.begin() + 6, m.begin() + 38);
        if (m[0] == 11) {
            const unsigned char* der = m.data() + 10;
            X509* cert = d2i_X509(nullptr, &der, long(m.size() - 10));
            ASSERT_NE(cert, nullptr);
            m_key = X509_get_pubkey(cert);
            X509_free(cert);
        }
    }

    Bytes encrypt(Fault fault, Bytes& premaster)
    {
        if (fault == Fault::version)
            premaster[1] = 0;
        Bytes block = premaster;
        if (fault == Fault::shortSecret)
            block.pop_back();
        int padding = RSA_PKCS1_PADDING;
        const size_t k = size_t(EVP_PKEY_get_size(m_key));
        if (fault == Fault::padding) {
            // Type 2 padding that never ends in its zero byte.
            block = Bytes{0, 2} + Bytes(k - 2, 0x5A);
            padding = RSA_NO_PADDING;
        }
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(m_key, nullptr);
        Bytes out(k);
        size_t n = k;
        EXPECT_EQ(EVP_PKEY_encrypt_init(ctx), 1);
        EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx, padding), 1);
        EXPECT_EQ(EVP_PKEY_encrypt(ctx, out.data(), &n, block.data(), block.size()), 1);
        EVP_PKEY_CTX_free(ctx);
        out.resize(n);
        return out;
    }

    Bytes mac(const Bytes& key, int type, const Bytes& data)
    {
        const Bytes header = Bytes(8, 0) + Bytes{static_cast<unsigned char>(type), 3, 1,
                                                 static_cast<unsigned char>(data.size() >> 8),
                                                 static_cast<unsigned char>(data.size())};
        const Bytes in = header + data;
        Bytes out(20);
        unsigned int n = 20;
        HMAC(EVP_sha1(), key.data(), int(key.size()), in.data(), in.size(), out.data(), &n);
        return out;
    }

    void sendRecord(int type, const Bytes& body)
    {
        const Bytes r = Bytes{static_cast<unsigned char>(type), 3, 1, static_cast<unsigned char>(body.size() >> 8),
                              static_cast<unsigned char>(body.size())} + body;
        ASSERT_EQ(send(m_fd, r.data(), r.size(), MSG_NOSIGNAL), ssize_t(r.size()));
    }

    bool readExactly(unsigned char* at, size_t n)
    {
        while (n > 0) {
            const ssize_t got = recv(m_fd, at, n, 0);
            if (got <= 0)
                return false;
            at += got;
            n -= size_t(got);
        }
        return true;
    }

    bool readRecord(Record& r)
    {
        unsigned char header[5];
        if (!readExactly(header, 5))
            return false;
        r.type = header[0];
        r.body.assign(size_t(header[3]) << 8 | header[4], 0);
        return readExactly(r.body.data(), r.body.size());
    }

    int m_fd;
    Bytes m_clientRandom;
    Bytes m_serverRandom;
    Bytes m_transcript;
    EVP_PKEY* m_key = nullptr;
};

}  // namespace

TEST(SSLServerKeyExchange, BadPremasterLooksLikeGoodUntilFinished)
{
    trvtest::PeerServer server(ssltest::exampleServer({"-cipher", "02"}), ssltest::PeerIdentities::get().file("kx.log"));
    ASSERT_TRUE(server.listening()) << server.log();
    std::vector<Record> good;
    {
        HandClient client(server.port());
        good = client.run(Fault::none);
    }
    ASSERT_EQ(good.size(), 2u) << server.log();
    EXPECT_EQ(good[0].type, 20);
    EXPECT_EQ(good[1].type, 22) << "the server's Finished";
    for (Fault fault : {Fault::padding, Fault::shortSecret, Fault::version}) {
        HandClient client(server.port());
        const std::vector<Record> got = client.run(fault);
        ASSERT_EQ(got.size(), 2u) << int(fault) << server.log();
        EXPECT_EQ(got[0].type, good[0].type) << int(fault);
        EXPECT_EQ(got[0].body.size(), good[0].body.size()) << int(fault);
        EXPECT_EQ(got[1].type, 21) << int(fault);
        ASSERT_EQ(got[1].body.size(), 22u) << int(fault);
        EXPECT_EQ(got[1].body[0], 2) << int(fault);
        EXPECT_EQ(got[1].body[1], 20) << int(fault);
    }
}
