// Published vectors, one data file per family, one driver each.
#include "trvkryexception.h"
#include "kitrunner.h"
#include "hmacengine.h"

#include <gtest/gtest.h>

namespace {

// Takes the input from text when the block has one, else from data, and appends it repeat times,
// so a long message needs one short line in the file. Without repeat the count is 1; text "abc"
// with repeat = 3 gives nine bytes, and repeat = 0 gives an empty message. A block with neither
// name makes bytes() throw.
Bytes message(const Vector& v)
{
    const Bytes once = v.has("text") ? v.bytes("text") : v.bytes("data");
    Bytes all;
    for (long i = 0, n = v.has("repeat") ? v.number("repeat") : 1; i < n; ++i)
        all.insert(all.end(), once.begin(), once.end());
    return all;
}

void checkDigests(const char* file, kit::AI type)
{
    // Both sides are compared as hex so that a mismatch prints readably, and EXPECT lets the
    // remaining blocks run after one fails.
    for (const Vector& v : readVectors(file))
        EXPECT_EQ(toHex(kitrunner::digest(type, message(v))), toHex(v.bytes("digest"))) << v.where();
}

// Whole, and fed a byte at a time: one state goes on through the pieces.
void checkHMAC(const char* file, kit::AI type)
{
    for (const Vector& v : readVectors(file)) {
        const Bytes key = v.bytes("key");
        const Bytes data = message(v);
        HMACEngine hmac(type, key.data(), unsigned(key.size()));
        hmac.update(data.data(), unsigned(data.size()));
        Bytes mac(hmac.length());
        hmac.final(mac.data());
        EXPECT_EQ(toHex(mac), toHex(v.bytes("digest"))) << v.where();
        // Restarts the object for a second message without passing the key again, so the second
        // comparison also covers reuse after final().
        hmac.init();
        for (unsigned char byte : data)
            hmac.update(&byte, 1);
        hmac.final(mac.data());
        EXPECT_EQ(toHex(mac), toHex(v.bytes("digest"))) << v.where();
    }
}

TEST(PublishedVectors, MD2) { checkDigests("md2.vec", kit::AI::MD2); }
TEST(PublishedVectors, MD5) { checkDigests("md5.vec", kit::AI::MD5); }
TEST(PublishedVectors, SHA1) { checkDigests("sha1.vec", kit::AI::SHA1); }
TEST(PublishedVectors, HMACMD5) { checkHMAC("hmac_md5.vec", kit::AI::MD5); }
TEST(PublishedVectors, HMACSHA1) { checkHMAC("hmac_sha1.vec", kit::AI::SHA1); }
TEST(PublishedVectors, HMACMD2) { checkHMAC("hmac_md2.vec", kit::AI::MD2); }

TEST(PublishedVectors, DESCBC)
{
    for (const Vector& v : readVectors("des.vec")) {
        const auto key = kitrunner::itemKey(v.bytes("key"));
        const Bytes plain = v.bytes("plain");
        const Bytes cipher = v.bytes("cipher");
        // Each direction gets its own algorithm object built from the same IV, so no chaining
        // state left by the encryption can reach the decryption.
        EXPECT_EQ(toHex(kitrunner::cipher(kitrunner::desCBC(v.bytes("iv"), false), key, true, plain)),
                  toHex(cipher)) << v.where();
        EXPECT_EQ(toHex(kitrunner::cipher(kitrunner::desCBC(v.bytes("iv"), false), key, false, cipher)),
                  toHex(plain)) << v.where();
    }
}

TEST(PublishedVectors, RC2)
{
    const Bytes zeroIV(8, 0);
    for (const Vector& v : readVectors("rc2.vec")) {
        const auto key = kitrunner::itemKey(v.bytes("key"));
        // RC2's effective key bits are a parameter apart from the key's length, so the file gives
        // them under a name of their own.
        const auto bits = static_cast<unsigned>(v.number("bits"));
        EXPECT_EQ(toHex(kitrunner::cipher(kitrunner::rc2CBC(zeroIV, bits, false), key, true,
                                          v.bytes("plain"))),
                  toHex(v.bytes("cipher"))) << v.where();
        EXPECT_EQ(toHex(kitrunner::cipher(kitrunner::rc2CBC(zeroIV, bits, false), key, false,
                                          v.bytes("cipher"))),
                  toHex(v.bytes("plain"))) << v.where();
    }
}

TEST(PublishedVectors, RC4)
{
    // One algorithm object for every key: each init starts afresh, whatever
    // key length the one before had.
    const BSAFEUtility::Algorithm rc4 = kitrunner::rc4();
    for (const Vector& v : readVectors("rc4.vec")) {
        const auto offset = static_cast<size_t>(v.number("offset"));
        // RC4 XORs its key stream into the input, so encrypting zeros yields the stream itself.
        // The buffer covers the skipped part plus the 16 bytes to compare: an offset of 240 takes
        // 256 zeros, and the last 16 outputs are checked.
        const Bytes zeros(offset + 16, 0);
        // Odd pieces, so the stream is carried across updates.
        const Bytes stream = kitrunner::cipher(rc4, kitrunner::itemKey(v.bytes("key")), true, zeros,
                                               {1, 7, 100});
        EXPECT_EQ(toHex(Bytes(stream.begin() + offset, stream.end())), toHex(v.bytes("stream")))
            << v.where();
    }
}

TEST(PublishedVectors, Base64)
{
    for (const Vector& v : readVectors("base64.vec")) {
        // Blocks are told apart by the names they hold: encoded is checked in both directions,
        // text with result = fail must be refused, and other text is only decoded, since it need
        // not be what the encoder would write.
        if (v.has("encoded")) {
            const Bytes encoded = v.bytes("encoded");
            EXPECT_EQ(kitrunner::encodeBase64(v.bytes("bytes")), encoded) << v.where();
            EXPECT_EQ(toHex(kitrunner::decodeBase64(encoded)), toHex(v.bytes("bytes"))) << v.where();
            continue;
        }
        const Bytes text = v.bytes("text");
        // has() goes first because text() throws for a missing name.
        if (v.has("result") && v.text("result") == "fail") {
            try {
                kitrunner::decodeBase64(text);
                // Reached when decoding returned normally. An exception of another type is not
                // caught here and fails the test through gtest.
                ADD_FAILURE() << v.where() << ": decoded";
            } catch (const TRVKRYException& e) {
                EXPECT_EQ(e.getError(), TRVKRY_ERR_DECODE_FAILED) << v.where();
            }
            continue;
        }
        EXPECT_EQ(toHex(kitrunner::decodeBase64(text)), toHex(v.bytes("bytes"))) << v.where();
        // The same in one-character pieces.
        EXPECT_EQ(toHex(kitrunner::decodeBase64(text, std::vector<size_t>(text.size(), 1))),
                  toHex(v.bytes("bytes"))) << v.where();
    }
}

} // namespace
