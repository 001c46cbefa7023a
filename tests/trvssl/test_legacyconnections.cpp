// Legacy connections against the engine double: the set-up's checks and
// failures (none leaves a state behind), what the record and the session
// details show, the application's socket functions, the blocking guard
// over a real socket, and the data calls of an established connection.
#include "envsetting.h"
#include "legacyfixture.h"
#include "loopback.h"
#include "serverfixtures.h"
#include "sslcertinfo.h"
#include "sslerr.h"
#include "trvsysmap.h"
#include "vslcell.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using ssltest::LegacyWorld;

// The guard test sets this variable to "1", "0", "yes" or nothing; of these, "1" alone makes the
// handshake block.
const char kNonBlockingVariable[] = "VSL_USING_NON_BLOCKING_SOCKET";

int socketRead(int socket, void* buffer, int length)
{
    return static_cast<int>(::recv(socket, buffer, static_cast<size_t>(length), 0));
}

int socketWrite(int socket, void* buffer, int length)
{
    // MSG_NOSIGNAL turns a write to a closed peer into a -1 return. Without it SIGPIPE would by
    // default end the whole test process.
    return static_cast<int>(::send(socket, buffer, static_cast<size_t>(length), MSG_NOSIGNAL));
}

// Two connected stream sockets, closed with the test.
class SocketPair {
public:
    SocketPair()
    {
        // If no pair can be made both descriptors become -1, so the destructor closes nothing and
        // a test can check ours() before it goes on.
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, m_fds) != 0)
            m_fds[0] = m_fds[1] = -1;
    }
    ~SocketPair()
    {
        for (int fd : m_fds) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    // A copy would close the same two descriptors a second time, by then perhaps reused for
    // something else.
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;

    int ours() const { return m_fds[0]; }
    int peers() const { return m_fds[1]; }

private:
    int m_fds[2];
};

bool nonBlocking(int socket)
{
    return (::fcntl(socket, F_GETFL) & O_NONBLOCK) != 0;
}

// The allocator refuses the handle cell while it lives.
class RefusedCell {
public:
    // Swaps the process-wide allocator pointer. The old one is kept twice: m_calloc for the
    // destructor to put back, s_calloc for refuseCell, which is static and has no object to ask.
    // s_calloc must be set before the swap, or a first call could go through null.
    RefusedCell() : m_calloc(gTRVCallocPtr)
    {
        s_calloc = m_calloc;
        gTRVCallocPtr = &refuseCell;
    }
    ~RefusedCell() { gTRVCallocPtr = m_calloc; }
    RefusedCell(const RefusedCell&) = delete;
    RefusedCell& operator=(const RefusedCell&) = delete;

private:
    static void* refuseCell(unsigned int count, unsigned int size, void* context)
    {
        // The cell is recognised only by its request, one element of exactly its size, so another
        // allocation of that shape is refused too. Everything else goes on to the real allocator
        // with its context.
        return count == 1 && size == sizeof(vsl_soc_cell) ? nullptr : s_calloc(count, size, context);
    }
    static TRVCallocFunc s_calloc;
    TRVCallocFunc m_calloc;
};
TRVCallocFunc RefusedCell::s_calloc = nullptr;

// One refused set-up. The read and write functions go into the user context when withUser is set
// and into the record otherwise.
struct Check {
    const char* what;
    int32_t handshakeType;
    bool initialised;
    bool withUser;
    vsl_io_function read;
    vsl_io_function write;
    int status;
};

