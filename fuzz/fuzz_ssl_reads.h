// What the SSL 3.0 engine targets do once a handshake is done: read data
// until a read fails, checking that no answer is longer than the buffer
// and that the held data stays inside the read buffer.
#ifndef FUZZ_SSL_READS_H
#define FUZZ_SSL_READS_H

#include "sslstate.h"
#include "sslv3.h"

#include <cstdlib>

// peer.untilDone(call) repeats a call while it would block.
template <class Peer>
void fuzzReadData(Peer& peer, SSLState* s, int rc)
{
    char buffer[512];
    for (int i = 0; rc == 0 && i < 64; ++i) {
        rc = peer.untilDone([&] { return SSL_Receive(s, buffer, sizeof buffer); });
        if (rc > static_cast<int>(sizeof buffer))
            std::abort();
        rc = rc > 0 ? 0 : rc;
    }
    if (s->readRemaining < 0 || (s->readRemaining > 0 && (s->readCursor < s->readBuffer ||
                                                          s->readCursor + s->readRemaining >
                                                              s->readBuffer + s->readBufferSize)))
        std::abort();
}

#endif
