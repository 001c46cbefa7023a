// The client's handshake table against a scripted server over the one-byte
// would-block transport: out-of-order and malformed server messages each
// draw their alert and code, and messages are gathered across records
// whatever the records' boundaries.
#include "enginestate.h"
#include "peerfixtures.h"
#include "sslsessionstore.h"
#include "sslv31.h"
#include "trickletransport.h"

#include <gtest/gtest.h>

namespace {

using ssltest::PeerEnvironment;
using ssltest::PeerIdentities;

// Appends the low width bytes of value, high byte first: 300 at width 3 gives 00 01 2C. Higher
// bits are dropped without complaint, so the width has to fit the value.
void put(Bytes& out, uint32_t value, int width)
{
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

void put(Bytes& out, const Bytes& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// A type byte, then the body's length in three bytes, then the body; helloDone() thus comes out as
// 0E 00 00 00. The four header bytes matter to the tests below that cut or patch a message at a
// fixed offset.
Bytes handshake(int type, const Bytes& body)
{
    Bytes m = {static_cast<unsigned char>(type)};
    put(m, uint32_t(body.size()), 3);
    put(m, body);
    return m;
}

// Puts the five-byte clear header (type, version 3.minor, two-byte length) before the body. No
// limit is applied to the body, and a length over 65535 would not fit the field.
Bytes record(int type, const Bytes& body, unsigned char minor = 1)
{
    Bytes r = {static_cast<unsigned char>(type), 3, minor};
    put(r, uint32_t(body.size()), 2);
    put(r, body);
    return r;
}

// Builds a TLS 1.0 hello with a fixed random and session ID. With the defaults the body is 2 + 32
// + 1 + 32 + 3 = 70 bytes and the message 74. The one-byte length is written from idLength as
// given, so 33 makes an ID longer than the protocol allows, and extra lands after the compression
// method, where extensions go.
Bytes serverHello(unsigned char suite, size_t idLength = 32, const Bytes& extra = {})
{
    Bytes body = {3, 1};
    put(body, Bytes(32, 0x11));
    body.push_back(static_cast<unsigned char>(idLength));
    put(body, Bytes(idLength, 0x22));
    put(body, {0, suite, 0});
    put(body, extra);
    return handshake(2, body);
}

// Two lengths nest here: one before each certificate and one before the whole list. An empty chain
// still yields a well-formed message whose body is 00 00 00.
Bytes certificate(const std::vector<Bytes>& chain)
{
    Bytes list;
    for (const Bytes& der : chain) {
        put(list, uint32_t(der.size()), 3);
        put(list, der);
    }
    Bytes body;
    put(body, uint32_t(list.size()), 3);
    put(body, list);
    return handshake(11, body);
}

Bytes serverCertificate()
{
    const PeerIdentities& id = PeerIdentities::get();
    return certificate({id.server.certificate, id.ca.intermediate.certificate});
}

Bytes helloDone(const Bytes& body = {})
{
    return handshake(14, body);
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        put(all, p);
    return all;
}

// Handshake bytes cut into records at the given sizes (the rest in the last).
Bytes records(const Bytes& messages, std::initializer_list<size_t> cuts)
{
    Bytes out;
    size_t at = 0;
    // The cuts are sizes taken one after the other, not offsets, and their sum must not pass the
    // end of messages. With no cuts everything goes into the one record written after the loop.
    for (size_t cut : cuts) {
        put(out, record(22, Bytes(messages.begin() + long(at), messages.begin() + long(at + cut))));
        at += cut;
    }
    put(out, record(22, Bytes(messages.begin() + long(at), messages.end())));
    return out;
}

// A client engine over an in-memory transport, with the peers' context
// (a database trusting the fixture root).
class ScriptedClient {
public:
    // The suites string is read as two-digit codes, here 01, 02, 04 and 0A. The "suite not
    // offered" row depends on 05 being absent from it.
    explicit ScriptedClient(TRVContext* context, const char* suites = "0102040A")
    {
        SSLEngine& engine = ssl_engine();
        state = engine.SSLV3_Create(transport.socket(), 6);
        engine.setContext(state, context);
        state->cipher = new SSLCipher(suites, nullptr);
        EXPECT_EQ(engine.attachConnection(state, nullptr, 0x7F000001, false), 0);
        EXPECT_EQ(engine.createHandshakeHashes(state), 0);
        state->readFunction = &trvtest::TrickleTransport::read;
        state->writeFunction = &trvtest::TrickleTransport::write;
    }
    ~ScriptedClient() { ssl_engine().SSLV3_Destroy(state, 1); }
    // The destructor destroys state, so a copy would destroy the same state twice.
    ScriptedClient(const ScriptedClient&) = delete;
    ScriptedClient& operator=(const ScriptedClient&) = delete;

    // Runs the handshake over what was fed until it ends, or until it
    // waits for bytes that have not come.
    int run()
    {
        // Only the first call starts the handshake. Later calls go on with it through SSL_Receive
        // with no buffer, so a test can run, feed more bytes and run again.
        int rc = started ? SSL_Receive(state, nullptr, 0) : SSLV3_Handshake(state, 0);
        started = true;
        // A would-block may only mean that the transport has moved its one byte, so it does not
        // end the run by itself. The loop gives up after eight rounds in a row that leave nothing
        // pending and do not change the total of written and pending bytes; any other round sets
        // the count back to zero.
        for (int idle = 0; rc == SSL_ERR_WOULD_BLOCK && idle < 8;) {
            const size_t before = transport.written.size() + transport.pending();
            rc = SSL_Receive(state, nullptr, 0);
            idle = transport.pending() == 0 && transport.written.size() + transport.pending() == before ? idle + 1 : 0;
        }
        return rc;
    }

    // The last record the client wrote.
    Bytes lastRecord() const
    {
        const Bytes& w = transport.written;
        size_t last = 0;
        // Steps from header to header by 5 plus the length in bytes 3 and 4: the alert 21 3 1 0 2
        // 2 10 has length 2, so the next record would start 7 bytes on. If nothing was written the
        // result is empty.
        for (size_t at = 0; at + 5 <= w.size(); at += 5 + size_t(w[at + 3] << 8 | w[at + 4]))
            last = at;
        return Bytes(w.begin() + long(last), w.end());
    }
    // Whether the client wrote a record of the type.
    bool wrote(int type) const
    {
        // Looks only at the type byte of each header, which stays readable even when the body is
        // protected.
        const Bytes& w = transport.written;
        for (size_t at = 0; at + 5 <= w.size(); at += 5 + size_t(w[at + 3] << 8 | w[at + 4]))
            if (w[at] == type)
                return true;
        return false;
    }

    // Declared as a member, the transport outlives the destructor's body, so it still exists while
    // SSLV3_Destroy runs on the state that uses its socket.
    trvtest::TrickleTransport transport;
    SSLState* state = nullptr;
    bool started = false;
};

// A complete clear alert record: type 21, length 2, level fatal (2), description
// unexpected_message (10).
Bytes unexpectedMessage(unsigned char minor = 1)
{
    return {21, 3, minor, 0, 2, 2, 10};
}

// One row: the server's bytes, the code run() must return and the exact last record the client
// must write. The flight is a function, so its bytes are built when the row is run.
struct Disorder {
    const char* what;
    std::function<Bytes()> flight;
    int code;
    Bytes alert;
};

// Level warning (1), description no_certificate (41).
const Bytes kWarningNoCertificate = {21, 3, 1, 0, 2, 1, 41};

const std::vector<Disorder>& disorders()
{
    // Two rows sit one past their limit and send no more than the header: 0x4801 is 18433 and
    // 0x020001 is 131073. The client must therefore refuse on the announced length, without
    // waiting for the body.
    static const std::vector<Disorder> table = {
        {"ServerHelloDone first", [] { return record(22, helloDone()); }, SSL_ERR_BAD_MESSAGE, unexpectedMessage()},
        {"ServerKeyExchange for 04",
         [] {
             Bytes ske;
             // Modulus C5, exponent 3 and an empty signature, each after a two-byte length. Suite
             // 04 is not an export suite, so its key exchange has no place for this message.
             put(ske, {0, 1, 0xC5, 0, 1, 3, 0, 1, 0});
             return records(concat({serverHello(0x04), serverCertificate(), handshake(12, ske)}), {});
         },
         SSL_ERR_BAD_MESSAGE, unexpectedMessage()},
        {"change cipher spec in state 1", [] { return concat({record(22, serverHello(0x02)), record(20, {1})}); },
         SSL_ERR_BAD_MESSAGE, unexpectedMessage()},
        {"early application data", [] { return concat({record(22, serverHello(0x02)), record(23, {'x'})}); },
         SSL_ERR_BAD_MESSAGE, unexpectedMessage()},
        {"empty Certificate", [] { return record(22, concat({serverHello(0x02), certificate({})})); },
         SSL_ERR_BAD_CERT, {21, 3, 1, 0, 2, 2, 42}},
        {"warning 41 instead of a Certificate",
         [] { return concat({record(22, serverHello(0x02)), kWarningNoCertificate, record(22, helloDone())}); },
         SSL_ERR_BAD_MESSAGE, unexpectedMessage()},
        {"second Certificate",
         [] { return record(22, concat({serverHello(0x02), serverCertificate(), serverCertificate()})); },
         SSL_ERR_BAD_MESSAGE, unexpectedMessage()},
        {"ClientHello", [] { return record(22, concat({serverHello(0x02), handshake(1, Bytes(38, 0))})); },
         SSL_ERR_BAD_MESSAGE, unexpectedMessage()},
        {"clear SERVER-HELLO after a V3 hello", [] { return Bytes{0x80, 0x05, 0x04, 0x00, 0x01, 0x00, 0x02}; },
         SSL_ERR_BAD_MESSAGE, unexpectedMessage()},
        {"1-byte alert", [] { return record(21, {2}); }, SSL_ERR_BAD_MESSAGE, unexpectedMessage()},
        {"non-empty ServerHelloDone", [] { return record(22, concat({serverHello(0x02), serverCertificate(),
                                                                      helloDone({0})})); },
         SSL_ERR_BAD_MESSAGE, unexpectedMessage()},
        {"33-byte session ID", [] { return record(22, serverHello(0x02, 33)); }, SSL_ERR_BAD_MESSAGE,
         unexpectedMessage()},
        // Too short for its random, but an empty session ID, suite 04 and
        // no compression fit in what is left.
        {"ServerHello without its random", [] { return record(22, handshake(2, {3, 1, 0, 0, 4, 0})); },
         SSL_ERR_BAD_MESSAGE, unexpectedMessage()},
        {"ServerHello with an extension", [] { return record(22, serverHello(0x02, 32, {0, 4, 0xFF, 1, 0, 0})); },
         SSL_ERR_BAD_MESSAGE, unexpectedMessage()},
        {"ServerHello at 3.2", [] {
             Bytes hello = serverHello(0x02);
             // Bytes 0 to 3 are the handshake header and byte 4 the major version, so byte 5 is
             // the minor one. The record header around it still says 3.1.
             hello[5] = 2;
             return record(22, hello);
         },
         SSL_ERR_BAD_MESSAGE, unexpectedMessage()},
        {"suite not offered", [] { return record(22, serverHello(0x05)); }, SSL_ERR_BAD_PEER,
         {21, 3, 1, 0, 2, 2, 40}},
        {"record over 18432 bytes", [] { return Bytes{22, 3, 1, 0x48, 0x01}; }, SSL_ERR_BAD_MESSAGE,
         unexpectedMessage()},
        {"message over 131072 bytes", [] { return record(22, {2, 0x02, 0x00, 0x01}); }, SSL_ERR_BAD_MESSAGE,
         unexpectedMessage()},
        {"message cut by an alert", [] {
             const Bytes hello = serverHello(0x02);
             // The first record holds the 4 header bytes and 6 of the 70 body bytes. The alert is
             // a mere close_notify warning, yet arriving inside an unfinished message it must draw
             // a fatal answer.
             return concat({record(22, Bytes(hello.begin(), hello.begin() + 10)), Bytes{21, 3, 1, 0, 2, 1, 0}});
         },
         SSL_ERR_BAD_MESSAGE, unexpectedMessage()},
        {"empty handshake record", [] { return record(22, {}); }, SSL_ERR_BAD_MESSAGE, unexpectedMessage()},
    };
    return table;
}

}  // namespace

TEST(SSLClientTable, RefusesWhatNoRowAdmits)
{
    const PeerIdentities& id = PeerIdentities::get();
    PeerEnvironment environment(id.clientDb, id.password);
    for (const Disorder& d : disorders()) {
        // A fresh client for each row, since each refusal ends its handshake; the context is
        // shared.
        ScriptedClient client(environment.context());
        client.transport.feed(d.flight());
        // Closing after the feed means that a client which wrongly wants more bytes meets the end
        // of the stream instead of waiting.
        client.transport.close();
        EXPECT_EQ(client.run(), d.code) << d.what;
        EXPECT_EQ(client.lastRecord(), d.alert) << d.what;
    }
}

// Keys of a server that shares the client's master secret and randoms.
class ScriptedServerKeys {
public:
    // The client must already have come through its key exchange: its master secret, both randoms
    // and pending cipher spec are copied from it as they stand.
    explicit ScriptedServerKeys(const SSLState& client)
    {
        SSLState& s = *server.state;
        s.isServer = 1;
        s.versionMajor = client.versionMajor;
        s.versionMinor = client.versionMinor;
        std::memcpy(s.clientRandom, client.clientRandom, 32);
        std::memcpy(s.serverRandom, client.serverRandom, 32);
        StoreMasterKey(s.sessionStore, GetMasterKey(client.sessionStore), 48);
        s.pendingSpec = client.pendingSpec;
        // Derives the write keys from what was set above, so it comes after the secret, the
        // randoms and the spec. With isServer set these are the server's write keys, the ones the
        // client will read with.
        EXPECT_EQ(UpdateWriteKey(server.state), 0);
        s.socket = transport.socket();
        s.writeFunction = &trvtest::TrickleTransport::write;
    }
    Bytes protectedRecord(int type, const Bytes& body)
    {
        const int rc = SSLV3_Write(server.state, reinterpret_cast<const char*>(body.data()), unsigned(body.size()),
                                   type);
        EXPECT_EQ(rc, int(body.size()));
        // The transport takes one byte at a time, so the flush is repeated until the whole record
        // is out.
        while (SSLV3_Flush(server.state) == SSL_ERR_WOULD_BLOCK) {
        }
        Bytes out = transport.written;
        // Cleared so that the next call returns its own record alone.
        transport.written.clear();
        return out;
    }

private:
    EngineState server;
    trvtest::TrickleTransport transport;
};

// After the server's change cipher spec only a Finished of 12 bytes (TLS)
// is admitted.
TEST(SSLClientTable, RefusesAnElevenByteFinished)
{
    const PeerIdentities& id = PeerIdentities::get();
    PeerEnvironment environment(id.clientDb, id.password);
    ScriptedClient client(environment.context());
    client.transport.feed(record(22, concat({serverHello(0x02), serverCertificate(), helloDone()})));
    // An assertion, because the server's keys below can only be copied once the client has sent
    // its flight and waits for the server's.
    ASSERT_EQ(client.run(), SSL_ERR_WOULD_BLOCK);
    EXPECT_EQ(client.state->hsState, SSL_HS_CCS_EXPECTED);
    ScriptedServerKeys server(*client.state);
    // The change cipher spec still travels in the clear; the Finished after it is the first record
    // under the new keys.
    client.transport.feed(record(20, {1}));
    client.transport.feed(server.protectedRecord(22, handshake(20, Bytes(11, 0))));
    client.transport.close();
    EXPECT_EQ(client.run(), SSL_ERR_BAD_MESSAGE);
    // Only the type is compared: the client has changed to its own write keys by now, and under
    // suite 02 (NULL-SHA) the alert also carries a 20-byte MAC, so it is not the seven bytes of
    // unexpectedMessage().
    EXPECT_EQ(client.lastRecord()[0], 21);
}

// ServerHello, a Certificate of some kilobytes and ServerHelloDone arrive
// cut anywhere: inside a header, inside a body, several messages in one
// record.  Each layout reaches the key exchange.
TEST(SSLClientTable, GathersMessagesAcrossRecords)
{
    const PeerIdentities& id = PeerIdentities::get();
    PeerEnvironment environment(id.clientDb, id.password);
    const Bytes flight = concat({serverHello(0x02), serverCertificate(), helloDone()});
    const size_t hello = serverHello(0x02).size();
    // Sizes again, with the rest in a last record. As ServerHello is 74 bytes, {1, 1, 1, hello}
    // puts three header bytes in records of their own; the fourth record then holds the remaining
    // 71 bytes of ServerHello and the first 3 of the Certificate's header.
    const std::vector<std::vector<size_t>> layouts = {
        {},                              // one record
        {hello + 100, 300},              // the Certificate over three records
        {hello + 2},                     // the Certificate's header cut after 2 bytes
        {1, 1, 1, hello},                // ServerHello's header a byte a record
        {flight.size() - 4},             // ServerHelloDone alone
    };
    for (const std::vector<size_t>& cuts : layouts) {
        ScriptedClient client(environment.context());
        Bytes bytes;
        size_t at = 0;
        for (size_t cut : cuts) {
            put(bytes, record(22, Bytes(flight.begin() + long(at), flight.begin() + long(at + cut))));
            at += cut;
        }
        put(bytes, record(22, Bytes(flight.begin() + long(at), flight.end())));
        client.transport.feed(bytes);
        // Would-block is the success here: the client has taken the whole flight and waits for the
        // server's change cipher spec. The number of cuts labels the layout in a failure.
        EXPECT_EQ(client.run(), SSL_ERR_WOULD_BLOCK) << cuts.size();
        EXPECT_EQ(client.state->hsState, SSL_HS_CCS_EXPECTED) << cuts.size();
        // A record of type 20 shows that the client went on to send its own change cipher spec.
        EXPECT_TRUE(client.wrote(20)) << cuts.size();
    }
}
