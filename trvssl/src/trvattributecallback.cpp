// Callback records of both handles.  Records are copied: the application
// keeps its own.  A null record counts as one whose entries are all null.
#include "trvhandles.h"
#include "trvtracescope.h"

namespace {

const char kSource[] = "trvssl/src/trvssl";

// The handle must already be known to be an environment or a connection: the second branch
// dereferences the connection without a test. trv_attribute_set_callback makes that check first.
bool configurable(void* handle)
{
    if (trv_environment_handle environment = trv_asEnvironment(handle))
        return environment->state == 0;
    return trv_asConnection(handle)->state == 0;
}

// Has the same precondition as configurable. Both handles hold the same defaults record, so one
// setter can serve either.
trv_connection_defaults& defaultsOf(void* handle)
{
    if (trv_environment_handle environment = trv_asEnvironment(handle))
        return environment->defaults;
    return trv_asConnection(handle)->defaults;
}

// Entries left null keep the callbacks in place.
int setIoCallbacks(void* handle, const trv_io_callbacks* record)
{
    if (record == nullptr)
        return TRV_OK;
    // Merged entry by entry: a record with only read filled in replaces read and leaves write,
    // getPeerId and ioctl as they were.
    trv_io_callbacks& callbacks = defaultsOf(handle).ioCallbacks;
    if (record->read != nullptr)
        callbacks.read = record->read;
    if (record->write != nullptr)
        callbacks.write = record->write;
    if (record->getPeerId != nullptr)
        callbacks.getPeerId = record->getPeerId;
    if (record->ioctl != nullptr)
        callbacks.ioctl = record->ioctl;
    return TRV_OK;
}

int setSessionCache(trv_environment_handle environment, const trv_sid_cache_callbacks* record)
{
    // All or nothing: one missing entry, or a null record, refuses the whole set and keeps the
    // callbacks installed before.
    if (record == nullptr || record->get == nullptr || record->put == nullptr || record->remove == nullptr ||
        record->free == nullptr)
        return TRV_ATTRIBUTE_INVALID_SID_CACHE;
    environment->sidCacheCallbacks = *record;
    return TRV_OK;
}

int setTokenPrompts(void* handle, const trv_token_prompt_callbacks* record)
{
    // Replaced as a whole, unlike the I/O callbacks: null entries overwrite, and a null record
    // clears them all.
    defaultsOf(handle).tokenPromptCallbacks = record != nullptr ? *record : trv_token_prompt_callbacks {};
    return TRV_OK;
}

// Environment-only callbacks: a connection is the wrong kind of handle.
int setOnEnvironment(void* handle, TRV_CALLBACK_ATTRIBUTE_ID id, const void* record)
{
    trv_environment_handle environment = trv_asEnvironment(handle);
    if (environment == nullptr)
        return TRV_INVALID_HANDLE;
    if (environment->state != 0)
        return TRV_INVALID_STATE;
    if (id == TRV_SID_CACHE_CALLBACKS)
        return setSessionCache(environment, static_cast<const trv_sid_cache_callbacks*>(record));
    // For this id the argument is the function pointer itself, not the address of a record. The
    // const_cast is there because reinterpret_cast may not drop const. Null removes the callback.
    environment->clientCertCallback = reinterpret_cast<trv_client_cert_callback>(const_cast<void*>(record));
    return TRV_OK;
}

}  // namespace

int trv_attribute_set_callback(void* handle, TRV_CALLBACK_ATTRIBUTE_ID id, const void* record)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "trv_attribute_set_callback");
    // Handled before the general checks, so a connection gets TRV_INVALID_HANDLE for these two ids
    // whatever its state.
    if (id == TRV_SID_CACHE_CALLBACKS || id == TRV_CLIENT_CERT_CALLBACK)
        return setOnEnvironment(handle, id, record);
    if (id != TRV_SOCKET_IO_CALLBACKS && id != TRV_TOKEN_PROMPT_CALLBACKS)
        return TRV_ATTRIBUTE_INVALID_ID;
    // Must precede configurable and defaultsOf, which rely on the handle being one of the two
    // kinds.
    if (trv_asEnvironment(handle) == nullptr && trv_asConnection(handle) == nullptr)
        return TRV_INVALID_HANDLE;
    if (!configurable(handle))
        return TRV_INVALID_STATE;
    if (id == TRV_SOCKET_IO_CALLBACKS)
        return setIoCallbacks(handle, static_cast<const trv_io_callbacks*>(record));
    return setTokenPrompts(handle, static_cast<const trv_token_prompt_callbacks*>(record));
}
