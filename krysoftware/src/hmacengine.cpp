/*
 * Keys two digest states once and runs messages from copies of them. In the constructor the key
 * passes through BlockKey into two PadBlocks, which fill one block each for the inner and outer
 * digests. From then on init, update and final need only those states, not the key.
 */
#include "hmacengine.h"

#include <openssl/crypto.h>

#include <cstring>

namespace {

// A block of the key (or its digest) XORed with the pad byte, wiped when
// it goes.
struct PadBlock {
    unsigned char bytes[HMACEngine::BLOCK];
    PadBlock(const unsigned char* key, unsigned length, unsigned char pad)
    {
        std::memset(bytes, 0, sizeof bytes);
        // length must not exceed BLOCK; BlockKey ensures this. The zero fill above matters for
        // short keys: with 20 key bytes, bytes 20 to 63 end up as the bare pad value.
        std::memcpy(bytes, key, length);
        for (unsigned char& b : bytes)
            b ^= pad;
    }
    ~PadBlock() { OPENSSL_cleanse(bytes, sizeof bytes); }
    PadBlock(const PadBlock&) = delete;
    PadBlock& operator=(const PadBlock&) = delete;
};

// The key as the pads take it: itself, or its digest when longer than the
// block.
struct BlockKey {
    unsigned char bytes[HMACEngine::BLOCK];
    unsigned length = 0;
    BlockKey(kit::AI type, const unsigned char* key, unsigned keyLength)
    {
        // A key of exactly 64 bytes is used as it is; one of 65 is digested. Bytes past length
        // stay unset, so readers must stop there.
        if (keyLength <= sizeof bytes) {
            if (keyLength > 0)
                std::memcpy(bytes, key, keyLength);
            length = keyLength;
            return;
        }
        kit::DigestEngine digest;
        digest.init(type);
        digest.update(key, keyLength);
        digest.final(bytes);
        length = digest.length();
    }
    ~BlockKey() { OPENSSL_cleanse(bytes, sizeof bytes); }
    BlockKey(const BlockKey&) = delete;
    BlockKey& operator=(const BlockKey&) = delete;
};

} // namespace

HMACEngine::HMACEngine(kit::AI type, const unsigned char* key, unsigned keyLength)
{
    const BlockKey k(type, key, keyLength);
    const PadBlock inner(k.bytes, k.length, 0x36);
    const PadBlock outer(k.bytes, k.length, 0x5C);
    m_inner.init(type);
    m_inner.update(inner.bytes, BLOCK);
    m_outer.init(type);
    m_outer.update(outer.bytes, BLOCK);
    // Must follow the keying of m_inner, which it copies.
    init();
}

void HMACEngine::init()
{
    m_running = m_inner;
}

void HMACEngine::update(const unsigned char* data, unsigned length)
{
    m_running.update(data, length);
}

void HMACEngine::final(unsigned char* out) const
{
    unsigned char innerHash[kit::DigestEngine::MAX_LENGTH];
    kit::DigestEngine inner = m_running;
    inner.final(innerHash);
    kit::DigestEngine outer = m_outer;
    outer.update(innerHash, inner.length());
    outer.final(out);
    OPENSSL_cleanse(innerHash, sizeof innerHash);
}
