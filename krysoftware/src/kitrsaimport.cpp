/*
 * Parses the two plain RSA encodings by hand and builds libcrypto keys from the integers found.
 * Each parsing helper takes a span by reference and moves its start past what it read, so the
 * order of the calls in a condition is the order of the fields in the encoding. An importer
 * descends by reading an element's contents into a new span, and checks that each span is used up.
 * Only when the whole structure has matched are the collected spans turned into numbers by
 * fromNumbers.
 */
#include "kitrsaimport.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/params.h>

#include <cstring>
#include <memory>

namespace kit {

namespace {

// rsaEncryption (1.2.840.113549.1.1.1) with NULL parameters.
const unsigned char RSA_ALGORITHM[] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                       0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};

// A half-open range into the caller's buffer. It owns nothing, so the DER bytes must outlive every
// span taken from them.
struct Span {
    const unsigned char* at;
    const unsigned char* end;
    size_t size() const { return static_cast<size_t>(end - at); }
    bool empty() const { return at == end; }
};

// One DER element of the given tag; lengths in minimal form up to three
// bytes, and never past the span.
bool element(Span& in, unsigned char tag, Span& contents)
{
    if (in.size() < 2 || in.at[0] != tag)
        return false;
    const unsigned char* p = in.at + 2;
    size_t length = in.at[1];
    // With the top bit set, the low bits count the length bytes that follow: 82 01 0A means two
    // bytes and a length of 266. A count of 0, the indefinite form, is not DER.
    if (length & 0x80) {
        const size_t count = length & 0x7F;
        if (count == 0 || count > 3 || static_cast<size_t>(in.end - p) < count || p[0] == 0)
            return false;
        length = 0;
        for (size_t i = 0; i < count; ++i)
            length = length << 8 | p[i];
        p += count;
        // Lengths below 128 must use the short form, so 81 7F is refused although its value is
        // clear.
        if (length < 0x80)
            return false;
    }
    // Compares with the bytes left before adding to p, so no pointer beyond the buffer is ever
    // formed. The input span moves only on success.
    if (static_cast<size_t>(in.end - p) < length)
        return false;
    contents = {p, p + length};
    in.at = p + length;
    return true;
}

// A non-negative INTEGER in minimal form, its magnitude without the sign
// byte.
bool integer(Span& in, Span& magnitude)
{
    if (!element(in, 0x02, magnitude) || magnitude.empty() || (magnitude.at[0] & 0x80) != 0)
        return false;
    // A leading zero is allowed only where the next byte would otherwise look negative: 00 80
    // gives the magnitude 80, 00 7F is refused, and a lone 80 was already refused above. Zero
    // itself stays as the single byte 00.
    if (magnitude.size() > 1 && magnitude.at[0] == 0) {
        if ((magnitude.at[1] & 0x80) == 0)
            return false;
        ++magnitude.at;
    }
    return true;
}

bool rsaAlgorithm(Span& in)
{
    if (in.size() < sizeof RSA_ALGORITHM || std::memcmp(in.at, RSA_ALGORITHM, sizeof RSA_ALGORITHM) != 0)
        return false;
    in.at += sizeof RSA_ALGORITHM;
    return true;
}

// Serves both versions in a private key, the outer PrivateKeyInfo and the inner RSAPrivateKey,
// where 0 means two primes.
bool zeroVersion(Span& in)
{
    Span version{};
    return integer(in, version) && version.size() == 1 && version.at[0] == 0;
}

struct BuilderFree {
    void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
// Numbers marked secure go to the block of the array that is cleansed
// when it is freed.
struct ParamsFree {
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
// Clears the number before freeing it, as it may be a private one.
struct BignumFree {
    void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
struct ContextFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

// names and values run in parallel, and count must not exceed the 8 slots below. Returns a key the
// caller must free, or null.
EVP_PKEY* fromNumbers(OSSL_LIB_CTX* libctx, const char* const* names, const Span* values, size_t count,
                      bool secret)
{
    std::unique_ptr<OSSL_PARAM_BLD, BuilderFree> builder(OSSL_PARAM_BLD_new());
    if (!builder)
        return nullptr;
    // The builder keeps only pointers to the numbers, so they have to live until the parameters
    // are made from it.
    std::unique_ptr<BIGNUM, BignumFree> numbers[8];
    for (size_t i = 0; i < count; ++i) {
        // Secure numbers also make the builder place their copies in secure memory, so the choice
        // here covers the parameters too.
        numbers[i].reset(secret ? BN_secure_new() : BN_new());
        if (!numbers[i] || !BN_bin2bn(values[i].at, static_cast<int>(values[i].size()), numbers[i].get()) || !OSSL_PARAM_BLD_push_BN(builder.get(), names[i], numbers[i].get()))
            return nullptr;
    }
    std::unique_ptr<OSSL_PARAM, ParamsFree> params(OSSL_PARAM_BLD_to_param(builder.get()));
    std::unique_ptr<EVP_PKEY_CTX, ContextFree> context(EVP_PKEY_CTX_new_from_name(libctx, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
        EVP_PKEY_fromdata(context.get(), &key, secret ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        return nullptr;
    return key;
}

} // namespace

EVP_PKEY* importPlainRSAPublicKey(OSSL_LIB_CTX* libctx, const unsigned char* der, size_t length)
{
    Span in{der, der + length};
    Span info{}, bits{}, key{};
    Span numbers[2];
    if (!element(in, 0x30, info) || !in.empty() || !rsaAlgorithm(info) || !element(info, 0x03, bits) ||
        !info.empty() || bits.empty() || bits.at[0] != 0)
        return nullptr;
    // Skips the count of unused bits that opens a BIT STRING; it was checked to be 0, as the key
    // inside is whole bytes.
    ++bits.at;
    if (!element(bits, 0x30, key) || !bits.empty() || !integer(key, numbers[0]) || !integer(key, numbers[1]) ||
        !key.empty())
        return nullptr;
    const char* const names[] = {OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_E};
    return fromNumbers(libctx, names, numbers, 2, false);
}

EVP_PKEY* importPlainRSAPrivateKey(OSSL_LIB_CTX* libctx, const unsigned char* der, size_t length)
{
    Span in{der, der + length};
    Span info{}, octets{}, key{};
    if (!element(in, 0x30, info) || !in.empty() || !zeroVersion(info) || !rsaAlgorithm(info) ||
        !element(info, 0x04, octets) || !info.empty() || !element(octets, 0x30, key) || !octets.empty() ||
        !zeroVersion(key))
        return nullptr;
    // The eight integers arrive in the RSAPrivateKey order: n, e, d, the primes, their exponents,
    // the coefficient. The names array below must keep that order.
    Span numbers[8];
    for (Span& number : numbers)
        if (!integer(key, number))
            return nullptr;
    // Anything after the coefficient, such as further primes, makes this not the plain form.
    if (!key.empty())
        return nullptr;
    const char* const names[] = {OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
                                 OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
                                 OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                                 OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    return fromNumbers(libctx, names, numbers, 8, true);
}

} // namespace kit
