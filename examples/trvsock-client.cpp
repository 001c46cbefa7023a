// trvsock-client: a secure-socket client over the public interface alone.
//
//   trvsock-client -connect host:port [-keydb file] [-pass password]
//                  [-label key] [-ssl2] [-ssl3] [-tls1] [-cipher spec] [-domestic]
//
// It connects, runs the handshake, sends its standard input and writes what
// it receives to its standard output.  It exits 0 after a completed
// handshake and a clean close (its input ended, or the server closed the
// connection), else 1 with the code and its text on standard error.
//
// -keydb names the key database whose trusted certificates judge the
// server; without -pass its stash file (the name with .sth for .kdb) gives
// the password; -label names the key that answers a server's request for
// a certificate (else the default key).  -ssl2, -ssl3 and -tls1 each enable their protocol and,
// given at all, only those; without them the environment's defaults hold.
// -cipher is the SSL 3.0 / TLS cipher-spec string ("0102"), or with -ssl2
// alone the SSL 2.0 one.  -domestic allows the strong suites (04, 05, 0A
// and SSL 2.0 kinds 1, 3, 7), which the default allowed lists leave out.
//
// The handshake checks the server's chain, not its name: an application
// that must reach one host compares the certificate's names (700) itself.
#include "examplesetup.h"
#include "trvssl.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Options : example::SetupOptions {
    std::string host;
    std::string port;
};

int usage()
{
    std::fprintf(stderr,
                 "usage: trvsock-client -connect host:port [-keydb file] [-pass password] [-label key] [-ssl2] [-ssl3]"
                 " [-tls1]"
                 " [-cipher spec] [-domestic]\n");
    return 1;
}

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "-connect" && hasValue) {
            const std::string target = argv[++i];
            const size_t colon = target.rfind(':');
            if (colon == std::string::npos || colon == 0 || colon + 1 == target.size())
                return false;
            o.host = target.substr(0, colon);
            o.port = target.substr(colon + 1);
        } else if (!example::parseSetup(argc, argv, i, o)) {
            return false;
        }
    }
    return !o.host.empty();
}

int fail(const char* what, int code)
{
    std::fprintf(stderr, "trvsock-client: %s: %d %s\n", what, code, trv_strerror(code));
    return 1;
}

// Closes what it holds when the program ends, whichever way.
struct Handles {
    trv_environment_handle environment = nullptr;
    trv_secure_soc_handle connection = nullptr;
    int socket = -1;
    ~Handles()
    {
        if (connection != nullptr)
            trv_secure_soc_close(&connection);
        if (socket >= 0)
            close(socket);
        if (environment != nullptr)
            trv_environment_close(&environment);
    }
};

int connectTo(const Options& o)
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(o.host.c_str(), o.port.c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

// True when the server has closed its end (within a second, since its
// close_notify can come before its end of the stream): a read failure then
// is the end of the conversation, not a fault of it.  A server that closes
// before it has read our last record (our answering close_notify, say)
// makes its kernel answer with a reset, which ends it just the same.
bool peerClosed(int fd)
{
    pollfd p = {fd, POLLIN, 0};
    char byte;
    if (poll(&p, 1, 1000) != 1)
        return false;
    const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

// Input to the server, its answers to standard output, until either ends.
int converse(const Handles& h)
{
    char buffer[16384];
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {h.socket, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return fail("poll", TRV_ERROR_IO);
        }
        if (fds[1].revents != 0) {
            int n = 0;
            const int rc = trv_secure_soc_read(h.connection, buffer, sizeof buffer, &n);
            if (rc == TRV_WOULD_BLOCK)
                continue;
            if (rc != TRV_OK)
                return peerClosed(h.socket) ? 0 : fail("trv_secure_soc_read", rc);
            if (!example::writeAll(STDOUT_FILENO, buffer, static_cast<size_t>(n)))
                return fail("standard output", TRV_ERROR_IO);
        }
        if (fds[0].revents != 0) {
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return 0;
            int written = 0;
            const int rc = trv_secure_soc_write(h.connection, buffer, static_cast<int>(n), &written);
            if (rc != TRV_OK)
                return fail("trv_secure_soc_write", rc);
        }
    }
}

int run(const Options& o)
{
    Handles h;
    int rc = trv_environment_open(&h.environment);
    if (rc != TRV_OK)
        return fail("trv_environment_open", rc);
    rc = example::configure(o, h.environment);
    if (rc != TRV_OK)
        return fail("configuration", rc);
    rc = trv_environment_init(h.environment);
    if (rc != TRV_OK)
        return fail("trv_environment_init", rc);
    h.socket = connectTo(o);
    if (h.socket < 0) {
        std::fprintf(stderr, "trvsock-client: cannot connect to %s:%s: %s\n", o.host.c_str(), o.port.c_str(),
                     std::strerror(errno));
        return 1;
    }
    rc = trv_secure_soc_open(h.environment, &h.connection);
    if (rc == TRV_OK)
        rc = trv_attribute_set_numeric_value(h.connection, TRV_SOCKET_FD, h.socket);
    if (rc == TRV_OK)
        rc = trv_attribute_set_enum(h.connection, TRV_HANDSHAKE_TYPE, TRV_HANDSHAKE_CLIENT);
    if (rc != TRV_OK)
        return fail("connection set-up", rc);
    rc = trv_secure_soc_init(h.connection);
    if (rc != TRV_OK)
        return fail("trv_secure_soc_init", rc);
    return converse(h);
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options))
        return usage();
    return run(options);
}
