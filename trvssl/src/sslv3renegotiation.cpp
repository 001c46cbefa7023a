/*
 * Ties a renegotiation to the handshake before it by means of the stored Finished verify data.
 * SSL_KeepVerifyData stores each side's half, SSL_RenegotiationExtension writes the halves into a
 * hello, and SSL_ReadHelloExtensions takes the peer's field out of one for the two check functions
 * to compare. The stored length doubles as the mark of a first handshake already done. The initial
 * hello decides secureRenegotiation, and later handshakes are judged by it.
 */
#include "sslv3renegotiation.h"

#include "sslerr.h"
#include "sslmessagereader.h"
#include "sslstate.h"
#include "ssltrace.h"
#include "sslv3.h"

#include <openssl/crypto.h>

#include <cstring>

namespace {

const char kSource[] = "trvssl/src/sslv3renegotiation";

void put16(std::vector<unsigned char>& out, size_t value)
{
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

int refuse(SSLState* state, const char* why)
{
    ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "renegotiation_info: %s", why);
    return SSL_Refuse(state, SSL_AD_HANDSHAKE_FAILURE, SSL_ERR_BAD_PEER);
}

bool matches(const SSLHelloExtensions& ext, const unsigned char* expected, uint32_t length)
{
    // The lengths must agree before the bytes are looked at, so CRYPTO_memcmp reads no further
    // than the received field.
    return ext.infoLength == length && (length == 0 || CRYPTO_memcmp(ext.info, expected, length) == 0);
}

}  // namespace

// v3Suites drops the leading 0 of a 3-byte entry, so a client hello in SSL 2.0 form is also
// searched for the 2-byte value.
const unsigned char SSL_RENEGOTIATION_SCSV[2] = {0x00, 0xFF};
const unsigned char SSL_RENEGOTIATION_SCSV_V2[3] = {0x00, 0x00, 0xFF};

void SSL_KeepVerifyData(SSLState* state, int senderIsServer, const unsigned char* data, int length)
{
    // TLS 1.0 verify data has 12 bytes, that of SSL 3.0 has 36. Other code relies on this bound:
    // two halves must fit the 72-byte buffer in SSL_CheckServerSignals and the one-byte length in
    // the extension. A length outside it leaves the stored data as it was.
    if (length <= 0 || length > 36)
        return;
    std::memcpy(senderIsServer != 0 ? state->serverVerifyData : state->clientVerifyData, data,
                static_cast<size_t>(length));
    // Both halves are the same length: the version does not change.
    state->verifyDataLength = static_cast<unsigned char>(length);
}

bool SSL_Renegotiating(const SSLState& state)
{
    return state.verifyDataLength != 0;
}

std::vector<unsigned char> SSL_RenegotiationExtension(const SSLState& state, bool serverSide)
{
    const size_t half = SSL_Renegotiating(state) ? state.verifyDataLength : 0;
    const size_t info = serverSide ? 2 * half : half;
    std::vector<unsigned char> block;
    // The three lengths nest. A TLS server that renegotiates has info 24, so they are 29, 25 and
    // 24; in an initial hello info is 0 and the block is 00 05 FF 01 00 01 00.
    put16(block, 4 + 1 + info);
    put16(block, SSL_EXT_RENEGOTIATION_INFO);
    put16(block, 1 + info);
    block.push_back(static_cast<unsigned char>(info));
    block.insert(block.end(), state.clientVerifyData, state.clientVerifyData + half);
    if (serverSide)
        block.insert(block.end(), state.serverVerifyData, state.serverVerifyData + half);
    return block;
}

// On success out.info points into block, which must outlive out. The caller passes a fresh out,
// since a renegotiationInfo already set counts as a duplicate.
bool SSL_ReadHelloExtensions(const unsigned char* block, uint32_t length, SSLHelloExtensions& out)
{
    SSLMessageReader outer(block, length);
    const unsigned char* all = nullptr;
    uint32_t allLength = 0;
    if (!outer.vector(2, all, allLength) || !outer.atEnd())
        return false;
    SSLMessageReader r(all, allLength);
    while (!r.atEnd()) {
        uint32_t type = 0;
        const unsigned char* data = nullptr;
        uint32_t dataLength = 0;
        if (!r.number(2, type) || !r.vector(2, data, dataLength))
            return false;
        // Unknown extensions are skipped, but their lengths must still parse.
        if (type != SSL_EXT_RENEGOTIATION_INFO) {
            out.others = true;
            continue;
        }
        SSLMessageReader inner(data, dataLength);
        // Once only, and its one field fills it.
        if (out.renegotiationInfo || !inner.vector(1, out.info, out.infoLength) || !inner.atEnd())
            return false;
        out.renegotiationInfo = true;
    }
    return true;
}

int SSL_CheckClientSignals(SSLState* state, bool scsv, const SSLHelloExtensions& ext)
{
    SSLState& s = *state;
    if (!SSL_Renegotiating(s)) {
        if (ext.renegotiationInfo && ext.infoLength != 0)
            return refuse(state, "verify data in an initial hello");
        // Either signal is enough. The renegotiation branches below only read this flag.
        s.secureRenegotiation = scsv || ext.renegotiationInfo ? 1 : 0;
        return 0;
    }
    // Returning 0 here does not accept the renegotiation: legacyRenegotiation goes on to
    // SSL_RefuseRenegotiation.
    if (s.secureRenegotiation == 0)
        return scsv || ext.renegotiationInfo ? refuse(state, "signal in a legacy connection's renegotiation") : 0;
    // The SCSV stands for an empty field, which fits an initial hello only; a renegotiation has to
    // carry the client's verify data.
    if (scsv)
        return refuse(state, "SCSV in a renegotiation");
    if (!ext.renegotiationInfo || !matches(ext, s.clientVerifyData, s.verifyDataLength))
        return refuse(state, "wrong client verify data");
    return 0;
}

int SSL_CheckServerSignals(SSLState* state, const SSLHelloExtensions& ext)
{
    SSLState& s = *state;
    if (!SSL_Renegotiating(s)) {
        if (ext.renegotiationInfo && ext.infoLength != 0)
            return refuse(state, "verify data in an initial ServerHello");
        // A server can answer only with the extension, so there is no SCSV to weigh here.
        s.secureRenegotiation = ext.renegotiationInfo ? 1 : 0;
        return 0;
    }
    if (s.secureRenegotiation == 0)
        return ext.renegotiationInfo ? refuse(state, "answer in a legacy connection's renegotiation") : 0;
    unsigned char both[72];
    const uint32_t half = s.verifyDataLength;
    // The client's half comes first, the order in which SSL_RenegotiationExtension writes them.
    // With 12-byte halves the server's field must be exactly these 24 bytes.
    std::memcpy(both, s.clientVerifyData, half);
    std::memcpy(both + half, s.serverVerifyData, half);
    if (!ext.renegotiationInfo || !matches(ext, both, 2 * half))
        return refuse(state, "wrong verify data");
    return 0;
}

int SSL_RefuseRenegotiation(SSLState* state)
{
    ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "renegotiation refused: the peer did not signal RFC 5746");
    if (state->versionMinor == 0)
        return SSL_Refuse(state, SSL_AD_HANDSHAKE_FAILURE, SSL_ERR_BAD_PEER);
    // A 0 tells the caller that the hello is dealt with, not that a handshake has begun; only a
    // failure to send the warning becomes an error.
    return SendAlert(state, SSL_ALERT_WARNING, SSL_AD_NO_RENEGOTIATION) < 0 ? SSL_ERR_IO : 0;
}
