// The SSL 2.0 record layer: written records byte for byte against openssl's
// MD5 and ciphers, record sizes, round trips over a transport that moves
// one byte per call with a would-block between calls, and records a peer
// may send that are refused (each read from a buffer of exactly its size).
#include "bulkcases.h"
#include "sslerr.h"
#include "sslio.h"
#include "trvkrykey.h"
#include "trvssl.h"
#include "v2states.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes header(size_t length, int padding)
{
    if (padding == 0)
        return {static_cast<unsigned char>(0x80 | length >> 8), static_cast<unsigned char>(length)};
    return {static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length),
            static_cast<unsigned char>(padding)};
}

Bytes opensslMd5(const Bytes& data)
{
    const CommandResult r = runCommand(openssl({"dgst", "-md5", "-binary"}), data);
    EXPECT_EQ(r.status, 0);
    return r.out;
}

// A record as the SSL 2.0 standard builds it, from openssl's MD5 and cipher.
Bytes opensslRecord(const BulkCase& c, const Bytes& key, uint32_t sequence, const Bytes& data,
                    std::vector<Bytes>& run)
{
    const int padding = c.bulkCipher != SSL_BULK_RC4 && data.size() % 8 ? 8 - data.size() % 8 : 0;
    const Bytes pad(padding, static_cast<unsigned char>(padding));
    const Bytes number = {static_cast<unsigned char>(sequence >> 24), static_cast<unsigned char>(sequence >> 16),
                          static_cast<unsigned char>(sequence >> 8), static_cast<unsigned char>(sequence)};
    const Bytes mac = opensslMd5(joined({key, data, pad, number}));
    run.push_back(joined({mac, data, pad}));
    return header(mac.size() + data.size() + padding, padding);
}

// The records of a written stream: their header lengths, paddings and sizes.
struct Seen {
    int headerBytes;
    int length;
    int padding;
};

std::vector<Seen> records(const Bytes& wire)
{
    std::vector<Seen> out;
    for (size_t at = 0; at < wire.size();) {
        const bool two = wire[at] & 0x80;
        const Seen s = {two ? 2 : 3, two ? (wire[at] & 0x7F) << 8 | wire[at + 1] : (wire[at] & 0x3F) << 8 | wire[at + 1],
                        two ? 0 : wire[at + 2]};
        out.push_back(s);
        at += s.headerBytes + s.length;
    }
    return out;
}

// A pair over plain transports, keyed for the cipher.
struct Pair {
    Pair(const BulkCase& c, bool trickle = false) : writer(trickle), reader(trickle)
    {
        key = pattern(c.keyLength, 1);
        iv = pattern(c.ivLength, 2);
        writer.keys(c.bulkCipher, key, iv);
        reader.keys(c.bulkCipher, key, iv);
    }
    Bytes key, iv;
    V2State writer, reader;
};

const BulkCase& bulk(int cipher)
{
    for (const BulkCase& c : kBulkCases)
        if (c.bulkCipher == cipher)
            return c;
    throw std::logic_error("no such cipher");
}

}  // namespace

// Two records in a row (the sequence number counts on, the cipher runs on)
// equal the records built from openssl's MD5 and openssl enc.
TEST(SSLv2Records, WrittenRecordsMatchOpenssl)
{
    for (const BulkCase& c : kBulkCases) {
        SCOPED_TRACE(c.opensslCipher);
        Pair p(c);
        const Bytes first = pattern(13, 4), second = pattern(8, 5);
        ASSERT_EQ(SSL_Write(&p.writer.state, first.data(), first.size()), 13);
        ASSERT_EQ(SSL_Write(&p.writer.state, second.data(), second.size()), 8);

        std::vector<Bytes> bodies;
        const Bytes h1 = opensslRecord(c, p.key, 0, first, bodies);
        const Bytes h2 = opensslRecord(c, p.key, 1, second, bodies);
        const Bytes sealed = opensslEncrypt(c.opensslCipher, p.key, p.iv, joined({bodies[0], bodies[1]}));
        const Bytes expected = joined({h1, Bytes(sealed.begin(), sealed.begin() + bodies[0].size()), h2,
                                       Bytes(sealed.begin() + bodies[0].size(), sealed.end())});
        EXPECT_EQ(toHex(p.writer.transport.written), toHex(expected));
        EXPECT_EQ(p.writer.state.writeSeqLow, 2u);
    }
}

