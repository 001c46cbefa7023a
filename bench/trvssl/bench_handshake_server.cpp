// bench_handshake_server: the server side of the handshake benchmark
// (scripts/bench-trvssl.sh), over the public interface alone.
//
//   bench_handshake_server -accept port -threads n [-keydb file] [-pass password]
//                          [-label key] [-ssl3] [-tls1] [-cipher spec] [-domestic]
//
// n threads share one environment (its key and session cache) and each
// accepts and serves connections on a handle of its own, as a web server
// would: the handshake, one read of the client's request, a short HTTP
// answer, then the close.  A client that closes after the handshake without
// a request (openssl s_time) is served all the same.  It runs until it is
// killed.
#include "examplesetup.h"
#include "examplesockets.h"
#include "trvssl.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options : example::SetupOptions {
    int port = -1;
    int threads = 1;
};

bool number(const char* text, int low, int high, int& out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < low || value > high)
        return false;
    out = static_cast<int>(value);
    return true;
}

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "-accept" && hasValue) {
            if (!number(argv[++i], 1, 65535, o.port))
                return false;
        } else if (a == "-threads" && hasValue) {
            if (!number(argv[++i], 1, 256, o.threads))
                return false;
        } else if (!example::parseSetup(argc, argv, i, o)) {
            return false;
        }
    }
    return o.port > 0;
}

int fail(const char* what, int code)
{
    std::fprintf(stderr, "bench_handshake_server: %s: %d %s\n", what, code, trv_strerror(code));
    return 1;
}

using example::Connection;
using example::Environment;
using example::Socket;

// One connection: a failed handshake is the client's affair and only
// counted by it; the server goes on with the next.
void serve(trv_environment_handle environment, int fd)
{
    Socket client(fd);
    const int on = 1;
    setsockopt(client.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Connection c;
    if (trv_secure_soc_open(environment, &c.handle) != TRV_OK ||
        trv_attribute_set_numeric_value(c.handle, TRV_SOCKET_FD, client.fd) != TRV_OK ||
        trv_attribute_set_enum(c.handle, TRV_HANDSHAKE_TYPE, TRV_HANDSHAKE_SERVER) != TRV_OK ||
        trv_secure_soc_init(c.handle) != TRV_OK)
        return;
    char request[4096];
    int n = 0;
    if (trv_secure_soc_read(c.handle, request, sizeof request, &n) != TRV_OK)
        return;
    char answer[] = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nbench_handshake_server\r\n";
    int written = 0;
    trv_secure_soc_write(c.handle, answer, static_cast<int>(sizeof answer - 1), &written);
}

void worker(trv_environment_handle environment, int listener)
{
    for (;;) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd >= 0)
            serve(environment, fd);
        else if (errno != EINTR && errno != ECONNABORTED && errno != EMFILE && errno != ENFILE)
            return;
    }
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
    Socket listener(example::listenOn(o.port, 1024));
    if (listener.fd < 0) {
        std::fprintf(stderr, "bench_handshake_server: cannot listen on port %d: %s\n", o.port, std::strerror(errno));
        return 1;
    }
    std::vector<std::thread> pool;
    for (int i = 0; i < o.threads; ++i)
        pool.emplace_back(worker, e.handle, listener.fd);
    for (std::thread& t : pool)
        t.join();
    return fail("accept", TRV_ERROR_IO);
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: bench_handshake_server -accept port -threads n [-keydb file] [-pass password]"
                     " [-label key] [-ssl3] [-tls1] [-cipher spec] [-domestic]\n");
        return 1;
    }
    return run(options);
}
