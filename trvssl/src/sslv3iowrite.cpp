// Building, queueing and sending records; handshake messages held back so
// that a flight leaves in one write.
#include "sslv3io.h"

#include "ssldes.h"
#include "sslerr.h"
#include "sslgrowbuffer.h"
#include "sslio.h"
#include "sslsessionstore.h"
#include "sslstate.h"
#include "ssltrace.h"
#include "sslv3.h"
#include "sslv3mac.h"
#include "trvtracescope.h"

#include <algorithm>
#include <cstring>

namespace {

const char kSource[] = "trvssl/src/sslv3io";
const int kBlock = 8;

int largestFragment(const SSLCipherSpec& spec)
{
    return (spec.isBlockCipher != 0 ? SSL_MAX_RECORD - kBlock : SSL_MAX_RECORD) - spec.macSize;
}

// Padding bytes (the length byte included) that make a body of length bytes
// a multiple of the block.
int paddingFor(const SSLCipherSpec& spec, int length)
{
    return spec.isBlockCipher != 0 ? kBlock - length % kBlock : 0;
}

int recordSize(const SSLCipherSpec& spec, int fragment)
{
    const int unpadded = fragment + spec.macSize;
    return SSL_RECORD_HEADER + unpadded + paddingFor(spec, unpadded);
}

// The version of the records: the agreed one, else the highest enabled.
void recordVersion(const SSLState& s, unsigned char* out)
{
    out[0] = s.versionMajor != 0 ? s.versionMajor : 3;
    if (s.versionMajor != 0)
        out[1] = s.versionMinor;
    else
        out[1] = (s.enabledProtocols & SSL_PROTOCOL_TLSV1) != 0 ? 1 : 0;
}

// Writes one protected record at out: 0 or the failure of its protection.
int buildRecord(SSLState& s, int contentType, const unsigned char* fragment, int length, unsigned char* out)
{
    const SSLCipherSpec& spec = s.writeSpec;
    const int body = recordSize(spec, length) - SSL_RECORD_HEADER;
    out[0] = static_cast<unsigned char>(contentType);
    recordVersion(s, out + 1);
    out[3] = static_cast<unsigned char>(body >> 8);
    out[4] = static_cast<unsigned char>(body);
    unsigned char* data = out + SSL_RECORD_HEADER;
    if (length != 0)
        std::memcpy(data, fragment, static_cast<size_t>(length));
    if (spec.macSize == 0)
        return 0;
    int rc = CalcV3MAC(s.writeMacDigest, s.writeMacSecret, &spec, data, length, out, &s.writeSeqLow,
                       &s.writeSeqHigh, data + length);
    if (rc != 0)
        return rc;
    const int padding = paddingFor(spec, length + spec.macSize);
    std::memset(data + length + spec.macSize, padding - 1, static_cast<size_t>(padding));
    return SSL_C_commonEncrypt(s.context, spec.bulkCipher, s.writeCipherContext, static_cast<unsigned int>(body),
                               data, data);
}

// Appends one record of the fragment to the send queue: 0 or a negative code.
int queueRecord(SSLState& s, int contentType, const unsigned char* fragment, int length)
{
    const int size = recordSize(s.writeSpec, length);
    if (!SSL_GrowBuffer(s.sendQueue, s.sendQueueSize, int64_t(s.sendQueueLength) + size, s.sendQueueLength))
        return SSL_ERR_NO_MEMORY;
    const int rc = buildRecord(s, contentType, fragment, length, s.sendQueue + s.sendQueueLength);
    if (rc != 0) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "S_Write() return error");
        return SSL_ERR_IO;
    }
    s.sendQueueLength += size;
    return 0;
}

int queueRecords(SSLState& s, int contentType, const unsigned char* data, unsigned int length)
{
    const auto largest = static_cast<unsigned int>(largestFragment(s.writeSpec));
    for (unsigned int done = 0; done < length;) {
        const unsigned int n = std::min(largest, length - done);
        const int rc = queueRecord(s, contentType, data + done, static_cast<int>(n));
        if (rc != 0)
            return rc;
        done += n;
    }
    return 0;
}

