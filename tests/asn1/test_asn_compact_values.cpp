// Value bytes held in the object up to a limit and in a block of their own
// past it: values at and around the limit read, write and compare alike;
// sensitive bytes held in place do not outlive a change or the object.
#include "derbuild.h"
#include "asn_test_util.h"
#include "asn_bitstring.h"
#include "asn_directorystring.h"
#include "asn_octetstring.h"
#include "asn_oid.h"
#include "asn_strings.h"
#include "asn_utctime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

using namespace asntest;

namespace {

using trvtest::cat;
using trvtest::tlv;

// Taken from the class, so the lengths tested here move with the limit.
const unsigned long kLimit = asn_small_bytes::kInPlace;

// Lengths either side of the in-place limit.
const std::vector<unsigned long> kLengths = {0, 1, kLimit - 1, kLimit, kLimit + 1, 300};

// Repeats 26 consecutive byte values from the seed. Seeds 0x41 and 0x61 give the capital and small
// letters, so the same bytes also serve as text.
Bytes pattern(unsigned long n, unsigned char seed = 0x41)
{
    Bytes b(n);
    for (unsigned long i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(seed + i % 26);
    return b;
}

// Returns a copy, because the pointer from get_value leads to the object's own storage and the
// tests go on to change the object.
Bytes valueOf(const asn_octetstring& o)
{
    const unsigned char* bytes = nullptr;
    unsigned long n = 0;
    EXPECT_EQ(o.get_value(bytes, n), 0);
    EXPECT_EQ(bytes[n], 0) << "the value is followed by a zero";
    return Bytes(bytes, bytes + n);
}

TEST(CompactValues, OctetStringsAroundTheLimitReadWriteAndChange)
{
    for (unsigned long n : kLengths) {
        SCOPED_TRACE(n);
        const Bytes value = pattern(n);
        const Bytes in = tlv(0x04, value);
        asn_octetstring read;
        ASSERT_EQ(read_all(read, in), 0);
        EXPECT_EQ(valueOf(read), value);
        EXPECT_EQ(der(read), to_hex(in));

        asn_octetstring set;
        ASSERT_EQ(set.set_value(value.data(), n), 0);
        EXPECT_EQ(der(set), to_hex(in));
        EXPECT_TRUE(set == read);
        // Across the limit both ways, and from the object's own bytes.
        for (unsigned long m : kLengths) {
            const Bytes other = pattern(m, 0x61);
            ASSERT_EQ(set.set_value(other.data(), m), 0);
            EXPECT_EQ(valueOf(set), other);
            const unsigned char* own = nullptr;
            unsigned long len = 0;
            ASSERT_EQ(set.get_value(own, len), 0);
            // Source and target belong to the same object. With m = kLimit + 1 the bytes lie in a
            // block while the half given back fits in place, so they must be copied before the
            // block is let go.
            ASSERT_EQ(set.set_value(own + len / 2, len - len / 2), 0);
            EXPECT_EQ(valueOf(set), Bytes(other.begin() + m / 2, other.end()));
        }
    }
}

TEST(CompactValues, ConstructedOctetStringsJoinTheirSegments)
{
    // The first two come to kLimit + 4 bytes: each fits in place alone, but their joined value
    // does not.
    const Bytes a = pattern(kLimit - 3), b = pattern(7, 0x30), c = pattern(200, 0x50);
    struct Case {
        const char* name;
        Bytes in;
        Bytes value;
    };
    const Case cases[] = {
        {"definite, across the limit", tlv(0x24, cat({tlv(0x04, a), tlv(0x04, b)})), cat({a, b})},
        {"indefinite, nested", cat({Bytes{0x24, 0x80}, tlv(0x04, b), tlv(0x24, cat({tlv(0x04, a), tlv(0x04, c)})),
                                    Bytes{0x00, 0x00}}),
         cat({b, a, c})},
        {"no segments", Bytes{0x24, 0x00}, Bytes{}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        asn_octetstring o;
        // Starts nonzero, so that the zero expected below must come from the read, which has to
        // use up the closing zero bytes of the indefinite form too.
        unsigned long left = 1;
        ASSERT_EQ(read_all(o, k.in, &left), 0);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(valueOf(o), k.value);
        // Whatever segments were read, the value is written as one primitive string of definite
        // length.
        EXPECT_EQ(der(o), to_hex(tlv(0x04, k.value)));
    }
    // A bad segment fails the read as before.
    asn_octetstring o;
    EXPECT_NE(read_all(o, tlv(0x24, cat({tlv(0x04, a), tlv(0x02, b)}))), 0);
}

TEST(CompactValues, CharacterStringsAroundTheLimit)
{
    for (unsigned long n : kLengths) {
        SCOPED_TRACE(n);
        const Bytes text = pattern(n);
        const std::string s(text.begin(), text.end());
        asn_UTF8String set;
        ASSERT_EQ(set.set_value_UTF8(s.c_str()), 0);
        EXPECT_EQ(der(set), to_hex(tlv(0x0C, text)));
        asn_directoryString read;
        ASSERT_EQ(read_all(read, tlv(0x13, text)), 0);
        buffer_t out;
        ASSERT_EQ(read.get_value_UTF8(out), 0);
        EXPECT_EQ(asntest::text(out), s);
        ASSERT_EQ(read.convert2BMP(), 0);   // in place, across the limit
        // Each character becomes two bytes, so a text of kLimit - 1 starts within the limit and
        // ends past it.
        EXPECT_EQ(valueOf(read).size(), 2 * n);
        out.clear();
        ASSERT_EQ(read.get_value_IA5(out), 0);
        EXPECT_EQ(asntest::text(out), s);
    }
}

TEST(CompactValues, TimesKeepTheirText)
{
    asn_UTCtime t;
    ASSERT_EQ(read_all(t, hex("17 0D 32 36 30 31 30 31 31 32 33 34 35 36 5A")), 0);
    int f[8];
    ASSERT_EQ(t.get_value(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]), 0);
    EXPECT_EQ(std::vector<int>(f, f + 8), (std::vector<int>{2026, 1, 1, 12, 34, 56, 0, 0}));
    // Twelve digits and a five-character offset replace the 13 characters read before. The year is
    // written as 49 and has to come back as 2049.
    ASSERT_EQ(t.set_value(2049, 12, 31, 23, 59, 59, -14, 0), 0);   // 17 characters
    const std::string text = "491231235959-1400";
    EXPECT_EQ(der(t), to_hex(tlv(0x17, Bytes(text.begin(), text.end()))));
    ASSERT_EQ(t.get_value(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]), 0);
    EXPECT_EQ(std::vector<int>(f, f + 8), (std::vector<int>{2049, 12, 31, 23, 59, 59, -14, 0}));
    // The same text as the first read, except that its last byte is 58 in place of 5A.
    EXPECT_EQ(read_all(t, hex("17 0D 32 36 30 31 30 31 31 32 33 34 35 36 58")), ASN_INVALID_ENCODING);
}

// Copies the arcs out, since get_value lends a pointer to the object's own array, and checks the
// zero that follows them.
std::vector<unsigned long> arcsOf(const asn_oid& o)
{
    const unsigned long* arcs = nullptr;
    unsigned count = 0;
    EXPECT_EQ(o.get_value(arcs, count), 0);
    EXPECT_EQ(arcs[count], 0u) << "the arcs are followed by a zero";
    return std::vector<unsigned long>(arcs, arcs + count);
}

// The contents octets of arcs, shortest form.
Bytes oidContents(const std::vector<unsigned long>& arcs)
{
    Bytes out;
    // Starts at 1 because the first two arcs share one number: 2 and 5 become 2 * 40 + 5 = 85, the
    // single octet 55.
    for (size_t i = 1; i < arcs.size(); ++i) {
        unsigned long v = i == 1 ? arcs[0] * 40 + arcs[1] : arcs[i];
        Bytes groups;
        // Runs at least once, so that an arc of 0 still gives an octet. Groups of seven bits are
        // taken from the low end and put in front; only the first one taken, which ends up last,
        // lacks the high bit. 840 becomes 86 48.
        do {
            groups.insert(groups.begin(), static_cast<unsigned char>((v & 0x7F) | (groups.empty() ? 0 : 0x80)));
            v >>= 7;
        } while (v);
        out.insert(out.end(), groups.begin(), groups.end());
    }
    return out;
}

TEST(CompactValues, IdentifiersAroundTheLimitWithSmallAndWideArcs)
{
    const unsigned long top = ~0UL;
    // In the last case 2 * 40 + (top - 80) is exactly top, the largest combined number that does
    // not wrap.
    const std::vector<std::vector<unsigned long>> cases = {
        {2, 5, 4, 3},
        {1, 2, 840, 113549, 1, 1, 11},
        {1, 3, 6, 1, 4, 1, 311, 21, 8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},         // 21 octets
        {1, 3, 6, 1, 4, 1, 311, 21, 8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},     // 22
        {2, 999, top, 1ul << 63, (1ul << 63) - 1, 0, 128, 16383, 16384, top - 1},
        {2, top - 80},
    };
    for (const auto& arcs : cases) {
        const Bytes contents = oidContents(arcs);
        SCOPED_TRACE(to_hex(contents));
        const Bytes in = tlv(0x06, contents);
        asn_oid read;
        ASSERT_EQ(read_all(read, in), 0);
        EXPECT_EQ(der(read), to_hex(in));
        EXPECT_EQ(arcsOf(read), arcs);
        EXPECT_EQ(read.is_equal(arcs.data(), static_cast<unsigned>(arcs.size())), 1);
        // A list that matches but stops one arc early must not count as equal.
        EXPECT_EQ(read.is_equal(arcs.data(), static_cast<unsigned>(arcs.size() - 1)), 0);

        asn_oid set;
        ASSERT_EQ(set.set_value(arcs.data(), static_cast<unsigned>(arcs.size())), 0);
        EXPECT_EQ(der(set), to_hex(in));
        EXPECT_TRUE(set == read);
        buffer_t text;
        ASSERT_EQ(set.display(text), 0);
        ASSERT_EQ(read.display(text), 0);
        std::string dotted;
        for (unsigned long a : arcs)
            dotted += (dotted.empty() ? "" : ".") + std::to_string(a);
        // The dotted text appears twice because display appends to the buffer, and both values
        // were shown in the same one.
        EXPECT_EQ(asntest::text(text), dotted + dotted);

        // Built arc by arc, it equals and writes the same.
        asn_oid built;
        for (unsigned long a : arcs)
            ASSERT_EQ(built.append_subident(a), 0);
        // Compared both ways round, since the two objects got their values by different routes.
        EXPECT_TRUE(built == read);
        EXPECT_TRUE(read == built);
        EXPECT_EQ(der(built), to_hex(in));
        // One more arc on a read value.
        ASSERT_EQ(read.append_subident(7), 0);
        std::vector<unsigned long> longer = arcs;
        longer.push_back(7);
        EXPECT_EQ(arcsOf(read), longer);
        EXPECT_FALSE(read == set);
        EXPECT_EQ(der(read), to_hex(tlv(0x06, oidContents(longer))));
        // Read again, the arcs made for the value before give way.
        const std::vector<unsigned long> next = {2, 5, 4, 6};
        // The arcs of this object were asked for just above, so an array kept from the longer
        // value would show up in the next check.
        ASSERT_EQ(read_all(read, tlv(0x06, oidContents(next))), 0);
        EXPECT_EQ(arcsOf(read), next);
    }
}

TEST(CompactValues, IdentifierContentsAreReadAsTheirArcs)
{
    // Leading zero groups and subidentifiers past 64 bits give the arcs they
    // always gave, which are what is written.
    struct Case {
        const char* contents;
        std::vector<unsigned long> arcs;
    };
    // In the last two cases the first group after 55 is shifted by nine groups of seven, 63 bits.
    // 81 therefore supplies bit 63 and, with the 63 ones behind it, makes ~0UL; 82 supplies only
    // bit 64, which leaves the final 1.
    const Case cases[] = {
        {"80 55 04 03", {2, 5, 4, 3}},
        {"55 80 80 04 03", {2, 5, 4, 3}},
        {"55 82 80 80 80 80 80 80 80 80 01", {2, 5, 1}},   // bit 64 dropped
        {"55 81 FF FF FF FF FF FF FF FF 7F", {2, 5, ~0UL}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.contents);
        asn_oid o;
        ASSERT_EQ(read_all(o, tlv(0x06, hex(k.contents))), 0);
        EXPECT_EQ(arcsOf(o), k.arcs);
        asn_oid same;
        ASSERT_EQ(same.set_value(k.arcs.data(), static_cast<unsigned>(k.arcs.size())), 0);
        // Equality follows the arcs and not the octets that were read, which are longer than the
        // shortest form here.
        EXPECT_TRUE(o == same);
        const Bytes contents = hex(k.contents);
        asn_oid set;
        // This form of set_value takes contents octets and not arcs, and must treat the odd ones
        // just as a read does.
        ASSERT_EQ(set.set_value(contents.data(), contents.size()), 0);
        EXPECT_EQ(der(set), der(same));
        EXPECT_EQ(arcsOf(set), k.arcs);
    }
    asn_oid o;
    EXPECT_EQ(read_all(o, hex("06 00")), ASN_NO_MORE_DATA);
    // The 84 announces another octet, but the contents end there.
    EXPECT_EQ(read_all(o, hex("06 02 55 84")), ASN_INVALID_ENCODING);
}

TEST(CompactValues, IdentifiersThatCannotBeEncodedKeepTheirArcs)
{
    // The last: 80 more than the second arc wraps, and is written so.
    const std::vector<std::vector<unsigned long>> cases = {{}, {1}, {3, 1}, {0, 40, 1}, {2, ~0UL - 79, 5}};
    // Setting such arcs succeeds and only writing fails: fewer than two arcs, a first arc above 2,
    // or a second above 39 under a first of 0. In the last case 80 + (~0UL - 79) wraps to 0, so
    // the contents are 00 05.
    const std::string written[] = {"error 04E8001C", "error 04E8001C", "error 04E8001D",
                                   "error 04E8001E", "06020005"};
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        asn_oid o;
        ASSERT_EQ(o.set_value(cases[i].data(), static_cast<unsigned>(cases[i].size())), 0);
        EXPECT_EQ(arcsOf(o), cases[i]);
        EXPECT_EQ(o.is_equal(cases[i].data(), static_cast<unsigned>(cases[i].size())), 1);
        EXPECT_EQ(der(o), written[i]);
        // Its own arcs given back to it.
        const unsigned long* arcs = nullptr;
        unsigned count = 0;
        ASSERT_EQ(o.get_value(arcs, count), 0);
        // The source is the array the object already holds, so it must not be released before it
        // has been copied.
        ASSERT_EQ(o.set_value(arcs, count), 0);
        EXPECT_EQ(arcsOf(o), cases[i]);
    }
}

