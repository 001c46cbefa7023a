// Certificate data, string lists and password checks of both handles:
// answers of the key context and of the connection's session.
#include "sslengine.h"
#include "trvhandles.h"
#include "trvreturncodes.h"
#include "trvtracescope.h"

namespace {

const char kSource[] = "trvssl/src/trvssl";

// The initialised context a handle answers from, with its key label and,
// for a connection, the connection itself; the answer's outputs start
// empty.
struct Asked {
    TRVContext* context = nullptr;
    const char* label = nullptr;
    // Null when an environment was asked; the functions below use that to tell the two kinds of
    // handle apart.
    trv_secure_soc_handle connection = nullptr;
};

// Callers treat any non-zero result as a refusal and return it unchanged, so this relies on TRV_OK
// being 0.
int ask(void* handle, Asked& asked, trv_cert_data_element** elements, int* count)
{
    // Emptied before any check, so every refusal, and every later return that writes nothing,
    // leaves null and 0.
    trv_put(elements, static_cast<trv_cert_data_element*>(nullptr));
    trv_put(count, 0);
    if (trv_environment_handle environment = trv_asEnvironment(handle)) {
        if (environment->state != 1)
            return TRV_INVALID_STATE;
        asked.context = environment->context;
        asked.label = environment->defaults.keyLabel;
        return TRV_OK;
    }
    trv_secure_soc_handle connection = trv_asConnection(handle);
    if (connection == nullptr)
        return TRV_INVALID_HANDLE;
    if (connection->state != 1)
        return TRV_INVALID_STATE;
    // The key context is shared by the environment's connections, but the label is the
    // connection's own and may differ from the environment's.
    asked.context = connection->environment->context;
    asked.label = connection->defaults.keyLabel;
    asked.connection = connection;
    return TRV_OK;
}

int byLabel(const Asked& asked, const char* label, trv_cert_data_element** elements, int* count)
{
    trv_cert_data_element* found = nullptr;
    unsigned n = 0;
    // The connection passed along is null when an environment was asked. The engine reports in its
    // own codes, so the result is translated before it is returned.
    const int code = ssl_engine().cms_getCertByLabel(asked.context, label, &found, &n, asked.connection);
    trv_put(elements, found);
    trv_put(count, static_cast<int>(n));
    return old2newerr(code);
}

// Built once per connection, on the first request.
int peerCertificate(trv_secure_soc_handle connection, trv_cert_data_element** elements, int* count)
{
    SSLEngine& engine = ssl_engine();
    int code = 0;
    // Without a session nothing is built, and the call answers null and 0 with code 0, not an
    // error.
    if (connection->peerCertData == nullptr && connection->sslState != nullptr) {
        int length = 0;
        const unsigned char* der = engine.GetPeerCert(connection->sslState, &length);
        trv_cert_data_element* built = nullptr;
        unsigned n = 0;
        // A peer that sent no certificate leaves code at 0 and built null. As peerCertData is then
        // still null, the next request asks the engine again.
        if (der != nullptr && length > 0)
            code = engine.cms_getNewCertData(der, static_cast<unsigned>(length), &built, &n);
        // Stored only on success, so a failed build leaves the fields as they were and a later
        // call can try again.
        if (code == 0) {
            connection->peerCertData = built;
            connection->peerCertDataCount = static_cast<int>(n);
        }
    }
    // The connection keeps the pointer it gives out, and later calls return the same array.
    trv_put(elements, connection->peerCertData);
    trv_put(count, connection->peerCertDataCount);
    return old2newerr(code);
}

// A connection shows its own certificate once it has sent its chain.
int ownCertificate(const Asked& asked, trv_cert_data_element** elements, int* count)
{
    // Succeeds with the empty outputs that ask has already written. An environment has no chain to
    // send and goes straight to the lookup.
    if (asked.connection != nullptr && asked.connection->ownChainLengthSent == 0)
        return TRV_OK;
    return byLabel(asked, asked.label, elements, count);
}

}  // namespace

int trv_attribute_get_cert_info(void* handle, TRV_CERT_INFO_ATTRIBUTE_ID id, trv_cert_data_element** elements,
                                int* count)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "trv_attribute_get_cert_info");
    Asked asked;
    // Handle and state are judged before the id, so an unknown id on a handle that is not ready
    // reports the handle or state error.
    if (int refused = ask(handle, asked, elements, count))
        return refused;
    if (id == TRV_PEER_CERT_INFO) {
        // Only a connection has a peer, so an environment is the wrong kind of handle for this id.
        if (asked.connection == nullptr)
            return TRV_INVALID_HANDLE;
        return peerCertificate(asked.connection, elements, count);
    }
    if (id == TRV_OWN_CERT_INFO)
        return ownCertificate(asked, elements, count);
    return TRV_ATTRIBUTE_INVALID_ID;
}

int trv_attribute_get_data(void* handle, TRV_DATA_ATTRIBUTE_ID id, trv_string_list** list)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "trv_attribute_get_data");
    trv_put(list, static_cast<trv_string_list*>(nullptr));
    // Here the id is judged before the handle, the reverse of trv_attribute_get_cert_info.
    if (id != TRV_SUPPORTED_KEYS_LIST && id != TRV_SERVER_ISSUERS_LIST)
        return TRV_ATTRIBUTE_INVALID_ID;
    trv_secure_soc_handle connection = trv_asConnection(handle);
    if (connection == nullptr)
        return TRV_INVALID_HANDLE;
    // There is no state check: the list is handed out as the connection holds it at that moment,
    // without a copy.
    trv_put(list, id == TRV_SUPPORTED_KEYS_LIST ? connection->supportedKeysList : connection->serverIssuersList);
    return TRV_OK;
}

int trv_get_cert_by_label(void* handle, const char* label, trv_cert_data_element** elements, int* count)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "trv_get_cert_by_label");
    Asked asked;
    if (int refused = ask(handle, asked, elements, count))
        return refused;
    // Looks up the caller's label, not the one configured on the handle; ask serves here for the
    // context and the state check.
    return byLabel(asked, label, elements, count);
}

// A connection checks against its environment's key context, whatever
// state the connection is in.
int trv_validate_password(void* handle, const char* label, const char* password)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "trv_validate_password");
    trv_environment_handle environment = trv_asEnvironment(handle);
    // trv_asEnvironment gives null for a connection, so this is where a connection's environment
    // is filled in. If neither conversion succeeds, the null is caught below.
    if (trv_secure_soc_handle connection = trv_asConnection(handle))
        environment = connection->environment;
    if (environment == nullptr)
        return TRV_INVALID_HANDLE;
    if (environment->state != 1 || environment->context == nullptr)
        return TRV_INVALID_STATE;
    return old2newerr(ssl_engine().cms_validatePassword(environment->context, label, password));
}
