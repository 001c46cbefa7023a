/*
 * Builds the algorithm objects of the software provider: generators, digests, signatures, ciphers
 * and Base64 coders. Each public maker opens a trace scope, checks what is special to it and
 * mostly hands over to a shared template or helper. Makers that take a key have it converted to a
 * kit key first, and the conversion's size in bits doubles as its success flag, with 0 meaning
 * declined. A declined request is traced with its reason and yields null, so callers must test
 * every product before use. The makers are const and leave the factory unchanged; products are new
 * objects that belong to the caller.
 */
#include "softwarekryalgorithmfactory.h"

#include "secretbytes.h"
#include "softwarekrydecodealgorithm.h"
#include "softwarekrydecryptionalgorithm.h"
#include "softwarekrydigestalgorithm.h"
#include "softwarekryencodealgorithm.h"
#include "softwarekryencryptionalgorithm.h"
#include "softwarekrykeyeddigestalgorithm.h"
#include "softwarekrypublickeycache.h"
#include "softwarekrypublickeygenalgorithm.h"
#include "softwarekryrandomdatagenalgorithm.h"
#include "softwarekrysecretkeygenalgorithm.h"
#include "softwarekrysignaturealgorithm.h"
#include "softwarekrysupport.h"
#include "softwarekryverificationalgorithm.h"
#include "trvtrace.h"
#include "trvtracescope.h"

// Products come from new (std::nothrow): no memory gives a null product.
#include <memory>
#include <new>

namespace {

const char SOURCE[] = "krysoftware/src/softwarekryalgorithmfactory";
const unsigned DES_LENGTH = 8;
const unsigned IV_LENGTH = 8;
const unsigned SALT_LENGTH = 8;
// A DSA signature is at most SEQUENCE { INTEGER r, INTEGER s } with 160-bit
// r and s: 48 bytes.  FIPS 186-2 keys have a q of 160 bits, no more and no
// fewer; keys with another q are declined, for signing and verifying alike.
const unsigned DSA_MAX_SIGNATURE = 48;
const unsigned DSA_SUBPRIME_LENGTH = 20;

using Key = TRVKRYKey;
using Secret = SoftwareKRYSecretKeyGenAlgorithm;

// Accepts whole bytes only: 40 and 128 pass, 0 and 41 do not. No upper limit is applied here.
bool validKeySize(unsigned bits)
{
    return bits != 0 && bits % 8 == 0;
}

// The kit's item has a non-const data pointer, hence the cast. The item only points at the
// caller's bytes, so they must outlive its use.
kit::Item itemOf(const unsigned char* data, unsigned long length)
{
    return {const_cast<unsigned char*>(data), SoftwareKRYSupport::kitLength(length)};
}

// The kit key information of an asymmetric key, or null when the key's
// type, algorithm and format do not make a key the kit takes.
const kit::KI* asymmetricInfo(const Key& key)
{
    // Static because the function returns a pointer into this table, which has to stay valid after
    // the return.
    static const struct {
        Key::Type type;
        Key::Algorithm algorithm;
        Key::Format format;
        kit::KI info;
        kit::KI components;
    } rows[] = {
        {Key::TYPE_PUBLIC, Key::ALGORITHM_RSA, Key::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER, kit::KI::RSAPublicBER,
         kit::KI::RSAPublic},
        {Key::TYPE_PUBLIC, Key::ALGORITHM_DSA, Key::FORMAT_ASNSUBJECTPUBLICKEYINFO_DER, kit::KI::DSAPublicBER,
         kit::KI::DSAPublic},
        {Key::TYPE_PRIVATE, Key::ALGORITHM_RSA, Key::FORMAT_ASNPRIVATEKEYINFO_DER, kit::KI::PKCS_RSAPrivateBER,
         kit::KI::PKCS_RSAPrivate},
        {Key::TYPE_PRIVATE, Key::ALGORITHM_DSA, Key::FORMAT_ASNPRIVATEKEYINFO_DER, kit::KI::DSAPrivateBER,
         kit::KI::DSAPrivate},
    };
    // All three properties must match within one row. An RSA public key labelled with the private
    // key format finds no row, even though each value occurs somewhere in the table.
    for (const auto& row : rows)
        if (row.type == key.getType() && row.algorithm == key.getAlgorithm() && row.format == key.getFormat())
            return &row.info;
    return nullptr;
}

// The size in bits of a kit key: of the modulus for RSA, of the prime p for
// DSA; 0 for a DSA key whose q is not of 160 bits.
unsigned asymmetricSize(const BSAFEUtility::Key& kitKey, const Key& key)
{
    // Counted in whole bytes, so a modulus stored in 128 bytes gives 1024 even if its top bit is
    // clear.
    if (key.getAlgorithm() == Key::ALGORITHM_RSA)
        return 8 * BSAFEUtility::getRSAModulusLength(kitKey.obj());
    const bool isPublic = key.getType() == Key::TYPE_PUBLIC;
    const void* info = nullptr;
    // The information type requested here must agree with the cast below, because the kit returns
    // an untyped pointer and the public and private structures differ.
    BSAFEUtility::getKeyInfo(&info, kitKey.obj(), isPublic ? kit::KI::DSAPublic : kit::KI::DSAPrivate);
    const kit::DSAParams& params = isPublic ? static_cast<const kit::DSAPublicComponents*>(info)->params
                                            : static_cast<const kit::DSAPrivateComponents*>(info)->params;
    // Twenty bytes alone are not enough: with the top bit clear the value has at most 159 bits.
    // The length is tested first, so data[0] is read only when there is a first byte.
    const bool q160 = params.subPrime.len == DSA_SUBPRIME_LENGTH && (params.subPrime.data[0] & 0x80) != 0;
    return q160 ? 8 * params.prime.len : 0;
}

} // namespace

