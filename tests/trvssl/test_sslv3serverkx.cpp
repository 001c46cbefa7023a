// The server's key exchange against a client written here by hand (TLS 1.0,
// NULL-SHA or the 40-bit RC4-MD5 export suite, its keys from libcrypto's
// TLS1-PRF), so that its ClientKeyExchange can be broken on purpose: a good
// one and the bad ones (bad padding, 47 bytes, the wrong version, the own
// key where the temporary one was due) must draw the same records, of the
// same types and lengths, up to the client's Finished, and then the bad
// ones a single (2, 20).
#include "loopback.h"
#include "serverfixtures.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <sys/socket.h>

namespace {

typedef std::vector<unsigned char> Bytes;

// One record as it came off the wire: the content type from its header and the body, still
// encrypted where a cipher is in force. The version bytes of the header are dropped.
struct Record {
    int type;
    Bytes body;
};

// The left operand comes by value, so a chain of + keeps extending a temporary and leaves the
// named operands unchanged.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The characters without their NUL, since the PRF's labels are hashed without one.
Bytes text(const char* label)
{
    return Bytes(label, label + std::strlen(label));
}

// Callers join label and randoms into the one seed, as the PRF does itself. A shorter length
// yields a prefix of the longer output, so asking for a few bytes too many changes none of those
// before.
Bytes prf(const Bytes& secret, const Bytes& seed, size_t length)
{
    Bytes out(length);
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "TLS1-PRF", nullptr);
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    // The parameters only point at secret and seed, so both must live until the derive call below;
    // the const_casts satisfy the constructors' signatures.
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

// Takes the largest digest size first and cuts to what was written: 16 bytes for MD5, 20 for
// SHA-1.
Bytes digest(const EVP_MD* md, const Bytes& data)
{
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &n, md, nullptr);
    out.resize(n);
    return out;
}

// Puts the type and a 24-bit big-endian length before the body. A Finished of 12 bytes becomes 20,
// 0, 0, 12 and the data, 16 bytes in all.
Bytes handshake(int type, const Bytes& body)
{
    const size_t n = body.size();
    return Bytes{static_cast<unsigned char>(type), static_cast<unsigned char>(n >> 16),
                 static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)} + body;
}

// RC4 (the export suite's cipher), kept here: libcrypto has it only in its
// legacy provider.
Bytes rc4(const Bytes& key, const Bytes& data)
{
    // The state is built afresh on each call, so the result fits only the first record under a
    // key; the client encrypts just one. The key must not be empty, as its length is the divisor
    // below.
    unsigned char box[256];
    for (int i = 0; i < 256; ++i)
        box[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + box[i] + key[size_t(i) % key.size()]) & 0xFF;
        std::swap(box[i], box[j]);
    }
    Bytes out(data.size());
    // The keystream is XORed onto the data, so the output is as long as the input.
    for (size_t n = 0, i = 0, j = 0; n < data.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + box[i]) & 0xFF;
        std::swap(box[i], box[j]);
        out[n] = data[n] ^ box[(box[i] + box[j]) & 0xFF];
    }
    return out;
}

// An RSA public key from the big-endian numbers of a ServerKeyExchange.
EVP_PKEY* publicKey(const unsigned char* n, size_t nLength, const unsigned char* e, size_t eLength)
{
    // The builder keeps pointers to both numbers until OSSL_PARAM_BLD_to_param has copied them,
    // which is why they are freed only at the end. The caller owns the returned key.
    BIGNUM* modulus = BN_bin2bn(n, int(nLength), nullptr);
    BIGNUM* exponent = BN_bin2bn(e, int(eLength), nullptr);
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, modulus);
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, exponent);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    EXPECT_EQ(EVP_PKEY_fromdata_init(ctx), 1);
    EXPECT_EQ(EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params), 1);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    BN_free(exponent);
    BN_free(modulus);
    return key;
}

// trvsock-server over a key database whose own key is 512 bits, made
// once: it keeps the export suites' block under that key itself.
std::vector<std::string> smallKeyServer(const char* cipher)
{
    // Only the database is static: the first call makes the key, has the fixture's intermediate
    // side sign its request and fills the file. The argument list is built anew each time with the
    // cipher asked for.
    ssltest::PeerIdentities& ids = ssltest::PeerIdentities::get();
    static const std::string db = [&ids] {
        const std::string key = ids.file("small.key");
        const std::string request = ids.file("small.csr.der");
        trvtest::opensslOutput({"req", "-new", "-newkey", "rsa:512", "-nodes", "-keyout", key, "-outform", "DER",
                                "-out", request, "-subj", "/O=Fixture Peers/CN=localhost"});
        trvtest::OpensslKey small;
        small.certificate = ids.ca.issueRequest("small", trvtest::readFile(request));
        small.privateKeyInfo = trvtest::opensslOutput({"pkcs8", "-topk8", "-nocrypt", "-in", key, "-outform", "DER"});
        const std::string path = ids.file("small.kdb");
        trvtest::KeyDbFixture fixture(path, ids.password);
        fixture.addTrustedCA("root", ids.ca.root.certificate);
        fixture.addTrustedCA("intermediate", ids.ca.intermediate.certificate);
        fixture.addKey("small", small, false, true);
        fixture.close();
        return path;
    }();
    return {TRVSOCK_SERVER, "-accept", "{port}", "-keydb", db, "-pass", ids.password, "-tls1", "-cipher", cipher};
}

