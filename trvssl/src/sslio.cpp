/*
 * Turns a byte transport into SSL 2.0 records and back, so that an interrupted call can be
 * repeated. Reading goes from SSL_Read through readMessage, which checks and decrypts, to
 * SSL_ReadRecord, which gathers header and body; writing goes from SSL_Write through buildRecord
 * to S_Write. Both directions end in resume, which keeps its position in the state's readProgress
 * or writeProgress. headerPending, writePending and writeConsumed record which stage an
 * interrupted call had reached. Encrypted messages need pendingSpec, the cipher contexts and the
 * MAC digests to be set up beforehand, while SSL_ReadRecord works without them.
 */
#include "sslio.h"

#include "ssldes.h"
#include "sslerr.h"
#include "sslhandleio.h"
#include "sslhelpers.h"
#include "sslmd.h"
#include "sslstate.h"
#include "trvbase.h"
#include "trvkrykey.h"
#include "trvtracescope.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

const char kSource[] = "trvssl/src/sslio";
// The block size in bytes of RC2, DES and triple DES, the three ciphers isBlockCipher names.
const int kBlock = 8;

void traceFailure(unsigned line, const char* text)
{
    if (TRVTrace* trace = TRVTrace::getDefaultTrace())
        trace->write(kSource, line, TRVTRACE_SSL, TRVTRACE_EXCEPTION, text);
}