// The rows fix the order of the checks by breaking more than one rule at a time. Type 4 without a
// context reports the type, so the type is checked before the context; with both functions missing
// the write error is the one reported.
TEST(LegacySetUp, ChecksInOrderBeforeAnyState)
{
    const vsl_io_function io = &ssltest::refusedIo;
    const Check cases[] = {
        {"handshake type 4 before the context", 4, false, false, io, io, SSL_ERR_BAD_SEC_TYPE},
        {"handshake type -1", -1, true, false, io, io, SSL_ERR_BAD_SEC_TYPE},
        {"no legacy context", 0, false, false, io, io, SSL_ERR_INITIALIZATION_FAILED},
        {"no read function", 1, true, false, nullptr, io, SSL_ERR_NO_READ_FUNCTION},
        {"no write function", 1, true, false, io, nullptr, SSL_ERR_NO_WRITE_FUNCTION},
        {"neither", 1, true, false, nullptr, nullptr, SSL_ERR_NO_WRITE_FUNCTION},
        {"a user context without read", 0, true, true, nullptr, io, SSL_ERR_NO_READ_FUNCTION},
        {"a user context without write", 0, true, true, io, nullptr, SSL_ERR_NO_WRITE_FUNCTION},
    };
    for (const Check& c : cases) {
        // Each row gets its own world, so a context initialised for one row can't satisfy the
        // next.
        LegacyWorld world;
        if (c.initialised) {
            ASSERT_EQ(world.initialise(), 0);
        }
        vsl_soc_init_data data = LegacyWorld::record(c.handshakeType);
        zuvo_user_context user {};
        if (c.withUser) {
            user.read = c.read;
            user.write = c.write;
        } else {
            data.readFunction = c.read;
            data.writeFunction = c.write;
        }
        EXPECT_EQ(world.open(data, c.withUser ? &user : nullptr), nullptr) << c.what;
        EXPECT_EQ(data.status, c.status) << c.what;
        // The engine was never asked for a state, so the refusal came from the checks and not from
        // a clean-up after them.
        EXPECT_EQ(world.engine.count("SSLV3_Create"), 0u) << c.what;
    }
    // With no record there is nowhere to put a status; the null handle is the whole answer.
    EXPECT_EQ(vsl_secure_soc_init(nullptr), nullptr);
}

struct Failure {
    const char* what;
    // A plain function pointer, so the lambdas in the table can't capture; each gets the engine to
    // change as its argument.
    void (*arrange)(ssltest::LegacyEngineDouble&);
    int status;
};

// Each row makes one step of the set-up fail and names the status the caller must see. Some codes
// come through as they are (-41 from the cipher suites, 12 from the key database), others are
// translated: -20 becomes SSL_ERR_NO_MEMORY and -10 from the handshake SSL_ERR_IO, while -37 and
// even the would-block -30 end as SSL_ERR_UNKNOWN.
TEST(LegacySetUp, AFailureLeavesNoStateAndReportsItsCode)
{
    const Failure cases[] = {
        {"no state", [](ssltest::LegacyEngineDouble& e) { e.refuseState = true; }, SSL_ERR_HANDLE_CREATION_FAILED},
        {"cipher specs", [](ssltest::LegacyEngineDouble& e) { e.results["ssl_InitCipherSuites"] = -41; }, -41},
        {"the details record", [](ssltest::LegacyEngineDouble& e) { e.refuseInfo = true; }, SSL_ERR_NO_MEMORY},
        {"the session store", [](ssltest::LegacyEngineDouble& e) { e.results["attachConnection"] = -20; },
         SSL_ERR_NO_MEMORY},
        {"a key-database code", [](ssltest::LegacyEngineDouble& e) { e.results["cms_setSSLInfo"] = 12; }, 12},
        {"the handshake hashes", [](ssltest::LegacyEngineDouble& e) { e.results["createHandshakeHashes"] = -20; },
         SSL_ERR_NO_MEMORY},
        {"the handshake", [](ssltest::LegacyEngineDouble& e) { e.results["SSLV3_Handshake"] = -10; }, SSL_ERR_IO},
        {"an unlisted code", [](ssltest::LegacyEngineDouble& e) { e.results["SSLV3_Handshake"] = -37; },
         SSL_ERR_UNKNOWN},
        {"a would-block", [](ssltest::LegacyEngineDouble& e) { e.results["SSLV3_Handshake"] = -30; },
         SSL_ERR_UNKNOWN},
    };
    for (const Failure& c : cases) {
        LegacyWorld world;
        ASSERT_EQ(world.initialise(), 0);
        // Arranged only after the initialisation has succeeded, so the failure falls inside
        // open().
        c.arrange(world.engine);
        vsl_soc_init_data data = LegacyWorld::record();
        EXPECT_EQ(world.open(data), nullptr) << c.what;
        EXPECT_EQ(data.status, c.status) << c.what;
        // The record must not keep a pointer to session details when the connection they describe
        // was never handed out.
        EXPECT_EQ(data.sessionInfo, nullptr) << c.what;
        EXPECT_EQ(world.engine.liveStates(), 0u) << c.what;
    }
    LegacyWorld world;
    ASSERT_EQ(world.initialise(), 0);
    vsl_soc_init_data data = LegacyWorld::record();
    {
        // The inner scope puts the allocator back before the checks below and before the world is
        // torn down. This failure can't be a table row, because it is arranged in the allocator
        // and not in the engine.
        RefusedCell refused;
        EXPECT_EQ(world.open(data), nullptr) << "no handle cell";
    }
    EXPECT_EQ(data.status, SSL_ERR_NO_MEMORY);
    EXPECT_EQ(world.engine.liveStates(), 0u);
}

