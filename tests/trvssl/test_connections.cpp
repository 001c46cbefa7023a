// Connections against the engine double: the handshake's order and codes,
// what a finished handshake records, reads and writes, renegotiation and
// session removal, and a connection whose handshake failed.
#include "commandrunner.h"
#include "sslenginedouble.h"
#include "sslfixtures.h"

#include <cstring>

namespace {

// The I/O control commands the handles send, and the peer they name.
struct Io {
    // Static because the callbacks are plain function pointers with no way to reach the fixture.
    // The list therefore outlives each test, and SetUp must clear it.
    static inline std::vector<int> commands;
    static int ioctl(int, int command, void*)
    {
        commands.push_back(command);
        return 0;
    }
    static uint32_t peer(int, void*) { return 0x04030201u; }
};

// An initialised environment and a new connection over the double.
class Connected : public ::testing::Test {
protected:
    // Keyring file and password go in before trv_environment_init. The stateFacts values describe
    // a finished version 3 client handshake; a test overrides them for its own case, and some do
    // so after init and expect the next call to follow the new value.
    void SetUp() override
    {
        Io::commands.clear();
        ASSERT_EQ(trv_attribute_set_buffer(environment.get(), TRV_KEYRING_FILE, "key.kdb", 0), 0);
        ASSERT_EQ(trv_attribute_set_buffer(environment.get(), TRV_KEYRING_PW, "pw", 0), 0);
        ASSERT_EQ(trv_environment_init(environment.get()), 0);
        engine.stateFacts.versionMajor = 3;
        engine.stateFacts.enabledProtocols = 2;
        engine.stateFacts.handshakeComplete = true;
        open();
    }
    // Gives the test a fresh connection on the same environment. Tests call it again for each case
    // because a connection accepts init only once. It returns void because the ASSERT macros need
    // that, and a failed one leaves only this helper, not the calling test.
    void open()
    {
        // The new connection is built before the assignment destroys the old one, so both exist
        // for a moment.
        connection = std::make_unique<ssltest::Connection>(environment.get());
        trv_io_callbacks io {};
        io.ioctl = &Io::ioctl;
        io.getPeerId = &Io::peer;
        ASSERT_EQ(trv_attribute_set_callback(connection->get(), TRV_SOCKET_IO_CALLBACKS, &io), 0);
    }
    trv_secure_soc_handle soc() const { return connection->get(); }
    int init() { return trv_secure_soc_init(soc()); }
    // The engine calls a step made, by name, in order.
    std::vector<std::string> callsDuring(const std::function<void()>& step)
    {
        const size_t before = engine.calls.size();
        step();
        return std::vector<std::string>(engine.calls.begin() + static_cast<long>(before), engine.calls.end());
    }
    // Builds the string from the returned length, not from a terminator. A null value becomes
    // "(null)", which keeps it apart from an empty string: an undefined protocol has the cipher
    // "", a missing session ID is "(null)".
    std::string text(TRV_BUFFER_ATTRIBUTE_ID id)
    {
        const char* value = nullptr;
        int length = 0;
        EXPECT_EQ(trv_attribute_get_buffer(soc(), id, &value, &length), 0);
        return value != nullptr ? std::string(value, static_cast<size_t>(length)) : "(null)";
    }
    // A failed lookup is reported but does not stop the test; the caller then compares against
    // whatever value holds, 0 if the getter left it alone.
    TRV_ENUM_VALUE enumeration(TRV_ENUM_ATTRIBUTE_ID id)
    {
        TRV_ENUM_VALUE value = 0;
        EXPECT_EQ(trv_attribute_get_enum(soc(), id, &value), 0);
        return value;
    }

