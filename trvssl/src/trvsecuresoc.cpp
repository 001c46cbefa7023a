// Connections: open (a copy of the environment's connection defaults),
// init (the handshake) and close.
#include "sslengine.h"
#include "sslextra.h"
#include "ssltokenkeys.h"
#include "trvhandles.h"
#include "trvreturncodes.h"
#include "trvsession.h"
#include "trvtracescope.h"

#include <cstring>

namespace {

// Runs a connection from its own copy of the environment's defaults through one handshake to its
// release. Init creates the engine state, gives it the environment's context, cipher lists, peer
// and key label, and then performs the handshake, with a second one where step-up applies. The
// connection's state field is 0 after open, 1 from the start of init and TRV_CONNECTION_FAILED
// after an error. The engine state is stored in the connection as soon as it exists, so a failed
// init cleans up nothing itself and leaves that to close.
const char kSource[] = "trvssl/src/trvssl";
const int kBeforeHandshake = 900;
const int kAfterHandshake = 901;
const uint32_t kSSLv2 = 1;
const uint32_t kSSLv3AndTLS = 6;
const int kV3SessionType = 30;

// An empty cipher-spec string leaves its protocol family out.
int enabledProtocols(const trv_connection_defaults& defaults)
{
    // With flags 3, an empty SSL 2.0 list leaves 2, an empty SSL 3.0 list leaves 1, and two empty
    // lists leave 0.
    uint32_t protocols = defaults.protocolFlags;
    if (defaults.v2CipherSpecs[0] == '\0')
        protocols &= ~kSSLv2;
    if (defaults.v3CipherSpecs[0] == '\0')
        protocols &= ~kSSLv3AndTLS;
    return static_cast<int>(protocols);
}

// 0 client, 1 server, 2 server that asks for a client certificate.
int engineHandshakeType(uint16_t handshakeType)
{
    switch (handshakeType) {
    case TRV_HANDSHAKE_SERVER:
        return 1;
    case TRV_HANDSHAKE_SERVER_CLIENT_AUTH:
        return 2;
    default:
        return 0;
    }
}

void ioControl(trv_secure_soc_handle connection, int command)
{
    connection->defaults.ioCallbacks.ioctl(connection->socket, command, connection->ioUserData);
}

// A server whose certificate allows step-up gets a second handshake with
// the strong suites.  A ClientHello that cannot go out ends it with its own
// code.
int stepUp(trv_secure_soc_handle connection, SSLEngine& engine)
{
    SSLState* state = connection->sslState;
    // The session of the first handshake must go: resuming it would bring back its cipher suite
    // instead of a strong one.
    engine.sidCacheDeleteEntry(state, kV3SessionType);
    int code = engine.ssl_CreateStepUpCipherSuites(state, connection->defaults.v3CipherSpecs);
    if (code != 0)
        return code;
    // The 0 leaves the state usable for the new handshake that follows; release passes 1 when it
    // is finished with the state.
    engine.SSLV3_Destroy(state, 0);
    code = engine.SendV3ClientHello(state);
    if (code != 0)
        return code;
    // No buffer is given because no application data is wanted: the call drives the second
    // handshake, and its result becomes that of the whole.
    return engine.SSL_Receive(state, nullptr, 0);
}

bool needsStepUp(const SSLStateFacts& facts)
{
    // Only a client steps up, and only with a protocol of mask 6 enabled: flags 3 pass, as 3 & 6
    // is 2, while flags 1 do not.
    return !facts.isServer && (facts.enabledProtocols & kSSLv3AndTLS) != 0 && facts.stepUpApproved;
}

int handshake(trv_secure_soc_handle connection, SSLEngine& engine, int type)
{
    SSLState* state = connection->sslState;
    int code = engine.createHandshakeHashes(state);
    if (code == 0)
        code = engine.SSLV3_Handshake(state, type);
    // The facts are read after the first handshake, and only if it succeeded.
    if (code == 0 && needsStepUp(engine.facts(state)))
        code = stepUp(connection, engine);
    return code;
}

int start(trv_secure_soc_handle connection)
{
    SSLEngine& engine = ssl_engine();
    const trv_connection_defaults& defaults = connection->defaults;
    SSLState* state = engine.SSLV3_Create(connection->socket, enabledProtocols(defaults));
    if (state == nullptr)
        return TRV_INSUFFICIENT_STORAGE;
    // Stored before anything else can fail, so that release finds and destroys it on each later
    // error path.
    connection->sslState = state;
    engine.setContext(state, connection->environment->context);
    int code = engine.ssl_InitCipherSuites(defaults.v3CipherSpecs, defaults.v2CipherSpecs, state);
    if (code != 0)
        return old2newerr(code);
    const uint32_t peer = defaults.ioCallbacks.getPeerId(connection->socket, connection->ioUserData);
    const bool isServer = defaults.handshakeType != TRV_HANDSHAKE_CLIENT;
    if (engine.attachConnection(state, connection, peer, isServer) != 0)
        return TRV_INSUFFICIENT_STORAGE;
    const int type = engineHandshakeType(defaults.handshakeType);
    code = engine.cms_setSSLInfo(defaults.keyLabel, type, state);
    // The two notifications form a pair: once this one is sent, the second follows whether or not
    // the label was accepted or the handshake succeeded.
    ioControl(connection, kBeforeHandshake);
    if (code == 0)
        code = handshake(connection, engine, type);
    ioControl(connection, kAfterHandshake);
    if (code != 0)
        return old2newerr(code);
    trv_recordSession(connection);
    return TRV_OK;
}

// A connection whose handshake failed sends nothing more; the engine judges
// the rest (an established connection, no failure since).
void release(trv_secure_soc_handle connection)
{
    SSLEngine& engine = ssl_engine();
    // The notify needs a live engine state, so it precedes the destruction.
    if (connection->state == 1 && connection->sslState != nullptr)
        engine.SSLV3_SendCloseNotify(connection->sslState);
    if (connection->sslState != nullptr)
        engine.SSLV3_Destroy(connection->sslState, 1);
    if (connection->peerCertData != nullptr)
        engine.cms_freeNewCertData(connection->peerCertData, static_cast<unsigned>(connection->peerCertDataCount));
    if (connection->ownCertData != nullptr)
        engine.cms_freeNewCertData(connection->ownCertData, static_cast<unsigned>(connection->ownCertDataCount));
    trv_wipeText(connection->defaults.keyLabel);
    trv_wipeText(connection->sessionIdBase64);
    // User data is wiped by its stored length, not as text, because it may contain zero bytes.
    trv_wipeBytes(connection->ioUserData, static_cast<size_t>(connection->ioUserDataLength));
    ssl_listFree(connection->supportedKeysList);
    ssl_listFree(connection->serverIssuersList);
    SSLTokenKeys::release(connection);
    std::memset(connection, 0, sizeof *connection);
    trv_free(connection, nullptr);
}

}  // namespace

