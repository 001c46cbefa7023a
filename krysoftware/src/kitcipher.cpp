// The kit's encryption and decryption calls: DES, triple DES, RC2 and RC4
// through EVP ciphers, and the RSA PKCS #1 v1.5 block operations.
#include "kitalgorithmobject.h"
#include "kitcontext.h"
#include "kitkeyobject.h"

#include <openssl/core_names.h>
#include <openssl/params.h>
#include <openssl/rsa.h>

#include <climits>
#include <cstring>
#include <memory>
#include <new>

namespace kit {

namespace {

const unsigned LARGEST_INPUT = INT_MAX - 64;

struct CipherRow {
    AI type;
    KitContext::CipherKind kind;
    bool padded;
    Method encrypt;
    Method decrypt;
    unsigned keyLength;  // 0: any length the cipher takes
};

const CipherRow CIPHERS[] = {
    {AI::DES_CBC_IV8, KitContext::DES_CBC, false, Method::DES_CBC_ENCRYPT, Method::DES_CBC_DECRYPT, 8},
    {AI::DES_CBCPadIV8, KitContext::DES_CBC, true, Method::DES_CBC_ENCRYPT, Method::DES_CBC_DECRYPT, 8},
    {AI::DES_EDE3_CBC_IV8, KitContext::DES_EDE3_CBC, false, Method::DES_EDE3_CBC_ENCRYPT,
     Method::DES_EDE3_CBC_DECRYPT, 24},
    {AI::DES_EDE3_CBCPadIV8, KitContext::DES_EDE3_CBC, true, Method::DES_EDE3_CBC_ENCRYPT,
     Method::DES_EDE3_CBC_DECRYPT, 24},
    {AI::RC2_CBC, KitContext::RC2_CBC, false, Method::RC2_CBC_ENCRYPT, Method::RC2_CBC_DECRYPT, 0},
    {AI::RC2_CBCPad, KitContext::RC2_CBC, true, Method::RC2_CBC_ENCRYPT, Method::RC2_CBC_DECRYPT, 0},
    {AI::RC4, KitContext::RC4, false, Method::RC4_ENCRYPT, Method::RC4_DECRYPT, 0},
};

const CipherRow* findCipher(AI type)
{
    for (const CipherRow& row : CIPHERS)
        if (row.type == type)
            return &row;
    return nullptr;
}

// Kept after its final step, so that the next init reuses its libcrypto
// context instead of making a new one, and for the same key in the same
// direction its key schedule too: a block cipher then only takes its IV
// again, RC4 its key (a stream has no IV to start over from).
class SymmetricOperation final : public Operation {
public:
    ~SymmetricOperation() override { EVP_CIPHER_CTX_free(ctx); }
    EVP_CIPHER_CTX* ctx = nullptr;
    unsigned blockSize = 1;
    bool encrypt = true;
    bool running = false;
    // What the context was last set up with; row null when it is unusable.
    const CipherRow* row = nullptr;
    SecretBytes key;