    // The order of these three matters: members are destroyed in reverse, so the connection goes
    // first, then the environment, and the engine double they both run on goes last.
    trvtest::SSLEngineDouble engine;
    ssltest::Environment environment;
    std::unique_ptr<ssltest::Connection> connection;
};

TEST_F(Connected, AHandshakeInOrderBetweenTheIoControlCommands)
{
    ASSERT_EQ(trv_attribute_set_numeric_value(soc(), TRV_SOCKET_FD, 17), 0);
    const auto calls = callsDuring([&] { EXPECT_EQ(init(), 0); });
    const std::vector<std::string> wanted = {"SSLV3_Create",    "setContext",           "ssl_InitCipherSuites",
                                             "attachConnection", "cms_setSSLInfo",      "createHandshakeHashes",
                                             "SSLV3_Handshake",  "GetSessionID"};
    EXPECT_EQ(calls, wanted);
    // 900 comes first and 901 last, once each. The next two tests narrow down where: both are
    // still sent when cms_setSSLInfo fails, and neither when ssl_InitCipherSuites fails.
    EXPECT_EQ(Io::commands, (std::vector<int> {900, 901}));
    const trvtest::DoubleState* state = engine.lastState();
    EXPECT_EQ(state->socket, 17);
    // The mask adds 1 for SSLv2, 2 for SSLv3 and 4 for TLSv1, as
    // EmptyCipherSpecsTurnTheirProtocolsOff bears out. Here 3 is 1 + 2: TLSv1 is not on unless it
    // is asked for.
    EXPECT_EQ(state->enabledProtocols, 3);
    EXPECT_EQ(state->context, environment.get()->context);
    EXPECT_EQ(state->connection, soc());
    EXPECT_EQ(state->peerAddress, 0x04030201u);
    EXPECT_FALSE(state->isServer);
    // This test sets no cipher specs on the connection, so these are the lists init falls back on.
    EXPECT_EQ(engine.cipherSpecsSeen.back(), std::make_pair(std::string("6264030609020100"), std::string("642")));
    EXPECT_EQ(engine.labelsSeen.back(), "(null)") << "no label: the default key";
}

TEST_F(Connected, TheIoControlCommandsAlsoWhenTheKeyIsRefused)
{
    // results is keyed by the engine call's logged name; the code stored there is what that call
    // answers, so a test can fail the handshake at a chosen step.
    engine.results["cms_setSSLInfo"] = SSL_ERR_BAD_DATE;
    EXPECT_EQ(init(), TRV_ERROR_BAD_DATE);
    EXPECT_EQ(Io::commands, (std::vector<int> {900, 901}));
    EXPECT_EQ(engine.count("SSLV3_Handshake"), 0u);
}

TEST_F(Connected, NoIoControlWhenTheCipherListsAreRefused)
{
    engine.results["ssl_InitCipherSuites"] = SSL_ERR_BAD_V3_CIPHER;
    EXPECT_EQ(init(), TRV_ERROR_BAD_V3_CIPHER);
    EXPECT_TRUE(Io::commands.empty());
}

TEST_F(Connected, HandshakeTypesKeyLabelAndSide)
{
    // The attribute values map to consecutive engine types: 507, the client, becomes 0, and the
    // two server types 508 and 509 become 1 and 2.
    const std::pair<TRV_ENUM_VALUE, int> types[] = {{507, 0}, {508, 1}, {509, 2}};
    for (const auto& [type, engineType] : types) {
        open();
        ASSERT_EQ(trv_attribute_set_enum(soc(), TRV_HANDSHAKE_TYPE, type), 0);
        ASSERT_EQ(trv_attribute_set_buffer(soc(), TRV_KEY_LABEL, "my key", 0), 0);
        EXPECT_EQ(init(), 0);
        EXPECT_EQ(engine.lastHandshakeType, engineType);
        // The validity flag carries the engine type itself, so it is 0 for the client and nonzero
        // for both servers, with 2 rather than 1 for type 509.
        EXPECT_EQ(engine.checkValiditySeen.back(), engineType) << "a server checks its key";
        EXPECT_EQ(engine.labelsSeen.back(), "my key");
        EXPECT_EQ(engine.lastState()->isServer, type != 507);
    }
}

// An empty cipher-spec string leaves its protocol family out.
TEST_F(Connected, EmptyCipherSpecsTurnTheirProtocolsOff)
{
    ASSERT_EQ(trv_attribute_set_enum(soc(), TRV_PROTOCOL_TLSV1, TRV_PROTOCOL_TLSV1_ENABLED), 0);
    ASSERT_EQ(trv_attribute_set_buffer(soc(), TRV_V2_CIPHER_SPECS, "", 0), 0);
    EXPECT_EQ(init(), 0);
    // With TLSv1 on, the full mask would be 1 + 2 + 4 = 7. Dropping the SSLv2 list removes 1 and
    // leaves 6.
    EXPECT_EQ(engine.lastState()->enabledProtocols, 6);
    open();
    ASSERT_EQ(trv_attribute_set_enum(soc(), TRV_PROTOCOL_TLSV1, TRV_PROTOCOL_TLSV1_ENABLED), 0);
    ASSERT_EQ(trv_attribute_set_buffer(soc(), TRV_V3_CIPHER_SPECS, "", 0), 0);
    EXPECT_EQ(init(), 0);
    // The V3 list serves both SSLv3 and TLSv1, so emptying it removes 2 and 4 together, and 7
    // becomes 1 even though TLSv1 was enabled explicitly.
    EXPECT_EQ(engine.lastState()->enabledProtocols, 1);
}

// One row: the version and cipher bytes the engine reports, then the protocol value, protocol text
// and cipher text the connection must show for them.
struct Negotiated {
    uint8_t major;
    uint8_t minor;
    uint8_t cipherCode[3];
    TRV_ENUM_VALUE protocol;
    const char* protocolText;
    const char* cipher;
};

TEST_F(Connected, WhatAFinishedHandshakeRecords)
{
    // The cipher text depends on the version. SSLv2 shows the first byte as one digit, so 07 00 C0
    // gives "7"; version 3 shows the second byte as two hex digits, so 00 0A 00 gives "0A". The
    // minor version alone separates SSLv3 from TLSv1. In the last row the version is unknown, so
    // the cipher stays empty although the bytes hold 05.
    const Negotiated cases[] = {
        {2, 0, {0x07, 0x00, 0xC0}, 514, "SSLV2", "7"},
        {2, 0, {0x01, 0x00, 0x80}, 514, "SSLV2", "1"},
        {3, 0, {0x00, 0x0A, 0x00}, 515, "SSLV3", "0A"},
        {3, 1, {0x00, 0x04, 0x00}, 520, "TLSV1", "04"},
        {3, 1, {0x00, 0x62, 0x00}, 520, "TLSV1", "62"},
        {0, 0, {0x00, 0x05, 0x00}, 0, "UNDEFINED", ""},
    };
    for (const Negotiated& c : cases) {
        open();
        engine.stateFacts.versionMajor = c.major;
        engine.stateFacts.versionMinor = c.minor;
        std::memcpy(engine.stateFacts.cipherCode, c.cipherCode, 3);
        ASSERT_EQ(init(), 0);
        EXPECT_EQ(enumeration(TRV_NEGOTIATED_PROTOCOL), c.protocol) << c.protocolText;
        EXPECT_EQ(text(TRV_NEGOTIATED_PROTOCOL_TEXT), c.protocolText);
        EXPECT_EQ(text(TRV_NEGOTIATED_CIPHER), c.cipher) << c.protocolText;
    }
}

TEST_F(Connected, TheSessionIdInBase64AndWhetherItIsNew)
{
    // Gives 32 different bytes, 0 to 217, so a swapped or dropped byte changes the text. The
    // expected value comes from the openssl command instead of a second encoder written here.
    for (int i = 0; i < 32; ++i)
        engine.sessionId.push_back(static_cast<unsigned char>(i * 7));
    ASSERT_EQ(init(), 0);
    // The -A option keeps the output on one line without a newline, so it can be compared whole.
    const CommandResult base64 = runCommand(openssl({"base64", "-A"}), engine.sessionId);
    ASSERT_EQ(base64.status, 0);
    EXPECT_EQ(text(TRV_SESSION_ID), std::string(base64.out.begin(), base64.out.end()));
    EXPECT_EQ(enumeration(TRV_SESSION_ID_STATE), TRV_SESSION_ID_NEW);
    open();
    engine.newSession = false;
    ASSERT_EQ(init(), 0);
    EXPECT_EQ(enumeration(TRV_SESSION_ID_STATE), TRV_SESSION_ID_REUSED);
    open();
    // With no session ID the handshake still succeeds, and the attribute reads as null, not as an
    // empty string.
    engine.sessionId.clear();
    ASSERT_EQ(init(), 0);
    EXPECT_EQ(text(TRV_SESSION_ID), "(null)");
}

// One row: the major version that selects the engine call, the result forced on that call, and the
// code and byte count the caller must get.
struct Transfer {
    uint8_t major;
    int engineResult;
    int code;
    int count;
};

TEST_F(Connected, ReadsAndWritesMapTheEngineResult)
{
    // An engine result of 0 means no bytes moved and counts as an I/O error, not as success.
    // Would-block keeps a code of its own, while a bad MAC is folded into the I/O error.
    const Transfer cases[] = {
        {3, 0, TRV_ERROR_IO, 0},       {3, SSL_ERR_WOULD_BLOCK, TRV_WOULD_BLOCK, 0}, {3, SSL_ERR_IO, TRV_ERROR_IO, 0},
        {3, SSL_ERR_BAD_MAC, TRV_ERROR_IO, 0}, {2, 0, TRV_ERROR_IO, 0},              {2, SSL_ERR_WOULD_BLOCK, 502, 0},
    };
    ASSERT_EQ(init(), 0);
    for (const Transfer& c : cases) {
        // The version is changed on a live connection, and the next read and write must follow it:
        // 2 goes to SSL_Read and SSL_Write, 3 to SSL_Receive and SSLV3_Write(23).
        engine.stateFacts.versionMajor = c.major;
        const std::string read = c.major == 2 ? "SSL_Read" : "SSL_Receive";
        const std::string write = c.major == 2 ? "SSL_Write" : "SSLV3_Write(23)";
        engine.results[read] = c.engineResult;
        engine.results[write] = c.engineResult;
        char buffer[8];
        // Starts at 99 so that a 0 afterwards proves the call wrote the count even though it
        // failed.
        int count = 99;
        EXPECT_EQ(trv_secure_soc_read(soc(), buffer, sizeof buffer, &count), c.code) << read << c.engineResult;
        EXPECT_EQ(count, c.count);
        count = 99;
        EXPECT_EQ(trv_secure_soc_write(soc(), buffer, sizeof buffer, &count), c.code) << write << c.engineResult;
        EXPECT_EQ(count, c.count);
        // Forced results stay until cleared; left in place they would also spoil the real
        // transfers after the loop.
        engine.results.clear();
    }
    // Forgets the calls of the failing rows, so the counts at the end cover only the two
    // successful passes.
    engine.calls.clear();
    for (uint8_t major : {2, 3}) {
        engine.stateFacts.versionMajor = major;
        engine.incoming = "hello";
        char buffer[8];
        int count = 0;
        EXPECT_EQ(trv_secure_soc_read(soc(), buffer, sizeof buffer, &count), 0);
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(count)), "hello");
        char data[] = "world";
        EXPECT_EQ(trv_secure_soc_write(soc(), data, 5, &count), 0);
        EXPECT_EQ(count, 5);
    }
    // Both passes write "world" and end up in the same record, while SSL_Read and SSL_Write are
    // counted once each because only the version 2 pass uses them.
    EXPECT_EQ(engine.written, "worldworld");
    EXPECT_EQ(engine.count("SSL_Read"), 1u);
    EXPECT_EQ(engine.count("SSL_Write"), 1u);
}

