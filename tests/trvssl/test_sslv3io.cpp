// The SSL 3.0 / TLS record layer against records made and opened by
// libcrypto under the keys of the Python known answers (recordpeer.h), over
// the one-byte would-block transport.
#include "enginestate.h"
#include "recordpeer.h"
#include "sslsuiteparams.h"
#include "sslerr.h"
#include "sslv3.h"
#include "sslv31.h"
#include "trickletransport.h"

#include <gtest/gtest.h>

namespace {

using ssltest::keyVector;
using ssltest::RecordPeer;
using ssltest::Spoil;

// One end of an established connection: the client reads with the
// server's keys of the vector, the server writes with them.
class Endpoint {
public:
    Endpoint(const Vector& keys, bool server)
    {
        SSLState& s = *e.state;
        e.version(keys.bytes("version"));
        e.randoms(keys.bytes("client_random"), keys.bytes("server_random"));
        e.master(keys.bytes("master"));
        EXPECT_EQ(SetPendingCipherSpec(keys.bytes("suite").data(), &s.pendingSpec), 0);
        s.isServer = server ? 1 : 0;
        EXPECT_EQ(server ? UpdateWriteKey(e.state) : UpdateReadKey(e.state), 0);
        s.hsState = SSL_HS_ESTABLISHED;
        s.socket = transport.socket();
        s.readFunction = &trvtest::TrickleTransport::read;
        s.writeFunction = &trvtest::TrickleTransport::write;
    }

    // Application data until the transport runs dry: what came, or the code.
    int read(std::string& got)
    {
        transport.close();
        char buffer[20000];
        for (;;) {
            const int n = SSL_Receive(e.state, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, size_t(n));
            else if (n != SSL_ERR_WOULD_BLOCK)
                return n;
        }
    }

    int write(const Bytes& data)
    {
        int rc;
        while ((rc = SSLV3_Write(e.state, reinterpret_cast<const char*>(data.data()), unsigned(data.size()), 23)) ==
               SSL_ERR_WOULD_BLOCK)
            ++wouldBlocks;
        return rc;
    }

    // The records written, each with its header.
    std::vector<Bytes> records() const
    {
        std::vector<Bytes> out;
        const Bytes& w = transport.written;
        for (size_t at = 0; at + 5 <= w.size();) {
            const size_t end = at + 5 + size_t(w[at + 3] << 8 | w[at + 4]);
            out.emplace_back(w.begin() + long(at), w.begin() + long(std::min(end, w.size())));
            at = end;
        }
        return out;
    }

    EngineState e;
    trvtest::TrickleTransport transport;
    int wouldBlocks = 0;
};

Bytes alertRecord(const Vector& keys, unsigned char description)
{
    return {21, 3, keys.bytes("version")[1], 0, 2, 2, description};
}

struct ReadCase {
    const char* version;
    const char* suite;
    size_t length;
    Spoil spoil;
    bool accepted;
};

// A flipped MAC or padding byte, a padding length over SSL 3.0's bound, a
// length no CBC body has, and a padding length past the body all end alike
// in (2, 20); SSL 3.0 does not look at its padding bytes, TLS 1.0 does.
const ReadCase kReads[] = {
    {"0301", "000a", 5, Spoil::None, true},
    {"0301", "000a", 16384, Spoil::None, true},
    {"0301", "000a", 5, Spoil::MacByte, false},
    {"0301", "000a", 5, Spoil::PaddingByte, false},
    {"0301", "000a", 5, Spoil::ZeroPadding, false},
    {"0301", "000a", 5, Spoil::CutByte, false},
    {"0301", "000a", 4, Spoil::PaddingOverBody, false},
    {"0300", "000a", 5, Spoil::None, true},
    {"0300", "000a", 5, Spoil::ZeroPadding, true},
    {"0300", "000a", 3, Spoil::PaddingLength8, false},
    {"0300", "000a", 5, Spoil::MacByte, false},
    {"0301", "0002", 5, Spoil::None, true},
    {"0301", "0002", 5, Spoil::MacByte, false},
    {"0300", "0002", 5, Spoil::None, true},
    {"0300", "0002", 5, Spoil::MacByte, false},
};

}  // namespace

