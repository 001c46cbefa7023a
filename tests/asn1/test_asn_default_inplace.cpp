// DEFAULT values a BOOLEAN or INTEGER holds in place: what is read, written
// and shown is what a DEFAULT object would give, and the DEFAULT object made
// on demand is owned, parented and tagged like one set by the caller.
#include "asnbase.h"
#include "asn_test_util.h"

#include <gtest/gtest.h>

#include <string>

using namespace asntest;

namespace {

// SEQUENCE { flag BOOLEAN DEFAULT FALSE, n INTEGER DEFAULT 0 }
struct Defaults : asn_sequence {
    asn_boolean flag;
    asn_integer n;
    explicit Defaults(security_t sec = ASN_ORDINARY) : asn_sequence(sec), flag(sec), n(sec)
    {
        flag.set_default_value(0);
        n.set_default_value(0);
        register_child(&flag);
        register_child(&n);
    }
};

std::string encoding(const asn_object& object)
{
    buffer_t out;
    const int rc = object.get_encoding(out);
    return rc ? "error" : to_hex(out);
}

std::string shown(const asn_object& object)
{
    buffer_t out;
    object.display(out);
    return text(out);
}

TEST(AsnDefaultInPlace, ReadValuesAreWrittenBackAsRead)
{
    struct Case { const char* in; const char* out; int flag; long n; };
    const Case cases[] = {
        {"30 00", "30 00", 0, 0},                                 // both absent
        {"30 03 01 01 00", "30 03 01 01 00", 0, 0},               // FALSE spelt out
        {"30 06 01 01 00 02 01 00", "30 06 01 01 00 02 01 00", 0, 0},
        {"30 03 01 01 FF", "30 03 01 01 FF", 1, 0},
        {"30 06 01 01 01 02 01 07", "30 06 01 01 01 02 01 07", 1, 7},   // BER TRUE kept
    };
    for (const Case& c : cases) {
        Defaults d;
        ASSERT_EQ(read_all(d, hex(c.in)), 0) << c.in;
        EXPECT_EQ(der(d), hexs(c.out)) << c.in;
        int flag = -1;
        long n = -1;
        EXPECT_EQ(d.flag.get_value(flag), 0);
        EXPECT_EQ(d.n.get_value(n), 0);
        EXPECT_EQ(!!flag, !!c.flag) << c.in;
        EXPECT_EQ(n, c.n) << c.in;
    }
}

TEST(AsnDefaultInPlace, ValuesEqualToTheDefaultAreNotWritten)
{
    Defaults d;
    d.flag.set_value(0);
    d.n.set_value(0L);
    EXPECT_TRUE(d.flag.is_default_value());
    EXPECT_TRUE(d.n.is_default_value());
    EXPECT_EQ(der(d), "3000");
    EXPECT_EQ(d.check_encode_flags(1), 1);   // members left out still have encodings
    d.flag.set_value(1);
    d.n.set_value(128L);
    EXPECT_FALSE(d.flag.is_default_value());
    EXPECT_EQ(der(d), hexs("30 07 01 01 FF 02 02 00 80"));
}

TEST(AsnDefaultInPlace, DefaultObjectIsMadeOnDemandAndOwned)
{
    Defaults d;
    EXPECT_EQ(shown(d.flag), "Default:OBJECT(tag=1, class=0)");
    EXPECT_EQ(encoding(d.flag), "00");
    EXPECT_EQ(encoding(d.n), "00");
    asn_object* flag_default = d.flag.get_default_value();
    asn_object* n_default = d.n.get_default_value();
    ASSERT_NE(flag_default, nullptr);
    ASSERT_NE(n_default, nullptr);
    EXPECT_EQ(d.flag.get_default_value(), flag_default);   // made once
    EXPECT_EQ(flag_default->get_parent(), &d.flag);
    EXPECT_EQ(n_default->get_parent(), &d.n);
    EXPECT_EQ(encoding(*flag_default), "00");
    EXPECT_EQ(encoding(*n_default), "00");
    EXPECT_EQ(der(d), "3000");
}

TEST(AsnDefaultInPlace, SettingTheDefaultAgainReplacesIt)
{
    asn_integer n;
    n.set_default_value(5);
    n.get_default_value();   // an object is dropped as well as a value in place
    n.set_default_value(-129);
    long v = 0;
    EXPECT_EQ(n.get_value(v), 0);
    EXPECT_EQ(v, -129);
    EXPECT_EQ(encoding(*n.get_default_value()), "FF7F");
    n.set_value(-129L);
    EXPECT_EQ(der(n), "");
    EXPECT_EQ(n.set_default_value(1L << 40), ASN_VALUE_OVERFLOW);   // kept as it was
    EXPECT_EQ(der(n), "");
    const unsigned char wide[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    n.set_default_value(wide, sizeof wide);
    EXPECT_EQ(der(n), "0202FF7F");
    n.empty();
    EXPECT_EQ(n.get_value(v), ASN_VALUE_OVERFLOW);
    EXPECT_EQ(encoding(n), "0102030405");

    asn_boolean b;
    b.set_default_value(1);
    b.set_default_value(0);
    b.set_value(1);
    EXPECT_EQ(der(b), "0101FF");
}

// The DEFAULT object keeps the identifier it was given with.
TEST(AsnDefaultInPlace, DefaultObjectKeepsItsIdentifier)
{
    asn_boolean b;
    b.set_default_value(1);
    b.set_tag(3);
    b.set_class(ASN_CONTEXT);
    EXPECT_EQ(shown(b), "Default:OBJECT(tag=1, class=0)");
}

TEST(AsnDefaultInPlace, SensitiveObjectsHaveSensitiveDefaults)
{
    Defaults d(ASN_SENSITIVE);
    EXPECT_EQ(d.flag.get_security(), ASN_SENSITIVE);
    EXPECT_EQ(d.n.get_security(), ASN_SENSITIVE);
    EXPECT_EQ(d.flag.get_default_value()->get_security(), ASN_SENSITIVE);
    EXPECT_EQ(d.n.get_default_value()->get_security(), ASN_SENSITIVE);
    EXPECT_TRUE(d.n.get_default_value()->get_cached_encoding().is_sensitive());
    EXPECT_EQ(encoding(*d.n.get_default_value()), "00");

    // A member made sensitive by its record after its DEFAULT was set.
    asn_sequence record(ASN_SENSITIVE);
    asn_boolean member;
    member.set_default_value(0);
    record.register_child(&member);
    EXPECT_EQ(member.get_default_value()->get_security(), ASN_SENSITIVE);
}

} // namespace