TEST(SSLv2Records, RecordSizes)
{
    struct Case {
        int cipher;
        size_t data;
        std::vector<Seen> expected;
    };
    const Case cases[] = {
        {SSL_BULK_DES_CBC, 16359, {{3, 16376, 1}}},
        {SSL_BULK_DES_CBC, 16360, {{3, 16376, 1}, {3, 24, 7}}},
        {SSL_BULK_DES_CBC, 8, {{2, 24, 0}}},
        {SSL_BULK_RC4, 8, {{2, 24, 0}}},
        {SSL_BULK_RC4, 16360, {{2, 16375, 0}, {2, 17, 0}}},
    };
    for (const Case& c : cases) {
        Pair p(bulk(c.cipher));
        const Bytes data = pattern(c.data, 6);
        ASSERT_EQ(SSL_Write(&p.writer.state, data.data(), data.size()), static_cast<int>(c.data));
        const std::vector<Seen> seen = records(p.writer.transport.written);
        ASSERT_EQ(seen.size(), c.expected.size()) << c.data;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].headerBytes, c.expected[i].headerBytes) << c.data << " record " << i;
            EXPECT_EQ(seen[i].length, c.expected[i].length) << c.data << " record " << i;
            EXPECT_EQ(seen[i].padding, c.expected[i].padding) << c.data << " record " << i;
        }
    }
}

// Over transports that move one byte per call and would block between
// calls: every call before the end says would-block, a repeated write with
// the same data finishes the record, a repeated read goes on where it
// stopped, and the data comes out whole.
TEST(SSLv2Records, RoundTripOneByteAtATime)
{
    for (int cipher : {SSL_BULK_DES_CBC, SSL_BULK_RC4}) {
        Pair p(bulk(cipher), true);
        const Bytes data = pattern(16400, 7);
        // Each byte costs two calls; a layer that loses its place never ends.
        const int enough = 4 * static_cast<int>(data.size()) + 100;
        int rc = 0, blocked = 0;
        while ((rc = SSL_Write(&p.writer.state, data.data(), data.size())) == SSL_ERR_WOULD_BLOCK && blocked < enough)
            ++blocked;
        ASSERT_EQ(rc, static_cast<int>(data.size()));
        EXPECT_GT(blocked, 16400);

        p.reader.transport.feed(p.writer.transport.written);
        unsigned char first[1];
        EXPECT_EQ(SSL_Read(&p.reader.state, first, 1), SSL_ERR_WOULD_BLOCK) << "nothing yet";
        EXPECT_EQ(SSL_Read(&p.reader.state, first, 1), SSL_ERR_WOULD_BLOCK) << "one header byte";
        EXPECT_EQ(p.reader.state.readProgress, 1);
        Bytes got;
        Bytes piece(5000);
        for (int calls = 0; got.size() < data.size(); ++calls) {
            ASSERT_LT(calls, enough);
            rc = SSL_Read(&p.reader.state, piece.data(), piece.size());
            ASSERT_TRUE(rc > 0 || rc == SSL_ERR_WOULD_BLOCK) << rc;
            if (rc > 0)
                got.insert(got.end(), piece.begin(), piece.begin() + rc);
        }
        EXPECT_EQ(got, data);
        EXPECT_EQ(p.reader.transport.pending(), 0u);
    }
}

