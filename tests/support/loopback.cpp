/*
 * Opens IPv4 TCP sockets on the loopback address and hands them out as plain descriptors that the
 * caller closes. The address helper serves both the listening and the connecting function; the two
 * port helpers call those and close the socket at once.
 */
#include "loopback.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace trvtest {

sockaddr_in loopbackAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int listenOnLoopback(int& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel choose a free port, which getsockname below writes back into address.
    sockaddr_in address = loopbackAddress(0);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

int connectToLoopback(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopbackAddress(port);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::vector<unsigned char> receiveUpTo(int fd, size_t length)
{
    std::vector<unsigned char> got(length);
    size_t have = 0;
    ssize_t n;
    // One recv may bring less than asked. With length 10, reads of 4 and 3 and then a close leave
    // 7 bytes after the resize.
    while (have < length && (n = recv(fd, got.data() + have, length - have, 0)) > 0)
        have += size_t(n);
    got.resize(have);
    return got;
}

int freeLoopbackPort()
{
    int port = 0;
    const int fd = listenOnLoopback(port);
    if (fd >= 0)
        close(fd);
    return port;
}

bool acceptsConnections(int port)
{
    const int fd = connectToLoopback(port);
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

}  // namespace trvtest
