/*
 * Computes the MAC of an SSL 3.0 or TLS 1.0 record and uses it to open decrypted CBC bodies.
 * SSL_OpenCbcBody turns the padding check into a mask, derives the data length from it, lets
 * CalcV3MAC hash that much data and then runs idle blocks up to the count the longest data would
 * take. The carried MAC is gathered by a scan over its possible places, and the padding and MAC
 * verdicts meet in a single branch at the end. Masks stand in for branches on the padding, because
 * its length must not show in the timing.
 */
#include "sslv3mac.h"

#include "sslsuiteparams.h"
#include "sslcmserror.h"
#include "sslerr.h"
#include "sslmd.h"
#include "sslstate.h"
#include "trvkrydigestalgorithm.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace {

const uint32_t kBlock = 8;
const uint32_t kHashBlock = 64;
const uint32_t kLongestPadding = 256;  // TLS: 255 padding bytes and the length byte
const uint32_t kTlsPrefix = kHashBlock + 13;  // HMAC inner hash: key block, sequence, type, version, length
const uint32_t kSsl3Md5Prefix = 16 + 48 + 11;  // secret, pad_1, sequence, type, length
const uint32_t kSsl3ShaPrefix = 20 + 40 + 11;

// Masks: all ones for true, 0 for false, without a branch.
uint32_t maskOfTopBit(uint32_t a)
{
    return 0u - (a >> 31);
}

// The top bit of a - b alone misleads when the top bits of a and b differ; the expression then
// takes the top bit of b, so the result holds for the full 32-bit range.
uint32_t lessThan(uint32_t a, uint32_t b)
{
    return maskOfTopBit(a ^ ((a ^ b) | ((a - b) ^ b)));
}

uint32_t equal(uint32_t a, uint32_t b)
{
    // Only c = 0 has the top bit set in both ~c and c - 1, so equal values give all ones; c = 1
    // gives 0.
    const uint32_t c = a ^ b;
    return maskOfTopBit(~c & (c - 1));
}

// Compression blocks of an MD5 or SHA-1 hash over n bytes.
uint32_t hashBlocks(uint32_t n)
{
    // The hash appends a 0x80 byte and an 8-byte bit count: 55 bytes still fit one block, 56 take
    // two.
    return (n + 8) / kHashBlock + 1;
}

void bigEndian(uint32_t value, unsigned char* out)
{
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

// Runs blocks compression blocks of zeros through the digest, and one more
// for its final block.
int hashIdleBlocks(TRVKRYDigestAlgorithm* digest, uint32_t blocks)
{
    // Valid padding takes at most 256 bytes off the data, so at most four blocks are asked for.
    // The update reads straight from this array, so its size bounds the count.
    static const unsigned char zeros[kHashBlock * 8] = {};
    return cms_runCaught([&] {
        digest->digestDataInit();
        digest->digestDataUpdate(r_buffer_t(zeros, blocks * kHashBlock));
        digest->digestDataFinal();
        return 0;
    });
}

// Under TLS every padding byte equals the length byte; under SSL 3.0 only
// the length is bounded.  Both need room for padding and MAC.
uint32_t paddingGood(const unsigned char* body, uint32_t length, uint32_t macSize, bool tls)
{
    const uint32_t padding = body[length - 1];
    // A body too short for the padding it claims fails here, which keeps the subtraction in
    // SSL_OpenCbcBody from wrapping.
    uint32_t good = ~lessThan(length, padding + 1 + macSize);
    if (!tls)
        return good & lessThan(padding, kBlock);
    // The number of rounds depends on the record length, not on the padding byte. With a length
    // byte of 3 only the last four bytes can clear good, yet up to 256 are read.
    const uint32_t examined = std::min(kLongestPadding, length);
    for (uint32_t i = 1; i <= examined; ++i) {
        const uint32_t inPadding = ~lessThan(padding + 1, i);
        good &= ~(inPadding & ~equal(body[length - i], padding));
    }
    return good;
}

// The MAC the record carries behind dataLength bytes, read at every place
// it can start.
void recordedMac(const unsigned char* body, uint32_t dataLength, uint32_t longestData, uint32_t macSize,
                 unsigned char* out)
{
    std::fill(out, out + macSize, 0);
    // Good padding removes 1 to 256 bytes and bad padding none, so dataLength lies between first
    // and longestData. The last start reads exactly to the end of the body.
    const uint32_t first = longestData > kLongestPadding ? longestData - kLongestPadding : 0;
    for (uint32_t at = first; at <= longestData; ++at) {
        const auto mask = static_cast<unsigned char>(equal(at, dataLength));
        for (uint32_t i = 0; i < macSize; ++i)
            out[i] |= static_cast<unsigned char>(body[at + i] & mask);
    }
}

}  // namespace

