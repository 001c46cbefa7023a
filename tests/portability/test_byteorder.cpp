/*
 * Checks the conversion to big-endian order and the two copy functions beside it. Integers are
 * stored at an unaligned address or returned already swapped, and both forms are compared byte by
 * byte with the same table. The copies are tried with overlapping ranges, null pointers and a zero
 * length.
 */
#include "trvbyteorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

TEST(TrvByteOrder, StoresMostSignificantFirst)
{
    struct Case32 {
        uint32_t value;
        Bytes bytes;
    } cases32[] = {
        {258, {0x00, 0x00, 0x01, 0x02}},
        {0, {0, 0, 0, 0}},
        {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0x80000001u, {0x80, 0x00, 0x00, 0x01}},
        {0x12345678u, {0x12, 0x34, 0x56, 0x78}},
    };
    for (const Case32& c : cases32) {
        // Only out[1] to out[4] may change, so the 0xEE at either end exposes a write outside the
        // destination.
        unsigned char out[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(trv_hton(out + 1, c.value), out + 1);  // unaligned on purpose
        EXPECT_EQ(Bytes(out + 1, out + 5), c.bytes) << c.value;
        EXPECT_EQ(out[0], 0xEE);
        EXPECT_EQ(out[5], 0xEE);
        // The swapped integer is compared as memory, not as a number: 258 must lie there as 00 00
        // 01 02 whatever the host's own byte order.
        uint32_t swapped = trv_hton(c.value);
        EXPECT_EQ(memcmp(&swapped, c.bytes.data(), 4), 0) << c.value;
    }
    struct Case16 {
        uint16_t value;
        Bytes bytes;
    } cases16[] = {
        {258, {0x01, 0x02}},
        {0, {0, 0}},
        {0xFFFF, {0xFF, 0xFF}},
        {0x8001, {0x80, 0x01}},
    };
    for (const Case16& c : cases16) {
        unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(trv_hton(out + 1, c.value), out + 1);
        EXPECT_EQ(Bytes(out + 1, out + 3), c.bytes) << c.value;
        EXPECT_EQ(out[3], 0xEE);
        uint16_t swapped = trv_hton(c.value);
        EXPECT_EQ(memcmp(&swapped, c.bytes.data(), 2), 0) << c.value;
    }
}

TEST(TrvByteOrder, NullDestinationWritesNothing)
{
    EXPECT_EQ(trv_hton(nullptr, uint16_t {1}), nullptr);
    EXPECT_EQ(trv_hton(nullptr, uint32_t {1}), nullptr);
}

TEST(TrvByteOrder, CopiesAllowOverlap)
{
    unsigned char text[] = "abcdefgh";
    // The destination starts inside the source. A plain forward byte loop would reread bytes it
    // had already overwritten and give "abababah".
    EXPECT_EQ(trv_htoncpy(text + 2, text, 5), text + 2);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "ababcdeh");
    unsigned char back[] = "abcdefgh";
    EXPECT_EQ(trv_ntohcpy(back, back + 3, 5), back);
    EXPECT_STREQ(reinterpret_cast<char*>(back), "defghfgh");

    unsigned char one = 1;
    EXPECT_EQ(trv_htoncpy(nullptr, &one, 1), nullptr);
    EXPECT_EQ(trv_ntohcpy(&one, nullptr, 1), nullptr);
    EXPECT_EQ(trv_htoncpy(&one, &one, 0), &one);
}

}  // namespace
