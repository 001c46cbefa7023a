// The user-context side of the legacy interface: an application's own
// socket functions, its own session cache, and the names of a peer's
// certificate.
#include "asn_buffer.h"
#include "sslcmserror.h"
#include "sslengine.h"
#include "trvbase.h"
#include "trvtracescope.h"
#include "vslcell.h"
#include "vslcontext.h"

#include <cstring>

namespace {

const char kSource[] = "trvssl/src/zuvo";
const int kRefused = -1;
const int kOwnSessionCache = 100;
const int kApplicationSessionCache = 101;

// The member pointer picks the field, so one body serves the three setters. A null function is
// stored like any other and takes back an earlier one.
template <class Function>
int setFunction(zuvo_user_context* user, Function zuvo_user_context::*field, Function function)
{
    if (user == nullptr)
        return SSL_ERR_BAD_PARAMETER;
    user->*field = function;
    return 0;
}

// A set with even one of the four callbacks missing is turned down whole.
bool complete(const trv_sid_cache_callbacks* callbacks)
{
    return callbacks != nullptr && callbacks->get != nullptr && callbacks->put != nullptr
           && callbacks->remove != nullptr && callbacks->free != nullptr;
}

// The peer certificate of a connection, or null.
const unsigned char* peerCertificate(vsl_soc_handle handle, int& length)
{
    // Zeroed first, so a length the engine leaves untouched reads as no certificate. The caller
    // has already checked that the handle holds a state.
    length = 0;
    const unsigned char* certificate = ssl_engine().GetPeerCert(handle->state, &length);
    return length > 0 ? certificate : nullptr;
}

}  // namespace

zuvo_user_context* zuvo_get_user_context()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "zuvo_get_user_context");
    // The zero fill leaves every function null. A set-up given this context does not fall back on
    // the functions in its own record, so read and write must both be set before
    // zuvo_secure_soc_init, which otherwise reports the missing one in the status.
    return static_cast<zuvo_user_context*>(trv_calloc(1, sizeof(zuvo_user_context), nullptr));
}

int zuvo_destroy_user_context(zuvo_user_context* user)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "zuvo_destroy_user_context");
    if (user == nullptr)
        return SSL_ERR_BAD_PARAMETER;
    trv_free(user, nullptr);
    return 0;
}

// This one is optional: without it the set-up uses 0 as the peer's address instead of asking the
// default lookup.
int zuvo_set_session_getpeerid_cb(zuvo_user_context* user, uint32_t (*getPeerId)(int socket))
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "zuvo_set_session_getpeerid_cb");
    return setFunction(user, &zuvo_user_context::getPeerId, getPeerId);
}

int zuvo_set_session_skread_cb(zuvo_user_context* user, vsl_io_function read)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "zuvo_set_session_skread_cb");
    return setFunction(user, &zuvo_user_context::read, read);
}

int zuvo_set_session_skwrite_cb(zuvo_user_context* user, vsl_io_function write)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "zuvo_set_session_skwrite_cb");
    return setFunction(user, &zuvo_user_context::write, write);
}

// The choice is made on the context that all legacy connections share, not on a single handle or
// user context, and is refused while that context does not exist.
int zuvo_user_set(int id, const trv_sid_cache_callbacks* callbacks)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "zuvo_user_set");
    TRVContext* context = vsl_context();
    if (context == nullptr)
        return kRefused;
    SSLEngine& engine = ssl_engine();
    // The callbacks argument is not looked at for this id, so null will do.
    if (id == kOwnSessionCache)
        return engine.sidCacheUserSet(context, nullptr, 0);
    if (id != kApplicationSessionCache || !complete(callbacks))
        return kRefused;
    return engine.sidCacheUserSet(context, callbacks, kApplicationSessionCache);
}

int zuvo_get_cert_dn_data(vsl_soc_handle handle, zuvo_cert_dn_data* record)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "zuvo_get_cert_dn_data");
    if (handle == nullptr || handle->state == nullptr || record == nullptr)
        return kRefused;
    int length = 0;
    const unsigned char* certificate = peerCertificate(handle, length);
    // Up to here the record has not been touched, so a refusal leaves it as the application passed
    // it.
    if (certificate == nullptr)
        return kRefused;
    const r_buffer_t der(certificate, static_cast<unsigned long>(length));
    return cms_runCaught([&] { return ssl_engine().cms_getCertDNData(record, der); });
}

// A record is freed whatever became of the peer certificate since it was
// filled.
int zuvo_free_cert_dn_data(vsl_soc_handle handle, zuvo_cert_dn_data* record)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "zuvo_free_cert_dn_data");
    if (handle == nullptr || handle->state == nullptr || record == nullptr)
        return kRefused;
    // The handle is checked but plays no part in the freeing. It must still be open, though, so
    // records are freed before vsl_secure_soc_close, which releases the handle itself.
    return ssl_engine().cms_freeCertDNData(record);
}