// How encrypt spoils the block. ownKey alters only the recipient, and so makes a difference only
// when the server sent a temporary key.
enum class Fault { none, padding, shortSecret, version, ownKey };

// Low bytes of the cipher suite numbers; hello sends 0 as the high byte. They match the "02" and
// "03" given to the servers in the test.
const unsigned char kNullSha = 0x02;
const unsigned char kExportRc4Md5 = 0x03;

// One object makes one handshake: the transcript, the randoms and the keys are gathered on the way
// and never reset, so run is called once per client. It owns the socket and both keys, hence no
// copying.
class HandClient {
public:
    HandClient(int port, unsigned char suite) : m_fd(trvtest::connectToLoopback(port)), m_suite(suite) {}
    ~HandClient()
    {
        // EVP_PKEY_free ignores null, so a client that got no ServerKeyExchange needs no special
        // case.
        EVP_PKEY_free(m_key);
        EVP_PKEY_free(m_temporaryKey);
        close(m_fd);
    }
    HandClient(const HandClient&) = delete;
    HandClient& operator=(const HandClient&) = delete;

    // Whether the server's flight carried a ServerKeyExchange.
    bool temporaryKey() const { return m_temporaryKey != nullptr; }

    // Runs the handshake with the fault; the server's records after its
    // flight, as (type, length, first body bytes).
    std::vector<Record> run(Fault fault)
    {
        // The order is fixed: the flight supplies the server random and the keys that everything
        // below needs.
        hello();
        readFlight();
        // The version offered in the hello, 3.1, and 46 random bytes make the 48 of a premaster
        // secret.
        Bytes premaster = Bytes{3, 1} + random(46);
        // Must come before the master secret is derived: under the version fault encrypt changes
        // premaster itself. TLS puts a two-byte length before the encrypted block.
        const Bytes cke = handshake(16, lengthPrefixed(encrypt(fault, premaster)));
        // The Finished hashes cover the ClientKeyExchange, so it joins the transcript first. The
        // ChangeCipherSpec is no handshake message and stays out.
        m_transcript = m_transcript + cke;
        // The client random comes first here, while the key expansion in protectedFinished takes
        // the server's first; swapping either gives keys the server does not share.
        const Bytes master = prf(premaster, text("master secret") + m_clientRandom + m_serverRandom, 48);
        const Bytes hashes = digest(EVP_md5(), m_transcript) + digest(EVP_sha1(), m_transcript);
        const Bytes finished = handshake(20, prf(master, text("client finished") + hashes, 12));
        sendRecord(22, cke);
        // The ChangeCipherSpec, a single 1; what the client sends after it is protected.
        sendRecord(20, Bytes{1});
        sendRecord(22, protectedFinished(master, finished));
        std::vector<Record> answers;
        Record r;
        // Two records are enough: ChangeCipherSpec, then Finished or alert. Waiting for a third
        // could block after a good handshake. A connection closed early gives fewer, which the
        // test checks by size.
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
        // After version and random: an empty session id, 4 bytes of suites (the wanted one and
        // 0x00FF, the renegotiation signal), and one compression method, null. That makes 2 + 32 +
        // 9 = 43 bytes.
        const Bytes body = Bytes{3, 1} + m_clientRandom + Bytes{0, 0, 4, 0, m_suite, 0, 0xFF, 1, 0};
        const Bytes m = handshake(1, body);
        m_transcript = m;
        sendRecord(22, m);
    }

