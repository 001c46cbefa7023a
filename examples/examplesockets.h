// What the example and benchmark servers share: a socket, an environment
// and a connection closed when their scope ends, and the loopback listener.
#ifndef EXAMPLES_EXAMPLESOCKETS_H
#define EXAMPLES_EXAMPLESOCKETS_H

#include "trvssl.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace example {

struct Socket {
    int fd = -1;
    explicit Socket(int f) : fd(f) {}
    ~Socket()
    {
        if (fd >= 0)
            close(fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
};

struct Environment {
    trv_environment_handle handle = nullptr;
    Environment() = default;
    ~Environment()
    {
        if (handle != nullptr)
            trv_environment_close(&handle);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
};

struct Connection {
    trv_secure_soc_handle handle = nullptr;
    Connection() = default;
    ~Connection()
    {
        if (handle != nullptr)
            trv_secure_soc_close(&handle);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

// A socket listening on the loopback port, or -1.
inline int listenOn(int port, int backlog)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, backlog) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace example

#endif
