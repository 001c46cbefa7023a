// Writing without per-level caches: contents go straight into the caller's
// buffer behind a length field that is fixed up afterwards, the objects
// written count as encoded, and a cache is made only when asked for.
#include "asnbase.h"
#include "asn_explicit.h"
#include "asn_implicit.h"
#include "asn_test_node.h"
#include "asn_test_util.h"
#include "derbuild.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace asntest;
using trvtest::cat;
using trvtest::tlv;

namespace {

// Covers plain, explicit, implicit and choice children in one record. inner_der spells out the
// same five elements by hand, so a change to the order here must be made there too.
struct Inner : asn_sequence {
    asn_integer number;
    asn_octetstring data;
    asn_explicit<asn_integer, 0> tagged;
    asn_implicit<asn_octetstring, 1> hidden;
    Node choice;
    explicit Inner(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        register_child(&number);
        register_child(&data);
        register_child(&tagged);
        register_child(&hidden);
        register_child(&choice);
    }
};

struct Outer : asn_sequence {
    asn_boolean flag;   // DEFAULT FALSE
    Inner inner;
    asn_sequence_of<Inner> list;
    asn_set_of<asn_integer> numbers;
    explicit Outer(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        // A value equal to this default is left out of the encoding, which is why expected() has
        // no boolean.
        flag.set_default_value(0);
        register_child(&flag);
        register_child(&inner);
        register_child(&list);
        register_child(&numbers);
    }
};

const unsigned char kBytes[] = "0123456789";

// The one n gives three different numbers, so mixed-up fields show. For n = 1: number 1, data
// "0123", [0] 2, [1] "456" and a choice of -1, written FF.
void fill(Inner& in, long n)
{
    in.number.set_value(n);
    in.data.set_value(kBytes, 4);
    in.tagged->set_value(n + 1);
    in.hidden->set_value(kBytes + 4, 3);
    in.choice.leaf.set_value(-n);
    in.choice.select(0);
}

Bytes bytes(const buffer_t& b) { return Bytes(b.data, b.data + b.length); }

// sec applies to the output buffer and not to the values written. A failed write is reported, but
// the function still returns what the buffer holds.
Bytes write_out(const asn_object& o, security_t sec = ASN_ORDINARY)
{
    buffer_t out(sec);
    EXPECT_EQ(o.write(out), 0);
    return bytes(out);
}

// The contents of the one element in der.
Bytes contents_of(const Bytes& der)
{
    // Both calls below move the view forward, past the tag and then past the length, so at the end
    // it covers just the contents. The length check makes sure that nothing follows the element.
    r_buffer_t view(der.data(), der.size());
    unsigned long tag, length;
    int constructed, cls, definite;
    EXPECT_EQ(AsnGetType(&view.data, &view.length, &tag, &constructed, &cls), 0);
    EXPECT_EQ(AsnGetLength(&view.data, &view.length, &definite, &length), 0);
    EXPECT_EQ(length, view.length);
    return Bytes(view.data, view.data + view.length);
}

// Builds the expected record without the classes under test. Each number gets a single octet, so n
// may go up to 126: n + 1 must not pass 127, or the octet would read as negative.
Bytes inner_der(long n)
{
    return tlv(0x30, cat({tlv(0x02, {static_cast<unsigned char>(n)}), tlv(0x04, hex("30313233")),
                          tlv(0xA0, tlv(0x02, {static_cast<unsigned char>(n + 1)})), tlv(0x81, hex("343536")),
                          tlv(0x02, {static_cast<unsigned char>(-n)})}));
}

class WriteNoCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        fill(o.inner, 1);
        // The list elements get 2 and 3, so list[1] is the record built with n = 3.
        for (long i = 2; i < 4; ++i)
            fill(*o.list.add_element(), i);
        o.numbers.add_element()->set_value(7);
        ASSERT_EQ(o.flag.set_value(0), 0);
    }

    Bytes expected() const
    {
        return tlv(0x30, cat({inner_der(1), tlv(0x30, cat({inner_der(2), inner_der(3)})),
                              tlv(0x31, tlv(0x02, {7}))}));
    }

    Outer o;
};

