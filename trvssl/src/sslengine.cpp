// The library's own engine.  The key context is real; the protocol engine
// is not part of this build yet, so no connection reaches a handshake and
// every answer of the engine is a refusal.
#include "sslengine.h"

#include "sslcms.h"
#include "sslctx.h"
#include "sslerr.h"
#include "sslsidcachecalls.h"

#include <atomic>

namespace {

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
    int cms_getCertByLabel(TRVContext*, const char*, trv_cert_data_element**, unsigned*,
                           trv_secure_soc_handle) override
    {
        return SSL_ERR_BAD_KEYFILE_LABEL;
    }
    int cms_validatePassword(TRVContext*, const char*, const char*) override { return SSL_ERR_BAD_KEYFILE_LABEL; }

    SSLState* SSLV3_Create(int, int) override { return nullptr; }
    void SSLV3_Destroy(SSLState*, int) override {}
    SSLStateFacts facts(const SSLState*) override { return SSLStateFacts(); }
    void setContext(SSLState*, TRVContext*) override {}
    int ssl_InitCipherSuites(const char*, const char*, SSLState*) override { return refused; }
    int attachConnection(SSLState*, trv_secure_soc_handle, uint32_t, bool) override { return refused; }
    int cms_setSSLInfo(const char*, int, SSLState*) override { return refused; }
    int createHandshakeHashes(SSLState*) override { return refused; }

    int SSLV3_Handshake(SSLState*, int) override { return refused; }
    int ssl_CreateStepUpCipherSuites(SSLState*, const char*) override { return refused; }
    int SendV3ClientHello(SSLState*) override { return refused; }
    int SendV3HelloRequest(SSLState*) override { return refused; }
    int SSL_Receive(SSLState*, char*, int) override { return refused; }
    int SSLV3_Write(SSLState*, const char*, int, int) override { return refused; }
    int SSL_Read(SSLState*, char*, int) override { return refused; }
    int SSL_Write(SSLState*, const char*, int) override { return refused; }

    const unsigned char* GetSessionID(SSLState*, int* length) override { return none(length); }
    bool isNewSession(SSLState*) override { return true; }
    const unsigned char* GetPeerCert(SSLState*, int* length) override { return none(length); }
    int sidCacheDeleteEntry(SSLState*, int) override { return refused; }
    int sidCacheDeleteEntry(SSLState*, const unsigned char*, int, int) override { return refused; }

    int cms_getNewCertData(const unsigned char*, unsigned, trv_cert_data_element**, unsigned*) override
    {
        return refused;
    }
    void cms_freeNewCertData(trv_cert_data_element*, unsigned) override {}
    int cms_encodeData_BASE64(const r_buffer_t& in, TRVBuffer* out) override
    {
        return ::cms_encodeData_BASE64(in, out);
    }
    int cms_decodeData_BASE64(const r_buffer_t& in, TRVBuffer* out) override
    {
        return ::cms_decodeData_BASE64(in, out);
    }

private:
    static const unsigned char* none(int* length)
    {
        *length = 0;
        return nullptr;
    }

    static constexpr int refused = SSL_ERR_INITIALIZATION_FAILED;
};

SSLLinkedEngine s_linkedEngine;
std::atomic<SSLEngine*> s_engine{&s_linkedEngine};

}  // namespace

SSLEngine::~SSLEngine() = default;

SSLEngine& ssl_engine()
{
    return *s_engine.load(std::memory_order_acquire);
}

SSLEngine* ssl_setEngine(SSLEngine* engine)
{
    return s_engine.exchange(engine != nullptr ? engine : &s_linkedEngine, std::memory_order_acq_rel);
}