bool wouldBlock(int result)
{
    // errno counts only for a negative result. resume clears it before each transfer, so an EAGAIN
    // left by an earlier call is not taken for this one.
    return result == SSL_ERR_WOULD_BLOCK || (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

int transportRead(SSLState& s, unsigned char* buffer, int length)
{
    // A handle takes precedence; the callback and its socket are used only when socHandle is null.
    if (s.socHandle != nullptr)
        return SSL_HandleRead(&s, buffer, length);
    return s.readFunction != nullptr ? s.readFunction(s.socket, buffer, length) : SSL_ERR_NO_READ_FUNCTION;
}

int transportWrite(SSLState& s, const unsigned char* buffer, int length)
{
    if (s.socHandle != nullptr)
        return SSL_HandleWrite(&s, buffer, length);
    return s.writeFunction != nullptr ? s.writeFunction(s.socket, const_cast<unsigned char*>(buffer), length)
                                      : SSL_ERR_NO_WRITE_FUNCTION;
}

// Moves the bytes from progress to length through move(at, count), as far
// as the transport lets it; progress keeps what an interrupted call moved.
template <class Move>
int resume(int32_t& progress, int length, Move move, unsigned line, const char* unexpected)
{
    // The caller has come back with a shorter request than the interrupted one, so progress would
    // point beyond its buffer.
    if (length < progress) {
        traceFailure(line, unexpected);
        return SSL_ERR_IO;
    }
    while (progress < length) {
        errno = 0;
        const int n = move(progress, length - progress);
        // A transport that claims more bytes than it was asked for is not believed: the result
        // falls through to SSL_ERR_IO. With length 10 and 4 bytes moved before a would-block,
        // progress stays 4 and the next call asks for 6 bytes at offset 4.
        if (n > 0 && n <= length - progress) {
            progress += n;
            continue;
        }
        if (n == 0)
            return 0;
        return n < 0 && wouldBlock(n) ? SSL_ERR_WOULD_BLOCK : SSL_ERR_IO;
    }
    // Cleared only on completion, so the next transfer starts at its first byte.
    progress = 0;
    return length;
}

// Replaces a buffer smaller than needed by a new one; the old contents
// (record data) are wiped.
bool grow(unsigned char*& buffer, int32_t& size, int needed)
{
    if (size >= needed)
        return true;
    // Allocated before the old buffer is released, so a failure leaves buffer and size as they
    // were. The contents are not carried over: callers may grow a buffer only when no record in it
    // is still needed.
    auto* fresh = static_cast<unsigned char*>(trv_malloc(static_cast<unsigned int>(needed), nullptr));
    if (fresh == nullptr)
        return false;
    void* old = buffer;
    S_Zfree(&old, static_cast<unsigned int>(size));
    buffer = fresh;
    size = needed;
    return true;
}

// The record header in recordHeader (or a written record's first bytes).
struct V2Header {
    // The bytes 80 28 mean length 40 without padding; 00 28 05 mean length 40 with 5 bytes of
    // padding. The third byte is read only for a three-byte header. Members are initialised in the
    // order of their declaration, so twoBytes must stay declared first, as the others depend on
    // it.
    explicit V2Header(const unsigned char* h)
        : twoBytes((h[0] & 0x80) != 0),
          escape(!twoBytes && (h[0] & 0x40) != 0),
          length(twoBytes ? ((h[0] & 0x7F) << 8 | h[1]) : ((h[0] & 0x3F) << 8 | h[1])),
          padding(twoBytes ? 0 : h[2]),
          size(twoBytes ? 2 : 3)
    {
    }
    bool twoBytes;
    bool escape;
    int length;
    int padding;
    int size;
};

bool isBlockCipher(int bulkCipher)
{
    return bulkCipher == SSL_BULK_RC2_CBC || bulkCipher == SSL_BULK_DES_CBC || bulkCipher == SSL_BULK_DES3_CBC;
}

// The result points into the context's key and is valid only as long as that key; null means that
// there is no key.
const TRVBuffer* macSecret(const SSL_C_Context* context)
{
    return context != nullptr && context->key != nullptr ? &context->key->getKeyBlob() : nullptr;
}

int macOf(TRVKRYDigestAlgorithm* digest, const SSL_C_Context* context, uint32_t* sequence, unsigned char* out,
          const unsigned char* data, unsigned int length)
{
    const TRVBuffer* secret = macSecret(context);
    if (secret == nullptr)
        return SSL_ERR_BAD_PARAMETER;
    return CalcMAC(digest, secret->getValue(), secret->getLength(), sequence, out, data, length);
}

// Reads the header (two bytes, then the third of a three-byte header): its
// length when it is complete, or the transport's code (0 when the peer
// closed).  readProgress 2 means that only the third byte is missing.
int readHeader(SSLState& s)
{
    auto into = [&](int at, int count) { return transportRead(s, s.recordHeader + at, count); };
    if (s.readProgress < 2) {
        const int rc = resume(s.readProgress, 2, into, __LINE__, "unexpected error in S_Read()");
        // Bit 7 of the first byte marks a two-byte header, which is complete here with
        // readProgress back at 0.
        if (rc != 2 || (s.recordHeader[0] & 0x80) != 0)
            return rc;
        // resume has just reset the progress to 0. Setting it to 2 makes the call below fetch only
        // the third byte, and lets a repeated call skip the first two if that byte is late.
        s.readProgress = 2;
    }
    return resume(s.readProgress, 3, into, __LINE__, "unexpected error in S_Read()");
}

// Closed also stands for errors: it is the starting value in readMessage and remains whenever no
// message could be delivered, with the return value telling the cases apart.
enum class Message { Closed, Data, ClearError };

// One message: its data length (or its code) and what it was.
int readMessage(SSLState& s, Message& kind)
{
    kind = Message::Closed;
    const int length = SSL_ReadRecord(&s);
    if (length < 1)
        return length;
    unsigned char* body = s.readBuffer;
    // No protected record can be this short, since its MAC alone takes 16 bytes, so the length
    // tells a clear ERROR from encrypted data.
    if (length == 3 && body[0] == 0) {
        kind = Message::ClearError;
        return 3;
    }
    const int bulk = s.pendingSpec.bulkCipher;
    const int padding = s.v2Padding;
    // The count is in the clear and the MAC covers data and padding as one
    // run: a count the cipher cannot have produced would drop data.
    const bool paddingFits = isBlockCipher(bulk) ? padding < kBlock && length % kBlock == 0 : padding == 0;
    // Guards the subtractions below. A 16-byte record with padding 3 is refused because 19 bytes
    // would be needed; 24 bytes with padding 7 pass and hold 1 byte of data.
    if (!paddingFits || length < padding + SSL_V2_MAC_LENGTH)
        return SSL_ERR_BAD_MESSAGE;
    int rc = SSL_C_commonDecrypt(s.context, bulk, s.readCipherContext, static_cast<unsigned int>(length), body, body);
    if (rc != 0)
        return rc;
    // A copy, because CalcMAC raises the number it is given. If this record raised readSeqLow from
    // 2 to 3, its MAC is computed with 2.
    uint32_t sequence = s.readSeqLow - 1;  // the record read has been counted
    unsigned char mac[SSL_V2_MAC_LENGTH];
    rc = macOf(s.readMacDigest, s.readCipherContext, &sequence, mac, body + SSL_V2_MAC_LENGTH,
               static_cast<unsigned int>(length - SSL_V2_MAC_LENGTH));
    if (rc != 0)
        return rc;
    if (!S_EqualConstantTime(mac, body, SSL_V2_MAC_LENGTH))
        return SSL_ERR_BAD_MAC;
    kind = Message::Data;
    s.readCursor = body + SSL_V2_MAC_LENGTH;
    // A 40-byte record with padding 5 leaves 40 - 5 - 16 = 19 bytes of data.
    s.readRemaining = length - padding - SSL_V2_MAC_LENGTH;
    return s.readRemaining;
}

// Builds the next record of data into writeBuffer: 0, SSL_ERR_NO_MEMORY or
// SSL_ERR_IO (protection failed; nothing is pending).
int buildRecord(SSLState& s, const unsigned char* chunk, int length)
{
    // The MAC is itself two blocks long, so the data alone decides the padding: 19 bytes need 5,
    // giving a record of 40 and a three-byte header; 24 bytes need none and get a two-byte header.
    const int padding = isBlockCipher(s.pendingSpec.bulkCipher) && length % kBlock != 0 ? kBlock - length % kBlock : 0;
    const int recordLength = length + padding + SSL_V2_MAC_LENGTH;
    const int headerLength = padding != 0 ? 3 : 2;
    if (!grow(s.writeBuffer, s.writeBufferSize, recordLength + 3))
        return SSL_ERR_NO_MEMORY;
    unsigned char* header = s.writeBuffer;
    // The largest chunk, 16359 bytes, gives at most 16359 + 1 + 16 = 16376, which fits in 14 bits.
    // Bit 6 therefore stays clear and a three-byte header is not read as an escape.
    header[0] = static_cast<unsigned char>((recordLength >> 8) & 0x7F);
    header[1] = static_cast<unsigned char>(recordLength & 0xFF);
    if (padding != 0)
        header[2] = static_cast<unsigned char>(padding);
    else
        header[0] |= 0x80;
    unsigned char* body = s.writeBuffer + headerLength;
    std::memcpy(body + SSL_V2_MAC_LENGTH, chunk, static_cast<std::size_t>(length));
    std::memset(body + SSL_V2_MAC_LENGTH + length, padding, static_cast<std::size_t>(padding));
    // The MAC is taken over the plain data and padding first; then MAC, data and padding are
    // encrypted together in place. The reader undoes this in the opposite order.
    if (macOf(s.writeMacDigest, s.writeCipherContext, &s.writeSeqLow, body, body + SSL_V2_MAC_LENGTH,
              static_cast<unsigned int>(length + padding)) != 0 ||
        SSL_C_commonEncrypt(s.context, s.pendingSpec.bulkCipher, s.writeCipherContext,
                            static_cast<unsigned int>(recordLength), body, body) != 0)
        return SSL_ERR_IO;
    s.writePending = headerLength + recordLength;
    return 0;
}

// The data bytes of the record pending in writeBuffer.
uint32_t pendingData(const SSLState& s)
{
    // The header is not encrypted, so the count can be recovered from the finished record: 40 - 5
    // - 16 = 19.
    const V2Header h(s.writeBuffer);
    return static_cast<uint32_t>(h.length - h.padding - SSL_V2_MAC_LENGTH);
}

}  // namespace

int S_Read(SSLState* state, void* buffer, int length)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    return resume(
        state->readProgress, length, [&](int at, int count) { return transportRead(*state, bytes + at, count); },
        __LINE__, "unexpected error in S_Read()");
}

