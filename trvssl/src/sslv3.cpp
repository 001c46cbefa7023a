// The receiving loop of SSL 3.0 and TLS 1.0: records in, handshake
// messages gathered and handed to the table, application data out, and the
// door to SSL 2.0 before a version is agreed.
#include "sslv3.h"

#include "sslerr.h"
#include "sslhp.h"
#include "sslio.h"
#include "sslstate.h"
#include "ssltrace.h"
#include "sslv3io.h"
#include "sslv3renegotiation.h"
#include "sslv3server.h"
#include "sslv3table.h"
#include "trvssl.h"
#include "trvtracescope.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kSource[] = "trvssl/src/sslv3";
const int kBlockingOn = 900;
const int kBlockingOff = 901;
const int kV2ClientHello = 1;
const int kV2ServerHello = 4;
const int kV2NoCipher = 1;

// Makes the socket blocking for the rest of a call in which the peer
// started a handshake on an established connection.
class BlockingGuard {
public:
    explicit BlockingGuard(SSLState& state) : m_state(state) {}
    ~BlockingGuard()
    {
        if (m_active)
            SetSocketBlock(&m_state, &m_saved, 0);
    }
    BlockingGuard(const BlockingGuard&) = delete;
    BlockingGuard& operator=(const BlockingGuard&) = delete;

    void activate()
    {
        // One guard serves a whole SSL_Receive call, which may handle several messages; only the
        // first activation switches the mode.
        if (m_active)
            return;
        m_active = true;
        SetSocketBlock(&m_state, &m_saved, 1);
    }

private:
    SSLState& m_state;
    int m_saved = 0;
    bool m_active = false;
};

// Applies only until a version is agreed. A two-byte SSL 2.0 header has the top bit of its first
// byte set, as in 80 2E 01; an SSL 3.0 or TLS record starts with its type and major version 3, as
// in 16 03 01.
bool isV2Record(const SSLState& s)
{
    const unsigned char* h = s.recordHeader;
    return s.versionMajor == 0 && ((h[0] & 0x80) != 0 || h[1] != 3);
}

// A client's SSL 2.0 door: open only after its own SSL 2.0-form hello.
int v2ClientDoor(SSLState& s, BlockingGuard& guard)
{
    if (s.v2HelloSent == 0 || (s.enabledProtocols & SSL_PROTOCOL_SSLV2) == 0) {
        s.headerPending = 0;
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Unexpected V2 Msg");
        return SSL_Refuse(&s, SSL_AD_UNEXPECTED_MESSAGE, SSL_ERR_BAD_MESSAGE);
    }
    const int length = ReadV2Msg(&s);
    if (length == SSL_ERR_WOULD_BLOCK)
        return length;
    // Preset so that a failed read or a wrong message type gets the same error answer as a
    // handshake that reports a bad message.
    int rc = SSL_ERR_BAD_MESSAGE;
    if (length > 0 && s.readCursor[0] == kV2ServerHello) {
        s.enabledProtocols = SSL_PROTOCOL_SSLV2;
        guard.activate();
        rc = ClientHandshake(&s);
    }
    if (rc == SSL_ERR_BAD_MESSAGE) {
        SendError(&s, kV2NoCipher, 0);
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Unexpected message");
    }
    if (rc == 0)
        s.hsState = SSL_HS_ESTABLISHED;
    return rc;
}

// A server's SSL 2.0 door: the connection's first record may be an SSL
// 2.0-form CLIENT-HELLO; its version decides which handshake answers it.
int v2ServerDoor(SSLState& s, BlockingGuard& guard)
{
    const int length = ReadV2Msg(&s);
    // Would-block, I/O and memory results go back as they are; the one failure left is a malformed
    // header, which is refused with an alert.
    if (length == SSL_ERR_WOULD_BLOCK || length == SSL_ERR_IO || length == SSL_ERR_NO_MEMORY)
        return length;
    if (length < 0 || s.readCursor[0] != kV2ClientHello) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Unexpected V2 Msg");
        return SSL_Refuse(&s, SSL_AD_UNEXPECTED_MESSAGE, SSL_ERR_BAD_MESSAGE);
    }
    const unsigned char version[2] = {s.readCursor[1], s.readCursor[2]};
    if (SetProtocolVersion(&s, version) != 0) {
        SendError(&s, kV2NoCipher, 0);
        return SSL_ERR_BAD_PEER;
    }
    if (s.versionMajor == 3)
        return RcvV2FormClientHello(&s);
    guard.activate();
    const int rc = ServerHandshake(&s, s.clientAuth);
    if (rc == 0)
        s.hsState = SSL_HS_ESTABLISHED;
    return rc;
}

