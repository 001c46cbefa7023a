/*
 * Each class runs one background thread that blocks in poll on its listening socket and on the
 * read end of a pipe. The constructor starts that thread only once the socket and pipe exist, and
 * the destructor wakes it through the pipe, joins it and then closes the descriptors. The proxy's
 * thread alone owns the list of sessions, so only the counters read by other threads are atomic.
 */
#include "loopbackproxy.h"

#include "loopback.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace dirtest {

namespace {

struct Session {
    int client;
    int server;
    bool drop;         // cut at the client's second request
    int requests = 0;  // chunks read from the client
};

// Moves one chunk; false when the session ends.
bool relay(Session& s, bool fromClient)
{
    char buffer[65536];
    const ssize_t n = read(fromClient ? s.client : s.server, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    // The second chunk is read but not forwarded: the first leaves requests at 1 and passes, the
    // next makes it 2 and ends the session. Replies from the server are not counted.
    if (fromClient && s.drop && ++s.requests == 2)
        return false;
    const int to = fromClient ? s.server : s.client;
    // write may accept only part of the chunk, so the rest is sent from where it stopped.
    for (ssize_t done = 0; done < n;) {
        const ssize_t w = write(to, buffer + done, static_cast<size_t>(n - done));
        if (w <= 0)
            return false;
        done += w;
    }
    return true;
}

// Wakes the thread's poll through its pipe and waits for it.
void stopThread(std::thread& thread, int wake)
{
    // Not joinable means the constructor never started the thread, and the pipe may not exist.
    if (!thread.joinable())
        return;
    const char stop = 0;
    (void)!write(wake, &stop, 1);
    thread.join();
}

}  // namespace

LoopbackListener::LoopbackListener()
{
    fd_ = trvtest::listenOnLoopback(port_);
    if (fd_ >= 0 && pipe(wake_) == 0)
        thread_ = std::thread([this] { run(); });
}

LoopbackListener::~LoopbackListener()
{
    stopThread(thread_, wake_[1]);
    for (int fd : {fd_, wake_[0], wake_[1]})
        if (fd >= 0)
            close(fd);
}

void LoopbackListener::run()
{
    for (;;) {
        pollfd fds[] = {{wake_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 || (fds[0].revents & POLLIN))
            return;
        const int client = accept(fd_, nullptr, nullptr);
        if (client >= 0) {
            ++contacts_;
            close(client);
        }
    }
}

LoopbackProxy::LoopbackProxy(int serverPort, int drops) : serverPort_(serverPort), drops_(drops)
{
    listenFd_ = trvtest::listenOnLoopback(port_);
    if (listenFd_ >= 0 && pipe(wake_) == 0)
        thread_ = std::thread([this] { run(); });
}

LoopbackProxy::~LoopbackProxy()
{
    stopThread(thread_, wake_[1]);
    for (int fd : {listenFd_, wake_[0], wake_[1]})
        if (fd >= 0)
            close(fd);
}

void LoopbackProxy::run()
{
    std::vector<Session> sessions;
    for (;;) {
        // Slots 0 and 1 are the pipe and the listener; session i has its client at 2 + 2 * i and
        // its server right after, so session 1 uses 4 and 5.
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        for (const Session& s : sessions) {
            fds.push_back({s.client, POLLIN, 0});
            fds.push_back({s.server, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0 || (fds[0].revents & POLLIN))
            break;
        std::vector<Session> open;
        for (size_t i = 0; i < sessions.size(); ++i) {
            Session& s = sessions[i];
            bool alive = true;
            for (int side = 0; side < 2 && alive; ++side)
                if (fds[2 + 2 * i + side].revents & (POLLIN | POLLHUP | POLLERR))
                    alive = relay(s, side == 0);
            if (alive) {
                open.push_back(s);
            } else {
                close(s.client);
                close(s.server);
            }
        }
        sessions.swap(open);
        // Accepting comes after the relaying because a session added earlier would have no slot in
        // fds.
        if (fds[1].revents & POLLIN) {
            const int client = accept(listenFd_, nullptr, nullptr);
            const int server = client >= 0 ? trvtest::connectToLoopback(serverPort_) : -1;
            if (server >= 0) {
                // The count before this connection is compared: with drops_ at 1, the first gives
                // 0 < 1 and is cut, the second 1 < 1 and is not.
                sessions.push_back({client, server, connections_++ < drops_});
            } else if (client >= 0) {
                close(client);
            }
        }
    }
    for (const Session& s : sessions) {
        close(s.client);
        close(s.server);
    }
}

}  // namespace dirtest