// Application data, one record at a time: writeConsumed counts the bytes
// of this write already in records, writePending marks the one empty
// record of a write of no bytes.
int writeApplicationData(SSLState& s, const unsigned char* data, unsigned int length)
{
    if (s.failure != 0)
        return s.failure;
    const auto largest = static_cast<unsigned int>(largestFragment(s.writeSpec));
    for (;;) {
        int rc = SSLV3_Flush(&s);
        if (rc != 0)
            return rc;
        if (s.writeConsumed >= length && (length != 0 || s.writePending != 0))
            break;
        const unsigned int n = std::min(largest, length - s.writeConsumed);
        rc = queueRecord(s, SSL_CT_APPLICATION_DATA, data + s.writeConsumed, static_cast<int>(n));
        if (rc != 0)
            return rc;
        s.writeConsumed += n;
        s.writePending = 1;
    }
    s.writeConsumed = 0;
    s.writePending = 0;
    return static_cast<int>(length);
}

// Held back: the parts of a flight that its last message sends.
bool heldBack(const SSLState& s, int type)
{
    const bool newSession = s.sessionStore != nullptr && s.sessionStore->newSession != 0;
    switch (type) {
    case SSL_HT_CERTIFICATE:
    case SSL_HT_SERVER_KEY_EXCHANGE:
    case SSL_HT_CERTIFICATE_REQUEST:
        return true;
    case SSL_HT_SERVER_HELLO:
        return newSession;
    case SSL_HT_CLIENT_KEY_EXCHANGE:
        return newSession && s.certExpected != 0;
    default:
        return false;
    }
}

}  // namespace

int WriteHskMsg(SSLState* state, const unsigned char* message, int size)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "WriteHskMsg");
    SSLState& s = *state;
    if (size <= 0) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "WriteHskMsg trying to write %d bytes.\n", size);
        return -1;
    }
    // A message sent at once takes what is held with it, in order.
    if (!SSL_AppendBuffer(s.hsOut, s.hsOutSize, s.hsOutLength, message, size))
        return SSL_ERR_NO_MEMORY;
    if (heldBack(s, message[0]))
        return size;
    const int rc = SSLV3_Write(state, reinterpret_cast<const char*>(s.hsOut),
                               static_cast<unsigned int>(s.hsOutLength), SSL_CT_HANDSHAKE);
    explicit_bzero(s.hsOut, static_cast<size_t>(s.hsOutLength));
    s.hsOutLength = 0;
    return rc < 0 ? rc : size;
}

int SSLV3_Write(SSLState* state, const char* data, unsigned int length, int contentType)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLV3_Write");
    SSLState& s = *state;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (length > 0x7FFFFFFF || (bytes == nullptr && length != 0))
        return SSL_ERR_BAD_PARAMETER;
    if (contentType == SSL_CT_APPLICATION_DATA)
        return writeApplicationData(s, bytes, length);
    const int rc = queueRecords(s, contentType, bytes, length);
    return rc != 0 ? rc : static_cast<int>(length);
}

int SSLV3_Flush(SSLState* state)
{
    SSLState& s = *state;
    const int waiting = s.sendQueueLength;
    if (waiting == 0)
        return 0;
    // Records queued while a write is under way join it: the transport
    // keeps its progress from the queue's start.
    const int rc = S_Write(state, s.sendQueue, waiting);
    if (rc == SSL_ERR_WOULD_BLOCK)
        return rc;
    // Sent records are plaintext no longer, but wiped all the same.
    explicit_bzero(s.sendQueue, static_cast<size_t>(s.sendQueueLength));
    s.sendQueueLength = 0;
    if (rc != waiting) {
        s.writeProgress = 0;
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "S_Write() return error");
        return SSL_ERR_IO;
    }
    return 0;
}
