// The kit's random algorithm: a CTR-DRBG (NIST SP 800-90A, AES-256) of the
// private context, instantiated from the operating system's entropy
// (getrandom); fed bytes are mixed in as additional input of a reseed.
#include "kitalgorithmobject.h"
#include "kitcontext.h"

#include <openssl/core_names.h>
#include <openssl/params.h>

#include <memory>
#include <new>

namespace kit {

namespace {

// Largest output asked of the DRBG in one request; longer outputs are split in
// generateRandomBytes.
const unsigned CHUNK = 4096;
const unsigned char PERSONALISATION[] = "trv software provider random";

// Owns the DRBG context, so every early return in randomInit releases it along with the operation.
class RandomOperation final : public Operation {
public:
    ~RandomOperation() override { EVP_RAND_CTX_free(ctx); }
    EVP_RAND_CTX* ctx = nullptr;
};

RandomOperation* running(AlgorithmObject* random)
{
    return random != nullptr ? random->operation<RandomOperation>() : nullptr;
}

} // namespace

bool isRandomReady(AlgorithmObject* random)
{
    return running(random) != nullptr;
}

int randomInit(AlgorithmObject* random, Chooser chooser)
{
    if (random == nullptr)
        return STATUS_NULL_ARGUMENT;
    if (!random->isSet())
        return STATUS_ALGORITHM_NOT_SET;
    // The MD5 names only select this algorithm; the bytes come from the DRBG set up below, and no
    // MD5 is computed here.
    if (random->type() != AI::MD5Random)
        return STATUS_WRONG_ALGORITHM_INFO;
    if (!offers(chooser, Method::MD5_RANDOM))
        return STATUS_METHOD_NOT_IN_CHOOSER;
    if (KitContext::drbg() == nullptr)
        return STATUS_ENGINE;
    std::unique_ptr<RandomOperation> op(new (std::nothrow) RandomOperation());
    if (!op)
        return STATUS_ALLOC;
    // No parent: the DRBG takes its entropy from the operating system.
    op->ctx = EVP_RAND_CTX_new(KitContext::drbg(), nullptr);
    if (op->ctx == nullptr)
        return STATUS_ALLOC;
    char cipher[] = "AES-256-CTR";
    // A length of 0 makes libcrypto measure the string itself. The cipher has to be given before
    // the DRBG can be instantiated.
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_DRBG_PARAM_CIPHER, cipher, 0),
                           OSSL_PARAM_construct_end()};
    // Asks for 256-bit strength without prediction resistance; the personalisation string goes in
    // without its terminating zero. The operation is attached only after this succeeds, so a
    // failure leaves the algorithm object as it was.
    if (!EVP_RAND_instantiate(op->ctx, 256, 0, PERSONALISATION, sizeof PERSONALISATION - 1, params))
        return STATUS_ENGINE;
    random->start(std::move(op));
    return STATUS_OK;
}

int randomUpdate(AlgorithmObject* random, const unsigned char* seed, unsigned int len)
{
    RandomOperation* op = running(random);
    if (op == nullptr)
        return STATUS_NOT_INITIALIZED;
    if (seed == nullptr && len > 0)
        return STATUS_NULL_ARGUMENT;
    const unsigned maxChunk = 1u << 30;
    // The body runs at least once, so an empty seed still causes a reseed from the entropy source.
    // A seed of 3 GiB takes three passes of 1 GiB.
    do {
        const unsigned take = len < maxChunk ? len : maxChunk;
        // The null entropy argument makes the DRBG fetch fresh entropy itself. The caller's seed
        // only adds to it, so a poor seed does not replace it.
        if (!EVP_RAND_reseed(op->ctx, 0, nullptr, 0, seed, take))
            return STATUS_ENGINE;
        seed += take;
        len -= take;
    } while (len > 0);
    return STATUS_OK;
}

int generateRandomBytes(AlgorithmObject* random, unsigned char* out, unsigned int len)
{
    RandomOperation* op = running(random);
    if (op == nullptr)
        return STATUS_NOT_INITIALIZED;
    if (out == nullptr && len > 0)
        return STATUS_NULL_ARGUMENT;
    // 10000 bytes are produced as 4096, 4096 and 1808. If a later request fails, the earlier
    // chunks are already in out, so the buffer must not be used unless the status is OK.
    while (len > 0) {
        const unsigned take = len < CHUNK ? len : CHUNK;
        if (!EVP_RAND_generate(op->ctx, out, take, 0, 0, nullptr, 0))
            return STATUS_ENGINE;
        out += take;
        len -= take;
    }
    return STATUS_OK;
}

} // namespace kit