// Before init the state is what a call with good arguments reports. After init a size of 0 or
// less, a null buffer and a null count pointer all share the buffer size code, and a null handle
// has its own.
TEST_F(Connected, SizesAndStatesReadsAndWritesRefuse)
{
    char buffer[4];
    int count = 99;
    EXPECT_EQ(trv_secure_soc_read(soc(), buffer, 4, &count), TRV_INVALID_STATE) << "before init";
    EXPECT_EQ(trv_secure_soc_write(soc(), buffer, 4, &count), TRV_INVALID_STATE);
    ASSERT_EQ(init(), 0);
    for (int size : {0, -1}) {
        EXPECT_EQ(trv_secure_soc_read(soc(), buffer, size, &count), TRV_INVALID_BUFFER_SIZE);
        EXPECT_EQ(trv_secure_soc_write(soc(), buffer, size, &count), TRV_INVALID_BUFFER_SIZE);
    }
    EXPECT_EQ(count, 99) << "a refused call leaves the count";
    EXPECT_EQ(trv_secure_soc_read(nullptr, buffer, 4, &count), TRV_INVALID_HANDLE);
    EXPECT_EQ(trv_secure_soc_read(soc(), nullptr, 4, &count), TRV_INVALID_BUFFER_SIZE);
    EXPECT_EQ(trv_secure_soc_write(soc(), buffer, 4, nullptr), TRV_INVALID_BUFFER_SIZE);
}

