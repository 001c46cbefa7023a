// The per-element read path: what a read leaves behind (presence, the
// encoding states, the bytes kept) is the same whichever way the read
// learns it, into fresh and used objects, through CHOICEs and through reads
// that fail halfway.
#include "asnbase.h"
#include "asn_attributevalue.h"
#include "asn_implicit.h"
#include "asn_test_util.h"
#include "asn_wexotime.h"

#include <gtest/gtest.h>

#include <string>

using namespace asntest;

namespace {

// Every observable flag of a primitive after a read, and the bytes it keeps.
struct State {
    int rc;
    int present;
    int as_read;
    int encoding_valid;
    int encode_flags;
    std::string cached;
    std::string written;
    bool operator==(const State& o) const
    {
        return rc == o.rc && present == o.present && as_read == o.as_read &&
               encoding_valid == o.encoding_valid && encode_flags == o.encode_flags && cached == o.cached &&
               written == o.written;
    }
};

std::ostream& operator<<(std::ostream& out, const State& s)
{
    return out << "rc=" << s.rc << " present=" << s.present << " as_read=" << s.as_read
               << " valid=" << s.encoding_valid << " flags=" << s.encode_flags << " cached=" << s.cached
               << " written=" << s.written;
}

State state_of(const asn_object& obj, int rc)
{
    State s{rc, obj.is_present(), obj.is_encoding_as_read(), obj.is_encoding_valid(), obj.check_encode_flags(), "", ""};
    const buffer_t& cached = obj.get_cached_encoding();
    s.cached = to_hex(cached.data, cached.length);
    return s;
}

// The contents read by the element itself, and the same contents read by an
// IMPLICIT wrapper, whose inner value compares what it would write with
// them: both must end in the same state.
template <class T>
void expect_same_as_compared(const std::string& element, const std::string& contents)
{
    T own;
    const Bytes in = hex(element);
    State direct = state_of(own, read_all(own, in));
    direct.written = der(own);
    asn_implicit<T, 0> wrapper;
    Bytes tagged = hex(contents);
    tagged.insert(tagged.begin(), {0x80, static_cast<unsigned char>(tagged.size())});
    State compared = state_of(wrapper.value(), read_all(wrapper, tagged));
    compared.written = der(wrapper.value());
    EXPECT_EQ(direct, compared) << element;
    // Written back as read, DER or not.
    if (direct.rc == 0) {
        EXPECT_EQ(direct.written, hexs(element));
    }
}

TEST(ReadPath, PrimitivesEndAsTheyWouldAfterComparingTheirEncoding)
{
    expect_same_as_compared<asn_integer>("02 01 05", "05");
    expect_same_as_compared<asn_integer>("02 02 00 05", "00 05");   // not minimal: kept as read
    expect_same_as_compared<asn_integer>("02 00", "");
    expect_same_as_compared<asn_boolean>("01 01 FF", "FF");
    expect_same_as_compared<asn_boolean>("01 01 00", "00");
    expect_same_as_compared<asn_boolean>("01 01 01", "01");   // true, not DER: kept
    expect_same_as_compared<asn_oid>("06 03 2A 03 04", "2A 03 04");
    expect_same_as_compared<asn_oid>("06 04 2A 80 03 04", "2A 80 03 04");   // padded arc: kept
    expect_same_as_compared<asn_octetstring>("04 02 AB CD", "AB CD");
    expect_same_as_compared<asn_UTCtime>("17 0D 3930303130313030303030305A", "3930303130313030303030305A");
    expect_same_as_compared<asn_UTCtime>("17 0D 3939393939393939393939395A", "3939393939393939393939395A");
    expect_same_as_compared<asn_generalizedtime>("18 0F 32303530303130313030303030305A",
                                                 "32303530303130313030303030305A");
}

TEST(ReadPath, ValuesKeptAsReadGiveWayToTheirDerOnceChanged)
{
    asn_boolean flag;
    ASSERT_EQ(read_all(flag, hex("01 01 01")), 0);
    EXPECT_TRUE(flag.is_encoding_as_read());
    EXPECT_EQ(der(flag), "010101");
    flag.set_value(1);
    EXPECT_FALSE(flag.is_encoding_as_read());
    EXPECT_EQ(der(flag), "0101FF");
    // Read again, DER this time, into the used object.
    ASSERT_EQ(read_all(flag, hex("01 01 00")), 0);
    EXPECT_TRUE(flag.is_encoding_as_read());
    EXPECT_EQ(der(flag), "010100");

    asn_integer number;
    ASSERT_EQ(read_all(number, hex("02 02 00 05")), 0);
    number.set_value(7);
    EXPECT_EQ(der(number), "020107");
}

struct Pair : asn_sequence {
    asn_integer number;
    Time when;
    asn_boolean flag;
    Pair()
    {
        flag.set_optional(1);
        register_child(&number);
        register_child(&when);
        register_child(&flag);
    }
};

TEST(ReadPath, ReadsIntoUsedRecordsAndReadsThatFailHalfway)
{
    const std::string good = "30 17 02 01 05 18 0F 32303530303130313030303030305A 01 01 FF";
    Pair pair;
    ASSERT_EQ(read_all(pair, hex(good)), 0);
    EXPECT_EQ(pair.when.selected(), 1);
    EXPECT_EQ(der(pair), hexs(good));
    EXPECT_TRUE(pair.is_encoding_valid());

    // The Time is re-read on its own as a UTCTime: the record's written
    // encoding no longer holds, and the record writes the new alternative.
    const std::string utc = "17 0D 3930303130313030303030305A";
    ASSERT_EQ(read_all(pair.when, hex(utc)), 0);
    EXPECT_EQ(pair.when.selected(), 0);
    EXPECT_FALSE(pair.is_encoding_valid());
    EXPECT_TRUE(pair.is_present());
    EXPECT_EQ(der(pair), hexs("30 15 02 01 05" + utc + "01 01 FF"));

    // A read that fails in its last member leaves the record, and every
    // member, absent; the failure is the member's.
    const Bytes broken = hex("30 16 02 01 06" + utc + "01 02 FF FF");
    EXPECT_EQ(read_all(pair, broken), ASN_INVALID_ENCODING);
    EXPECT_FALSE(pair.is_present());
    EXPECT_FALSE(pair.number.is_present());
    EXPECT_FALSE(pair.when.is_present());
    EXPECT_FALSE(pair.flag.is_present());
    EXPECT_FALSE(pair.is_encoding_valid());
    EXPECT_EQ(der(pair).substr(0, 6), "error ");

    // No alternative matches: the CHOICE's own answer, nothing selected.
    const Bytes no_time = hex("30 06 02 01 06 04 01 00");
    EXPECT_EQ(read_all(pair, no_time), ASN_WRONG_TYPE);
    EXPECT_EQ(pair.when.selected(), -1);
    EXPECT_FALSE(pair.when.is_present());

    // And the same object reads a good element again.
    ASSERT_EQ(read_all(pair, hex(good)), 0);
    EXPECT_EQ(der(pair), hexs(good));
}

struct Outer : asn_sequence {
    asn_integer number;
    Pair inner;
    explicit Outer(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        inner.set_optional(1);
        register_child(&number);
        register_child(&inner);
    }
};

// Outer as an OPTIONAL member, so that it can be absent itself.
struct Holder : asn_sequence {
    Outer outer;
    asn_integer last;
    explicit Holder(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        outer.set_optional(1);
        register_child(&outer);
        register_child(&last);
    }
};

// A read into an object that held a whole value shows exactly what the same
// read into a fresh object shows: no member, alternative or element of the
// value read before stays, whether the new one lacks it, fails before its
// contents or fails within them.
TEST(ReadPath, ReadsIntoUsedObjectsShowWhatFreshReadsShow)
{
    const std::string gen = "18 0F 32303530303130313030303030305A";
    const std::string utc = "17 0D 3930303130313030303030305A";
    const std::string full = "30 21 30 1C 02 01 05 30 17 02 01 07" + gen + "01 01 FF 02 01 09";
    const std::string seconds[] = {
        "30 06 30 03 02 01 05 02 01 09",                                 // the inner record absent
        "30 1F 30 1A 02 01 05 30 15 02 01 07" + utc + "01 01 FF 02 01 09",   // the other alternative
        "30 1C 30 17 02 01 05 30 12 02 01 07" + gen + " 02 01 09",          // the inner flag absent
        "30 03 02 01 09",                                                // the outer record absent
        "30 21 30 1C 02 01 05 30 17 02 01 07" + gen + "01 02 FF 02 01 09",   // fails within the flag
        "30 21 30 1C 02 01 05 30 18 02 01 07" + gen + "01 01 FF 02 01 09",   // fails at the inner header
        "30 21 31 1C 02 01 05 30 17 02 01 07" + gen + "01 01 FF 02 01 09",   // the outer tag is wrong
    };
    for (const std::string& second : seconds) {
        Holder used, fresh;
        ASSERT_EQ(read_all(used, hex(full)), 0);
        ASSERT_EQ(der(used), hexs(full));
        const int rc = read_all(used, hex(second));
        EXPECT_EQ(rc, read_all(fresh, hex(second))) << second;
        EXPECT_EQ(dump(used), dump(fresh)) << second;
        EXPECT_EQ(der(used), der(fresh)) << second;
    }
}

// An identifier read again unchanged still sets what a type derives from
// it: a character string's code set.
TEST(ReadPath, StringsTakeTheirCodeSetFromEveryRead)
{
    asn_attributeValue value;
    // A constructed UTF8String is held opaque, without a code set ...
    ASSERT_EQ(read_all(value, hex("2C 03 04 01 41")), 0);
    EXPECT_TRUE(value.is_opaque());
    // ... and the same tag in the primitive form is a string again.
    ASSERT_EQ(read_all(value, hex("0C 01 41")), 0);
    EXPECT_FALSE(value.is_opaque());
    EXPECT_EQ(value.get_codeset(), static_cast<unsigned long>(ASN_CODESET_UTF8));
    EXPECT_EQ(der(value), "0C0141");
}

}  // namespace