// Declares a local object named scope, so it can stand only once in a block and lasts until that
// block ends.
#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, name)
// Returns from the enclosing function, which must therefore return a pointer. The do-while makes
// it one statement, so it can follow an if without braces.
#define DECLINE(reason)                                              \
    do {                                                             \
        SoftwareKRYSupport::traceDecline(SOURCE, __LINE__, reason);  \
        return nullptr;                                              \
    } while (0)
// The same for functions that return a size, where 0 is the failure value.
#define DECLINE_SIZE(reason)                                         \
    do {                                                             \
        SoftwareKRYSupport::traceDecline(SOURCE, __LINE__, reason);  \
        return 0;                                                    \
    } while (0)

TRV_DEFINE_IDENTITY(SoftwareKRYAlgorithmFactory, TRVKRYAlgorithmFactory, "SoftwareKRYAlgorithmFactory")

SoftwareKRYAlgorithmFactory::SoftwareKRYAlgorithmFactory(const TRVKRYAttachInfo::SOFTWARE& attachInfo)
    : m_attachInfo(attachInfo)
{
    SCOPE("SoftwareKRYAlgorithmFactory::ctor");
}

SoftwareKRYAlgorithmFactory::SoftwareKRYAlgorithmFactory(const SoftwareKRYAlgorithmFactory& other)
    : TRVKRYAlgorithmFactory(other), m_attachInfo(other.m_attachInfo)
{
    SCOPE("SoftwareKRYAlgorithmFactory::ctor");
}

SoftwareKRYAlgorithmFactory::~SoftwareKRYAlgorithmFactory()
{
    SCOPE("SoftwareKRYAlgorithmFactory::dtor");
}

// Copies the attach information into a new factory that the caller must delete. Unlike the makers
// it uses plain new, so running out of memory throws here and does not give null.
TRVKRYAlgorithmFactory* SoftwareKRYAlgorithmFactory::duplicate() const
{
    SCOPE("duplicate");
    return new SoftwareKRYAlgorithmFactory(*this);
}

// --- key conversion ---------------------------------------------------------

unsigned SoftwareKRYAlgorithmFactory::asymmetricKeyToBSAFEKey(const TRVKRYKey& key, BSAFEUtility::Key& kitKey,
                                                              TRVKRYKey::Algorithm expected)
{
    SCOPE("asymmetricKeyToBSAFEKey");
    // ALGORITHM_NONE switches this check off and lets the key's own algorithm decide; any other
    // value must match exactly.
    if (expected != Key::ALGORITHM_NONE && key.getAlgorithm() != expected)
        DECLINE_SIZE("keyAlgorithm is invalid");
    const TRVBuffer& blob = key.getKeyBlob();
    if (blob.getLength() == 0)
        DECLINE_SIZE("keyBlob is invalid");
    // Worked out before the cache is consulted, so a key with an unsupported combination of type,
    // algorithm and format is declined without a lookup.
    const kit::KI* info = asymmetricInfo(key);
    if (info == nullptr)
        DECLINE_SIZE("key is invalid");
    unsigned bits = 0;
    // A hit supplies both the kit key and its size, which skips the decoding and the size check
    // below. That is sound because only keys that passed the check are put in the cache.
    if (SoftwareKRYPublicKeyCache::find(key, kitKey, bits))
        return bits;
    const kit::Item item = itemOf(blob.getValue(), blob.getLength());
    // Converted into a local key first, so that a key declined below is not assigned to the
    // caller's kitKey.
    const BSAFEUtility::Key converted(*info, &item);
    bits = asymmetricSize(converted, key);
    if (bits == 0)
        DECLINE_SIZE("dsaKey subprime is not of 160 bits");
    // Must stay behind the size check; otherwise a DSA key with an unsuitable q would be declined
    // the first time and accepted from the cache the next.
    SoftwareKRYPublicKeyCache::keep(key, converted, bits);
    kitKey = converted;
    return bits;
}

