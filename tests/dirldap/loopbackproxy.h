// Loopback stand-ins between a client and slapd.
//
// LoopbackListener listens on a free port and closes every connection it
// accepts: it tells whether anyone connected.  LoopbackProxy relays connections to a
// server port and counts them; the first `drops` connections are cut when
// the client sends its second request (the first after the bind), as a
// server that goes away between a bind and a search.
#ifndef DIRTEST_LOOPBACKPROXY_H
#define DIRTEST_LOOPBACKPROXY_H

#include <atomic>
#include <thread>

namespace dirtest {

class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }
    bool wasContacted() const { return contacts_ > 0; }

private:
    void run();

    int fd_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<int> contacts_{0};
    std::thread thread_;
};

class LoopbackProxy {
public:
    LoopbackProxy(int serverPort, int drops);
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    int port() const { return port_; }
    int connections() const { return connections_; }

private:
    void run();

    int serverPort_;
    int drops_;
    int listenFd_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace dirtest

#endif
