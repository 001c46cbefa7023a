// The C-level BER reader: identifier, length and value readers.
#include "asn1.h"
#include "asn_test_util.h"
#include "envsetting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace asntest;

namespace {

// One identifier and its expected outcome. The tag, constructed and cls fields count only when rc
// is 0, while consumed is compared in failing rows too.
struct TypeCase {
    const char* in;
    int rc;
    unsigned long tag;
    int constructed, cls;
    unsigned long consumed;
};

TEST(AsnReader, Identifiers)
{
    // A3 is 1010 0011: class 2, constructed, tag 3. In 1F 81 48 the low five bits are all ones, so
    // the tag follows in groups of seven bits: 1 * 128 + 72 = 200. DF 8F FF FF FF 7F carries 4 +
    // 28 bits, which just fills 32.
    const TypeCase cases[] = {
        {"30", 0, 16, 1, 0, 1},
        {"A3", 0, 3, 1, 2, 1},
        {"1F 81 48", 0, 200, 0, 0, 3},
        {"5F 1F", 0, 31, 0, 1, 2},
        {"DF 8F FF FF FF 7F", 0, 0xFFFFFFFFUL, 0, 3, 6},
        {"", ASN_NO_MORE_DATA, 0, 0, 0, 0},
        {"1F 81", ASN_NO_MORE_DATA, 0, 0, 0, 0},   // continuation never ends
        // Around the one-byte form, which is read inline.
        {"1E 05", 0, 30, 0, 0, 1}, {"FE", 0, 30, 1, 3, 1}, {"BF 1F 00", 0, 31, 1, 2, 2},
        {"1F 81 00", 0, 128, 0, 0, 3}, {"1F", ASN_NO_MORE_DATA, 0, 0, 0, 0},
        {"FF", ASN_NO_MORE_DATA, 0, 0, 0, 0},
    };
    for (const TypeCase& c : cases) {
        const Bytes in = hex(c.in);
        const unsigned char* p = in.data();
        unsigned long left = in.size();
        unsigned long tag = 0;
        int constructed = -1, cls = -1;
        EXPECT_EQ(AsnGetType(&p, &left, &tag, &constructed, &cls), c.rc) << c.in;
        if (c.rc == 0) {
            EXPECT_EQ(tag, c.tag) << c.in;
            EXPECT_EQ(constructed, c.constructed) << c.in;
            EXPECT_EQ(cls, c.cls) << c.in;
        }
        // Failing rows expect 0 consumed, so a failed read must leave both the pointer and the
        // remaining count where they were.
        EXPECT_EQ(static_cast<unsigned long>(p - in.data()), c.consumed) << c.in;
        EXPECT_EQ(left, in.size() - c.consumed) << c.in;
    }
}

struct LengthCase {
    const char* in;
    int rc;
    // 0 stands for the indefinite form (octet 80), whose rows expect a length of 0.
    int definite;
    unsigned long length;
    unsigned long consumed;
};

TEST(AsnReader, Lengths)
{
    // In 82 01 00 the low seven bits of the first octet say that two length octets follow: 1 * 256
    // + 0 = 256, with 3 octets consumed. Leading zeros do not count towards the 32-bit limit, so
    // 85 00 00 00 01 00 is read as 256 while 85 01 00 00 00 00 fails.
    const LengthCase cases[] = {
        {"05", 0, 1, 5, 1},
        {"7F", 0, 1, 127, 1},
        {"81 80", 0, 1, 128, 2},
        {"82 01 00", 0, 1, 256, 3},
        {"80", 0, 0, 0, 1},
        {"84 FF FF FF FF", 0, 1, 0xFFFFFFFFUL, 5},
        {"88 00 00 00 00 00 00 01 00", 0, 1, 256, 9},   // non-minimal is accepted
        {"82 01", ASN_NO_MORE_DATA, 0, 0, 0},
        {"", ASN_NO_MORE_DATA, 0, 0, 0},
        // Wider than 32 bits: no input can hold it.
        {"85 01 00 00 00 00", ASN_NO_MORE_DATA, 0, 0, 0},
        {"89 01 00 00 00 00 00 00 00 05", ASN_NO_MORE_DATA, 0, 0, 0},
        // Around the short and two-byte forms, which are read inline.
        {"00", 0, 1, 0, 1}, {"81 7F", 0, 1, 127, 2}, {"81 FF 00", 0, 1, 255, 2},
        {"82 00 FF", 0, 1, 255, 3}, {"82 FF FF", 0, 1, 65535, 3}, {"83 01 00 00", 0, 1, 65536, 4},
        {"80 00", 0, 0, 0, 1}, {"85 00 00 00 01 00", 0, 1, 256, 6},
        {"81", ASN_NO_MORE_DATA, 0, 0, 0}, {"83 01 00", ASN_NO_MORE_DATA, 0, 0, 0},
        {"FF", ASN_NO_MORE_DATA, 0, 0, 0},
    };
    for (const LengthCase& c : cases) {
        const Bytes in = hex(c.in);
        const unsigned char* p = in.data();
        unsigned long left = in.size();
        int definite = -1;
        // No row expects a length of 99 or a definite of -1, so an output left unset by a
        // successful call is noticed.
        unsigned long length = 99;
        EXPECT_EQ(AsnGetLength(&p, &left, &definite, &length), c.rc) << c.in;
        if (c.rc == 0) {
            EXPECT_EQ(definite, c.definite) << c.in;
            EXPECT_EQ(length, c.length) << c.in;
        }
        EXPECT_EQ(static_cast<unsigned long>(p - in.data()), c.consumed) << c.in;
        EXPECT_EQ(left, in.size() - c.consumed) << c.in;
    }
}

TEST(AsnReader, IntegerValues)
{
    struct Case { const char* in; unsigned long size; int rc; long value; };
    // The octets are two's complement: FF 7F is 65407 - 65536 = -129, and 00 80 needs its leading
    // zero to stay positive. Size 0 gives the value 0, five octets overflow, and a size beyond the
    // input is ASN_NO_MORE_DATA.
    const Case cases[] = {
        {"FF 7F", 2, 0, -129}, {"00 80", 2, 0, 128}, {"80", 1, 0, -128},
        {"7F FF FF FF", 4, 0, 2147483647L}, {"80 00 00 00", 4, 0, -2147483647L - 1},
        {"", 0, 0, 0}, {"01 02 03 04 05", 5, ASN_VALUE_OVERFLOW, 0},
        {"01", 2, ASN_NO_MORE_DATA, 0},
    };
    for (const Case& c : cases) {
        const Bytes in = hex(c.in);
        const unsigned char* p = in.data();
        unsigned long left = in.size();
        long value = 12345;
        EXPECT_EQ(AsnGetIntegerValue(&p, &left, c.size, &value), c.rc) << c.in;
        if (c.rc == 0) {
            EXPECT_EQ(value, c.value) << c.in;
            EXPECT_EQ(left, in.size() - c.size);
        } else {
            // A failed read does not move the pointer, not even past the octets that were there.
            EXPECT_EQ(p, in.data());
        }
    }
}

TEST(AsnReader, IntegerBytesInBothOrders)
{
    const Bytes in = hex("01 02 03");
    const unsigned char* p = in.data();
    unsigned long left = 3, size = 0;
    unsigned char* bytes = nullptr;
    ASSERT_EQ(AsnGetLongIntegerValueLittleEndian(&p, &left, 3, &bytes, &size), 0);
    EXPECT_EQ(to_hex(bytes, size), "030201");
    // The reader hands over a heap block that the caller releases with free.
    std::free(bytes);
    p = in.data();
    left = 3;
    ASSERT_EQ(AsnGetLongIntegerValueBigEndian(&p, &left, 3, &bytes, &size), 0);
    EXPECT_EQ(to_hex(bytes, size), "010203");
    EXPECT_EQ(left, 0u);
    std::free(bytes);
    p = in.data();
    left = 3;
    EXPECT_EQ(AsnGetLongIntegerValueBigEndian(&p, &left, 0, &bytes, &size), ASN_INVALID_LENGTH);
    // Size 5 is reported as an overflow although only 3 octets are left, so the width limit takes
    // precedence over the missing data. Size 4 is within the limit and reports the short input
    // instead.
    EXPECT_EQ(AsnGetLongIntegerValueBigEndian(&p, &left, 5, &bytes, &size), ASN_VALUE_OVERFLOW);
    EXPECT_EQ(AsnGetLongIntegerValueBigEndian(&p, &left, 4, &bytes, &size), ASN_NO_MORE_DATA);
    // None of the three failures above used up input, which is also why they can share one cursor.
    EXPECT_EQ(left, 3u);
}

TEST(AsnReader, BitStrings)
{
    struct Case { const char* in; unsigned long size; int rc; const char* bytes; unsigned long bits; };
    // The first octet counts the unused bits at the end: 02 A4 holds 8 - 2 = 6 bits, and A7 (1010
    // 0111) loses its low two bits to become A4. A count above 7, or a nonzero count with no data
    // octet, is an invalid encoding.
    const Case cases[] = {
        {"02 A4", 2, 0, "A4", 6},
        {"02 A7", 2, 0, "A4", 6},        // unused bits cleared
        {"00", 1, 0, "", 0},
        {"01", 1, ASN_INVALID_ENCODING, "", 0},
        {"08 FF", 2, ASN_INVALID_ENCODING, "", 0},
        {"00", 0, ASN_INVALID_LENGTH, "", 0},
        {"00 01 02 03 04", 5, ASN_VALUE_OVERFLOW, "", 0},
        {"00 01", 3, ASN_NO_MORE_DATA, "", 0},
    };
    for (const Case& c : cases) {
        const Bytes in = hex(c.in);
        const unsigned char* p = in.data();
        unsigned long left = in.size(), bits = 0;
        unsigned char* bytes = nullptr;
        EXPECT_EQ(AsnGetBitstringValue(&p, &left, c.size, &bytes, &bits), c.rc) << c.in;
        if (c.rc == 0) {
            // The size includes the leading count octet, so the data is one octet shorter; size 1
            // yields an empty string.
            EXPECT_EQ(to_hex(bytes, c.size - 1), hexs(c.bytes)) << c.in;
            EXPECT_EQ(bits, c.bits) << c.in;
            EXPECT_EQ(left, in.size() - c.size);
            std::free(bytes);
        } else {
            EXPECT_EQ(left, in.size()) << c.in;
        }
    }
}

TEST(AsnReader, OidOctetAndCharacterStrings)
{
    const Bytes in = hex("2A 86 48 86 F7 0D");
    const unsigned char* p = in.data();
    unsigned long left = in.size();
    EXPECT_EQ(AsnGetOIDValue(&p, &left, 6, nullptr), ASN_INVALID_PARAMETER);
    asn_oid_bytes_t a{0, nullptr}, b{0, nullptr};
    EXPECT_EQ(AsnGetOIDValue(&p, &left, 0, &a), ASN_INVALID_LENGTH);
    EXPECT_EQ(AsnGetOIDValue(&p, &left, 7, &a), ASN_NO_MORE_DATA);
    // This read takes all six octets from the same cursor, so it succeeds only if the failed calls
    // before it consumed nothing.
    ASSERT_EQ(AsnGetOIDValue(&p, &left, 6, &a), 0);
    EXPECT_EQ(left, 0u);
    p = in.data();
    left = in.size();
    ASSERT_EQ(AsnGetOIDValue(&p, &left, 6, &b), 0);
    EXPECT_TRUE(asn_oid_equal(&a, &b));
    EXPECT_TRUE(asn_oid_equal(&a, &a));
    EXPECT_FALSE(asn_oid_equal(&a, nullptr));
    asn_free_oid(&b);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.length, 0u);
    // The freed value is now null with length 0, so it no longer equals the copy that is still
    // held.
    EXPECT_FALSE(asn_oid_equal(&a, &b));
    asn_free_oid(&a);
    asn_free_oid(nullptr);

