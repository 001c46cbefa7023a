// A client written out in the test, over a loopback socket, that signals
// nothing of RFC 5746 and sends exactly the bytes a case asks for: the
// SSL 3.0 or TLS 1.0 handshake at NULL-SHA (RSA key exchange) with
// libcrypto for the encryption, the PRF and the digests, so the server's
// handshake is checked against a key schedule it shares nothing with
// (RFC 6101, RFC 2246).
#ifndef TESTS_TRVSSL_SCRIPTEDCLIENT_H
#define TESTS_TRVSSL_SCRIPTEDCLIENT_H

#include "loopback.h"
#include "recordpeer.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ssltest {

// read() sets type as soon as a full five-byte header is in, so -1 means that no record came. In
// m_kept the same -1 marks an empty slot.
struct ScriptedRecord {
    int type = -1;  // -1: the server closed or went silent
    Bytes body;     // without its MAC
};

// The calls have an order: hello() makes the random, start() sends that hello and collects the
// server's random and certificate, and finish() derives the keys from them. Messages given to
// sendHandshake() enter the transcript that both Finished messages are computed over; bytes given
// to send() or sendRaw() do not.
class ScriptedClient {
public:
    // Record content types. ChangeCipherSpec is written as a plain 20 in finish(), where 20 is
    // also the handshake type of Finished; the two numbers belong to different layers.
    static constexpr int kHandshake = 22;
    static constexpr int kAlert = 21;
    static constexpr int kData = 23;