int S_Write(SSLState* state, const void* buffer, int length)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    return resume(
        state->writeProgress, length, [&](int at, int count) { return transportWrite(*state, bytes + at, count); },
        __LINE__, "unexpected error in S_Write()");
}

int SSL_ReadRecord(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSL_ReadRecord");
    SSLState& s = *state;
    // Nonzero means that an earlier call read the header but not the whole body, so the read goes
    // on with the body.
    if (s.headerPending == 0) {
        if (s.readProgress == 0)
            s.readRemaining = 0;
        const int rc = readHeader(s);
        // A complete header gives 2 or 3; 0 and the negative codes go to the caller unchanged.
        if (rc < 2)
            return rc;
        const V2Header h(s.recordHeader);
        if (h.escape)
            return SSL_ERR_UNSUPPORTED;
        // An empty body would make S_Read return 0, which callers take for a closed peer.
        if (h.length == 0)
            return SSL_ERR_BAD_MESSAGE;
        if (!grow(s.readBuffer, s.readBufferSize, h.length))
            return SSL_ERR_NO_MEMORY;
        s.v2Padding = h.padding;
        s.headerPending = 1;
    }
    // Parsed again from the state because a resumed call did not pass through the block above.
    const int length = V2Header(s.recordHeader).length;
    const int rc = S_Read(state, s.readBuffer, length);
    if (rc != length)
        return rc;
    s.headerPending = 0;
    s.readCursor = s.readBuffer;
    s.readRemaining = length;
    // Clear records count too, and only once complete. readMessage relies on this when it
    // subtracts 1.
    ++s.readSeqLow;
    return length;
}

