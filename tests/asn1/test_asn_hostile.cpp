// Hostile input: truncation, lengths past the buffer or near 2^32, deep
// nesting.  Each must give a result code with the cursor where it was; the
// sanitizer build shows that none reads out of bounds.
#include "asnbase.h"
#include "asn_test_node.h"
#include "asn_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace asntest;

namespace {

// SEQUENCE { a INTEGER, b OCTET STRING OPTIONAL, c BIT STRING OPTIONAL, d OID OPTIONAL }
struct Mixed : asn_sequence {
    asn_integer a;
    asn_octetstring b;
    asn_bitstring c;
    asn_oid d;
    Mixed()
    {
        // Only a is required. The other three may be absent, so an input as short as 30 03 02 01
        // 05 is a complete Mixed.
        b.set_optional(1);
        c.set_optional(1);
        d.set_optional(1);
        register_child(&a);
        register_child(&b);
        register_child(&c);
        register_child(&d);
    }
};

// Appends n copies of unit, then tail. A nested call as the tail gives balanced input: with n = 2
// on both levels, 30 80 30 80 00 00 00 00. Without a tail the openings stay unclosed.
Bytes repeat(const Bytes& unit, int n, const Bytes& tail = Bytes())
{
    Bytes out;
    for (int i = 0; i < n; ++i)
        out.insert(out.end(), unit.begin(), unit.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// The limit counts the SEQUENCEs around the leaf and not the INTEGER itself: 64 wrappers pass, 65
// fail. A refused input must leave the node absent and all the input unread.
TEST(AsnHostile, NestingIsLimitedTo64Levels)
{
    const Bytes leaf = hex("02 01 05");
    struct Row { int depth; int rc; };
    const Row rows[] = {{1, 0}, {63, 0}, {64, 0}, {65, ASN_INVALID_ENCODING},
                        {10000, ASN_INVALID_ENCODING}};
    for (const Row& r : rows) {
        const Bytes in = nested_sequences(r.depth, leaf);
        Node node;
        // Starts at 0, so a failing row, which expects the full input size, passes only if the
        // read reports what is left.
        unsigned long left = 0;
        EXPECT_EQ(read_all(node, in, &left), r.rc) << r.depth;
        if (r.rc == 0) {
            EXPECT_EQ(left, 0u);
            EXPECT_EQ(der(node), to_hex(in)) << r.depth;
        } else {
            EXPECT_EQ(left, in.size()) << r.depth;
            EXPECT_FALSE(node.is_present());
        }
    }
}

TEST(AsnHostile, DeepIndefiniteNesting)
{
    // 10,000 open indefinite SEQUENCEs, with and without their markers.
    const Bytes open = repeat(hex("30 80"), 10000);
    // Well formed apart from its depth: 20,000 bytes of openings, then 20,000 bytes of markers. It
    // must fail with the same code as the unclosed input, so the closing markers make no
    // difference to the limit.
    const Bytes closed = repeat(hex("30 80"), 10000, repeat(hex("00 00"), 10000));
    for (const Bytes* in : {&open, &closed}) {
        Node node;
        unsigned long left = 0;
        EXPECT_EQ(read_all(node, *in, &left), ASN_INVALID_ENCODING);
        EXPECT_EQ(left, in->size());
    }
    // 64 levels close properly and give DER.
    const Bytes ok = repeat(hex("30 80"), 64, repeat(hex("00 00"), 64));
    // The innermost SEQUENCE becomes 30 00 and each wrapper adds two bytes, so the outermost
    // contents are 63 * 2 = 126 bytes and the length still fits the short form, 7E.
    Node node;
    ASSERT_EQ(read_all(node, ok), 0);
    EXPECT_EQ(der(node), to_hex(nested_sequences(64, Bytes())));
}

TEST(AsnHostile, DeepStringSegments)
{
    // 24 80 opens a constructed OCTET STRING of indefinite length. Segments share the limit of
    // SEQUENCEs: 64 levels are read even with no primitive segment inside, 65 are refused.
    struct Row { Bytes in; int rc; };
    const Row rows[] = {
        {repeat(hex("24 80"), 10000), ASN_INVALID_ENCODING},
        {repeat(hex("24 80"), 10000, repeat(hex("00 00"), 10000)), ASN_INVALID_ENCODING},
        {repeat(hex("24 80"), 64, repeat(hex("00 00"), 64)), 0},
        {repeat(hex("24 80"), 65, repeat(hex("00 00"), 65)), ASN_INVALID_ENCODING},
    };
    for (const Row& r : rows) {
        asn_octetstring s;
        unsigned long left = 0;
        EXPECT_EQ(read_all(s, r.in, &left), r.rc) << r.in.size();
        if (r.rc) {
            EXPECT_EQ(left, r.in.size());
        }
    }
    // Constructed BIT STRINGs nest through definite lengths.
    Bytes bits = hex("03 01 00");
    // Each turn adds a SEQUENCE header with the right length, then changes its tag byte from 30 to
    // 23, a constructed BIT STRING. The first turn makes 23 03 03 01 00 out of 03 01 00.
    for (int i = 0; i < 10000; ++i) {
        Bytes wrapped = nested_sequences(1, bits);
        wrapped[0] = 0x23;
        bits.swap(wrapped);
    }
    asn_bitstring b;
    EXPECT_EQ(read_all(b, bits), ASN_INVALID_ENCODING);
}

// The same 10,000 levels that a Node refuses are accepted here, because an ANY keeps the element
// as a whole. It must use up all the input and write it back byte for byte.
TEST(AsnHostile, AnyTakesDeepElementsWholeWithoutRecursing)
{
    const Bytes in = nested_sequences(10000, hex("05 00"));
    asn_any any;
    unsigned long left = 1;
    ASSERT_EQ(read_all(any, in, &left), 0);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(der(any), to_hex(in));
}

// Makes a fresh object per read, so no state from an earlier cut can decide the result, and lets
// one table hold rows of different types.
typedef std::function<std::unique_ptr<asn_object>()> Maker;

template <class T>
Maker maker()
{
    return [] { return std::unique_ptr<asn_object>(new T); };
}

TEST(AsnHostile, EveryTruncationFailsWithTheCursorUnchanged)
{
    // The rows mix definite, indefinite and needlessly long lengths, split strings and a tag of
    // several bytes: BF 87 68 is context tag 7 * 128 + 104 = 1000.
    struct Row { Maker make; const char* in; };
    const Row rows[] = {
        {maker<Mixed>(), "30 80 02 01 05 24 80 04 01 61 00 00 23 07 03 02 00 A5 03 01 00 06 03 55 04 03 00 00"},
        {maker<Mixed>(), "30 84 00 00 00 10 02 82 00 01 05 04 01 61 03 02 01 FE 06 02 2A 03"},
        {maker<Node>(), "30 80 30 0A 02 01 01 30 05 30 03 02 01 02 30 80 00 00 00 00"},
        {maker<asn_any>(), "BF 87 68 06 30 04 04 02 01 02"},
        {maker<asn_set_of<asn_octetstring>>(), "31 80 04 01 41 24 80 04 01 42 00 00 00 00"},
        {maker<asn_oid>(), "06 09 2B 06 01 04 01 82 37 15 14"},
    };
    for (const Row& r : rows) {
        const Bytes full = hex(r.in);
        {
            // The whole input must be readable first. Otherwise a mistyped row would fail at each
            // cut and the loop below would prove nothing.
            auto obj = r.make();
            ASSERT_EQ(read_all(*obj, full), 0) << r.in;
        }
        // Runs from the empty input up to one byte short of the full one. For the rows ending in
        // 00 00 the last cut leaves half an end-of-contents marker.
        for (size_t n = 0; n < full.size(); ++n) {
            const Bytes cut(full.begin(), full.begin() + n);
            auto obj = r.make();
            unsigned long left = 0;
            EXPECT_NE(read_all(*obj, cut, &left), 0) << r.in << " cut at " << n;
            EXPECT_EQ(left, cut.size()) << r.in << " cut at " << n;
        }
    }
}

TEST(AsnHostile, LengthsPastTheBufferOrNear4GiB)
{
    // The values are picked for 32-bit arithmetic. In the first row a 6-byte header plus FFFFFFFF
    // would wrap to 5. In the third the length is 2^32 + 3, which cut to 32 bits would be 3 and
    // match the three bytes that follow.
    struct Row { Maker make; const char* in; int rc; };
    const Row rows[] = {
        {maker<Mixed>(), "30 84 FF FF FF FF 02 01 05", ASN_NO_MORE_DATA},
        {maker<Mixed>(), "30 84 FF FF FF F0", ASN_NO_MORE_DATA},
        {maker<Mixed>(), "30 85 01 00 00 00 03 02 01 05", ASN_NO_MORE_DATA},
        {maker<Mixed>(), "30 88 00 00 00 01 00 00 00 03 02 01 05", ASN_NO_MORE_DATA},
        {maker<Mixed>(), "30 FF 00", ASN_NO_MORE_DATA},
        {maker<Mixed>(), "30 03 02 84 FF FF FF FF", ASN_NO_MORE_DATA},
        {maker<Mixed>(), "30 80 02 01 05 04 84 FF FF FF FE 00 00", ASN_NO_MORE_DATA},
        {maker<asn_octetstring>(), "24 80 04 84 FF FF FF FF 00 00", ASN_NO_MORE_DATA},
        {maker<asn_octetstring>(), "24 04 04 05 01 02", ASN_NO_MORE_DATA},
        {maker<asn_any>(), "A0 84 7F FF FF FF 00", ASN_NO_MORE_DATA},
        {maker<asn_integer>(), "02 84 00 00 01 00 00", ASN_NO_MORE_DATA},
        {maker<Node>(), "30 83 FF FF FF 30 00", ASN_NO_MORE_DATA},
        {maker<asn_set_of<asn_integer>>(), "31 04 02 84 FF FF", ASN_NO_MORE_DATA},
    };
    for (const Row& r : rows) {
        const Bytes in = hex(r.in);
        auto obj = r.make();
        unsigned long left = 0;
        EXPECT_EQ(read_all(*obj, in, &left), r.rc) << r.in;
        EXPECT_EQ(left, in.size()) << r.in;
        EXPECT_FALSE(obj->is_present()) << r.in;
    }
}

TEST(AsnHostile, LongRunsOfContinuationBytes)
{
    // A tag and an OID subidentifier that never end, and ones that do.
    Bytes tag = repeat(hex("FF"), 5000);
    // 1F announces a tag number in the bytes that follow, and FF has its continuation bit set, so
    // the input ends before the tag does.
    tag.insert(tag.begin(), 0x1F);
    asn_any any;
    EXPECT_EQ(read_all(any, tag), ASN_NO_MORE_DATA);
    Bytes oid = repeat(hex("81"), 5000, hex("01"));
    Bytes enc = hex("06 82");
    // The contents are 5001 bytes, 0x1389, so the two length bytes are 13 and 89.
    enc.push_back(static_cast<unsigned char>(oid.size() >> 8));
    enc.push_back(static_cast<unsigned char>(oid.size()));
    enc.insert(enc.end(), oid.begin(), oid.end());
    asn_oid o;
    EXPECT_EQ(read_all(o, enc), 0);   // arcs above 32 bits are not checked
    // 60,000 subidentifiers of one byte each; 60,000 is 0xEA60, hence the length bytes below. They
    // are read into the object that already holds the long OID and must replace it.
    Bytes many = repeat(hex("01"), 60000);
    Bytes many_enc = hex("06 82 EA 60");
    many_enc.insert(many_enc.end(), many.begin(), many.end());
    EXPECT_EQ(read_all(o, many_enc), 0);
    const unsigned long* arcs;
    unsigned count;
    ASSERT_EQ(o.get_value(arcs, count), 0);
    // One more than the subidentifiers, because the first one carries two arcs: 01 stands for 0
    // and 1.
    EXPECT_EQ(count, 60001u);
}

} // namespace
