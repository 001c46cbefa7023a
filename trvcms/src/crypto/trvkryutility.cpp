/*
 * Offers one-call cryptographic operations (random data, key generation, digests, signatures,
 * encryption, Base64) on top of an algorithm factory, and turns passwords into byte buffers. A
 * public method traces its name, binds the factory method and its arguments with maker(), and
 * passes the result to a helper such as secretKey() or encrypt(). The helpers all end in once(),
 * which picks the factory, creates the algorithm, uses it for a single operation and deletes it.
 * No algorithm state survives between calls, so whatever a later step needs, such as an
 * initialization vector or a key recovery block, is copied out to the caller.
 */
#include "trvkryutility.h"

#include "trvasnutility.h"
#include "trvautoptr.h"
#include "trvkrycompositealgorithmfactory.h"
#include "trvkryutilityimpl.h"
#include "trvtracescope.h"

#include <climits>
#include <cstring>
#include <type_traits>

using namespace trvkryutility;

namespace {

using Factory = TRVKRYAlgorithmFactory;

// A null factory stands for the default one, looked up at each call. The default is dereferenced
// here, so getDefaultAlgorithmFactory() has to return a non-null pointer.
const Factory& chosen(const Factory* factory)
{
    return factory != nullptr ? *factory : *TRVKRYUtility::getDefaultAlgorithmFactory();
}

// A maker of the factory with copies of its arguments (views, keys that
// share their bytes), called on whichever factory the operation ends up with.
template <class Algorithm, class... Params, class... Args>
auto maker(Algorithm* (Factory::*make)(Params...) const, const Args&... args)
{
    // Params and Args are deduced separately, so the usual argument conversions apply at this
    // call. As an example, maker(&Factory::make_RC2_SecretKeyGenAlgorithm, 128u) gives a callable
    // that runs factory.make_RC2_SecretKeyGenAlgorithm(128). Views and pointers are copied without
    // what they point to, so the caller's bytes must last until the operation is over.
    return [make, args...](const Factory& factory) { return (factory.*make)(args...); };
}

// The common shape of the family: a new algorithm object from the factory,
// refused with 572006 when the factory declines, used once and deleted on
// the way out, also by an exception.
template <class Make, class Use>
auto once(int line, const Factory* factory, Make make, Use use)
{
    const Factory& source = chosen(factory);
    using Algorithm = std::remove_pointer_t<decltype(make(source))>;
    // The decltype above is not evaluated, so the factory is asked for an object just once, here.
    TRVAutoPtr<Algorithm> algorithm(make(source));
    // The line is that of the public method, so the error points at the operation requested and
    // not at this helper. raise() has to throw, because the pointer is dereferenced next.
    if (algorithm.get() == nullptr)
        raise(line, TRVKRY_ERR_ALGORITHM_NOT_SUPPORTED);
    // The auto return type drops references, so the result leaves by value and does not depend on
    // the algorithm, which is deleted on return.
    return use(*algorithm);
}

// The lambda's parameter type fixes the kind of algorithm: a maker bound to a factory method of
// another kind does not compile.
template <class Make>
TRVKRYKeyPair keyPair(int line, const Factory* factory, Make make)
{
    return once(line, factory, make, [](TRVKRYPublicKeyGenAlgorithm& a) { return a.generateKeyPair(); });
}

// The vector comes before the key: the password-based generators hand out
// the one derived with it.
template <class Make>
TRVKRYKey secretKey(int line, const Factory* factory, Make make, TRVBuffer* initVector)
{
    return once(line, factory, make, [initVector](TRVKRYSecretKeyGenAlgorithm& a) {
        // Null means that the caller wants no vector. Otherwise *initVector is overwritten before
        // the key exists, so it has changed even if generateKey() then throws.
        if (initVector != nullptr)
            *initVector = a.generateInitVector(0);
        return a.generateKey();
    });
}

// The data is captured by reference, which holds because once() runs the lambda before it returns.
template <class Make>
TRVBuffer digest(int line, const Factory* factory, Make make, const r_buffer_t& data)
{
    return once(line, factory, make, [&data](TRVKRYDigestAlgorithm& a) { return a.digestData(data); });
}

// The private key is already bound in the maker and reaches the algorithm at its creation; the
// lambda adds just the data.
template <class Make>
TRVBuffer sign(int line, const Factory* factory, Make make, const r_buffer_t& data)
{
    return once(line, factory, make, [&data](TRVKRYSignatureAlgorithm& a) { return a.signData(data); });
}

// The result is the algorithm's own answer about the signature. An algorithm the factory does not
// offer raises an error and is not reported as false.
template <class Make>
bool verify(int line, const Factory* factory, Make make, const r_buffer_t& data, const r_buffer_t& signature)
{
    return once(line, factory, make,
                [&](TRVKRYVerificationAlgorithm& a) { return a.verifyData(data, signature); });
}

template <class Make>
TRVBuffer encrypt(int line, const Factory* factory, Make make, const r_buffer_t& data, TRVBuffer* keyRecoveryBlock)
{
    return once(line, factory, make, [&](TRVKRYEncryptionAlgorithm& a) {
        // The block is asked for before the data is encrypted. It is reached through a pointer
        // obtained from the algorithm, so its content is copied out before once() deletes that
        // object. If the algorithm returns null, the caller's buffer keeps its earlier content, so
        // a caller who must tell the cases apart should pass in an empty one.
        if (keyRecoveryBlock != nullptr) {
            const TRVBuffer* block = a.getKeyRecoveryBlock();
            if (block != nullptr)
                *keyRecoveryBlock = *block;
        }
        return a.encryptData(data);
    });
}

// A key recovery block is an input in this direction and is bound in the maker, so unlike
// encrypt() this helper has no parameter for it.
template <class Make>
TRVBuffer decrypt(int line, const Factory* factory, Make make, const r_buffer_t& data)
{
    return once(line, factory, make, [&data](TRVKRYDecryptionAlgorithm& a) { return a.decryptData(data); });
}

// Gives the length without the terminator, so an empty password is accepted and yields 0. The line
// comes from the calling method, so errors are reported there.
unsigned int lengthOf(const char* password, int line)
{
    if (password == nullptr)
        raise(line, TRV_ERR_INVALID_ARGUMENT, "password is null");
    const size_t length = std::strlen(password);
    // Where size_t is wider than unsigned int, a longer password would be cut down by the cast:
    // with 32 bits, 4294967301 would become 5.
    if (length > UINT_MAX)
        raise(line, TRV_ERR_RANGE_EXCEEDED, "password is too long");
    return static_cast<unsigned int>(length);
}

}  // namespace

