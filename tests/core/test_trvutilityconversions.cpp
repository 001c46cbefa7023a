/*
 * Checks the conversions between bytes and hexadecimal text, and the host and net string
 * conversions, which return their input as it is. Results are compared as std::string with
 * explicit lengths, so zero bytes count like others.
 */
#include "trvbuffer.h"
#include "trvexception.h"
#include "trvutility.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string bytesOf(const TRVBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.getValue()), buffer.getLength());
}

TEST(TRVUtilityHex, BinaryToHexString)
{
    const unsigned char bytes[] = {0x00, 0x0A, 0xFF, 0x10, 0x7F};
    EXPECT_EQ(TRVUtility::binaryToHexString(r_buffer_t(bytes, 3)), TRVString("000aff"));
    r_buffer_t fromCursor(bytes, 5);
    // Conversion starts at the cursor: after skipping 3 of 5 bytes, 0x10 and 0x7F remain.
    fromCursor.skip(3);
    EXPECT_EQ(TRVUtility::binaryToHexString(fromCursor), TRVString("107f"));
    EXPECT_TRUE(TRVUtility::binaryToHexString(r_buffer_t()).empty());
}

// Every byte value against the C library's own formatting, both ways.
TEST(TRVUtilityHex, AllByteValuesRoundTrip)
{
    unsigned char all[256];
    std::string expected;
    for (int i = 0; i < 256; ++i) {
        all[i] = static_cast<unsigned char>(i);
        // Two digits and the terminating null.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", i);
        expected += two;
    }
    TRVString text = TRVUtility::binaryToHexString(r_buffer_t(all, 256));
    EXPECT_EQ(std::string(text.c_str()), expected);
    EXPECT_EQ(bytesOf(TRVUtility::hexStringToBinary(text)), std::string(reinterpret_cast<char*>(all), 256));
}

TEST(TRVUtilityHex, HexStringToBinaryCases)
{
    // Digits are taken in pairs, in either case. A pair with a character that is no hex digit is
    // not refused: "zz" gives 0x00, and "7z" gives 0x07, not 0x70. Expected values containing zero
    // bytes need the length argument, since a plain literal would end at the first zero.
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"000AfF", std::string("\x00\x0a\xff", 3)},
        {"", ""},
        {"zz", std::string("\x00", 1)},
        {"7z", "\x07"},
        {"A1b2", "\xa1\xb2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bytesOf(TRVUtility::hexStringToBinary(c.text)), c.bytes) << c.text;
}

TEST(TRVUtilityHex, OddLengthIsRefused)
{
    try {
        TRVUtility::hexStringToBinary("abc");
        FAIL() << "no exception";
    } catch (const TRVException& e) {
        EXPECT_EQ(e.getError(), 571002);
        EXPECT_EQ(e.getFile(), TRVString("trvcms/src/trvutility"));
        EXPECT_EQ(e.getLine(), 326);
        EXPECT_EQ(e.getMessage(), TRVString("hexString.length() not divisible by 2 evenly"));
    }
}

TEST(TRVUtilityHostStrings, ReturnTheTextUnchanged)
{
    // The byte 0xEF lies outside ASCII, so a character set conversion would be likely to show
    // here. The length 10 counts it as one byte.
    TRVString text("na\xefve text", 10);
    EXPECT_EQ(TRVUtility::hostStringToNetString(text), text);
    EXPECT_EQ(TRVUtility::netStringToHostString(text), text);
    EXPECT_EQ(TRVUtility::netStringToHostString(TRVString()).length(), 0u);
}

}  // namespace
