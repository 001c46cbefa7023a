// A relay on loopback between one client and a server that can flip one
// bit of the temporary key in the server's ServerKeyExchange, as someone
// on the path who would swap in a key of his own.  Without the flip it
// only relays, the control that shows the relay itself breaks nothing.
#ifndef TESTS_TRVSSL_FLIGHTRELAY_H
#define TESTS_TRVSSL_FLIGHTRELAY_H

#include "loopback.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace ssltest {

class FlightRelay {
public:
    FlightRelay(int serverPort, bool flip) : m_listener(trvtest::listenOnLoopback(m_port)), m_flip(flip)
    {
        m_thread = std::thread([this, serverPort] { run(serverPort); });
    }
    ~FlightRelay()
    {
        m_thread.join();
        close(m_listener);
    }
    FlightRelay(const FlightRelay&) = delete;
    FlightRelay& operator=(const FlightRelay&) = delete;

    int port() const { return m_port; }
    bool flipped() const { return m_flipped; }

private:
    static const int kWaitMs = 30000;

    void run(int serverPort)
    {
        pollfd first = {m_listener, POLLIN, 0};
        if (poll(&first, 1, kWaitMs) != 1)
            return;
        const int client = accept(m_listener, nullptr, nullptr);
        const int server = trvtest::connectToLoopback(serverPort);
        if (client >= 0 && server >= 0)
            relay(client, server);
        close(client);
        close(server);
    }

    void relay(int client, int server)
    {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        unsigned char buffer[16384];
        while (poll(fds, 2, kWaitMs) > 0) {
            const bool fromServer = (fds[1].revents & (POLLIN | POLLHUP)) != 0;
            const int from = fromServer ? server : client;
            const ssize_t n = recv(from, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            if (!fromServer)
                send(server, buffer, size_t(n), MSG_NOSIGNAL);
            else
                towardsClient(client, buffer, size_t(n));
        }
    }

    // Whole records while the flight is still to be found, so that the
    // byte is flipped before any of it leaves.
    void towardsClient(int client, const unsigned char* data, size_t n)
    {
        if (m_flipped || !m_flip) {
            send(client, data, n, MSG_NOSIGNAL);
            return;
        }
        m_pending.insert(m_pending.end(), data, data + n);
        size_t at = 0;
        while (m_pending.size() - at >= 5) {
            const size_t length = size_t(m_pending[at + 3]) << 8 | m_pending[at + 4];
            if (m_pending.size() - at < 5 + length)
                break;
            if (m_pending[at] == 22)
                flipModulus(m_pending.data() + at + 5, length);
            at += 5 + length;
        }
        send(client, m_pending.data(), at, MSG_NOSIGNAL);
        m_pending.erase(m_pending.begin(), m_pending.begin() + long(at));
        if (m_flipped && !m_pending.empty()) {
            send(client, m_pending.data(), m_pending.size(), MSG_NOSIGNAL);
            m_pending.clear();
        }
    }

    // The last byte of the modulus of a ServerKeyExchange in the record.
    void flipModulus(unsigned char* body, size_t length)
    {
        for (size_t at = 0; at + 6 <= length;) {
            const size_t n = size_t(body[at + 1]) << 16 | size_t(body[at + 2]) << 8 | body[at + 3];
            const size_t modulus = size_t(body[at + 4]) << 8 | body[at + 5];
            if (body[at] == 12 && modulus > 0 && 2 + modulus <= n && at + 4 + n <= length) {
                body[at + 5 + modulus] ^= 1;
                m_flipped = true;
            }
            at += 4 + n;
        }
    }

    int m_port = 0;
    int m_listener;
    bool m_flip;
    bool m_flipped = false;
    std::vector<unsigned char> m_pending;
    std::thread m_thread;
};

}  // namespace ssltest

#endif