// Turns a clear secret key into a kit key and returns its size in bits, or 0 when it is declined.
// The size counts the bytes as stored, so DES parity bits are included: 8 bytes give 64.
unsigned SoftwareKRYAlgorithmFactory::symmetricKeyToBSAFEKey(const TRVKRYKey& key, BSAFEUtility::Key& kitKey,
                                                             TRVKRYKey::Algorithm expected)
{
    SCOPE("symmetricKeyToBSAFEKey");
    if (expected != Key::ALGORITHM_NONE && key.getAlgorithm() != expected)
        DECLINE_SIZE("keyAlgorithm is invalid");
    const TRVBuffer& blob = key.getKeyBlob();
    const unsigned length = blob.getLength();
    if (length == 0)
        DECLINE_SIZE("keyBlob is invalid");
    if (key.getType() != Key::TYPE_SECRET || key.getFormat() != Key::FORMAT_CLEAR_BUFFER)
        DECLINE_SIZE("key is invalid");
    const unsigned char* bytes = blob.getValue();
    // A wrong length leaves the switch by break and ends at the common decline at the bottom; the
    // successful cases return directly.
    switch (key.getAlgorithm()) {
    case Key::ALGORITHM_DES:
        if (length != DES_LENGTH)
            break;
        kitKey = BSAFEUtility::Key(kit::KI::DES8, bytes);
        return 64;
    case Key::ALGORITHM_DES2KEY: {
        if (length != 2 * DES_LENGTH)
            break;
        // The kit's three-key EDE runs a two-key key as K1 K2 K1.
        SecretBytes expanded(bytes, bytes + length);
        // The first 8 bytes are appended from the original blob, since a vector may not insert a
        // range of its own elements. Bytes 0 to 15 become 0 to 15 followed by 0 to 7, 24 in all.
        expanded.insert(expanded.end(), bytes, bytes + DES_LENGTH);
        const kit::Item item = {expanded.data(), static_cast<unsigned>(expanded.size())};
        kitKey = BSAFEUtility::Key(kit::KI::Item, &item);
        // Reports the size of the key as given, not of the 24 bytes handed to the kit, which would
        // be 192.
        return 128;
    }
    case Key::ALGORITHM_DES3KEY:
    case Key::ALGORITHM_RC2:
    case Key::ALGORITHM_RC4: {
        // Only the three-key form has a fixed length, 24 bytes. RC2 and RC4 keys of any non-empty
        // length pass, so a 5-byte key returns 40.
        if (key.getAlgorithm() == Key::ALGORITHM_DES3KEY && length != 3 * DES_LENGTH)
            break;
        const kit::Item item = itemOf(bytes, length);
        kitKey = BSAFEUtility::Key(kit::KI::Item, &item);
        return 8 * length;
    }
    default:
        break;
    }
    DECLINE_SIZE("key is invalid");
}

// --- shared maker steps -----------------------------------------------------

