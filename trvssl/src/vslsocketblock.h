// The blocking guard of a legacy connection.  An application that sets
// VSL_USING_NON_BLOCKING_SOCKET to 1 hands over non-blocking sockets; a
// handshake runs on them in blocking mode and gives them back non-blocking.
#ifndef VSLSOCKETBLOCK_H
#define VSLSOCKETBLOCK_H

// Entry (on 1): reads the variable ("%u") into *savedMode, 0 when it is not
// set, and with 1 makes the socket blocking.  Exit (on 0): with *savedMode 1
// makes it non-blocking again.  Returns 0.
int vsl_setSocketBlock(int socket, int* savedMode, int on);

// Entry on construction, exit on destruction.
class VSLBlockingGuard {
public:
    explicit VSLBlockingGuard(int socket) : m_socket(socket) { vsl_setSocketBlock(m_socket, &m_saved, 1); }
    ~VSLBlockingGuard() { vsl_setSocketBlock(m_socket, &m_saved, 0); }
    VSLBlockingGuard(const VSLBlockingGuard&) = delete;
    VSLBlockingGuard& operator=(const VSLBlockingGuard&) = delete;

private:
    int m_socket;
    int m_saved = 0;
};

#endif