TEST(CompactValues, BitStringsAroundTheLimit)
{
    for (unsigned long n : kLengths) {
        SCOPED_TRACE(n);
        Bytes bytes = pattern(n);
        // Leaves three unused bits in the last byte, so 300 bytes hold 2397 bits; an empty string
        // has none. The mask 0xF8 below clears those three bits in the expected bytes.
        const unsigned long bits = n ? n * 8 - 3 : 0;
        if (n)
            bytes.back() &= 0xF8;
        const Bytes in = tlv(0x03, cat({Bytes{static_cast<unsigned char>(n ? 3 : 0)}, bytes}));
        asn_bitstring read;
        ASSERT_EQ(read_all(read, in), 0);
        const unsigned char* got = nullptr;
        unsigned long gotBits = 0;
        ASSERT_EQ(read.get_value(got, gotBits), 0);
        EXPECT_EQ(gotBits, bits);
        EXPECT_EQ(Bytes(got, got + n), bytes);
        asn_bitstring set;
        // Passes the unmasked bytes: for one byte, 41 goes in and 40 must be written.
        ASSERT_EQ(set.set_value(pattern(n).data(), bits), 0);   // unused bits cleared
        EXPECT_EQ(der(set), to_hex(in));
    }
    // Segments: only the last may have unused bits.
    const Bytes a = pattern(kLimit), b{0xF0};
    asn_bitstring joined;
    ASSERT_EQ(read_all(joined, tlv(0x23, cat({tlv(0x03, cat({Bytes{0}, a})), tlv(0x03, Bytes{4, 0xF0})}))), 0);
    EXPECT_EQ(der(joined), to_hex(tlv(0x03, cat({Bytes{4}, a, b}))));
    // Here the segment with four unused bits comes first, which would leave a gap in the middle of
    // the joined bits.
    EXPECT_EQ(read_all(joined, tlv(0x23, cat({tlv(0x03, Bytes{4, 0xF0}), tlv(0x03, Bytes{0, 1})}))),
              ASN_SEGMENTED_BITCOUNT_ERROR);
}