namespace {

// Rows 30 to 33 and 36 to 39: a CBC cipher over a secret key and an 8-byte IV.
template <class T>
T* makeBlockCipher(Key::Algorithm expected, const Key& key, const r_buffer_t& initVector, int pad)
{
    // Checked before the key is touched, because the kit gets the IV below as a bare pointer
    // without a length. When both IV and key are bad, the IV is the reason traced.
    if (initVector.length != IV_LENGTH)
        DECLINE("initVector is invalid");
    BSAFEUtility::Key kitKey;
    const unsigned bits = SoftwareKRYAlgorithmFactory::symmetricKeyToBSAFEKey(key, kitKey, expected);
    // Nothing is traced here because the conversion has already traced its own reason.
    if (bits == 0)
        return nullptr;
    // Any non-zero pad selects the padding variant of the cipher.
    const bool padded = pad != 0;
    if (expected == Key::ALGORITHM_RC2) {
        // RC2 takes its effective key size as a parameter besides the key. It is set to the full
        // key length here, so a 5-byte key runs with 40 effective bits.
        const kit::RC2CBCParams params = {bits, initVector.data};
        const BSAFEUtility::Algorithm algorithm(padded ? kit::AI::RC2_CBCPad : kit::AI::RC2_CBC, &params);
        // The nothrow form covers only the allocation of the object; an exception thrown by its
        // constructor still reaches the caller.
        return new (std::nothrow) T(SoftwareKRYCipher::RC2_CBC, algorithm, kitKey, bits);
    }
    // From here on the key is DES or one of the two triple DES forms. Both of those use the same
    // EDE algorithm, since the conversion has already brought a two-key key to 24 bytes.
    const bool des = expected == Key::ALGORITHM_DES;
    const kit::AI type = des ? (padded ? kit::AI::DES_CBCPadIV8 : kit::AI::DES_CBC_IV8)
                             : (padded ? kit::AI::DES_EDE3_CBCPadIV8 : kit::AI::DES_EDE3_CBC_IV8);
    // These algorithms take the IV itself as their information, whereas RC2 wraps it in a
    // structure.
    const BSAFEUtility::Algorithm algorithm(type, initVector.data);
    return new (std::nothrow)
                    T(des ? SoftwareKRYCipher::DES_CBC : SoftwareKRYCipher::DES3_EDE_CBC, algorithm, kitKey, bits);
}

// Rows 29 and 35: RSA PKCS #1, the public-key operation for a public key.
template <class T>
T* makeRSACipher(const Key& key)
{
    BSAFEUtility::Key kitKey;
    const unsigned bits = SoftwareKRYAlgorithmFactory::asymmetricKeyToBSAFEKey(key, kitKey, Key::ALGORITHM_RSA);
    if (bits == 0)
        return nullptr;
    // The key's type alone picks the operation. T decides whether the product encrypts or
    // decrypts, so a private key given to the encryption maker gets the private-key algorithm.
    const BSAFEUtility::Algorithm algorithm(
        key.getType() == Key::TYPE_PUBLIC ? kit::AI::PKCS_RSAPublic : kit::AI::PKCS_RSAPrivate, nullptr);
    return new (std::nothrow) T(SoftwareKRYCipher::RSA_PKCS, algorithm, kitKey, bits);
}

// Rows 34 and 40.
template <class T>
T* makeRC4(const Key& key)
{
    BSAFEUtility::Key kitKey;
    const unsigned bits = SoftwareKRYAlgorithmFactory::symmetricKeyToBSAFEKey(key, kitKey, Key::ALGORITHM_RC4);
    if (bits == 0)
        return nullptr;
    // A stream cipher, so there is no IV to check and no padding choice to pass on.
    const BSAFEUtility::Algorithm algorithm(kit::AI::RC4, nullptr);
    return new (std::nothrow) T(SoftwareKRYCipher::RC4, algorithm, kitKey, bits);
}

// Rows 21 to 24.
TRVKRYSignatureAlgorithm* makeSigner(const Key& key, const char* reason, Key::Algorithm expected, kit::AI type)
{
    // Tested separately because the conversion accepts public and private keys alike. The reason
    // text comes from the maker, so the trace names the kind of key that was wanted.
    if (key.getType() != Key::TYPE_PRIVATE)
        DECLINE(reason);
    BSAFEUtility::Key kitKey;
    const unsigned bits = SoftwareKRYAlgorithmFactory::asymmetricKeyToBSAFEKey(key, kitKey, expected);
    if (bits == 0)
        return nullptr;
    const BSAFEUtility::Algorithm algorithm(type, nullptr);
    const bool dsa = expected == Key::ALGORITHM_DSA;
    // An RSA signature is as long as the modulus, 128 bytes for 1024 bits. A DSA signature does
    // not depend on p: each INTEGER takes at most 2 + 21 bytes, and with the 2-byte SEQUENCE
    // header that makes 48.
    const unsigned maxSignature = dsa ? DSA_MAX_SIGNATURE : bits / 8;
    return new (std::nothrow) SoftwareKRYSignatureAlgorithm(algorithm, kitKey, maxSignature, dsa);
}

// Rows 25 to 28.
TRVKRYVerificationAlgorithm* makeVerifier(const Key& key, const char* reason, Key::Algorithm expected, kit::AI type)
{
    // The counterpart of the test in makeSigner(): a private key is turned away even though the
    // public half could be derived from it.
    if (key.getType() != Key::TYPE_PUBLIC)
        DECLINE(reason);
    BSAFEUtility::Key kitKey;
    // The size serves only as the success flag here; unlike a signer, a verifier is not given a
    // maximum signature length.
    if (SoftwareKRYAlgorithmFactory::asymmetricKeyToBSAFEKey(key, kitKey, expected) == 0)
        return nullptr;
    const BSAFEUtility::Algorithm algorithm(type, nullptr);
    return new (std::nothrow) SoftwareKRYVerificationAlgorithm(algorithm, kitKey);
}

// Digests need no parameters, so the kit algorithm type is the whole difference between them.
TRVKRYDigestAlgorithm* makeDigest(kit::AI type)
{
    const BSAFEUtility::Algorithm algorithm(type, nullptr);
    return new (std::nothrow) SoftwareKRYDigestAlgorithm(algorithm);
}

// Rows 18 to 20: HMAC over the digest, which the factory must offer: a
// factory made without a digest is made without its keyed form too.
TRVKRYDigestAlgorithm* makeKeyed(const r_buffer_t& keyBlob, TRVKRYDigestAlgorithm* offered, kit::AI type)
{
    // Takes ownership of the offered digest, which serves only as proof that the factory has one
    // and is deleted on return. The keyed object is built from the type and key alone.
    const std::unique_ptr<TRVKRYDigestAlgorithm> digest(offered);
    if (!digest)
        return nullptr;
    return new (std::nothrow) SoftwareKRYKeyedDigestAlgorithm(type, keyBlob);
}

// Shared by the three password-based DES makers, which differ only in digest. The iteration count
// is passed on without a check. The factory goes along by reference, so the product can reach the
// factory it came from.
TRVKRYSecretKeyGenAlgorithm* makePBE(const r_buffer_t& password, const r_buffer_t& salt, unsigned count, int digest,
                                     const TRVKRYAlgorithmFactory& factory)
{
    if (password.length == 0)
        DECLINE("password is invalid");
    // The length must be exactly 8 bytes; longer salts are declined, not cut.
    if (salt.length != SALT_LENGTH)
        DECLINE("salt is invalid");
    return new (std::nothrow)
                    Secret(Secret::PBE, Key::ALGORITHM_DES, 64, password, salt, count, digest, factory);
}

// Differs from makePBE() in that the caller chooses algorithm and size, and no digest is selected,
// so 0 is passed in that place. Bit sizes must already have been checked by the maker.
TRVKRYSecretKeyGenAlgorithm* makePFX(Key::Algorithm algorithm, unsigned bits, const r_buffer_t& virtualPassword,
                                     const r_buffer_t& salt, unsigned count, const TRVKRYAlgorithmFactory& factory)
{
    if (virtualPassword.length == 0)
        DECLINE("virtualPassword is invalid");
    if (salt.length != SALT_LENGTH)
        DECLINE("salt is invalid");
    return new (std::nothrow) Secret(Secret::PFX, algorithm, bits, virtualPassword, salt, count, 0, factory);
}

} // namespace

