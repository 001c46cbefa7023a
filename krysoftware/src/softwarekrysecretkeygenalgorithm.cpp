/*
 * Supplies secret keys and initialisation vectors, either derived from a password or drawn at
 * random. The password constructor does its work at once: it wraps the factory's digests as
 * callables for SecretKeyDerivation and stores the outcome through preset, after which generateKey
 * and generateInitVector repeat the stored values. The other constructor stores only the algorithm
 * and size, and both methods then draw fresh bytes on each call. Key and vector have separate
 * flags, so a derived key without a derived vector still gets a random one.
 */
#include "softwarekrysecretkeygenalgorithm.h"

#include "secretkeyderivation.h"
#include "softwarekryrandomdatagenalgorithm.h"
#include "softwarekrysupport.h"
#include "trvkryexception.h"
#include "trvtrace.h"
#include "trvtracescope.h"

#include <algorithm>
#include <memory>

namespace {

const char SOURCE[] = "krysoftware/src/softwarekrysecretkeygenalgorithm";

using Derive = SecretKeyDerivation;

Derive::Bytes view(const r_buffer_t& b)
{
    return {b.data, b.length};
}

// A digest object as the derivations' hash: one init, the parts as updates,
// one final.
Derive::Hash hashOf(const std::shared_ptr<TRVKRYDigestAlgorithm>& digest)
{
    // The callable shares ownership of the digest, so the digest lives as long as any copy of the
    // callable.
    return [digest](std::initializer_list<Derive::Bytes> parts) {
        // Starting afresh on each call lets one digest object serve every round of an iterated
        // derivation.
        digest->digestDataInit();
        for (const Derive::Bytes& part : parts)
            digest->digestDataUpdate(r_buffer_t(part.data, part.length));
        const TRVBuffer value = digest->digestDataFinal();
        return SecretBytes(value.getValue(), value.getValue() + value.getLength());
    };
}

// Takes ownership of the digest. Null, whether from the factory or from an unknown selector,
// becomes an exception here, before any derivation starts.
std::shared_ptr<TRVKRYDigestAlgorithm> required(TRVKRYDigestAlgorithm* digest, const char* message)
{
    if (digest == nullptr)
        throw TRVKRYException(SOURCE, __LINE__, TRVKRY_ERR_ALGORITHM_NOT_SUPPORTED, message);
    return std::shared_ptr<TRVKRYDigestAlgorithm>(digest);
}

TRVKRYDigestAlgorithm* pbeDigest(const TRVKRYAlgorithmFactory& factory, int selector)
{
    switch (selector) {
    case SoftwareKRYSecretKeyGenAlgorithm::DIGEST_MD2: return factory.make_MD2_DigestAlgorithm();
    case SoftwareKRYSecretKeyGenAlgorithm::DIGEST_MD5: return factory.make_MD5_DigestAlgorithm();
    case SoftwareKRYSecretKeyGenAlgorithm::DIGEST_SHA1: return factory.make_SHA1_DigestAlgorithm();
    default: return nullptr;
    }
}

SecretBytes randomBytes(unsigned length)
{
    const TRVBuffer bytes = SoftwareKRYRandomDataGenAlgorithm().generateRandomData(length);
    return SecretBytes(bytes.getValue(), bytes.getValue() + bytes.getLength());
}

SecretBytes randomDES()
{
    // The derivation asks for its random bytes through this callback, which must fill exactly the
    // length it is given.
    return Derive::randomDESKey([](unsigned char* out, unsigned length) {
        const SecretBytes bytes = randomBytes(length);
        std::copy(bytes.begin(), bytes.end(), out);
    });
}

} // namespace

#define SCOPE(name) TRVTraceScope scope(SOURCE, __LINE__, TRVTRACE_KRY, name)

TRV_DEFINE_IDENTITY(SoftwareKRYSecretKeyGenAlgorithm, TRVKRYSecretKeyGenAlgorithm,
                    "SoftwareKRYSecretKeyGenAlgorithm")

