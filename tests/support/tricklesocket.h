// A real socket seen through the one-byte would-block transport of
// trickletransport.h: every other call fails with EAGAIN, the others move
// one byte, so that a peer program on the far end meets a record layer
// that resumes after every byte.  Every byte written is also kept, so a
// test can read the records a handshake sent.  The functions have the
// socket-function form (socket, buffer, length) of a legacy connection.
#ifndef TRVTEST_TRICKLESOCKET_H
#define TRVTEST_TRICKLESOCKET_H

#include <sys/socket.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

namespace trvtest {

class TrickleSocket {
public:
    explicit TrickleSocket(int fd) : m_fd(fd)
    {
        std::lock_guard<std::mutex> hold(lock());
        registry()[fd] = this;
    }
    ~TrickleSocket()
    {
        std::lock_guard<std::mutex> hold(lock());
        registry().erase(m_fd);
    }
    TrickleSocket(const TrickleSocket&) = delete;
    TrickleSocket& operator=(const TrickleSocket&) = delete;

    std::vector<unsigned char> written;
    int wouldBlocks = 0;

    static int read(int fd, void* buffer, int length) { return of(fd)->move(buffer, length, false); }
    static int write(int fd, void* buffer, int length) { return of(fd)->move(buffer, length, true); }

private:
    static std::map<int, TrickleSocket*>& registry()
    {
        static std::map<int, TrickleSocket*> sockets;
        return sockets;
    }
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    static TrickleSocket* of(int fd)
    {
        std::lock_guard<std::mutex> hold(lock());
        return registry().at(fd);
    }

    int move(void* buffer, int length, bool out)
    {
        if (length <= 0)
            return 0;
        if (++m_calls % 2 == 1) {
            ++wouldBlocks;
            errno = EAGAIN;
            return -1;
        }
        auto* byte = static_cast<unsigned char*>(buffer);
        const ssize_t n = out ? send(m_fd, byte, 1, MSG_NOSIGNAL) : recv(m_fd, byte, 1, 0);
        if (n == 1 && out)
            written.push_back(*byte);
        return static_cast<int>(n);
    }

    int m_fd;
    long m_calls = 0;
};

}  // namespace trvtest

#endif