// --- 1 to 3: random data and key pairs --------------------------------------

TRVKRYRandomDataGenAlgorithm* SoftwareKRYAlgorithmFactory::make_Default_RandomDataGenAlgorithm(
    const r_buffer_t* seed) const
{
    SCOPE("make_Default_RandomDataGenAlgorithm");
    // The seed pointer is passed through unchecked, so a null one is left for the product to
    // handle.
    return new (std::nothrow) SoftwareKRYRandomDataGenAlgorithm(seed);
}

TRVKRYPublicKeyGenAlgorithm* SoftwareKRYAlgorithmFactory::make_RSA_PublicKeyGenAlgorithm(unsigned int modulusBits) const
{
    SCOPE("make_RSA_PublicKeyGenAlgorithm");
    // Only zero is refused at this point; any other size goes to the generator object as it is.
    if (modulusBits == 0)
        DECLINE("modulusBits is invalid");
    return new (std::nothrow) SoftwareKRYPublicKeyGenAlgorithm(Key::ALGORITHM_RSA, modulusBits);
}

TRVKRYPublicKeyGenAlgorithm* SoftwareKRYAlgorithmFactory::make_DSA_PublicKeyGenAlgorithm(unsigned int primeBits) const
{
    SCOPE("make_DSA_PublicKeyGenAlgorithm");
    // As with RSA, this rejects zero alone. Note that the size is that of the prime p, not of q.
    if (primeBits == 0)
        DECLINE("primeBits is invalid");
    return new (std::nothrow) SoftwareKRYPublicKeyGenAlgorithm(Key::ALGORITHM_DSA, primeBits);
}

// --- 4 to 14: secret keys ---------------------------------------------------

TRVKRYSecretKeyGenAlgorithm* SoftwareKRYAlgorithmFactory::make_DES_SecretKeyGenAlgorithm() const
{
    SCOPE("make_DES_SecretKeyGenAlgorithm");
    // Sizes of the three DES forms are fixed and count 8 bits for every key byte, parity included:
    // 64, 128 and 192. They match what symmetricKeyToBSAFEKey() returns for such keys.
    return new (std::nothrow) Secret(Key::ALGORITHM_DES, 64);
}

TRVKRYSecretKeyGenAlgorithm* SoftwareKRYAlgorithmFactory::make_DES2KEY_SecretKeyGenAlgorithm() const
{
    SCOPE("make_DES2KEY_SecretKeyGenAlgorithm");
    return new (std::nothrow) Secret(Key::ALGORITHM_DES2KEY, 128);
}

TRVKRYSecretKeyGenAlgorithm* SoftwareKRYAlgorithmFactory::make_DES3KEY_SecretKeyGenAlgorithm() const
{
    SCOPE("make_DES3KEY_SecretKeyGenAlgorithm");
    return new (std::nothrow) Secret(Key::ALGORITHM_DES3KEY, 192);
}

TRVKRYSecretKeyGenAlgorithm* SoftwareKRYAlgorithmFactory::make_RC2_SecretKeyGenAlgorithm(unsigned int keySizeInBits) const
{
    SCOPE("make_RC2_SecretKeyGenAlgorithm");
    // RC2 and RC4 have no fixed key length, so the caller's size is tested for whole bytes before
    // it is used.
    if (!validKeySize(keySizeInBits))
        DECLINE("keySizeInBits is invalid");
    return new (std::nothrow) Secret(Key::ALGORITHM_RC2, keySizeInBits);
}

TRVKRYSecretKeyGenAlgorithm* SoftwareKRYAlgorithmFactory::make_RC4_SecretKeyGenAlgorithm(unsigned int keySizeInBits) const
{
    SCOPE("make_RC4_SecretKeyGenAlgorithm");
    if (!validKeySize(keySizeInBits))
        DECLINE("keySizeInBits is invalid");
    return new (std::nothrow) Secret(Key::ALGORITHM_RC4, keySizeInBits);
}

TRVKRYSecretKeyGenAlgorithm* SoftwareKRYAlgorithmFactory::make_PBEDESWithMD2_SecretKeyGenAlgorithm(
    const r_buffer_t& password, const r_buffer_t& salt, unsigned int iterationCount) const
{
    SCOPE("make_PBEDESWithMD2_SecretKeyGenAlgorithm");
    // Passes itself as the factory, as the other password-based makers do; the product must not be
    // used in a way that outlives it if it keeps that reference.
    return makePBE(password, salt, iterationCount, Secret::DIGEST_MD2, *this);
}

TRVKRYSecretKeyGenAlgorithm* SoftwareKRYAlgorithmFactory::make_PBEDESWithMD5_SecretKeyGenAlgorithm(
    const r_buffer_t& password, const r_buffer_t& salt, unsigned int iterationCount) const
{
    SCOPE("make_PBEDESWithMD5_SecretKeyGenAlgorithm");
    return makePBE(password, salt, iterationCount, Secret::DIGEST_MD5, *this);
}

TRVKRYSecretKeyGenAlgorithm* SoftwareKRYAlgorithmFactory::make_PBEDESWithSHA1_SecretKeyGenAlgorithm(
    const r_buffer_t& password, const r_buffer_t& salt, unsigned int iterationCount) const
{
    SCOPE("make_PBEDESWithSHA1_SecretKeyGenAlgorithm");
    return makePBE(password, salt, iterationCount, Secret::DIGEST_SHA1, *this);
}

