// The object header is small (every CRL entry holds several), and what it
// keeps aside still behaves as before: tag numbers too large for the
// header's field read, write and compare exactly.
#include "derbuild.h"
#include "asn_test_util.h"
#include "asn_any.h"
#include "asn_integer.h"

#include <gtest/gtest.h>

using namespace asntest;

namespace {

using trvtest::cat;

TEST(AsnObjectLayout, HeaderStaysSmall)
{
    EXPECT_LE(sizeof(asn_object), 40u);
}

struct LargeTag {
    unsigned long tag;
    const char* der;   // a context-specific primitive element of that tag
};

class AsnLargeTags : public testing::TestWithParam<LargeTag> {};

TEST_P(AsnLargeTags, ReadWriteAndMatchExactly)
{
    const Bytes der = hex(GetParam().der);
    asn_any any;
    r_buffer_t view(der.data(), der.size());
    ASSERT_EQ(any.read(view), 0);
    EXPECT_EQ(any.get_tag(), GetParam().tag);
    buffer_t out;
    ASSERT_EQ(any.write(out), 0);
    EXPECT_EQ(to_hex(out), to_hex(der));

    asn_integer set;
    set.set_value(5);
    set.set_tag(GetParam().tag);
    set.set_class(ASN_CONTEXT);
    EXPECT_EQ(set.get_tag(), GetParam().tag);
    EXPECT_TRUE(set.check_type(GetParam().tag, ASN_CONTEXT));
    EXPECT_FALSE(set.check_type(GetParam().tag ^ 1, ASN_CONTEXT));
    buffer_t written;
    ASSERT_EQ(set.write(written), 0);
    const Bytes expected = cat({Bytes(der.begin(), der.end() - 1), hex("01 05")});
    EXPECT_EQ(to_hex(written), to_hex(expected));
}

INSTANTIATE_TEST_SUITE_P(Tags, AsnLargeTags,
                         testing::Values(LargeTag{0xFFFFFFFEul, "9F 8F FF FF FF 7E 00"},
                                         LargeTag{0xFFFFFFFFul, "9F 8F FF FF FF 7F 00"},
                                         LargeTag{0x100000000ul, "9F 90 80 80 80 00 00"},
                                         LargeTag{0x10000000000ul, "9F A0 80 80 80 80 00 00"}));

}  // namespace
