// TCP on 127.0.0.1 for the tests' servers and stand-ins: every listener a
// test starts takes a port chosen at run time.
#ifndef TRVTEST_LOOPBACK_H
#define TRVTEST_LOOPBACK_H

#include <netinet/in.h>

#include <cstddef>
#include <vector>

namespace trvtest {

sockaddr_in loopbackAddress(int port);
// A listening socket on a free port, which goes to port; -1 on failure.
int listenOnLoopback(int& port);
// A socket connected to 127.0.0.1:port, or -1.
int connectToLoopback(int port);
// The next length bytes from a socket; fewer when it closes or its receive
// time limit passes first.
std::vector<unsigned char> receiveUpTo(int fd, size_t length);
// A port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();
// Whether something accepts connections on 127.0.0.1:port.
bool acceptsConnections(int port);

}  // namespace trvtest

#endif
