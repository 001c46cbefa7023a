// SSLRsaRawContext: this library's own libcrypto context with the default
// provider, so that the host's use of OpenSSL is untouched by the raw RSA
// operations.  Made on first use; every key decoded in it holds a share, so
// the context outlives the last key whatever order statics and the keys'
// owners go in at exit.
#ifndef SSLRSARAWCONTEXT_H
#define SSLRSARAWCONTEXT_H

#include <memory>

typedef struct ossl_lib_ctx_st OSSL_LIB_CTX;
typedef struct ossl_provider_st OSSL_PROVIDER;

class SSLRsaRawContext {
public:
    SSLRsaRawContext();
    ~SSLRsaRawContext();
    SSLRsaRawContext(const SSLRsaRawContext&) = delete;
    SSLRsaRawContext& operator=(const SSLRsaRawContext&) = delete;

    // The shared context; its get() is null when libcrypto could not make it.
    static std::shared_ptr<const SSLRsaRawContext> shared();
    OSSL_LIB_CTX* get() const { return m_provider != nullptr ? m_context : nullptr; }

private:
    OSSL_LIB_CTX* m_context;
    OSSL_PROVIDER* m_provider;
};

#endif
