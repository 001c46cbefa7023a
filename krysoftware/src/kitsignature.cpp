// The kit's signature and verification calls: PKCS #1 v1.5 signatures over
// an MD2, MD5 or SHA-1 DigestInfo, and DSA with SHA-1 (FIPS 186) whose
// signature is the DER SEQUENCE of r and s.
#include "kitalgorithmobject.h"
#include "kitcontext.h"
#include "kitdigestengine.h"
#include "kitkeyobject.h"
#include "kitverifycontextpool.h"

#include <openssl/rsa.h>

#include <cstring>
#include <memory>
#include <new>

namespace kit {

namespace {

// DER DigestInfo up to the digest bytes (RFC 8017, 9.2 note 1).
const unsigned char MD2_PREFIX[] = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                    0x86, 0xf7, 0x0d, 0x02, 0x02, 0x05, 0x00, 0x04, 0x10};
const unsigned char MD5_PREFIX[] = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                    0x86, 0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
const unsigned char SHA1_PREFIX[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                                     0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};

struct SignatureRow {
    AI type;
    AI digest;
    bool rsa;
    const unsigned char* prefix;
    unsigned prefixLength;
};

const SignatureRow SIGNATURES[] = {
    {AI::MD2WithRSAEncryption, AI::MD2, true, MD2_PREFIX, sizeof MD2_PREFIX},
    {AI::MD5WithRSAEncryption, AI::MD5, true, MD5_PREFIX, sizeof MD5_PREFIX},
    {AI::SHA1WithRSAEncryption, AI::SHA1, true, SHA1_PREFIX, sizeof SHA1_PREFIX},
    {AI::DSAWithSHA1, AI::SHA1, false, nullptr, 0},
};

const SignatureRow* findSignature(AI type)
{
    for (const SignatureRow& row : SIGNATURES)
        if (row.type == type)
            return &row;
    return nullptr;
}

// The bytes the key operation works on: the DigestInfo for RSA, the bare
// digest for DSA; wiped when it goes.
struct Message {
    unsigned char bytes[sizeof MD2_PREFIX + DigestEngine::MAX_LENGTH];
    unsigned length = 0;
    ~Message() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

// Kept after its final step, so that the next init with the same key
// reuses its digest and key contexts instead of making new ones.
class SignatureOperation final : public Operation {
public:
    ~SignatureOperation() override
    {
        if (ctx_ != nullptr && publicOnly)
            VerifyContextPool::give(key, row, ctx_);
        else
            EVP_PKEY_CTX_free(ctx_);
        EVP_PKEY_free(key);
    }
    const SignatureRow* row = nullptr;
    bool sign = true;
    // A verification under a key without private parts: its context may
    // serve the next object verifying under the same key.
    bool publicOnly = false;
    bool running = false;
    EVP_PKEY* key = nullptr;
    DigestEngine digest;

    bool sameAs(const SignatureRow* otherRow, bool otherSign, EVP_PKEY* otherKey) const
    {
        return row == otherRow && sign == otherSign && key == otherKey;
    }

    int message(Message& out)
    {
        if (row->prefixLength > 0)
            std::memcpy(out.bytes, row->prefix, row->prefixLength);
        const int status = digest.final(out.bytes + row->prefixLength);
        out.length = row->prefixLength + digest.length();
        return status;
    }

    // Room for a recovered block, kept for the next verification.
    unsigned char* recoveredRoom(size_t length)
    {
        if (recovered_.size() < length)
            recovered_.resize(length);
        return recovered_.data();
    }

    // A key context ready for signing or verifying, made on first use.
    EVP_PKEY_CTX* keyContext()
    {
        if (ctx_ == nullptr && publicOnly)
            ctx_ = VerifyContextPool::take(key, row);
        if (ctx_ == nullptr)
            ctx_ = newKeyContext();
        return ctx_;
    }

    // After a failed key operation the context is not used again.
    void dropKeyContext()
    {
        EVP_PKEY_CTX_free(ctx_);
        ctx_ = nullptr;
    }

private:
    EVP_PKEY_CTX* newKeyContext() const
    {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(KitContext::libctx(), key, nullptr);
        if (ctx == nullptr)
            return nullptr;
        bool ok = false;
        if (row->rsa)
            ok = (sign ? EVP_PKEY_sign_init(ctx) : EVP_PKEY_verify_recover_init(ctx)) > 0 &&
                 EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0;
        else
            ok = (sign ? EVP_PKEY_sign_init(ctx) : EVP_PKEY_verify_init(ctx)) > 0 &&
                 EVP_PKEY_CTX_set_signature_md(ctx, KitContext::digest(KitContext::SHA1)) > 0;
        if (!ok) {
            EVP_PKEY_CTX_free(ctx);
            ctx = nullptr;
        }
        return ctx;
    }

