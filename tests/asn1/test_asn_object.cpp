// The object model: read, write, presence, DEFAULT and OPTIONAL handling,
// invalidation and the diagnostic texts.
#include "asnbase.h"
#include "asn_test_util.h"

#include <gtest/gtest.h>

#include <vector>

#include <string>

using namespace asntest;

namespace {

// SEQUENCE { n INTEGER, flag BOOLEAN DEFAULT FALSE, data OCTET STRING OPTIONAL }
struct Record : asn_sequence {
    asn_integer n;
    asn_boolean flag;
    asn_octetstring data;
    Record()
    {
        // With a DEFAULT on flag and data optional, n alone decides whether the record counts as
        // present. The tests below rely on this.
        flag.set_default_value(0);
        data.set_optional(1);
        register_child(&n);
        register_child(&flag);
        register_child(&data);
    }
};

// Tag numbers up to 30 fit the identifier byte. From 31 on the low five bits are all set and the
// number follows in groups of seven bits: 200 is 1 * 128 + 72, written 81 48. The class fills the
// top two bits, so context tag 5 is 80 + 05 = 85.
TEST(AsnObject, TagsAreWrittenInOneOrSeveralBytes)
{
    struct Case { unsigned long tag; int cls; const char* der; };
    const Case cases[] = {
        {30, ASN_UNIVERSAL, "1E 00"},
        {31, ASN_UNIVERSAL, "1F 1F 00"},
        {200, ASN_UNIVERSAL, "1F 81 48 00"},
        {5, ASN_CONTEXT, "85 00"},
        {3, ASN_APPLICATION, "43 00"},
        {0x4000, ASN_PRIVATE, "DF 81 80 00 00"},
        {7, 9, "C7 00"},   // any other class counts as private
    };
    for (const Case& c : cases) {
        asn_octetstring s;
        // A null pointer with length 0 sets an empty value, which is present and written with
        // length 00. It does not make the string absent.
        s.set_value(nullptr, 0);
        s.set_tag(c.tag);
        s.set_class(c.cls);
        EXPECT_EQ(der(s), hexs(c.der)) << c.tag;
    }
}

TEST(AsnObject, LengthsAreMinimal)
{
    // The sizes sit on both sides of each step: 127 is the last length in one byte, 128 needs 81
    // 80, and 256 and 65536 each add another length byte.
    struct Case { unsigned long n; const char* prefix; };
    const Case cases[] = {{0, "04 00"}, {127, "04 7F"}, {128, "04 81 80"}, {255, "04 81 FF"},
                          {256, "04 82 01 00"}, {65535, "04 82 FF FF"},
                          {65536, "04 83 01 00 00"}, {0x1000000, "04 84 01 00 00 00"}};
    for (const Case& c : cases) {
        const Bytes value(c.n, 0xAB);
        asn_octetstring s;
        s.set_value(value.data(), value.size());
        buffer_t out;
        ASSERT_EQ(s.write(out), 0);
        const std::string prefix = hexs(c.prefix);
        // Two hex digits stand for one byte, so prefix.size() / 2 is the header's length. The
        // contents are checked by reading them back.
        EXPECT_EQ(to_hex(out.data, prefix.size() / 2), prefix) << c.n;
        EXPECT_EQ(out.length, prefix.size() / 2 + c.n);
        // and back
        asn_octetstring back;
        // The read moves the view forward, so a length of 0 afterwards means the element was used
        // up to its last byte.
        r_buffer_t view(out.data, out.length);
        ASSERT_EQ(back.read(view), 0);
        EXPECT_EQ(view.length, 0u);
        EXPECT_EQ(back, s);
    }
}

TEST(AsnObject, IntegerKeepsItsBytesAndA32BitView)
{
    // value counts only where rc is 0. The five-byte row, 2^32, still reads without error; the
    // overflow shows up only when a long is asked for. Empty contents give 0.
    struct Case { const char* in; int rc; long value; };
    const Case cases[] = {
        {"02 01 00", 0, 0}, {"02 01 7F", 0, 127}, {"02 02 00 80", 0, 128},
        {"02 02 FF 7F", 0, -129}, {"02 02 00 01", 0, 1},   // not minimal, kept
        {"02 05 01 00 00 00 00", ASN_VALUE_OVERFLOW, 0},
        {"02 00", 0, 0},
    };
    for (const Case& c : cases) {
        asn_integer i;
        ASSERT_EQ(read_all(i, hex(c.in)), 0) << c.in;
        // Starts at a value that no row expects, so a get_value that succeeds without storing a
        // result is noticed.
        long v = 99;
        EXPECT_EQ(i.get_value(v), c.rc) << c.in;
        if (c.rc == 0) {
            EXPECT_EQ(v, c.value) << c.in;
        }
        EXPECT_EQ(der(i), hexs(c.in)) << c.in;   // re-encoded unchanged
    }
}

TEST(AsnObject, IntegerBytesOfEveryLengthSurviveReassignment)
{
    // Short values live in the object, long ones in a block; a value given
    // from the integer's own bytes moves between the two intact.
    for (unsigned long n : {0UL, 1UL, 24UL, 25UL, 300UL}) {
        for (security_t sec : {ASN_ORDINARY, ASN_SENSITIVE}) {
            std::vector<unsigned char> bytes(n);
            for (unsigned long k = 0; k < n; ++k)
                bytes[k] = static_cast<unsigned char>(k + 1);
            asn_integer i(sec);
            ASSERT_EQ(i.set_value(bytes.data(), n), 0);
            const unsigned char* got = nullptr;
            unsigned long length = 0;
            ASSERT_EQ(i.get_value(got, length), 0);
            ASSERT_EQ(std::vector<unsigned char>(got, got + length), bytes) << n;
            // Drops the first byte where there is more than one: from 25 bytes the last 24 remain.
            // With 0 or 1 byte the integer is given its whole value again.
            const unsigned long shorter = n > 1 ? n - 1 : n;
            // The source lies inside the integer's own storage, so set_value must not release or
            // overwrite those bytes before it has taken them.
            ASSERT_EQ(i.set_value(got + (n - shorter), shorter), 0);   // from itself
            // The pointer is fetched again because the new value may be stored elsewhere, which
            // leaves the old one unusable.
            ASSERT_EQ(i.get_value(got, length), 0);
            EXPECT_EQ(std::vector<unsigned char>(got, got + length),
                      std::vector<unsigned char>(bytes.end() - shorter, bytes.end())) << n;
        }
    }
}

TEST(AsnObject, IntegerSetValueIsMinimal)
{
    // The top bit of the first byte is the sign. So 128 needs a leading 00 where -128 is just 80,
    // and -129 takes the two bytes FF 7F. The rows include both ends of the 32-bit range.
    struct Case { long value; const char* contents; };
    const Case cases[] = {{0, "00"}, {127, "7F"}, {128, "00 80"}, {256, "01 00"}, {-1, "FF"},
                          {-128, "80"}, {-129, "FF 7F"}, {2147483647L, "7F FF FF FF"},
                          {-2147483647L - 1, "80 00 00 00"}, {0x800000, "00 80 00 00"}};
    for (const Case& c : cases) {
        asn_integer i;
        ASSERT_EQ(i.set_value(c.value), 0);
        const unsigned char* bytes;
        unsigned long n;
        ASSERT_EQ(i.get_value(bytes, n), 0);
        EXPECT_EQ(to_hex(bytes, n), hexs(c.contents)) << c.value;
    }
    asn_integer big;
    // 2^32 is beyond the 32-bit range. A refused value leaves the fresh integer absent instead of
    // holding a shortened number.
    EXPECT_EQ(big.set_value(0x100000000L), ASN_VALUE_OVERFLOW);
    EXPECT_FALSE(big.is_present());
}

TEST(AsnObject, BooleanAndNull)
{
    asn_boolean b;
    ASSERT_EQ(read_all(b, hex("01 01 01")), 0);
    int v = 0;
    ASSERT_EQ(b.get_value(v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(der(b), "010101");   // written back as read
    ASSERT_EQ(b.set_value(1), 0);
    EXPECT_EQ(der(b), "0101FF");   // a value set is DER
    // b still holds the value set above. The failed read must clear it, so that an old TRUE is not
    // taken for the outcome of this read.
    EXPECT_EQ(read_all(b, hex("01 02 00 00")), ASN_INVALID_ENCODING);
    EXPECT_FALSE(b.is_present());
    EXPECT_EQ(read_all(b, hex("01 00")), ASN_INVALID_ENCODING);
    // 21 is the BOOLEAN tag with the constructed bit set. In the next case the length byte 80
    // means indefinite, which has a result code of its own.
    EXPECT_EQ(read_all(b, hex("21 01 00")), ASN_MUST_BE_PRIMITIVE);
    EXPECT_EQ(read_all(b, hex("01 80 00 00")), ASN_INDEFINITE_NOT_ALLOWED);
    b.set_value(7);
    EXPECT_EQ(der(b), "0101FF");

    asn_null n;
    // A NULL has no value to set, so it is present from the start, unlike the other types here.
    EXPECT_TRUE(n.is_present());
    EXPECT_EQ(der(n), "0500");
    n.set_optional(1);
    EXPECT_EQ(der(n), "0500");   // always present, so always written
    EXPECT_EQ(read_all(n, hex("05 01 00")), ASN_INVALID_ENCODING);
    EXPECT_EQ(read_all(n, hex("05 00")), 0);
}

TEST(AsnObject, OptionalAndRequiredAtEndOfInput)
{
    const Bytes none;
    asn_integer opt;
    opt.set_optional(1);
    // Starts at 7, so the 0 expected below must come from the read.
    unsigned long left = 7;
    EXPECT_EQ(read_all(opt, none, &left), 0);
    EXPECT_FALSE(opt.is_present());
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(der(opt), "");

    asn_integer req;
    EXPECT_EQ(read_all(req, none), ASN_NO_MORE_DATA);
    // der gives the error text in place of hex when the object can't be written, here because a
    // required value is absent.
    EXPECT_EQ(der(req), "error 04E8000A");

    // A mismatched tag: OPTIONAL reads as absent without consuming.
    const Bytes boolean = hex("01 01 FF");
    EXPECT_EQ(read_all(opt, boolean, &left), 0);
    EXPECT_EQ(left, 3u);
    // The required integer reports the wrong tag but leaves the three bytes where they are, just
    // as the optional one does.
    EXPECT_EQ(read_all(req, boolean, &left), ASN_WRONG_TYPE);
    EXPECT_EQ(left, 3u);
}

TEST(AsnObject, DefaultValuesAreNotWritten)
{
    asn_integer version;
    version.set_default_value(0);
    EXPECT_TRUE(version.is_valid());
    EXPECT_EQ(der(version), "");   // absent with DEFAULT
    long v = -1;
    EXPECT_EQ(version.get_value(v), 0);   // answered from the DEFAULT
    EXPECT_EQ(v, 0);
    version.set_value(0);
    EXPECT_EQ(der(version), "");   // equal to the DEFAULT
    version.set_value(2);
    EXPECT_EQ(der(version), "020102");
    buffer_t shown;
    // Dropping the value brings the DEFAULT back into view, so display describes that one and
    // marks it with the prefix.
    version.empty();
    EXPECT_EQ(version.display(shown), 0);
    EXPECT_EQ(text(shown), "Default:OBJECT(tag=2, class=0)");
}

TEST(AsnObject, IndefiniteWithoutEndOfContentsLeavesTheCursor)
{
    // n has been read by the time the end marker turns out to be missing. The record must still be
    // absent and the cursor back at the start; the same object then reads the complete input.
    Record r;
    const Bytes in = hex("30 80 02 01 05");   // no 00 00
    unsigned long left = 0;
    EXPECT_EQ(read_all(r, in, &left), ASN_INVALID_ENCODING);
    EXPECT_EQ(left, in.size());
    EXPECT_FALSE(r.is_present());
    EXPECT_EQ(read_all(r, hex("30 80 02 01 05 00 00"), &left), 0);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(der(r), "3003020105");
}

TEST(AsnObject, ChildFailureRestoresTheCursorBeforeTheElement)
{
    // The INTEGER is good and the BOOLEAN after it fails. The cursor goes back to the outer 30,
    // with all 9 bytes left, and not just to the failing member.
    Record r;
    const Bytes in = hex("30 07 02 01 05 01 02 00 00");   // BOOLEAN too long
    unsigned long left = 0;
    EXPECT_NE(read_all(r, in, &left), 0);
    EXPECT_EQ(left, in.size());
    EXPECT_FALSE(r.is_present());
}

TEST(AsnObject, PresenceFollowsTheChildren)
{
    Record r;
    EXPECT_FALSE(r.is_present());
    EXPECT_EQ(der(r), "error 04E8000A");
    r.n.set_value(1);
    EXPECT_TRUE(r.is_present());
    EXPECT_EQ(der(r), "3003020101");
    r.data.set_value(reinterpret_cast<const unsigned char*>("ab"), 2);
    // n takes 3 bytes and data 4, hence length 07. The flag is left out until it differs from its
    // DEFAULT; then its 3 bytes make the length 0A.
    EXPECT_EQ(der(r), "30070201010402" "6162");
    r.flag.set_value(1);
    EXPECT_EQ(der(r), "300A0201010101FF04026162");
    // flag and data still have values, but without the required n the record is absent and its
    // stored encoding no longer counts.
    r.n.empty();
    EXPECT_FALSE(r.is_present());
    EXPECT_FALSE(r.is_encoding_valid());
}

TEST(AsnObject, CachedEncodingsAreInvalidatedUpTheChain)
{
    Record r;
    r.n.set_value(5);
    // Writing the record also stores encodings in it and its members. The changes to n below must
    // reach the record through the parent link, or the old bytes would be written again.
    ASSERT_EQ(der(r), "3003020105");
    EXPECT_TRUE(r.is_encoding_valid());
    EXPECT_TRUE(r.n.is_encoding_valid());
    EXPECT_EQ(r.check_encode_flags(1), 1);
    r.n.set_value(6);
    EXPECT_FALSE(r.is_encoding_valid());
    EXPECT_EQ(der(r), "3003020106");
    r.n.set_tag(7);   // identifier changes invalidate too
    EXPECT_EQ(der(r), "3003070106");
}

// Lengths and constructed forms are rewritten in DER; the contents of a
// primitive element, and a DEFAULT value the input spelt out, stay.
TEST(AsnObject, ReadThenWriteKeepsPrimitiveContents)
{
    // In the row with 30 0D, the INTEGER takes 3 bytes and the split string 10. Joined, the string
    // is 04 02 61 62, so the contents shrink to 7 bytes. The last row nests one segment deeper and
    // must give the same result.
    struct Case { const char* ber; const char* der; };
    const Case cases[] = {
        {"30 80 02 01 05 00 00", "30 03 02 01 05"},
        {"30 81 03 02 01 05", "30 03 02 01 05"},
        {"30 84 00 00 00 04 02 81 01 05", "30 03 02 01 05"},
        {"30 06 02 01 05 01 01 00", "30 06 02 01 05 01 01 00"},   // the DEFAULT FALSE
        {"30 06 02 01 05 01 01 01", "30 06 02 01 05 01 01 01"},
        {"30 0D 02 01 05 24 80 04 01 61 04 01 62 00 00", "30 07 02 01 05 04 02 61 62"},
        {"30 80 02 01 05 24 80 24 80 04 01 61 00 00 04 01 62 00 00 00 00",
         "30 07 02 01 05 04 02 61 62"},
    };
    for (const Case& c : cases) {
        Record r;
        unsigned long left = 1;
        ASSERT_EQ(read_all(r, hex(c.ber), &left), 0) << c.ber;
        EXPECT_EQ(left, 0u) << c.ber;
        EXPECT_EQ(der(r), hexs(c.der)) << c.ber;
    }
}

// Values of every size keep contents they cannot give back, and only those:
// a BIT STRING whose unused bits are set, small or of 300 bytes, is written
// as read and holds a copy; one in DER holds none until it is written.
TEST(AsnObject, ReadContentsKeptOnlyWhenTheValueLosesThem)
{
    for (size_t size : {size_t(2), size_t(300)}) {
        for (unsigned char last : {0x81, 0x80}) {
            // The length is given in two bytes for both sizes: 00 03 for size 2 and 01 2D for size
            // 300. The 01 after it says that the lowest bit of the last byte is unused.
            Bytes in = {0x03, 0x82, static_cast<unsigned char>((size + 1) >> 8),
                        static_cast<unsigned char>(size + 1), 0x01};
            in.insert(in.end(), size - 1, 0x5A);
            in.push_back(last);
            asn_bitstring b;
            ASSERT_EQ(read_all(b, in), 0);
            const bool kept = last == 0x81;   // the unused bit is set
            // Right after the read, an encoding is held only for last byte 81, whose unused bit
            // the value alone could not reproduce.
            EXPECT_EQ(b.is_encoding_valid() != 0, kept) << size;
            EXPECT_EQ(b.is_encoding_as_read(), true);
            Bytes written = in;
            // For size 2 the input 03 82 00 03 01 5A 81 must come out as 03 03 01 5A 81, so the
            // two bytes 82 00 go. For size 300 the long form is already the shortest and stays.
            if (size + 1 < 128) {   // DER: the length in its short form
                written.erase(written.begin() + 1, written.begin() + 3);
                written[1] = static_cast<unsigned char>(size + 1);
            }
            EXPECT_EQ(der(b), to_hex(written)) << size;
            const unsigned char* bytes = nullptr;
            unsigned long bits = 0;
            ASSERT_EQ(b.get_value(bytes, bits), 0);
            // Size 2 gives 15 bits, and (15 + 7) / 8 = 2 bytes. The copy keeps the bytes valid
            // while set_value replaces the contents they came from.
            const Bytes value(bytes, bytes + (bits + 7) / 8);
            ASSERT_EQ(b.set_value(value.data(), bits), 0);
            EXPECT_FALSE(b.is_encoding_as_read());
            written.back() = 0x80;   // a value set is DER
            EXPECT_EQ(der(b), to_hex(written)) << size;
        }
    }
}

TEST(AsnObject, UnconsumedContents)
{
    // The contents are 4 bytes, the INTEGER takes 3, and FF fits no member, so it is left over.
    // The second input announces 5 bytes but has only 4, which fails as missing data instead.
    Record r;
    EXPECT_EQ(read_all(r, hex("30 04 02 01 05 FF")), ASN_UNCONSUMED_DATA);
    EXPECT_EQ(read_all(r, hex("30 05 02 01 05 FF")), ASN_NO_MORE_DATA);
}

// The counters run on across the reads of the test below and are not reset, so its expected
// numbers are totals.
int g_pre = 0, g_post = 0, g_last = -1;
void pre(asn_object*, r_buffer_t&) { ++g_pre; }
void post(asn_object*, r_buffer_t&, int rc) { ++g_post; g_last = rc; }

// The post hook must run with the final code on success, on a wrong tag and on a length past the
// input. A caller can then pair it with the pre hook.
TEST(AsnObject, ReadHooksSeeEveryExit)
{
    asn_integer i;
    i.set_preread(pre);
    i.set_postread(post);
    read_all(i, hex("02 01 05"));
    EXPECT_EQ(g_pre, 1);
    EXPECT_EQ(g_post, 1);
    EXPECT_EQ(g_last, 0);
    read_all(i, hex("01 01 05"));
    EXPECT_EQ(g_post, 2);
    EXPECT_EQ(g_last, ASN_WRONG_TYPE);
    read_all(i, hex("02 05 01"));
    EXPECT_EQ(g_last, ASN_NO_MORE_DATA);
}

TEST(AsnObject, DiagnosticTexts)
{
    Record r;
    r.n.set_value(3);
    buffer_t out;
    r.display_state_flags(out, 1);
    // Nothing has been written yet, so no encoding is valid. The absent BOOLEAN and OCTETSTRING
    // still count as valid, thanks to their DEFAULT and OPTIONAL, and the record is present
    // through n.
    EXPECT_EQ(text(out),
              " SEQUENCE(valid=Y, present=Y, optional=N, defaultable=N, enc_valid=N)\n"
              "   INTEGER(valid=Y, present=Y, optional=N, defaultable=N, enc_valid=N)\n"
              "   BOOLEAN(valid=Y, present=N, optional=N, defaultable=Y, enc_valid=N)\n"
              "   OCTETSTRING(valid=Y, present=N, optional=Y, defaultable=N, enc_valid=N)\n");
    out.clear();
    asn_integer absent;
    // The failed display must add no text: out is not cleared before the next call, and the final
    // check finds only the line for r.n.
    EXPECT_EQ(absent.display(out), ASN_VALUE_NOT_SET);
    EXPECT_EQ(r.n.display(out), 0);
    EXPECT_EQ(text(out), "OBJECT(tag=2, class=0)");
}

TEST(AsnObject, MisuseThrowsText)
{
    asn_integer a;
    // The errors are thrown as plain C strings, so they are caught as const char*; a handler for
    // std::exception would miss them. FAIL is reached only if nothing is thrown.
    try {
        asn_integer b(a);
        FAIL();
    } catch (const char* t) {
        EXPECT_STREQ(t, "Can't copy asn_objects");
    }
    try {
        a = a;
        FAIL();
    } catch (const char* t) {
        EXPECT_STREQ(t, "Can't assign asn_objects");
    }
    try {
        a.get_child_count();
        FAIL();
    } catch (const char* t) {
        EXPECT_STREQ(t, "get_child_count() invoked on non-composite object");
    }
}

TEST(AsnObject, EqualityComparesEncodings)
{
    asn_integer a, b, c;
    a.set_value(5);
    // Set from bytes and not from a number, yet both encode as 02 01 05, and that is what the
    // comparison looks at.
    b.set_value(reinterpret_cast<const unsigned char*>("\x05"), 1);
    EXPECT_TRUE(a == b);
    c.set_value(6);
    EXPECT_FALSE(a == c);
    asn_integer unset1, unset2;   // neither can be encoded
    EXPECT_FALSE(unset1 == unset2);
}

TEST(AsnObject, SensitiveIntegerKeepsItsSensitivity)
{
    asn_integer k(ASN_SENSITIVE);
    EXPECT_EQ(k.get_security(), ASN_SENSITIVE);
    // The buffer for the encoding is marked sensitive before anything has been written to it.
    EXPECT_TRUE(k.get_cached_encoding().is_sensitive());
    Record r;
    r.set_secure(ASN_SENSITIVE);
    asn_sequence s(ASN_SENSITIVE);
    asn_integer child;
    // The child was made with ordinary security; registering it in a sensitive sequence is what
    // raises it.
    s.register_child(&child);
    EXPECT_EQ(child.get_security(), ASN_SENSITIVE);
}

} // namespace
