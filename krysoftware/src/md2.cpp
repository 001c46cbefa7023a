/*
 * Computes MD2 over data arriving in pieces of arbitrary size. update() gathers bytes into a
 * 16-byte buffer and runs transform() whenever it fills, which advances both the 48-byte state and
 * a running checksum. final() pads the message, feeds the checksum through as one more block,
 * copies out the first 16 state bytes and starts over with init(). An object holds one message at
 * a time, so calls on it must not be interleaved between messages.
 */
#include "md2.h"

#include <openssl/crypto.h>

#include <cstring>

namespace {

// The permutation of 0..255 built from the digits of pi (RFC 1319, 3.2).
const unsigned char PI_SUBST[256] = {
    41,  46,  67,  201, 162, 216, 124, 1,   61,  54,  84,  161, 236, 240, 6,   19,
    98,  167, 5,   243, 192, 199, 115, 140, 152, 147, 43,  217, 188, 76,  130, 202,
    30,  155, 87,  60,  253, 212, 224, 22,  103, 66,  111, 24,  138, 23,  229, 18,
    190, 78,  196, 214, 218, 158, 222, 73,  160, 251, 245, 142, 187, 47,  238, 122,
    169, 104, 121, 145, 21,  178, 7,   63,  148, 194, 16,  137, 11,  34,  95,  33,
    128, 127, 93,  154, 90,  144, 50,  39,  53,  62,  204, 231, 191, 247, 151, 3,
    255, 25,  48,  179, 72,  165, 181, 209, 215, 94,  146, 42,  172, 86,  170, 198,
    79,  184, 56,  210, 150, 164, 125, 182, 118, 252, 107, 226, 156, 116, 4,   241,
    69,  157, 112, 89,  100, 113, 135, 32,  134, 91,  207, 101, 230, 45,  168, 2,
    27,  96,  37,  173, 174, 176, 185, 246, 28,  70,  97,  105, 52,  64,  126, 15,
    85,  71,  163, 35,  221, 81,  175, 58,  195, 92,  249, 206, 186, 197, 234, 38,
    44,  83,  13,  110, 133, 40,  132, 9,   211, 223, 205, 244, 65,  129, 77,  82,
    106, 220, 55,  200, 108, 193, 171, 250, 36,  225, 123, 8,   12,  189, 177, 74,
    120, 136, 149, 139, 227, 99,  232, 109, 233, 203, 213, 254, 59,  0,   29,  57,
    242, 239, 183, 14,  102, 88,  208, 228, 166, 119, 114, 248, 235, 117, 75,  10,
    49,  68,  80,  180, 143, 237, 31,  26,  219, 153, 141, 51,  159, 17,  131, 20,
};

} // namespace

MD2::~MD2()
{
    OPENSSL_cleanse(state_, sizeof state_);
    OPENSSL_cleanse(checksum_, sizeof checksum_);
    OPENSSL_cleanse(buffer_, sizeof buffer_);
}

void MD2::init()
{
    std::memset(state_, 0, sizeof state_);
    std::memset(checksum_, 0, sizeof checksum_);
    std::memset(buffer_, 0, sizeof buffer_);
    count_ = 0;
}

void MD2::update(const unsigned char* data, std::size_t len)
{
    while (len > 0) {
        // count_ stays below 16 between calls, so there is room for at least one byte and the loop
        // advances. With 10 bytes buffered and 20 given, it takes 6, transforms, then buffers the
        // other 14.
        std::size_t take = 16 - count_;
        if (take > len)
            take = len;
        std::memcpy(buffer_ + count_, data, take);
        count_ += static_cast<unsigned>(take);
        data += take;
        len -= take;
        if (count_ == 16) {
            transform(buffer_);
            count_ = 0;
        }
    }
}

void MD2::final(unsigned char* out)
{
    // Padding of i bytes of value i (1 to 16), then the checksum as a block.
    unsigned char pad[16];
    // A message ending on a block boundary still gets a full 16 bytes of padding; one leaving 3
    // bytes buffered gets 13 bytes of value 13. Either way the buffer is empty afterwards.
    const unsigned padLen = 16 - count_;
    std::memset(pad, static_cast<int>(padLen), padLen);
    update(pad, padLen);
    unsigned char check[16];
    // Taken only after the padding went in, because the checksum must cover the padding block too.
    std::memcpy(check, checksum_, sizeof check);
    update(check, sizeof check);
    std::memcpy(out, state_, DIGEST_LENGTH);
    OPENSSL_cleanse(check, sizeof check);
    init();
}

void MD2::transform(const unsigned char* block)
{
    for (int j = 0; j < 16; ++j) {
        state_[16 + j] = block[j];
        state_[32 + j] = static_cast<unsigned char>(state_[j] ^ block[j]);
    }
    // t carries over from byte to byte and from round to round, so the loops cannot be reordered
    // or split.
    unsigned t = 0;
    for (int round = 0; round < 18; ++round) {
        for (int k = 0; k < 48; ++k) {
            state_[k] ^= PI_SUBST[t];
            t = state_[k];
        }
        // Keeps t a valid table index: 250 in round 17 gives 267, which wraps to 11.
        t = (t + static_cast<unsigned>(round)) & 0xff;
    }
    // Each checksum byte depends on the one before it, and the first on byte 15 left by the
    // previous block, which chains the blocks together.
    unsigned char last = checksum_[15];
    for (int j = 0; j < 16; ++j) {
        checksum_[j] ^= PI_SUBST[block[j] ^ last];
        last = checksum_[j];
    }
}
