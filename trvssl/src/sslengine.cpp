// The library's own engine: the key context and the SSL 3.0 / TLS 1.0
// protocol engine behind the handles.
#include "sslengine.h"

#include "sslciph.h"
#include "sslcms.h"
#include "sslcmscertinfo.h"
#include "sslcmslabel.h"
#include "sslctx.h"
#include "sslerr.h"
#include "sslio.h"
#include "sslkey.h"
#include "sslmd.h"
#include "sslsessionstore.h"
#include "sslsidcachecalls.h"
#include "sslstate.h"
#include "sslv3.h"
#include "sslv3server.h"
#include "sslv3io.h"
#include "trvbase.h"

#include <cstring>

#include <atomic>

namespace {

// Forwards most calls to the library function of the same name and does the small jobs that need
// the SSLState or session store directly. The leading :: matters in those calls: without it the
// name would be looked up in the class and find the member itself. The class has no data, so one
// instance can serve all connections; what lasts between calls lives in the context and the state.
// Set the context before attachConnection and createHandshakeHashes, since both read it.
class SSLLinkedEngine final : public SSLEngine {
public:
    TRVContext* newContext(const KeyFileInfo& keyFile, const LDAPInfo* ldap, const SessionCacheInfo& sessionCache,
                           trv_environment_handle environment) override
    {
        return new TRVContext(keyFile, ldap, sessionCache, environment);
    }
    void deleteContext(TRVContext* context) override { delete context; }
    int sidCacheUserSet(TRVContext* context, const trv_sid_cache_callbacks* callbacks, int id) override
    {
        return ::sidCacheUserSet(context->sidCache, callbacks, id);
    }
    int cms_getCertByLabel(TRVContext* context, const char* label, trv_cert_data_element** elements,
                           unsigned* count, trv_secure_soc_handle connection) override
    {
        return ::cms_getCertByLabel(context, label, elements, count, connection);
    }
    int cms_validatePassword(TRVContext* context, const char* label, const char* password) override
    {
        return ::cms_validatePassword(context, label, password);
    }

    SSLState* SSLV3_Create(int socket, int enabledProtocols) override
    {
        return ::SSLV3_Create(socket, enabledProtocols);
    }
    void SSLV3_Destroy(SSLState* state, int free) override { ::SSLV3_Destroy(state, free); }
    // Returns a snapshot by value, so a caller must ask again after any step that can move the
    // handshake on.
    SSLStateFacts facts(const SSLState* state) override
    {
        SSLStateFacts facts;
        facts.versionMajor = state->versionMajor;
        facts.versionMinor = state->versionMinor;
        std::memcpy(facts.cipherCode, state->cipherCode, sizeof facts.cipherCode);
        facts.enabledProtocols = state->enabledProtocols;
        facts.isServer = state->isServer != 0;
        facts.stepUpApproved = state->stepUpApproved != 0;
        facts.handshakeComplete = state->hsState == SSL_HS_ESTABLISHED;
        return facts;
    }
    void setContext(SSLState* state, TRVContext* context) override { state->context = context; }
    int ssl_InitCipherSuites(const char* v3, const char* v2, SSLState* state) override
    {
        return ::ssl_InitCipherSuites(v3, v2, state);
    }
    // The new store is allocated before the old one is touched, so SSL_ERR_NO_MEMORY leaves the
    // state as it was.
    int attachConnection(SSLState* state, trv_secure_soc_handle connection, uint32_t peerAddress,
                         bool isServer) override
    {
        auto* store = static_cast<SSLSessionStore*>(trv_calloc(1, sizeof(SSLSessionStore), nullptr));
        if (store == nullptr)
            return SSL_ERR_NO_MEMORY;
        // The cache pointer is taken once, here. A setContext that comes later does not reach this
        // store, which keeps the earlier cache or null.
        store->cache = state->context != nullptr ? state->context->sidCache : nullptr;
        std::memcpy(store->peerAddress, &peerAddress, sizeof store->peerAddress);
        DestroySSLSession(state->sessionStore, 1);
        state->sessionStore = store;
        state->socHandle = connection;
        state->isServer = isServer ? 1 : 0;
        return 0;
    }
    int cms_setSSLInfo(const char* label, int checkValidity, SSLState* state) override
    {
        return ::cms_setSSLInfo(label, checkValidity, state);
    }
    // Replaces both hashes, so nothing hashed earlier carries over. If just one can be made it
    // stays in the state, yet the call fails, since both are required; the next call destroys it
    // before making new ones.
    int createHandshakeHashes(SSLState* state) override
    {
        MD_DestroyContext(&state->md5);
        MD_DestroyContext(&state->sha1);
        state->md5 = MD_CreateContext(state->context, SSL_MD_MD5);
        state->sha1 = MD_CreateContext(state->context, SSL_MD_SHA1);
        return state->md5 != nullptr && state->sha1 != nullptr ? 0 : SSL_ERR_CRYPTO;
    }

