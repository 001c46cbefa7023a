// Records made many at a time: the children a record finds after its
// construction when call sites share their last table with other types,
// other layouts and other threads, and lists whose elements come and go.
#include "asnbase.h"
#include "asn_record.h"
#include "asn_test_util.h"
#include "asn_wexotime.h"
#include "derbuild.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace asntest;
using trvtest::cat;
using trvtest::tlv;

namespace {

// Three record types registering through the same call of two integers,
// each with its members at other places; and one registering one integer
// after its base registered another through the same one-member call.
struct Near : asn_sequence {
    asn_integer x, y;
    Near() { asn_register_members(*this, x, y); }
};
struct Far : asn_sequence {
    asn_integer pad, x, y;
    Far() { asn_register_members(*this, x, y); }
};
struct Swapped : asn_sequence {
    asn_integer y, x;
    Swapped() { asn_register_members(*this, x, y); }
};
struct One : asn_sequence {
    asn_integer a;
    One() { asn_register_members(*this, a); }
};
struct Two : One {
    asn_integer b;
    Two() { asn_register_members(*this, b); }
};

typedef std::vector<const asn_object*> Children;

Children children(const asn_composite& c)
{
    Children out;
    for (int i = 0; i < c.get_child_count(); ++i) {
        out.push_back(c[i]);
        EXPECT_EQ(c[i]->get_parent(), &c);
    }
    return out;
}

// Whether each of one round's records holds its own members, in order.
bool one_round_right()
{
    Near n;
    Far f;
    Swapped s;
    Two t;
    One o;
    WexoTime w;
    return children(n) == Children{&n.x, &n.y} && children(f) == Children{&f.x, &f.y} &&
           children(s) == Children{&s.x, &s.y} && children(t) == Children{&t.a, &t.b} &&
           children(o) == Children{&o.a} && children(w) == Children{&w.utcTime, &*w.generalTime};
}

TEST(RecordConstruction, TypesTakingTurnsAtOneCallSiteFindTheirOwnMembers)
{
    for (int round = 0; round < 3; ++round)
        EXPECT_TRUE(one_round_right()) << round;
    // The member values go where each layout puts them.
    Far f;
    Swapped s;
    f.x.set_value(1);
    f.y.set_value(2);
    s.x.set_value(1);
    s.y.set_value(2);
    EXPECT_EQ(der(f), hexs("30 06 02 01 01 02 01 02"));
    EXPECT_EQ(der(s), der(f));
}

TEST(RecordConstruction, RecordsOfSeveralTypesMadeOnSeveralThreadsAtOnce)
{
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 300; ++i)
                if (!one_round_right())
                    ++wrong[t];
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// A reserve, members in the table, children elsewhere, one put in front:
// every child is found in its place, before and after the own block grows.
TEST(RecordConstruction, ReservedAndGrownBlocksKeepEveryChild)
{
    Near n;
    n.reserve_children(3);
    std::vector<asn_null> outside(9);
    n.register_child(&outside[0]);
    Children expected{&n.x, &n.y, &outside[0]};
    EXPECT_EQ(children(n), expected);
    for (size_t i = 1; i < outside.size() - 1; ++i) {
        n.register_child(&outside[i]);
        expected.push_back(&outside[i]);
    }
    n.register_child_before(&outside.back());
    expected.insert(expected.begin(), &outside.back());
    EXPECT_EQ(children(n), expected);
    EXPECT_EQ(n.get_child(static_cast<int>(expected.size())), nullptr);
    n.x.set_value(5);
    n.y.set_value(6);
    EXPECT_EQ(der(n), hexs("30 18 05 00 02 01 05 02 01 06 05 00 05 00 05 00 05 00 05 00 05 00 05 00 05 00"));

    asn_sequence empty;
    EXPECT_EQ(empty.get_empty_permitted(), 1);
    empty.set_empty_permitted(0);
    EXPECT_EQ(empty.get_empty_permitted(), 0);
    EXPECT_FALSE(empty.is_present());
    empty.set_empty_permitted(1);
    EXPECT_EQ(empty.get_empty_permitted(), 1);
    EXPECT_TRUE(empty.is_present());
}

Bytes integers(int from, int count)
{
    Bytes contents;
    for (int i = from; i < from + count; ++i)
        contents.insert(contents.end(), {0x02, 0x01, static_cast<unsigned char>(0x10 + i % 0x60)});
    return tlv(0x30, contents);
}

// A list past 65,535 elements, emptied, read again shorter, elements
// deleted and added: it holds what a fresh list given the same steps holds.
TEST(RecordConstruction, ListsEmptiedReadAgainAndEditedMatchFreshOnes)
{
    asn_sequence_of<asn_integer> list;
    const Bytes big = integers(0, 70000);
    ASSERT_EQ(read_all(list, big), 0);
    ASSERT_EQ(list.get_child_count(), 70000);
    EXPECT_EQ(list[69999]->get_parent(), &list);
    EXPECT_EQ(der(list), to_hex(big));

    list.emptyi();
    EXPECT_EQ(list.get_child_count(), 0);
    EXPECT_EQ(der(list), "3000");

    const Bytes small = integers(3, 5);
    ASSERT_EQ(read_all(list, small), 0);
    asn_sequence_of<asn_integer> fresh;
    ASSERT_EQ(read_all(fresh, small), 0);
    for (asn_sequence_of<asn_integer>* l : {&list, &fresh}) {
        EXPECT_EQ(l->delete_element(5), ASN_INVALID_PARAMETER);
        ASSERT_EQ(l->delete_element(1), 0);
        ASSERT_EQ(l->delete_element(3), 0);
        l->add_element()->set_value(0x7F);
        l->add_element_before()->set_value(0x01);
    }
    EXPECT_EQ(der(list), der(fresh));
    EXPECT_EQ(der(list), hexs("30 0F 02 01 01 02 01 13 02 01 15 02 01 16 02 01 7F"));
    for (int i = 0; i < list.get_child_count(); ++i)
        EXPECT_EQ(list.get_element(i)->get_parent(), &list);

    ASSERT_EQ(read_all(list, big), 0);   // longer again
    EXPECT_EQ(der(list), to_hex(big));
}

// Lists passing between one element and several, by reading and editing:
// each step leaves what the same step leaves in a fresh list.
TEST(RecordConstruction, ListsBetweenOneElementAndSeveral)
{
    const Bytes one = integers(1, 1), three = integers(4, 3), other = integers(9, 1);
    asn_sequence_of<asn_integer> list;
    for (const Bytes* in : {&one, &three, &other, &one, &three}) {
        ASSERT_EQ(read_all(list, *in), 0);
        EXPECT_EQ(der(list), to_hex(*in));
        for (int i = 0; i < list.get_child_count(); ++i)
            EXPECT_EQ(list[i]->get_parent(), &list);
    }
    asn_sequence_of<asn_integer> fresh;
    ASSERT_EQ(read_all(fresh, other), 0);
    ASSERT_EQ(read_all(list, other), 0);
    for (asn_sequence_of<asn_integer>* l : {&list, &fresh}) {
        ASSERT_EQ(l->delete_element(0), 0);
        EXPECT_EQ(der(*l), "3000");
        l->add_element()->set_value(2);
        l->add_element_before()->set_value(1);
        ASSERT_EQ(l->delete_element(1), 0);
        l->add_element()->set_value(3);
    }
    EXPECT_EQ(der(list), hexs("30 06 02 01 01 02 01 03"));
    EXPECT_EQ(der(list), der(fresh));

    asn_set_of<asn_integer> set;
    set.add_element()->set_value(7);
    EXPECT_EQ(der(set), hexs("31 03 02 01 07"));
    ASSERT_EQ(read_all(set, hex("31 00")), 0);
    EXPECT_EQ(set.get_child_count(), 0);
}

}  // namespace
