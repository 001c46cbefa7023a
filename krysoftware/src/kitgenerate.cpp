// The kit's key generation: RSA key pairs (PKCS #1) and DSA parameters and
// key pairs (FIPS 186-2: p of 512 to 1024 bits in steps of 64), always with
// a 160-bit q so that a DSA signature stays within 48 bytes.
#include "kitalgorithmobject.h"
#include "kitcontext.h"
#include "kitkeyobject.h"

#include <openssl/bn.h>
#include <openssl/dsa.h>
#include <openssl/rsa.h>

#include <memory>
#include <new>

namespace kit {

namespace {

const int DSA_Q_BITS = 160;
const unsigned DSA_P_BITS_MIN = 512;
const unsigned DSA_P_BITS_MAX = 1024;
const unsigned DSA_P_BITS_STEP = 64;

// Accepts 512, 576 and so on up to 1024. A size of 1000 is in range but fails, as 1000 % 64 is 40.
bool isDSAPrimeSize(unsigned bits)
{
    return bits >= DSA_P_BITS_MIN && bits <= DSA_P_BITS_MAX && bits % DSA_P_BITS_STEP == 0;
}

// Holds no state: its presence on an algorithm object records that generateInit succeeded, which
// is what ready() looks for.
class GenerateOperation final : public Operation {};

Method methodOf(AI type)
{
    switch (type) {
    case AI::RSAKeyGen: return Method::RSA_KEY_GEN;
    case AI::DSAParamGen: return Method::DSA_PARAM_GEN;
    case AI::DSAKeyGen: return Method::DSA_KEY_GEN;
    default: return Method::END;
    }
}

// The type is compared too, because one operation class serves all three kinds of generation: an
// object prepared for DSA parameters must not pass as a key pair generator.
bool ready(AlgorithmObject* generator, AI type)
{
    return generator != nullptr && generator->operation<GenerateOperation>() != nullptr &&
           generator->type() == type;
}

// Returns a new key that the caller must free, or null if any step fails.
EVP_PKEY* generateRSA(const RSAKeyGenParams& params)
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(KitContext::libctx(), "RSA", nullptr);
    // The exponent is read as big-endian bytes, so 01 00 01 becomes 65537.
    BIGNUM* e = BN_bin2bn(params.publicExponent.data, static_cast<int>(params.publicExponent.len),
                          nullptr);
    EVP_PKEY* key = nullptr;
    if (ctx != nullptr && e != nullptr && EVP_PKEY_keygen_init(ctx) > 0 &&
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, static_cast<int>(params.modulusBits)) > 0 &&
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, e) > 0)
        EVP_PKEY_generate(ctx, &key);
    // The set1 call above copies the exponent, so e is still ours to free, on success and failure
    // alike.
    BN_free(e);
    EVP_PKEY_CTX_free(ctx);
    return key;
}

// Both steps of DSA generation follow FIPS 186-2: libcrypto's default
// (FIPS 186-4) takes no p below 1024 bits with a 160-bit q, and checks the
// parameters again when it makes a key from them.
const char DSA_GENERATION_TYPE[] = "fips186_2";

// Makes a key pair over the p, q and g held in parameters, which stay with the caller. The result
// is a new key to free, or null.
EVP_PKEY* generateDSA(EVP_PKEY* parameters)
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(KitContext::libctx(), parameters, nullptr);
    EVP_PKEY* key = nullptr;
    // The generation type can be set only after the init call, which creates the operation that
    // the setting applies to.
    if (ctx != nullptr && EVP_PKEY_keygen_init(ctx) > 0 &&
        EVP_PKEY_CTX_set_dsa_paramgen_type(ctx, DSA_GENERATION_TYPE) > 0)
        EVP_PKEY_generate(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    return key;
}

} // namespace