    void readFlight()
    {
        // Messages and records need not line up: one record may hold several messages and one
        // message may span records. Bytes wait here until the length in the 4-byte header is
        // covered.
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
                // The whole message goes in, header included, but no record header, as both sides
                // hash it that way.
                m_transcript = m_transcript + m;
                take(m);
                // 14 is ServerHelloDone, the end of the server's flight.
                done = m[0] == 14;
            }
        }
    }

    void take(const Bytes& m)
    {
        // ServerHello: 4 bytes of header and 2 of version precede the 32 random bytes, so they lie
        // at 6 to 37.
        if (m[0] == 2)
            m_serverRandom.assign(m.begin() + 6, m.begin() + 38);
        if (m[0] == 11) {
            // Certificate: 4 bytes of header, 3 of list length and 3 of the first certificate's
            // length. d2i_X509 stops after that first one, the server's own, so the rest of the
            // chain is left unread.
            const unsigned char* der = m.data() + 10;
            X509* cert = d2i_X509(nullptr, &der, long(m.size() - 10));
            ASSERT_NE(cert, nullptr);
            m_key = X509_get_pubkey(cert);
            X509_free(cert);
        }
        if (m[0] == 12) {
            // ServerKeyExchange: modulus and exponent, each after a two-byte length. With a
            // 64-byte modulus, n is 64, the exponent's length is at 70 and 71 and the exponent
            // starts at 72. The signature behind them is not read.
            const size_t n = size_t(m[4]) << 8 | m[5];
            const size_t e = size_t(m[6 + n]) << 8 | m[7 + n];
            m_temporaryKey = publicKey(m.data() + 6, n, m.data() + 8 + n, e);
        }
    }

    // The Finished with its MAC, and under the export suite encrypted with
    // the final client write key (RFC 2246 6.3).
    Bytes protectedFinished(const Bytes& master, const Bytes& finished)
    {
        // The export suite needs 42 bytes: two MAC keys of 16, then two write keys of 5. NULL-SHA
        // uses two MAC keys of 20 and ignores the last two bytes. The client's MAC key is first in
        // both.
        const Bytes keys = prf(master, text("key expansion") + m_serverRandom + m_clientRandom, 42);
        if (m_suite == kNullSha)
            return finished + mac(EVP_sha1(), Bytes(keys.begin(), keys.begin() + 20), 22, finished);
        // The client's 5 bytes (40 bits) follow the two MAC keys, 2 * 16 = 32.
        const Bytes writeKey(keys.begin() + 32, keys.begin() + 37);
        const Bytes finalKey = prf(writeKey, text("client write key") + m_clientRandom + m_serverRandom, 16);
        // The MAC is taken over the plaintext and encrypted along with it: 16 bytes of Finished
        // and 16 of MAC make a 32-byte record.
        return rc4(finalKey, finished + mac(EVP_md5(), Bytes(keys.begin(), keys.begin() + 16), 22, finished));
    }

    // Returns the encrypted block. Only the version fault reaches the caller's premaster; the
    // other faults work on a copy or on the choice of key.
    Bytes encrypt(Fault fault, Bytes& premaster)
    {
        if (fault == Fault::version)
            premaster[1] = 0;
        Bytes block = premaster;
        // The copy loses a byte, while the caller still derives its master secret from all 48.
        if (fault == Fault::shortSecret)
            block.pop_back();
        int padding = RSA_PKCS1_PADDING;
        // The temporary key when the server sent one, unless the fault is
        // to use the own key all the same.
        EVP_PKEY* to = m_temporaryKey != nullptr && fault != Fault::ownKey ? m_temporaryKey : m_key;
        // The modulus size in bytes, 64 for a 512-bit key; the encrypted block has this length
        // too.
        const size_t k = size_t(EVP_PKEY_get_size(to));
        if (fault == Fault::padding) {
            // Type 2 padding that never ends in its zero byte.
            block = Bytes{0, 2} + Bytes(k - 2, 0x5A);
            padding = RSA_NO_PADDING;
        }
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(to, nullptr);
        Bytes out(k);
        // Room on the way in, bytes written on the way out.
        size_t n = k;
        EXPECT_EQ(EVP_PKEY_encrypt_init(ctx), 1);
        EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx, padding), 1);
        EXPECT_EQ(EVP_PKEY_encrypt(ctx, out.data(), &n, block.data(), block.size()), 1);
        EVP_PKEY_CTX_free(ctx);
        out.resize(n);
        return out;
    }

    Bytes mac(const EVP_MD* md, const Bytes& key, int type, const Bytes& data)
    {
        // The TLS MAC covers sequence number, type, version and plaintext length before the data.
        // The eight zero bytes are the sequence number, right only for the first record after the
        // ChangeCipherSpec.
        const Bytes header = Bytes(8, 0) + Bytes{static_cast<unsigned char>(type), 3, 1,
                                                 static_cast<unsigned char>(data.size() >> 8),
                                                 static_cast<unsigned char>(data.size())};
        const Bytes in = header + data;
        Bytes out(EVP_MAX_MD_SIZE);
        unsigned int n = 0;
        HMAC(md, key.data(), int(key.size()), in.data(), in.size(), out.data(), &n);
        out.resize(n);
        return out;
    }

    void sendRecord(int type, const Bytes& body)
    {
        const Bytes r = Bytes{static_cast<unsigned char>(type), 3, 1, static_cast<unsigned char>(body.size() >> 8),
                              static_cast<unsigned char>(body.size())} + body;
        // MSG_NOSIGNAL turns a connection the server has closed into a failed check here; a
        // SIGPIPE would end the test process.
        ASSERT_EQ(send(m_fd, r.data(), r.size(), MSG_NOSIGNAL), ssize_t(r.size()));
    }

    bool readExactly(unsigned char* at, size_t n)
    {
        // recv may return less than asked, so it is repeated until n bytes are in. A closed
        // connection and an error both give false; n of 0 succeeds at once, as an empty record
        // body needs.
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
        // The length is the last two header bytes, big-endian. On a false return r may be half
        // filled, so callers use it only after true.
        r.body.assign(size_t(header[3]) << 8 | header[4], 0);
        return readExactly(r.body.data(), r.body.size());
    }

    int m_fd;
    Bytes m_clientRandom;
    Bytes m_serverRandom;
    // Handshake messages of both sides in order, with their own headers, as the Finished hashes
    // need them.
    Bytes m_transcript;
    unsigned char m_suite;
    EVP_PKEY* m_key = nullptr;
    // Stays null unless the flight held a ServerKeyExchange; when set, encrypt prefers it to the
    // certificate's key.
    EVP_PKEY* m_temporaryKey = nullptr;
};

}  // namespace