// Takes one complete message, header included, off the front of the gathered bytes and dispatches
// it. With 50 bytes gathered and a size of 20, hsInStart becomes 20 and moreInRecord 1; a second
// message of 30 bytes uses up the rest, so both offsets return to 0 and moreInRecord is 0.
int handshakeMessage(SSLState& s, int size, BlockingGuard& guard)
{
    SSLMessage m = {};
    m.record = SSL_CT_HANDSHAKE;
    m.whole = s.hsIn + s.hsInStart;
    m.wholeLength = static_cast<uint32_t>(size);
    m.type = m.whole[0];
    m.body = m.whole + SSL_HANDSHAKE_HEADER;
    m.length = m.wholeLength - SSL_HANDSHAKE_HEADER;
    // The bytes stay where they are until the next record is gathered.
    s.hsInStart += size;
    if (s.hsInStart == s.hsInLength)
        s.hsInStart = s.hsInLength = 0;
    s.moreInRecord = s.hsInLength > s.hsInStart ? 1 : 0;
    if (s.hsState == SSL_HS_ESTABLISHED)
        guard.activate();
    return SSL_Dispatch(&s, m);
}

// Hands out what fits and keeps the rest: with 100 bytes waiting and size 40 it returns 40 and
// leaves 60, which step serves ahead of a new record.
int deliver(SSLState& s, char* buffer, int size)
{
    const int n = std::min(size, static_cast<int>(s.readRemaining));
    std::memcpy(buffer, s.readCursor, static_cast<size_t>(n));
    s.readCursor += n;
    s.readRemaining -= n;
    return n;
}

// One record read whole and handled.
int nextRecord(SSLState& s, char* buffer, int size, BlockingGuard& guard)
{
    // A header already read belongs to a record whose body stalled, so reading resumes with the
    // body.
    if (s.headerPending == 0) {
        const int rc = GetV3Header(&s);
        // GetV3Header can reject an SSL 2.0 header as a bad message yet leave it pending; that one
        // case goes on to the doors below.
        if (rc < 0 && !(rc == SSL_ERR_BAD_MESSAGE && s.headerPending != 0 && isV2Record(s)))
            return rc;
    }
    if (isV2Record(s))
        return s.isServer != 0 ? v2ServerDoor(s, guard) : v2ClientDoor(s, guard);
    const int type = s.recordHeader[0];
    // A handshake message that runs on continues in handshake records only.
    if (s.hsInLength > s.hsInStart && type != SSL_CT_HANDSHAKE) {
        s.headerPending = 0;
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "handshake message cut by a record of type %d", type);
        return SSL_Refuse(&s, SSL_AD_UNEXPECTED_MESSAGE, SSL_ERR_BAD_MESSAGE);
    }
    const int data = ReadV3Msg(&s, s.recordHeader[3] << 8 | s.recordHeader[4]);
    if (data < 0)
        return data;
    SSLMessage m = {};
    m.record = type;
    m.type = SSL_ANY_MESSAGE;
    // The new bytes lie behind the undelivered ones and count as data once SSL_AcceptData raises
    // readRemaining.
    m.body = s.readBuffer + s.readRemaining;
    m.length = static_cast<uint32_t>(data);
    m.buffer = buffer;
    m.size = size;
    switch (type) {
    case SSL_CT_ALERT:
        m.type = data == 2 ? int(m.body[1]) : int(SSL_ANY_MESSAGE);
        return ProcessAlertMsg(&s, m);
    case SSL_CT_APPLICATION_DATA:
        return data == 0 ? 0 : SSL_Dispatch(&s, m);
    case SSL_CT_HANDSHAKE:
        if (data == 0)
            return SSL_Refuse(&s, SSL_AD_UNEXPECTED_MESSAGE, SSL_ERR_BAD_MESSAGE);
        // The next step takes whole messages out through ReadHskMsg, so one record may hold
        // several messages and one message may span records.
        return GatherHskBytes(&s, m.body, data);
    case SSL_CT_CHANGE_CIPHER_SPEC:
        return SSL_Dispatch(&s, m);
    default:
        // TLS 1.0 passes over record types it does not know (RFC 2246 6).
        return s.recordHeader[2] == 1 ? 0 : SSL_Dispatch(&s, m);
    }
}

