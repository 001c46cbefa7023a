// The end of a handshake (change cipher spec, Finished) and the alerts.
#include "sslv3.h"

#include "sslerr.h"
#include "sslgrowbuffer.h"
#include "sslsessionstore.h"
#include "sslsidcachecalls.h"
#include "sslstate.h"
#include "ssltrace.h"
#include "sslv31.h"
#include "sslv3io.h"
#include "sslv3renegotiation.h"
#include "sslv3table.h"
#include "trvtracescope.h"

#include <openssl/crypto.h>

namespace {

// Finishes a handshake and carries its alerts. SendChangeCipherSpec moves the write side to new
// keys and either writes the Finished at once or, when the peer speaks first, leaves it to
// RcvV3Finished, which checks the peer's message and answers it. RcvChangeCipherSpec does the same
// switch for the read side. Finished messages that a later one must cover go into hsMessages
// through SaveV3Msg. Failed checks leave through SSL_Refuse, whose fatal alert also drops the
// session from the cache.
const char kSource[] = "trvssl/src/sslv3";

// Without a store this is false, so speaksFirst then decides as for a resumed session.
bool newSession(const SSLState& s)
{
    return s.sessionStore != nullptr && s.sessionStore->newSession != 0;
}

// The client of a new session and the server of a resumed one send their
// Finished first.
bool speaksFirst(const SSLState& s)
{
    // New session: the client gives true == true and the server false == true, so the client is
    // first. Resumed: the client gives true == false and the server false == false, so the server
    // is first.
    return (s.isServer == 0) == newSession(s);
}

// A session that ended in a fatal alert is not resumed (RFC 2246 7.2): a
// client keeps its sessions by the server's address, a server by ID.
void forgetSession(SSLState& s)
{
    if (s.isServer == 0) {
        sidCacheDeleteEntry(s.sessionStore, 30);
        return;
    }
    unsigned int length = 0;
    const unsigned char* id = GetSessionID(s.sessionStore, &length);
    // A server's entry is keyed by session ID, so without one there is nothing to look up.
    if (id != nullptr)
        sidCacheDeleteEntry(s.sessionStore, id, length, 30);
}

void traceDescription(unsigned char description)
{
    const char* text = nullptr;
    switch (description) {
    case SSL_AD_BAD_CERTIFICATE:
        text = "Alert : SSL_Bad_Certificate";
        break;
    case SSL_AD_BAD_RECORD_MAC:
        text = "Alert : SSL_Bad_Record_Mac";
        break;
    case SSL_AD_UNEXPECTED_MESSAGE:
        text = "Alert : SSL_Unexpected_Message";
        break;
    case SSL_AD_HANDSHAKE_FAILURE:
        text = "Alert : SSL_Handshake_Failure";
        break;
    default:
        return;
    }
    ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "%s", text);
}

}  // namespace

// The order is fixed: the record is written under the old keys, and only then do the write count
// and keys change. Whatever this side writes next, its Finished first, is protected by the new
// ones.
int SendChangeCipherSpec(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SendChangeCipherSpec");
    SSLState& s = *state;
    static const char body[1] = {1};
    int rc = SSLV3_Write(state, body, 1, SSL_CT_CHANGE_CIPHER_SPEC);
    if (rc <= 0)
        return rc;
    // The sequence number is part of each record's MAC and starts at zero under new keys; a count
    // carried over would make the peer's check fail.
    s.writeSeqLow = 0;
    s.writeSeqHigh = 0;
    rc = MakeWriteKeys(state, &s.pendingSpec);
    if (rc == 0)
        rc = UpdateWriteKey(state);
    if (rc != 0)
        return rc;
    if (speaksFirst(s))
        return WriteV3Finished(state, 1);
    // The peer's Finished has to come first; RcvV3Finished writes ours, and WriteV3Finished clears
    // this mark.
    s.finishedToFollow = 1;
    return 0;
}

int RcvChangeCipherSpec(SSLState* state, const SSLMessage& message)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "RcvChangeCipherSpec");
    SSLState& s = *state;
    if (message.body[0] != 1)
        return SSL_Refuse(state, SSL_AD_HANDSHAKE_FAILURE, SSL_ERR_BAD_MESSAGE);
    // From here the next record, the peer's Finished, is opened with the new read keys and counted
    // from zero.
    const int rc = UpdateReadKey(state);
    s.readSeqLow = 0;
    s.readSeqHigh = 0;
    return rc;
}

// A nonzero save adds the message to hsMessages. The first Finished needs that because the second
// one covers it; the second is written with 0, as no later message of this handshake covers it.
int WriteV3Finished(SSLState* state, int save)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "WriteV3Finished");
    SSLState& s = *state;
    // A bad premaster secret is only reported here, with the same alert description as a record
    // whose MAC fails.
    if (s.premasterBad != 0) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Premaster Secret is not as expected");
        return SSL_Refuse(state, SSL_AD_BAD_RECORD_MAC, SSL_ERR_BAD_PEER);
    }
    s.finishedToFollow = 0;
    // 36 bytes hold the longest verify data: an MD5 and a SHA-1 hash (16 + 20) in SSL 3.0, against
    // 12 bytes in TLS 1.0.
    unsigned char message[SSL_HANDSHAKE_HEADER + 36] = {SSL_HT_FINISHED, 0, 0, 0};
    int length = 0;
    int rc = MakeFinishMessage(state, s.isServer, message + SSL_HANDSHAKE_HEADER, &length);
    if (rc != 0)
        return rc;
    // The length field has three bytes, but at most 36 fits in the last one, so the first two stay
    // zero.
    message[3] = static_cast<unsigned char>(length);
    SSL_KeepVerifyData(state, s.isServer, message + SSL_HANDSHAKE_HEADER, length);
    rc = WriteHskMsg(state, message, SSL_HANDSHAKE_HEADER + length);
    if (rc < 0)
        return rc;
    s.lastSent = SSL_HT_FINISHED;
    return save != 0 && SaveV3Msg(state, message, SSL_HANDSHAKE_HEADER + length) < 0 ? SSL_ERR_NO_MEMORY : 0;
}