    // minor: 0 for SSL 3.0, 1 for TLS 1.0.
    ScriptedClient(int port, int minor) : m_fd(trvtest::connectToLoopback(port)), m_minor(minor)
    {
        // A receive gives up after 20 seconds, so a server that says nothing ends in a failed case
        // and not in a hung test run.
        const timeval wait = {20, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~ScriptedClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The object owns its socket; a copy would close the same descriptor a second time.
    ScriptedClient(const ScriptedClient&) = delete;
    ScriptedClient& operator=(const ScriptedClient&) = delete;

    // A ClientHello message: a fresh random, no compression, no extensions.
    Bytes hello(const Bytes& sessionId = {}, const Bytes& suites = {0, 2})
    {
        // The random is kept for the key derivation. Another call replaces it, so the hello built
        // last must be the one that is sent, or the two sides reach different keys.
        m_clientRandom = random(32);
        // With the default arguments the body is 2 version bytes, 32 random, 1 for the empty
        // session ID's length, 2 for the suites' length, 2 for the suite and 2 for compression: 41
        // bytes, or 45 with the handshake header.
        Bytes body = {3, static_cast<unsigned char>(m_minor)};
        append(body, m_clientRandom);
        body.push_back(static_cast<unsigned char>(sessionId.size()));
        append(body, sessionId);
        body.push_back(static_cast<unsigned char>(suites.size() >> 8));
        body.push_back(static_cast<unsigned char>(suites.size()));
        append(body, suites);
        append(body, {1, 0});
        return message(1, body);
    }

    static Bytes message(int type, const Bytes& body)
    {
        // The handshake header is the type and a 24-bit big-endian length that does not count
        // these four bytes. A 41-byte ClientHello body gives 01 00 00 29.
        Bytes m = {static_cast<unsigned char>(type), static_cast<unsigned char>(body.size() >> 16),
                   static_cast<unsigned char>(body.size() >> 8), static_cast<unsigned char>(body.size())};
        append(m, body);
        return m;
    }

    // A Certificate message holding one DER certificate.
    static Bytes certificate(const Bytes& der)
    {
        // The certificate has its own 3-byte length and the list around it another: 500 bytes of
        // DER give 00 01 F4 inside and 00 01 F7 outside. An empty der leaves just the three length
        // bytes here, and the message then holds an empty list, 00 00 00.
        Bytes list = {static_cast<unsigned char>(der.size() >> 16), static_cast<unsigned char>(der.size() >> 8),
                      static_cast<unsigned char>(der.size())};
        append(list, der);
        return message(11, list.size() > 3 ? withLength3(list) : Bytes{0, 0, 0});
    }

    // One record, under the client's MAC once its ChangeCipherSpec went.
    void send(int type, const Bytes& body)
    {
        // The writer advances its sequence number with each record it builds, so a record made
        // here has to go out once and in this order for the server to accept the MACs after it.
        const Bytes record = m_writer ? m_writer->record(type, body) : plain(type, body);
        sendRaw(record);
    }
    void sendHandshake(const Bytes& m)
    {
        // The transcript takes the message with its handshake header but without a record header.
        // A handshake message sent through send() directly would be missing from it, and both
        // verify data values would come out wrong.
        append(m_transcript, m);
        send(kHandshake, m);
    }
    void sendRaw(const Bytes& bytes)
    {
        // MSG_NOSIGNAL turns a write to a closed connection into a failed assertion; without it
        // SIGPIPE would end the test process. The assertion returns from this function alone, so
        // the caller goes on.
        ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }

    // The next record; its MAC is checked once the server's keys are on.
    ScriptedRecord read()
    {
        ScriptedRecord r;
        // A record nextMessage() put aside is handed out first. The swap leaves type -1 behind, so
        // it is given once, and its MAC is not checked again, which would advance the reader's
        // sequence number twice.
        if (m_kept.type != -1) {
            std::swap(r, m_kept);
            return r;
        }
        Bytes header = trvtest::receiveUpTo(m_fd, 5);
        if (header.size() < 5)
            return r;
        // The length is big-endian: header bytes 00 24 ask for 36 bytes, which is a TLS 1.0
        // Finished of 16 bytes and its 20-byte MAC.
        r.body = trvtest::receiveUpTo(m_fd, size_t(header[3]) << 8 | header[4]);
        r.type = header[0];
        EXPECT_EQ(header[1], 3);
        EXPECT_EQ(header[2], m_minor);
        if (m_reader != nullptr) {
            EXPECT_GE(r.body.size(), 20u) << "record without its MAC";
            if (r.body.size() < 20)
                return r;
            const Bytes mac(r.body.end() - 20, r.body.end());
            // The MAC covers the data and the data's own length, so the body is cut back before
            // macOf() sees it. That call also moves the expected sequence number on, so it must
            // run once per record.
            r.body.resize(r.body.size() - 20);
            EXPECT_EQ(mac, m_reader->macOf(r.type, r.body)) << "record MAC";
        }
        return r;
    }

    // Sends the hello and reads the server's flight through ServerHelloDone;
    // false when something else came.
    bool start(const Bytes& clientHello)
    {
        sendHandshake(clientHello);
        for (;;) {
            const Bytes m = nextMessage();
            if (m.empty())
                return false;
            append(m_transcript, m);
            const Bytes body(m.begin() + 4, m.end());
            // A ServerHello body starts with two version bytes, then the 32-byte random at offsets
            // 2 to 33, hence the minimum of 34.
            if (m[0] == 2 && body.size() >= 34)
                m_serverRandom.assign(body.begin() + 2, body.begin() + 34);
            // Three bytes of list length and three of certificate length come first. Whatever
            // follows the first certificate is kept too, which does no harm because d2i_X509 reads
            // one DER structure and stops.
            if (m[0] == 11 && body.size() > 6)
                m_serverCertificate.assign(body.begin() + 6, body.end());
            if (m[0] == 13)
                certificateRequested = true;
            if (m[0] == 14)
                return true;
        }
    }

    // ClientKeyExchange, ChangeCipherSpec and Finished, then the server's
    // ChangeCipherSpec and Finished, which must hold the right verify data.
    bool finish()
    {
        const Bytes pre = preMaster();
        Bytes exchange = encryptTo(pre);
        // TLS 1.0 puts a two-byte length before the encrypted secret, SSL 3.0 sends it bare: 128
        // encrypted bytes become 130 with 00 80 in front.
        if (m_minor == 1)
            exchange = withLength2(exchange);
        sendHandshake(message(16, exchange));
        // The master secret takes the client's random first, the key block below the server's
        // first. Swapping either order gives keys the server does not have.
        m_master = m_minor == 1 ? prf(pre, "master secret", join(m_clientRandom, m_serverRandom), 48)
                                : ssl3Block(pre, join(m_clientRandom, m_serverRandom), 48);
        // The NULL cipher needs neither keys nor IVs, so 40 bytes cover it: 20 for the client's
        // MAC secret, then 20 for the server's.
        const Bytes keys = m_minor == 1 ? prf(m_master, "key expansion", join(m_serverRandom, m_clientRandom), 40)
                                        : ssl3Block(m_master, join(m_serverRandom, m_clientRandom), 40);
        // ChangeCipherSpec goes out before the writer exists, so it has no MAC, and through
        // send(), as it is no handshake message and stays out of the transcript. The new writer
        // then starts at sequence number 0 with Finished.
        send(20, {1});
        m_writer = std::make_unique<RecordPeer>(macKeys(Bytes(keys.begin(), keys.begin() + 20)), false);
        // The verify data is computed before sendHandshake() adds this message to the transcript.
        // The server's value, computed below, covers it.
        const Bytes ours = message(20, finished(true));
        sendHandshake(ours);
        const ScriptedRecord ccs = read();
        if (ccs.type != 20)
            return false;
        // The reader is created only after the server's ChangeCipherSpec, which carries no MAC;
        // the Finished that follows is its record number 0.
        m_reader = std::make_unique<RecordPeer>(macKeys(Bytes(keys.begin() + 20, keys.end())), false);
        const ScriptedRecord theirs = read();
        return theirs.type == kHandshake && theirs.body == message(20, finished(false));
    }

    // Set by start() on a CertificateRequest. finish() sends no Certificate, so an answer has to
    // go through sendHandshake() between the two calls.
    bool certificateRequested = false;

private:
    static void append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }
    static Bytes join(const Bytes& a, const Bytes& b)
    {
        Bytes all = a;
        append(all, b);
        return all;
    }
    static Bytes withLength2(const Bytes& b)
    {
        return join({static_cast<unsigned char>(b.size() >> 8), static_cast<unsigned char>(b.size())}, b);
    }
    static Bytes withLength3(const Bytes& b)
    {
        return join({static_cast<unsigned char>(b.size() >> 16), static_cast<unsigned char>(b.size() >> 8),
                     static_cast<unsigned char>(b.size())},
                    b);
    }
    static Bytes random(size_t n)
    {
        Bytes b(n);
        RAND_bytes(b.data(), int(n));
        return b;
    }

    Bytes plain(int type, const Bytes& body) const
    {
        return join({static_cast<unsigned char>(type), 3, static_cast<unsigned char>(m_minor),
                     static_cast<unsigned char>(body.size() >> 8), static_cast<unsigned char>(body.size())},
                    body);
    }

    // The next handshake message of the server's records, empty when a
    // record of another type (an alert) came: read() returns that next.
    Bytes nextMessage()
    {
        // The first test guards the second: messageLength() reads bytes 1 to 3 of m_pending.
        // Messages need not match records, so one split over several is gathered here, and what is
        // left of a shared record waits for the next call.
        while (m_pending.size() < 4 || m_pending.size() < 4 + messageLength()) {
            const ScriptedRecord r = read();
            if (r.type != kHandshake) {
                m_kept = r;
                return {};
            }
            append(m_pending, r.body);
        }
        const Bytes m(m_pending.begin(), m_pending.begin() + long(4 + messageLength()));
        m_pending.erase(m_pending.begin(), m_pending.begin() + long(m.size()));
        return m;
    }
    size_t messageLength() const { return size_t(m_pending[1]) << 16 | size_t(m_pending[2]) << 8 | m_pending[3]; }

    Bytes preMaster()
    {
        Bytes pre = random(48);
        // The first two bytes repeat the version the hello offered, as the protocol requires; the
        // other 46 stay random.
        pre[0] = 3;
        pre[1] = static_cast<unsigned char>(m_minor);
        return pre;
    }

    Bytes encryptTo(const Bytes& secret) const
    {
        // d2i_X509 moves the pointer it is given past what it has read, so it gets a local one.
        const unsigned char* p = m_serverCertificate.data();
        std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, long(m_serverCertificate.size())),
                                                          X509_free);
        EXPECT_NE(cert, nullptr);
        if (cert == nullptr)
            return {};
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
            EVP_PKEY_CTX_new(X509_get0_pubkey(cert.get()), nullptr), EVP_PKEY_CTX_free);
        size_t n = 0;
        EVP_PKEY_encrypt_init(ctx.get());
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING);
        // The first call, with no output buffer, asks for the largest size; the second encrypts
        // and sets n to the size used.
        EVP_PKEY_encrypt(ctx.get(), nullptr, &n, secret.data(), secret.size());
        Bytes out(n);
        EXPECT_EQ(EVP_PKEY_encrypt(ctx.get(), out.data(), &n, secret.data(), secret.size()), 1);
        out.resize(n);
        return out;
    }

    // RFC 2246 5: P_MD5 xor P_SHA1, libcrypto's own.
    static Bytes prf(const Bytes& secret, const std::string& label, const Bytes& seed, size_t n)
    {
        std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "TLS1-PRF", nullptr),
                                                               EVP_KDF_free);
        std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()), EVP_KDF_CTX_free);
        // The KDF takes one seed, so the label goes in front of it without a terminator. The
        // parameters below hold pointers, so this buffer and the digest name must live until the
        // derivation is done.
        const Bytes fullSeed = join(Bytes(label.begin(), label.end()), seed);
        char digest[] = "MD5-SHA1";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SECRET, const_cast<unsigned char*>(secret.data()),
                                              secret.size()),
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SEED, const_cast<unsigned char*>(fullSeed.data()),
                                              fullSeed.size()),
            OSSL_PARAM_construct_end()};
        Bytes out(n);
        EXPECT_EQ(EVP_KDF_derive(ctx.get(), out.data(), n, params), 1);
        return out;
    }

    static Bytes digest(const EVP_MD* md, const Bytes& in)
    {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_Digest(in.data(), in.size(), out, &n, md, nullptr);
        return Bytes(out, out + n);
    }

    // RFC 6101 6.1: MD5(secret + SHA1("A" + secret + seed)) + MD5(... "BB" ...) + ...
    static Bytes ssl3Block(const Bytes& secret, const Bytes& seed, size_t n)
    {
        Bytes out;
        // Each round adds 16 bytes of MD5, with "A", "BB", "CCC" as the prefix. The 48-byte master
        // secret takes three rounds exactly; the 40-byte key block also takes three and drops the
        // last 8 bytes.
        for (size_t i = 0; out.size() < n; ++i) {
            const Bytes inner = digest(EVP_sha1(), join(join(Bytes(i + 1, 'A' + i), secret), seed));
            append(out, digest(EVP_md5(), join(secret, inner)));
        }
        out.resize(n);
        return out;
    }

    Bytes finished(bool client) const
    {
        // TLS 1.0 runs the two digests, 16 and 20 bytes, through the PRF and keeps 12 bytes.
        if (m_minor == 1)
            return prf(m_master, client ? "client finished" : "server finished",
                       join(digest(EVP_md5(), m_transcript), digest(EVP_sha1(), m_transcript)), 12);
        const Bytes sender = client ? Bytes{'C', 'L', 'N', 'T'} : Bytes{'S', 'R', 'V', 'R'};
        Bytes out;
        // SSL 3.0 gives 36 bytes, an MD5 part of 16 and then a SHA-1 part of 20. The pads differ
        // in length, 48 and 40 bytes, and the master secret comes after the transcript in the
        // inner digest but first in the outer one.
        for (const auto& [md, padLength] : {std::pair{EVP_md5(), size_t(48)}, std::pair{EVP_sha1(), size_t(40)}}) {
            const Bytes inner = digest(md, join(join(join(m_transcript, sender), m_master), Bytes(padLength, 0x36)));
            append(out, digest(md, join(join(m_master, Bytes(padLength, 0x5C)), inner)));
        }
        return out;
    }

    // RecordPeer writes with the "server" MAC key of a vector it is given.
    Vector macKeys(const Bytes& mac) const
    {
        // With no cipher, RecordPeer looks up just the version and server_mac, so these two
        // entries make a complete vector for either direction.
        Vector v("scripted client", 0);
        v.add("version", m_minor == 1 ? "0301" : "0300");
        v.add("server_mac", toHex(mac));
        return v;
    }

    int m_fd;
    int m_minor;
    Bytes m_clientRandom, m_serverRandom, m_serverCertificate, m_master;
    // m_transcript holds the handshake messages so far in the order they went over the wire;
    // m_pending holds handshake bytes received but not yet cut into messages.
    Bytes m_transcript, m_pending;
    ScriptedRecord m_kept;
    // Null until that direction's keys are on; send() and read() take this as the sign to leave
    // the MAC out.
    std::unique_ptr<RecordPeer> m_writer, m_reader;
};

}  // namespace ssltest

#endif