TEST_F(WriteNoCache, NestedRecordsWriteTheSameDerTwice)
{
    const Bytes first = write_out(o);
    EXPECT_EQ(to_hex(first), to_hex(expected()));
    EXPECT_EQ(write_out(o), first);
    EXPECT_EQ(write_out(o, ASN_SENSITIVE), first);
}

TEST_F(WriteNoCache, WrittenObjectsCountAsEncodedAndMakeTheirCacheWhenAsked)
{
    // The write has to come first, since it is what marks the objects as encoded. The flag is
    // checked too, though it equals its default and leaves no octets.
    const Bytes der = write_out(o);
    const std::vector<const asn_object*> written = {&o, &o.flag, &o.inner, &o.inner.tagged, &o.inner.hidden,
                                                    &o.inner.hidden.value(), &o.inner.choice, o.list[1],
                                                    &o.numbers};
    for (const asn_object* x : written)
        EXPECT_EQ(x->is_encoding_valid(), 1) << x->get_type_name();
    EXPECT_EQ(o.check_encode_flags(1), 1);
    EXPECT_EQ(to_hex(o.get_cached_encoding()), to_hex(contents_of(der)));
    EXPECT_EQ(to_hex(o.inner.get_cached_encoding()), to_hex(contents_of(inner_der(1))));
    buffer_t length;
    ASSERT_EQ(o.list.write_length(length), 0);
    // The list holds two records of 24 octets each, a two-octet header and 22 of contents, so its
    // length is 48, hex 30.
    EXPECT_EQ(to_hex(length), "30");
    // The encoding kept now is what later writes take.
    EXPECT_EQ(write_out(o), der);
    buffer_t straight;
    ASSERT_EQ(o.inner.data.get_encoding(straight), 0);
    // This form of get_encoding gives the contents without tag and length.
    EXPECT_EQ(to_hex(straight), "30313233");
}

TEST_F(WriteNoCache, ASetterDeepDownAfterAWriteGivesTheNewDer)
{
    const Bytes first = write_out(o);
    // With bytes kept at the top, a change that failed to reach the outer object would show up as
    // the old encoding in the next write.
    ASSERT_EQ(o.get_encoding(), 0);   // a cache at the top, too
    o.list[1]->tagged->set_value(0x44);
    for (const asn_object* x : {static_cast<const asn_object*>(&o), static_cast<const asn_object*>(&o.list),
                                static_cast<const asn_object*>(o.list[1])})
        EXPECT_EQ(x->is_encoding_valid(), 0);
    // A sibling of the changed branch stays valid: the change spreads to the parents and not to
    // their other children.
    EXPECT_EQ(o.inner.is_encoding_valid(), 1);
    Bytes changed = inner_der(3);
    // Two octets of header, 3 for the number, 6 for the data and then A0 03 02 01 put the value at
    // index 15, where 4 becomes 44.
    changed[15] = 0x44;   // the [0] INTEGER
    const Bytes want = tlv(0x30, cat({inner_der(1), tlv(0x30, cat({inner_der(2), changed})), tlv(0x31, tlv(0x02, {7}))}));
    EXPECT_EQ(to_hex(write_out(o)), to_hex(want));
    EXPECT_EQ(to_hex(o.get_cached_encoding()), to_hex(contents_of(want)));
    EXPECT_EQ(o.check_encode_flags(1), 1);
}

TEST_F(WriteNoCache, ADefaultValueEqualToItsDefaultIsNotWritten)
{
    EXPECT_EQ(to_hex(write_out(o)), to_hex(expected()));
    EXPECT_EQ(o.flag.is_encoding_valid(), 1);
    EXPECT_EQ(o.flag.is_default_value(), 1);
    ASSERT_EQ(o.flag.set_value(1), 0);
    EXPECT_EQ(o.flag.is_default_value(), 0);
    // The boolean goes in front because it is registered first. The old contents follow unchanged,
    // and tlv works out the new outer length.
    const Bytes want = tlv(0x30, cat({tlv(0x01, {0xFF}), contents_of(expected())}));
    EXPECT_EQ(to_hex(write_out(o)), to_hex(want));
}

