/*
 * Builds one library context on first use, fetches the ciphers, digests and DRBG from it, and then
 * hands out pointers to them. A function-local static holds everything, so setup runs once even if
 * several threads make the first call together. Callers borrow what they get and must not free it.
 * A failed fetch stays null and is not tried again.
 */
#include "kitcontext.h"

#include <openssl/provider.h>

namespace kit {

namespace {

// The order must match CipherKind, because cipher() indexes with the enumerator: RC2_CBC is 2 and
// picks "RC2-CBC".
const char* const CIPHER_NAMES[KitContext::CIPHER_COUNT] = {"DES-CBC", "DES-EDE3-CBC", "RC2-CBC",
                                                            "RC4"};
const char* const DIGEST_NAMES[KitContext::DIGEST_COUNT] = {"MD5", "SHA1"};

// Everything fetched from the private context, released in reverse order
// when the library is unloaded or the process ends.
struct Context {
    OSSL_LIB_CTX* libctx = nullptr;
    OSSL_PROVIDER* defaultProvider = nullptr;
    OSSL_PROVIDER* legacyProvider = nullptr;
    EVP_CIPHER* ciphers[KitContext::CIPHER_COUNT] = {};
    EVP_MD* digests[KitContext::DIGEST_COUNT] = {};
    EVP_RAND* drbg = nullptr;

    Context()
    {
        libctx = OSSL_LIB_CTX_new();
        if (libctx == nullptr)
            return;
        // Both providers must be loaded before the fetches: single DES, RC2 and RC4 come from the
        // legacy one, the rest from the default one.
        defaultProvider = OSSL_PROVIDER_load(libctx, "default");
        legacyProvider = OSSL_PROVIDER_load(libctx, "legacy");
        for (int i = 0; i < KitContext::CIPHER_COUNT; ++i)
            ciphers[i] = EVP_CIPHER_fetch(libctx, CIPHER_NAMES[i], nullptr);
        for (int i = 0; i < KitContext::DIGEST_COUNT; ++i)
            digests[i] = EVP_MD_fetch(libctx, DIGEST_NAMES[i], nullptr);
        drbg = EVP_RAND_fetch(libctx, "CTR-DRBG", nullptr);
    }

    ~Context()
    {
        EVP_RAND_free(drbg);
        for (EVP_MD* md : digests)
            EVP_MD_free(md);
        for (EVP_CIPHER* c : ciphers)
            EVP_CIPHER_free(c);
        OSSL_PROVIDER_unload(legacyProvider);
        OSSL_PROVIDER_unload(defaultProvider);
        OSSL_LIB_CTX_free(libctx);
    }

    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

const Context& context()
{
    static const Context instance;
    return instance;
}

} // namespace

OSSL_LIB_CTX* KitContext::libctx()
{
    const Context& c = context();
    // Both providers are required here, whereas the other accessors return whatever their own
    // fetch gave.
    return c.defaultProvider != nullptr && c.legacyProvider != nullptr ? c.libctx : nullptr;
}

const EVP_CIPHER* KitContext::cipher(CipherKind kind)
{
    return context().ciphers[kind];
}

const EVP_MD* KitContext::digest(DigestKind kind)
{
    return context().digests[kind];
}

EVP_RAND* KitContext::drbg()
{
    return context().drbg;
}

} // namespace kit