TEST(SSLv2Records, ReadsOneMessageInPieces)
{
    Pair p(bulk(SSL_BULK_RC2_CBC));
    const Bytes data = pattern(100, 8);
    ASSERT_EQ(SSL_Write(&p.writer.state, data.data(), data.size()), 100);
    p.reader.transport.feed(p.writer.transport.written);
    Bytes got;
    unsigned char piece[10];
    int calls = 0;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(SSL_Read(&p.reader.state, piece, sizeof piece), 10);
        got.insert(got.end(), piece, piece + 10);
        if (i == 0)
            calls = p.reader.transport.readCalls;
    }
    EXPECT_EQ(got, data);
    EXPECT_EQ(p.reader.transport.readCalls, calls) << "the transport is read for the first piece only";
}

namespace {

// A record with the given padding count, its MAC good for the data and
// padding, encrypted by the sender's cipher; threeBytes gives a record
// without padding a three-byte header.
Bytes craft(Pair& p, int cipher, const Bytes& data, int padding, bool threeBytes)
{
    V2State sender(false);
    sender.keys(cipher, p.key, p.iv);
    Bytes body(SSL_V2_MAC_LENGTH + data.size() + padding, static_cast<unsigned char>(padding));
    std::copy(data.begin(), data.end(), body.begin() + SSL_V2_MAC_LENGTH);
    uint32_t sequence = 0;
    const TRVBuffer& secret = sender.state.writeCipherContext->key->getKeyBlob();
    EXPECT_EQ(CalcMAC(sender.state.writeMacDigest, secret.getValue(), secret.getLength(), &sequence, body.data(),
                      body.data() + SSL_V2_MAC_LENGTH, body.size() - SSL_V2_MAC_LENGTH),
              0);
    EXPECT_EQ(SSL_C_commonEncrypt(nullptr, cipher, sender.state.writeCipherContext, body.size(), body.data(),
                                  body.data()),
              0);
    Bytes h = header(body.size(), padding);
    if (threeBytes && padding == 0)
        h = {static_cast<unsigned char>(body.size() >> 8), static_cast<unsigned char>(body.size()), 0};
    return joined({h, body});
}

}  // namespace

TEST(SSLv2Records, RefusedRecords)
{
    struct Case {
        const char* what;
        int cipher;
        std::function<Bytes(Pair&)> record;
        int rc;
    };
    const Case cases[] = {
        {"RC4 with padding 3 and a good MAC", SSL_BULK_RC4,
         [](Pair& p) { return craft(p, SSL_BULK_RC4, pattern(21, 9), 3, true); }, SSL_ERR_BAD_MESSAGE},
        {"DES with padding 9", SSL_BULK_DES_CBC,
         [](Pair& p) { return craft(p, SSL_BULK_DES_CBC, pattern(7, 9), 9, true); }, SSL_ERR_BAD_MESSAGE},
        {"DES not in whole blocks", SSL_BULK_DES_CBC,
         [](Pair&) { return joined({header(20, 0), Bytes(20, 0x11)}); }, SSL_ERR_BAD_MESSAGE},
        {"padding that leaves no room for the MAC", SSL_BULK_DES_CBC,
         [](Pair&) { return joined({header(16, 7), Bytes(16, 0x22)}); }, SSL_ERR_BAD_MESSAGE},
        {"an empty record", SSL_BULK_DES_CBC, [](Pair&) { return header(0, 0); }, SSL_ERR_BAD_MESSAGE},
        {"a security escape", SSL_BULK_RC4, [](Pair&) { return Bytes{0x40, 0x10, 0x00}; }, SSL_ERR_UNSUPPORTED},
        {"a flipped bit", SSL_BULK_RC4,
         [](Pair& p) {
             Bytes r = craft(p, SSL_BULK_RC4, pattern(30, 9), 0, false);
             r.back() ^= 1;
             return r;
         },
         SSL_ERR_BAD_MAC},
    };
    for (const Case& c : cases) {
        Pair p(bulk(c.cipher));
        const Bytes record = c.record(p);
        p.reader.transport.feed(record);
        p.reader.transport.close();
        EXPECT_EQ(SSL_ReadMessage(&p.reader.state), c.rc) << c.what;
    }
    Pair good(bulk(SSL_BULK_DES_CBC));
    good.reader.transport.feed(craft(good, SSL_BULK_DES_CBC, pattern(7, 9), 1, true));
    EXPECT_EQ(SSL_ReadMessage(&good.reader.state), 7) << "the same record with its true padding";
}

