// Reading records and gathering handshake messages.
#include "sslv3io.h"

#include "ssldes.h"
#include "sslerr.h"
#include "sslgrowbuffer.h"
#include "sslio.h"
#include "sslstate.h"
#include "ssltrace.h"
#include "sslv3.h"
#include "sslv3mac.h"
#include "trvtracescope.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace {

// Turns bytes from the socket into checked record data. GetV3Header reads and checks a header and
// gives the body length, which the caller passes to ReadV3Msg; that reads the body behind any
// unread application data, decrypts it in place and checks its MAC. SSLV3_Read hands such data out
// in pieces, while GatherHskBytes and ReadHskMsg rebuild handshake messages that records may split
// or join. headerPending and readProgress carry a half-read record across a would-block, so the
// caller can repeat the step.
const char kSource[] = "trvssl/src/sslv3io";
const int kBlock = 8;

// The header as it was read.
int checkedHeader(SSLState& s)
{
    const unsigned char* h = s.recordHeader;
    // Before a version is agreed only the major version is checked, as any 3.x header may start
    // the connection. A set high bit in the first byte marks a two-byte SSL 2.0 header. No alert
    // is sent, since the caller may still accept the bytes.
    if (s.versionMajor == 0) {
        // An SSL 2.0 record: its caller reads it as one.
        if ((h[0] & 0x80) != 0 || h[1] != 3)
            return SSL_ERR_BAD_MESSAGE;
    } else if (h[1] != s.versionMajor || h[2] != s.versionMinor) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "message protocol version mismatch");
        return SSL_Refuse(&s, SSL_AD_UNEXPECTED_MESSAGE, SSL_ERR_BAD_MESSAGE);
    }
    // Big-endian: bytes 0x01 0x2C give 300. The field can reach 65535, so the limit of 18432 is
    // checked before the length sizes a buffer.
    const int length = h[3] << 8 | h[4];
    if (length > SSL_MAX_RECORD_IN) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "record of %d bytes refused", length);
        return SSL_Refuse(&s, SSL_AD_UNEXPECTED_MESSAGE, SSL_ERR_BAD_MESSAGE);
    }
    return length;
}

// The single exit for every body that fails authentication, so the peer gets the same alert
// whichever check failed.
int badMac(SSLState& s)
{
    ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Mac did not verify");
    return SSL_Refuse(&s, SSL_AD_BAD_RECORD_MAC, SSL_ERR_BAD_MAC);
}

// A stream or null cipher's body: data, then the MAC.
int openStreamBody(SSLState& s, const unsigned char* body, int length, int* dataLength)
{
    const int macSize = s.readSpec.macSize;
    // Without this test a body shorter than its MAC would give a negative data length.
    if (length < macSize)
        return SSL_ERR_BAD_MAC;
    // 20 bytes are enough for SHA-1, the longer of the two MAC hashes; MD5 uses 16.
    unsigned char computed[20];
    const int data = length - macSize;
    const int rc = CalcV3MAC(s.readMacDigest, s.readMacSecret, &s.readSpec, body, data, s.recordHeader,
                             &s.readSeqLow, &s.readSeqHigh, computed);
    if (rc != 0)
        return rc;
    // The received MAC starts right after the data: with a 120-byte body and a 20-byte MAC, data
    // is 100 and the comparison covers bytes 100 to 119.
    if (CRYPTO_memcmp(computed, body + data, static_cast<size_t>(macSize)) != 0)
        return SSL_ERR_BAD_MAC;
    *dataLength = data;
    return 0;
}

// Decrypts and authenticates a body in place: 0 with the data length, or
// a negative code.
int openBody(SSLState& s, unsigned char* body, int length, int* dataLength)
{
    const SSLCipherSpec& spec = s.readSpec;
    // A length a CBC body cannot have is refused before anything runs on it.
    if (spec.isBlockCipher != 0 && (length % kBlock != 0 || length < spec.macSize + 1))
        return SSL_ERR_BAD_MAC;
    const int rc = SSL_C_commonDecrypt(s.context, spec.bulkCipher, s.readCipherContext,
                                       static_cast<unsigned int>(length), body, body);
    if (rc < 0)
        return rc;
    // A block cipher's padding must be removed and checked together with the MAC, so such bodies
    // take their own path.
    if (spec.isBlockCipher != 0)
        return SSL_OpenCbcBody(&s, body, length, dataLength);
    return openStreamBody(s, body, length, dataLength);
}

// Moves accepted application data to the front of readBuffer and makes
// room behind it for a body: the body's place, or null without memory.
unsigned char* roomBehindData(SSLState& s, int length)
{
    // With 40 unread bytes at offset 60, those 40 move to the front and the body goes to offset
    // 40. The regions can overlap, hence memmove. After a would-block the cursor is already at the
    // front, so a repeated call moves nothing.
    const int kept = s.readRemaining;
    if (kept != 0 && s.readCursor != s.readBuffer)
        std::memmove(s.readBuffer, s.readCursor, static_cast<size_t>(kept));
    // At least one byte is asked for, so an empty body with nothing kept still requests a real
    // buffer. The sum is made in 64 bits so that it cannot overflow.
    if (!SSL_GrowBuffer(s.readBuffer, s.readBufferSize, int64_t(kept) + std::max(length, 1), kept))
        return nullptr;
    s.readCursor = s.readBuffer;
    return s.readBuffer + kept;
}

}  // namespace