TEST(SSLRecords, ReadsWhatAnOutsideServerWrote)
{
    for (const ReadCase& c : kReads) {
        const Vector keys = keyVector(c.version, c.suite);
        const std::string where = std::string(c.version) + " " + c.suite + " " + std::to_string(int(c.spoil));
        RecordPeer peer(keys, c.suite[3] == 'a');
        Endpoint client(keys, false);
        const Bytes data(c.length, 'd');
        client.transport.feed(peer.record(23, data, c.spoil));
        std::string got;
        const int rc = client.read(got);
        if (c.accepted) {
            EXPECT_EQ(rc, SSL_ERR_SOCKET_CLOSED) << where;
            EXPECT_EQ(got, std::string(c.length, 'd')) << where;
        } else {
            EXPECT_EQ(rc, SSL_ERR_BAD_MAC) << where;
            EXPECT_EQ(got, "") << where;
            EXPECT_EQ(client.transport.written, alertRecord(keys, 20)) << where;
        }
    }
}

// An empty fragment carries nothing to deliver: the reader goes on to the
// next record.
TEST(SSLRecords, EmptyApplicationRecordIsPassedOver)
{
    const Vector keys = keyVector("0301", "000a");
    RecordPeer peer(keys, true);
    Endpoint client(keys, false);
    client.transport.feed(peer.record(23, {}));
    client.transport.feed(peer.record(23, bytesOf("after")));
    std::string got;
    EXPECT_EQ(client.read(got), SSL_ERR_SOCKET_CLOSED);
    EXPECT_EQ(got, "after");
}

namespace {

struct WriteCase {
    const char* version;
    const char* suite;
    size_t length;
    std::vector<size_t> bodies;
};

// RC4-MD5 carries 16368 data bytes a record, 3DES-SHA 16356 in a body of
// 16384; 3 bytes under 3DES-SHA need exactly one padding byte; a write of
// nothing sends one record with an empty fragment.
const WriteCase kWrites[] = {
    {"0301", "0004", 20000, {16384, 3648}},
    {"0301", "000a", 20000, {16384, 3672}},
    {"0300", "000a", 3, {24}},
    {"0301", "0002", 20000, {16384, 3656}},
    {"0300", "0002", 0, {20}},
};

}  // namespace

TEST(SSLRecords, WritesWhatAnOutsideClientOpens)
{
    for (const WriteCase& c : kWrites) {
        const Vector keys = keyVector(c.version, c.suite);
        const std::string where = std::string(c.version) + " " + c.suite + " " + std::to_string(c.length);
        Endpoint server(keys, true);
        Bytes data(c.length);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<unsigned char>(i * 7);
        EXPECT_EQ(server.write(data), int(c.length)) << where;
        EXPECT_GT(server.wouldBlocks, 0) << where;
        const std::vector<Bytes> records = server.records();
        ASSERT_EQ(records.size(), c.bodies.size()) << where;
        const bool cbc = c.suite[3] == 'a';
        if (!cbc && c.suite[3] != '2')
            continue;
        RecordPeer peer(keys, cbc, true);
        size_t at = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].size() - 5, c.bodies[i]) << where;
            const Bytes plain = peer.open(records[i]);
            const size_t padding = cbc ? size_t(plain.back()) + 1 : 0;
            const size_t fragment = plain.size() - 20 - padding;
            const Bytes chunk(data.begin() + long(at), data.begin() + long(at + fragment));
            at += fragment;
            EXPECT_EQ(toHex(Bytes(plain.begin(), plain.begin() + long(fragment))), toHex(chunk)) << where;
            EXPECT_EQ(toHex(Bytes(plain.begin() + long(fragment), plain.end() - long(padding))),
                      toHex(peer.macOf(23, chunk)))
                << where;
            for (size_t p = plain.size() - padding; p < plain.size(); ++p)
                EXPECT_EQ(plain[p], padding - 1) << where;
        }
        EXPECT_EQ(at, c.length) << where;
    }
}

TEST(SSLRecords, SequenceNumberCarriesIntoItsHighHalf)
{
    const Vector keys = keyVector("0301", "000a");
    Endpoint server(keys, true);
    server.e.state->writeSeqLow = 0xFFFFFFFFu;
    ASSERT_EQ(server.write(bytesOf("one")), 3);
    ASSERT_EQ(server.write(bytesOf("two")), 3);
    EXPECT_EQ(server.e.state->writeSeqHigh, 1u);
    EXPECT_EQ(server.e.state->writeSeqLow, 1u);
    RecordPeer peer(keys, true, true);
    peer.sequence(0xFFFFFFFFu);
    for (const Bytes& record : server.records()) {
        const Bytes plain = peer.open(record);
        const Bytes data(plain.begin(), plain.begin() + 3);
        EXPECT_EQ(toHex(Bytes(plain.begin() + 3, plain.begin() + 23)), toHex(peer.macOf(23, data)));
    }
}
