// The SSL 2.0 handshake against scapy's SSL 2.0 client and server
// (scripts/interop/scapy_peer.py, Debian's python3-scapy), kinds 1, 2, 3, 4
// and 7, with data sent back.  scapy derives the DES kind's keys without
// the '0' byte, so kind 6 is shown engine to engine only.
#include "loopback.h"
#include "sslerr.h"
#include "sslhp.h"
#include "v2peers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace v2test;

// Handed to execv as both the program and argv[0]; execv does no PATH search, so the path has to
// be absolute.
const char kPython[] = "/usr/bin/python3";

std::string peerScript()
{
    return std::string(TRV_TEST_DATA_DIR) + "/../../scripts/interop/scapy_peer.py";
}

// scapy_peer.py in a process of its own, its standard input and output on
// pipes; killed and reaped when it is gone from the test.
class ScapyPeer {
public:
    // When a pipe or the fork fails m_pid stays below 1, and started() tells the test; the
    // constructor itself reports nothing.
    ScapyPeer(const std::string& role, const std::string& kind, int port, const std::string& fixtures)
    {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return;
        // These strings are built before the fork, so the child has only system calls left to make
        // between fork and exec.
        const std::string portText = std::to_string(port);
        const std::string script = peerScript();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 2);
            // The child must drop its copy of in[1] above all: while it held that write end, its
            // own standard input would never reach end of file, even after closeInput().
            for (int fd : {in[0], in[1], out[0], out[1], quiet})
                ::close(fd);
            const char* argv[] = {kPython, script.c_str(), role.c_str(), "ssl2", kind.c_str(), portText.c_str(),
                                  fixtures.c_str(), nullptr};
            ::execv(kPython, const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The parent keeps just its own ends. Had out[1] stayed open here, the read in finish()
        // would never return 0 and could not see the end of the output.
        m_input = in[1];
        m_output = out[0];
    }
    // The pid is checked because finish() sets it to -1 once the process is reaped, and kill with
    // -1 would signal every process this user may signal.
    ~ScapyPeer()
    {
        closeInput();
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0)
            ::close(m_output);
    }
    // The destructor kills a process and closes descriptors, so a copy would do both a second
    // time.
    ScapyPeer(const ScapyPeer&) = delete;
    ScapyPeer& operator=(const ScapyPeer&) = delete;

    bool started() const { return m_pid > 0; }
    void write(const std::string& text) { EXPECT_EQ(::write(m_input, text.data(), text.size()), ssize_t(text.size())); }
    void closeInput()
    {
        if (m_input >= 0)
            ::close(m_input);
        // Marking the pipe as closed lets the destructor call this again after a test has already
        // done so.
        m_input = -1;
    }
    // Its standard output up to its end, and its exit status (-1 when it
    // did not end within the time).
    int finish(std::string& output, int seconds)
    {
        output.clear();
        // The steady clock keeps the limit right if the system time is changed, and the
        // non-blocking pipe lets the loop come back to look at it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        ::fcntl(m_output, F_SETFL, O_NONBLOCK);
        while (std::chrono::steady_clock::now() < until) {
            char chunk[512];
            const ssize_t n = ::read(m_output, chunk, sizeof chunk);
            if (n > 0) {
                output.append(chunk, static_cast<size_t>(n));
                continue;
            }
            int status = 0;
            // Zero is end of file, the point at which the process is reaped. A pipe that is merely
            // empty gives -1 instead and goes on to the sleep below.
            if (n == 0 && ::waitpid(m_pid, &status, 0) == m_pid) {
                // The pid is given up once reaped, since the kernel may hand the same number to
                // another process before the destructor runs.
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
};

// A port in LISTEN state in the kernel's table, without connecting to it.
bool listening(int port)
{
    // This table covers IPv4 sockets, and its first line holds column headings, which are read and
    // dropped.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // The local field is address and port in hex, such as 0100007F:1F90, where 1F90 is port
        // 8080. State 0A is LISTEN, so a connected socket on the same port does not count.
        const std::string::size_type colon = local.find(':');
        if (colon != std::string::npos && std::stoi(local.substr(colon + 1), nullptr, 16) == port && state == "0A")
            return true;
    }
    return false;
}

// The parameter is the cipher kind as a one-digit string. It goes to scapy as an argument, to our
// side as v2Spec, and is compared with the cipher code after the handshake.
class SSLv2Scapy : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (!V2World::get().usable())
            GTEST_SKIP() << "needs the file store plug-in";
        // scapy_peer.py reads <identity>.pem and <identity>-key.pem.
        const trvtest::OpensslKey& key = V2World::get().serverKey();
        std::filesystem::copy_file(key.certPEM, dir.file("server.pem"));
        std::filesystem::copy_file(key.keyPEM, dir.file("server-key.pem"));
    }

    static PeerSetup setup(TRVContext* context, const char* kind)
    {
        PeerSetup p;
        p.context = context;
        p.v2Spec = kind;
        static unsigned char host = 1;
        p.peerAddress = {100, 64, 0, host++};
        return p;
    }

    trvtest::ScratchDir dir;
};

