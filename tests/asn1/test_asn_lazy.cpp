// Members held by asn_lazy: a CRL entry's extension list and a time's
// GeneralizedTime exist only once an element of theirs is read or a caller
// uses them, and a record reads and writes the same either way.
#include "asnbase.h"
#include "asn_test_util.h"
#include "derbuild.h"
#include "revokedcertificate.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace asntest;
using trvtest::cat;
using trvtest::tlv;

namespace {

const Bytes kTime = hex("17 0D 32 36 30 31 30 31 30 30 30 30 30 30 5A");
const Bytes kGeneralTime = hex("18 0F 32 30 35 31 30 31 30 31 30 30 30 30 30 30 5A");
const Bytes kReason = hex("30 0C 30 0A 06 03 55 1D 15 04 03 0A 01 01");

Bytes entry(const Bytes& time, const Bytes& extensions)
{
    return tlv(0x30, cat({hex("02 01 07"), time, extensions}));
}

TEST(AsnLazy, MembersAreMadeByTheirElementOrByFirstUse)
{
    const struct {
        Bytes in;
        bool extensions, general;
    } cases[] = {
        {entry(kTime, {}), false, false},
        {entry(kTime, kReason), true, false},
        {entry(kGeneralTime, {}), false, true},
        {entry(kGeneralTime, kReason), true, true},
    };
    for (const auto& c : cases) {
        RevokedCertificate e;
        ASSERT_EQ(read_all(e, c.in), 0) << to_hex(c.in);
        EXPECT_EQ(e.crlEntryExtensions.get_made() != nullptr, c.extensions) << to_hex(c.in);
        EXPECT_EQ(e.revocationDate.generalTime.get_made() != nullptr, c.general) << to_hex(c.in);
        EXPECT_EQ(der(e), to_hex(c.in));
        // Made afterwards, each is a fresh absent member of its record.
        EXPECT_EQ(e.crlEntryExtensions->is_present(), c.extensions);
        EXPECT_TRUE(e.crlEntryExtensions->is_optional());
        EXPECT_EQ(e.crlEntryExtensions->get_parent(), &e);
        EXPECT_EQ(e.revocationDate.generalTime->is_present(), c.general);
        EXPECT_EQ(e.revocationDate.generalTime->get_parent(), &e.revocationDate);
        EXPECT_EQ(e.get_child(2), &*e.crlEntryExtensions);
        EXPECT_EQ(der(e), to_hex(c.in));
    }
}

TEST(AsnLazy, AMemberMadeByARecordReadBeforeReadsAsAbsentAfter)
{
    RevokedCertificate e;
    ASSERT_EQ(read_all(e, entry(kGeneralTime, kReason)), 0);
    ASSERT_EQ(read_all(e, entry(kTime, {})), 0);
    EXPECT_FALSE(e.crlEntryExtensions->is_present());
    EXPECT_EQ(e.revocationDate.selected(), 0);
    EXPECT_EQ(der(e), to_hex(entry(kTime, {})));
}

// A value set in a member made on first use changes the record's encoding,
// also after the record was written.
TEST(AsnLazy, ChangesThroughAMemberMadeLateReachTheRecord)
{
    RevokedCertificate e;
    ASSERT_EQ(e.userCertificate.set_value(7), 0);
    struct tm t = {};
    t.tm_year = 126;
    t.tm_mday = 1;
    ASSERT_EQ(e.revocationDate.set_value(t), 0);
    EXPECT_EQ(der(e), to_hex(entry(kTime, {})));
    t.tm_year = 151;
    ASSERT_EQ(e.revocationDate.set_value(t), 0);
    EXPECT_EQ(der(e), to_hex(entry(kGeneralTime, {})));

    Time sensitive(ASN_SENSITIVE);
    EXPECT_EQ(sensitive.generalTime->get_security(), ASN_SENSITIVE);
}

// A record whose members cannot share its type's table (a child from
// elsewhere registered first) holds objects in its own block: its lazy
// member is made at once, and the record works the same.
struct AfterOutsider : asn_sequence {
    asn_integer a;
    asn_lazy<asn_integer> b{1};
    explicit AfterOutsider(asn_object& outsider)
    {
        register_child(&outsider);
        asn_register_members(*this, a, b);
    }
};

TEST(AsnLazy, ARecordWithoutASharedTableMakesItsMembersAtOnce)
{
    std::vector<asn_integer> outsiders(2);
    for (asn_integer& outsider : outsiders) {
        outsider.set_value(1);
        AfterOutsider r(outsider);
        ASSERT_EQ(r.get_child_count(), 3);
        if (&outsider != &outsiders[0]) {
            EXPECT_NE(r.b.get_made(), nullptr);
        }
        EXPECT_EQ(r[2], &*r.b);
        EXPECT_EQ(r.b->get_parent(), &r);
        r.a.set_value(2);
        EXPECT_EQ(der(r), hexs("30 06 02 01 01 02 01 02"));
        r.b->set_value(3);
        EXPECT_EQ(der(r), hexs("30 09 02 01 01 02 01 02 02 01 03"));
    }
}

TEST(AsnLazy, ThreadsAskingAConstRecordForOneMemberShareIt)
{
    for (int round = 0; round < 20; ++round) {
        RevokedCertificate e;
        ASSERT_EQ(read_all(e, entry(kTime, {})), 0);
        const RevokedCertificate& shared = e;
        std::vector<const asn_object*> seen(4, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&shared, &seen, t] {
                seen[t] = (t % 2) ? shared.get_child(2) : &*shared.crlEntryExtensions;
            });
        for (std::thread& t : threads)
            t.join();
        for (const asn_object* s : seen)
            EXPECT_EQ(s, shared.crlEntryExtensions.get_made());
    }
}

}  // namespace