struct Outcome {
    uint8_t versionMajor;
    // For SSL 3.0 the middle byte is the one shown, as two upper-case hex digits: {0x00, 0x0A,
    // 0x00} gives "0A". For SSL 2.0 all three bytes are expected unchanged in v2CipherUsed.
    uint8_t cipherCode[3];
    const char* protocolUsed;
    const char* v3CipherUsed;  // null: untouched
};

TEST(LegacySetUp, TheRecordNamesTheProtocolAndCipher)
{
    const Outcome cases[] = {
        {3, {0x00, 0x04, 0x00}, "SSLV3", "04"},
        {3, {0x00, 0x0A, 0x00}, "SSLV3", "0A"},
        {3, {0x00, 0x62, 0x00}, "SSLV3", "62"},
        {2, {0x07, 0x00, 0xC0}, "SSLV2", nullptr},
    };
    for (const Outcome& c : cases) {
        LegacyWorld world;
        ASSERT_EQ(world.initialise(), 0);
        world.engine.stateFacts.versionMajor = c.versionMajor;
        std::memcpy(world.engine.stateFacts.cipherCode, c.cipherCode, 3);
        vsl_soc_init_data data = LegacyWorld::record();
        std::memset(data.v3CipherUsed, '?', sizeof data.v3CipherUsed);
        ASSERT_NE(world.open(data), nullptr);
        EXPECT_EQ(data.status, 0);
        EXPECT_STREQ(data.protocolUsed, c.protocolUsed);
        // Built from the field's size because the two characters need not be followed by a
        // terminator.
        const std::string cipher(data.v3CipherUsed, sizeof data.v3CipherUsed);
        EXPECT_EQ(cipher, c.v3CipherUsed != nullptr ? c.v3CipherUsed : "??");
        if (c.versionMajor == 2) {
            EXPECT_EQ(std::memcmp(data.v2CipherUsed, c.cipherCode, 3), 0);
        }
    }
}

// Opens two connections in one world. The first is a new session whose details come with a
// certificate; the second is resumed, has no certificate, and must take its names from the
// flattened details the engine had cached.
TEST(LegacySetUp, TheSessionDetailsOfANewAndOfAResumedSession)
{
    LegacyWorld world;
    ASSERT_EQ(world.initialise(), 0);
    // Sixteen equal bytes make five full base64 groups of "q6ur" and one leftover byte, "qw==",
    // which is the 24-character text expected below.
    world.engine.sessionId = std::vector<unsigned char>(16, 0xAB);
    world.engine.peerCertificate = {0x30, 0x03, 0x02, 0x01, 0x05};
    vsl_soc_init_data data = LegacyWorld::record();
    ASSERT_NE(world.open(data), nullptr);
    const vsl_session_info* info = data.sessionInfo;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->newSession, 1);
    EXPECT_STREQ(info->sessionIdBase64, "q6urq6urq6urq6urq6urqw==");
    // Compared by the stated length, so the check covers peerCertBase64Length as well: five bytes
    // encode to eight characters, the last one padding.
    EXPECT_EQ(std::string(info->peerCertBase64, static_cast<size_t>(info->peerCertBase64Length)), "MAMCAQU=");
    // A new session has its details from the certificate itself, so nothing may be restored from
    // the cache.
    EXPECT_EQ(world.engine.count("restorePeerCertInfo"), 0u);

    vsl_session_info names {};
    names.subjectCommonName = const_cast<char*>("peer");
    names.issuerCountry = const_cast<char*>("DE");
    char* flat = nullptr;
    int flatLength = 0;
    // The cached bytes are made by the library's own flattening, so the test doesn't depend on
    // their layout. FlattenCertInfo allocates the buffer, which is copied into the engine and then
    // released here with trv_free.
    FlattenCertInfo(&flat, &flatLength, &names);
    ASSERT_NE(flat, nullptr);
    world.engine.cachedCertInfo.assign(flat, flat + flatLength);
    trv_free(flat, nullptr);
    world.engine.newSession = false;
    // With the certificate gone, the names checked below can only have come from the cached
    // details.
    world.engine.peerCertificate.clear();
    vsl_soc_init_data resumed = LegacyWorld::record();
    ASSERT_NE(world.open(resumed), nullptr);
    info = resumed.sessionInfo;
    EXPECT_EQ(info->newSession, 0);
    EXPECT_STREQ(info->subjectCommonName, "peer");
    EXPECT_STREQ(info->issuerCountry, "DE");
    EXPECT_EQ(info->peerCertBase64, nullptr);
    EXPECT_EQ(info->peerCertBase64Length, 0);
}