TRVKRYUtility::TRVKRYUtility() {}

TRVKRYUtility::~TRVKRYUtility() {}

TRVKRYAlgorithmFactory* TRVKRYUtility::getDefaultAlgorithmFactory()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "getDefaultAlgorithmFactory");
    // The pointer is borrowed: the helpers here use the default factory without deleting it.
    return TRVKRYCompositeAlgorithmFactory::getDefaultImpl();
}

// The seed is optional and is passed on as a pointer, so null reaches the factory method as null,
// and a seed that is given must outlive the call.
TRVBuffer TRVKRYUtility::generateRandomData(unsigned int length, const r_buffer_t* seed, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "generateRandomData");
    return once(__LINE__, factory, maker(&Factory::make_Default_RandomDataGenAlgorithm, seed),
                [length](TRVKRYRandomDataGenAlgorithm& a) { return a.generateRandomData(length); });
}

// The size is not checked here. If the factory declines it by returning null, the caller sees the
// same error as for an unsupported algorithm.
TRVKRYKeyPair TRVKRYUtility::generateKeyPair_RSA(unsigned int modulusBits, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "generateKeyPair_RSA");
    return keyPair(__LINE__, factory, maker(&Factory::make_RSA_PublicKeyGenAlgorithm, modulusBits));
}

TRVKRYKeyPair TRVKRYUtility::generateKeyPair_DSA(unsigned int primeBits, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "generateKeyPair_DSA");
    return keyPair(__LINE__, factory, maker(&Factory::make_DSA_PublicKeyGenAlgorithm, primeBits));
}