int CalcV3MAC(TRVKRYDigestAlgorithm* digest, const unsigned char* macSecret, const SSLCipherSpec* spec,
              const unsigned char* fragment, int length, const unsigned char* recordHeader, uint32_t* seqLow,
              uint32_t* seqHigh, unsigned char* out)
{
    const unsigned int macSize = spec->macSize;
    unsigned char sequence[8];
    bigEndian(*seqHigh, sequence);
    bigEndian(*seqLow, sequence + 4);
    // The two halves form one 64-bit number. The MAC uses the value from before this step, and the
    // step is kept even if the digest fails.
    if (++*seqLow == 0)
        ++*seqHigh;
    const auto n = static_cast<unsigned int>(length);
    // The MAC covers the fragment's own length; the header that buildRecord passes already holds
    // the length with MAC and padding.
    const unsigned char lengthBytes[2] = {static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    if (recordHeader[2] == 1) {
        const unsigned char fields[5] = {recordHeader[0], recordHeader[1], recordHeader[2], lengthBytes[0],
                                         lengthBytes[1]};
        return HMAC_Hash(digest, out, macSize, macSecret, macSize, sequence, 8, fields, 5, fragment, n);
    }
    const unsigned int padLength = spec->macAlgorithm == SSL_MAC_SHA1 ? 40 : 48;
    unsigned char pad1[48], pad2[48];
    std::fill(pad1, pad1 + padLength, 0x36);
    std::fill(pad2, pad2 + padLength, 0x5C);
    // Unlike the TLS fields, these leave out the version.
    const unsigned char fields[3] = {recordHeader[0], lengthBytes[0], lengthBytes[1]};
    unsigned char inner[20];
    int rc = MD_Hash(digest, inner, macSize, macSecret, macSize, pad1, padLength, sequence, 8, fields, 3, fragment, n);
    if (rc == 0)
        rc = MD_Hash(digest, out, macSize, macSecret, macSize, pad2, padLength, inner, macSize);
    return rc;
}

int SSL_OpenCbcBody(SSLState* state, const unsigned char* body, int length, int* dataLength)
{
    SSLState& s = *state;
    const uint32_t macSize = s.readSpec.macSize;
    const auto total = static_cast<uint32_t>(length);
    const bool tls = s.recordHeader[2] == 1;
    const uint32_t good = paddingGood(body, total, macSize, tls);
    const uint32_t longestData = total - macSize;
    // With a 32-byte body, a 20-byte MAC and a length byte of 3, longestData is 12 and data is 8;
    // the MAC starts at 8 and the padding at 28. If the check failed, the mask makes the
    // subtraction 0 and data stays 12.
    const uint32_t data = longestData - ((body[total - 1] + 1u) & good);
    unsigned char computed[20];
    int rc = CalcV3MAC(s.readMacDigest, s.readMacSecret, &s.readSpec, body, static_cast<int>(data), s.recordHeader,
                       &s.readSeqLow, &s.readSeqHigh, computed);
    const uint32_t prefix = tls ? kTlsPrefix : macSize == 20 ? kSsl3ShaPrefix : kSsl3Md5Prefix;
    // Under TLS, longestData 204 and data 104 take 5 and 3 blocks, so 2 idle blocks make up the
    // difference.
    if (rc == 0)
        rc = hashIdleBlocks(s.readMacDigest, hashBlocks(prefix + longestData) - hashBlocks(prefix + data));
    if (rc != 0)
        return rc;
    unsigned char recorded[20];
    recordedMac(body, data, longestData, macSize, recorded);
    const uint32_t macGood = equal(static_cast<uint32_t>(CRYPTO_memcmp(computed, recorded, macSize)), 0);
    // Bad padding and a wrong MAC give the same code, after both were examined, so the caller
    // cannot tell them apart. *dataLength stays untouched.
    if ((good & macGood) == 0)
        return SSL_ERR_BAD_MAC;
    *dataLength = static_cast<int>(data);
    return 0;
}
