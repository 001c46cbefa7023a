// A legacy connection once set up: application data, a new handshake,
// the removal of a session from the cache, and the close.  Engine results
// pass unchanged.  A handshake that failed (in a reset, or one the peer
// began inside a read or write) ends the connection's use: the engine
// would otherwise send application data in the clear, or under keys shared
// with a peer that was never authenticated.
#include "sslcmserror.h"
#include "sslengine.h"
#include "sslrenegotiate.h"
#include "sslsessionidtext.h"
#include "trvbase.h"
#include "trvtracescope.h"
#include "vslcell.h"

#include <cstring>

namespace {

const char kSource[] = "trvssl/src/vsl";
const int kApplicationData = 23;
const int kDeleteSessionId = 1;
const int kNothingAttempted = -1;

bool holdsState(vsl_soc_handle handle)
{
    return handle != nullptr && handle->state != nullptr;
}

int usable(vsl_soc_handle handle)
{
    return handle->failed != 0 ? int(SSL_ERR_INVALID_STATE) : 0;
}

// Would-block leaves the handshake where it is, for the next call.
int settled(vsl_soc_handle handle, SSLEngine& engine, int result)
{
    if (result < 0 && result != SSL_ERR_WOULD_BLOCK && !engine.facts(handle->state).handshakeComplete)
        handle->failed = 1;
    return result;
}

// SSL 2.0 has its own record layer.
template <class Move>
int transfer(vsl_soc_handle handle, const char* buffer, int size, Move move)
{
    if (!holdsState(handle))
        return VSL_ERR_BAD_HANDLE;
    if (size <= 0 || buffer == nullptr)
        return VSL_ERR_BAD_LENGTH;
    if (int refused = usable(handle))
        return refused;
    SSLEngine& engine = ssl_engine();
    SSLState* state = handle->state;
    return settled(handle, engine, move(engine, state, engine.facts(state).versionMajor == 2));
}

}  // namespace

int vsl_secure_soc_read(vsl_soc_handle handle, char* buffer, int size)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "vsl_secure_soc_read");
    return transfer(handle, buffer, size, [&](SSLEngine& engine, SSLState* state, bool v2) {
        return v2 ? engine.SSL_Read(state, buffer, size) : engine.SSL_Receive(state, buffer, size);
    });
}

int vsl_secure_soc_write(vsl_soc_handle handle, const char* data, int size)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "vsl_secure_soc_write");
    return transfer(handle, data, size, [&](SSLEngine& engine, SSLState* state, bool v2) {
        return v2 ? engine.SSL_Write(state, data, size) : engine.SSLV3_Write(state, data, size, kApplicationData);
    });
}

int vsl_secure_soc_reset(vsl_soc_handle handle)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "vsl_secure_soc_reset");
    if (!holdsState(handle))
        return VSL_ERR_BAD_HANDLE;
    if (int refused = usable(handle))
        return refused;
    SSLEngine& engine = ssl_engine();
    SSLState* state = handle->state;
    const SSLStateFacts facts = engine.facts(state);
    if (facts.versionMajor == 2)
        return SSL_ERR_NOT_SSLV3;
    return settled(handle, engine, ssl_renegotiate(engine, state, facts.isServer));
}

int vsl_secure_soc_misc(vsl_soc_handle handle, int id, const char* text)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "vsl_secure_soc_misc");
    if (!holdsState(handle))
        return VSL_ERR_BAD_HANDLE;
    if (id != kDeleteSessionId)
        return kNothingAttempted;
    return cms_runCaught([&] { return ssl_deleteSessionOfText(ssl_engine(), handle->state, text); });
}

void vsl_secure_soc_close(vsl_soc_handle handle)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "vsl_secure_soc_close");
    if (handle == nullptr)
        return;
    if (handle->state != nullptr) {
        ssl_engine().SSLV3_SendCloseNotify(handle->state);
        ssl_engine().SSLV3_Destroy(handle->state, 1);
    }
    std::memset(handle, 0, sizeof *handle);
    trv_free(handle, nullptr);
}