// What the socket functions saw, for the one connection of a test.
struct Seen {
    static int readSocket;
    static int writeSocket;
};
int Seen::readSocket = -1;
int Seen::writeSocket = -1;

int writeSeen(int socket, void* buffer, int length)
{
    Seen::writeSocket = socket;
    return socketWrite(socket, buffer, length);
}

int readSeen(int socket, void* buffer, int length)
{
    Seen::readSocket = socket;
    return socketRead(socket, buffer, length);
}

// The engine moves the handshake through the functions the connection was
// given, on its socket; the peer sees the bytes and answers.
TEST(LegacyTransport, TheApplicationsFunctionsCarryTheConnection)
{
    // The functions can arrive in the record or in the user context; both ways must lead to the
    // same traffic.
    for (bool withUser : {false, true}) {
        SocketPair sockets;
        ASSERT_GE(sockets.ours(), 0);
        LegacyWorld world;
        ASSERT_EQ(world.initialise(), 0);
        Seen::readSocket = Seen::writeSocket = -1;
        // Six zeroed bytes for a five-byte answer, which leaves the terminator the string
        // comparison needs.
        char answer[6] = {};
        world.engine.onHandshake = [&](SSLState* state) {
            // Looks up the functions registered for this state rather than calling readSeen and
            // writeSeen directly; otherwise the test would pass even if the connection had never
            // been given them.
            const ssltest::LegacyEngineDouble::Transport t = world.engine.transports.at(state);
            char hello[] = "hello";
            t.write(sockets.ours(), hello, 5);
            t.read(sockets.ours(), answer, 5);
        };
        // Sent before the handshake starts: everything runs in one thread, so the blocking read
        // inside the hook would otherwise wait for ever.
        ASSERT_EQ(::send(sockets.peers(), "there", 5, 0), 5);
        vsl_soc_init_data data = LegacyWorld::record();
        data.socket = sockets.ours();
        zuvo_user_context user {};
        if (withUser) {
            user.read = &readSeen;
            user.write = &writeSeen;
            user.getPeerId = [](int) { return 0x7F000001u; };
        } else {
            data.readFunction = &readSeen;
            data.writeFunction = &writeSeen;
        }
        ASSERT_NE(world.open(data, withUser ? &user : nullptr), nullptr) << data.status;
        char got[6] = {};
        // MSG_DONTWAIT makes a missing write fail the test at once instead of hanging it.
        ASSERT_EQ(::recv(sockets.peers(), got, 5, MSG_DONTWAIT), 5) << "nothing came";
        EXPECT_STREQ(got, "hello") << withUser;
        EXPECT_STREQ(answer, "there") << withUser;
        EXPECT_EQ(Seen::readSocket, sockets.ours());
        EXPECT_EQ(Seen::writeSocket, sockets.ours());
        if (withUser) {
            EXPECT_EQ(world.engine.lastState()->peerAddress, 0x7F000001u) << "the application names its peer";
        }
    }
}