// The key and the vector come from the same algorithm object, so a caller who needs both has to
// get them in one call; two calls use two separate generators.
TRVKRYKey TRVKRYUtility::generateKey_DES(TRVBuffer* initVector, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "generateKey_DES");
    return secretKey(__LINE__, factory, maker(&Factory::make_DES_SecretKeyGenAlgorithm), initVector);
}

TRVKRYKey TRVKRYUtility::generateKey_DES2KEY(TRVBuffer* initVector, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "generateKey_DES2KEY");
    return secretKey(__LINE__, factory, maker(&Factory::make_DES2KEY_SecretKeyGenAlgorithm), initVector);
}

TRVKRYKey TRVKRYUtility::generateKey_DES3KEY(TRVBuffer* initVector, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "generateKey_DES3KEY");
    return secretKey(__LINE__, factory, maker(&Factory::make_DES3KEY_SecretKeyGenAlgorithm), initVector);
}

// The size counts bits: 128 asks for a 16-byte key, while passing 16 would ask for one of two
// bytes.
TRVKRYKey TRVKRYUtility::generateKey_RC2(unsigned int keySizeInBits, TRVBuffer* initVector, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "generateKey_RC2");
    return secretKey(__LINE__, factory, maker(&Factory::make_RC2_SecretKeyGenAlgorithm, keySizeInBits), initVector);
}

// RC4 is a stream cipher without an initialization vector, so the fixed null makes secretKey()
// skip that step.
TRVKRYKey TRVKRYUtility::generateKey_RC4(unsigned int keySizeInBits, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "generateKey_RC4");
    return secretKey(__LINE__, factory, maker(&Factory::make_RC4_SecretKeyGenAlgorithm, keySizeInBits), nullptr);
}

// In password-based encryption after PKCS #5, the key and the vector both follow from the
// password, the salt and the iteration count, so the decrypting side has to supply the same three
// values. The password and the salt are passed as views, and their bytes must stay unchanged until
// the key is returned.
TRVKRYKey TRVKRYUtility::generateKey_PBEDESWithMD2(const r_buffer_t& password, const r_buffer_t& salt,
                                                   unsigned int iterationCount, TRVBuffer* initVector,
                                                   const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "generateKey_PBEDESWithMD2");
    return secretKey(__LINE__, factory,
                     maker(&Factory::make_PBEDESWithMD2_SecretKeyGenAlgorithm, password, salt, iterationCount),
                     initVector);
}

TRVKRYKey TRVKRYUtility::generateKey_PBEDESWithMD5(const r_buffer_t& password, const r_buffer_t& salt,
                                                   unsigned int iterationCount, TRVBuffer* initVector,
                                                   const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "generateKey_PBEDESWithMD5");
    return secretKey(__LINE__, factory,
                     maker(&Factory::make_PBEDESWithMD5_SecretKeyGenAlgorithm, password, salt, iterationCount),
                     initVector);
}

// Differs from the MD2 and MD5 variants just in the factory method it binds, so a change to the
// shared arguments has to be made in all three.
TRVKRYKey TRVKRYUtility::generateKey_PBEDESWithSHA1(const r_buffer_t& password, const r_buffer_t& salt,
                                                    unsigned int iterationCount, TRVBuffer* initVector,
                                                    const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "generateKey_PBEDESWithSHA1");
    return secretKey(__LINE__, factory,
                     maker(&Factory::make_PBEDESWithSHA1_SecretKeyGenAlgorithm, password, salt, iterationCount),
                     initVector);
}

// The password bytes go to the factory as given, with no conversion at this point. PKCS #12
// derives keys from a password of two-byte characters with a two-byte zero terminator, which is
// the form getVirtualPassword() builds.
TRVKRYKey TRVKRYUtility::generateKey_PFXDES3KEYWithSHA1(const r_buffer_t& password, const r_buffer_t& salt,
                                                        unsigned int iterationCount, TRVBuffer* initVector,
                                                        const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "generateKey_PFXDES3KEYWithSHA1");
    return secretKey(__LINE__, factory,
                     maker(&Factory::make_PFXDES3KEYWithSHA1_SecretKeyGenAlgorithm, password, salt, iterationCount),
                     initVector);
}