    const Bytes s = hex("41 42 43 44");
    p = s.data();
    left = s.size();
    char* textv = nullptr;
    // Only 3 of the 4 characters are taken, so the string comparison below also proves that the
    // result is terminated after the C.
    ASSERT_EQ(AsnGetCharstringValue(&p, &left, 3, &textv), 0);
    EXPECT_STREQ(textv, "ABC");
    EXPECT_EQ(s[3], 0x44);   // the input is not written to
    EXPECT_EQ(left, 1u);
    std::free(textv);
    // One octet is left, so a size of 2 runs short.
    EXPECT_EQ(AsnGetCharstringValue(&p, &left, 2, &textv), ASN_NO_MORE_DATA);
    EXPECT_EQ(AsnGetCharstringValue(&p, &left, 0, &textv), ASN_INVALID_LENGTH);

    unsigned char* octets = nullptr;
    unsigned long n = 0;
    p = s.data();
    left = s.size();
    ASSERT_EQ(AsnGetOctetstringValue(&p, &left, 4, &octets, &n), 0);
    EXPECT_EQ(to_hex(octets, n), "41424344");
    std::free(octets);
    // A NULL has no contents: size 0 succeeds even though the read above has used up the input.
    EXPECT_EQ(AsnGetNullValue(&p, &left, 0), 0);
}