// One step: a gathered handshake message, accepted data, or a record.
int step(SSLState& s, char* buffer, int size, BlockingGuard& guard)
{
    // Gathered messages come first: a positive result is a message's size, 0 means none is
    // complete, negative is an error.
    const int message = ReadHskMsg(&s);
    if (message != 0)
        return message < 0 ? message : handshakeMessage(s, message, guard);
    // No data is delivered while a record is part read, because readRemaining fixes where that
    // record's body is found.
    if (buffer != nullptr && s.readRemaining > 0 && s.headerPending == 0 && s.readProgress == 0)
        return deliver(s, buffer, size);
    return nextRecord(s, buffer, size, guard);
}

int receive(SSLState& s, char* buffer, int size, BlockingGuard& guard)
{
    // Each turn flushes, checks the state and takes one step. A step's 0 means carry on; a byte
    // count or an error ends the call.
    for (;;) {
        // The peer sends its Finished without waiting for our
        // ChangeCipherSpec, so that record waits to go out with our Finished.
        int rc = s.finishedToFollow != 0 ? 0 : SSLV3_Flush(&s);
        if (rc != 0)
            return rc;
        if (s.hsState > SSL_HS_ESTABLISHED) {
            ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "An invalid state was entered.");
            return SSL_Refuse(&s, SSL_AD_UNEXPECTED_MESSAGE, SSL_ERR_INVALID_STATE);
        }
        // A server that asked for a new handshake waits for it.
        if (buffer == nullptr && s.hsState == SSL_HS_ESTABLISHED && s.helloRequested == 0)
            return 0;
        rc = step(s, buffer, size, guard);
        if (rc != 0)
            return rc;
    }
}

}  // namespace

// Type 0 opens as a client, 1 as a server, 2 as a server with clientAuth set. The null buffer
// makes SSL_Receive run until the state is established instead of delivering data.
int SSLV3_Handshake(SSLState* state, int type)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLV3_Handshake");
    int rc = 0;
    switch (type) {
    case 0:
        rc = SendV2ClientHello(state);
        break;
    case 2:
        state->clientAuth = 1;
        // fall through
    case 1:
        state->isServer = 1;
        break;
    default:
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "UNKNOWN_ERROR set: unknown handshake type.");
        return SSL_ERR_UNKNOWN;
    }
    return rc < 0 ? rc : SSL_Receive(state, nullptr, 0);
}

int SSL_Receive(SSLState* state, char* buffer, int size)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSL_Receive");
    if (state == nullptr || (buffer != nullptr && size <= 0))
        return SSL_ERR_BAD_PARAMETER;
    SSLState& s = *state;
    // A recorded failure is final: later calls read nothing more and only try to flush what is
    // queued.
    int rc = s.failure;
    if (rc == 0) {
        BlockingGuard guard(s);
        rc = receive(s, buffer, size, guard);
        if (rc < 0 && rc != SSL_ERR_WOULD_BLOCK)
            s.failure = rc;
    }
    // The alert of a failure goes out before the failure is answered; data
    // delivered is returned whatever the queue does.
    const int flushed = SSLV3_Flush(state);
    if (rc > 0 || flushed == 0)
        return rc;
    // If the alert cannot go out yet, the caller sees would-block first; a later call finds
    // s.failure, flushes the rest and returns the failure.
    return rc < 0 && flushed != SSL_ERR_WOULD_BLOCK ? rc : flushed;
}

int SSL_AcceptData(SSLState* state, const SSLMessage& message)
{
    state->readRemaining += static_cast<int32_t>(message.length);
    return message.buffer != nullptr ? deliver(*state, message.buffer, message.size) : 0;
}

int SSL_IgnoreMessage(SSLState*, const SSLMessage&)
{
    return 0;
}

// On an established connection this needs secure renegotiation and starts over with clientAuth
// cleared; during a handshake it just sends the hello.
int SSL_RestartHandshake(SSLState* state, const SSLMessage&)
{
    if (state->hsState == SSL_HS_ESTABLISHED && state->secureRenegotiation == 0)
        return SSL_RefuseRenegotiation(state);
    if (state->hsState == SSL_HS_ESTABLISHED) {
        SSLV3_Destroy(state, 0);
        state->clientAuth = 0;
    }
    const int rc = SendV3ClientHello(state, nullptr, 0);
    // A positive result would look like a byte count to the receive loop.
    return rc < 0 ? rc : 0;
}