// The key size leads the bound arguments because the factory method takes it first. Size and
// iteration count are both unsigned int, so swapping them would still compile.
TRVKRYKey TRVKRYUtility::generateKey_PFXRC2WithSHA1(unsigned int keySizeInBits, const r_buffer_t& password,
                                                    const r_buffer_t& salt, unsigned int iterationCount,
                                                    TRVBuffer* initVector, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "generateKey_PFXRC2WithSHA1");
    return secretKey(__LINE__, factory,
                     maker(&Factory::make_PFXRC2WithSHA1_SecretKeyGenAlgorithm, keySizeInBits, password, salt,
                           iterationCount),
                     initVector);
}

// As with generateKey_RC4(), there is no vector to hand out, so the caller gets the key alone.
TRVKRYKey TRVKRYUtility::generateKey_PFXRC4WithSHA1(unsigned int keySizeInBits, const r_buffer_t& password,
                                                    const r_buffer_t& salt, unsigned int iterationCount,
                                                    const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "generateKey_PFXRC4WithSHA1");
    return secretKey(__LINE__, factory,
                     maker(&Factory::make_PFXRC4WithSHA1_SecretKeyGenAlgorithm, keySizeInBits, password, salt,
                           iterationCount),
                     nullptr);
}

// The data is digested in one piece; there is no way here to feed it in parts, so the caller needs
// all of it in memory.
TRVBuffer TRVKRYUtility::digestData_MD2(const r_buffer_t& data, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "digestData_MD2");
    return digest(__LINE__, factory, maker(&Factory::make_MD2_DigestAlgorithm), data);
}

TRVBuffer TRVKRYUtility::digestData_MD5(const r_buffer_t& data, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "digestData_MD5");
    return digest(__LINE__, factory, maker(&Factory::make_MD5_DigestAlgorithm), data);
}

TRVBuffer TRVKRYUtility::digestData_SHA1(const r_buffer_t& data, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "digestData_SHA1");
    return digest(__LINE__, factory, maker(&Factory::make_SHA1_DigestAlgorithm), data);
}

// With two buffers the first is the key, so digestData_MD2(a, b) is a keyed digest of b and not a
// digest of a followed by b.
TRVBuffer TRVKRYUtility::digestData_MD2(const r_buffer_t& key, const r_buffer_t& data, const Factory* factory)
{
    // The unkeyed overload traces under the same name, so the line passed here is what tells the
    // two apart.
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "digestData_MD2");
    return digest(__LINE__, factory, maker(&Factory::make_MD2_KeyedDigestAlgorithm, key), data);
}

TRVBuffer TRVKRYUtility::digestData_MD5(const r_buffer_t& key, const r_buffer_t& data, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "digestData_MD5");
    return digest(__LINE__, factory, maker(&Factory::make_MD5_KeyedDigestAlgorithm, key), data);
}

TRVBuffer TRVKRYUtility::digestData_SHA1(const r_buffer_t& key, const r_buffer_t& data, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "digestData_SHA1");
    return digest(__LINE__, factory, maker(&Factory::make_SHA1_KeyedDigestAlgorithm, key), data);
}

// The data is handed over as it is, with no digest computed at this level, so callers pass the
// message itself. The key is not tested for being private or RSA before it goes to the factory.
TRVBuffer TRVKRYUtility::signData_MD2WithRSA(const TRVKRYKey& privateKey, const r_buffer_t& data,
                                             const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "signData_MD2WithRSA");
    return sign(__LINE__, factory, maker(&Factory::make_MD2WithRSA_SignatureAlgorithm, privateKey), data);
}

TRVBuffer TRVKRYUtility::signData_MD5WithRSA(const TRVKRYKey& privateKey, const r_buffer_t& data,
                                             const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "signData_MD5WithRSA");
    return sign(__LINE__, factory, maker(&Factory::make_MD5WithRSA_SignatureAlgorithm, privateKey), data);
}

