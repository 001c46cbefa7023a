/*
 * Decodes a TRVKRYKey's DER into an EVP_PKEY once, then runs unpadded RSA with it. A failed
 * decode() leaves m_key null, which raw(), the common body of rawPrivate and rawPublic, answers
 * with false. Objects move but do not copy, since each owns its EVP_PKEY and holds a share of the
 * context the key was decoded in.
 */
#include "sslrsarawkey.h"

#include "sslrsarawcontext.h"
#include "trvbuffer.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <utility>

namespace {

struct ContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
typedef std::unique_ptr<EVP_PKEY_CTX, ContextFree> KeyContext;

EVP_PKEY* decode(OSSL_LIB_CTX* context, const TRVKRYKey& key, bool& isPrivate)
{
    const TRVBuffer& blob = key.getKeyBlob();
    isPrivate = key.getType() == TRVKRYKey::TYPE_PRIVATE;
    if (context == nullptr || key.getAlgorithm() != TRVKRYKey::ALGORITHM_RSA || blob.getLength() == 0)
        return nullptr;
    // The d2i calls advance the pointer they are given, so they get this local one.
    const unsigned char* der = blob.getValue();
    const long length = static_cast<long>(blob.getLength());
    EVP_PKEY* result = nullptr;
    // Type and format must agree; any other pairing leaves result null.
    if (isPrivate && key.getFormat() == TRVKRYKey::FORMAT_ASNPRIVATEKEYINFO_DER)
        result = d2i_AutoPrivateKey_ex(nullptr, &der, length, context, nullptr);
    else if (key.getType() == TRVKRYKey::TYPE_PUBLIC && key.getFormat() == TRVKRYKey::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER)
        result = d2i_PUBKEY_ex(nullptr, &der, length, context, nullptr);
    // Both decoders accept other algorithms too: an EC key, or an RSA-PSS one with its own id, is
    // released here.
    if (result != nullptr && EVP_PKEY_get_base_id(result) != EVP_PKEY_RSA) {
        EVP_PKEY_free(result);
        result = nullptr;
    }
    return result;
}

}  // namespace

SSLRsaRawKey::SSLRsaRawKey() : m_key(nullptr), m_isPrivate(false)
{
}

SSLRsaRawKey::SSLRsaRawKey(const TRVKRYKey& key)
    : m_context(SSLRsaRawContext::shared()), m_key(nullptr), m_isPrivate(false)
{
    m_key = decode(m_context->get(), key, m_isPrivate);
}

// The key goes before its share of the context.
SSLRsaRawKey::~SSLRsaRawKey()
{
    // Members are destroyed after this body, so m_context is still held; a null key is accepted.
    EVP_PKEY_free(m_key);
}

SSLRsaRawKey::SSLRsaRawKey(SSLRsaRawKey&& other) noexcept
    : m_context(std::move(other.m_context)), m_key(std::exchange(other.m_key, nullptr)),
      m_isPrivate(other.m_isPrivate)
{
}

SSLRsaRawKey& SSLRsaRawKey::operator=(SSLRsaRawKey&& other) noexcept
{
    // Moving an object onto itself would otherwise free the key and then store the dangling
    // pointer back.
    if (this != &other) {
        EVP_PKEY_free(m_key);
        m_key = std::exchange(other.m_key, nullptr);
        m_context = std::move(other.m_context);
        m_isPrivate = other.m_isPrivate;
    }
    return *this;
}

unsigned int SSLRsaRawKey::modulusLength() const
{
    return m_key != nullptr ? static_cast<unsigned int>(EVP_PKEY_get_size(m_key)) : 0;
}

bool SSLRsaRawKey::rawPrivate(const unsigned char* block, unsigned int length, SSLSecretBytes& result) const
{
    return raw(true, block, length, result);
}

bool SSLRsaRawKey::rawPublic(const unsigned char* block, unsigned int length,
                             std::vector<unsigned char>& result) const
{
    return raw(false, block, length, result);
}

// libcrypto lets threads share a key for private operations as long as each
// has its own context: one is made per call.
template <class Bytes>
bool SSLRsaRawKey::raw(bool usePrivate, const unsigned char* block, unsigned int length, Bytes& result) const
{
    // The length must match exactly: a 2048-bit key takes 256 bytes, so a shorter number needs
    // leading zeros from the caller.
    if (m_key == nullptr || usePrivate != m_isPrivate || block == nullptr || length != modulusLength())
        return false;
    KeyContext context(EVP_PKEY_CTX_new_from_pkey(m_context->get(), m_key, nullptr));
    if (context == nullptr)
        return false;
    const int ready = usePrivate ? EVP_PKEY_decrypt_init(context.get()) : EVP_PKEY_encrypt_init(context.get());
    if (ready <= 0 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_NO_PADDING) <= 0)
        return false;
    // The output goes to a local that is swapped in only on success, which leaves result untouched
    // on failure. With SSLSecretBytes, whatever the local holds at the end is wiped with it.
    Bytes out(length);
    size_t outLength = out.size();
    const int done = usePrivate ? EVP_PKEY_decrypt(context.get(), out.data(), &outLength, block, length)
                                : EVP_PKEY_encrypt(context.get(), out.data(), &outLength, block, length);
    if (done <= 0 || outLength != length)
        return false;
    result.swap(out);
    return true;
}
