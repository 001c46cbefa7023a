// Composite types and the edge cases of the primitive ones.
#include "asnbase.h"
#include "asn_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace asntest;

namespace {

// SEQUENCE { a INTEGER, b INTEGER OPTIONAL, c BOOLEAN DEFAULT TRUE,
//            d [0] IMPLICIT OCTET STRING OPTIONAL }
struct Optionals : asn_sequence {
    asn_integer a, b;
    asn_boolean c;
    asn_octetstring d;
    Optionals()
    {
        // An OPTIONAL member without a value is left out when writing and skipped when the next
        // identifier in the input is not its own.
        b.set_optional(1);
        // A member with a DEFAULT reads as 1 through get_value even while is_present() is false,
        // so a caller must ask is_present() to tell an absent c from one that was spelt out.
        c.set_default_value(1);
        d.set_optional(1);
        // Tag and class together replace the universal OCTET STRING identifier, which is what
        // IMPLICIT means: context class with number 0 gives the byte 80, so a one-byte value AA is
        // written as 80 01 AA.
        d.set_tag(0);
        d.set_class(ASN_CONTEXT);
        // The order of registration is the order in which the members are expected and written, so
        // it has to follow the SEQUENCE definition above.
        register_child(&a);
        register_child(&b);
        register_child(&c);
        register_child(&d);
    }
};

// The same value in DER and in the indefinite form, with the members that
// must then be present.
TEST(AsnComposite, PresenceMatrixOfOptionalAndDefaultMembers)
{
    struct Row {
        const char* members;   // contents in DER
        // There is no column for a, which is required and therefore present after each successful
        // read.
        bool b, c, d;          // present after reading
        int cval;              // value of c (DEFAULT TRUE when absent)
        const char* der;       // what writing gives
    };
    const Row rows[] = {
        {"02 01 01", false, false, false, 1, "30 03 02 01 01"},
        {"02 01 01 02 01 02", true, false, false, 1, "30 06 02 01 01 02 01 02"},
        {"02 01 01 01 01 00", false, true, false, 0, "30 06 02 01 01 01 01 00"},
        {"02 01 01 01 01 FF", false, true, false, 1, "30 06 02 01 01 01 01 FF"},   // DEFAULT spelt out
        {"02 01 01 80 01 AA", false, false, true, 1, "30 06 02 01 01 80 01 AA"},
        {"02 01 01 02 01 02 01 01 00 80 00", true, true, true, 0,
         "30 0B 02 01 01 02 01 02 01 01 00 80 00"},
        {"02 01 01 02 01 02 80 01 AA", true, false, true, 1, "30 09 02 01 01 02 01 02 80 01 AA"},
    };
    for (const Row& r : rows) {
        const Bytes contents = hex(r.members);
        // A single length byte is enough only while the contents stay below 128 bytes; the longest
        // row here has 11.
        Bytes definite{0x30, static_cast<unsigned char>(contents.size())};
        definite.insert(definite.end(), contents.begin(), contents.end());
        // A length byte of 80 announces the indefinite form, which the two zero bytes appended
        // below must close.
        Bytes indefinite{0x30, 0x80};
        indefinite.insert(indefinite.end(), contents.begin(), contents.end());
        indefinite.push_back(0);
        indefinite.push_back(0);
        // Both spellings must lead to the same state and the same output, because writing gives
        // the definite form whatever form was read.
        for (const Bytes& in : {definite, indefinite}) {
            Optionals s;
            // Starting from a nonzero number makes the check for 0 prove that read_all stored a
            // result.
            unsigned long left = 9;
            ASSERT_EQ(read_all(s, in, &left), 0) << to_hex(in);
            EXPECT_EQ(left, 0u) << to_hex(in);
            EXPECT_TRUE(s.is_present());
            EXPECT_EQ(bool(s.b.is_present()), r.b) << to_hex(in);
            EXPECT_EQ(bool(s.c.is_present()), r.c) << to_hex(in);
            EXPECT_EQ(bool(s.d.is_present()), r.d) << to_hex(in);
            // Neither 0 nor 1, so a get_value that left the variable untouched would fail the
            // comparison with cval.
            int c = -1;
            EXPECT_EQ(s.c.get_value(c), 0);
            EXPECT_EQ(c, r.cval) << to_hex(in);
            EXPECT_EQ(der(s), hexs(r.der)) << to_hex(in);
        }
    }
}

TEST(AsnComposite, SequenceEdgeCases)
{
    struct Row { const char* in; int rc; bool present; };
    // The length byte decides where the members end. With 30 03 the INTEGER fills the contents and
    // the FF lies outside them; with 30 04 the same FF lies inside, no member takes it, and the
    // read fails.
    const Row rows[] = {
        {"30 03 02 01 01 FF", 0, true},                       // bytes after the element are not read
        {"30 04 02 01 01 FF", ASN_UNCONSUMED_DATA, false},    // one byte more than the members
        {"30 00", ASN_NO_MORE_DATA, false},                   // required member missing
        {"30 03 01 01 FF", ASN_WRONG_TYPE, false},
        {"30 80 02 01 01", ASN_INVALID_ENCODING, false},      // end-of-contents missing
        {"30 80 02 01 01 00", ASN_INVALID_ENCODING, false},
        {"30 80 02 01 01 05 00", ASN_INVALID_ENCODING, false},   // unexpected member
        {"02 01 01", ASN_WRONG_TYPE, false},
        {"10 03 02 01 01", ASN_MUST_BE_CONSTRUCTED, false},
    };
    for (const Row& r : rows) {
        Optionals s;
        const Bytes in = hex(r.in);
        unsigned long left = 0;
        EXPECT_EQ(read_all(s, in, &left), r.rc) << r.in;
        EXPECT_EQ(bool(s.is_present()), r.present) << r.in;
        // A failed read must give back the whole input, even when some members had already been
        // read, so that a caller can try another type on the same bytes.
        if (r.rc) {
            EXPECT_EQ(left, in.size()) << r.in << ": cursor moved";
        }
    }
    // Nothing is read or set here: b, c and d may all be missing, so a alone keeps the sequence
    // from being present.
    Optionals s;
    EXPECT_FALSE(s.is_present());   // a required member has no value
    // When writing fails, der() returns the error code as text instead of the hex of an encoding.
    EXPECT_EQ(der(s), "error 04E8000A");
}

struct Ints : asn_sequence_of<asn_integer> {};

TEST(AsnComposite, SequenceOfPresenceAndOptional)
{
    Ints list;
    // A list without elements is a complete value, written as 30 00, so a fresh list counts as
    // present.
    EXPECT_TRUE(list.is_present());
    EXPECT_EQ(der(list), "3000");
    asn_integer* e = list.add_element();
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(list.is_present());   // until the new element has a value
    e->set_value(7);
    EXPECT_TRUE(list.is_present());
    EXPECT_EQ(der(list), "3003020107");
    // Called without an argument, this inserts at the front: 6 comes before the 7 that was already
    // there.
    list.add_element_before()->set_value(6);
    EXPECT_EQ(der(list), "3006020106020107");
    // Indexes start at 0, so with two elements 2 is one past the end; the call must fail and leave
    // both elements in place.
    EXPECT_EQ(list.delete_element(2), ASN_INVALID_PARAMETER);
    EXPECT_EQ(list.get_child_count(), 2);
    EXPECT_EQ(list.delete_element(0), 0);
    EXPECT_EQ(der(list), "3003020107");
    // This removes the elements; it is not a question about emptiness as in the standard
    // containers.
    list.empty();
    EXPECT_EQ(list.get_child_count(), 0);
    EXPECT_EQ(der(list), "3000");
    list.set_optional(1);
    EXPECT_EQ(der(list), "");   // an OPTIONAL empty list is not written

    Ints read_back;
    // The closing 00 00 ends the list and does not become a third element.
    ASSERT_EQ(read_all(read_back, hex("30 80 02 01 01 02 01 02 00 00")), 0);
    EXPECT_EQ(read_back.get_child_count(), 2);
    long v = 0;
    read_back[1]->get_value(v);
    EXPECT_EQ(v, 2);
    // One element of the wrong type fails the whole list. The object held two good elements from
    // the read before, and it must not stay present on the strength of them.
    EXPECT_EQ(read_all(read_back, hex("30 06 02 01 01 01 01 00")), ASN_WRONG_TYPE);
    EXPECT_FALSE(read_back.is_present());
}

// Elements that are present as soon as they exist change the list's
// contents without changing its presence.
TEST(AsnComposite, AddedElementsReplaceTheCachedEncoding)
{
    asn_sequence_of<asn_sequence_of<asn_integer>> lists;
    asn_sequence_of<asn_null> nulls;
    asn_set_of<asn_null> set;
    // The rows hold plain asn_object pointers, which serve for writing, while adding depends on
    // the concrete list type and so goes through a lambda. The lambdas capture by reference, so
    // the three lists must outlive the rows.
    struct Row { asn_object* list; std::function<void()> add; const char* before; const char* after; };
    const Row rows[] = {
        {&lists, [&] { lists.add_element(); }, "3000", "30023000"},
        {&nulls, [&] { nulls.add_element_before(); }, "3000", "30020500"},
        {&set, [&] { set.add_element(); }, "3100", "31020500"},
    };
    for (const Row& r : rows) {
        // This first write is needed for the test to mean anything: it produces an encoding of the
        // empty list, which the added element then has to displace.
        EXPECT_EQ(der(*r.list), r.before);
        r.add();
        EXPECT_EQ(der(*r.list), r.after);
    }
}

TEST(AsnComposite, SetOfKeepsTheOrderOfItsElements)
{
    asn_set_of<asn_octetstring> set;
    set.add_element()->set_value(reinterpret_cast<const unsigned char*>("B"), 1);
    set.add_element()->set_value(reinterpret_cast<const unsigned char*>("A"), 1);
    EXPECT_EQ(der(set), "3106040142040141");   // B, A: not sorted by encoding
    // Index 0 is B, so A remains and the C added next goes behind it.
    set.delete_element(0);
    set.add_element()->set_value(reinterpret_cast<const unsigned char*>("C"), 1);
    EXPECT_EQ(der(set), "3106040141040143");
    asn_set_of<asn_octetstring> back;
    // The input is deliberately not in ascending order; C before A must come out again as it was
    // read.
    ASSERT_EQ(read_all(back, hex("31 06 04 01 43 04 01 41")), 0);
    EXPECT_EQ(der(back), "3106040143040141");
}

// A SET OF is written ordered by tag number only, equal tags in the order
// read; elements without contents of their own (CHOICE, bound ANY) are
// written through their selected alternative or syntax.
TEST(AsnComposite, SetOfElementsOfOpenTypes)
{
    struct Alt : asn_choice {
        asn_integer n;
        asn_octetstring s;
        explicit Alt(security_t sec = ASN_ORDINARY) : asn_choice(sec), n(sec), s(sec)
        {
            register_child(&n);
            register_child(&s);
        }
    };
    // A null choice marks input that the CHOICE elements must refuse, while the ANY elements
    // accept every row.
    struct Row { const char* in; const char* any; const char* choice; };
    // In the second row the ANY elements have tag numbers 5, 4, 5, 4 and 1. Sorting by number puts
    // 81 00 first although its class is context, then 04 01 41 and 04 01 42 in the order read,
    // then both NULLs. In the first row the ANY elements swap places, but the CHOICE elements stay
    // in the order read.
    const Row rows[] = {
        {"31 06 04 01 61 02 01 05", "31 06 02 01 05 04 01 61", "31 06 04 01 61 02 01 05"},
        {"31 0C 05 00 04 01 41 05 00 04 01 42 81 00", "31 0C 81 00 04 01 41 04 01 42 05 00 05 00", nullptr},
        {"31 00", "31 00", "31 00"},
    };
    for (const Row& r : rows) {
        asn_set_of<asn_any> anys;
        ASSERT_EQ(read_all(anys, hex(r.in)), 0) << r.in;
        EXPECT_EQ(der(anys), hexs(r.any)) << r.in;
        asn_set_of<Alt> choices;
        if (!r.choice) {
            // The first element, 05 00, already matches neither INTEGER nor OCTET STRING, so the
            // whole set is refused.
            EXPECT_EQ(read_all(choices, hex(r.in)), ASN_WRONG_TYPE) << r.in;
            continue;
        }
        ASSERT_EQ(read_all(choices, hex(r.in)), 0) << r.in;
        EXPECT_EQ(der(choices), hexs(r.choice)) << r.in;
    }
    asn_set_of<asn_any> bound;
    asn_integer i;
    i.set_value(5);
    // A bound element has no bytes of its own; the set writes the INTEGER 5 through it as 02 01
    // 05.
    bound.add_element()->set_syntax(&i);
    EXPECT_EQ(der(bound), "3103020105");
    asn_integer unset;
    bound.add_element()->set_syntax(&unset);
    // One element without a value makes the whole set unwritable, even though the first element is
    // complete.
    EXPECT_EQ(der(bound), "error 04E8000A");
}

// SET { i INTEGER, b BOOLEAN OPTIONAL, o OCTET STRING }
struct Fixed : asn_set {
    asn_integer i;
    asn_boolean b;
    asn_octetstring o;
    Fixed()
    {
        b.set_optional(1);
        // The members are registered with tags 2, 1 and 4. That differs from ascending order on
        // purpose, so the expected output with BOOLEAN first shows that writing sorts by tag and
        // not by registration.
        register_child(&i);
        register_child(&b);
        register_child(&o);
    }
};

TEST(AsnComposite, SetWithFixedMembersMatchesByTag)
{
    struct Row { const char* in; int rc; const char* der; };
    // Members may arrive in any order, and b may be missing. Without o the set is incomplete,
    // which has its own error code; a second INTEGER finds i already taken and fails like an
    // element of unknown type.
    const Row rows[] = {
        {"31 06 04 01 61 02 01 05", 0, "31 06 02 01 05 04 01 61"},
        {"31 09 01 01 FF 04 01 61 02 01 05", 0, "31 09 01 01 FF 02 01 05 04 01 61"},
        {"31 80 04 01 61 01 01 00 02 01 05 00 00", 0, "31 09 01 01 00 02 01 05 04 01 61"},
        {"31 03 02 01 05", ASN_ELEMENTS_MISSING, ""},
        {"31 06 02 01 05 02 01 06", ASN_WRONG_TYPE, ""},   // a member twice
        {"31 06 02 01 05 05 00 00", ASN_WRONG_TYPE, ""},   // no member takes it
    };
    for (const Row& r : rows) {
        Fixed s;
        EXPECT_EQ(read_all(s, hex(r.in)), r.rc) << r.in;
        if (r.rc == 0) {
            EXPECT_EQ(der(s), hexs(r.der)) << r.in;
        }
    }
}

// CHOICE { n INTEGER, s OCTET STRING, t [1] IMPLICIT BOOLEAN }
struct Pick : asn_choice {
    asn_integer n;
    asn_octetstring s;
    asn_boolean t;
    Pick()
    {
        // An alternative is recognised by its identifier, so t answers to 81 and no longer to the
        // universal BOOLEAN 01; that is why 01 01 00 is refused below.
        t.set_tag(1);
        t.set_class(ASN_CONTEXT);
        // The position in this sequence of calls is the index that select() takes and selected()
        // returns: n is 0, s is 1, t is 2.
        register_child(&n);
        register_child(&s);
        register_child(&t);
    }
};

TEST(AsnComposite, ChoiceSelection)
{
    Pick p;
    EXPECT_EQ(p.selected(), -1);
    EXPECT_EQ(der(p), "error 04E80012");   // nothing selected
    EXPECT_EQ(p.select(3), ASN_SELECTION_OUT_OF_RANGE);
    EXPECT_EQ(p.select(-1), ASN_SELECTION_OUT_OF_RANGE);
    // Two alternatives have a value at once here. Setting them does not select anything; only the
    // selected one decides what is written.
    p.n.set_value(4);
    p.t.set_value(1);
    ASSERT_EQ(p.select(2), 0);
    EXPECT_TRUE(p.is_present());
    EXPECT_EQ(der(p), "8101FF");
    ASSERT_EQ(p.select(0), 0);
    EXPECT_EQ(der(p), "020104");   // the other alternative's value was kept

    struct Row { const char* in; int rc; int selected; };
    // After a failed read nothing may stay selected, including the last two rows, where an
    // alternative had been found by its identifier: 02 02 01 promises two bytes but has one, and
    // 81 02 00 00 gives a BOOLEAN two bytes.
    const Row rows[] = {{"04 01 61", 0, 1}, {"81 01 00", 0, 2}, {"02 01 05", 0, 0},
                        {"01 01 00", ASN_WRONG_TYPE, -1}, {"", ASN_WRONG_TYPE, -1},
                        // the identifier matched, the contents are broken
                        {"02 02 01", ASN_NO_MORE_DATA, -1}, {"81 02 00 00", ASN_INVALID_ENCODING, -1}};
    for (const Row& r : rows) {
        Pick q;
        EXPECT_EQ(read_all(q, hex(r.in)), r.rc) << r.in;
        EXPECT_EQ(q.selected(), r.selected) << r.in;
        if (r.rc == 0) {
            EXPECT_EQ(der(q), hexs(r.in));
        }
    }
    // A CHOICE is written with the identifier of its selected alternative and has no tag of its
    // own to change. The refusal is thrown as a string literal, so the handler has to catch const
    // char*.
    try {
        p.set_tag(4);
        FAIL();
    } catch (const char* t) {
        EXPECT_STREQ(t, "Attempt to change tag of ASN.1 CHOICE object");
    }
    buffer_t flags;
    // Alternative 0 is still selected from the last select() above, hence the INTEGER in the
    // expected text.
    p.display_state_flags(flags, 0);
    EXPECT_NE(text(flags).find(" SELECTED:\n  INTEGER(valid=Y, present=Y"), std::string::npos) << text(flags);
}

// Selected for a read: absent until the alternative is read, then present
// up through its parent, as a deep selection would have left it.
TEST(AsnComposite, ChoiceSelectedForRead)
{
    struct Holder : asn_sequence {
        asn_integer first;
        Pick pick;
        Holder()
        {
            register_child(&first);
            register_child(&pick);
        }
    };
    Pick range;
    // An index out of range must leave the selection as it was, here still -1.
    EXPECT_EQ(range.select_for_read(3), ASN_SELECTION_OUT_OF_RANGE);
    EXPECT_EQ(range.select_for_read(-1), ASN_SELECTION_OUT_OF_RANGE);
    EXPECT_EQ(range.selected(), -1);

    struct Row { const char* alternative; int rc; const char* holder; };
    const Row rows[] = {{"04 01 61", 0, "30 06 02 01 07 04 01 61"},
                        {"04 02 61", ASN_NO_MORE_DATA, ""},
                        {"02 01 05", ASN_WRONG_TYPE, ""}};
    for (const Row& r : rows) {
        Holder h;
        h.first.set_value(7);
        // The CHOICE is first made present through another alternative, so that its absence after
        // select_for_read comes from that call and not from an object that never had a value.
        h.pick.n.set_value(4);
        ASSERT_EQ(h.pick.select(0), 0);
        ASSERT_TRUE(h.pick.is_present());
        ASSERT_EQ(h.pick.select_for_read(1), 0) << r.alternative;
        EXPECT_EQ(h.pick.selected(), 1);
        EXPECT_FALSE(h.pick.is_present()) << r.alternative;
        // The alternative is read directly, without going through pick or h. Its success has to
        // travel upward for the CHOICE, and then the holder, to become present.
        EXPECT_EQ(read_all(h.pick.s, hex(r.alternative)), r.rc) << r.alternative;
        EXPECT_EQ(h.pick.is_present(), r.rc == 0) << r.alternative;
        if (r.rc == 0) {
            EXPECT_EQ(der(h), hexs(r.holder)) << r.alternative;
        }
    }
}

TEST(AsnComposite, OptionalChoiceReadsAsAbsent)
{
    struct Holder : asn_sequence {
        asn_integer first;
        Pick pick;
        Holder()
        {
            // The option belongs to the CHOICE as a whole; its alternatives are not marked.
            pick.set_optional(1);
            register_child(&first);
            register_child(&pick);
        }
    } h;
    ASSERT_EQ(read_all(h, hex("30 03 02 01 01")), 0);
    EXPECT_FALSE(h.pick.is_present());
    // The same object is read again, so the absent state left by the first read must give way to
    // the new selection.
    ASSERT_EQ(read_all(h, hex("30 06 02 01 01 04 01 61")), 0);
    EXPECT_EQ(h.pick.selected(), 1);
    EXPECT_EQ(der(h), "3006020101040161");
    // A broken alternative is an error, not an absent CHOICE.
    EXPECT_EQ(read_all(h, hex("30 07 02 01 01 81 02 00 00")), ASN_INVALID_ENCODING);
}

TEST(AsnComposite, AnyKeepsTheIdentifierItWasReadWith)
{
    // The inputs cover a constructed context tag holding two elements, an element without
    // contents, an identifier of several bytes and a SEQUENCE. In 9F 81 48 the tag number follows
    // in groups of seven bits: 1 * 128 + 72 = 200.
    const char* inputs[] = {"A3 05 02 01 05 05 00", "05 00", "9F 81 48 02 AB CD", "30 03 02 01 07"};
    for (const char* in : inputs) {
        asn_any any;
        unsigned long left = 1;
        ASSERT_EQ(read_all(any, hex(in), &left), 0) << in;
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(der(any), hexs(in)) << in;
    }
    asn_any any;
    // An unbound ANY takes only definite lengths, unlike the SEQUENCE types above, which accept
    // both forms.
    EXPECT_EQ(read_all(any, hex("30 80 02 01 07 00 00")), ASN_INDEFINITE_NOT_ALLOWED);
}

// SEQUENCE { id OBJECT IDENTIFIER, params ANY OPTIONAL }, as an
// AlgorithmIdentifier: the ANY never takes an end-of-contents marker.
TEST(AsnComposite, OptionalAnyBeforeEndOfContents)
{
    struct Alg : asn_sequence {
        asn_oid id;
        asn_any params;
        Alg()
        {
            params.set_optional(1);
            register_child(&id);
            register_child(&params);
        }
    };
    struct Row { const char* in; int rc; bool params; const char* der; };
    // In the first row 00 00 closes the sequence, so params stays absent. In the second 05 00 goes
    // to params and the next 00 00 closes. In the last one the length is definite, so 00 00 closes
    // nothing; the ANY still declines it and two bytes remain unconsumed.
    const Row rows[] = {
        {"30 80 06 03 55 04 03 00 00", 0, false, "30 05 06 03 55 04 03"},
        {"30 80 06 03 55 04 03 05 00 00 00", 0, true, "30 07 06 03 55 04 03 05 00"},
        {"30 80 06 03 55 04 03 30 80 00 00 00 00", ASN_INDEFINITE_NOT_ALLOWED, false, nullptr},
        {"30 07 06 03 55 04 03 00 00", ASN_UNCONSUMED_DATA, false, nullptr},
    };
    for (const Row& r : rows) {
        Alg a;
        const Bytes in = hex(r.in);
        unsigned long left = 0;
        EXPECT_EQ(read_all(a, in, &left), r.rc) << r.in;
        EXPECT_EQ(left, r.rc ? in.size() : 0u) << r.in;
        EXPECT_EQ(a.params.is_present(), r.params) << r.in;
        if (r.der) {
            EXPECT_EQ(der(a), hexs(r.der)) << r.in;
        }
    }
    // The marker is refused even when the ANY is neither optional nor inside another element.
    asn_any alone;
    EXPECT_EQ(read_all(alone, hex("00 00")), ASN_WRONG_TYPE);
}

TEST(AsnComposite, AnyBoundToASpecificSyntax)
{
    asn_any any;
    asn_integer n;
    // From here on the ANY reads, writes and reports presence through n, and access to it as raw
    // bytes is refused in both directions.
    any.set_syntax(&n);
    const unsigned char* bytes;
    unsigned long len;
    EXPECT_EQ(any.get_value(bytes, len), ASN_SPECIFIC_SYNTAX_ESTABLISHED);
    EXPECT_EQ(any.set_value(bytes, 0), ASN_SPECIFIC_SYNTAX_ESTABLISHED);
    ASSERT_EQ(read_all(any, hex("02 01 09")), 0);
    EXPECT_TRUE(any.is_present());
    long v = 0;
    n.get_value(v);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(der(any), "020109");
    // The binding also restricts the type: an OCTET STRING no longer fits, although an unbound ANY
    // would take it.
    EXPECT_EQ(read_all(any, hex("04 01 09")), ASN_WRONG_TYPE);
    // Unbinding must also clear the parent link in n, so that n no longer refers to an ANY it does
    // not belong to.
    any.set_syntax(nullptr);
    EXPECT_EQ(n.get_parent(), nullptr);
    // An unbound ANY is given contents only; the identifier comes from the set_tag call, and both
    // together give 02 01 01.
    ASSERT_EQ(any.set_value(reinterpret_cast<const unsigned char*>("\x01"), 1), 0);
    any.set_tag(2);
    EXPECT_EQ(der(any), "020101");
}

TEST(AsnComposite, AnyBoundToASequenceFollowsItsMembers)
{
    struct Pair : asn_sequence {
        asn_integer a, b;
        Pair()
        {
            register_child(&a);
            register_child(&b);
        }
    } pair;
    asn_any any;
    any.set_syntax(&pair);
    pair.a.set_value(1);
    // Presence follows the bound sequence, which is incomplete until b has a value as well.
    EXPECT_FALSE(any.is_present());
    pair.b.set_value(2);
    EXPECT_TRUE(any.is_present());
    pair.a.set_value(3);   // the other member keeps its value
    EXPECT_TRUE(pair.b.is_present());
    EXPECT_TRUE(any.is_present());
    EXPECT_EQ(der(any), "3006020103020102");
    // Reading again into a present bound ANY, then a broken element.
    ASSERT_EQ(read_all(any, hex("30 06 02 01 07 02 01 08")), 0);
    EXPECT_EQ(der(any), "3006020107020108");
    EXPECT_EQ(read_all(any, hex("30 03 02 01 07")), ASN_NO_MORE_DATA);   // b missing
    // The ANY was present before this read; after the failure it must not go on offering the
    // earlier value.
    EXPECT_FALSE(any.is_present());
    // A good read comes first so that the ANY is present again and empty() has something to clear,
    // down to the bound sequence.
    ASSERT_EQ(read_all(any, hex("30 06 02 01 07 02 01 08")), 0);
    any.empty();
    EXPECT_FALSE(any.is_present());
    EXPECT_FALSE(pair.is_present());
}

TEST(AsnComposite, BindingAnAnyReplacesTheEnclosingEncoding)
{
    struct Holder : asn_sequence {
        asn_any any;
        Holder() { register_child(&any); }
    } h;
    ASSERT_EQ(read_all(h, hex("30 03 02 01 07")), 0);
    // Writing before the binding makes sure there is an encoding with 7 that the binding has to
    // replace.
    EXPECT_EQ(der(h), "3003020107");
    asn_integer n;
    n.set_value(9);
    // n already has its value, so the binding alone must make the holder write 9 instead of 7.
    h.any.set_syntax(&n);
    EXPECT_EQ(der(h), "3003020109");
    h.any.set_syntax(nullptr);
    // The bytes read at the start outlived the binding and are written again once it is released.
    EXPECT_EQ(der(h), "3003020107");
}

TEST(AsnComposite, SensitiveCompositeMakesItsChildrenSensitive)
{
    // The setting reaches children in three ways, each checked here: by registration, by creating
    // a list element, and by binding a syntax to an ANY. None of the children asks for it itself.
    asn_sequence s(ASN_SENSITIVE);
    asn_octetstring key;
    s.register_child(&key);
    EXPECT_EQ(key.get_security(), ASN_SENSITIVE);
    asn_sequence_of<asn_octetstring> keys(ASN_SENSITIVE);
    EXPECT_EQ(keys.add_element()->get_security(), ASN_SENSITIVE);
    asn_any any(ASN_SENSITIVE);
    asn_integer bound;
    any.set_syntax(&bound);
    EXPECT_EQ(bound.get_security(), ASN_SENSITIVE);
}

TEST(AsnComposite, DiagnosticDisplay)
{
    Optionals s;
    s.a.set_value(1);
    buffer_t out;
    // Display stops at the first member without a value, even an OPTIONAL one, but keeps what it
    // had already put out; the expected text therefore ends after a, with no closing brace.
    EXPECT_EQ(s.display(out), ASN_VALUE_NOT_SET);   // b has no value
    EXPECT_EQ(text(out), "COMPOSITE-OBJECT(tag=16, class=0) {OBJECT(tag=2, class=0)");
    EXPECT_EQ(s.check_encode_flags(), 1);
}

// ---- primitive edge cases

TEST(AsnPrimitive, BitStrings)
{
    asn_bitstring b;
    const unsigned char two[] = {0xAB, 0xFF};
    // The length counts bits. Nine bits use all of AB and the top bit of FF; the other seven are
    // written as zero, giving 80, and the leading count byte is 07.
    b.set_value(two, 9);
    EXPECT_EQ(der(b), "030307AB80");
    const unsigned char* p;
    unsigned long bits;
    b.get_value(p, bits);
    EXPECT_EQ(bits, 9u);

    struct Row { const char* in; int rc; };
    // The first contents byte counts the unused bits of the last byte. It must exist, be at most
    // 7, and be 0 when no data follows. In the segmented form only the last segment may leave bits
    // unused, so 04 F0 followed by another segment fails, and each segment must itself be a BIT
    // STRING.
    const Row rows[] = {
        {"03 00", ASN_BAD_UNUSED_BITCOUNT}, {"03 01 08", ASN_BAD_UNUSED_BITCOUNT},
        {"03 01 03", ASN_BAD_UNUSED_BITCOUNT}, {"03 01 00", 0},
        {"23 00", ASN_BAD_UNUSED_BITCOUNT},
        {"23 08 03 02 04 F0 03 02 00 01", ASN_SEGMENTED_BITCOUNT_ERROR},
        {"23 04 04 02 00 01", ASN_WRONG_TYPE},
        {"23 80 03 01 00 00 00", ASN_INDEFINITE_NOT_ALLOWED},
    };
    for (const Row& r : rows) {
        asn_bitstring x;
        EXPECT_EQ(read_all(x, hex(r.in)), r.rc) << r.in;
    }
}

TEST(AsnPrimitive, NamedBitsAreWrittenInDerForm)
{
    struct Row { std::vector<unsigned long> on, off; const char* der; };
    // Bit 0 is the top bit of the first byte. Bits 0 and 5 give 1000 0100, which is 84, with two
    // unused bits after bit 5. Trailing zero bits are dropped, so clearing all of them leaves only
    // the count byte, 03 01 00.
    const std::vector<Row> rows = {
        {{0, 5}, {}, "03 02 02 84"},
        {{0}, {}, "03 02 07 80"},
        {{}, {}, "03 01 00"},
        {{0, 12}, {12}, "03 02 07 80"},   // a cleared bit's byte is trimmed away
        {{3, 8}, {8, 3}, "03 01 00"},
        {{7}, {}, "03 02 00 01"},
    };
    for (const Row& r : rows) {
        asn_namedbits n;
        if (r.on.empty() && r.off.empty())
            n.set_bit(0, 0);   // gives it a value with no bit set
        // Bits are set before any are cleared, so the string has first grown to hold them and must
        // shrink again when it is written.
        for (unsigned long b : r.on)
            n.set_bit(b, 1);
        for (unsigned long b : r.off)
            n.set_bit(b, 0);
        EXPECT_EQ(der(n), hexs(r.der));
        int bit = -1;
        // A bit beyond the end of the string reads as 0 and not as an error.
        n.get_bit(100, bit);
        EXPECT_EQ(bit, 0);
    }
}

TEST(AsnPrimitive, ObjectIdentifiers)
{
    struct Row { const char* in; int rc; const char* text; };
    // The first byte joins two arcs as 40 * first + second: 2A is 42, so 1.2, and 55 is 85, so
    // 2.5. Later arcs use seven bits a byte, with the top bit meaning more follows: 86 48 is 6 *
    // 128 + 72 = 840. In 2A 86 the last arc never ends.
    const Row rows[] = {
        {"06 06 2A 86 48 86 F7 0D", 0, "1.2.840.113549"},
        {"06 02 55 04", 0, "2.5.4"},
        {"06 01 27", 0, "0.39"},
        {"06 01 50", 0, "2.0"},
        {"06 01 00", 0, "0.0"},
        {"06 00", ASN_NO_MORE_DATA, ""},
        {"06 02 2A 86", ASN_INVALID_ENCODING, ""},
        {"26 01 2A", ASN_MUST_BE_PRIMITIVE, ""},
    };
    for (const Row& r : rows) {
        asn_oid o;
        const Bytes in = hex(r.in);
        unsigned long left = 0;
        EXPECT_EQ(read_all(o, in, &left), r.rc) << r.in;
        if (r.rc) {
            EXPECT_EQ(left, in.size());
            EXPECT_FALSE(o.is_present());
            continue;
        }
        buffer_t t;
        o.display(t);
        EXPECT_EQ(text(t), r.text);
        // Whatever reads writes: the arcs set anew encode to the same bytes.
        const unsigned long* arcs = nullptr;
        unsigned count = 0;
        ASSERT_EQ(o.get_value(arcs, count), 0);
        asn_oid copy;
        copy.set_value(arcs, count);
        EXPECT_EQ(der(copy), hexs(r.in)) << r.in;
    }
    struct Enc { std::vector<unsigned long> arcs; const char* der; };
    // Fewer than two arcs, a first arc above 2, and a second arc above 39 under 0 or 1 each have
    // their own error. Under 2 the second arc may be larger: 2.40 gives 80 + 40 = 120, or 78. The
    // largest 32-bit arc takes five bytes, the first carrying its top four bits.
    const std::vector<Enc> enc = {
        {{2}, "error 04E8001C"}, {{2, 5}, "06 01 55"}, {{0, 0}, "06 01 00"}, {{3, 1, 1}, "error 04E8001D"}, {{1, 40, 1}, "error 04E8001E"},
        {{0, 39, 1}, "06 02 27 01"}, {{2, 40, 1}, "06 02 78 01"}, {{1, 2, 4294967295UL}, "06 06 2A 8F FF FF FF 7F"},
    };
    for (const Enc& e : enc) {
        asn_oid o;
        // Arcs that cannot be encoded are not noticed here by the test; it looks for the error
        // when the object is written.
        o.set_value(e.arcs.data(), static_cast<unsigned>(e.arcs.size()));
        EXPECT_EQ(der(o), e.der[0] == 'e' ? std::string(e.der) : hexs(e.der));
    }
    asn_oid o;
    EXPECT_EQ(o.set_value("commonName"), ASN_CANT_CONVERT);
    // An object without a value equals nothing, not even a list of zero arcs.
    EXPECT_EQ(o.is_equal(nullptr, 0), 0);
    buffer_t t;
    EXPECT_EQ(o.display(t), ASN_VALUE_NOT_SET);
    const unsigned long rsa[] = {1, 2, 840, 113549};
    o.set_value(rsa, 4);
    EXPECT_EQ(o.display_name(t), ASN_CANT_CONVERT);
    EXPECT_EQ(o.is_equal(rsa, 4), 1);
    // A shorter list that matches as far as it goes is still a different identifier.
    EXPECT_EQ(o.is_equal(rsa, 3), 0);
    o.append_subident(1);
    t.clear();
    o.display_printable(t);
    EXPECT_EQ(text(t), "1.2.840.113549.1");
    asn_oid same;
    // This overload takes the contents bytes alone, without identifier and length, and get_value
    // into a buffer returns them in the same form.
    const unsigned char contents[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01};
    ASSERT_EQ(same.set_value(contents, sizeof contents), 0);
    EXPECT_TRUE(same == o);
    buffer_t c;
    ASSERT_EQ(o.get_value(c), 0);
    EXPECT_EQ(to_hex(c), to_hex(contents, sizeof contents));
}

TEST(AsnPrimitive, NothingAndDefaults)
{
    struct WithNothing : asn_sequence {
        asn_integer n;
        asn_nothing gap;
        WithNothing()
        {
            register_child(&n);
            register_child(&gap);
        }
    } w;
    ASSERT_EQ(read_all(w, hex("30 03 02 01 03")), 0);
    // asn_nothing takes no bytes when reading and adds none when writing, so the sequence
    // round-trips as if it held only n.
    EXPECT_EQ(der(w), "3003020103");

    asn_oid def;
    const unsigned long arcs[] = {1, 2, 3};
    def.set_default_value(arcs, 3);
    buffer_t t;
    def.display(t);
    EXPECT_EQ(text(t), "1.2.3");
    // A value that comes only from the default can be displayed but is not written.
    EXPECT_EQ(der(def), "");
    asn_octetstring os;
    os.set_default_value(reinterpret_cast<const unsigned char*>("xy"), 2);
    const unsigned char* p;
    unsigned long n;
    ASSERT_EQ(os.get_value(p, n), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), n), "xy");
    asn_bitstring bs;
    bs.set_default_value(reinterpret_cast<const unsigned char*>("\x80"), 1);
    // Setting a value equal to the default still writes nothing. This differs from the explicit
    // TRUE read into Optionals above, which is written back.
    bs.set_value(reinterpret_cast<const unsigned char*>("\x80"), 1);
    EXPECT_EQ(der(bs), "");
    // Two bits, 11, differ from the default, so they are written, with six unused bits in the
    // count byte.
    bs.set_value(reinterpret_cast<const unsigned char*>("\xC0"), 2);
    EXPECT_EQ(der(bs), "030206C0");
}

} // namespace