TRVBuffer TRVKRYUtility::signData_SHA1WithRSA(const TRVKRYKey& privateKey, const r_buffer_t& data,
                                              const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "signData_SHA1WithRSA");
    return sign(__LINE__, factory, maker(&Factory::make_SHA1WithRSA_SignatureAlgorithm, privateKey), data);
}

TRVBuffer TRVKRYUtility::signData_SHA1WithDSA(const TRVKRYKey& privateKey, const r_buffer_t& data,
                                              const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "signData_SHA1WithDSA");
    return sign(__LINE__, factory, maker(&Factory::make_SHA1WithDSA_SignatureAlgorithm, privateKey), data);
}

// Data and signature have the same type, so exchanging them compiles; the order here is the one
// verifyData() expects.
bool TRVKRYUtility::verifyData_MD2WithRSA(const TRVKRYKey& publicKey, const r_buffer_t& data,
                                          const r_buffer_t& signature, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "verifyData_MD2WithRSA");
    return verify(__LINE__, factory, maker(&Factory::make_MD2WithRSA_VerificationAlgorithm, publicKey), data,
                  signature);
}

bool TRVKRYUtility::verifyData_MD5WithRSA(const TRVKRYKey& publicKey, const r_buffer_t& data,
                                          const r_buffer_t& signature, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "verifyData_MD5WithRSA");
    return verify(__LINE__, factory, maker(&Factory::make_MD5WithRSA_VerificationAlgorithm, publicKey), data,
                  signature);
}

bool TRVKRYUtility::verifyData_SHA1WithRSA(const TRVKRYKey& publicKey, const r_buffer_t& data,
                                           const r_buffer_t& signature, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "verifyData_SHA1WithRSA");
    return verify(__LINE__, factory, maker(&Factory::make_SHA1WithRSA_VerificationAlgorithm, publicKey), data,
                  signature);
}

// Checks what signData_SHA1WithDSA() produces; the digest and the key algorithm must both match
// those used for signing.
bool TRVKRYUtility::verifyData_SHA1WithDSA(const TRVKRYKey& publicKey, const r_buffer_t& data,
                                           const r_buffer_t& signature, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "verifyData_SHA1WithDSA");
    return verify(__LINE__, factory, maker(&Factory::make_SHA1WithDSA_VerificationAlgorithm, publicKey), data,
                  signature);
}

// The data goes over in one piece and is not split here. With PKCS #1 v1.5 padding, a 1024-bit RSA
// key takes at most 128 - 11 = 117 bytes, so larger content is normally encrypted with a symmetric
// key, and that key with RSA.
TRVBuffer TRVKRYUtility::encryptData_RSAPKCS(const TRVKRYKey& key, const r_buffer_t& data,
                                             TRVBuffer* keyRecoveryBlock, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "encryptData_RSAPKCS");
    return encrypt(__LINE__, factory, maker(&Factory::make_RSAPKCS_EncryptionAlgorithm, key), data,
                   keyRecoveryBlock);
}

// The vector and the padding value are passed on without being interpreted. The caller has to keep
// both, since decryptData_DESCBCIV8() needs the same ones; the result is just what encryptData()
// returns.
TRVBuffer TRVKRYUtility::encryptData_DESCBCIV8(const TRVKRYKey& key, const r_buffer_t& initVector, int padding,
                                               const r_buffer_t& data, TRVBuffer* keyRecoveryBlock,
                                               const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "encryptData_DESCBCIV8");
    return encrypt(__LINE__, factory, maker(&Factory::make_DESCBCIV8_EncryptionAlgorithm, key, initVector, padding),
                   data, keyRecoveryBlock);
}

// The key's algorithm is not compared with the cipher here, so a key made for another one goes on
// to the factory unchanged.
TRVBuffer TRVKRYUtility::encryptData_DES2KEYEDECBCIV8(const TRVKRYKey& key, const r_buffer_t& initVector,
                                                      int padding, const r_buffer_t& data,
                                                      TRVBuffer* keyRecoveryBlock, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "encryptData_DES2KEYEDECBCIV8");
    return encrypt(__LINE__, factory,
                   maker(&Factory::make_DES2KEYEDECBCIV8_EncryptionAlgorithm, key, initVector, padding), data,
                   keyRecoveryBlock);
}