SoftwareKRYSecretKeyGenAlgorithm::SoftwareKRYSecretKeyGenAlgorithm(TRVKRYKey::Algorithm algorithm,
                                                                   unsigned keySizeInBits)
    : m_algorithm(algorithm), m_keySizeInBits(keySizeInBits)
{
    SCOPE("SoftwareKRYSecretKeyGenAlgorithm::ctor");
}

SoftwareKRYSecretKeyGenAlgorithm::SoftwareKRYSecretKeyGenAlgorithm(Derivation derivation,
                                                                   TRVKRYKey::Algorithm algorithm,
                                                                   unsigned keySizeInBits,
                                                                   const r_buffer_t& password,
                                                                   const r_buffer_t& salt, unsigned iterationCount,
                                                                   int digestSelector,
                                                                   const TRVKRYAlgorithmFactory& factory)
    : m_algorithm(algorithm), m_keySizeInBits(keySizeInBits)
{
    SCOPE("SoftwareKRYSecretKeyGenAlgorithm::ctor");
    // Both derivations read m_algorithm and m_keySizeInBits, which the initialiser list has
    // already set. Any derivation other than PBE is treated as PFX, and the factory is needed only
    // until the constructor returns.
    if (derivation == PBE)
        derivePBE(password, salt, iterationCount, digestSelector, factory);
    else
        derivePFX(password, salt, iterationCount, digestSelector, factory);
}

SoftwareKRYSecretKeyGenAlgorithm::~SoftwareKRYSecretKeyGenAlgorithm()
{
    SCOPE("SoftwareKRYSecretKeyGenAlgorithm::dtor");
}

unsigned SoftwareKRYSecretKeyGenAlgorithm::defaultIVLength(TRVKRYKey::Algorithm algorithm)
{
    switch (algorithm) {
    case TRVKRYKey::ALGORITHM_DES:
    case TRVKRYKey::ALGORITHM_DES2KEY:
    case TRVKRYKey::ALGORITHM_DES3KEY:
    case TRVKRYKey::ALGORITHM_RC2:
        // The block size of these ciphers in bytes, which is the vector length in chained modes.
        return 8;
    default:
        // Zero means no vector by default: the derivations ask for none, and generateInitVector
        // returns an empty buffer unless its caller names a length.
        return 0;
    }
}

void SoftwareKRYSecretKeyGenAlgorithm::preset(const unsigned char* key, unsigned keyLength, const unsigned char* iv,
                                              unsigned ivLength)
{
    m_presetKey = TRVKRYKey(TRVKRYKey::TYPE_SECRET, m_algorithm, TRVKRYKey::FORMAT_CLEAR_BUFFER,
                            r_buffer_t(key, keyLength));
    m_hasPresetKey = true;
    // Without derived bytes the flag stays false, so generateInitVector goes on to its random
    // path.
    if (ivLength > 0) {
        m_presetIV.assign(ivLength, iv);
        m_hasPresetIV = true;
    }
}

void SoftwareKRYSecretKeyGenAlgorithm::derivePBE(const r_buffer_t& password, const r_buffer_t& salt, unsigned count,
                                                 int selector, const TRVKRYAlgorithmFactory& factory)
{
    const auto digest = required(pbeDigest(factory, selector), "Failed to create digest algorithm");
    const unsigned keyLength = m_keySizeInBits / 8;
    // PBKDF1 yields at most one digest, which key and vector share. A 64-bit DES key takes 8 bytes
    // and its vector 8 more, exactly the 16 bytes of an MD2 or MD5 digest and within the 20 of
    // SHA-1.
    const Derive::KeyAndIV derived = Derive::pbkdf1(hashOf(digest), view(password), view(salt), count, keyLength,
                                                    defaultIVLength(m_algorithm));
    // DES reserves one bit of each key byte for parity, which raw digest output does not respect;
    // other algorithms use the derived bytes unchanged.
    const SecretBytes key = m_algorithm == TRVKRYKey::ALGORITHM_DES
                                ? Derive::desKeyWithParity({derived.key.data(), derived.key.size()})
                                : derived.key;
    preset(key.data(), keyLength, derived.iv.data(), static_cast<unsigned>(derived.iv.size()));
}

