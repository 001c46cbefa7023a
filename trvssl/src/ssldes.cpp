/*
 * Encrypts and decrypts record data with a context that starts out with only a key and an IV. Both
 * public calls go through run, which checks the arguments, has createAlgorithm build the cipher
 * object at the first use and then pushes the data through it. A table of factory members picks
 * the cipher, while Encrypting and Decrypting supply the make, init and update steps, so both
 * directions share one path. A context serves one direction only, from its creation to its
 * destruction.
 */
#include "ssldes.h"

#include "sslfactory.h"
#include "sslcmserror.h"
#include "trvkryalgorithmfactory.h"
#include "trvkrydecryptionalgorithm.h"
#include "trvkryencryptionalgorithm.h"
#include "trvkryexception.h"
#include "trvkrykey.h"
#include "trvtracescope.h"

#include <cstring>
#include <new>

namespace {

const char kSource[] = "trvssl/src/ssldes";

using F = TRVKRYAlgorithmFactory;
using CbcEncryption = TRVKRYEncryptionAlgorithm* (F::*)(const TRVKRYKey&, const r_buffer_t&, int) const;
using CbcDecryption = TRVKRYDecryptionAlgorithm* (F::*)(const TRVKRYKey&, const r_buffer_t&, int,
                                                        const r_buffer_t*) const;

// The factory operations of each bulk cipher; RC4 has no vector and no
// CBC makers.
struct BulkRow {
    int bulkCipher;
    TRVKRYKey::Algorithm keyAlgorithm;
    CbcEncryption encryption;
    CbcDecryption decryption;
};

// SSL_BULK_NONE has no row because run returns before the lookup. A row with null makers falls
// through to the RC4 call in both make functions, so any other new cipher needs both pointers
// filled.
const BulkRow kBulkRows[] = {
    {SSL_BULK_RC4, TRVKRYKey::ALGORITHM_RC4, nullptr, nullptr},
    {SSL_BULK_RC2_CBC, TRVKRYKey::ALGORITHM_RC2, &F::make_RC2CBCIV8_EncryptionAlgorithm,
     &F::make_RC2CBCIV8_DecryptionAlgorithm},
    {SSL_BULK_DES_CBC, TRVKRYKey::ALGORITHM_DES, &F::make_DESCBCIV8_EncryptionAlgorithm,
     &F::make_DESCBCIV8_DecryptionAlgorithm},
    {SSL_BULK_DES3_CBC, TRVKRYKey::ALGORITHM_DES3KEY, &F::make_DES3KEYEDECBCIV8_EncryptionAlgorithm,
     &F::make_DES3KEYEDECBCIV8_DecryptionAlgorithm},
};

const BulkRow* rowOf(int bulkCipher)
{
    for (const BulkRow& row : kBulkRows)
        if (row.bulkCipher == bulkCipher)
            return &row;
    return nullptr;
}

// The static is built once per algorithm class, so the type check on each record constructs no new
// string.
template <class Algorithm>
const TRVString& classNameOf()
{
    static const TRVString name(Algorithm::getClassName());
    return name;
}

struct Encrypting {
    using Algorithm = TRVKRYEncryptionAlgorithm;
    static Algorithm* make(const F& f, const BulkRow& row, const TRVKRYKey& key, const r_buffer_t& iv)
    {
        return row.encryption != nullptr ? (f.*row.encryption)(key, iv, 0) : f.make_RC4_EncryptionAlgorithm(key);
    }
    static void init(Algorithm& a) { a.encryptDataInit(); }
    static TRVBuffer update(Algorithm& a, const r_buffer_t& data) { return a.encryptDataUpdate(data); }
};

struct Decrypting {
    using Algorithm = TRVKRYDecryptionAlgorithm;
    static Algorithm* make(const F& f, const BulkRow& row, const TRVKRYKey& key, const r_buffer_t& iv)
    {
        return row.decryption != nullptr ? (f.*row.decryption)(key, iv, 0, nullptr)
                                         : f.make_RC4_DecryptionAlgorithm(key, nullptr);
    }
    static void init(Algorithm& a) { a.decryptDataInit(); }
    static TRVBuffer update(Algorithm& a, const r_buffer_t& data) { return a.decryptDataUpdate(data); }
};

// TRVKRYKey is a value class with a virtual dump and no virtual destructor;
// the context deletes only the key it made itself, of exactly that class.
void deleteKey(TRVKRYKey* key)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
    delete key;
#pragma GCC diagnostic pop
}

// Stores the object in the context only after both make and init have succeeded. On failure
// context.algorithm stays null, so the next call starts over.
template <class Direction>
void createAlgorithm(const TRVContext* keyContext, int bulkCipher, SSL_C_Context& context)
{
    const BulkRow* row = rowOf(bulkCipher);
    if (row == nullptr)
        throw TRVKRYException(kSource, __LINE__, TRVKRY_ERR_ALGORITHM_NOT_SUPPORTED, "bulkCipher");
    // The key was created with ALGORITHM_NONE, as the cipher is known only now; it must be set
    // before the factory is handed the key.
    context.key->setAlgorithm(row->keyAlgorithm);
    const r_buffer_t iv(context.iv, sizeof context.iv);
    typename Direction::Algorithm* made = Direction::make(SSL_AlgorithmFactory(keyContext), *row, *context.key, iv);
    if (made == nullptr)
        throw TRVKRYException(kSource, __LINE__, TRVKRY_ERR_ALGORITHM_NOT_SUPPORTED, "bulkCipher");
    // made is still a bare pointer that the context does not own, so a throwing init would leak it
    // without this catch.
    try {
        Direction::init(*made);
    } catch (...) {
        delete made;
        throw;
    }
    context.algorithm = made;
    context.algorithmCreated = 1;
}