    int SSLV3_Handshake(SSLState* state, int type) override { return ::SSLV3_Handshake(state, type); }
    int ssl_CreateStepUpCipherSuites(SSLState* state, const char* v3) override
    {
        return ::ssl_CreateStepUpCipherSuites(state, v3);
    }
    int SendV3ClientHello(SSLState* state) override
    {
        const int rc = ::SendV3ClientHello(state, nullptr, 0);
        // Positive results are folded into 0, so the caller sees either success or a negative
        // code.
        return rc < 0 ? rc : 0;
    }
    int SendV3HelloRequest(SSLState* state) override { return ::SendV3HelloRequest(state); }
    int SSL_Receive(SSLState* state, char* buffer, int size) override { return ::SSL_Receive(state, buffer, size); }
    int SSLV3_Write(SSLState* state, const char* data, int size, int contentType) override
    {
        // Checked before the cast, because -1 would become 4294967295 as a 32-bit unsigned int.
        // Zero passes through to SSLV3_Write.
        if (size < 0)
            return SSL_ERR_BAD_PARAMETER;
        return ::SSLV3_Write(state, data, static_cast<unsigned int>(size), contentType);
    }
    int SSL_Read(SSLState* state, char* buffer, int size) override { return ::SSL_Read(state, buffer, size); }
    int SSL_Write(SSLState* state, const char* data, int size) override { return ::SSL_Write(state, data, size); }
    void SSLV3_SendCloseNotify(SSLState* state) override { ::SSLV3_SendCloseNotify(state); }

    const unsigned char* GetSessionID(SSLState* state, int* length) override
    {
        // The library function reports an unsigned length while this interface gives an int, hence
        // the local; GetPeerCert does the same.
        unsigned int n = 0;
        const unsigned char* id = ::GetSessionID(state->sessionStore, &n);
        *length = static_cast<int>(n);
        return id;
    }
    bool isNewSession(SSLState* state) override
    {
        // Without a session store there is nothing that could have been resumed, so the answer is
        // true.
        return state->sessionStore == nullptr || state->sessionStore->newSession != 0;
    }
    const unsigned char* GetPeerCert(SSLState* state, int* length) override
    {
        unsigned int n = 0;
        const unsigned char* cert = ::GetPeerCert(state->sessionStore, &n);
        *length = static_cast<int>(n);
        return cert;
    }
    // The 0 says that the request was made, not that an entry was found.
    int sidCacheDeleteEntry(SSLState* state, int sessionType) override
    {
        ::sidCacheDeleteEntry(state->sessionStore, sessionType);
        return 0;
    }
    int sidCacheDeleteEntry(SSLState* state, const unsigned char* id, int length, int sessionType) override
    {
        // Zero is refused along with negative lengths: an empty ID names no session, and a
        // negative one would turn into a huge unsigned length.
        if (length <= 0)
            return SSL_ERR_BAD_PARAMETER;
        ::sidCacheDeleteEntry(state->sessionStore, id, static_cast<unsigned int>(length), sessionType);
        return 0;
    }

    int cms_getNewCertData(const unsigned char* der, unsigned length, trv_cert_data_element** elements,
                           unsigned* count) override
    {
        return ::cms_getNewCertData(der, length, elements, count);
    }
    void cms_freeNewCertData(trv_cert_data_element* elements, unsigned count) override
    {
        ::cms_freeNewCertData(elements, count);
    }
    int cms_encodeData_BASE64(const r_buffer_t& in, TRVBuffer* out) override
    {
        return ::cms_encodeData_BASE64(in, out);
    }
    int cms_decodeData_BASE64(const r_buffer_t& in, TRVBuffer* out) override
    {
        return ::cms_decodeData_BASE64(in, out);
    }
};

SSLLinkedEngine s_linkedEngine;
// Starts at the linked engine, and ssl_setEngine never stores null, so ssl_engine can dereference
// the pointer without a test.
std::atomic<SSLEngine*> s_engine{&s_linkedEngine};

}  // namespace

SSLEngine::~SSLEngine() = default;

// The acquire load pairs with the exchange in ssl_setEngine, so a thread that sees a new engine
// also sees it fully constructed. Uses are not counted, so a replaced engine must outlive any call
// still running on it.
SSLEngine& ssl_engine()
{
    return *s_engine.load(std::memory_order_acquire);
}

// Nothing is deleted here: the caller keeps ownership of what it passes in, and can hand the
// returned pointer back later to restore the earlier engine.
SSLEngine* ssl_setEngine(SSLEngine* engine)
{
    return s_engine.exchange(engine != nullptr ? engine : &s_linkedEngine, std::memory_order_acq_rel);
}
