// The default socket callbacks over real loopback sockets, a write to a
// peer that went away, and the library's reading of its environment.
#include "childprocess.h"
#include "commandrunner.h"
#include "sslfixtures.h"
#include "trv_defaultio.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// The trv_default callbacks run here on descriptors of real sockets: TCP connections over loopback
// and one Unix socket pair. Descriptor closes what it owns, and connectPair uses it to build a
// client and a server end inside one thread, which the tests then pass to the callbacks as plain
// integers. The write to a closed peer happens in a child process, because the signal it may raise
// would otherwise end the test program. The last test calls nothing in the library and reads its
// table of imported symbols instead.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The source is set to -1, so its destructor does not close the descriptor that has moved
    // here.
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        // After the swap the other object holds the old descriptor and closes it when it is
        // destroyed. A target that was empty leaves it with -1, so nothing is closed.
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// A connected pair over loopback: the listener's family, the connecting
// socket's family and the address it connects to.  Empty when the host
// cannot make it (no IPv6, say).
struct Pair {
    Descriptor client;
    Descriptor server;
};

// Returns false at the first step that fails and leaves the pair as it was; sockets opened up to
// then are closed by their Descriptors.
bool connectPair(int listenFamily, const char* listenAddress, int connectFamily, const char* connectAddress,
                 Pair& pair)
{
    Descriptor listener(::socket(listenFamily, SOCK_STREAM, 0));
    // Zeroed, so the port is 0 and bind lets the system choose a free one. Tests running side by
    // side do not compete for a fixed port.
    sockaddr_storage address {};
    socklen_t size = 0;
    if (listenFamily == AF_INET) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        if (inet_pton(AF_INET, listenAddress, &v4.sin_addr) != 1)
            return false;
        size = sizeof v4;
    } else {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        if (inet_pton(AF_INET6, listenAddress, &v6.sin6_addr) != 1)
            return false;
        size = sizeof v6;
    }
    // The order matters: getsockname comes after bind and overwrites the address with the port the
    // system chose. Before that the port would still read 0.
    if (listener.get() < 0 || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener.get(), 1) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return false;
    // Already in network byte order, so it is copied into the target below without conversion.
    const in_port_t port = listenFamily == AF_INET ? reinterpret_cast<sockaddr_in&>(address).sin_port
                                                   : reinterpret_cast<sockaddr_in6&>(address).sin6_port;
    sockaddr_storage target {};
    socklen_t targetSize = 0;
    if (connectFamily == AF_INET) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(target);
        v4.sin_family = AF_INET;
        v4.sin_port = port;
        inet_pton(AF_INET, connectAddress, &v4.sin_addr);
        targetSize = sizeof v4;
    } else {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(target);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = port;
        inet_pton(AF_INET6, connectAddress, &v6.sin6_addr);
        targetSize = sizeof v6;
    }
    Descriptor client(::socket(connectFamily, SOCK_STREAM, 0));
    // This can finish before accept is called, because the listening socket queues the connection.
    // That is why no second thread is needed.
    if (client.get() < 0 || ::connect(client.get(), reinterpret_cast<sockaddr*>(&target), targetSize) != 0)
        return false;
    Descriptor server(::accept(listener.get(), nullptr, nullptr));
    if (server.get() < 0)
        return false;
    // Handed over only when both ends exist. The listener closes on return, which leaves the
    // accepted connection open.
    pair.client = std::move(client);
    pair.server = std::move(server);
    return true;
}

TEST(DefaultIo, AFreshEnvironmentUsesThem)
{
    ssltest::Environment environment;
    const trv_io_callbacks& io = environment.get()->defaults.ioCallbacks;
    EXPECT_EQ(io.read, &trv_defaultRead);
    EXPECT_EQ(io.write, &trv_defaultWrite);
    EXPECT_EQ(io.getPeerId, &trv_defaultGetPeerId);
    EXPECT_EQ(io.ioctl, &trv_defaultIoctl);
}

TEST(DefaultIo, BytesMoveOverLoopback)
{
    Pair pair;
    ASSERT_TRUE(connectPair(AF_INET, "127.0.0.1", AF_INET, "127.0.0.1", pair));
    char hello[] = "hello";
    // Five characters are sent without the terminating zero; the receiving buffer is zeroed, so it
    // still ends as a string.
    EXPECT_EQ(trv_defaultWrite(pair.client.get(), hello, 5, nullptr), 5);
    char buffer[16] = {};
    EXPECT_EQ(trv_defaultRead(pair.server.get(), buffer, sizeof buffer, nullptr), 5);
    EXPECT_STREQ(buffer, "hello");
}

struct Peer {
    const char* name;
    int listenFamily;
    const char* listenAddress;
    int connectFamily;
    const char* connectAddress;
    // Compared byte by byte, so the expected value reads the same on hosts of either byte order.
    unsigned char id[4];  // as the value lies in memory
};