// scapy's client sends a line and writes out what comes back.
TEST_P(SSLv2Scapy, ScapyClientToOurServer)
{
    int port = 0;
    // The listener exists before scapy starts, so its connection can wait in the queue however
    // soon it comes.
    const int listener = trvtest::listenOnLoopback(port);
    ASSERT_GE(listener, 0);
    ScapyPeer scapy("client", GetParam(), port, dir.path());
    ASSERT_TRUE(scapy.started());
    // Written before the handshake has begun; the pipe holds the text until scapy reads it.
    const std::string line = std::string("scapy to kind ") + GetParam() + "\n";
    scapy.write(line);
    // On Linux the receive timeout bounds accept too, so a scapy that never connects fails the
    // test after 60 seconds instead of hanging it.
    const timeval wait = {60, 0};
    ::setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const int socket = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    ASSERT_GE(socket, 0);
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    {
        // The inner scope ends the peer's life before the socket it uses is closed.
        V2Peer server(setup(V2World::get().server(), GetParam()), socket);
        ASSERT_EQ(serve(server, 0), 0);
        // The kind digit is the first byte of the cipher code: "7" gives '7' - '0' = 7.
        EXPECT_EQ(server.state.cipherCode[0], GetParam()[0] - '0');
        char buffer[256];
        std::string got;
        // One read may return part of the line, so pieces are gathered until all have come, 16
        // bytes for kind 1; a close or an error ends the test at once.
        while (got.size() < line.size()) {
            const int n = SSL_Read(&server.state, buffer, sizeof buffer);
            ASSERT_GT(n, 0);
            got.append(buffer, static_cast<size_t>(n));
        }
        EXPECT_EQ(got, line);
        EXPECT_EQ(SSL_Write(&server.state, got.data(), static_cast<int>(got.size())), static_cast<int>(got.size()));
        // The pause gives the echoed record time to reach scapy before its standard input ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        scapy.closeInput();
        std::string output;
        // The exit status is not looked at; the verdict rests on the output, which must be the
        // line and nothing more.
        scapy.finish(output, 30);
        EXPECT_EQ(output, line);
    }
    ::close(socket);
}

// scapy's server sends back what our client writes.
TEST_P(SSLv2Scapy, OurClientToScapyServer)
{
    const int port = trvtest::freeLoopbackPort();
    ScapyPeer scapy("server", GetParam(), port, dir.path());
    ASSERT_TRUE(scapy.started());
    // Waits up to 300 times 100 ms, or 30 seconds, for the Python process to come up. A trial
    // connection would reach scapy ahead of the real handshake, hence the look at the kernel's
    // table.
    for (int i = 0; i < 300 && !listening(port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(listening(port));
    const int socket = trvtest::connectToLoopback(port);
    ASSERT_GE(socket, 0);
    const timeval wait = {30, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    {
        V2Peer client(setup(V2World::get().plain(), GetParam()), socket);
        // This overload takes a V2Peer and runs the handshake; the TCP connection was already made
        // above.
        ASSERT_EQ(connect(client, {}), 0);
        EXPECT_EQ(client.state.cipherCode[0], GetParam()[0] - '0');
        const std::string line = std::string("our client, kind ") + GetParam();
        ASSERT_EQ(SSL_Write(&client.state, line.data(), static_cast<int>(line.size())), static_cast<int>(line.size()));
        char buffer[256];
        std::string got;
        while (got.size() < line.size()) {
            const int n = SSL_Read(&client.state, buffer, sizeof buffer);
            ASSERT_GT(n, 0);
            got.append(buffer, static_cast<size_t>(n));
        }
        EXPECT_EQ(got, line);
    }
    ::close(socket);
}

// Each value must stay a single digit, because the tests compute the expected cipher code from its
// first character. Five values and two tests make ten runs.
INSTANTIATE_TEST_SUITE_P(Kinds, SSLv2Scapy, ::testing::Values("1", "2", "3", "4", "7"));

}  // namespace
