// A fake socket for record layers under non-blocking I/O: every read and
// write moves at most one byte, and every other call fails with EAGAIN as a
// non-blocking socket does, so that each byte of a record comes in a call of
// its own after a would-block.  Bytes to deliver are queued with feed; what
// the layer writes collects in written.  When the queue is empty a read
// would block, or returns 0 once the peer has closed.
//
// The read and write functions have the socket-function form (socket,
// buffer, length); the socket number finds the transport.  The handle
// interface's form with user data is also given.
#ifndef TRVTEST_TRICKLETRANSPORT_H
#define TRVTEST_TRICKLETRANSPORT_H

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace trvtest {

class TrickleTransport {
public:
    // blockBetween false moves whole requests at once (a plain socket).
    explicit TrickleTransport(bool blockBetween = true) : m_blockBetween(blockBetween)
    {
        std::lock_guard<std::mutex> hold(registryLock());
        m_socket = nextSocket()++;
        registry()[m_socket] = this;
    }
    ~TrickleTransport()
    {
        std::lock_guard<std::mutex> hold(registryLock());
        registry().erase(m_socket);
    }
    TrickleTransport(const TrickleTransport&) = delete;
    TrickleTransport& operator=(const TrickleTransport&) = delete;

    int socket() const { return m_socket; }
    void feed(const std::vector<unsigned char>& bytes) { m_in.insert(m_in.end(), bytes.begin(), bytes.end()); }
    void close() { m_closed = true; }
    // Fails every further write with EPIPE.
    void breakWrites() { m_broken = true; }

    std::vector<unsigned char> written;
    int readCalls = 0;
    int writeCalls = 0;
    size_t pending() const { return m_in.size(); }

    static int read(int socket, void* buffer, int length) { return of(socket)->readSome(buffer, length); }
    static int write(int socket, void* buffer, int length) { return of(socket)->writeSome(buffer, length); }
    static int readWithData(int socket, char* buffer, int length, void*) { return read(socket, buffer, length); }
    static int writeWithData(int socket, char* buffer, int length, void*) { return write(socket, buffer, length); }

private:
    static std::map<int, TrickleTransport*>& registry()
    {
        static std::map<int, TrickleTransport*> transports;
        return transports;
    }
    static std::mutex& registryLock()
    {
        static std::mutex lock;
        return lock;
    }
    static int& nextSocket()
    {
        static int next = 1000;
        return next;
    }
    static TrickleTransport* of(int socket)
    {
        std::lock_guard<std::mutex> hold(registryLock());
        return registry().at(socket);
    }

    // Every other call would block.
    bool blocksNow(int& calls)
    {
        ++calls;
        if (m_blockBetween && calls % 2 == 1) {
            errno = EAGAIN;
            return true;
        }
        return false;
    }

    int readSome(void* buffer, int length)
    {
        if (blocksNow(readCalls))
            return -1;
        if (m_in.empty()) {
            if (m_closed)
                return 0;
            errno = EAGAIN;
            return -1;
        }
        const int n = m_blockBetween ? 1 : std::min<int>(length, static_cast<int>(m_in.size()));
        for (int i = 0; i < n; ++i) {
            static_cast<unsigned char*>(buffer)[i] = m_in.front();
            m_in.pop_front();
        }
        return n;
    }

    int writeSome(void* buffer, int length)
    {
        if (m_broken) {
            errno = EPIPE;
            return -1;
        }
        if (blocksNow(writeCalls))
            return -1;
        const int n = m_blockBetween ? 1 : length;
        const auto* bytes = static_cast<const unsigned char*>(buffer);
        written.insert(written.end(), bytes, bytes + n);
        return n;
    }

    int m_socket = 0;
    bool m_blockBetween;
    bool m_closed = false;
    bool m_broken = false;
    std::deque<unsigned char> m_in;
};

}  // namespace trvtest

#endif
