/*
 * Turns plain DER encodings of RSA and DSA keys into libcrypto keys. Each import peels off the
 * outer structure, reads the INTEGERs as spans that point into the caller's buffer, and copies
 * them into BIGNUMs, from which fromNumbers() builds the key. Parsing is strict: a wrong tag, a
 * missing number or a trailing byte at any level gives null. A key that is returned belongs to the
 * caller.
 */
#include "kitkeyimport.h"

#include "kitder.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/params.h>

#include <memory>

namespace kit {

namespace {

using der::Span;

// rsaEncryption (1.2.840.113549.1.1.1) with NULL parameters.
const unsigned char RSA_ALGORITHM[] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                       0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};
// id-dsa of X9.57 and of OIW.
const unsigned char DSA_X957[] = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x01};
const unsigned char DSA_OIW[] = {0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x0C};

// This and the deleters below let unique_ptr release libcrypto objects on every early return.
struct BuilderFree {
    void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
// Numbers marked secure go to the block of the array that is cleansed
// when it is freed.
struct ParamsFree {
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
// Wipes the number before freeing it, for public values as well, so one deleter serves both kinds.
struct BignumFree {
    void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
using Bignum = std::unique_ptr<BIGNUM, BignumFree>;
struct ContextFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct BnContextFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

// A number from BN_secure_new carries the secure flag, by which the parameter builder later
// recognizes a secret. Null means that allocation or conversion failed. The cast to int cannot
// truncate, since der::element() limits a value to 0xFFFFFF bytes.
Bignum number(const Span& value, bool secret)
{
    Bignum n(secret ? BN_secure_new() : BN_new());
    if (n && !BN_bin2bn(value.at, static_cast<int>(value.size()), n.get()))
        n.reset();
    return n;
}

// A key of the type from its numbers; those at or after firstSecret are
// private.
EVP_PKEY* fromNumbers(OSSL_LIB_CTX* libctx, const char* type, const char* const* names, BIGNUM* const* numbers,
                      size_t count, size_t firstSecret)
{
    std::unique_ptr<OSSL_PARAM_BLD, BuilderFree> builder(OSSL_PARAM_BLD_new());
    if (!builder)
        return nullptr;
    // A null entry is a number() call that failed, caught here for all callers. The builder keeps
    // only pointers to the BIGNUMs until OSSL_PARAM_BLD_to_param copies them, so they must outlive
    // that call.
    for (size_t i = 0; i < count; ++i)
        if (numbers[i] == nullptr || !OSSL_PARAM_BLD_push_BN(builder.get(), names[i], numbers[i]))
            return nullptr;
    std::unique_ptr<OSSL_PARAM, ParamsFree> params(OSSL_PARAM_BLD_to_param(builder.get()));
    std::unique_ptr<EVP_PKEY_CTX, ContextFree> context(EVP_PKEY_CTX_new_from_name(libctx, type, nullptr));
    EVP_PKEY* key = nullptr;
    // firstSecret equal to count means that there is no private number: an RSA public key passes 2
    // and 2, a private one 8 and 2. Here it only chooses the selection; secrecy was settled when
    // each BIGNUM was made.
    const int selection = firstSecret < count ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
        EVP_PKEY_fromdata(context.get(), &key, selection, params.get()) <= 0)
        return nullptr;
    return key;
}

EVP_PKEY* fromSpans(OSSL_LIB_CTX* libctx, const char* type, const char* const* names, const Span* values,
                    size_t count, size_t firstSecret)
{
    // Eight is the largest count passed, for an RSA private key; a longer list needs larger
    // arrays. The first array owns the numbers and the second holds the plain pointers that
    // fromNumbers() takes.
    Bignum numbers[8];
    BIGNUM* raw[8] = {};
    for (size_t i = 0; i < count; ++i)
        raw[i] = (numbers[i] = number(values[i], i >= firstSecret)).get();
    return fromNumbers(libctx, type, names, raw, count, firstSecret);
}

// Compares the whole identifier byte for byte, so one without the NULL parameters is refused.
bool rsaAlgorithm(Span& in)
{
    return der::fixed(in, RSA_ALGORITHM, sizeof RSA_ALGORITHM);
}

// AlgorithmIdentifier ::= SEQUENCE { id-dsa (either), Dss-Parms }
// Dss-Parms ::= SEQUENCE { p INTEGER, q INTEGER, g INTEGER }
bool dsaAlgorithm(Span& in, Span (&pqg)[3])
{
    // A failed der::fixed() leaves the cursor in place, so the second identifier can be tried at
    // the same spot. The spans in pqg point into the input and are complete only if the function
    // returns true.
    Span algorithm{}, parameters{};
    if (!der::element(in, der::TAG_SEQUENCE, algorithm) ||
        !(der::fixed(algorithm, DSA_X957, sizeof DSA_X957) || der::fixed(algorithm, DSA_OIW, sizeof DSA_OIW)) ||
        !der::element(algorithm, der::TAG_SEQUENCE, parameters) || !algorithm.empty())
        return false;
    for (Span& number : pqg)
        if (!der::integer(parameters, number))
            return false;
    return parameters.empty();
}

// SubjectPublicKeyInfo ::= SEQUENCE { algorithm, subjectPublicKey BIT STRING }
// with no unused bits; the key's own DER is left in `key`.
template <class Algorithm>
bool publicKeyInfo(const unsigned char* der, size_t length, Algorithm algorithm, Span& key)
{
    Span in{der, der + length};
    Span info{}, bits{};
    if (!der::element(in, der::TAG_SEQUENCE, info) || !in.empty() || !algorithm(info) ||
        !der::element(info, der::TAG_BIT_STRING, bits) || !info.empty() || bits.empty() || bits.at[0] != 0)
        return false;
    // The first content byte of a BIT STRING counts its unused bits. It was checked to be zero
    // above and is not part of the key.
    ++bits.at;
    key = bits;
    return true;
}

// PrivateKeyInfo ::= SEQUENCE { version 0, algorithm, privateKey OCTET STRING }
template <class Algorithm>
bool privateKeyInfo(const unsigned char* der, size_t length, Algorithm algorithm, Span& key)
{
    Span in{der, der + length};
    Span info{};
    // Each call advances info, so the order of the tests is the order of the fields, and the final
    // test refuses optional attributes after the key.
    return der::element(in, der::TAG_SEQUENCE, info) && in.empty() && der::zero(info) && algorithm(info) &&
           der::element(info, der::TAG_OCTET_STRING, key) && info.empty();
}

} // namespace

// RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER }
EVP_PKEY* importPlainRSAPublicKey(OSSL_LIB_CTX* libctx, const unsigned char* der, size_t length)
{
    Span bits{}, key{};
    Span numbers[2];
    if (!publicKeyInfo(der, length, rsaAlgorithm, bits) || !der::element(bits, der::TAG_SEQUENCE, key) ||
        !bits.empty() || !der::integer(key, numbers[0]) || !der::integer(key, numbers[1]) || !key.empty())
        return nullptr;
    const char* const names[] = {OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_E};
    // Both numbers are public, so firstSecret is the count.
    return fromSpans(libctx, "RSA", names, numbers, 2, 2);
}

// RSAPrivateKey ::= SEQUENCE { version 0, n, e, d, p, q, dp, dq, qinv }
EVP_PKEY* importPlainRSAPrivateKey(OSSL_LIB_CTX* libctx, const unsigned char* der, size_t length)
{
    Span octets{}, key{};
    if (!privateKeyInfo(der, length, rsaAlgorithm, octets) || !der::element(octets, der::TAG_SEQUENCE, key) ||
        !octets.empty() || !der::zero(key))
        return nullptr;
    Span numbers[8];
    // The numbers are matched to the names below by position alone, so both must keep the order of
    // the encoding.
    for (Span& n : numbers)
        if (!der::integer(key, n))
            return nullptr;
    if (!key.empty())
        return nullptr;
    const char* const names[] = {OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
                                 OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
                                 OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                                 OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    // Numbers from index 2 on, beginning with d, are secret; n and e are not.
    return fromSpans(libctx, "RSA", names, numbers, 8, 2);
}

// DSAPublicKey ::= INTEGER (y)
EVP_PKEY* importPlainDSAPublicKey(OSSL_LIB_CTX* libctx, const unsigned char* der, size_t length)
{
    Span pqg[3];
    Span bits{}, y{};
    // Captures pqg so that the parameters, which sit inside the algorithm identifier, are still at
    // hand once publicKeyInfo() has returned.
    auto algorithm = [&](Span& in) { return dsaAlgorithm(in, pqg); };
    if (!publicKeyInfo(der, length, algorithm, bits) || !der::integer(bits, y) || !bits.empty())
        return nullptr;
    // The domain parameters come from the identifier and y from the BIT STRING; they are joined
    // here in the order of the names.
    const Span numbers[] = {pqg[0], pqg[1], pqg[2], y};
    const char* const names[] = {OSSL_PKEY_PARAM_FFC_P, OSSL_PKEY_PARAM_FFC_Q, OSSL_PKEY_PARAM_FFC_G,
                                 OSSL_PKEY_PARAM_PUB_KEY};
    return fromSpans(libctx, "DSA", names, numbers, 4, 4);
}

// The private key is INTEGER (x); y = g^x mod p, computed in constant time.
EVP_PKEY* importPlainDSAPrivateKey(OSSL_LIB_CTX* libctx, const unsigned char* der, size_t length)
{
    Span pqg[3];
    Span octets{}, x{};
    auto algorithm = [&](Span& in) { return dsaAlgorithm(in, pqg); };
    if (!privateKeyInfo(der, length, algorithm, octets) || !der::integer(octets, x) || !octets.empty())
        return nullptr;
    Bignum p = number(pqg[0], false), q = number(pqg[1], false), g = number(pqg[2], false);
    Bignum priv = number(x, true), pub(BN_new());
    // A secure context takes its temporary numbers from the secure heap too, as they depend on the
    // private value.
    std::unique_ptr<BN_CTX, BnContextFree> ctx(BN_CTX_secure_new_ex(libctx));
    // A zero p is refused before it can serve as a modulus.
    if (!p || !q || !g || !priv || !pub || !ctx || BN_is_zero(p.get()))
        return nullptr;
    BN_set_flags(priv.get(), BN_FLG_CONSTTIME);
    // The encoding holds only x, so y is computed: p = 23, g = 4 and x = 3 give 64 mod 23 = 18.
    // Montgomery arithmetic needs an odd modulus, so an even p fails here and gives null.
    if (!BN_mod_exp_mont_consttime(pub.get(), g.get(), priv.get(), p.get(), ctx.get(), nullptr))
        return nullptr;
    const char* const names[] = {OSSL_PKEY_PARAM_FFC_P, OSSL_PKEY_PARAM_FFC_Q, OSSL_PKEY_PARAM_FFC_G,
                                 OSSL_PKEY_PARAM_PUB_KEY, OSSL_PKEY_PARAM_PRIV_KEY};
    BIGNUM* const numbers[] = {p.get(), q.get(), g.get(), pub.get(), priv.get()};
    // Only x, at index 4, is private, and that selects a whole key pair.
    return fromNumbers(libctx, "DSA", names, numbers, 5, 4);
}

} // namespace kit