TEST(CompactValues, NamedBitsGrowAcrossTheLimitAndTrim)
{
    asn_namedbits bits;
    ASSERT_EQ(bits.set_bit(1, 1), 0);
    EXPECT_EQ(der(bits), "03020640");
    // Falls in byte kLimit + 4 under mask 0x20, so the value needs kLimit + 5 bytes and leaves
    // five bits unused. Reading bit 1 afterwards shows that the first byte survived the move.
    const unsigned long far = 8 * (kLimit + 4) + 2;
    ASSERT_EQ(bits.set_bit(far, 1), 0);
    int bit = 0;
    ASSERT_EQ(bits.get_bit(far, bit), 0);
    EXPECT_EQ(bit, 1);
    ASSERT_EQ(bits.get_bit(1, bit), 0);
    EXPECT_EQ(bit, 1);
    Bytes expected(kLimit + 5, 0);
    expected[0] = 0x40;
    expected.back() = 0x20;
    EXPECT_EQ(der(bits), to_hex(tlv(0x03, cat({Bytes{5}, expected}))));
    ASSERT_EQ(bits.set_bit(far, 0), 0);   // trailing zero bytes dropped on write
    EXPECT_EQ(der(bits), "03020640");
}

// An object placed in storage the test can look at after a change and
// after its destructor.
template <class T>
struct Placed {
    // The bytes belong to Placed and not to the object in them, so they can still be looked at
    // after the object's destructor, which the test has to call itself.
    alignas(T) unsigned char room[sizeof(T)];
    T* object;
    explicit Placed(security_t sec) { object = ::new (room) T(sec); }
    bool holds(const Bytes& secret) const
    {
        // Searches all the bytes of the object, so the test need not know which member holds the
        // value.
        return std::search(room, room + sizeof room, secret.begin(), secret.end()) != room + sizeof room;
    }
};