TRVKRYSecretKeyGenAlgorithm* SoftwareKRYAlgorithmFactory::make_PFXDES3KEYWithSHA1_SecretKeyGenAlgorithm(
    const r_buffer_t& virtualPassword, const r_buffer_t& salt, unsigned int iterationCount) const
{
    SCOPE("make_PFXDES3KEYWithSHA1_SecretKeyGenAlgorithm");
    // Needs no size check because the size is the constant 192, the 24 bytes of a three-key key.
    return makePFX(Key::ALGORITHM_DES3KEY, 192, virtualPassword, salt, iterationCount, *this);
}

TRVKRYSecretKeyGenAlgorithm* SoftwareKRYAlgorithmFactory::make_PFXRC2WithSHA1_SecretKeyGenAlgorithm(
    unsigned int keySizeInBits, const r_buffer_t& virtualPassword, const r_buffer_t& salt,
    unsigned int iterationCount) const
{
    SCOPE("make_PFXRC2WithSHA1_SecretKeyGenAlgorithm");
    // Comes before the checks in makePFX(), so a bad size is the reason traced even if password or
    // salt is wrong as well.
    if (!validKeySize(keySizeInBits))
        DECLINE("keySizeInBits is invalid");
    return makePFX(Key::ALGORITHM_RC2, keySizeInBits, virtualPassword, salt, iterationCount, *this);
}

TRVKRYSecretKeyGenAlgorithm* SoftwareKRYAlgorithmFactory::make_PFXRC4WithSHA1_SecretKeyGenAlgorithm(
    unsigned int keySizeInBits, const r_buffer_t& virtualPassword, const r_buffer_t& salt,
    unsigned int iterationCount) const
{
    SCOPE("make_PFXRC4WithSHA1_SecretKeyGenAlgorithm");
    if (!validKeySize(keySizeInBits))
        DECLINE("keySizeInBits is invalid");
    return makePFX(Key::ALGORITHM_RC4, keySizeInBits, virtualPassword, salt, iterationCount, *this);
}

// --- 15 to 20: digests and keyed digests ------------------------------------

TRVKRYDigestAlgorithm* SoftwareKRYAlgorithmFactory::make_MD2_DigestAlgorithm() const
{
    SCOPE("make_MD2_DigestAlgorithm");
    // The keyed MD2 maker also calls this method to learn whether the digest is offered, so
    // returning null here turns off both.
    return makeDigest(kit::AI::MD2);
}

TRVKRYDigestAlgorithm* SoftwareKRYAlgorithmFactory::make_MD5_DigestAlgorithm() const
{
    SCOPE("make_MD5_DigestAlgorithm");
    return makeDigest(kit::AI::MD5);
}

TRVKRYDigestAlgorithm* SoftwareKRYAlgorithmFactory::make_SHA1_DigestAlgorithm() const
{
    SCOPE("make_SHA1_DigestAlgorithm");
    return makeDigest(kit::AI::SHA1);
}

TRVKRYDigestAlgorithm* SoftwareKRYAlgorithmFactory::make_MD2_KeyedDigestAlgorithm(const r_buffer_t& keyBlob) const
{
    SCOPE("make_MD2_KeyedDigestAlgorithm");
    // An empty key is declined first, so no digest object is made just to be thrown away.
    if (keyBlob.length == 0)
        DECLINE("keyBlob is invalid");
    // The digest created in the argument list is handed over to makeKeyed(), which deletes it.
    return makeKeyed(keyBlob, make_MD2_DigestAlgorithm(), kit::AI::MD2);
}

TRVKRYDigestAlgorithm* SoftwareKRYAlgorithmFactory::make_MD5_KeyedDigestAlgorithm(const r_buffer_t& keyBlob) const
{
    SCOPE("make_MD5_KeyedDigestAlgorithm");
    if (keyBlob.length == 0)
        DECLINE("keyBlob is invalid");
    return makeKeyed(keyBlob, make_MD5_DigestAlgorithm(), kit::AI::MD5);
}

TRVKRYDigestAlgorithm* SoftwareKRYAlgorithmFactory::make_SHA1_KeyedDigestAlgorithm(const r_buffer_t& keyBlob) const
{
    SCOPE("make_SHA1_KeyedDigestAlgorithm");
    if (keyBlob.length == 0)
        DECLINE("keyBlob is invalid");
    return makeKeyed(keyBlob, make_SHA1_DigestAlgorithm(), kit::AI::SHA1);
}

// --- 21 to 28: signatures and verification ----------------------------------

TRVKRYSignatureAlgorithm* SoftwareKRYAlgorithmFactory::make_MD2WithRSA_SignatureAlgorithm(const TRVKRYKey& key) const
{
    SCOPE("make_MD2WithRSA_SignatureAlgorithm");
    // The expected algorithm is given next to the signature type, so a DSA private key passes the
    // type test in makeSigner() but is declined by the conversion.
    return makeSigner(key, "rsaPrivateKey is invalid", Key::ALGORITHM_RSA, kit::AI::MD2WithRSAEncryption);
}