struct Guard {
    const char* variable;  // null: not set
    int handshake;
    bool blockingInHandshake;
};

// An application that says it uses non-blocking sockets gets its socket
// back non-blocking however the handshake ended; one that does not gets
// its socket untouched.
TEST(LegacyBlockingGuard, TheHandshakeBlocksAndTheSocketIsGivenBack)
{
    const Guard cases[] = {
        {"1", 0, true}, {"1", -10, true}, {nullptr, 0, false}, {"0", 0, false}, {"yes", 0, false},
    };
    for (const Guard& c : cases) {
        const std::string what = c.variable != nullptr ? c.variable : "(unset)";
        trvtest::EnvSetting variable(kNonBlockingVariable, c.variable != nullptr ? c.variable : "");
        // Removes the variable altogether, since an empty value is not the same as an unset one.
        if (c.variable == nullptr)
            ::unsetenv(kNonBlockingVariable);
        SocketPair sockets;
        ASSERT_EQ(::fcntl(sockets.ours(), F_SETFL, ::fcntl(sockets.ours(), F_GETFL) | O_NONBLOCK), 0);
        LegacyWorld world;
        ASSERT_EQ(world.initialise(), 0);
        bool blocking = false;
        world.engine.onHandshake = [&](SSLState*) { blocking = !nonBlocking(sockets.ours()); };
        world.engine.results["SSLV3_Handshake"] = c.handshake;
        vsl_soc_init_data data = LegacyWorld::record();
        data.socket = sockets.ours();
        EXPECT_EQ(world.open(data) != nullptr, c.handshake == 0) << what;
        EXPECT_EQ(blocking, c.blockingInHandshake) << what;
        EXPECT_TRUE(nonBlocking(sockets.ours())) << what << ": non-blocking again after the handshake";
    }
}

// The same calls run once over each protocol version, and the engine's call counts show which
// layer carried them: SSLV3_Write and SSL_Receive for version 3, SSL_Write and SSL_Read for
// version 2.
TEST(LegacyData, SSL3AndSSL2ConnectionsMoveDataThroughTheirOwnLayers)
{
    for (uint8_t major : {3, 2}) {
        LegacyWorld world;
        ASSERT_EQ(world.initialise(), 0);
        world.engine.stateFacts.versionMajor = major;
        world.engine.stateFacts.handshakeComplete = true;
        vsl_soc_handle handle = world.connect();
        world.engine.incoming = "pong";
        char buffer[8] = {};
        EXPECT_EQ(vsl_secure_soc_write(handle, "ping", 4), 4);
        EXPECT_EQ(vsl_secure_soc_read(handle, buffer, sizeof buffer), 4);
        EXPECT_STREQ(buffer, "pong");
        EXPECT_EQ(world.engine.written, "ping");
        EXPECT_EQ(world.engine.count(major == 3 ? "SSLV3_Write(23)" : "SSL_Write"), 1u);
        EXPECT_EQ(world.engine.count(major == 3 ? "SSL_Receive" : "SSL_Read"), 1u);
        // A negative length and a null handle are refused with codes of their own.
        EXPECT_EQ(vsl_secure_soc_write(handle, "ping", -1), VSL_ERR_BAD_LENGTH);
        EXPECT_EQ(vsl_secure_soc_write(nullptr, "ping", 4), VSL_ERR_BAD_HANDLE);
        // A new handshake on an open connection exists for SSL 3.0 only; an SSL 2.0 connection
        // answers with an error.
        EXPECT_EQ(vsl_secure_soc_reset(handle), major == 3 ? 0 : SSL_ERR_NOT_SSLV3);
    }
    // Closing a null handle must simply return.
    vsl_secure_soc_close(nullptr);
}