int SSL_ReadMessage(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSL_ReadMessage");
    Message kind;
    // The kind is dropped: a caller recognises a clear ERROR by its first byte, still at
    // readCursor.
    return readMessage(*state, kind);
}

int SSL_Read(SSLState* state, void* buffer, int size)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSL_Read");
    if (buffer == nullptr || size < 1)
        return SSL_ERR_BAD_PARAMETER;
    SSLState& s = *state;
    // A message without data is passed over: 0 is kept for a closed peer.
    while (s.readRemaining == 0 || s.headerPending != 0 || s.readProgress != 0) {
        Message kind;
        const int rc = readMessage(s, kind);
        if (kind == Message::ClearError) {
            // Keeps the three bytes of the ERROR from being handed out as data. The bytes 0, 0, 4
            // give -4; a code of 0 would look like a closed peer and becomes SSL_ERR_BAD_MESSAGE.
            s.readRemaining = 0;
            const int code = s.readBuffer[1] << 8 | s.readBuffer[2];
            return code != 0 ? -code : SSL_ERR_BAD_MESSAGE;
        }
        if (kind == Message::Closed)
            return rc;
    }
    // A message larger than size is handed out in parts: 100 bytes read with size 60 give 60, then
    // 40 without touching the transport.
    const int n = std::min(size, static_cast<int>(s.readRemaining));
    std::memcpy(buffer, s.readCursor, static_cast<std::size_t>(n));
    s.readCursor += n;
    s.readRemaining -= n;
    return n;
}

int SSL_Write(SSLState* state, const void* data, int length)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSL_Write");
    if (length < 0 || (data == nullptr && length != 0))
        return SSL_ERR_BAD_PARAMETER;
    SSLState& s = *state;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const uint32_t total = static_cast<uint32_t>(length);
    while (s.writePending != 0 || s.writeConsumed < total) {
        // A record still pending from an interrupted call is sent as it stands. Building it again
        // would use another sequence number and advance the cipher a second time.
        if (s.writePending == 0) {
            // 20000 bytes go out as 16359 and then 3641. If the second record blocks,
            // writeConsumed keeps 16359 for the repeated call.
            const int chunk = static_cast<int>(std::min<uint32_t>(total - s.writeConsumed, SSL_V2_MAX_WRITE));
            const int rc = buildRecord(s, bytes + s.writeConsumed, chunk);
            if (rc != 0)
                return rc;
        }
        const int rc = S_Write(state, s.writeBuffer, s.writePending);
        if (rc == SSL_ERR_WOULD_BLOCK)
            return rc;
        if (rc != s.writePending) {
            traceFailure(__LINE__, "S_Write() return error");
            return SSL_ERR_IO;
        }
        // Counted from the record itself, since the call that finishes sending it need not be the
        // one that built it.
        s.writeConsumed += pendingData(s);
        s.writePending = 0;
    }
    // Cleared only when everything is sent, so that the next call starts with its own first byte.
    s.writeConsumed = 0;
    return length;
}

int CalcMAC(TRVKRYDigestAlgorithm* digest, const unsigned char* secret, unsigned int secretLength,
            uint32_t* sequence, unsigned char* out, const unsigned char* data, unsigned int length)
{
    // Big-endian: sequence number 258 becomes the bytes 0, 0, 1, 2.
    const unsigned char number[4] = {static_cast<unsigned char>(*sequence >> 24),
                                     static_cast<unsigned char>(*sequence >> 16),
                                     static_cast<unsigned char>(*sequence >> 8), static_cast<unsigned char>(*sequence)};
    const int rc = MD_Hash(digest, out, SSL_V2_MAC_LENGTH, secret, secretLength, data, length, number, 4);
    // Raised whatever the digest returned; after the largest 32-bit value it wraps to 0.
    ++*sequence;
    return rc;
}
