// Random DES keys, PBKDF1 and the PFX derivation.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "deskey.h"
#include "hmacengine.h"
#include "randomdatagenutility.h"
#include "secretkeyderivation.h"
#include "trvkryexception.h"
#include "vectorfile.h"

#include <openssl/des.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Derivation = SecretKeyDerivation;

// Wraps the pointer and length without copying, so the Bytes must outlive the view. A temporary
// passed inside a call lasts until that call returns.
Derivation::Bytes view(const Bytes& b)
{
    return {b.data(), b.size()};
}

TEST(DESKeyTable, WeakKeysAreOpensslsWeakKeys)
{
    // DES_is_weak_key knows the weak and the semi-weak keys, so table entries of both kinds must
    // be recognised by it.
    for (unsigned i = 0; i < DESKey::WEAK_KEY_COUNT; ++i) {
        DES_cblock block;
        std::memcpy(block, DESKey::weakKey(i), 8);
        EXPECT_EQ(DES_is_weak_key(&block), 1) << i;
        EXPECT_TRUE(DESKey::hasOddParity(DESKey::weakKey(i))) << i;
        // The same key without parity bits is still weak.
        unsigned char stripped[8];
        // The lowest bit of each DES key byte is parity and takes no part in the cipher, so 0x01
        // and 0x00 are the same key byte.
        for (int j = 0; j < 8; ++j)
            stripped[j] = static_cast<unsigned char>(DESKey::weakKey(i)[j] & 0xFE);
        EXPECT_TRUE(DESKey::isWeak(stripped)) << i;
    }
    // An index one past the end gives null instead of reading beyond the table.
    EXPECT_EQ(DESKey::weakKey(DESKey::WEAK_KEY_COUNT), nullptr);
}

TEST(RandomDESKey, RetriesWeakKeysAndSetsParity)
{
    int draws = 0;
    const SecretBytes key = Derivation::randomDESKey([&](unsigned char* out, unsigned n) {
        ++draws;
        // The weak draws are 1f1f1f1f0e0e0e0e. The fourth is eight times 0x10, which has a single
        // bit set and so already has odd parity: it must come out unchanged.
        std::memset(out, draws < 4 ? 0x1F : 0x10, n);  // three weak draws, then 1010...
        if (draws < 4)
            std::memcpy(out + 4, "\x0e\x0e\x0e\x0e", 4);
    });
    EXPECT_EQ(draws, 4);
    EXPECT_EQ(toHex(key.data(), key.size()), "1010101010101010");
}

TEST(RandomDESKey, TenWeakDrawsLeaveNoKey)
{
    int draws = 0;
    try {
        // This source yields 0101010101010101, a weak key, every time. The derivation must give up
        // after ten draws and throw rather than loop for ever.
        Derivation::randomDESKey([&](unsigned char* out, unsigned n) {
            ++draws;
            std::memset(out, 0x01, n);
        });
        ADD_FAILURE() << "a weak key came out";
    } catch (const TRVKRYException& e) {
        EXPECT_EQ(e.getError(), TRVKRY_ERR_INVALID_KEY);
        // rfind with position 0 tests for a prefix, which leaves the error number after it open.
        EXPECT_EQ(std::string(e.getMessage().c_str()).rfind("B_GetKeyInfo() returned error ", 0), 0u);
    }
    EXPECT_EQ(draws, 10);
}

TEST(RandomDESKey, RealKeysHaveParityAndAreNeverWeak)
{
    for (int i = 0; i < 200; ++i) {
        const SecretBytes key = Derivation::randomDESKey(RandomDataGenUtility::generateRandomData);
        ASSERT_EQ(key.size(), 8u);
        EXPECT_TRUE(DESKey::hasOddParity(key.data()));
        EXPECT_FALSE(DESKey::isWeak(key.data()));
    }
}

TEST(StrongTripleDES, RefusesAWeakPart)
{
    // Only the middle eight bytes are a weak key. The parts are judged one by one, so a single
    // weak part refuses the whole key.
    Bytes key = fromHex("0123456789abcdef" "e0e0e0e0f1f1f1f1" "fedcba9876543210");
    try {
        Derivation::strongTripleDESKey(view(key));
        ADD_FAILURE() << "weak middle part accepted";
    } catch (const TRVKRYException& e) {
        EXPECT_EQ(e.getError(), TRVKRY_ERR_KEY_INIT_FAILED);
        EXPECT_EQ(std::string(e.getMessage().c_str()).rfind("B_SetKeyInfo() returned error ", 0), 0u);
    }
    // The first byte, 00, has even parity and is corrected to 01. The other bytes already have odd
    // parity and stay as they are.
    key = fromHex("0023456789abcdef" "1032547698badcfe" "fedcba9876543210");
    const SecretBytes strong = Derivation::strongTripleDESKey(view(key));
    EXPECT_EQ(toHex(strong.data(), strong.size()), "0123456789abcdef" "1032547698badcfe" "fedcba9876543210");
}

TEST(PBKDF1, CountZeroIsCountOneAndSameInputsSameKey)
{
    const Bytes password = bytesOf("pw"), salt = fromHex("0001020304050607");
    const auto hash = Derivation::kitHash(kit::AI::MD5);
    // A count of 0 still hashes once. The 8 key bytes and 8 IV bytes together use up the 16 bytes
    // of one MD5 digest.
    const auto zero = Derivation::pbkdf1(hash, view(password), view(salt), 0, 8, 8);
    const auto one = Derivation::pbkdf1(hash, view(password), view(salt), 1, 8, 8);
    const auto again = Derivation::pbkdf1(hash, view(password), view(salt), 1, 8, 8);
    EXPECT_EQ(zero.key, one.key);
    EXPECT_EQ(zero.iv, one.iv);
    EXPECT_EQ(one.key, again.key);
    EXPECT_NE(Derivation::pbkdf1(hash, view(password), view(salt), 2, 8, 8).key, one.key);
}

TEST(PFX, MatchesTheIndependentComputation)
{
    const auto sha1 = Derivation::kitHash(kit::AI::SHA1);
    const Derivation::KeyedHashMaker hmac = [&](const SecretBytes& key) -> Derivation::Hash {
        // The inner function holds its own copy of the key, because it may be called after the
        // maker's reference has gone.
        return [key](std::initializer_list<Derivation::Bytes> parts) {
            HMACEngine engine(kit::AI::SHA1, key.data(), unsigned(key.size()));
            // The parts go in one after another, so the MAC is that of their concatenation.
            for (const auto& p : parts)
                engine.update(p.data, unsigned(p.length));
            SecretBytes mac(engine.length());
            engine.final(mac.data());
            return mac;
        };
    };
    for (const Vector& v : readVectors("pfx.vec")) {
        const auto out = Derivation::pfx(sha1, hmac, view(v.bytes("virtualPassword")), view(v.bytes("salt")),
                                         static_cast<unsigned>(v.number("count")),
                                         static_cast<unsigned>(v.number("keyLength")),
                                         static_cast<unsigned>(v.number("ivLength")));
        // The vectors hold the derived bytes as they are, with no DES parity set at this level.
        EXPECT_EQ(toHex(out.key.data(), out.key.size()), toHex(v.bytes("key"))) << v.where();
        EXPECT_EQ(toHex(out.iv.data(), out.iv.size()), toHex(v.bytes("iv"))) << v.where();
    }
}

} // namespace
