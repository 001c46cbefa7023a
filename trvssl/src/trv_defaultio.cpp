/*
 * Supplies the default socket callbacks: blocking-style read and write, a 32-bit peer id and a
 * small control hook, bundled by trv_defaultIoCallbacks. The callbacks share no state and leave
 * their last argument unused.
 */
#include "trv_defaultio.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

const int kBeforeHandshake = 900;
const int kAfterHandshake = 901;

uint32_t wordAt(const unsigned char* bytes)
{
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

uint32_t ipv6PeerId(const sockaddr_in6& address)
{
    const unsigned char* bytes = address.sin6_addr.s6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&address.sin6_addr))
        return wordAt(bytes + 12);
    return wordAt(bytes) ^ wordAt(bytes + 4) ^ wordAt(bytes + 8) ^ wordAt(bytes + 12);
}

}  // namespace

// Returns 0 when the peer has closed and -1 with errno set on failure; only an interrupted call is
// retried.
int trv_defaultRead(int socket, char* buffer, int length, void*)
{
    ssize_t n;
    do
        n = ::recv(socket, buffer, static_cast<size_t>(length), 0);
    while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

int trv_defaultWrite(int socket, char* buffer, int length, void*)
{
    ssize_t n;
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE
    // that could end the process. The count returned may be less than length.
    do
        n = ::send(socket, buffer, static_cast<size_t>(length), MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

// Returns 0 when the socket has no peer or the family is neither IPv4 nor IPv6.
uint32_t trv_defaultGetPeerId(int socket, void*)
{
    sockaddr_storage address {};
    socklen_t size = sizeof address;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    if (address.ss_family == AF_INET && size >= sizeof(sockaddr_in)) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        return wordAt(reinterpret_cast<const unsigned char*>(&v4.sin_addr));
    }
    if (address.ss_family == AF_INET6 && size >= sizeof(sockaddr_in6))
        return ipv6PeerId(reinterpret_cast<const sockaddr_in6&>(address));
    return 0;
}

int trv_defaultIoctl(int socket, int command, void*)
{
    if (command == kBeforeHandshake) {
        // Zero for FIONBIO switches the socket to blocking mode.
        int nonBlocking = 0;
        ::ioctl(socket, FIONBIO, &nonBlocking);
        return 0;
    }
    return command == kAfterHandshake ? 0 : -1;
}

trv_io_callbacks trv_defaultIoCallbacks()
{
    return trv_io_callbacks {&trv_defaultRead, &trv_defaultWrite, &trv_defaultGetPeerId, &trv_defaultIoctl};
}
