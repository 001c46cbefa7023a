/*
 * Derives keys and IVs from passwords and produces DES keys in the form the kit accepts. The two
 * password schemes start from a hash of password and salt and iterate it, then cut key and IV from
 * the result; they take their hash functions as arguments, and kitHash() supplies one backed by
 * the kit. The DES helpers load bytes into a kit key and read them back, so the caller gets what
 * the kit holds.
 */
#include "secretkeyderivation.h"

#include "bsafeutility.h"
#include "trvkryexception.h"

#include <openssl/crypto.h>

#include <cstring>

namespace {

const unsigned SHA1_LENGTH = 20;
const unsigned DES_LENGTH = 8;

SecretKeyDerivation::Bytes viewOf(const SecretBytes& bytes)
{
    return {bytes.data(), bytes.size()};
}

// T = hash(T) until `count` hashes have been made in all.
void iterate(const SecretKeyDerivation::Hash& hash, SecretBytes& t, unsigned count)
{
    // Starts at 1 because the caller has already made the first hash: a count of 3 hashes twice
    // more here, and a count of 0 or 1 leaves t alone.
    for (unsigned made = 1; made < count; ++made)
        t = hash({viewOf(t)});
}

// Copies length bytes from memory reached through the key, so the result stays valid after the key
// is destroyed. The caller must ask for no more bytes than that key information holds.
SecretBytes readBack(const BSAFEUtility::Key& key, kit::KI type, unsigned length)
{
    const void* info = nullptr;
    BSAFEUtility::getKeyInfo(&info, key.obj(), type);
    const auto* bytes = static_cast<const unsigned char*>(info);
    return SecretBytes(bytes, bytes + length);
}

} // namespace

SecretKeyDerivation::KeyAndIV SecretKeyDerivation::pbkdf1(const Hash& hash, Bytes password,
                                                          Bytes salt, unsigned count,
                                                          unsigned keyLength, unsigned ivLength)
{
    SecretBytes t = hash({password, salt});
    iterate(hash, t, count);
    // Key and IV come from one digest with no stretching. An 8-byte key and 8-byte IV just fit a
    // 16-byte digest, and leave the last 4 bytes of a 20-byte one unused.
    if (keyLength + ivLength > t.size())
        throw TRVKRYException("krysoftware/src/secretkeyderivation", __LINE__,
                              TRV_ERR_INVALID_ARGUMENT, "derived key too long for the digest");
    KeyAndIV out;
    out.key.assign(t.begin(), t.begin() + keyLength);
    out.iv.assign(t.begin() + keyLength, t.begin() + keyLength + ivLength);
    return out;
}

SecretKeyDerivation::KeyAndIV SecretKeyDerivation::pfx(const Hash& sha1,
                                                       const KeyedHashMaker& hmacSHA1,
                                                       Bytes virtualPassword, Bytes salt,
                                                       unsigned count, unsigned keyLength,
                                                       unsigned ivLength)
{
    const std::size_t given = virtualPassword.length + salt.length;
    // Fills the first hash input up to 20 bytes: 6 password bytes and 8 salt bytes get 6 zeros,
    // and 20 or more get none.
    const SecretBytes zeros(given < SHA1_LENGTH ? SHA1_LENGTH - given : 0, 0);
    SecretBytes t = sha1({virtualPassword, salt, viewOf(zeros)});
    iterate(sha1, t, count);

    // Rounds up to whole digests: a 24-byte key and 8-byte IV need 32 bytes, so 51 / 20 gives 2
    // blocks.
    const unsigned blocks = (keyLength + ivLength + SHA1_LENGTH - 1) / SHA1_LENGTH;
    SecretBytes d;
    if (blocks <= 1) {
        d = t;
    } else {
        const Hash hmac = hmacSHA1(t);
        // The chain starts from the salt itself, cut or zero-filled to 20 bytes, while each output
        // block also hashes the full salt. An 8-byte salt is followed by 12 zeros.
        SecretBytes a(salt.data, salt.data + (salt.length < SHA1_LENGTH ? salt.length : SHA1_LENGTH));
        a.resize(SHA1_LENGTH, 0);
        for (unsigned i = 0; i < blocks; ++i) {
            const SecretBytes block = hmac({viewOf(a), salt});
            d.insert(d.end(), block.begin(), block.end());
            // Advances the chain only after the block has used the current value; swapping the two
            // changes every derived byte.
            a = hmac({viewOf(a)});
        }
    }
    KeyAndIV out;
    out.key.assign(d.begin(), d.begin() + keyLength);
    // The IV comes from the end of the output, not from just behind the key. With 40 bytes made
    // for a 24-byte key, the IV is bytes 32 to 39 and bytes 24 to 31 go unused.
    if (ivLength > 0)
        out.iv.assign(d.end() - ivLength, d.end());
    return out;
}

SecretKeyDerivation::Hash SecretKeyDerivation::kitHash(kit::AI digest)
{
    return [digest](std::initializer_list<Bytes> parts) {
        const BSAFEUtility::Algorithm digester(digest, nullptr);
        BSAFEUtility::digestInit(digester.obj(), nullptr, BSAFEUtility::DIGEST_CHOOSER);
        for (const Bytes& part : parts)
            BSAFEUtility::digestUpdate(digester.obj(), part.data, static_cast<unsigned>(part.length));
        // Sized for the longest digest used here, then cut to the reported length, such as 16 for
        // MD5. pbkdf1() relies on that size for its length check.
        SecretBytes out(SHA1_LENGTH);
        unsigned length = 0;
        BSAFEUtility::digestFinal(digester.obj(), out.data(), &length, SHA1_LENGTH);
        out.resize(length);
        return out;
    };
}

SecretBytes SecretKeyDerivation::randomDESKey(const RandomSource& random)
{
    BSAFEUtility::Key key;
    unsigned char bytes[DES_LENGTH];
    for (unsigned attempt = 0; attempt < MAX_RANDOM_DES_ATTEMPTS; ++attempt) {
        random(bytes, sizeof bytes);
        try {
            // The strong key type makes the kit refuse weak keys by throwing, which is what drives
            // the retry.
            BSAFEUtility::setKeyInfo(key.obj(), kit::KI::DES8Strong, bytes);
            break;
        } catch (const TRVKRYException&) {
            // weak or semi-weak: draw again
        }
    }
    OPENSSL_cleanse(bytes, sizeof bytes);
    return readBack(key, kit::KI::DES8, DES_LENGTH);
}

SecretBytes SecretKeyDerivation::desKeyWithParity(Bytes key)
{
    // A key of another length is passed as null, so the kit never reads 8 bytes from a shorter
    // buffer.
    const BSAFEUtility::Key kitKey(kit::KI::DES8, key.length == DES_LENGTH ? key.data : nullptr);
    return readBack(kitKey, kit::KI::DES8, DES_LENGTH);
}

SecretBytes SecretKeyDerivation::strongTripleDESKey(Bytes key)
{
    // Asks for the strong type when loading and when reading back, unlike the single DES case
    // above, which applies no strength check of its own.
    const BSAFEUtility::Key kitKey(kit::KI::DES24Strong,
                                   key.length == 3 * DES_LENGTH ? key.data : nullptr);
    return readBack(kitKey, kit::KI::DES24Strong, 3 * DES_LENGTH);
}