TEST_F(Connected, RemovingTheSessionFromTheCache)
{
    EXPECT_EQ(trv_secure_soc_misc(soc(), TRV_MISC_DELETE_SESSION_ID), TRV_INVALID_STATE) << "before init";
    ASSERT_EQ(init(), 0);
    EXPECT_EQ(trv_secure_soc_misc(soc(), TRV_MISC_DELETE_SESSION_ID), 0) << "no session ID: nothing to remove";
    EXPECT_TRUE(engine.deletedSessionIds.empty());
    // The engine's type follows the length of the ID: 16 bytes give 20 and 32 bytes give 30. The
    // version facts stay the same in both rows, so they cannot be what decides.
    const std::pair<size_t, int> lengths[] = {{16, 20}, {32, 30}};
    for (const auto& [length, type] : lengths) {
        // The ID is recorded during init, so each length needs a new connection.
        open();
        engine.sessionId.assign(length, 0xA5);
        ASSERT_EQ(init(), 0);
        EXPECT_EQ(trv_secure_soc_misc(soc(), TRV_MISC_DELETE_SESSION_ID), 0);
        EXPECT_EQ(engine.deletedSessionIds.back(), engine.sessionId);
        EXPECT_EQ(engine.deletedSessionTypes.back(), type);
    }
    // An unknown function number is refused with its own code, here on a live connection so that
    // the state check cannot answer first.
    EXPECT_EQ(trv_secure_soc_misc(soc(), 7), TRV_MISC_INVALID_ID);
}

