#include "sslpkcs1.h"

#include <cstdint>

namespace {

const unsigned int kMinimumPadding = 8;
const unsigned int kOverhead = 3 + kMinimumPadding;
const unsigned char kRollbackByte = 0x03;

// All-ones or all-zeros masks, computed without branches.
uint32_t maskOf(uint32_t bit)
{
    return 0u - bit;
}
uint32_t isZero(uint32_t value)
{
    return maskOf((~value & (value - 1)) >> 31);
}
uint32_t isEqual(uint32_t a, uint32_t b)
{
    return isZero(a ^ b);
}
// a < b for values below 2^31.
uint32_t isLess(uint32_t a, uint32_t b)
{
    return maskOf((a - b) >> 31);
}
uint32_t select(uint32_t mask, uint32_t a, uint32_t b)
{
    return (mask & a) | (~mask & b);
}

// Non-zero random bytes, redrawn until none is zero.
void nonZeroRandom(const SSLRandomSource& random, unsigned char* bytes, unsigned int length)
{
    random(bytes, length);
    for (unsigned int i = 0; i < length; ++i) {
        while (bytes[i] == 0)
            random(&bytes[i], 1);
    }
}

// Moves the bytes of buffer left by shift (secret), filling with zeros, in
// log2(length) passes that each touch every byte.
void shiftLeft(SSLSecretBytes& buffer, uint32_t shift)
{
    const uint32_t length = static_cast<uint32_t>(buffer.size());
    for (uint32_t step = 1; step < length; step <<= 1) {
        const uint32_t take = maskOf((shift & step) != 0 ? 1u : 0u);
        for (uint32_t i = 0; i < length; ++i) {
            const uint32_t from = i + step < length ? buffer[i + step] : 0;
            buffer[i] = static_cast<unsigned char>(select(take, from, buffer[i]));
        }
    }
}

// All-ones when the two bytes at m are one of the versions.
uint32_t isPremasterVersion(const unsigned char* m, uint32_t hello, uint32_t alternative)
{
    const uint32_t version = static_cast<uint32_t>(m[0]) << 8 | m[1];
    return isEqual(version, hello) | isEqual(version, alternative);
}

void selectPremaster(uint32_t good, const unsigned char* message, const unsigned char* fallback,
                     unsigned char* premaster)
{
    const auto keep = static_cast<unsigned char>(good);
    for (uint32_t i = 0; i < kSSLPremasterLength; ++i)
        premaster[i] = static_cast<unsigned char>((message[i] & keep) | (fallback[i] & ~keep));
}

void copyFallback(const unsigned char* fallback, unsigned char* premaster)
{
    for (uint32_t i = 0; i < kSSLPremasterLength; ++i)
        premaster[i] = fallback[i];
}

}  // namespace

bool ssl_pkcs1Pad(unsigned int modulusLength, const unsigned char* message, unsigned int messageLength,
                  bool rollbackMarker, const SSLRandomSource& random, std::vector<unsigned char>& block)
{
    if (modulusLength < kOverhead || messageLength > modulusLength - kOverhead)
        return false;
    const unsigned int padding = modulusLength - 3 - messageLength;
    std::vector<unsigned char> out(modulusLength, 0);
    out[1] = 0x02;
    nonZeroRandom(random, &out[2], padding);
    if (rollbackMarker) {
        for (unsigned int i = 0; i < kMinimumPadding; ++i)
            out[2 + padding - kMinimumPadding + i] = kRollbackByte;
    }
    for (unsigned int i = 0; i < messageLength; ++i)
        out[3 + padding + i] = message[i];
    block.swap(out);
    return true;
}

bool ssl_pkcs1SignaturePad(unsigned int modulusLength, const unsigned char* message, unsigned int messageLength,
                           std::vector<unsigned char>& block)
{
    if (modulusLength < kOverhead || messageLength > modulusLength - kOverhead)
        return false;
    const unsigned int padding = modulusLength - 3 - messageLength;
    std::vector<unsigned char> out(modulusLength, 0xFF);
    out[0] = 0x00;
    out[1] = 0x01;
    out[2 + padding] = 0x00;
    for (unsigned int i = 0; i < messageLength; ++i)
        out[3 + padding + i] = message[i];
    block.swap(out);
    return true;
}