TEST(CompactValues, SensitiveBytesInPlaceAreWipedOnChangeAndRelease)
{
    // Exactly kLimit bytes, the longest value that stays inside the object, with the high bit set
    // in each so that a chance match is unlikely.
    const Bytes secret = pattern(kLimit, 0x80);
    const Bytes shorter(secret.begin(), secret.begin() + 6);
    // 0 changes to a shorter value in place, 1 changes to a value that needs a block, and 2 goes
    // straight to the destructor.
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        Placed<asn_octetstring> p(ASN_SENSITIVE);
        ASSERT_EQ(p.object->set_value(secret.data(), secret.size()), 0);
        // Without this the later checks would pass even if the bytes had never been in the object.
        ASSERT_TRUE(p.holds(secret));
        if (how == 0) {
            const Bytes other(4, 0x01);
            ASSERT_EQ(p.object->set_value(other.data(), other.size()), 0);   // shorter, in place
        } else if (how == 1) {
            const Bytes other(100, 0x01);
            ASSERT_EQ(p.object->set_value(other.data(), other.size()), 0);   // to a block
        }
        if (how < 2) {
            // Looks just for the part from byte 8 on, because the new value may overwrite the
            // start and so hide a tail that was left behind.
            EXPECT_FALSE(p.holds(Bytes(secret.begin() + 8, secret.end())));
        }
        p.object->~asn_octetstring();
        EXPECT_FALSE(p.holds(shorter));
    }
    // Ordinary bytes are left as they are (the wiping above is not chance).
    Placed<asn_octetstring> p(ASN_ORDINARY);
    ASSERT_EQ(p.object->set_value(secret.data(), secret.size()), 0);
    p.object->~asn_octetstring();
    // Shows that the search does find bytes left after a destructor, so its failure to find the
    // sensitive ones means something.
    EXPECT_TRUE(p.holds(shorter));
}

}  // namespace