// A client tears down its old handshake state with SSLV3_Destroy(0), sends a new hello and then
// receives. A server only sends a request and receives.
TEST_F(Connected, RenegotiationBySide)
{
    ASSERT_EQ(init(), 0);
    const auto client = callsDuring([&] { EXPECT_EQ(trv_secure_soc_misc(soc(), TRV_MISC_RENEGOTIATE), 0); });
    EXPECT_EQ(client[0], "SSLV3_Destroy(0)");
    EXPECT_EQ(client[1], "SendV3ClientHello");
    EXPECT_EQ(client[2], "SSL_Receive(handshake)");
    // The side is taken from the engine's state at the time of the call, so the same connection
    // now takes the server's path.
    engine.stateFacts.isServer = true;
    const auto server = callsDuring([&] { EXPECT_EQ(trv_secure_soc_misc(soc(), TRV_MISC_RENEGOTIATE), 0); });
    EXPECT_EQ(server[0], "SendV3HelloRequest");
    EXPECT_EQ(server[1], "SSL_Receive(handshake)");
    // A mask of 3 still includes SSLv2, and renegotiation is refused; the fixture's mask of 2 was
    // accepted just above.
    engine.stateFacts.enabledProtocols = 3;
    EXPECT_EQ(trv_secure_soc_misc(soc(), TRV_MISC_RENEGOTIATE), TRV_ERROR_NOT_SSLV3);
}

// After a renegotiation the session values describe the new session.
TEST_F(Connected, RenegotiationRecordsTheNewSession)
{
    engine.sessionId.assign(32, 0x11);
    engine.peerCertificate = {0x30, 0x03, 0x02, 0x01, 0x01};
    ASSERT_EQ(init(), 0);
    trv_cert_data_element* elements = nullptr;
    int count = 0;
    // Fetching the certificate before the renegotiation makes the connection build its array, so
    // the test can tell whether the stale one is replaced.
    ASSERT_EQ(trv_attribute_get_cert_info(soc(), TRV_PEER_CERT_INFO, &elements, &count), 0);
    ASSERT_EQ(count, 1);
    const std::string first = text(TRV_SESSION_ID);
    engine.sessionId.assign(32, 0x22);
    engine.newSession = false;
    engine.stateFacts.versionMinor = 1;
    engine.stateFacts.cipherCode[1] = 0x09;
    engine.peerCertificate = {0x30, 0x03, 0x02, 0x01, 0x02};
    ASSERT_EQ(trv_secure_soc_misc(soc(), TRV_MISC_RENEGOTIATE), 0);
    EXPECT_NE(text(TRV_SESSION_ID), first);
    // Three bytes of 0x22 encode as "IiIi". The 32 bytes make ten such groups plus two bytes,
    // which encode as "IiI=", 44 characters in all.
    EXPECT_EQ(text(TRV_SESSION_ID), "IiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiIiI=");
    EXPECT_EQ(enumeration(TRV_SESSION_ID_STATE), TRV_SESSION_ID_REUSED);
    EXPECT_EQ(enumeration(TRV_NEGOTIATED_PROTOCOL), TRV_NEGOTIATED_TLSV1);
    EXPECT_EQ(text(TRV_NEGOTIATED_CIPHER), "09");
    ASSERT_EQ(trv_attribute_get_cert_info(soc(), TRV_PEER_CERT_INFO, &elements, &count), 0);
    ASSERT_EQ(count, 1);
    // The two certificates differ only in their last byte, at index 4, so that byte tells which
    // one was returned.
    EXPECT_EQ(static_cast<unsigned char*>(elements->data)[4], 0x02) << "the new peer's certificate";
    EXPECT_EQ(engine.liveCertData(), 1u) << "the first array was freed";
}