int generateInit(AlgorithmObject* generator, Chooser chooser)
{
    if (generator == nullptr)
        return STATUS_NULL_ARGUMENT;
    if (!generator->isSet())
        return STATUS_ALGORITHM_NOT_SET;
    const Method method = methodOf(generator->type());
    if (method == Method::END)
        return STATUS_WRONG_ALGORITHM_INFO;
    if (!offers(chooser, method))
        return STATUS_METHOD_NOT_IN_CHOOSER;
    // Checking the size now reports a bad one as STATUS_ALGORITHM_INFO at init, before any
    // operation is started, instead of as an engine failure during generation.
    if (method == Method::DSA_PARAM_GEN && !isDSAPrimeSize(generator->primeBits()))
        return STATUS_ALGORITHM_INFO;
    std::unique_ptr<GenerateOperation> op(new (std::nothrow) GenerateOperation());
    if (!op)
        return STATUS_ALLOC;
    generator->start(std::move(op));
    return STATUS_OK;
}

int generateKeypair(AlgorithmObject* generator, KeyObject* publicKey, KeyObject* privateKey,
                    AlgorithmObject* random)
{
    if (publicKey == nullptr || privateKey == nullptr)
        return STATUS_NULL_ARGUMENT;
    // After the next test, rsa being false means that the generator is ready for DSA, so the flag
    // alone picks the generating function below.
    const bool rsa = ready(generator, AI::RSAKeyGen);
    if (!rsa && !ready(generator, AI::DSAKeyGen))
        return STATUS_NOT_INITIALIZED;
    // The random object is only required to be ready. It is not passed on to the generation, whose
    // random numbers come from libcrypto.
    if (!isRandomReady(random))
        return STATUS_NOT_INITIALIZED;
    // Both objects are checked before the costly generation, so that an occupied private key
    // object cannot be discovered after the public one has been filled.
    if (publicKey->isSet() || privateKey->isSet())
        return STATUS_KEY_ALREADY_SET;
    EVP_PKEY* key = rsa ? generateRSA(generator->rsaKeyGen()) : generateDSA(generator->dsaParameters());
    if (key == nullptr)
        return STATUS_ENGINE;
    // Both objects are filled from the same pair, the flag telling the private half from the
    // public one. The private object is not touched if the public one fails.
    int status = publicKey->setGenerated(key, false);
    if (status == STATUS_OK)
        status = privateKey->setGenerated(key, true);
    // Our reference is dropped whatever the status, so the key must not be used here after this
    // point.
    EVP_PKEY_free(key);
    return status;
}

int generateParameters(AlgorithmObject* generator, AlgorithmObject* result, AlgorithmObject* random)
{
    if (result == nullptr)
        return STATUS_NULL_ARGUMENT;
    if (!ready(generator, AI::DSAParamGen) || !isRandomReady(random))
        return STATUS_NOT_INITIALIZED;
    if (result->isSet())
        return STATUS_ALGORITHM_ALREADY_SET;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(KitContext::libctx(), "DSA", nullptr);
    EVP_PKEY* parameters = nullptr;
    // The chain stops at the first setting that is refused and leaves parameters null, which
    // becomes STATUS_ENGINE below.
    if (ctx != nullptr && EVP_PKEY_paramgen_init(ctx) > 0 &&
        EVP_PKEY_CTX_set_dsa_paramgen_type(ctx, DSA_GENERATION_TYPE) > 0 &&
        EVP_PKEY_CTX_set_dsa_paramgen_bits(ctx, static_cast<int>(generator->primeBits())) > 0 &&
        EVP_PKEY_CTX_set_dsa_paramgen_q_bits(ctx, DSA_Q_BITS) > 0)
        EVP_PKEY_paramgen(ctx, &parameters);
    EVP_PKEY_CTX_free(ctx);
    if (parameters == nullptr)
        return STATUS_ENGINE;
    // The pointer is handed to result and not freed here, unlike the key in generateKeypair.
    return result->setDSAKeyGen(parameters);
}

} // namespace kit
