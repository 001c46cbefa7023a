/*
 * Builds handshake messages in byte vectors, sends them and records them for the Finished hashes.
 * A body is put together with the SSL_Put functions, wrapped by SSL_HandshakeMessage and passed to
 * SSL_SendHandshake. Received messages join the same record through SSL_KeepReceived, so the calls
 * must follow the order of the handshake.
 */
#include "sslv3message.h"

#include "sslcms.h"
#include "sslerr.h"
#include "sslstate.h"
#include "ssltrace.h"
#include "sslv3.h"
#include "sslv3io.h"
#include "sslv3table.h"

#include <sys/time.h>

namespace {

const char kSource[] = "trvssl/src/sslv3message";

}  // namespace

void SSL_PutNumber(SSLBytes& out, uint32_t value, int width)
{
    // The highest byte goes first: 300 in width 2 becomes 1, 44. Width may be at most 4, and bytes
    // of value above it are dropped.
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

void SSL_PutBytes(SSLBytes& out, const unsigned char* data, size_t length)
{
    // data must not point into out, whose storage can move as it grows.
    if (length != 0)
        out.insert(out.end(), data, data + length);
}

SSLBytes SSL_HandshakeMessage(int type, const SSLBytes& body)
{
    SSLBytes m;
    m.push_back(static_cast<unsigned char>(type));
    SSL_PutNumber(m, static_cast<uint32_t>(body.size()), 3);
    SSL_PutBytes(m, body.data(), body.size());
    return m;
}

int SSL_SendHandshake(SSLState* state, const SSLBytes& message)
{
    const int rc = WriteHskMsg(state, message.data(), static_cast<int>(message.size()));
    if (rc < 0)
        return rc;
    // WriteHskMsg also returns the size for a message it holds back, so that one is recorded now,
    // in its place in the flight.
    state->lastSent = message[0];
    return SaveV3Msg(state, message.data(), static_cast<int>(message.size())) < 0 ? SSL_ERR_NO_MEMORY : 0;
}

int SSL_KeepReceived(SSLState* state, const SSLMessage& message)
{
    return SaveV3Msg(state, message.whole, static_cast<int>(message.wholeLength)) < 0 ? SSL_ERR_NO_MEMORY : 0;
}

int SSL_HelloRandom(SSLState* state, unsigned char* random)
{
    struct timeval now;
    if (gettimeofday(&now, nullptr) != 0) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Unable to get time of day.");
        return SSL_ERR_IO;
    }
    const auto seconds = static_cast<uint32_t>(now.tv_sec);
    for (int i = 0; i < 4; ++i)
        random[i] = static_cast<unsigned char>(seconds >> (24 - 8 * i));
    // The caller's buffer must hold 32 bytes.
    return RNG_ProtectedGenRanBytes(state->context, random + 4, 28);
}
