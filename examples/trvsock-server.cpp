// trvsock-server: a secure-socket server over the public interface alone.
//
//   trvsock-server -accept port [-keydb file] [-pass password] [-label key]
//                  [-ssl2] [-ssl3] [-tls1] [-cipher spec] [-domestic]
//                  [-echo] [-once] [-verify]
//
// It listens on the loopback port, runs the handshake with each client and
// writes what it receives to its standard output; with -echo it sends each
// block it reads back instead.  Connections are served one after another;
// with -once the first one ends the program: 0 when it ended cleanly (the
// client closed), else 1 with the code and its text on standard error.
//
// -keydb names the key database whose key (the default one, or -label's)
// the server presents; without -pass its stash file (the name with .sth
// for .kdb) gives the password.  -verify asks each client for a
// certificate; a client without one is still served.  The protocol and
// cipher options are those of trvsock-client.
#include "examplesetup.h"
#include "examplesockets.h"
#include "trvssl.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Options : example::SetupOptions {
    int port = -1;
    bool echo = false;
    bool once = false;
    bool verify = false;
};

int usage()
{
    std::fprintf(stderr,
                 "usage: trvsock-server -accept port [-keydb file] [-pass password] [-label key] [-ssl2] [-ssl3]"
                 " [-tls1] [-cipher spec] [-domestic] [-echo] [-once] [-verify]\n");
    return 1;
}

bool flag(const std::string& a, Options& o)
{
    bool* const flags[] = {&o.echo, &o.once, &o.verify};
    const char* const names[] = {"-echo", "-once", "-verify"};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        if (a == names[i]) {
            *flags[i] = true;
            return true;
        }
    }
    return false;
}

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "-accept" && hasValue) {
            char* end = nullptr;
            const long port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port <= 0 || port > 65535)
                return false;
            o.port = static_cast<int>(port);
        } else if (!example::parseSetup(argc, argv, i, o) && !flag(a, o)) {
            return false;
        }
    }
    return o.port > 0;
}

int fail(const char* what, int code)
{
    std::fprintf(stderr, "trvsock-server: %s: %d %s\n", what, code, trv_strerror(code));
    return 1;
}

using example::Connection;
using example::Environment;
using example::Socket;

// True when the client has closed its end (within a second): a read
// failure then is the end of the conversation, not a fault of it.  A
// client that closes before it has read our last record (the answer to its
// close_notify, say) makes its kernel answer with a reset, which ends the
// conversation just the same.
bool peerClosed(int fd)
{
    pollfd p = {fd, POLLIN, 0};
    char byte;
    if (poll(&p, 1, 1000) != 1)
        return false;
    const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

// Reads until the client closes: 0 then, else 1 after the failure's report.
int converse(const Options& o, trv_secure_soc_handle connection, int fd)
{
    char buffer[16384];
    for (;;) {
        int n = 0;
        const int rc = trv_secure_soc_read(connection, buffer, sizeof buffer, &n);
        if (rc != TRV_OK)
            return peerClosed(fd) ? 0 : fail("trv_secure_soc_read", rc);
        if (o.echo) {
            int written = 0;
            const int w = trv_secure_soc_write(connection, buffer, n, &written);
            if (w != TRV_OK)
                return fail("trv_secure_soc_write", w);
        } else if (!example::writeAll(STDOUT_FILENO, buffer, static_cast<size_t>(n))) {
            return fail("standard output", TRV_ERROR_IO);
        }
    }
}

int serve(const Options& o, trv_environment_handle environment, int fd)
{
    Socket client(fd);
    Connection c;
    int rc = trv_secure_soc_open(environment, &c.handle);
    if (rc == TRV_OK)
        rc = trv_attribute_set_numeric_value(c.handle, TRV_SOCKET_FD, client.fd);
    if (rc == TRV_OK)
        rc = trv_attribute_set_enum(c.handle, TRV_HANDSHAKE_TYPE,
                                    o.verify ? TRV_HANDSHAKE_SERVER_CLIENT_AUTH : TRV_HANDSHAKE_SERVER);
    if (rc != TRV_OK)
        return fail("connection set-up", rc);
    rc = trv_secure_soc_init(c.handle);
    if (rc != TRV_OK)
        return fail("trv_secure_soc_init", rc);
    return converse(o, c.handle, client.fd);
}

int run(const Options& o)
{
    Environment e;
    int rc = trv_environment_open(&e.handle);
    if (rc == TRV_OK)
        rc = example::configure(o, e.handle);
    if (rc != TRV_OK)
        return fail("configuration", rc);
    rc = trv_environment_init(e.handle);
    if (rc != TRV_OK)
        return fail("trv_environment_init", rc);
    Socket listener(example::listenOn(o.port, 16));
    if (listener.fd < 0) {
        std::fprintf(stderr, "trvsock-server: cannot listen on port %d: %s\n", o.port, std::strerror(errno));
        return 1;
    }
    for (;;) {
        const int fd = accept(listener.fd, nullptr, nullptr);
        if (fd < 0 && errno == EINTR)
            continue;
        if (fd < 0)
            return fail("accept", TRV_ERROR_IO);
        const int served = serve(o, e.handle, fd);
        if (o.once)
            return served;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options))
        return usage();
    return run(options);
}
