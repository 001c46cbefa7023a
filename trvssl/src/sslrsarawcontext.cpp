/*
 * Pairs a private library context with its default provider; if either cannot be made, get()
 * yields null and decoding stops there.
 */
#include "sslrsarawcontext.h"

#include <openssl/crypto.h>
#include <openssl/provider.h>

SSLRsaRawContext::SSLRsaRawContext() : m_context(OSSL_LIB_CTX_new()), m_provider(nullptr)
{
    if (m_context != nullptr)
        m_provider = OSSL_PROVIDER_load(m_context, "default");
}

SSLRsaRawContext::~SSLRsaRawContext()
{
    // The provider lives in the context, so it is unloaded first.
    if (m_provider != nullptr)
        OSSL_PROVIDER_unload(m_provider);
    OSSL_LIB_CTX_free(m_context);
}

std::shared_ptr<const SSLRsaRawContext> SSLRsaRawContext::shared()
{
    static const std::shared_ptr<const SSLRsaRawContext> context = std::make_shared<const SSLRsaRawContext>();
    return context;
}