int GetV3Header(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "GetV3Header");
    SSLState& s = *state;
    // Noted before the read, to tell an end of stream between records from one inside a header
    // begun by an earlier call.
    const bool started = s.readProgress != 0;
    const int rc = S_Read(state, s.recordHeader, SSL_RECORD_HEADER);
    if (rc == SSL_RECORD_HEADER) {
        // Tells the caller that the header is consumed and the body comes next; ReadV3Msg clears
        // it once the body read ends.
        s.headerPending = 1;
        return checkedHeader(s);
    }
    if (rc == SSL_ERR_WOULD_BLOCK)
        return rc;
    s.readProgress = 0;
    // An end of stream with no header begun is an ordinary close; anything else here is an I/O
    // error.
    if (rc == 0 && !started)
        return SSL_ERR_SOCKET_CLOSED;
    ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Number of bytes read did not match size of expected header");
    return SSL_ERR_IO;
}

int GetReadBuf(SSLState* state, int size)
{
    SSLState& s = *state;
    if (!SSL_GrowBuffer(s.readBuffer, s.readBufferSize, size, 0))
        return SSL_ERR_NO_MEMORY;
    s.readCursor = s.readBuffer;
    return 0;
}

int ReadV3Msg(SSLState* state, int length)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "ReadV3Msg");
    SSLState& s = *state;
    unsigned char* body = roomBehindData(s, length);
    if (body == nullptr)
        return SSL_ERR_NO_MEMORY;
    const int rc = S_Read(state, body, length);
    // headerPending stays set, so the next attempt goes on with this body and does not take its
    // bytes for a header.
    if (rc == SSL_ERR_WOULD_BLOCK)
        return rc;
    s.headerPending = 0;
    if (rc != length) {
        s.readProgress = 0;
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "V3 message read was not the expected size");
        return SSL_ERR_IO;
    }
    // Before the first change cipher spec there is no MAC, and the body is plain data as it
    // stands.
    if (s.readSpec.macSize == 0)
        return length;
    int data = 0;
    const int opened = openBody(s, body, length, &data);
    if (opened == SSL_ERR_BAD_MAC)
        return badMac(s);
    // Other failures, such as one in decryption, pass through with their own code and without an
    // alert from here.
    return opened != 0 ? opened : data;
}

int SSLV3_Read(SSLState* state, char* buffer, int length, int size)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLV3_Read");
    SSLState& s = *state;
    // A record is read only when nothing is left over. If one holds 100 bytes and size is 60, the
    // first call delivers 60 and the next the other 40 without touching the socket; length is
    // unused then.
    if (s.readRemaining == 0) {
        const int rc = ReadV3Msg(state, length);
        if (rc == SSL_ERR_WOULD_BLOCK) {
            ssl_trace(kSource, __LINE__, TRVTRACE_MESSAGE, "Performing non-blocking read");
            return rc;
        }
        if (rc < 0) {
            ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Read V3 Message returned negative number of bytes");
            return rc;
        }
        s.readRemaining = rc;
    }
    const int n = std::min(size, static_cast<int>(s.readRemaining));
    std::memcpy(buffer, s.readCursor, static_cast<size_t>(n));
    s.readCursor += n;
    s.readRemaining -= n;
    // An empty record gives 0 here, which is not an end of stream; that is reported by a negative
    // code.
    return n;
}

int GatherHskBytes(SSLState* state, const unsigned char* data, int length)
{
    SSLState& s = *state;
    // Bytes of messages already taken are dropped first: with hsInStart 30 and hsInLength 50, the
    // last 20 move to the front. Pointers into hsIn from before this call are no longer valid.
    if (s.hsInStart != 0) {
        s.hsInLength -= s.hsInStart;
        std::memmove(s.hsIn, s.hsIn + s.hsInStart, static_cast<size_t>(s.hsInLength));
        s.hsInStart = 0;
    }
    if (!SSL_AppendBuffer(s.hsIn, s.hsInSize, s.hsInLength, data, length))
        return SSL_ERR_NO_MEMORY;
    s.moreInRecord = 1;
    return 0;
}

// Only looks at the gathered bytes: hsInStart is not advanced, so repeated calls give the same
// message until the caller moves past it.
int ReadHskMsg(SSLState* state)
{
    SSLState& s = *state;
    const int available = s.hsInLength - s.hsInStart;
    if (available < SSL_HANDSHAKE_HEADER)
        return 0;
    const unsigned char* header = s.hsIn + s.hsInStart;
    // A 24-bit big-endian length: 0x00 0x01 0x00 gives 256, and the result is 260 once the whole
    // message is there. The limit is applied as soon as the header is complete, before the body is
    // gathered.
    const int length = header[1] << 16 | header[2] << 8 | header[3];
    if (length > SSL_MAX_HANDSHAKE_MESSAGE) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "handshake message of %d bytes refused", length);
        return SSL_Refuse(state, SSL_AD_UNEXPECTED_MESSAGE, SSL_ERR_BAD_MESSAGE);
    }
    return available >= SSL_HANDSHAKE_HEADER + length ? SSL_HANDSHAKE_HEADER + length : 0;
}