bool ssl_pkcs1Unpad(const SSLSecretBytes& block, bool refuseRollback, SSLSecretBytes& message)
{
    const uint32_t length = static_cast<uint32_t>(block.size());
    if (length < kOverhead) {
        message.clear();
        return false;
    }
    uint32_t good = isZero(block[0]) & isEqual(block[1], 0x02);
    // The first zero byte after the type ends the padding.
    uint32_t separator = 0;
    uint32_t looking = ~0u;
    for (uint32_t i = 2; i < length; ++i) {
        const uint32_t zero = isZero(block[i]);
        separator = select(looking & zero, i, separator);
        looking &= ~zero;
    }
    good &= ~looking;
    good &= ~isLess(separator, 2 + kMinimumPadding);
    // Eight 0x03 bytes just before the separator.
    uint32_t notMarked = 0;
    for (uint32_t i = 2; i < length; ++i) {
        const uint32_t inTail = ~isLess(i + kMinimumPadding, separator) & isLess(i, separator);
        notMarked |= inTail & ~isEqual(block[i], kRollbackByte);
    }
    const uint32_t marked = isZero(notMarked);
    good &= ~(maskOf(refuseRollback ? 1u : 0u) & marked);
    // The message starts at separator + 1; the fixed window after the
    // shortest padding is moved left to it.
    SSLSecretBytes window(block.begin() + kOverhead, block.end());
    shiftLeft(window, (separator + 1 - kOverhead) & good);
    const uint32_t messageLength = select(good, length - separator - 1, 0);
    window.resize(messageLength);
    message.swap(window);
    return good != 0;
}

bool ssl_pkcs1Open(const SSLRsaRawKey& privateKey, const unsigned char* block, unsigned int length,
                   bool refuseRollback, SSLSecretBytes& message)
{
    SSLSecretBytes clear;
    // A block of the wrong length is refused by its public form alone.
    if (!privateKey.rawPrivate(block, length, clear)) {
        message.clear();
        return false;
    }
    return ssl_pkcs1Unpad(clear, refuseRollback, message);
}

void ssl_pkcs1SelectPremaster(const SSLSecretBytes& block, unsigned int hello, unsigned int alternative,
                              const unsigned char* fallback, unsigned char* premaster)
{
    const uint32_t length = static_cast<uint32_t>(block.size());
    // The modulus length is public: a key too short for the secret and the
    // shortest padding never gives one.
    if (length < kOverhead + kSSLPremasterLength) {
        copyFallback(fallback, premaster);
        return;
    }
    // With the message's length fixed, so is the separator's place: every
    // byte is looked at whatever the earlier ones held.
    const uint32_t separator = length - kSSLPremasterLength - 1;
    uint32_t good = isZero(block[0]) & isEqual(block[1], 0x02) & isZero(block[separator]);
    for (uint32_t i = 2; i < separator; ++i)
        good &= ~isZero(block[i]);
    const unsigned char* message = block.data() + separator + 1;
    good &= isPremasterVersion(message, hello, alternative);
    selectPremaster(good, message, fallback, premaster);
}

void ssl_selectPremaster(const SSLSecretBytes& message, unsigned int hello, unsigned int alternative,
                         const unsigned char* fallback, unsigned char* premaster)
{
    const uint32_t length = static_cast<uint32_t>(message.size());
    unsigned char window[kSSLPremasterLength] = {};
    for (uint32_t i = 0; i < kSSLPremasterLength && i < length; ++i)
        window[i] = message[i];
    const uint32_t good = isEqual(length, kSSLPremasterLength) & isPremasterVersion(window, hello, alternative);
    selectPremaster(good, window, fallback, premaster);
    ssl_cleanse(window, sizeof window);
}

bool ssl_pkcs1OpenPremaster(const SSLRsaRawKey& privateKey, const unsigned char* block, unsigned int length,
                            unsigned int hello, unsigned int alternative, const unsigned char* fallback,
                            unsigned char* premaster)
{
    SSLSecretBytes clear;
    // A block refused for its public form (its length, or a value not below
    // the modulus) leaves clear empty, and so selects the fallback.
    if (!privateKey.rawPrivate(block, length, clear) && privateKey.modulusLength() == 0) {
        copyFallback(fallback, premaster);
        return false;
    }
    ssl_pkcs1SelectPremaster(clear, hello, alternative, fallback, premaster);
    return true;
}