struct Failure {
    const char* where;
    int engineCode;
    int code;
};

// A failed handshake leaves only close: nothing more reaches the engine,
// and a second init does not restart the protocol.
TEST_F(Connected, AConnectionWhoseHandshakeFailedIsDead)
{
    // Three depths of failure: in the handshake itself, at the cipher lists before the connection
    // is attached, and at the key after it.
    const Failure failures[] = {
        {"SSLV3_Handshake", SSL_ERR_CERT_VALIDATION, TRV_ERROR_CERT_VALIDATION},
        {"ssl_InitCipherSuites", SSL_ERR_NO_CIPHERS, TRV_ERROR_NO_CIPHERS},
        {"cms_setSSLInfo", SSL_ERR_BAD_KEYFILE_LABEL, TRV_ERROR_BAD_KEYFILE_LABEL},
    };
    for (const Failure& f : failures) {
        open();
        engine.results[f.where] = f.engineCode;
        EXPECT_EQ(init(), f.code) << f.where;
        // From here the engine would answer normally again, so the refusals below can only come
        // from the connection's own state.
        engine.results.clear();
        const auto calls = callsDuring([&] {
            char buffer[4] = {};
            int count = 7;
            EXPECT_EQ(trv_secure_soc_read(soc(), buffer, 4, &count), TRV_INVALID_STATE);
            EXPECT_EQ(trv_secure_soc_write(soc(), buffer, 4, &count), TRV_INVALID_STATE);
            EXPECT_EQ(count, 7);
            EXPECT_EQ(trv_secure_soc_misc(soc(), TRV_MISC_RENEGOTIATE), TRV_INVALID_STATE);
            EXPECT_EQ(trv_secure_soc_misc(soc(), TRV_MISC_DELETE_SESSION_ID), TRV_INVALID_STATE);
            EXPECT_EQ(init(), TRV_INVALID_STATE);
        });
        EXPECT_TRUE(calls.empty()) << f.where << ": " << (calls.empty() ? "" : calls[0]);
    }
}

TEST_F(Connected, ALiveConnectionRefusesASecondInit)
{
    ASSERT_EQ(init(), 0);
    const auto calls = callsDuring([&] { EXPECT_EQ(init(), TRV_INVALID_STATE); });
    EXPECT_TRUE(calls.empty());
    // One live state means that the refused init neither created a second one nor destroyed the
    // first.
    EXPECT_EQ(engine.liveStates(), 1u);
}

