// A server asking for a new handshake (misc 100) through the public
// interface, over a loopback connection from a real client: openssl
// s_client answers the HelloRequest; gnutls-cli with safe renegotiation
// disabled is a client that never signalled RFC 5746.
#include "loopback.h"
#include "serverfixtures.h"
#include "trvhandles.h"

#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

ssltest::PeerIdentities& ids()
{
    return ssltest::PeerIdentities::get();
}

// Bytes the server wrote, counted by its write callback, and the record
// types of each write.
struct Wire {
    static inline int written = 0;
    static inline std::vector<std::vector<int>> writes;
    static void noteRecords(const unsigned char* at, int length)
    {
        std::vector<int> types;
        for (int i = 0; i + 5 <= length; i += 5 + (at[i + 3] << 8 | at[i + 4]))
            types.push_back(at[i]);
        writes.push_back(types);
    }
    static int read(int socket, char* buffer, int length, void*)
    {
        return static_cast<int>(recv(socket, buffer, static_cast<size_t>(length), 0));
    }
    static int write(int socket, char* buffer, int length, void*)
    {
        const int n = static_cast<int>(send(socket, buffer, static_cast<size_t>(length), MSG_NOSIGNAL));
        written += n > 0 ? n : 0;
        noteRecords(reinterpret_cast<const unsigned char*>(buffer), n);
        return n;
    }
    static uint32_t peer(int, void*) { return 0x0100007F; }
    static int ioctl(int, int, void*) { return 0; }
};

// The client command runs in a thread while this thread serves its one
// connection through the handles.
class ServedClient {
public:
    ServedClient(std::vector<std::string> command, std::string input, std::string awaited)
        : m_listener(trvtest::listenOnLoopback(m_port))
    {
        for (std::string& word : command)
            if (const size_t at = word.find("{port}"); at != std::string::npos)
                word.replace(at, 6, std::to_string(m_port));
        m_client = std::thread([this, command, input, awaited] {
            result = trvtest::runProgram(command, input, awaited, 20);
        });
        pollfd p = {m_listener, POLLIN, 0};
        m_fd = poll(&p, 1, 10000) == 1 ? accept(m_listener, nullptr, nullptr) : -1;
        EXPECT_GE(m_fd, 0) << "the client did not connect";
        Wire::written = 0;
        Wire::writes.clear();
        EXPECT_EQ(trv_secure_soc_open(m_environment.get(), &handle), TRV_OK);
        EXPECT_EQ(trv_attribute_set_numeric_value(handle, TRV_SOCKET_FD, m_fd), TRV_OK);
        EXPECT_EQ(trv_attribute_set_enum(handle, TRV_HANDSHAKE_TYPE, TRV_HANDSHAKE_SERVER), TRV_OK);
        EXPECT_EQ(trv_attribute_set_enum(handle, TRV_PROTOCOL_TLSV1, TRV_PROTOCOL_TLSV1_ENABLED), TRV_OK);
        trv_io_callbacks io {&Wire::read, &Wire::write, &Wire::peer, &Wire::ioctl};
        EXPECT_EQ(trv_attribute_set_callback(handle, TRV_SOCKET_IO_CALLBACKS, &io), TRV_OK);
    }
    ~ServedClient()
    {
        finish();
        close(m_fd);
        close(m_listener);
    }
    ServedClient(const ServedClient&) = delete;
    ServedClient& operator=(const ServedClient&) = delete;

    // Until the client's bytes are waiting on the socket.
    bool clientSent() const
    {
        pollfd p = {m_fd, POLLIN, 0};
        return poll(&p, 1, 10000) == 1;
    }
    SSLState& state() const { return *handle->sslState; }
    // Closes the connection and waits for the client; result holds its output.
    void finish()
    {
        if (handle != nullptr)
            trv_secure_soc_close(&handle);
        shutdown(m_fd, SHUT_RDWR);
        if (m_client.joinable())
            m_client.join();
    }
    std::string read()
    {
        char buffer[256];
        int n = 0;
        EXPECT_EQ(trv_secure_soc_read(handle, buffer, sizeof buffer, &n), TRV_OK);
        return std::string(buffer, static_cast<size_t>(n > 0 ? n : 0));
    }
    void write(const std::string& text)
    {
        int n = 0;
        std::string copy = text;
        EXPECT_EQ(trv_secure_soc_write(handle, copy.data(), static_cast<int>(copy.size()), &n), TRV_OK);
    }

