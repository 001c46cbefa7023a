// Our objects against openssl's encoder: each fixture in tests/data/asn1 was
// made by make-fixtures.sh with "openssl asn1parse -genstr/-genconf".  Every
// value is built here, must write exactly openssl's bytes, and must read
// them back to the same value.  Hand-made BER of the same values (indefinite
// and long-form lengths, high tag numbers, constructed strings) must read to
// the same value and write openssl's DER.
#include "asnbase.h"
#include "asn_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace asntest;

namespace {

// A file that can't be opened gives an empty result, not an error, so the caller has to test for
// emptiness. Binary mode keeps the platform from translating octets that look like line ends.
Bytes fixture(const std::string& name)
{
    std::ifstream in(std::string(TRV_TEST_DATA_DIR) + "/asn1/" + name + ".der", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- how values are shown, so that two objects can be compared by value

std::string show(const asn_object& obj);

// Gives the contents octets and then the number, so two integers with the same number but
// different octets still differ. -129 shows as "FF7F/-129". The ten octets of int_big don't fit a
// long and show as "0102030405060708090A/overflow".
std::string show_integer(const asn_integer& i)
{
    const unsigned char* bytes;
    unsigned long n;
    long v;
    if (i.get_value(bytes, n))
        return "unset";
    // v has a value to print only if this call returns zero, so the code is kept and tested before
    // v is used.
    const int rc = i.get_value(v);
    return to_hex(bytes, n) + "/" + (rc ? std::string("overflow") : std::to_string(v));
}

// Tries one type after another and returns at the first match, with class and tag in front, so a
// wrong tag shows up even when the value is right. Composites call back into this function for
// their children.
std::string show(const asn_object& obj)
{
    std::string tag = "[" + std::to_string(obj.get_class()) + ":" + std::to_string(obj.get_tag()) + "]";
    if (auto* i = dynamic_cast<const asn_integer*>(&obj))
        return tag + "int " + show_integer(*i);
    if (auto* b = dynamic_cast<const asn_boolean*>(&obj)) {
        int v;
        return tag + (b->get_value(v) ? "unset" : v ? "true" : "false");
    }
    // Stands before the bit string test, so an object that answers to both types is shown by its
    // set bits. The contents 02 84 and 00 84 00 then both read "named 0 5", which is what lets the
    // BER rows with trailing zeros match.
    if (auto* named = dynamic_cast<const asn_namedbits*>(&obj)) {
        // Named bits are equal when the same bits are set, whatever the form.
        std::string out = tag + "named";
        // Bits from 64 upwards are not shown, so two values that differ only there would look
        // equal; the highest bit in the table is 9. Starting from zero makes a bit that get_bit
        // leaves alone count as clear.
        for (unsigned long n = 0; n < 64; ++n) {
            int bit = 0;
            named->get_bit(n, bit);
            if (bit)
                out += " " + std::to_string(n);
        }
        return out;
    }
    if (auto* bits = dynamic_cast<const asn_bitstring*>(&obj)) {
        const unsigned char* p;
        unsigned long n;
        if (bits->get_value(p, n))
            return tag + "unset";
        // n counts bits, while to_hex wants octets, hence the rounding up: 16 bits give 2 octets,
        // 17 would give 3. The bit count is shown as well, because the octets alone don't tell how
        // many of the last bits are used.
        return tag + "bits " + to_hex(p, (n + 7) / 8) + "/" + std::to_string(n);
    }
    if (auto* o = dynamic_cast<const asn_octetstring*>(&obj)) {
        const unsigned char* p;
        unsigned long n;
        return tag + (o->get_value(p, n) ? "unset" : "octets " + to_hex(p, n));
    }
    if (auto* oid = dynamic_cast<const asn_oid*>(&obj)) {
        buffer_t t;
        oid->display(t);
        return tag + "oid " + text(t);
    }
    if (dynamic_cast<const asn_null*>(&obj))
        return tag + "null";
    if (auto* c = dynamic_cast<const asn_composite*>(&obj)) {
        std::string out = tag + "{";
        for (int i = 0; i < c->get_child_count(); ++i)
            out += (i ? "," : "") + show(*c->get_child(i));
        return out + "}";
    }
    // Two objects of types without a branch above would both show as this and compare equal. A new
    // type in the table needs its own branch first.
    return "?";
}

// ---- the types of the nested fixture

struct Inner : asn_sequence {
    asn_oid o;
    asn_octetstring s;
    explicit Inner(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        // The order of registration is the order of the elements in the encoding: the OID comes
        // first, then the octet string.
        register_child(&o);
        register_child(&s);
    }
};

struct Members : asn_set {   // registered out of tag order on purpose
    asn_integer i;
    asn_boolean b;
    Members()
    {
        // The integer goes in first, yet the DER has the boolean ahead of it, since tag 1 sorts
        // before tag 2: 31 06 01 01 00 02 01 07. Registering them in tag order would leave the
        // sorting untested.
        register_child(&i);
        register_child(&b);
    }
};

// A sequence with its own tag replaced serves as the explicit wrapper: it stays constructed, and
// the child keeps its universal tag. With n = 0 and the value 5 this is A0 03 02 01 05.
struct Explicit : asn_sequence {   // [n] EXPLICIT T
    asn_integer value;
    explicit Explicit(unsigned long n)
    {
        set_tag(n);
        set_class(ASN_CONTEXT);
        register_child(&value);
    }
};

struct Top : asn_sequence {
    asn_integer n;
    asn_boolean flag;
    Inner inner;
    Members members;
    asn_set_of<asn_integer> list;
    asn_octetstring tagged;
    Explicit wrapped{1};
    Top()
    {
        // Retagging the octet string itself makes this [0] IMPLICIT: the tag 04 is replaced, not
        // wrapped, and "abc" is written as 80 03 61 62 63.
        tagged.set_tag(0);
        tagged.set_class(ASN_CONTEXT);
        // The members have different types, so the vector names the common base type; a bare
        // braced list of these pointers would not compile. Its order is the order of the fixture's
        // elements.
        for (asn_object* child : std::vector<asn_object*>{&n, &flag, &inner, &members, &list, &tagged, &wrapped})
            register_child(child);
    }
};

const unsigned char kAbc[] = {'a', 'b', 'c'};

// Expects an object made as Top. The cast to a reference throws for another type, so a row that
// pairs the wrong make and fill stops the test instead of writing into a foreign object.
void fill_top(asn_object& obj)
{
    Top& t = dynamic_cast<Top&>(obj);
    t.n.set_value(5);
    t.flag.set_value(1);
    const unsigned long cn[] = {2, 5, 4, 3};
    t.inner.o.set_value(cn, 4);
    t.inner.s.set_value(kAbc, 3);
    t.members.i.set_value(7);
    t.members.b.set_value(0);
    // add_element extends what the list already holds. Filling the same object twice without
    // emptying it would leave six elements.
    for (long v : {1, 2, 3})
        t.list.add_element()->set_value(v);
    t.tagged.set_value(kAbc, 3);
    // -300 needs two octets, FE D4, so the wrapper reads A1 04 02 02 FE D4.
    t.wrapped.value.set_value(-300);
}

// ---- the table

struct Case {
    // Serves both as the fixture's file name without ".der" and as the key for find_case, so it
    // must match the file and be unique in the table.
    const char* name;
    // Each call returns a new heap object which the caller must release; the tests hand it to
    // Owned.
    std::function<asn_object*()> make;            // an empty object of the type
    std::function<void(asn_object&)> fill;        // gives it the fixture's value
};

// The default ~0UL means that the type keeps its own tag, and cls is then ignored. Zero can't play
// that part because [0] is a real tag, used by implicit_int.
template <class T>
std::function<asn_object*()> make_tagged(unsigned long tag = ~0UL, int cls = ASN_CONTEXT)
{
    // Captured by value, because the function is stored in the table and runs long after
    // make_tagged has returned.
    return [tag, cls]() -> asn_object* {
        T* obj = new T;
        if (tag != ~0UL) {
            obj->set_tag(tag);
            obj->set_class(cls);
        }
        return obj;
    };
}

// T is named at the call and the argument types are deduced, so 0L reaches set_value as a long and
// 1 as an int. The arguments are copied into the returned function.
template <class T, class... A>
std::function<void(asn_object&)> with(A... args)
{
    return [=](asn_object& obj) { dynamic_cast<T&>(obj).set_value(args...); };
}

// Sets the integer from its contents octets, for values too wide for a long. Only the pointer h is
// captured, so the text must outlive the table, as string literals do.
std::function<void(asn_object&)> int_bytes(const char* h)
{
    return [h](asn_object& obj) {
        const Bytes b = hex(h);
        dynamic_cast<asn_integer&>(obj).set_value(b.data(), b.size());
    };
}

// The function holds its own copy of the octets, so a temporary may be passed. An empty one still
// calls set_value, with length zero, which makes the string set but empty rather than unset.
std::function<void(asn_object&)> octets(const Bytes& b)
{
    return [b](asn_object& obj) { dynamic_cast<asn_octetstring&>(obj).set_value(b.data(), b.size()); };
}

// Bits are set in the order given, which must not affect the encoding: bitlist_1_9 sets 9 before
// 1. Bit 0 is the top bit of the first octet, so bits 0 and 5 make 80 + 04 = 84 with two unused
// bits.
std::function<void(asn_object&)> named(std::vector<unsigned long> bits)
{
    return [bits](asn_object& obj) {
        for (unsigned long b : bits)
            dynamic_cast<asn_namedbits&>(obj).set_bit(b, 1);
    };
}

// The first two arcs share one number in the encoding, 40 times the first plus the second. For
// 2.999.3 that is 1079 = 8 * 128 + 55, written 88 37, so oid_big_arc covers a first number that
// takes two octets.
std::function<void(asn_object&)> oid(std::vector<unsigned long> arcs)
{
    return [arcs](asn_object& obj) {
        dynamic_cast<asn_oid&>(obj).set_value(arcs.data(), static_cast<unsigned>(arcs.size()));
    };
}

const std::vector<Case>& cases()
{
    // Built once, on the first call, and kept until the program ends, so references into it stay
    // good for both tests. A new row needs a fixture file of the same name.
    static const std::vector<Case> table = {
        {"int_zero", make_tagged<asn_integer>(), with<asn_integer>(0L)},
        {"int_127", make_tagged<asn_integer>(), with<asn_integer>(127L)},
        {"int_128", make_tagged<asn_integer>(), with<asn_integer>(128L)},
        {"int_256", make_tagged<asn_integer>(), with<asn_integer>(256L)},
        {"int_neg1", make_tagged<asn_integer>(), with<asn_integer>(-1L)},
        {"int_neg128", make_tagged<asn_integer>(), with<asn_integer>(-128L)},
        {"int_neg129", make_tagged<asn_integer>(), with<asn_integer>(-129L)},
        {"int_4byte", make_tagged<asn_integer>(), with<asn_integer>(0x7F020304L)},
        {"int_min32", make_tagged<asn_integer>(), with<asn_integer>(-2147483647L - 1)},
        {"int_big", make_tagged<asn_integer>(), int_bytes("0102030405060708090A")},
        {"int_negbig", make_tagged<asn_integer>(), int_bytes("FEFDFCFBFAF9F8F7F6F6")},
        {"bool_true", make_tagged<asn_boolean>(), with<asn_boolean>(1)},
        {"bool_false", make_tagged<asn_boolean>(), with<asn_boolean>(0)},
        {"null", make_tagged<asn_null>(), [](asn_object&) {}},
        {"octets", make_tagged<asn_octetstring>(), octets(hex("0001ABFF"))},
        {"octets_empty", make_tagged<asn_octetstring>(), octets(Bytes())},
        {"octets_300", make_tagged<asn_octetstring>(), octets(Bytes(300, 0xA5))},
        {"bitstr", make_tagged<asn_bitstring>(),
         [](asn_object& o) {
             // The second argument counts bits. With 16 there are no unused bits and the contents
             // are 00 A5 C0: the low zero bits of C0 belong to the value here, whereas a named bit
             // list would drop them.
             const Bytes b = hex("A5C0");
             dynamic_cast<asn_bitstring&>(o).set_value(b.data(), 16);
         }},
        {"bitlist_0_5", make_tagged<asn_namedbits>(), named({0, 5})},
        {"bitlist_0", make_tagged<asn_namedbits>(), named({0})},
        {"bitlist_1_9", make_tagged<asn_namedbits>(), named({9, 1})},
        {"oid_rsa", make_tagged<asn_oid>(), oid({1, 2, 840, 113549})},
        {"oid_cn", make_tagged<asn_oid>(), oid({2, 5, 4, 3})},
        {"oid_big_arc", make_tagged<asn_oid>(), oid({2, 999, 3})},
        {"oid_ms", make_tagged<asn_oid>(), oid({1, 3, 6, 1, 4, 1, 311, 21, 20})},
        {"implicit_int", make_tagged<asn_integer>(0), with<asn_integer>(5L)},
        {"implicit_app", make_tagged<asn_integer>(3, ASN_APPLICATION), with<asn_integer>(1L)},
        {"implicit_high", make_tagged<asn_integer>(200), with<asn_integer>(5L)},
        {"implicit_oct", make_tagged<asn_octetstring>(31, ASN_PRIVATE), octets(hex("6869"))},
        {"explicit_int", [] { return static_cast<asn_object*>(new Explicit(0)); },
         [](asn_object& o) { dynamic_cast<Explicit&>(o).value.set_value(5); }},
        {"explicit_high",
         [] {
             // 1000 is 7 * 128 + 104, so the identifier is BF 87 68. No member holds the child
             // here, which is why Owned has to delete it.
             auto* e = new asn_sequence;   // [1000] EXPLICIT BOOLEAN
             e->set_tag(1000);
             e->set_class(ASN_CONTEXT);
             e->register_child(new asn_boolean);
             return static_cast<asn_object*>(e);
         },
         [](asn_object& o) {
             dynamic_cast<asn_boolean*>(dynamic_cast<asn_sequence&>(o).get_child(0))->set_value(1);
         }},
        // A composite without children is present once its presence is
        // evaluated (empty permitted).
        {"seq_empty", make_tagged<asn_sequence>(), [](asn_object& o) { o.check_valid(0); }},
        {"seq_nested", [] { return static_cast<asn_object*>(new Top); }, fill_top},
    };
    return table;
}

// Throws on an unknown name, so a misspelt fixture in the BER table fails with that name in the
// message.
const Case& find_case(const std::string& name)
{
    for (const Case& c : cases())
        if (name == c.name)
            return c;
    throw std::runtime_error("no case " + name);
}

// Owns the explicit_high child, which the table builds on the heap.
struct Owned {
    std::unique_ptr<asn_object> obj;
    explicit Owned(asn_object* o) : obj(o) {}
    // This body runs before obj is released, so the sequence is still there to give up its child.
    // Tag 1000 is the mark of the heap-built child: a type that has its child as a member must not
    // use that tag in the table, or the member would be deleted.
    ~Owned()
    {
        auto* seq = dynamic_cast<asn_sequence*>(obj.get());
        if (seq && seq->get_tag() == 1000 && seq->get_child_count() == 1)
            delete seq->get_child(0);
    }
};

TEST(AsnOpenssl, WritesOpensslsBytesAndReadsThemBack)
{
    for (const Case& c : cases()) {
        const Bytes expected = fixture(c.name);
        ASSERT_FALSE(expected.empty()) << c.name << ": fixture missing";
        // One object gets its value from the setters, the other from the fixture's octets.
        // Comparing the two ties reading and writing together, so an error made in the same way on
        // both sides still meets openssl's bytes.
        Owned built(c.make());
        c.fill(*built.obj);
        EXPECT_EQ(der(*built.obj), to_hex(expected)) << c.name;

        Owned decoded(c.make());
        // Starts at 1 so that the zero expected below must have come from read_all.
        unsigned long left = 1;
        ASSERT_EQ(read_all(*decoded.obj, expected, &left), 0) << c.name;
        EXPECT_EQ(left, 0u) << c.name;
        EXPECT_EQ(show(*decoded.obj), show(*built.obj)) << c.name;
        EXPECT_EQ(der(*decoded.obj), to_hex(expected)) << c.name;
        EXPECT_TRUE(*decoded.obj == *built.obj) << c.name;
    }
}

// BER reads to openssl's value.  Lengths, identifiers and constructed
// forms are written in DER; the contents octets of a primitive element are
// written back as they were read (`kept`) until the value is set again.
TEST(AsnOpenssl, HandMadeBerReadsToOpensslsValue)
{
    // kept is the expected output where it differs from the fixture; nullptr means that the
    // fixture's bytes are expected.
    struct Ber { const char* fixture; const char* ber; const char* kept; };
    // In the row "23 07 03 01 00 03 02 02 87" the first segment adds no bits and the second adds
    // six; clearing the two unused bits turns 87 into 84. The nested row shows the limit of the
    // rewriting: lengths become minimal, segments are joined and the set is sorted, but the
    // boolean's contents 01 stay. Its elements add up to 3 + 3 + 12 + 8 + 11 + 5 + 6 = 48, the 30
    // after the outer tag.
    const Ber table[] = {
        {"int_128", "02 81 02 00 80", nullptr},                       // long-form length
        {"int_128", "02 84 00 00 00 02 00 80", nullptr},
        {"int_127", "1F 02 01 7F", nullptr},                          // high-tag form of a low tag
        {"implicit_high", "9F 81 48 81 01 05", nullptr},
        {"bool_true", "01 01 01", "01 01 01"},                        // any non-zero is TRUE
        {"bool_true", "01 01 80", "01 01 80"},
        {"octets", "24 80 04 02 00 01 04 02 AB FF 00 00", nullptr},   // constructed, indefinite
        {"octets", "24 0C 04 01 00 24 80 04 03 01 AB FF 00 00", nullptr},
        {"octets", "24 0E 04 01 00 24 06 04 01 01 04 01 AB 04 01 FF", nullptr},
        {"octets_empty", "24 00", nullptr},
        {"octets_empty", "24 80 00 00", nullptr},
        {"bitstr", "23 08 03 02 00 A5 03 02 00 C0", nullptr},         // constructed
        {"bitlist_0_5", "23 07 03 01 00 03 02 02 87", nullptr},        // unused bits cleared
        {"bitstr", "03 03 00 A5 C0", nullptr},
        {"bitlist_0_5", "03 03 00 84 00", "03 03 00 84 00"},          // trailing zero byte
        {"bitlist_0_5", "03 02 00 84", "03 02 00 84"},                // zero unused bits
        {"oid_rsa", "06 81 06 2A 86 48 86 F7 0D", nullptr},
        {"seq_empty", "30 80 00 00", nullptr},
        {"explicit_int", "A0 80 02 01 05 00 00", nullptr},
        {"explicit_high", "BF 87 68 80 01 01 FF 00 00", nullptr},
        {"seq_nested",
         "30 80 02 01 05 01 01 01"
         " 30 80 06 03 55 04 03 24 80 04 01 61 04 02 62 63 00 00 00 00"
         " 31 80 02 01 07 01 01 00 00 00"                    // members in definition order
         " 31 80 02 01 01 02 01 02 02 81 01 03 00 00"
         " A0 80 04 01 61 04 02 62 63 00 00"                  // constructed [0] IMPLICIT
         " A1 84 00 00 00 04 02 02 FE D4"
         " 00 00",
         "30 30 02 01 05 01 01 01 30 0A 06 03 55 04 03 04 03 61 62 63 31 06 01 01 00 02 01 07"
         " 31 09 02 01 01 02 01 02 02 01 03 80 03 61 62 63 A1 04 02 02 FE D4"},
    };
    for (const Ber& b : table) {
        const Case& c = find_case(b.fixture);
        Owned built(c.make());
        c.fill(*built.obj);
        Owned decoded(c.make());
        unsigned long left = 1;
        ASSERT_EQ(read_all(*decoded.obj, hex(b.ber), &left), 0) << b.ber;
        EXPECT_EQ(left, 0u) << b.ber;
        EXPECT_EQ(show(*decoded.obj), show(*built.obj)) << b.ber;
        EXPECT_EQ(der(*decoded.obj), b.kept ? to_hex(hex(b.kept)) : to_hex(fixture(b.fixture))) << b.ber;
        decoded.obj->empty();   // lists lose their elements before they are filled again
        c.fill(*decoded.obj);
        // Once the value is set anew, the octets that were read no longer count, so even the rows
        // with kept must now give the fixture.
        EXPECT_EQ(der(*decoded.obj), to_hex(fixture(b.fixture))) << b.ber << ": set again";
    }
}

} // namespace