// A clear ERROR message: SSL_ReadMessage hands it over as it is, SSL_Read
// turns it into minus its error code and never into data.
TEST(SSLv2Records, ClearErrorMessages)
{
    Pair p(bulk(SSL_BULK_RC4));
    p.reader.transport.feed({0x80, 0x03, 0x00, 0x02, 0x01});
    ASSERT_EQ(SSL_ReadMessage(&p.reader.state), 3);
    EXPECT_EQ(toHex(p.reader.state.readCursor, 3), "000201");

    Pair q(bulk(SSL_BULK_RC4));
    q.reader.transport.feed({0x80, 0x03, 0x00, 0x00, 0x01});
    unsigned char buffer[16];
    EXPECT_EQ(SSL_Read(&q.reader.state, buffer, sizeof buffer), SSL_ERR_NO_CIPHERS);
    EXPECT_EQ(q.reader.state.readRemaining, 0);
}

TEST(SSLv2Records, TransportEnds)
{
    Pair p(bulk(SSL_BULK_RC4));
    p.reader.transport.close();
    unsigned char buffer[16];
    EXPECT_EQ(SSL_Read(&p.reader.state, buffer, sizeof buffer), 0) << "the peer closed";
    p.writer.transport.breakWrites();
    EXPECT_EQ(SSL_Write(&p.writer.state, buffer, sizeof buffer), SSL_ERR_IO);

    Pair none(bulk(SSL_BULK_RC4));
    none.reader.state.readFunction = nullptr;
    EXPECT_EQ(SSL_Read(&none.reader.state, buffer, sizeof buffer), SSL_ERR_IO);
    EXPECT_EQ(S_Read(&none.writer.state, buffer, -1), SSL_ERR_IO) << "a length below the progress";
}

namespace {

void* s_userData = nullptr;

int readSeeing(int socket, char* buffer, int length, void* userData)
{
    s_userData = userData;
    return trvtest::TrickleTransport::read(socket, buffer, length);
}

}  // namespace

// A connection of the handle interface moves its bytes only through the
// handle's callbacks, which get the handle's user data.
TEST(SSLv2Records, HandleConnectionsUseTheHandleCallbacks)
{
    Pair p(bulk(SSL_BULK_DES3_CBC));
    char userData[] = "user data";
    trv_secure_soc_record writer = {}, reader = {};
    writer.defaults.ioCallbacks.write = &trvtest::TrickleTransport::writeWithData;
    reader.defaults.ioCallbacks.read = &readSeeing;
    reader.ioUserData = userData;
    p.writer.state.socHandle = &writer;
    p.reader.state.socHandle = &reader;
    p.writer.state.writeFunction = nullptr;
    p.reader.state.readFunction = nullptr;

    const Bytes data = pattern(40, 3);
    ASSERT_EQ(SSL_Write(&p.writer.state, data.data(), data.size()), 40);
    p.reader.transport.feed(p.writer.transport.written);
    Bytes got(40);
    ASSERT_EQ(SSL_Read(&p.reader.state, got.data(), got.size()), 40);
    EXPECT_EQ(got, data);
    EXPECT_EQ(s_userData, userData);

    reader.defaults.ioCallbacks.read = nullptr;
    EXPECT_EQ(SSL_Read(&p.reader.state, got.data(), got.size()), SSL_ERR_IO) << "a handle without a read callback";
}
