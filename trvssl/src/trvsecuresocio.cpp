// Application data on an established connection, renegotiation and the
// removal of its session from the cache.  A connection whose handshake
// failed answers TRV_INVALID_STATE here without reaching the engine: it
// must not send data in the clear, or under keys shared with a peer that
// was never authenticated.
#include "sslengine.h"
#include "sslerr.h"
#include "sslrenegotiate.h"
#include "sslsessionidtext.h"
#include "trvhandles.h"
#include "trvreturncodes.h"
#include "trvsession.h"
#include "trvtracescope.h"

namespace {

const char kSource[] = "trvssl/src/trvssl";
const int kApplicationData = 23;
const uint32_t kSSLv2 = 1;

// The connection, when it is one that has completed its handshake.
int established(void* handle, trv_secure_soc_handle& connection)
{
    connection = trv_asConnection(handle);
    if (connection == nullptr)
        return TRV_INVALID_HANDLE;
    if (connection->state != 1 || connection->sslState == nullptr)
        return TRV_INVALID_STATE;
    return TRV_OK;
}

int transferChecks(void* handle, trv_secure_soc_handle& connection, const char* buffer, int size, int* count)
{
    if (trv_asConnection(handle) == nullptr)
        return TRV_INVALID_HANDLE;
    if (size <= 0 || buffer == nullptr || count == nullptr)
        return TRV_INVALID_BUFFER_SIZE;
    return established(handle, connection);
}

// A failure that leaves a handshake unfinished (the peer began one inside
// the transfer) ends the connection's use; would-block does not.
int transferred(trv_secure_soc_handle connection, SSLEngine& engine, int result, int* count)
{
    if (result > 0) {
        *count = result;
        return TRV_OK;
    }
    *count = 0;
    if (result == SSL_ERR_WOULD_BLOCK)
        return TRV_WOULD_BLOCK;
    if (!engine.facts(connection->sslState).handshakeComplete)
        connection->state = TRV_CONNECTION_FAILED;
    return TRV_ERROR_IO;
}

// SSL 2.0 has its own record layer.
template <class Move>
int transfer(trv_secure_soc_handle handle, const char* buffer, int size, int* count, Move move)
{
    trv_secure_soc_handle connection = nullptr;
    if (int refused = transferChecks(handle, connection, buffer, size, count))
        return refused;
    SSLEngine& engine = ssl_engine();
    SSLState* state = connection->sslState;
    const int result = move(engine, state, engine.facts(state).versionMajor == 2);
    return transferred(connection, engine, result, count);
}

int renegotiate(trv_secure_soc_handle connection, SSLEngine& engine)
{
    SSLState* state = connection->sslState;
    const SSLStateFacts facts = engine.facts(state);
    if ((facts.enabledProtocols & kSSLv2) != 0)
        return TRV_ERROR_NOT_SSLV3;
    const int code = ssl_renegotiate(engine, state, facts.isServer);
    if (code != 0) {
        connection->state = TRV_CONNECTION_FAILED;
        return old2newerr(code);
    }
    trv_recordSession(connection);
    return TRV_OK;
}

int deleteSessionId(trv_secure_soc_handle connection, SSLEngine& engine)
{
    ssl_deleteSessionOfText(engine, connection->sslState, connection->sessionIdBase64);
    return TRV_OK;
}

}  // namespace

int trv_secure_soc_read(trv_secure_soc_handle handle, char* buffer, int size, int* bytesRead)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "trv_secure_soc_read");
    return transfer(handle, buffer, size, bytesRead, [&](SSLEngine& engine, SSLState* state, bool v2) {
        return v2 ? engine.SSL_Read(state, buffer, size) : engine.SSL_Receive(state, buffer, size);
    });
}

int trv_secure_soc_write(trv_secure_soc_handle handle, char* data, int size, int* bytesWritten)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "trv_secure_soc_write");
    return transfer(handle, data, size, bytesWritten, [&](SSLEngine& engine, SSLState* state, bool v2) {
        return v2 ? engine.SSL_Write(state, data, size) : engine.SSLV3_Write(state, data, size, kApplicationData);
    });
}

int trv_secure_soc_misc(trv_secure_soc_handle handle, TRV_MISC_ID id)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "trv_secure_soc_misc");
    trv_secure_soc_handle connection = nullptr;
    if (int refused = established(handle, connection))
        return refused;
    SSLEngine& engine = ssl_engine();
    switch (id) {
    case TRV_MISC_RENEGOTIATE:
        return renegotiate(connection, engine);
    case TRV_MISC_DELETE_SESSION_ID:
        return deleteSessionId(connection, engine);
    default:
        return TRV_MISC_INVALID_ID;
    }
}