TRVBuffer TRVKRYUtility::encryptData_DES3KEYEDECBCIV8(const TRVKRYKey& key, const r_buffer_t& initVector,
                                                      int padding, const r_buffer_t& data,
                                                      TRVBuffer* keyRecoveryBlock, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "encryptData_DES3KEYEDECBCIV8");
    return encrypt(__LINE__, factory,
                   maker(&Factory::make_DES3KEYEDECBCIV8_EncryptionAlgorithm, key, initVector, padding), data,
                   keyRecoveryBlock);
}

TRVBuffer TRVKRYUtility::encryptData_RC2CBCIV8(const TRVKRYKey& key, const r_buffer_t& initVector, int padding,
                                               const r_buffer_t& data, TRVBuffer* keyRecoveryBlock,
                                               const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "encryptData_RC2CBCIV8");
    return encrypt(__LINE__, factory, maker(&Factory::make_RC2CBCIV8_EncryptionAlgorithm, key, initVector, padding),
                   data, keyRecoveryBlock);
}

// A stream cipher works without blocks, so neither a vector nor a padding value is bound.
TRVBuffer TRVKRYUtility::encryptData_RC4(const TRVKRYKey& key, const r_buffer_t& data, TRVBuffer* keyRecoveryBlock,
                                         const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "encryptData_RC4");
    return encrypt(__LINE__, factory, maker(&Factory::make_RC4_EncryptionAlgorithm, key), data, keyRecoveryBlock);
}

// The recovery block is a pointer to an input here, whereas encryptData_RSAPKCS() fills a buffer
// with it. Null is passed on to the factory method as it is.
TRVBuffer TRVKRYUtility::decryptData_RSAPKCS(const TRVKRYKey& key, const r_buffer_t& data,
                                             const r_buffer_t* keyRecoveryBlock, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "decryptData_RSAPKCS");
    return decrypt(__LINE__, factory, maker(&Factory::make_RSAPKCS_DecryptionAlgorithm, key, keyRecoveryBlock),
                   data);
}

// Key, vector and padding have to be the ones used for encryption. The recovery block comes last
// in the factory's argument list although this method takes it after the data.
TRVBuffer TRVKRYUtility::decryptData_DESCBCIV8(const TRVKRYKey& key, const r_buffer_t& initVector, int padding,
                                               const r_buffer_t& data, const r_buffer_t* keyRecoveryBlock,
                                               const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "decryptData_DESCBCIV8");
    return decrypt(__LINE__, factory,
                   maker(&Factory::make_DESCBCIV8_DecryptionAlgorithm, key, initVector, padding, keyRecoveryBlock),
                   data);
}

TRVBuffer TRVKRYUtility::decryptData_DES2KEYEDECBCIV8(const TRVKRYKey& key, const r_buffer_t& initVector,
                                                      int padding, const r_buffer_t& data,
                                                      const r_buffer_t* keyRecoveryBlock, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "decryptData_DES2KEYEDECBCIV8");
    return decrypt(__LINE__, factory,
                   maker(&Factory::make_DES2KEYEDECBCIV8_DecryptionAlgorithm, key, initVector, padding,
                         keyRecoveryBlock),
                   data);
}

TRVBuffer TRVKRYUtility::decryptData_DES3KEYEDECBCIV8(const TRVKRYKey& key, const r_buffer_t& initVector,
                                                      int padding, const r_buffer_t& data,
                                                      const r_buffer_t* keyRecoveryBlock, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "decryptData_DES3KEYEDECBCIV8");
    return decrypt(__LINE__, factory,
                   maker(&Factory::make_DES3KEYEDECBCIV8_DecryptionAlgorithm, key, initVector, padding,
                         keyRecoveryBlock),
                   data);
}

