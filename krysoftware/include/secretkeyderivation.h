// Key material of the secret-key generators: random DES keys that avoid the
// weak keys, the PKCS #5 v1.5 derivation (PBKDF1) of DES keys and IVs and
// the provider's own PFX derivation.  The hashes are passed in, so that the
// generators can run them on the factory's digest objects.
#ifndef KRYSOFTWARE_SECRETKEYDERIVATION_H
#define KRYSOFTWARE_SECRETKEYDERIVATION_H

#include "kit.h"
#include "secretbytes.h"

#include <cstddef>
#include <functional>
#include <initializer_list>

class SecretKeyDerivation {
public:
    struct Bytes {
        const unsigned char* data;
        std::size_t length;
    };
    // One hash over the parts, in order.
    using Hash = std::function<SecretBytes(std::initializer_list<Bytes>)>;
    // A keyed hash (HMAC) bound to the given key.
    using KeyedHashMaker = std::function<Hash(const SecretBytes& key)>;
    // Fills the buffer with random bytes.
    using RandomSource = std::function<void(unsigned char*, unsigned)>;

    static const unsigned MAX_RANDOM_DES_ATTEMPTS = 10;

    struct KeyAndIV {
        SecretBytes key;
        SecretBytes iv;
    };

    // T1 = H(password || salt), T(i) = H(T(i-1)) up to the count (a count
    // below 2 gives T1); the key is the first keyLength bytes of T and the
    // IV the ivLength bytes after it.
    static KeyAndIV pbkdf1(const Hash& hash, Bytes password, Bytes salt, unsigned count,
                           unsigned keyLength, unsigned ivLength);

    // T = SHA-1(VP || S || zeros up to 20 bytes), hashed again up to the
    // count; for more than one 20-byte block, D is extended with
    // HMAC-SHA-1 keyed with T.  The key is the start of D, the IV its end.
    static KeyAndIV pfx(const Hash& sha1, const KeyedHashMaker& hmacSHA1, Bytes virtualPassword,
                        Bytes salt, unsigned count, unsigned keyLength, unsigned ivLength);

    // A hash run on a kit digest object (AI::MD2, AI::MD5 or AI::SHA1).
    static Hash kitHash(kit::AI digest);

    // Eight random bytes set as a strong DES key, drawn again while the kit
    // refuses them as weak, at most ten times in all; the key read back has
    // odd parity.  Ten refusals leave the kit key empty, and reading it back
    // raises TRVKRY_ERR_INVALID_KEY.
    static SecretBytes randomDESKey(const RandomSource& random);

    // Odd parity on an 8-byte DES key, through the kit.
    static SecretBytes desKeyWithParity(Bytes key);
    // Odd parity on a 24-byte triple-DES key through the kit, which refuses
    // a weak or semi-weak part (TRVKRY_ERR_KEY_INIT_FAILED).
    static SecretBytes strongTripleDESKey(Bytes key);
};

#endif