TRVKRYSignatureAlgorithm* SoftwareKRYAlgorithmFactory::make_MD5WithRSA_SignatureAlgorithm(const TRVKRYKey& key) const
{
    SCOPE("make_MD5WithRSA_SignatureAlgorithm");
    return makeSigner(key, "rsaPrivateKey is invalid", Key::ALGORITHM_RSA, kit::AI::MD5WithRSAEncryption);
}

TRVKRYSignatureAlgorithm* SoftwareKRYAlgorithmFactory::make_SHA1WithRSA_SignatureAlgorithm(const TRVKRYKey& key) const
{
    SCOPE("make_SHA1WithRSA_SignatureAlgorithm");
    return makeSigner(key, "rsaPrivateKey is invalid", Key::ALGORITHM_RSA, kit::AI::SHA1WithRSAEncryption);
}

TRVKRYSignatureAlgorithm* SoftwareKRYAlgorithmFactory::make_SHA1WithDSA_SignatureAlgorithm(const TRVKRYKey& key) const
{
    SCOPE("make_SHA1WithDSA_SignatureAlgorithm");
    // Passing ALGORITHM_DSA also makes makeSigner() use the fixed signature limit and tell the
    // product that it signs with DSA.
    return makeSigner(key, "dsaPrivateKey is invalid", Key::ALGORITHM_DSA, kit::AI::DSAWithSHA1);
}

TRVKRYVerificationAlgorithm* SoftwareKRYAlgorithmFactory::make_MD2WithRSA_VerificationAlgorithm(
    const TRVKRYKey& key) const
{
    SCOPE("make_MD2WithRSA_VerificationAlgorithm");
    // Uses the same kit algorithm type as the matching signer; whether it signs or verifies is
    // settled by the class of the product.
    return makeVerifier(key, "rsaPublicKey is invalid", Key::ALGORITHM_RSA, kit::AI::MD2WithRSAEncryption);
}

TRVKRYVerificationAlgorithm* SoftwareKRYAlgorithmFactory::make_MD5WithRSA_VerificationAlgorithm(
    const TRVKRYKey& key) const
{
    SCOPE("make_MD5WithRSA_VerificationAlgorithm");
    return makeVerifier(key, "rsaPublicKey is invalid", Key::ALGORITHM_RSA, kit::AI::MD5WithRSAEncryption);
}

TRVKRYVerificationAlgorithm* SoftwareKRYAlgorithmFactory::make_SHA1WithRSA_VerificationAlgorithm(
    const TRVKRYKey& key) const
{
    SCOPE("make_SHA1WithRSA_VerificationAlgorithm");
    return makeVerifier(key, "rsaPublicKey is invalid", Key::ALGORITHM_RSA, kit::AI::SHA1WithRSAEncryption);
}

TRVKRYVerificationAlgorithm* SoftwareKRYAlgorithmFactory::make_SHA1WithDSA_VerificationAlgorithm(
    const TRVKRYKey& key) const
{
    SCOPE("make_SHA1WithDSA_VerificationAlgorithm");
    // A public key whose q is not of 160 bits ends in null here, through the size of 0 from the
    // conversion.
    return makeVerifier(key, "dsaPublicKey is invalid", Key::ALGORITHM_DSA, kit::AI::DSAWithSHA1);
}

// --- 29 to 40: encryption and decryption ------------------------------------

TRVKRYEncryptionAlgorithm* SoftwareKRYAlgorithmFactory::make_RSAPKCS_EncryptionAlgorithm(const TRVKRYKey& key) const
{
    SCOPE("make_RSAPKCS_EncryptionAlgorithm");
    // Either type of RSA key is accepted, because makeRSACipher() makes no test for public or
    // private.
    return makeRSACipher<SoftwareKRYEncryptionAlgorithm>(key);
}

TRVKRYEncryptionAlgorithm* SoftwareKRYAlgorithmFactory::make_DESCBCIV8_EncryptionAlgorithm(
    const TRVKRYKey& key, const r_buffer_t& initVector, int pad) const
{
    SCOPE("make_DESCBCIV8_EncryptionAlgorithm");
    return makeBlockCipher<SoftwareKRYEncryptionAlgorithm>(Key::ALGORITHM_DES, key, initVector, pad);
}

TRVKRYEncryptionAlgorithm* SoftwareKRYAlgorithmFactory::make_DES2KEYEDECBCIV8_EncryptionAlgorithm(
    const TRVKRYKey& key, const r_buffer_t& initVector, int pad) const
{
    SCOPE("make_DES2KEYEDECBCIV8_EncryptionAlgorithm");
    // The algorithm named must be the key's own: a 24-byte three-key key is declined here even
    // though both forms end up in the same cipher.
    return makeBlockCipher<SoftwareKRYEncryptionAlgorithm>(Key::ALGORITHM_DES2KEY, key, initVector, pad);
}

TRVKRYEncryptionAlgorithm* SoftwareKRYAlgorithmFactory::make_DES3KEYEDECBCIV8_EncryptionAlgorithm(
    const TRVKRYKey& key, const r_buffer_t& initVector, int pad) const
{
    SCOPE("make_DES3KEYEDECBCIV8_EncryptionAlgorithm");
    return makeBlockCipher<SoftwareKRYEncryptionAlgorithm>(Key::ALGORITHM_DES3KEY, key, initVector, pad);
}