// Contents around each boundary of the length field's size, written once
// from scratch and again after the value shrank or grew past a boundary,
// for ordinary and sensitive values and buffers.
TEST(AsnWriteNoCache, LengthFieldsOfEverySize)
{
    // The length takes one octet up to 127, then 81 80 for 128, 82 01 00 for 256 and 83 01 00 00
    // for 65536. The final 3 follows 70000, so the same objects must also shrink from a four-octet
    // length field to a single octet.
    const unsigned long sizes[] = {0, 1, 127, 128, 255, 256, 65535, 65536, 70000, 3};
    for (security_t value_sec : {ASN_ORDINARY, ASN_SENSITIVE}) {
        for (security_t out_sec : {ASN_ORDINARY, ASN_SENSITIVE}) {
            asn_sequence outer(value_sec);
            asn_octetstring octets(value_sec);
            asn_integer tail;
            outer.register_child(&octets);
            outer.register_child(&tail);
            tail.set_value(5);
            for (unsigned long n : sizes) {
                const Bytes value(n, 0xA5);
                ASSERT_EQ(octets.set_value(value.data(), n), 0);
                const Bytes want = tlv(0x30, cat({tlv(0x04, value), hex("020105")}));
                EXPECT_EQ(write_out(outer, out_sec), want) << n << " " << int(value_sec) << int(out_sec);
                // The second write has no change before it, so it covers objects already marked as
                // encoded.
                EXPECT_EQ(write_out(outer, out_sec), want) << n;
            }
        }
    }
}

// Lengths spelt out in more octets than they need are written in DER; the
// contents of each element stay.
TEST(AsnWriteNoCache, LongerThanMinimalLengthsAreWrittenInDer)
{
    struct Pair : asn_sequence {
        asn_integer a;
        asn_octetstring b;
        Pair()
        {
            register_child(&a);
            register_child(&b);
        }
    };
    const Bytes big(300, 0x11);
    // In the first row 9 octets of contents shrink to 5, so the outer length must be worked out
    // again. In the second, 0135 is 309 = 3 + 6 + 300, and it becomes 0133 = 307 once the inner
    // length field loses two octets. The last row is DER already and must come back unchanged.
    const struct {
        Bytes ber, der;
    } cases[] = {
        {hex("30 82 00 09 02 81 01 05 04 83 00 00 00"), hex("30 05 02 01 05 04 00")},
        {cat({hex("30 84 00 00 01 35 02 01 05 04 84 00 00 01 2C"), big}),
         tlv(0x30, cat({hex("020105"), tlv(0x04, big)}))},
        {cat({hex("30 82 01 33 02 01 05 04 82 01 2C"), big}), tlv(0x30, cat({hex("020105"), tlv(0x04, big)}))},
    };
    for (const auto& c : cases) {
        Pair p;
        ASSERT_EQ(read_all(p, c.ber), 0);
        EXPECT_EQ(to_hex(write_out(p)), to_hex(c.der));
        EXPECT_EQ(to_hex(write_out(p)), to_hex(c.der));
        EXPECT_EQ(p.is_encoding_valid(), 1);
        // Rewriting the length does not touch the contents of a, so they still count as read.
        EXPECT_TRUE(p.a.is_encoding_as_read());
    }
}

TEST(AsnWriteNoCache, ANonDerBooleanIsWrittenBackAsRead)
{
    struct Flags : asn_sequence {
        asn_boolean a, b;
        Flags()
        {
            register_child(&a);
            register_child(&b);
        }
    } f;
    ASSERT_EQ(read_all(f, hex("30 06 01 01 01 01 01 FF")), 0);
    EXPECT_EQ(to_hex(write_out(f)), "30060101010101FF");
    EXPECT_EQ(to_hex(write_out(f)), "30060101010101FF");
    EXPECT_TRUE(f.a.is_encoding_as_read());
    EXPECT_TRUE(f.b.is_encoding_as_read());
    EXPECT_EQ(to_hex(f.a.get_cached_encoding()), "01");
    // The cache of the sequence holds its contents without the leading 30 06, and a keeps its 01
    // inside it.
    EXPECT_EQ(to_hex(f.get_cached_encoding()), "0101010101FF");
    // The truth value is the same as before, but setting it drops the octet that was read, and
    // TRUE is now written as FF. b keeps its own octet.
    ASSERT_EQ(f.a.set_value(1), 0);
    EXPECT_FALSE(f.a.is_encoding_as_read());
    EXPECT_EQ(to_hex(write_out(f)), "30060101FF0101FF");
}

}  // namespace