// A new handshake that fails ends the connection: nothing more goes over
// it in the clear or under the keys of an unfinished handshake.
TEST(LegacyData, AFailedNewHandshakeEndsTheConnection)
{
    LegacyWorld world;
    ASSERT_EQ(world.initialise(), 0);
    world.engine.stateFacts.versionMajor = 3;
    world.engine.stateFacts.isServer = true;
    vsl_soc_handle handle = world.connect();
    // As the server, the reset sends a hello request and then waits for the client's handshake;
    // this makes that second half fail.
    world.engine.results["SSL_Receive(handshake)"] = SSL_ERR_BAD_MAC;
    EXPECT_EQ(vsl_secure_soc_reset(handle), SSL_ERR_BAD_MAC);
    EXPECT_EQ(world.engine.count("SendV3HelloRequest"), 1u);
    char buffer[4];
    // From here write, read and a second reset all give SSL_ERR_INVALID_STATE, and the count at
    // the end shows that the refused write never reached the engine.
    EXPECT_EQ(vsl_secure_soc_write(handle, "x", 1), SSL_ERR_INVALID_STATE);
    EXPECT_EQ(vsl_secure_soc_read(handle, buffer, 4), SSL_ERR_INVALID_STATE);
    EXPECT_EQ(vsl_secure_soc_reset(handle), SSL_ERR_INVALID_STATE);
    EXPECT_EQ(world.engine.count("SSLV3_Write(23)"), 0u);
}

// A legacy client against a handle server over loopback: protocolUsed
// "SSLV3" and v3CipherUsed "04" from a real handshake.  With every
// protocol named the client's hello takes the SSL 2.0 form, which the
// server, speaking SSL 3.0 and TLS only, answers at TLS 1.0.
TEST(LegacyHandshake, AClientAgainstAHandleServer)
{
    ssltest::PeerIdentities& ids = ssltest::PeerIdentities::get();
    trvtest::PeerServer server(ssltest::exampleServer({"-echo", "-domestic", "-cipher", "04"}),
                               ids.file("server-legacy.log"));
    ASSERT_TRUE(server.listening()) << server.log();
    // The default lists leave the strong suites out.
    vsl_cipher_info_callback strong = [](int, vsl_cipher_info* info, void*) {
        std::strcpy(info->v3CipherSpecs, "0A04");
        std::strcpy(info->v2CipherSpecs, "1");
        return 0;
    };
    vsl_cipher_info info {};
    ASSERT_EQ(vsl_get_cipher_info(2, &info, &strong), 0);
    vsl_init_data init {};
    init.protocolName = "ALL";
    init.keyringFile = ids.clientDb.c_str();
    init.keyringPassword = ids.password.c_str();
    ASSERT_EQ(vsl_initialize(&init), 0);
    const int socket = trvtest::connectToLoopback(server.port());
    ASSERT_GE(socket, 0);
    vsl_soc_init_data data {};
    data.socket = socket;
    data.v2CipherSpecs = "1";
    data.v3CipherSpecs = "04";
    data.readFunction = &socketRead;
    data.writeFunction = &socketWrite;
    vsl_soc_handle handle = vsl_secure_soc_init(&data);
    // An expectation and not an assertion, so that a failed handshake still reaches the clean-up
    // at the end: the socket, vsl_close and the callback.
    EXPECT_NE(handle, nullptr) << data.status << server.log();
    if (handle != nullptr) {
        EXPECT_STREQ(data.protocolUsed, "SSLV3");
        EXPECT_EQ(std::string(data.v3CipherUsed, sizeof data.v3CipherUsed), "04");
        EXPECT_EQ(vsl_secure_soc_write(handle, "legacy\n", 7), 7);
        char buffer[16] = {};
        int got = 0;
        // The echo may arrive in pieces. Starting n at 1 lets the first read happen; if 3 bytes
        // come, the next read goes to buffer + 3 with room for 13, and the loop ends at 7 bytes or
        // at the first read that gives nothing or an error.
        for (int n = 1; got < 7 && n > 0; got += n > 0 ? n : 0)
            n = vsl_secure_soc_read(handle, buffer + got, int(sizeof buffer) - got);
        EXPECT_EQ(std::string(buffer, size_t(got)), "legacy\n");
        vsl_secure_soc_close(handle);
    }
    ::close(socket);
    vsl_close();
    // Passes a null callback in place of the one above, so that this test's cipher lists aren't
    // left for others.
    vsl_cipher_info_callback none = nullptr;
    vsl_get_cipher_info(2, &info, &none);
}

}  // namespace