template <class Direction>
int run(const TRVContext* keyContext, int bulkCipher, SSL_C_Context* context, unsigned int length,
        const unsigned char* input, unsigned char* output)
{
    // Tested before the context, so a connection without encryption may pass a null one. The
    // output is not written, so with separate buffers no copy is made.
    if (bulkCipher == SSL_BULK_NONE)
        return 0;
    if (context == nullptr || context->key == nullptr || (length != 0 && (input == nullptr || output == nullptr)))
        return SSL_ERR_BAD_PARAMETER;
    return cms_runCaught([&] {
        // bulkCipher picks the cipher at this first use only. In a context begun with
        // SSL_BULK_DES_CBC, a later call with SSL_BULK_RC4 still goes through the DES object.
        if (context->algorithm == nullptr)
            createAlgorithm<Direction>(keyContext, bulkCipher, *context);
        // The static_cast below is valid only for an object of this direction. Decrypting with a
        // context first used to encrypt stops here.
        if (!context->algorithm->isKindOf(classNameOf<typename Direction::Algorithm>()))
            throw TRVKRYException(kSource, __LINE__, TRVKRY_ERR_INVALID_ALGORITHM, "context");
        auto& algorithm = static_cast<typename Direction::Algorithm&>(*context->algorithm);
        const TRVBuffer result = Direction::update(algorithm, r_buffer_t(input, length));
        // If 20 bytes went in and only two 8-byte blocks came out, 16 differs from 20 and the call
        // fails with the output untouched. The cipher object has already taken the data by then,
        // so repeating the call does not start from the same state.
        if (result.getLength() != length) {
            if (TRVTrace* trace = TRVTrace::getDefaultTrace())
                trace->write(kSource, __LINE__, TRVTRACE_SSL, TRVTRACE_EXCEPTION, "encryption error, length mis-match");
            return static_cast<int>(SSL_ERR_UNKNOWN);
        }
        // With length 0 both pointers may be null, and memmove must not be given null even for
        // zero bytes.
        if (length != 0)
            std::memmove(output, result.getValue(), length);
        return 0;
    });
}

}  // namespace

SSL_C_Context* SSL_C_Create_Context(SSLState* /*state*/, const unsigned char* key, unsigned int keyLength,
                                    const unsigned char* iv, unsigned int ivLength)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSL_C_Create_Context");
    auto* context = static_cast<SSL_C_Context*>(trv_calloc(1, sizeof(SSL_C_Context), nullptr));
    if (context == nullptr)
        return nullptr;
    // Making the key may throw; cms_runCaught turns that into a non-zero rc, so the record can be
    // freed before returning null.
    const int rc = cms_runCaught([&] {
        const r_buffer_t blob(key, key != nullptr ? keyLength : 0);
        context->key = new TRVKRYKey(TRVKRYKey::TYPE_SECRET, TRVKRYKey::ALGORITHM_NONE,
                                     TRVKRYKey::FORMAT_CLEAR_BUFFER, blob);
        return 0;
    });
    if (rc != 0) {
        trv_free(context, nullptr);
        return nullptr;
    }
    if (iv != nullptr && ivLength != 0)
        std::memcpy(context->iv, iv, sizeof context->iv);
    return context;
}

void SSL_C_Destroy_Context(SSLState* /*state*/, SSL_C_Context* context)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSL_C_Destroy_Context");
    if (context == nullptr)
        return;
    delete context->algorithm;
    deleteKey(context->key);
    // A plain memset just before a free may be optimised away; explicit_bzero is not, so the IV
    // does not linger in freed memory.
    explicit_bzero(context, sizeof *context);
    trv_free(context, nullptr);
}

int SSL_C_commonEncrypt(const TRVContext* keyContext, int bulkCipher, SSL_C_Context* context, unsigned int length,
                        const unsigned char* input, unsigned char* output)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSL_C_commonEncrypt");
    return run<Encrypting>(keyContext, bulkCipher, context, length, input, output);
}

int SSL_C_commonDecrypt(const TRVContext* keyContext, int bulkCipher, SSL_C_Context* context, unsigned int length,
                        const unsigned char* input, unsigned char* output)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSL_C_commonDecrypt");
    return run<Decrypting>(keyContext, bulkCipher, context, length, input, output);
}

int SSL_C_requestCSSMExemption(SSLState* /*state*/, int /*number*/)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSL_C_requestCSSMExemption");
    return 0;
}

int SSL_C_unsetCSSMExemption()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSL_C_unsetCSSMExemption");
    return 0;
}

void SSL_crypto_init()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "SSL_crypto_init");
}