// Under the 40-bit export suite the 1024-bit server key only signs: the
// block must go to the temporary key, and one made for the own key is as
// bad as any other; a 512-bit own key sends no temporary key and takes the
// block itself.  The export suite's alert is encrypted (RC4, MD5 MAC:
// 2 + 16 bytes).
TEST(SSLServerKeyExchange, BadPremasterLooksLikeGoodUntilFinished)
{
    struct Case {
        unsigned char suite;
        std::vector<std::string> server;
        bool temporaryKey;
        std::vector<Fault> faults;
        // Body length of the alert record: for NULL-SHA 2 bytes of alert and 20 of SHA-1 MAC, 22.
        size_t alertLength;
    };
    const Case cases[] = {
        {kNullSha, ssltest::exampleServer({"-cipher", "02"}), false,
         {Fault::padding, Fault::shortSecret, Fault::version}, 22},
        {kExportRc4Md5, ssltest::exampleServer({"-cipher", "03"}), true,
         {Fault::ownKey, Fault::padding, Fault::version}, 18},
        {kExportRc4Md5, smallKeyServer("03"), false, {Fault::padding}, 18},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.suite) + (c.temporaryKey ? " temporary key" : " own key");
        trvtest::PeerServer server(c.server, ssltest::PeerIdentities::get().file("kx.log"));
        ASSERT_TRUE(server.listening()) << server.log();
        std::vector<Record> good;
        {
            // The inner block closes the good connection before the faulty clients connect to the
            // same server.
            HandClient client(server.port(), c.suite);
            good = client.run(Fault::none);
            EXPECT_EQ(client.temporaryKey(), c.temporaryKey) << name;
        }
        // Stops here when records are missing, since the lines below index both.
        ASSERT_EQ(good.size(), 2u) << name << server.log();
        EXPECT_EQ(good[0].type, 20) << name;
        EXPECT_EQ(good[1].type, 22) << name << ": the server's Finished";
        for (Fault fault : c.faults) {
            const std::string where = name + " fault " + std::to_string(int(fault));
            // A new client for each fault, with its own connection, randoms and premaster, so only
            // types and lengths can be compared, not bytes.
            HandClient client(server.port(), c.suite);
            const std::vector<Record> got = client.run(fault);
            ASSERT_EQ(got.size(), 2u) << where << server.log();
            EXPECT_EQ(got[0].type, good[0].type) << where;
            EXPECT_EQ(got[0].body.size(), good[0].body.size()) << where;
            // The first difference allowed: an alert (21) where the good run had the Finished
            // (22).
            EXPECT_EQ(got[1].type, 21) << where;
            ASSERT_EQ(got[1].body.size(), c.alertLength) << where;
            // Only NULL-SHA leaves the alert readable: 2 is fatal, 20 bad_record_mac. Under RC4
            // the type and length must do.
            if (c.suite == kNullSha) {
                EXPECT_EQ(got[1].body[0], 2) << where;
                EXPECT_EQ(got[1].body[1], 20) << where;
            }
        }
    }
}