    trv_secure_soc_handle handle = nullptr;
    trvtest::ProgramResult result;

private:
    ssltest::PeerEnvironment m_environment{ssltest::ServerKeys::get().db, ids().password};
    int m_port = 0;
    int m_listener;
    int m_fd = -1;
    std::thread m_client;
};

}  // namespace

// A full handshake costs the server two writes: its first flight, then its
// ChangeCipherSpec with its Finished once the client's Finished is read.
TEST(SSLServerRenegotiation, EachFlightLeavesInOneWrite)
{
    ServedClient c({"openssl", "s_client", "-connect", "127.0.0.1:{port}", "-tls1", "-cipher",
                    "NULL-SHA:@SECLEVEL=0", "-CAfile", ids().ca.root.certPEM},
                   "", "Verify return code");
    ASSERT_EQ(trv_secure_soc_init(c.handle), TRV_OK);
    const std::vector<std::vector<int>> expected = {{22}, {20, 22}};
    EXPECT_EQ(Wire::writes, expected);
}

// The line s_client sent before the HelloRequest reached it is read after
// misc 100 returned, and misc 100 returns once the new handshake finished:
// both Finished messages are new and the engine waits for nothing.
TEST(SSLServerRenegotiation, OpensslClientAnswersAndEarlyDataIsKept)
{
    ServedClient c({"openssl", "s_client", "-connect", "127.0.0.1:{port}", "-tls1", "-cipher",
                    "NULL-SHA:@SECLEVEL=0", "-CAfile", ids().ca.root.certPEM},
                   "before the request\n", "after the request");
    ASSERT_EQ(trv_secure_soc_init(c.handle), TRV_OK);
    ASSERT_TRUE(c.clientSent());
    unsigned char client[12], server[12];
    std::memcpy(client, c.state().clientVerifyData, sizeof client);
    std::memcpy(server, c.state().serverVerifyData, sizeof server);
    ASSERT_EQ(trv_secure_soc_misc(c.handle, TRV_MISC_RENEGOTIATE), TRV_OK);
    EXPECT_EQ(c.state().hsState, SSL_HS_ESTABLISHED);
    EXPECT_EQ(c.state().helloRequested, 0);
    EXPECT_NE(std::memcmp(client, c.state().clientVerifyData, sizeof client), 0);
    EXPECT_NE(std::memcmp(server, c.state().serverVerifyData, sizeof server), 0);
    EXPECT_EQ(c.read(), "before the request\n");
    c.write("after the request\n");
    c.finish();
    EXPECT_NE(c.result.out.find("after the request"), std::string::npos) << c.result.out << c.result.err;
}

// Without RFC 5746 from the client the request fails before anything is
// written, however the client would answer.
TEST(SSLServerRenegotiation, LegacyClientIsRefusedAtOnce)
{
    ServedClient c({"gnutls-cli", "-p", "{port}", "localhost", "--x509cafile", ids().ca.root.certPEM, "--priority",
                    "NONE:+VERS-TLS1.0:+RSA:+NULL:+SHA1:+COMP-NULL:+SIGN-ALL:%COMPAT:%VERIFY_ALLOW_SIGN_WITH_SHA1:"
                    "%DISABLE_SAFE_RENEGOTIATION"},
                   "", "Handshake was completed");
    ASSERT_EQ(trv_secure_soc_init(c.handle), TRV_OK) << "the first handshake works without RFC 5746";
    EXPECT_EQ(c.state().secureRenegotiation, 0);
    const int written = Wire::written;
    EXPECT_EQ(trv_secure_soc_misc(c.handle, TRV_MISC_RENEGOTIATE), TRV_ERROR_BAD_PEER);
    EXPECT_EQ(Wire::written, written) << "no HelloRequest";
    EXPECT_EQ(c.state().helloRequested, 0);
}