TEST(AsnReader, UtcTextToLocalTime)
{
    struct Case { const char* zone; const char* text; int rc; int year, mon, day, hour, min, sec; };
    // The expected fields follow struct tm: years count from 1900 and months from 0, so 99 and 11
    // mean December 1999. An offset is taken off to reach UTC: 12:00 +0100 is 11:00, and 12:00
    // -0230 is 14:30. Seconds may be left out and then read as 0, but minutes and a complete zone
    // are required.
    const Case cases[] = {
        {"UTC", "9912312359Z", 0, 99, 11, 31, 23, 59, 0},
        {"UTC", "491231235958Z", 0, 49, 11, 31, 23, 59, 58},   // 1949: no 2050 window
        {"UTC", "970704120000+0100", 0, 97, 6, 4, 11, 0, 0},
        {"UTC", "970704120000-0230", 0, 97, 6, 4, 14, 30, 0},
        {"Europe/Berlin", "970704120000Z", 0, 97, 6, 4, 14, 0, 0},   // summer time
        {"Europe/Berlin", "970104120000Z", 0, 97, 0, 4, 13, 0, 0},
        {"UTC", "970704120000X", ASN_INVALID_ENCODING, 0, 0, 0, 0, 0, 0},
        {"UTC", "9707041200", ASN_INVALID_ENCODING, 0, 0, 0, 0, 0, 0},
        {"UTC", "97070412", ASN_INVALID_ENCODING, 0, 0, 0, 0, 0, 0},
        {"UTC", "970704120000+01", ASN_INVALID_ENCODING, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The zone is set up before the conversion in each round, because the expected hour
        // depends on it: 12:00Z is 14:00 in Berlin in July and 13:00 in January.
        trvtest::EnvSetting zone("TZ", c.zone);
        struct tm t;
        // The nonzero fill keeps a field that the conversion forgot to set from passing as an
        // expected 0.
        std::memset(&t, 0x55, sizeof t);
        EXPECT_EQ(UtcstrToLocTime(c.text, &t), c.rc) << c.text;
        if (c.rc)
            continue;
        EXPECT_EQ(t.tm_year, c.year) << c.text;
        EXPECT_EQ(t.tm_mon, c.mon) << c.text;
        EXPECT_EQ(t.tm_mday, c.day) << c.text;
        EXPECT_EQ(t.tm_hour, c.hour) << c.text << " " << c.zone;
        EXPECT_EQ(t.tm_min, c.min) << c.text;
        EXPECT_EQ(t.tm_sec, c.sec) << c.text;
    }
}

} // namespace