// Two ways to lose a connection that init had accepted: a renegotiation whose handshake receive
// fails, and a read that fails while the peer's handshake is still unfinished.
TEST_F(Connected, AFailedRenegotiationOrPeerHandshakeEndsTheConnection)
{
    ASSERT_EQ(init(), 0);
    engine.results["SSL_Receive(handshake)"] = SSL_ERR_BAD_CERT;
    EXPECT_EQ(trv_secure_soc_misc(soc(), TRV_MISC_RENEGOTIATE), TRV_ERROR_BAD_CERT);
    char buffer[4];
    int count = 0;
    EXPECT_EQ(trv_secure_soc_write(soc(), buffer, 4, &count), TRV_INVALID_STATE);

    open();
    engine.results.clear();
    ASSERT_EQ(init(), 0);
    // Would-block while the peer's handshake runs is no failure.
    engine.stateFacts.handshakeComplete = false;
    engine.results["SSL_Receive"] = SSL_ERR_WOULD_BLOCK;
    EXPECT_EQ(trv_secure_soc_read(soc(), buffer, 4, &count), TRV_WOULD_BLOCK);
    // handshakeComplete is still false, which makes this error final. In
    // ReadsAndWritesMapTheEngineResult the handshake is complete, and there the connection stays
    // usable after a bad MAC.
    engine.results["SSL_Receive"] = SSL_ERR_BAD_MESSAGE;
    EXPECT_EQ(trv_secure_soc_read(soc(), buffer, 4, &count), TRV_ERROR_IO);
    // The connection now refuses the read itself; the error still forced on SSL_Receive is never
    // reached.
    const auto calls = callsDuring([&] { EXPECT_EQ(trv_secure_soc_read(soc(), buffer, 4, &count), 5); });
    EXPECT_TRUE(calls.empty());
}

TEST_F(Connected, StepUpRunsASecondHandshake)
{
    engine.stateFacts.stepUpApproved = true;
    const auto calls = callsDuring([&] { EXPECT_EQ(init(), 0); });
    // Skips the seven calls of the ordinary handshake, SSLV3_Create to SSLV3_Handshake.
    // GetSessionID normally comes eighth; here it must come only after the second handshake, so
    // that the recorded session is the final one.
    const std::vector<std::string> tail(calls.begin() + 7, calls.end());
    const std::vector<std::string> wanted = {"sidCacheDeleteEntry(peer)", "ssl_CreateStepUpCipherSuites",
                                             "SSLV3_Destroy(0)", "SendV3ClientHello", "SSL_Receive(handshake)",
                                             "GetSessionID"};
    EXPECT_EQ(tail, wanted);
    EXPECT_EQ(engine.deletedSessionTypes.back(), 30);
}

// The ClientHello's own failure ends the step-up: a receive behind it could
// answer success for a handshake that never began.
TEST_F(Connected, AStepUpClientHelloThatFailsEndsIt)
{
    engine.stateFacts.stepUpApproved = true;
    engine.results["SendV3ClientHello"] = SSL_ERR_IO;
    EXPECT_EQ(init(), TRV_ERROR_IO);
    EXPECT_EQ(engine.count("SSL_Receive(handshake)"), 0u);
}

TEST_F(Connected, NoStepUpForServersUnapprovedOrSSLv2)
{
    struct Case {
        bool isServer;
        bool approved;
        uint32_t protocols;
    };
    // StepUpRunsASecondHandshake passes with an approved client and mask 2. Each row here breaks
    // one of those conditions: a server, no approval, or SSLv2 as the only protocol. init must
    // still succeed in each.
    for (const Case& c : {Case {true, true, 2}, Case {false, false, 6}, Case {false, true, 1}}) {
        open();
        engine.stateFacts.isServer = c.isServer;
        engine.stateFacts.stepUpApproved = c.approved;
        engine.stateFacts.enabledProtocols = c.protocols;
        const auto calls = callsDuring([&] { EXPECT_EQ(init(), 0); });
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "ssl_CreateStepUpCipherSuites"), 0);
    }
}