TRVBuffer TRVKRYUtility::decryptData_RC2CBCIV8(const TRVKRYKey& key, const r_buffer_t& initVector, int padding,
                                               const r_buffer_t& data, const r_buffer_t* keyRecoveryBlock,
                                               const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "decryptData_RC2CBCIV8");
    return decrypt(__LINE__, factory,
                   maker(&Factory::make_RC2CBCIV8_DecryptionAlgorithm, key, initVector, padding, keyRecoveryBlock),
                   data);
}

// Mirrors encryptData_RC4(): apart from the key, just the optional recovery block is bound.
TRVBuffer TRVKRYUtility::decryptData_RC4(const TRVKRYKey& key, const r_buffer_t& data,
                                         const r_buffer_t* keyRecoveryBlock, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "decryptData_RC4");
    return decrypt(__LINE__, factory, maker(&Factory::make_RC4_DecryptionAlgorithm, key, keyRecoveryBlock), data);
}

// Encoding needs no key but still goes through the factory, so it can be refused like any cipher
// when the chosen factory does not offer it.
TRVBuffer TRVKRYUtility::encodeData_BASE64(const r_buffer_t& data, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "encodeData_BASE64");
    return once(__LINE__, factory, maker(&Factory::make_BASE64_EncodeAlgorithm),
                [&data](TRVKRYEncodeAlgorithm& a) { return a.encodeData(data); });
}

// The input is not examined here; how malformed Base64 is treated is up to the algorithm the
// factory supplies.
TRVBuffer TRVKRYUtility::decodeData_BASE64(const r_buffer_t& data, const Factory* factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "decodeData_BASE64");
    return once(__LINE__, factory, maker(&Factory::make_BASE64_DecodeAlgorithm),
                [&data](TRVKRYDecodeAlgorithm& a) { return a.decodeData(data); });
}

// The characters go straight into sensitive storage: no other copy of the
// password is made.
TRVBuffer TRVKRYUtility::getPasswordAsBuffer(const char* password)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "getPasswordAsBuffer");
    // A null or overlong password raises here, before any buffer is created.
    const unsigned int length = lengthOf(password, __LINE__);
    TRVBuffer buffer;
    // The mark has to come before assign(), so that the storage receiving the characters is
    // already sensitive. The terminator is not copied: "abc" gives 3 bytes.
    buffer.setSensitiveData();
    buffer.assign(length, reinterpret_cast<const unsigned char*>(password));
    return buffer;
}

// Built in sensitive storage of its final size, which the result then owns.
TRVBuffer TRVKRYUtility::getVirtualPassword(const char* password, const r_buffer_t& prefix)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_KRY, "getVirtualPassword");
    const TRVBuffer characters = getPasswordAsBuffer(password);
    // Room for the prefix, two bytes per character and a two-byte terminator. A 4-byte prefix with
    // the password "ab" takes 4 + 2 * 2 + 2 = 10 bytes. The 2ULL factor keeps the sum in a 64-bit
    // type, since in 32 bits a length of 2147483648 doubled would wrap to 0 and pass the check
    // below.
    const unsigned long long total = prefix.length + 2ULL * characters.getLength() + 2;
    if (total > UINT_MAX)
        raise(__LINE__, TRV_ERR_RANGE_EXCEEDED, "password is too long");
    buffer_t unicode(static_cast<unsigned long>(total), TRVASNUtility::DEFAULT_MEMORY_FUNCS, ASN_SENSITIVE);
    unicode.append(prefix);
    // Each byte becomes a big-endian 16-bit unit with a zero high half, so "ab" turns into 00 61
    // 00 62. The widening goes byte by byte, which reads the password as one byte per character.
    for (unsigned int i = 0; i < characters.getLength(); ++i) {
        unicode.append(static_cast<unsigned char>(0));
        unicode.append(characters.getValue()[i]);
    }
    // The terminator is part of the result and of its length, as PKCS #12 key derivation expects.
    // An empty password therefore still yields the prefix and these two zero bytes.
    unicode.append(static_cast<unsigned char>(0));
    unicode.append(static_cast<unsigned char>(0));
    return TRVBuffer(std::move(unicode));
}