int trv_secure_soc_open(trv_environment_handle handle, trv_secure_soc_handle* connection)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "trv_secure_soc_open");
    if (connection == nullptr)
        return TRV_INVALID_HANDLE;
    *connection = nullptr;
    trv_environment_handle environment = trv_asEnvironment(handle);
    if (environment == nullptr)
        return TRV_INVALID_HANDLE;
    auto* record = static_cast<trv_secure_soc_handle>(trv_calloc(1, sizeof(trv_secure_soc_record), nullptr));
    if (record == nullptr)
        return TRV_INSUFFICIENT_STORAGE;
    trv_tagConnection(record);
    // The structure copy still shares the environment's key label. It gets its own duplicate
    // below, as both records free their label when they close.
    record->defaults = environment->defaults;
    // A plain pointer without a count: the environment has to stay open at least until the
    // connection's init, which reads its context.
    record->environment = environment;
    if (environment->defaults.keyLabel != nullptr) {
        record->defaults.keyLabel = trv_strdup(environment->defaults.keyLabel, nullptr);
        if (record->defaults.keyLabel == nullptr) {
            // The failed duplicate has already replaced the shared pointer with null, so freeing
            // the bare record leaves the environment's label alone.
            trv_free(record, nullptr);
            return TRV_INSUFFICIENT_STORAGE;
        }
    }
    *connection = record;
    return TRV_OK;
}

// A connection runs one handshake here: a second init, or one after a
// failed handshake, would restart the protocol in mid-stream.
int trv_secure_soc_init(trv_secure_soc_handle handle)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "trv_secure_soc_init");
    trv_secure_soc_handle connection = trv_asConnection(handle);
    if (connection == nullptr)
        return TRV_INVALID_HANDLE;
    // A refusal here changes nothing: a connection opened before its environment was initialised
    // can still be started later.
    if (connection->environment->context == nullptr || connection->state != 0)
        return TRV_INVALID_STATE;
    // Set before the handshake, so that an init called again from an I/O callback is refused.
    connection->state = 1;
    const int result = start(connection);
    if (result != TRV_OK)
        connection->state = TRV_CONNECTION_FAILED;
    return result;
}

int trv_secure_soc_close(trv_secure_soc_handle* handle)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "trv_secure_soc_close");
    trv_secure_soc_handle connection = handle != nullptr ? trv_asConnection(*handle) : nullptr;
    if (connection == nullptr)
        return TRV_INVALID_HANDLE;
    release(connection);
    *handle = nullptr;
    return TRV_OK;
}