int RcvV3Finished(SSLState* state, const SSLMessage& message)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "RcvV3Finished");
    SSLState& s = *state;
    unsigned char expected[36];
    int length = 0;
    // The role is inverted to compute what the peer should have sent: a server expects the
    // client's Finished. This must run before the message is saved, since a Finished does not
    // cover itself.
    int rc = MakeFinishMessage(state, s.isServer == 0, expected, &length);
    if (rc != 0)
        return rc;
    // The length test comes first and keeps the comparison inside both buffers. CRYPTO_memcmp
    // takes the same time wherever the bytes differ.
    if (static_cast<int>(message.length) != length ||
        CRYPTO_memcmp(expected, message.body, static_cast<size_t>(length)) != 0) {
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Finish is not as expected");
        return SSL_Refuse(state, SSL_AD_HANDSHAKE_FAILURE, SSL_ERR_BAD_PEER);
    }
    s.lastReceived = SSL_HT_FINISHED;
    SSL_KeepVerifyData(state, s.isServer == 0, expected, length);
    // This side answers second, so the peer's Finished must be in hsMessages before our own is
    // computed over it.
    if (!speaksFirst(s)) {
        if (SaveV3Msg(state, message.whole, static_cast<int>(message.wholeLength)) < 0)
            return SSL_ERR_NO_MEMORY;
        rc = WriteV3Finished(state, 0);
        if (rc != 0)
            return rc;
    }
    // Reached only once the peer's Finished has verified and any answer was written, so a failed
    // handshake stores no session here.
    if (s.isServer != 0)
        sidCacheStoreServer(s.sessionStore);
    else
        sidCacheStoreServer(s.sessionStore, nullptr, 0);
    // Data a server kept while it waited for a renegotiation stays for the
    // next read.
    if (s.isServer == 0)
        s.readRemaining = 0;
    return 0;
}

int SaveV3Msg(SSLState* state, const void* message, int length)
{
    SSLState& s = *state;
    if (!SSL_AppendBuffer(s.hsMessages, s.hsMessagesSize, s.hsMessagesLength,
                          static_cast<const unsigned char*>(message), length))
        return SSL_ERR_NO_MEMORY;
    return length;
}

int SendAlert(SSLState* state, unsigned char level, unsigned char description)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SendAlert");
    const char body[2] = {static_cast<char>(level), static_cast<char>(description)};
    // The session is dropped before the write, so it is gone even if the alert cannot be sent.
    // Warnings, close_notify among them, leave it resumable.
    if (level == SSL_ALERT_FATAL)
        forgetSession(*state);
    return SSLV3_Write(state, body, 2, SSL_CT_ALERT);
}

// RFC 2246 7.2.1: each side sends close_notify before it closes its write
// side, and a peer may keep a session only for a connection that ended so.
// Closing never waits for the peer's answer.
void SSLV3_SendCloseNotify(SSLState* state)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSLV3_SendCloseNotify");
    SSLState& s = *state;
    // Nothing is sent before the handshake is complete or after a failure. Since failure is set
    // below, a second call also ends here.
    if (s.versionMajor != 3 || s.hsState != SSL_HS_ESTABLISHED || s.failure != 0)
        return;
    if (SendAlert(state, SSL_ALERT_WARNING, SSL_AD_CLOSE_NOTIFY) >= 0)
        SSLV3_Flush(state);
    s.failure = SSL_ERR_SOCKET_CLOSED;
}

// The result of sending is ignored, so the caller gets the reason for the refusal and not a write
// error that followed from it.
int SSL_Refuse(SSLState* state, unsigned char description, int code)
{
    SendAlert(state, SSL_ALERT_FATAL, description);
    return code;
}

int ProcessAlertMsg(SSLState* state, const SSLMessage& message)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "ProcessAlertMsg");
    ssl_trace(kSource, __LINE__, TRVTRACE_MESSAGE, "Received alert.");
    if (message.length != 2)
        return SSL_Refuse(state, SSL_AD_UNEXPECTED_MESSAGE, SSL_ERR_BAD_MESSAGE);
    const unsigned char level = message.body[0];
    const unsigned char description = message.body[1];
    // Tested before the level, so a close_notify of any level ends the connection without
    // forgetting the session.
    if (description == SSL_AD_CLOSE_NOTIFY) {
        SendAlert(state, SSL_ALERT_WARNING, SSL_AD_CLOSE_NOTIFY);
        return SSL_ERR_SOCKET_CLOSED;
    }
    if (level == SSL_ALERT_WARNING) {
        ssl_trace(kSource, __LINE__, TRVTRACE_MESSAGE, "Alert_Warning message received");
        return SSL_OfferWarning(state, message);
    }
    // Any level other than warning ends the connection and drops the session; only the trace line
    // depends on it being fatal.
    if (level == SSL_ALERT_FATAL)
        ssl_trace(kSource, __LINE__, TRVTRACE_EXCEPTION, "Received Alertlevel_Fatal.");
    traceDescription(description);
    forgetSession(*state);
    return SSL_ERR_SOCKET_CLOSED;
}