TEST_F(Connected, CloseReleasesEverythingOnce)
{
    engine.peerCertificate = {0x30, 0x00};
    ASSERT_EQ(init(), 0);
    trv_cert_data_element* elements = nullptr;
    int count = 0;
    ASSERT_EQ(trv_attribute_get_cert_info(soc(), TRV_PEER_CERT_INFO, &elements, &count), 0);
    // The second request must be answered from the array the first one built, which the connection
    // owns and frees on close.
    ASSERT_EQ(trv_attribute_get_cert_info(soc(), TRV_PEER_CERT_INFO, &elements, &count), 0);
    EXPECT_EQ(engine.count("GetPeerCert"), 1u) << "built once";
    EXPECT_EQ(engine.liveCertData(), 1u);
    // A reference, so that close nulls the handle inside the wrapper as well. A copy would leave
    // the wrapper holding a freed connection.
    trv_secure_soc_handle& handle = connection->handle();
    EXPECT_EQ(trv_secure_soc_close(&handle), 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(trv_secure_soc_close(&handle), TRV_INVALID_HANDLE);
    EXPECT_EQ(engine.liveStates(), 0u);
    EXPECT_EQ(engine.liveCertData(), 0u);
}

TEST_F(Connected, OwnCertificateOnceTheChainWasSent)
{
    ASSERT_EQ(init(), 0);
    trv_cert_data_element* elements = nullptr;
    int count = 0;
    // While no chain has been sent the call succeeds with no elements, and the key database is not
    // asked at all.
    EXPECT_EQ(trv_attribute_get_cert_info(soc(), TRV_OWN_CERT_INFO, &elements, &count), 0);
    EXPECT_EQ(elements, nullptr);
    EXPECT_EQ(engine.count("cms_getCertByLabel"), 0u);
    // Set directly on the connection; a nonzero length is what lets the certificate lookup go
    // ahead. The error forced on the next line shows that the engine is now reached.
    soc()->ownChainLengthSent = 1200;
    engine.results["cms_getCertByLabel"] = SSL_ERR_BAD_KEYFILE_LABEL;
    EXPECT_EQ(trv_attribute_get_cert_info(soc(), TRV_OWN_CERT_INFO, &elements, &count), TRV_ERROR_BAD_KEYFILE_LABEL);
    EXPECT_EQ(trv_get_cert_by_label(soc(), "other", &elements, &count), TRV_ERROR_BAD_KEYFILE_LABEL);
    EXPECT_EQ(engine.labelsSeen.back(), "other");
    engine.results["cms_validatePassword"] = SSL_ERR_BAD_KEYFILE_PASSWORD;
    EXPECT_EQ(trv_validate_password(soc(), "label", "wrong"), TRV_ERROR_BAD_KEYFILE_PASSWORD);
    // Password checks accept an environment as well as a connection, and a null label too.
    EXPECT_EQ(trv_validate_password(environment.get(), nullptr, "pw"), TRV_ERROR_BAD_KEYFILE_PASSWORD);
}

// Uses no fixture because it needs an environment that was never initialised. Opening a connection
// on it works; only init on that connection is refused.
TEST(Connections, NullAndWrongHandles)
{
    trvtest::SSLEngineDouble engine;
    ssltest::Environment environment;
    // Starts as a non-null pointer that is no connection, so that the nulling by a failed open can
    // be seen.
    trv_secure_soc_handle connection = reinterpret_cast<trv_secure_soc_handle>(&engine);
    EXPECT_EQ(trv_secure_soc_open(nullptr, &connection), TRV_INVALID_HANDLE);
    EXPECT_EQ(connection, nullptr) << "the out handle is nulled first";
    EXPECT_EQ(trv_secure_soc_open(environment.get(), &connection), 0);
    EXPECT_EQ(trv_secure_soc_init(connection), TRV_INVALID_STATE) << "the environment was not initialised";
    // The cast gets past the compiler, so the library has to recognise the wrong kind of handle at
    // run time.
    EXPECT_EQ(trv_environment_init(reinterpret_cast<trv_environment_handle>(connection)), TRV_INVALID_HANDLE);
    // A separate variable, so the refused close works on a copy and connection still holds the
    // handle that is closed properly further down.
    trv_environment_handle asEnvironment = reinterpret_cast<trv_environment_handle>(connection);
    EXPECT_EQ(trv_environment_close(&asEnvironment), TRV_INVALID_HANDLE);
    EXPECT_EQ(trv_secure_soc_init(nullptr), TRV_INVALID_HANDLE);
    EXPECT_EQ(trv_secure_soc_misc(nullptr, TRV_MISC_RENEGOTIATE), TRV_INVALID_HANDLE);
    int count = 5;
    char buffer[2];
    EXPECT_EQ(trv_secure_soc_write(nullptr, buffer, 2, &count), TRV_INVALID_HANDLE);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(trv_secure_soc_close(&connection), 0);
    EXPECT_EQ(trv_secure_soc_close(nullptr), TRV_INVALID_HANDLE);
    EXPECT_EQ(trv_environment_init(nullptr), TRV_INVALID_HANDLE);
    EXPECT_EQ(trv_environment_open(nullptr), TRV_INVALID_HANDLE);
    trv_environment_handle& handle = environment.handle();
    EXPECT_EQ(trv_environment_close(&handle), 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(trv_environment_close(&handle), TRV_INVALID_HANDLE);
}

}  // namespace