    EVP_PKEY_CTX* ctx_ = nullptr;
    SecretBytes recovered_;
};

// The object's operation for this row, direction and key, kept from an
// earlier init, or a new one.
SignatureOperation* signatureOperation(AlgorithmObject* object, const SignatureRow* row, bool sign,
                                       const KeyObject& keyObject)
{
    EVP_PKEY* key = keyObject.pkey();
    SignatureOperation* kept = object->operation<SignatureOperation>();
    if (kept != nullptr && kept->sameAs(row, sign, key))
        return kept;
    std::unique_ptr<SignatureOperation> op(new (std::nothrow) SignatureOperation());
    if (!op || !EVP_PKEY_up_ref(key))
        return nullptr;
    op->key = key;
    op->row = row;
    op->sign = sign;
    op->publicOnly = !sign && !keyObject.isPrivate();
    object->start(std::move(op));
    return object->operation<SignatureOperation>();
}

int signatureInit(AlgorithmObject* object, KeyObject* key, Chooser chooser, bool sign)
{
    if (object == nullptr || key == nullptr)
        return STATUS_NULL_ARGUMENT;
    if (!object->isSet())
        return STATUS_ALGORITHM_NOT_SET;
    if (!key->isSet())
        return STATUS_KEY_NOT_SET;
    const SignatureRow* row = findSignature(object->type());
    if (row == nullptr)
        return STATUS_WRONG_ALGORITHM_INFO;
    const Method keyMethod = row->rsa ? (sign ? Method::RSA_PRIVATE_ENCRYPT : Method::RSA_PUBLIC_DECRYPT)
                                      : (sign ? Method::DSA_SIGN : Method::DSA_VERIFY);
    if (!offers(chooser, DigestEngine::method(row->digest)) || !offers(chooser, keyMethod))
        return STATUS_METHOD_NOT_IN_CHOOSER;
    if ((row->rsa ? !key->isRSA() : !key->isDSA()) || (sign && !key->isPrivate()))
        return STATUS_WRONG_KEY;
    SignatureOperation* op = signatureOperation(object, row, sign, *key);
    if (op == nullptr)
        return STATUS_ALLOC;
    const int status = op->digest.init(row->digest);
    op->running = status == STATUS_OK;
    return status;
}

SignatureOperation* running(AlgorithmObject* object, bool sign)
{
    SignatureOperation* op = object != nullptr ? object->operation<SignatureOperation>() : nullptr;
    return op != nullptr && op->sign == sign && op->running ? op : nullptr;
}

int finishSign(SignatureOperation* op, unsigned char* signature, unsigned int* signatureLen,
               unsigned int maxSignature)
{
    const size_t size = static_cast<size_t>(EVP_PKEY_get_size(op->key));
    // Refused before anything is computed: the signature could not fit.
    if (size == 0 || size > maxSignature)
        return STATUS_OUTPUT_LEN;
    Message message;
    const int status = op->message(message);
    if (status != STATUS_OK)
        return status;
    EVP_PKEY_CTX* ctx = op->keyContext();
    size_t len = size;
    if (ctx == nullptr || EVP_PKEY_sign(ctx, signature, &len, message.bytes, message.length) <= 0) {
        op->dropKeyContext();
        return STATUS_ENGINE;
    }
    *signatureLen = static_cast<unsigned>(len);
    return STATUS_OK;
}

int finishVerify(SignatureOperation* op, const unsigned char* signature, unsigned int signatureLen)
{
    if (signatureLen == 0)
        return STATUS_SIGNATURE;
    Message message;
    const int status = op->message(message);
    if (status != STATUS_OK)
        return status;
    EVP_PKEY_CTX* ctx = op->keyContext();
    if (ctx == nullptr)
        return STATUS_ENGINE;
    bool valid = false;
    if (op->row->rsa) {
        // Exactly the modulus length (RFC 8017, 8.2.2 step 1): libcrypto's
        // raw operation would take a shorter value as if zeros led it.
        size_t len = static_cast<size_t>(EVP_PKEY_get_size(op->key));
        unsigned char* recovered = op->recoveredRoom(len);
        valid = signatureLen == len &&
                EVP_PKEY_verify_recover(ctx, recovered, &len, signature, signatureLen) > 0 &&
                len == message.length && CRYPTO_memcmp(recovered, message.bytes, len) == 0;
    } else {
        valid = EVP_PKEY_verify(ctx, signature, signatureLen, message.bytes, message.length) == 1;
    }
    if (!valid)
        op->dropKeyContext();
    return valid ? STATUS_OK : STATUS_SIGNATURE;
}

} // namespace

int signInit(AlgorithmObject* signer, KeyObject* key, Chooser chooser)
{
    return signatureInit(signer, key, chooser, true);
}

int signUpdate(AlgorithmObject* signer, const unsigned char* data, unsigned int len)
{
    SignatureOperation* op = running(signer, true);
    return op != nullptr ? op->digest.update(data, len) : STATUS_NOT_INITIALIZED;
}

int signFinal(AlgorithmObject* signer, unsigned char* signature, unsigned int* signatureLen,
              unsigned int maxSignature, AlgorithmObject* random)
{
    SignatureOperation* op = running(signer, true);
    if (op == nullptr)
        return STATUS_NOT_INITIALIZED;
    if (signature == nullptr || signatureLen == nullptr)
        return STATUS_NULL_ARGUMENT;
    if (!op->row->rsa && !isRandomReady(random))
        return STATUS_NOT_INITIALIZED;
    const int status = finishSign(op, signature, signatureLen, maxSignature);
    if (status != STATUS_OUTPUT_LEN)
        op->running = false;
    return status;
}

int verifyInit(AlgorithmObject* verifier, KeyObject* key, Chooser chooser)
{
    return signatureInit(verifier, key, chooser, false);
}

int verifyUpdate(AlgorithmObject* verifier, const unsigned char* data, unsigned int len)
{
    SignatureOperation* op = running(verifier, false);
    return op != nullptr ? op->digest.update(data, len) : STATUS_NOT_INITIALIZED;
}

int verifyFinal(AlgorithmObject* verifier, const unsigned char* signature,
                unsigned int signatureLen, AlgorithmObject* /*random*/)
{
    SignatureOperation* op = running(verifier, false);
    if (op == nullptr)
        return STATUS_NOT_INITIALIZED;
    if (signature == nullptr && signatureLen > 0)
        return STATUS_NULL_ARGUMENT;
    const int status = finishVerify(op, signature, signatureLen);
    op->running = false;
    return status;
}

} // namespace kit