int SetProtocolVersion(SSLState* state, const unsigned char version[2])
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SetProtocolVersion");
    SSLState& s = *state;
    const unsigned major = version[0];
    const unsigned minor = version[1];
    const uint32_t enabled = s.enabledProtocols;
    // An offer above TLS 1.0 is answered with the highest version here
    // (RFC 2246 7.4.1.3, E.1).
    const bool v3 = major >= 3;
    uint32_t agreed = 0;
    // With TLS 1.0 and SSL 3.0 enabled, an offer of 3.3 gives TLS 1.0 and an offer of 3.0 gives
    // SSL 3.0. The SSL 2.0 version 00 02 reads as major 0, minor 2, hence the test on minor.
    if (v3 && (major > 3 || minor >= 1) && (enabled & SSL_PROTOCOL_TLSV1) != 0)
        agreed = SSL_PROTOCOL_TLSV1;
    else if (v3 && (enabled & SSL_PROTOCOL_SSLV3) != 0)
        agreed = SSL_PROTOCOL_SSLV3;
    else if ((v3 || (major != 3 && minor == 2)) && (enabled & SSL_PROTOCOL_SSLV2) != 0)
        agreed = SSL_PROTOCOL_SSLV2;
    if (agreed == 0) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Version mis-match, receiving %d.%d but only support %d",
                  major, minor, enabled);
        if (major == 2)
            SendError(state, kV2NoCipher, 0);
        return SSL_ERR_BAD_MESSAGE;
    }
    // From here on only the agreed version is enabled, so a later hello cannot bring in another.
    s.enabledProtocols = agreed;
    s.versionMajor = agreed == SSL_PROTOCOL_SSLV2 ? 2 : 3;
    s.versionMinor = agreed == SSL_PROTOCOL_TLSV1 ? 1 : 0;
    return 0;
}

// recordHeader holds five bytes: two of SSL 2.0 header and the first three of the message, hence
// the lower limit of 3. For 80 2E 01 00 02 the length is 46: 3 bytes are copied and 43 read.
int ReadV2Msg(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "ReadV2Msg");
    SSLState& s = *state;
    const unsigned char* h = s.recordHeader;
    const int length = (h[0] & 0x7F) << 8 | h[1];
    if ((h[0] & 0x80) == 0 || length < 3) {
        s.headerPending = 0;
        return SSL_ERR_BAD_MESSAGE;
    }
    if (GetReadBuf(state, length) != 0)
        return SSL_ERR_NO_MEMORY;
    s.readRemaining = 0;
    std::memcpy(s.readBuffer, h + 2, 3);
    const int rc = S_Read(state, s.readBuffer + 3, length - 3);
    // headerPending is still set, so the next call enters again and copies the three bytes anew
    // before S_Read goes on.
    if (rc == SSL_ERR_WOULD_BLOCK)
        return rc;
    s.headerPending = 0;
    if (rc != length - 3) {
        s.readProgress = 0;
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Read length was not as expected");
        return SSL_ERR_IO;
    }
    // A two-byte header carries no padding.
    s.v2Padding = 0;
    s.readRemaining = length;
    ++s.readSeqLow;
    return length;
}

// With a connection the switch is left to its callback and savedMode is not written. Otherwise
// only a value of exactly 1 in the environment variable marks the socket as non-blocking: it is
// made blocking and later set back, while an unset or unreadable value leaves it alone. Results of
// ioctl are ignored and 0 is returned.
int SetSocketBlock(SSLState* state, int* savedMode, int on)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SetSocketBlock");
    if (const trv_secure_soc_record* connection = state->socHandle) {
        const trv_io_callbacks& io = connection->defaults.ioCallbacks;
        if (io.ioctl != nullptr)
            io.ioctl(state->socket, on != 0 ? kBlockingOn : kBlockingOff, connection->ioUserData);
        return 0;
    }
    if (on != 0) {
        *savedMode = 0;
        unsigned int mode = 0;
        const char* text = secure_getenv("VSL_USING_NON_BLOCKING_SOCKET");
        if (text != nullptr && std::sscanf(text, "%u", &mode) == 1)
            *savedMode = static_cast<int>(mode);
        int blocking = 0;
        if (*savedMode == 1)
            ioctl(state->socket, FIONBIO, &blocking);
    } else if (*savedMode == 1) {
        int nonBlocking = 1;
        ioctl(state->socket, FIONBIO, &nonBlocking);
    }
    return 0;
}
