// Policy identifiers at 64-bit arcs, policy sets with the any-policy flag
// and the mapping of policies into a set.
#include "trvcertpolicy.h"
#include "valtest.h"

using namespace valtest;

namespace {

// Turns the hex of a complete DER object identifier, tag and length included, into a policy. A
// failed decode is reported with the hex but doesn't stop the test, so the first failure printed
// is the one to look at.
TRVCertPolicy policy(const std::string& der)
{
    asn_oid oid;
    EXPECT_EQ(decode(oid, hex(der)), 0) << der;
    return TRVCertPolicy(oid);
}

TRVPolicySet setOf(std::initializer_list<uint64_t> lastArcs)
{
    TRVPolicySet set(0);
    for (uint64_t arc : lastArcs)
        set.insert(TRVCertPolicy(std::vector<uint64_t>{1, 2, arc}));
    return set;
}

TEST(CertPolicy, ArcsAboveThirtyTwoBitsStayApart)
{
    // 1.2.4294967297 (openssl asn1parse: OBJECT :1.2.4294967297) and 1.2.1.
    const TRVCertPolicy wide = policy("06062a9080808001");
    const TRVCertPolicy narrow = policy("06032a0101");
    // The last arc is 90 80 80 80 01 in base 128: 16 * 2^28 + 1 = 4294967297. Cut to 32 bits it
    // would be 1, and the policy would equal 1.2.1.
    EXPECT_EQ(wide.arcs(), (std::vector<uint64_t>{1, 2, 4294967297ull}));
    EXPECT_FALSE(wide == policy("06022a01"));
    EXPECT_TRUE(policy("06022a01") < narrow);   // a prefix comes first
    EXPECT_FALSE(narrow < policy("06022a01"));
}

TEST(CertPolicy, SetsIntersectWithTheAnyPolicyFlag)
{
    TRVPolicySet any(1);
    EXPECT_TRUE(any.any());
    EXPECT_FALSE(any.empty());
    EXPECT_TRUE(TRVPolicySet(0).empty());

    TRVPolicySet a = setOf({1, 2});
    // The return value tells whether something is left: {1, 2} and {2, 3} leave {2}, so 1.
    EXPECT_EQ(a.intersect(setOf({2, 3})), 1);
    EXPECT_EQ(a.members(), setOf({2}).members());
    EXPECT_EQ(a.intersect(any), 1);   // any narrows nothing
    EXPECT_EQ(a.intersect(setOf({3})), 0);
    EXPECT_TRUE(a.empty());

    TRVPolicySet b(1);
    EXPECT_EQ(b.intersect(setOf({4})), 1);   // any becomes the other set
    EXPECT_FALSE(b.any());
    EXPECT_EQ(b.members(), setOf({4}).members());

    EXPECT_TRUE(TRVPolicySet::intersects(any, setOf({1})));
    EXPECT_FALSE(TRVPolicySet::intersects(any, TRVPolicySet(0)));
    EXPECT_FALSE(TRVPolicySet::intersects(setOf({1}), setOf({2})));
    EXPECT_TRUE(TRVPolicySet::intersects(setOf({1, 2}), setOf({2})));
}

TEST(CertPolicy, UnionMapAddsWhatMembersMapTo)
{
    TRVPolicyMap map;
    map[TRVCertPolicy(std::vector<uint64_t>{1, 2, 1})] = setOf({5, 6});
    map[TRVCertPolicy(std::vector<uint64_t>{1, 2, 9})] = setOf({7});
    TRVPolicySet set = setOf({1});
    // 1.2.1 is a member, so 5 and 6 join it and 1 stays. 1.2.9 is not, so its 7 is left out.
    unionMap(set, map);
    EXPECT_EQ(set.members(), setOf({1, 5, 6}).members());
    TRVPolicySet any(1);
    unionMap(any, map);
    EXPECT_TRUE(any.any());
    EXPECT_TRUE(any.members().empty());
}

}  // namespace
