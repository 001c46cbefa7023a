#include "sslrsaraw.h"

#include "trvbuffer.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace {

// This library's own libcrypto context with the default provider, made on
// first use and released when the library unloads.
class RawContext {
public:
    RawContext() : m_context(OSSL_LIB_CTX_new())
    {
        if (m_context != nullptr)
            m_provider = OSSL_PROVIDER_load(m_context, "default");
    }
    ~RawContext()
    {
        if (m_provider != nullptr)
            OSSL_PROVIDER_unload(m_provider);
        OSSL_LIB_CTX_free(m_context);
    }
    RawContext(const RawContext&) = delete;
    RawContext& operator=(const RawContext&) = delete;

    OSSL_LIB_CTX* get() const { return m_provider != nullptr ? m_context : nullptr; }

private:
    OSSL_LIB_CTX* m_context;
    OSSL_PROVIDER* m_provider = nullptr;
};

OSSL_LIB_CTX* rawContext()
{
    static RawContext context;
    return context.get();
}

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
typedef std::unique_ptr<EVP_PKEY, KeyFree> Key;
typedef std::unique_ptr<EVP_PKEY_CTX, ContextFree> KeyContext;

// The key as libcrypto's, when it is an RSA key of the wanted type.
Key import(const TRVKRYKey& key, bool wantPrivate)
{
    OSSL_LIB_CTX* context = rawContext();
    const TRVBuffer& blob = key.getKeyBlob();
    if (context == nullptr || key.getAlgorithm() != TRVKRYKey::ALGORITHM_RSA || blob.getLength() == 0)
        return Key();
    const unsigned char* der = blob.getValue();
    const long length = static_cast<long>(blob.getLength());
    Key result;
    if (wantPrivate && key.getType() == TRVKRYKey::TYPE_PRIVATE &&
        key.getFormat() == TRVKRYKey::FORMAT_ASNPRIVATEKEYINFO_DER)
        result.reset(d2i_AutoPrivateKey_ex(nullptr, &der, length, context, nullptr));
    else if (!wantPrivate && key.getType() == TRVKRYKey::TYPE_PUBLIC &&
             key.getFormat() == TRVKRYKey::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER)
        result.reset(d2i_PUBKEY_ex(nullptr, &der, length, context, nullptr));
    if (result != nullptr && EVP_PKEY_get_base_id(result.get()) != EVP_PKEY_RSA)
        result.reset();
    return result;
}

template <class Bytes>
bool raw(const TRVKRYKey& key, bool isPrivate, const unsigned char* block, unsigned int length, Bytes& result)
{
    Key pkey = import(key, isPrivate);
    if (pkey == nullptr || block == nullptr || length != static_cast<unsigned int>(EVP_PKEY_get_size(pkey.get())))
        return false;
    KeyContext context(EVP_PKEY_CTX_new_from_pkey(rawContext(), pkey.get(), nullptr));
    if (context == nullptr)
        return false;
    const int ready = isPrivate ? EVP_PKEY_decrypt_init(context.get()) : EVP_PKEY_encrypt_init(context.get());
    if (ready <= 0 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_NO_PADDING) <= 0)
        return false;
    Bytes out(length);
    size_t outLength = out.size();
    const int done = isPrivate ? EVP_PKEY_decrypt(context.get(), out.data(), &outLength, block, length)
                               : EVP_PKEY_encrypt(context.get(), out.data(), &outLength, block, length);
    if (done <= 0 || outLength != length)
        return false;
    result.swap(out);
    return true;
}

}  // namespace

void ssl_cleanse(void* bytes, std::size_t length)
{
    OPENSSL_cleanse(bytes, length);
}

unsigned int ssl_rsaModulusLength(const TRVKRYKey& key)
{
    const bool isPrivate = key.getType() == TRVKRYKey::TYPE_PRIVATE;
    Key pkey = import(key, isPrivate);
    return pkey != nullptr ? static_cast<unsigned int>(EVP_PKEY_get_size(pkey.get())) : 0;
}

bool ssl_rsaRawPrivate(const TRVKRYKey& key, const unsigned char* block, unsigned int length, SSLSecretBytes& result)
{
    return raw(key, true, block, length, result);
}

bool ssl_rsaRawPublic(const TRVKRYKey& key, const unsigned char* block, unsigned int length,
                      std::vector<unsigned char>& result)
{
    return raw(key, false, block, length, result);
}
