// Secret-key generators from the factory: random keys, PBE and PFX.
#include "deskey.h"
#include "factoryfixture.h"

#include <openssl/evp.h>

#include <memory>

namespace {

using Key = TRVKRYKey;
using Generator = std::unique_ptr<TRVKRYSecretKeyGenAlgorithm>;

// Eight bytes, the length EVP_BytesToKey reads from its salt pointer, so both sides of the
// comparison use the whole salt.
const Bytes SALT = fromHex("a0a1a2a3a4a5a6a7");

TEST_F(FactoryTest, RandomKeysHaveTheirSizesAndDESParity)
{
    // Lengths are in bytes while the RC2 and RC4 makers take bits: 40 bits give 5 bytes and 128
    // give 16. ivLength is what a request for length 0 should give, which is nothing for the
    // stream cipher RC4.
    const struct {
        Generator generator;
        Key::Algorithm algorithm;
        size_t length;
        size_t ivLength;
    } rows[] = {
        {Generator(factory_.make_DES_SecretKeyGenAlgorithm()), Key::ALGORITHM_DES, 8, 8},
        {Generator(factory_.make_DES2KEY_SecretKeyGenAlgorithm()), Key::ALGORITHM_DES2KEY, 16, 8},
        {Generator(factory_.make_DES3KEY_SecretKeyGenAlgorithm()), Key::ALGORITHM_DES3KEY, 24, 8},
        {Generator(factory_.make_RC2_SecretKeyGenAlgorithm(40)), Key::ALGORITHM_RC2, 5, 8},
        {Generator(factory_.make_RC4_SecretKeyGenAlgorithm(128)), Key::ALGORITHM_RC4, 16, 0},
    };
    for (const auto& row : rows) {
        const Key key = row.generator->generateKey();
        EXPECT_EQ(key.getType(), Key::TYPE_SECRET);
        EXPECT_EQ(key.getAlgorithm(), row.algorithm);
        EXPECT_EQ(key.getFormat(), Key::FORMAT_CLEAR_BUFFER);
        ASSERT_EQ(key.getKeyBlob().getLength(), row.length);
        // Picks the DES family by enumerator order. An algorithm numbered at or below DES3KEY must
        // have a key of whole 8-byte parts, or the loop would read past its end.
        if (row.algorithm <= Key::ALGORITHM_DES3KEY) {
            // Parity and weakness are properties of each 8-byte part: a 24-byte key is checked at
            // 0, 8 and 16.
            for (size_t at = 0; at < row.length; at += 8) {
                EXPECT_TRUE(DESKey::hasOddParity(key.getKeyBlob().getValue() + at));
                EXPECT_FALSE(DESKey::isWeak(key.getKeyBlob().getValue() + at));
            }
        }
        // A second call on the same generator must draw a new key.
        EXPECT_NE(bytesOf(row.generator->generateKey().getKeyBlob()), bytesOf(key.getKeyBlob()));
        EXPECT_EQ(row.generator->generateInitVector(0).getLength(), row.ivLength);
        // A length other than 0 is taken literally, for RC4 too.
        EXPECT_EQ(row.generator->generateInitVector(12).getLength(), 12u);
    }
}

// EVP_BytesToKey hashes password and salt count times, then cuts the key and after it the IV from
// the digest. DES-CBC needs 8 + 8 = 16 bytes, which one MD5 or SHA-1 digest covers, so the result
// is that of PBKDF1.
Bytes pbkdf1FromOpenSSL(const EVP_MD* md, const Bytes& password, unsigned count, Bytes& iv)
{
    Bytes key(8);
    iv.assign(8, 0);
    EVP_BytesToKey(EVP_des_cbc(), md, SALT.data(), password.data(), static_cast<int>(password.size()),
                   static_cast<int>(count), key.data(), iv.data());
    // OpenSSL leaves the parity bits as derived, while the generators set them. Only the key is
    // adjusted, never the IV.
    DESKey::setOddParity(key.data());
    return key;
}

TEST_F(FactoryTest, PBEGeneratorsHandOutTheDerivedKeyAndIV)
{
    const Bytes password = bytesOf("key database password");
    const struct {
        const char* name;
        // A pointer to a const member function of the factory, so that one loop can drive both
        // makers.
        TRVKRYSecretKeyGenAlgorithm* (SoftwareKRYAlgorithmFactory::*maker)(const r_buffer_t&, const r_buffer_t&,
                                                                            unsigned int) const;
        const EVP_MD* md;
    } rows[] = {
        {"MD5", &SoftwareKRYAlgorithmFactory::make_PBEDESWithMD5_SecretKeyGenAlgorithm, EVP_md5()},
        {"SHA-1", &SoftwareKRYAlgorithmFactory::make_PBEDESWithSHA1_SecretKeyGenAlgorithm, EVP_sha1()},
    };
    for (const auto& row : rows) {
        for (unsigned count : {1u, 5u, 2048u}) {
            Generator generator((factory_.*row.maker)(rb(password), rb(SALT), count));
            Bytes iv;
            const Bytes key = pbkdf1FromOpenSSL(row.md, password, count, iv);
            EXPECT_EQ(toHex(bytesOf(generator->generateKey().getKeyBlob())), toHex(key)) << row.name << count;
            // The key is derived, not drawn, so asking again gives the same one.
            EXPECT_EQ(toHex(bytesOf(generator->generateKey().getKeyBlob())), toHex(key)) << "again";
            EXPECT_EQ(toHex(bytesOf(generator->generateInitVector(0))), toHex(iv)) << row.name << count;
            // The IV is fixed by the derivation: asking for 16 bytes still gives the 8 derived
            // ones.
            EXPECT_EQ(toHex(bytesOf(generator->generateInitVector(16))), toHex(iv)) << "whatever the length";
        }
    }
    // MD2 is compared only with itself: a count of 0 must give the key of a count of 1.
    Generator zero(factory_.make_PBEDESWithMD2_SecretKeyGenAlgorithm(rb(password), rb(SALT), 0));
    Generator one(factory_.make_PBEDESWithMD2_SecretKeyGenAlgorithm(rb(password), rb(SALT), 1));
    EXPECT_EQ(bytesOf(zero->generateKey().getKeyBlob()), bytesOf(one->generateKey().getKeyBlob()));
}

TEST_F(FactoryTest, PFXGeneratorsMatchTheIndependentComputation)
{
    for (const Vector& v : readVectors("pfx.vec")) {
        const Bytes vp = v.bytes("virtualPassword"), salt = v.bytes("salt");
        const auto count = static_cast<unsigned>(v.number("count"));
        const auto keyLength = static_cast<unsigned>(v.number("keyLength"));
        // The vectors don't name their cipher. A 24-byte key means triple DES, an ivLength of 0
        // means RC4, and the rest are RC2.
        const bool rc4 = v.number("ivLength") == 0;
        // The RC2 and RC4 makers take bits, hence 8 * keyLength: a 5-byte key is asked for as 40.
        Generator generator(keyLength == 24 ? factory_.make_PFXDES3KEYWithSHA1_SecretKeyGenAlgorithm(rb(vp), rb(salt), count)
                            : rc4 ? factory_.make_PFXRC4WithSHA1_SecretKeyGenAlgorithm(8 * keyLength, rb(vp), rb(salt), count)
                                  : factory_.make_PFXRC2WithSHA1_SecretKeyGenAlgorithm(8 * keyLength, rb(vp), rb(salt), count));
        ASSERT_TRUE(generator) << v.where();
        Bytes key = v.bytes("key");
        // The vector has the raw derived bytes, but the triple DES generator sets parity on each
        // 8-byte part. RC2 and RC4 keys have no parity and are compared as they are.
        if (keyLength == 24)
            for (size_t at = 0; at < 24; at += 8)
                DESKey::setOddParity(key.data() + at);
        EXPECT_EQ(toHex(bytesOf(generator->generateKey().getKeyBlob())), toHex(key)) << v.where();
        // Nothing is derived as an IV for RC4, so the requested length decides: 0 gives none and 8
        // gives 8 bytes. The other ciphers answer 0 with the derived IV.
        if (rc4) {
            EXPECT_EQ(generator->generateInitVector(0).getLength(), 0u) << v.where();
            EXPECT_EQ(generator->generateInitVector(8).getLength(), 8u) << v.where();
        } else {
            EXPECT_EQ(toHex(bytesOf(generator->generateInitVector(0))), toHex(v.bytes("iv"))) << v.where();
        }
    }
}

} // namespace
