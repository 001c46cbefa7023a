// Outside programs as peers of a test: a server started on a free loopback
// port (its command's "{port}" replaced), with its standard input held open
// (servers such as openssl s_server stop at the end of it) and its output
// in a log; and a program run to its end with given input.  A started
// server is stopped when the object goes, and dies with the test process.
#ifndef TRVTEST_PEERPROCESS_H
#define TRVTEST_PEERPROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace trvtest {

class PeerServer {
public:
    // Starts the command (argv[0] a path or a name on PATH) and waits up to
    // timeoutSeconds until it accepts connections; environment entries
    // ("NAME=value") are added to the test's own.
    PeerServer(std::vector<std::string> command, const std::string& log, int timeoutSeconds = 20,
               const std::vector<std::string>& environment = {});
    ~PeerServer();
    PeerServer(const PeerServer&) = delete;
    PeerServer& operator=(const PeerServer&) = delete;

    bool listening() const { return m_listening; }
    int port() const { return m_port; }
    // Writes to the server's standard input.
    void send(const std::string& text);
    // What the server wrote so far.
    std::string log() const;

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_port = 0;
    bool m_listening = false;
    std::string m_log;
};

struct ProgramResult {
    int status = -1;  // exit status, or -1 when it did not end normally
    std::string out;
    std::string err;
};

// Runs the command with input on its standard input, which stays open until
// its output holds awaited (at most timeoutSeconds; at once when awaited is
// empty), and collects its output.  Clients that never end on their own
// (NSS tstclnt busy-polls its closed input and keeps the connection) are
// stopped with SIGTERM once awaited is seen (or the time is up) when
// stopWhenAwaited is set.
ProgramResult runProgram(const std::vector<std::string>& command, const std::string& input,
                         const std::string& awaited = "", int timeoutSeconds = 20, bool stopWhenAwaited = false);

}  // namespace trvtest

#endif