    bool keyedFor(const CipherRow& r, const SecretBytes& k, bool enc) const
    {
        return row == &r && encrypt == enc && key.size() == k.size() &&
               CRYPTO_memcmp(key.data(), k.data(), k.size()) == 0;
    }
};

// RSA works on one block: the input is collected and transformed at the end.
class RSAOperation final : public Operation {
public:
    ~RSAOperation() override { EVP_PKEY_CTX_free(ctx); }
    EVP_PKEY_CTX* ctx = nullptr;
    bool encrypt = true;
    bool publicKey = true;
    unsigned modulusLength = 0;
    SecretBytes input;
    bool running = true;  // dropped, not kept, when it ends
};

// Sets the context up from scratch for the cipher, key and direction;
// whatever it held before is released, as a new context would have.  A key
// of the cipher's own length needs one init; another length, and RC2's
// effective bits, are set between giving the cipher and giving the key.
bool setUpContext(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* evp, const CipherRow& row,
                  const AlgorithmObject* cipher, const SecretBytes& key, bool encrypt)
{
    const int enc = encrypt ? 1 : 0;
    const unsigned char* iv = row.kind == KitContext::RC4 ? nullptr : cipher->iv();
    const int keyLength = static_cast<int>(key.size());
    const int padding = row.padded ? 1 : 0;
    if (row.kind != KitContext::RC2_CBC && keyLength == EVP_CIPHER_get_key_length(evp))
        return EVP_CipherInit_ex2(ctx, evp, key.data(), iv, enc, nullptr) &&
               EVP_CIPHER_CTX_set_padding(ctx, padding);
    bool ok = EVP_CipherInit_ex2(ctx, evp, nullptr, nullptr, enc, nullptr) &&
              EVP_CIPHER_CTX_set_key_length(ctx, keyLength);
    if (ok && row.kind == KitContext::RC2_CBC) {
        unsigned bits = cipher->effectiveKeyBits();
        OSSL_PARAM params[] = {OSSL_PARAM_construct_uint(OSSL_CIPHER_PARAM_RC2_KEYBITS, &bits),
                               OSSL_PARAM_construct_end()};
        ok = EVP_CIPHER_CTX_set_params(ctx, params);
    }
    return ok && EVP_CipherInit_ex2(ctx, nullptr, key.data(), iv, enc, nullptr) &&
           EVP_CIPHER_CTX_set_padding(ctx, padding);
}

// The object's symmetric operation, kept from an earlier init, or a new one.
SymmetricOperation* symmetricOperation(AlgorithmObject* cipher)
{
    if (auto* op = cipher->operation<SymmetricOperation>())
        return op;
    std::unique_ptr<SymmetricOperation> op(new (std::nothrow) SymmetricOperation());
    if (!op || (op->ctx = EVP_CIPHER_CTX_new()) == nullptr)
        return nullptr;
    cipher->start(std::move(op));
    return cipher->operation<SymmetricOperation>();
}

// The context set up again for the key it holds: the IV, or RC4's key.
// Without a cipher, an init keeps the context's padding.
bool restart(const SymmetricOperation& op, const AlgorithmObject* cipher)
{
    const bool stream = op.row->kind == KitContext::RC4;
    return EVP_CipherInit_ex2(op.ctx, nullptr, stream ? op.key.data() : nullptr, stream ? nullptr : cipher->iv(),
                              op.encrypt ? 1 : 0, nullptr);
}

int initSymmetric(AlgorithmObject* cipher, const CipherRow& row, KeyObject* key, bool encrypt)
{
    const SecretBytes& bytes = key->bytes();
    const EVP_CIPHER* evp = KitContext::cipher(row.kind);
    if (evp == nullptr)
        return STATUS_ENGINE;
    if (key->pkey() != nullptr || bytes.empty() ||
        (row.keyLength != 0 && bytes.size() != row.keyLength) || bytes.size() > 256 ||
        (row.kind == KitContext::RC2_CBC && bytes.size() > 128))
        return STATUS_WRONG_KEY;
    SymmetricOperation* op = symmetricOperation(cipher);
    if (op == nullptr)
        return STATUS_ALLOC;
    if (op->keyedFor(row, bytes, encrypt)) {
        op->running = restart(*op, cipher);
    } else {
        op->row = nullptr;
        op->running = setUpContext(op->ctx, evp, row, cipher, bytes, encrypt);
        if (op->running) {
            op->row = &row;
            op->key = bytes;
            op->encrypt = encrypt;
            op->blockSize = static_cast<unsigned>(EVP_CIPHER_CTX_get_block_size(op->ctx));
        }
    }
    if (!op->running) {
        op->row = nullptr;
        return STATUS_ENGINE;
    }
    return STATUS_OK;
}

int initRSA(AlgorithmObject* cipher, KeyObject* key, Chooser chooser, bool encrypt)
{
    const bool publicOp = cipher->type() == AI::PKCS_RSAPublic;
    const Method method = publicOp ? (encrypt ? Method::RSA_PUBLIC_ENCRYPT : Method::RSA_PUBLIC_DECRYPT)
                                   : (encrypt ? Method::RSA_PRIVATE_ENCRYPT : Method::RSA_PRIVATE_DECRYPT);
    if (!offers(chooser, method))
        return STATUS_METHOD_NOT_IN_CHOOSER;
    if (!key->isRSA() || (!publicOp && !key->isPrivate()))
        return STATUS_WRONG_KEY;
    std::unique_ptr<RSAOperation> op(new (std::nothrow) RSAOperation());
    if (!op)
        return STATUS_ALLOC;
    op->ctx = EVP_PKEY_CTX_new_from_pkey(KitContext::libctx(), key->pkey(), nullptr);
    if (op->ctx == nullptr)
        return STATUS_ENGINE;
    // Public key: block type 2 out, block type 1 in.  Private key: the reverse.
    int ok = publicOp ? (encrypt ? EVP_PKEY_encrypt_init(op->ctx) : EVP_PKEY_verify_recover_init(op->ctx))
                      : (encrypt ? EVP_PKEY_sign_init(op->ctx) : EVP_PKEY_decrypt_init(op->ctx));
    if (ok <= 0 || EVP_PKEY_CTX_set_rsa_padding(op->ctx, RSA_PKCS1_PADDING) <= 0)
        return STATUS_ENGINE;
    op->encrypt = encrypt;
    op->publicKey = publicOp;
    op->modulusLength = static_cast<unsigned>(EVP_PKEY_get_size(key->pkey()));
    cipher->start(std::move(op));
    return STATUS_OK;
}

int cipherInit(AlgorithmObject* cipher, KeyObject* key, Chooser chooser, bool encrypt)
{
    if (cipher == nullptr || key == nullptr)
        return STATUS_NULL_ARGUMENT;
    if (!cipher->isSet())
        return STATUS_ALGORITHM_NOT_SET;
    if (!key->isSet())
        return STATUS_KEY_NOT_SET;
    if (cipher->type() == AI::PKCS_RSAPublic || cipher->type() == AI::PKCS_RSAPrivate)
        return initRSA(cipher, key, chooser, encrypt);
    const CipherRow* row = findCipher(cipher->type());
    if (row == nullptr)
        return STATUS_WRONG_ALGORITHM_INFO;
    if (!offers(chooser, encrypt ? row->encrypt : row->decrypt))
        return STATUS_METHOD_NOT_IN_CHOOSER;
    return initSymmetric(cipher, *row, key, encrypt);
}

int symmetricUpdate(SymmetricOperation* op, unsigned char* out, unsigned int* outLen,
                    unsigned int maxOut, const unsigned char* in, unsigned int inLen)
{
    if (inLen > LARGEST_INPUT)
        return STATUS_INPUT_LEN;
    // EVP writes at most the input plus one block (held back bytes included).
    const unsigned bound = inLen + (op->blockSize > 1 ? op->blockSize : 0);
    if (maxOut < bound)
        return STATUS_OUTPUT_LEN;
    if (inLen == 0) {
        *outLen = 0;
        return STATUS_OK;
    }
    if (in == nullptr || out == nullptr)
        return STATUS_NULL_ARGUMENT;
    int written = 0;
    if (!EVP_CipherUpdate(op->ctx, out, &written, in, static_cast<int>(inLen)))
        return STATUS_ENGINE;
    *outLen = static_cast<unsigned>(written);
    return STATUS_OK;
}

int symmetricFinal(SymmetricOperation* op, unsigned char* out, unsigned int* outLen,
                   unsigned int maxOut)
{
    const unsigned bound = op->blockSize > 1 ? op->blockSize : 0;
    if (maxOut < bound)
        return STATUS_OUTPUT_LEN;
    unsigned char block[EVP_MAX_BLOCK_LENGTH];
    int written = 0;
    const int ok = EVP_CipherFinal_ex(op->ctx, block, &written);
    if (ok && written > 0)
        std::memcpy(out, block, static_cast<unsigned>(written));
    OPENSSL_cleanse(block, sizeof block);
    if (!ok)
        return STATUS_INPUT_DATA;
    *outLen = static_cast<unsigned>(written);
    return STATUS_OK;
}

int rsaUpdate(RSAOperation* op, unsigned int* outLen, const unsigned char* in, unsigned int inLen)
{
    if (inLen > op->modulusLength - op->input.size())
        return STATUS_INPUT_LEN;
    if (inLen > 0 && in == nullptr)
        return STATUS_NULL_ARGUMENT;
    op->input.insert(op->input.end(), in, in + inLen);
    *outLen = 0;
    return STATUS_OK;
}

int rsaFinal(RSAOperation* op, unsigned char* out, unsigned int* outLen, unsigned int maxOut)
{
    // A block to open is exactly the modulus length (RFC 8017, 7.2.2 and
    // 8.2.2 step 1): libcrypto's raw operation would take a shorter one as
    // if zeros led it.
    if (!op->encrypt && op->input.size() != op->modulusLength)
        return STATUS_INPUT_LEN;
    SecretBytes result(op->modulusLength);
    size_t len = result.size();
    const unsigned char* in = op->input.data();
    const size_t inLen = op->input.size();
    int ok = 0;
    if (op->publicKey)
        ok = op->encrypt ? EVP_PKEY_encrypt(op->ctx, result.data(), &len, in, inLen)
                         : EVP_PKEY_verify_recover(op->ctx, result.data(), &len, in, inLen);
    else
        ok = op->encrypt ? EVP_PKEY_sign(op->ctx, result.data(), &len, in, inLen)
                         : EVP_PKEY_decrypt(op->ctx, result.data(), &len, in, inLen);
    if (ok <= 0)
        return STATUS_INPUT_DATA;
    if (len > maxOut)
        return STATUS_OUTPUT_LEN;
    if (len > 0)
        std::memcpy(out, result.data(), len);
    *outLen = static_cast<unsigned>(len);
    return STATUS_OK;
}

// The running operation of the object when it goes in the given direction.
template <class T>
T* running(AlgorithmObject* cipher, bool encrypt)
{
    T* op = cipher->operation<T>();
    return op != nullptr && op->running && op->encrypt == encrypt ? op : nullptr;
}

int cipherUpdate(AlgorithmObject* cipher, bool encrypt, unsigned char* out, unsigned int* outLen,
                 unsigned int maxOut, const unsigned char* in, unsigned int inLen,
                 AlgorithmObject* random)
{
    if (cipher == nullptr || outLen == nullptr)
        return STATUS_NULL_ARGUMENT;
    if (auto* op = running<SymmetricOperation>(cipher, encrypt))
        return symmetricUpdate(op, out, outLen, maxOut, in, inLen);
    if (auto* op = running<RSAOperation>(cipher, encrypt)) {
        if (op->encrypt && op->publicKey && !isRandomReady(random))
            return STATUS_NOT_INITIALIZED;
        return rsaUpdate(op, outLen, in, inLen);
    }
    return STATUS_NOT_INITIALIZED;
}

int cipherFinal(AlgorithmObject* cipher, bool encrypt, unsigned char* out, unsigned int* outLen,
                unsigned int maxOut, AlgorithmObject* random)
{
    if (cipher == nullptr || outLen == nullptr)
        return STATUS_NULL_ARGUMENT;
    // A final step ends the operation, unless there was too little room.
    if (auto* op = running<SymmetricOperation>(cipher, encrypt)) {
        const int status = symmetricFinal(op, out, outLen, maxOut);
        op->running = status == STATUS_OUTPUT_LEN;
        return status;
    }
    auto* op = running<RSAOperation>(cipher, encrypt);
    if (op == nullptr || (op->encrypt && op->publicKey && !isRandomReady(random)))
        return STATUS_NOT_INITIALIZED;
    const int status = rsaFinal(op, out, outLen, maxOut);
    if (status != STATUS_OUTPUT_LEN)
        cipher->stop();
    return status;
}

} // namespace

int encryptInit(AlgorithmObject* cipher, KeyObject* key, Chooser chooser)
{
    return cipherInit(cipher, key, chooser, true);
}

int encryptUpdate(AlgorithmObject* cipher, unsigned char* out, unsigned int* outLen,
                  unsigned int maxOut, const unsigned char* in, unsigned int inLen,
                  AlgorithmObject* random)
{
    return cipherUpdate(cipher, true, out, outLen, maxOut, in, inLen, random);
}

int encryptFinal(AlgorithmObject* cipher, unsigned char* out, unsigned int* outLen,
                 unsigned int maxOut, AlgorithmObject* random)
{
    return cipherFinal(cipher, true, out, outLen, maxOut, random);
}

int decryptInit(AlgorithmObject* cipher, KeyObject* key, Chooser chooser)
{
    return cipherInit(cipher, key, chooser, false);
}

int decryptUpdate(AlgorithmObject* cipher, unsigned char* out, unsigned int* outLen,
                  unsigned int maxOut, const unsigned char* in, unsigned int inLen,
                  AlgorithmObject* random)
{
    return cipherUpdate(cipher, false, out, outLen, maxOut, in, inLen, random);
}

int decryptFinal(AlgorithmObject* cipher, unsigned char* out, unsigned int* outLen,
                 unsigned int maxOut, AlgorithmObject* random)
{
    return cipherFinal(cipher, false, out, outLen, maxOut, random);
}

} // namespace kit
