// Children found through the shared per-type tables, and list elements made
// again in place when a list is read a second time.
#include "asnbase.h"
#include "asn_record.h"
#include "asn_test_util.h"
#include "derbuild.h"
#include "revokedcertificates.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace asntest;
using trvtest::cat;
using trvtest::tlv;

namespace {

// Leaves b at its default unless a test sets it, so that b is a child in the tables but absent
// from the encoding.
struct Pair : asn_sequence {
    asn_integer a;
    asn_boolean b;
    Pair()
    {
        b.set_default_value(0);
        asn_register_members(*this, a, b);
    }
};

// Pair's constructor registers a and b on the same object before this one adds c, so the layout of
// a Triple is built in two steps. A plain Pair must still end with two children.
struct Triple : Pair {
    asn_octetstring c;
    Triple() { asn_register_members(*this, c); }
};

// Registers one of its two members: one type, two layouts.
struct Either : asn_sequence {
    asn_integer x, y;
    // Both operands are lvalues of one type, so the conditional yields the member itself and not a
    // copy; the registered address lies inside this object.
    explicit Either(bool first) { asn_register_members(*this, first ? x : y); }
};

// Collects the children by index and also checks that the index just past the end and -1 both give
// null.
std::vector<const asn_object*> children(const asn_composite& c)
{
    std::vector<const asn_object*> out;
    for (int i = 0; i < c.get_child_count(); ++i)
        out.push_back(c[i]);
    EXPECT_EQ(c.get_child(c.get_child_count()), nullptr);
    EXPECT_EQ(c.get_child(-1), nullptr);
    return out;
}

typedef std::vector<const asn_object*> Children;

TEST(AsnChildTables, MembersThenDynamicChildrenKeepTheirOrder)
{
    // The second Pair gets nothing extra, to show that children added to p do not reach other
    // objects of the type.
    Pair p, q;
    asn_integer extra, more;
    asn_null front;
    p.register_child(&extra);
    p.register_child_before(&front);
    // Making room between two registrations must change neither the children nor their order.
    p.reserve_children(8);
    p.register_child(&more);
    EXPECT_EQ(children(p), (Children{&front, &p.a, &p.b, &extra, &more}));
    EXPECT_EQ(children(q), (Children{&q.a, &q.b}));   // the other object is untouched
    for (const asn_object* o : children(p))
        EXPECT_EQ(o->get_parent(), &p);
    p.a.set_value(1);
    extra.set_value(2);
    more.set_value(3);
    // The boolean is missing although it is a child, because it still has its default. The null
    // and three integers take 2 + 3 + 3 + 3 = 11 bytes, the 0B in the header.
    EXPECT_EQ(der(p), hexs("30 0B 05 00 02 01 01 02 01 02 02 01 03"));

    Triple t;
    EXPECT_EQ(children(t), (Children{&t.a, &t.b, &t.c}));
    Pair after;
    EXPECT_EQ(children(after), (Children{&after.a, &after.b}));

    // The third object returns to the first layout after the second has been seen, so a table
    // remembered from either one cannot serve both.
    Either one(true), other(false), again(true);
    EXPECT_EQ(children(one), (Children{&one.x}));
    EXPECT_EQ(children(other), (Children{&other.y}));
    EXPECT_EQ(children(again), (Children{&again.x}));

    // Children outside the object, at other places each time.
    for (int round = 0; round < 2; ++round) {
        asn_sequence s;
        // Sized once before registering, because a vector that grew later would move its elements
        // away from the registered addresses.
        std::vector<asn_integer> outside(round + 2);
        for (asn_integer& o : outside)
            s.register_child(&o);
        ASSERT_EQ(s.get_child_count(), round + 2);
        for (int i = 0; i < round + 2; ++i)
            EXPECT_EQ(s[i], &outside[i]);
    }
}

// Each member required, set, OPTIONAL, DEFAULT or OPTIONAL and set, with
// an empty record permitted or not.
struct Mix : asn_sequence {
    asn_integer m[3];
    // Sets the members up but registers none, leaving that to the test, which does it in two ways.
    // The kinds run from 0 to 4 in the order given above.
    Mix(const int kinds[3], bool empty_permitted)
    {
        set_empty_permitted(empty_permitted);
        for (int i = 0; i < 3; ++i) {
            if (kinds[i] == 1 || kinds[i] == 4)
                m[i].set_value(i);
            if (kinds[i] == 2 || kinds[i] == 4)
                m[i].set_optional(1);
            if (kinds[i] == 3)
                m[i].set_default_value(7);
        }
    }
};

TEST(AsnChildTables, RegisteringTogetherEndsAsOneByOne)
{
    // The three base-5 digits of code pick the kinds, and the upper half repeats them with an
    // empty record permitted. Code 38 gives 3, 2 and 1: DEFAULT, OPTIONAL and set.
    for (int code = 0; code < 2 * 125; ++code) {
        const int kinds[3] = {code % 5, code / 5 % 5, code / 25 % 5};
        const bool empty_permitted = code >= 125;
        Mix together(kinds, empty_permitted), alone(kinds, empty_permitted);
        asn_register_members(together, together.m[0], together.m[1], together.m[2]);
        for (asn_integer& member : alone.m)
            alone.register_child(&member);
        EXPECT_EQ(together.is_present(), alone.is_present()) << code;
        EXPECT_EQ(together.is_valid(), alone.is_valid()) << code;
        EXPECT_EQ(together.get_child_count(), 3);
        // der gives an error text when a record cannot be written, so invalid combinations are
        // compared as well.
        EXPECT_EQ(der(together), der(alone)) << code;
    }
}

TEST(AsnChildTables, RecordsMadeOnSeveralThreadsFindTheirOwnMembers)
{
    // Local to this test, so the type's first objects are made inside the threads, which may then
    // meet while its shared table is being set up.
    struct Fresh : asn_sequence {
        asn_integer a, b, c;
        Fresh() { asn_register_members(*this, a, b, c); }
    };
    std::vector<std::thread> threads;
    // One slot for each thread, so the counting needs no lock; the slots are read only after the
    // joins.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 200; ++i) {
                Fresh f;
                if (f[0] != &f.a || f[1] != &f.b || f[2] != &f.c || f.get_child_count() != 3)
                    ++wrong[t];
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

const Bytes kTime = hex("17 0D 32 36 30 31 30 31 30 30 30 30 30 30 5A");
const Bytes kGeneralTime = hex("18 0F 32 30 35 31 30 31 30 31 30 30 30 30 30 30 5A");
const Bytes kReason = hex("30 0C 30 0A 06 03 55 1D 15 04 03 0A 01 01");

// Builds one list element. The serial takes a single content byte, so it must stay below 128 to be
// positive, and an empty extensions argument leaves that field out.
Bytes entry(int serial, const Bytes& time, const Bytes& extensions)
{
    return tlv(0x30, cat({tlv(0x02, Bytes{static_cast<unsigned char>(serial)}), time, extensions}));
}

// Joins the state flags to the displayed value, so that two objects that print alike but differ in
// state compare as different.
std::string state_of(const asn_object& o)
{
    buffer_t out;
    o.display_state_flags(out, 0);
    o.display(out);
    return text(out);
}

// Every list read again ends as a list that read only that input.
TEST(AsnChildTables, ListReadAgainHoldsOnlyTheNewElements)
{
    // The order matters: 3, 2, 4, 0 and 1 elements make the list shrink, grow, empty and start
    // again. The same positions also lose and regain extensions and change their kind of time,
    // which would expose anything left by the previous read.
    const Bytes inputs[] = {
        tlv(0x30, cat({entry(1, kTime, kReason), entry(2, kGeneralTime, kReason), entry(3, kTime, kReason)})),
        tlv(0x30, cat({entry(4, kGeneralTime, {}), entry(5, kTime, {})})),   // shorter, no extensions
        tlv(0x30, cat({entry(6, kTime, {}), entry(7, kTime, kReason), entry(8, kTime, {}),
                       entry(9, kGeneralTime, kReason)})),   // longer
        tlv(0x30, {}),
        tlv(0x30, cat({entry(10, kTime, kReason)})),
    };
    RevokedCertificates list;
    for (const Bytes& in : inputs) {
        ASSERT_EQ(read_all(list, in), 0) << to_hex(in);
        // A list with no history gives the expected state for the same input.
        RevokedCertificates fresh;
        ASSERT_EQ(read_all(fresh, in), 0);
        ASSERT_EQ(list.get_child_count(), fresh.get_child_count());
        for (int i = 0; i < list.get_child_count(); ++i) {
            EXPECT_EQ(list[i]->get_parent(), &list);
            EXPECT_EQ(list[i]->crlEntryExtensions->get_child_count(),
                      fresh[i]->crlEntryExtensions->get_child_count());
        }
        EXPECT_EQ(state_of(list), state_of(fresh)) << to_hex(in);
        EXPECT_EQ(der(list), to_hex(in));
    }
}

// The elements read before the failing one stay, as with a new list.
TEST(AsnChildTables, ListFailingMidwayKeepsTheElementsBefore)
{
    const Bytes first = tlv(0x30, cat({entry(1, kTime, kReason), entry(2, kTime, kReason), entry(3, kTime, {})}));
    // The second element has an integer where its time belongs, so the read fails after one good
    // element.
    const Bytes broken = tlv(0x30, cat({entry(4, kTime, {}), entry(5, hex("02 01 00"), {}), entry(6, kTime, {})}));
    RevokedCertificates reused, fresh;
    ASSERT_EQ(read_all(reused, first), 0);
    const int rc = read_all(reused, broken);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(read_all(fresh, broken), rc);
    EXPECT_FALSE(reused.is_present());
    // Just entry 4 remains: the failing element is not kept, and entries 2 and 3 of the first read
    // do not linger behind it.
    ASSERT_EQ(reused.get_child_count(), 1);
    ASSERT_EQ(fresh.get_child_count(), 1);
    EXPECT_EQ(state_of(reused), state_of(fresh));
    // And the list reads a good input afterwards.
    ASSERT_EQ(read_all(reused, first), 0);
    EXPECT_EQ(der(reused), to_hex(first));
}

}  // namespace
