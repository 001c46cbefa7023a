// The SSL 2.0 handshakes are not part of this build yet: a peer that
// answers in SSL 2.0 gets its ERROR message and SSL_ERR_UNSUPPORTED.
#include "sslhp.h"

#include "sslerr.h"
#include "sslgrowbuffer.h"
#include "sslio.h"
#include "sslstate.h"
#include "sslv3io.h"

namespace {

const int kNoCipher = 1;

}  // namespace

int ServerHandshake(SSLState* state, int)
{
    SendError(state, kNoCipher, 0);
    return SSL_ERR_UNSUPPORTED;
}

int ClientHandshake(SSLState* state)
{
    SendError(state, kNoCipher, 0);
    return SSL_ERR_UNSUPPORTED;
}

// Clear records share the send queue with the SSL 3.0 records, so that the
// order of everything written stays the order of the calls.
int SendClearMsg(SSLState* state, const unsigned char* record, int length)
{
    SSLState& s = *state;
    if (!SSL_AppendBuffer(s.sendQueue, s.sendQueueSize, s.sendQueueLength, record, length))
        return SSL_ERR_NO_MEMORY;
    ++s.writeSeqLow;
    const int rc = SSLV3_Flush(state);
    return rc == SSL_ERR_WOULD_BLOCK ? 0 : rc;
}

int SendError(SSLState* state, int code, int encrypted)
{
    const unsigned char message[3] = {0x00, static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
    if (encrypted != 0)
        return SSL_Write(state, message, 3);
    const unsigned char record[5] = {0x80, 0x03, message[0], message[1], message[2]};
    return SendClearMsg(state, record, 5);
}