void SoftwareKRYSecretKeyGenAlgorithm::derivePFX(const r_buffer_t& virtualPassword, const r_buffer_t& salt,
                                                 unsigned count, int selector, const TRVKRYAlgorithmFactory& factory)
{
    // Only selector 0 is accepted here, unlike the selector constants that pbeDigest knows; any
    // other value ends in the exception from required.
    const auto sha1 = required(selector == 0 ? factory.make_SHA1_DigestAlgorithm() : nullptr,
                               "Failed to create digest algorithm");
    // Makes a new keyed hash for each key the derivation supplies. Capturing the factory by
    // reference is sound because this maker is used only within this call.
    const Derive::KeyedHashMaker hmac = [&factory](const SecretBytes& t) {
        const auto keyed = required(factory.make_SHA1_KeyedDigestAlgorithm(r_buffer_t(t.data(), t.size())),
                                    "Failed to keyed create digest algorithm");
        return Derive::Hash([keyed](std::initializer_list<Derive::Bytes> parts) {
            // The keyed digest is called in one shot, so the parts are joined first, in their
            // given order.
            SecretBytes all;
            for (const Derive::Bytes& part : parts)
                all.insert(all.end(), part.data, part.data + part.length);
            const TRVBuffer value = keyed->digestData(r_buffer_t(all.data(), all.size()));
            return SecretBytes(value.getValue(), value.getValue() + value.getLength());
        });
    };
    const unsigned keyLength = m_keySizeInBits / 8;
    // A 192-bit triple-DES key asks for 24 key bytes and 8 vector bytes.
    const Derive::KeyAndIV derived = Derive::pfx(hashOf(sha1), hmac, view(virtualPassword), view(salt), count,
                                                 keyLength, defaultIVLength(m_algorithm));
    // A weak part of a derived triple-DES key is refused, not drawn again.
    const SecretBytes key = m_algorithm == TRVKRYKey::ALGORITHM_DES3KEY
                                ? Derive::strongTripleDESKey({derived.key.data(), derived.key.size()})
                                : derived.key;
    preset(key.data(), keyLength, derived.iv.data(), static_cast<unsigned>(derived.iv.size()));
}

TRVKRYKey SoftwareKRYSecretKeyGenAlgorithm::generateKey()
{
    SCOPE("generateKey");
    if (m_hasPresetKey)
        return m_presetKey;
    SecretBytes key;
    switch (m_algorithm) {
    case TRVKRYKey::ALGORITHM_DES:
    case TRVKRYKey::ALGORITHM_DES2KEY:
    case TRVKRYKey::ALGORITHM_DES3KEY: {
        // The size must count parity bits: 64 gives one part, 128 two and 192 three, of 8 bytes
        // each. Bits beyond a multiple of 64 are dropped.
        const unsigned parts = m_keySizeInBits / 64;
        for (unsigned i = 0; i < parts; ++i) {
            const SecretBytes part = randomDES();
            key.insert(key.end(), part.begin(), part.end());
        }
        break;
    }
    default:
        key = randomBytes(m_keySizeInBits / 8);
        break;
    }
    return TRVKRYKey(TRVKRYKey::TYPE_SECRET, m_algorithm, TRVKRYKey::FORMAT_CLEAR_BUFFER,
                     r_buffer_t(key.data(), key.size()));
}

TRVBuffer SoftwareKRYSecretKeyGenAlgorithm::generateInitVector(unsigned int length)
{
    SCOPE("generateInitVector");
    // A derived vector is returned whole, whatever length was asked for.
    if (m_hasPresetIV)
        return m_presetIV;
    // A length of 0 asks for the algorithm's default.
    if (length == 0)
        length = defaultIVLength(m_algorithm);
    if (length == 0)
        return TRVBuffer();
    return SoftwareKRYRandomDataGenAlgorithm().generateRandomData(length);
}