TEST(DefaultIo, PeerIdentifiers)
{
    // For ::1 the four words are 0, 0, 0 and 1, and their XOR gives the bytes 0, 0, 0, 1. The
    // mapped address must not go that way: XOR of its words would give 127, 0, 255, 254, while the
    // expected value is the embedded IPv4 address.
    const Peer peers[] = {
        {"IPv4", AF_INET, "127.0.0.1", AF_INET, "127.0.0.1", {127, 0, 0, 1}},
        {"IPv4-mapped IPv6", AF_INET6, "::", AF_INET6, "::ffff:127.0.0.1", {127, 0, 0, 1}},
        {"IPv6: the XOR of its words", AF_INET6, "::1", AF_INET6, "::1", {0, 0, 0, 1}},
    };
    for (const Peer& p : peers) {
        Pair pair;
        if (!connectPair(p.listenFamily, p.listenAddress, p.connectFamily, p.connectAddress, pair)) {
            // A host without IPv6 only skips the case with a note, but a failure on IPv4 loopback
            // ends the test.
            ASSERT_NE(p.listenFamily, AF_INET) << "loopback IPv4 is always there";
            std::cout << "no " << p.name << " on this host\n";
            continue;
        }
        const uint32_t id = trv_defaultGetPeerId(pair.client.get(), nullptr);
        EXPECT_EQ(std::memcmp(&id, p.id, 4), 0) << p.name;
    }
    // inet_pton stores the address in network byte order, the same layout the callback returns, so
    // the integers can be compared directly.
    uint32_t expected = 0;
    inet_pton(AF_INET, "127.0.0.1", &expected);
    Pair pair;
    ASSERT_TRUE(connectPair(AF_INET, "127.0.0.1", AF_INET, "127.0.0.1", pair));
    EXPECT_EQ(trv_defaultGetPeerId(pair.server.get(), nullptr), expected);
    // A socket without a peer and an invalid descriptor both give 0, so 0 stands for no
    // identifier.
    Descriptor unconnected(::socket(AF_INET, SOCK_STREAM, 0));
    EXPECT_EQ(trv_defaultGetPeerId(unconnected.get(), nullptr), 0u);
    EXPECT_EQ(trv_defaultGetPeerId(-1, nullptr), 0u);
}

bool blocking(int fd)
{
    // If fcntl fails it returns -1, which has every bit set, so a bad descriptor counts as not
    // blocking.
    return (::fcntl(fd, F_GETFL) & O_NONBLOCK) == 0;
}

TEST(DefaultIo, IoControl)
{
    Pair pair;
    ASSERT_TRUE(connectPair(AF_INET, "127.0.0.1", AF_INET, "127.0.0.1", pair));
    const int fd = pair.client.get();
    // A new socket is blocking already, so it is made non-blocking first; otherwise the effect of
    // 900 could not be seen. The other flags are kept by the OR.
    ASSERT_EQ(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
    EXPECT_EQ(trv_defaultIoctl(fd, 900, nullptr), 0);
    EXPECT_TRUE(blocking(fd));
    EXPECT_EQ(trv_defaultIoctl(fd, 901, nullptr), 0);
    EXPECT_TRUE(blocking(fd)) << "901 leaves what 900 set";
    // The second half of the proof for 901: called on a blocking socket it left it blocking, and
    // here it has to leave a non-blocking one as it is.
    ASSERT_EQ(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
    EXPECT_EQ(trv_defaultIoctl(fd, 901, nullptr), 0);
    EXPECT_FALSE(blocking(fd));
    EXPECT_EQ(trv_defaultIoctl(fd, 7, nullptr), -1);
    EXPECT_EQ(trv_defaultIoctl(-1, 900, nullptr), 0) << "the socket call's result is not the answer";
}

// With the signal's default action a write to a closed peer would end the
// host process; it is a failed write instead.
TEST(DefaultIo, AWriteAfterThePeerClosedFails)
{
    const int status = trvtest::runInChild([] {
        // An ignored SIGPIPE is inherited by child processes, and the write would then fail with
        // EPIPE without the callback's help. The default action makes the test mean something.
        std::signal(SIGPIPE, SIG_DFL);
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
            return 2;
        ::close(ends[1]);
        char data[] = "late";
        const int result = trv_defaultWrite(ends[0], data, 4, nullptr);
        // The child's codes tell the steps apart: 2 for no socket pair, 3 for a write that did not
        // fail with EPIPE, 0 for the expected failure.
        return result < 0 && errno == EPIPE ? 0 : 3;
    });
    EXPECT_EQ(status, 0) << "-1: the child was killed";
}

// What the host's caller put in the environment must not steer a set-user-ID
// host: the library asks with secure_getenv only.
TEST(DefaultIo, TheLibraryReadsItsEnvironmentSecurely)
{
    const CommandResult run = runCommand({"/usr/bin/nm", "-D", "--undefined-only", TRVSSL_LIBRARY});
    // Needed before the search: with no output from nm the check that getenv is absent would pass
    // by itself.
    ASSERT_EQ(run.status, 0);
    const std::string symbols(run.out.begin(), run.out.end());
    EXPECT_NE(symbols.find(" secure_getenv"), std::string::npos);
    // The leading space makes this match only a symbol that begins with getenv. In secure_getenv
    // the character before it is an underscore, so that import does not count.
    EXPECT_EQ(symbols.find(" getenv"), std::string::npos) << symbols;
}

}  // namespace