TRVKRYEncryptionAlgorithm* SoftwareKRYAlgorithmFactory::make_RC2CBCIV8_EncryptionAlgorithm(
    const TRVKRYKey& key, const r_buffer_t& initVector, int pad) const
{
    SCOPE("make_RC2CBCIV8_EncryptionAlgorithm");
    // The key size is not an argument; it is taken from the length of the key blob.
    return makeBlockCipher<SoftwareKRYEncryptionAlgorithm>(Key::ALGORITHM_RC2, key, initVector, pad);
}

TRVKRYEncryptionAlgorithm* SoftwareKRYAlgorithmFactory::make_RC4_EncryptionAlgorithm(const TRVKRYKey& key) const
{
    SCOPE("make_RC4_EncryptionAlgorithm");
    return makeRC4<SoftwareKRYEncryptionAlgorithm>(key);
}

// The key recovery block of the decryption makers is accepted and ignored.

TRVKRYDecryptionAlgorithm* SoftwareKRYAlgorithmFactory::make_RSAPKCS_DecryptionAlgorithm(
    const TRVKRYKey& key, const r_buffer_t* /*keyRecoveryBlock*/) const
{
    SCOPE("make_RSAPKCS_DecryptionAlgorithm");
    // Runs the same template as encryption, so the key checks are identical and only the product
    // class differs.
    return makeRSACipher<SoftwareKRYDecryptionAlgorithm>(key);
}

TRVKRYDecryptionAlgorithm* SoftwareKRYAlgorithmFactory::make_DESCBCIV8_DecryptionAlgorithm(
    const TRVKRYKey& key, const r_buffer_t& initVector, int pad, const r_buffer_t* /*keyRecoveryBlock*/) const
{
    SCOPE("make_DESCBCIV8_DecryptionAlgorithm");
    // Key, IV and pad must be those used for encryption. A wrong pad flag cannot be noticed here,
    // since no data has been seen yet.
    return makeBlockCipher<SoftwareKRYDecryptionAlgorithm>(Key::ALGORITHM_DES, key, initVector, pad);
}

TRVKRYDecryptionAlgorithm* SoftwareKRYAlgorithmFactory::make_DES2KEYEDECBCIV8_DecryptionAlgorithm(
    const TRVKRYKey& key, const r_buffer_t& initVector, int pad, const r_buffer_t* /*keyRecoveryBlock*/) const
{
    SCOPE("make_DES2KEYEDECBCIV8_DecryptionAlgorithm");
    return makeBlockCipher<SoftwareKRYDecryptionAlgorithm>(Key::ALGORITHM_DES2KEY, key, initVector, pad);
}

TRVKRYDecryptionAlgorithm* SoftwareKRYAlgorithmFactory::make_DES3KEYEDECBCIV8_DecryptionAlgorithm(
    const TRVKRYKey& key, const r_buffer_t& initVector, int pad, const r_buffer_t* /*keyRecoveryBlock*/) const
{
    SCOPE("make_DES3KEYEDECBCIV8_DecryptionAlgorithm");
    return makeBlockCipher<SoftwareKRYDecryptionAlgorithm>(Key::ALGORITHM_DES3KEY, key, initVector, pad);
}

TRVKRYDecryptionAlgorithm* SoftwareKRYAlgorithmFactory::make_RC2CBCIV8_DecryptionAlgorithm(
    const TRVKRYKey& key, const r_buffer_t& initVector, int pad, const r_buffer_t* /*keyRecoveryBlock*/) const
{
    SCOPE("make_RC2CBCIV8_DecryptionAlgorithm");
    return makeBlockCipher<SoftwareKRYDecryptionAlgorithm>(Key::ALGORITHM_RC2, key, initVector, pad);
}

TRVKRYDecryptionAlgorithm* SoftwareKRYAlgorithmFactory::make_RC4_DecryptionAlgorithm(
    const TRVKRYKey& key, const r_buffer_t* /*keyRecoveryBlock*/) const
{
    SCOPE("make_RC4_DecryptionAlgorithm");
    // As the IV is absent, the key's algorithm and blob are all that can cause a decline.
    return makeRC4<SoftwareKRYDecryptionAlgorithm>(key);
}

// --- 41 and 42: Base64 ------------------------------------------------------

TRVKRYEncodeAlgorithm* SoftwareKRYAlgorithmFactory::make_BASE64_EncodeAlgorithm() const
{
    SCOPE("make_BASE64_EncodeAlgorithm");
    // Encoder and decoder are given the same kit algorithm; the direction comes from the product
    // class. No input is checked, so null can only mean that memory ran out.
    const BSAFEUtility::Algorithm algorithm(kit::AI::RFC1113Recode, nullptr);
    return new (std::nothrow) SoftwareKRYEncodeAlgorithm(SoftwareKRYRecoder::BASE64, algorithm);
}

TRVKRYDecodeAlgorithm* SoftwareKRYAlgorithmFactory::make_BASE64_DecodeAlgorithm() const
{
    SCOPE("make_BASE64_DecodeAlgorithm");
    const BSAFEUtility::Algorithm algorithm(kit::AI::RFC1113Recode, nullptr);
    return new (std::nothrow) SoftwareKRYDecodeAlgorithm(SoftwareKRYRecoder::BASE64, algorithm);
}
