// Key-record operations: the trusted and default flags, the default key
// and private-key scans, labels, membership and validity periods.
#include "kmtest.h"
#include "trvasncertificatecontainer.h"
#include "trvasnkeyrecordcontainer.h"
#include "trvkmguard.h"
#include "validity.h"
#include "x509_certificate.h"

using namespace kmtest;

namespace {

Bytes data(const std::string& name)
{
    return fixture::readBytes(fixture::path("trvkmlib/" + name));
}

// A record of the fixture certificate, with the fixture's wrapped key or
// without one.
std::unique_ptr<TRVASNKeyRecord> recordOf(const char* label, long flags, bool withKey)
{
    std::unique_ptr<TRVASNKeyRecord> record(new TRVASNKeyRecord);
    if (withKey) {
        // The alternative has to be selected before anything is decoded into it, since the two
        // decode calls write straight into its members.
        EXPECT_EQ(record->entry.select(TRVASNKeyRecordEntry::CERTIFICATE_WITH_PRIVATE_KEY), 0);
        decode(data("cert.der"), record->entry.certificateWithPrivateKey->value().certificate);
        decode(data("md2des.epki"), record->entry.certificateWithPrivateKey->value().privateKeyInfo);
    } else {
        EXPECT_EQ(record->entry.select(TRVASNKeyRecordEntry::CERTIFICATE), 0);
        decode(data("cert.der"), record->entry.certificate.value());
    }
    // Each record built here carries the ID 1, so the tests tell records apart by their labels.
    TRVDBUtility::recordIDToASN(1, record->recordID);
    KMCMS_ConvertToTRVASNLabelString(label, record->label);
    EXPECT_EQ(record->flags.set_value(flags), 0);
    return record;
}

long flagsOf(const TRVASNKeyRecord& record)
{
    // Starts at -1, which no test expects, so a read that leaves the value alone cannot pass for
    // real flags.
    long flags = -1;
    EXPECT_EQ(record.flags.get_value(flags), 0);
    return flags;
}

// A flags value, whether a key is present, and what the two getters must then answer. Bit 0 is
// trusted and bit 1 is default: flags 3 give 1 and 1 with a key, but 1 and 0 without one.
struct FlagCase {
    long flags;
    bool withKey;
    unsigned char trusted;
    unsigned char isDefault;
};

// The default bit counts only beside a private key; other bits stay.
const FlagCase kFlagCases[] = {
    {0, false, 0, 0}, {1, false, 1, 0}, {2, false, 0, 0}, {3, false, 1, 0}, {0x7C, false, 0, 0},
    {0, true, 0, 0},  {1, true, 1, 0},  {2, true, 0, 1},  {3, true, 1, 1},  {0x7E, true, 0, 1},
};

TEST(KeyRecordFlags, TrustedAndDefaultRules)
{
    for (const FlagCase& c : kFlagCases) {
        SCOPED_TRACE(::testing::Message() << "flags " << c.flags << (c.withKey ? " with key" : " no key"));
        auto record = recordOf("r", c.flags, c.withKey);
        EXPECT_EQ(KMCMS_IsEncryptedPrivateKeyInfoPresent(*record), c.withKey ? 1 : 0);
        EXPECT_EQ(KMCMS_GetIsTrusted(*record), c.trusted);
        EXPECT_EQ(KMCMS_GetIsDefault(*record), c.isDefault);
        // The 7 shows that the argument is a truth value and not a mask: flags 2 set with 7 must
        // become 3, not 7.
        for (unsigned char on : {0, 1, 7}) {
            EXPECT_EQ(KMCMS_SetIsTrusted(*record, on), 0);
            EXPECT_EQ(flagsOf(*record), on ? (c.flags | 1) : (c.flags & ~1L));
            // Puts the trusted bit back, so that the expected values for the default bit can again
            // be worked out from c.flags alone.
            EXPECT_EQ(KMCMS_SetIsTrusted(*record, c.trusted), 0);
            EXPECT_EQ(KMCMS_SetIsDefault(*record, on), 0);
            EXPECT_EQ(flagsOf(*record), on ? (c.flags | 2) : (c.flags & ~2L));
            // The setter stores the bit even without a private key, but the getter reports it only
            // beside one.
            EXPECT_EQ(KMCMS_GetIsDefault(*record), on && c.withKey ? 1 : 0);
            // Restored from the flag bit and not from c.isDefault. For flags 2 without a key
            // isDefault is 0, and setting that would clear a bit the record began with, so the
            // last check would fail.
            EXPECT_EQ(KMCMS_SetIsDefault(*record, (c.flags & 2) != 0), 0);
        }
        EXPECT_EQ(flagsOf(*record), c.flags);
    }
}

class KeyTableScans : public ::testing::Test {
protected:
    void insert(const char* label, long flags, bool withKey) { manager.insertKey(*recordOf(label, flags, withKey)); }
    std::string labelOf(const TRVASNKeyRecord* record)
    {
        // A null record becomes a text, so a failed search shows up as a readable mismatch. The
        // label's characters are copied into the result before the temporary string goes.
        return record != nullptr ? TRVASNUtility::getAsString(record->label).c_str() : "<none>";
    }

    // Shared with the manager, which lets a test change the records or set a hook behind the
    // manager's back. It must be declared before manager, which is initialized from it.
    std::shared_ptr<KeyTable> table = std::make_shared<KeyTable>();
    MemoryDBManager manager{table};
};

TEST_F(KeyTableScans, DefaultKeyAndLastPrivateKey)
{
    // Has the default bit but no key, and stands first, so a scan that looked at the bit alone
    // would stop here.
    insert("cert only, bit 1", 2, false);
    insert("A", 0, true);
    insert("default", 3, true);
    insert("B", 0, true);
    insert("after", 0, false);
    // The record found belongs to the caller, hence the unique_ptr here and at the later calls.
    std::unique_ptr<TRVASNKeyRecord> found(KMCMS_KeyDbGetDefaultKeyRec(manager));
    EXPECT_EQ(labelOf(found.get()), "default");
    // Despite the function's name, the last record with a key is expected: A, default and B have
    // one, and "after" has none.
    found.reset(KMCMS_GetFirstPrivateKeyRecord(manager));
    EXPECT_EQ(labelOf(found.get()), "B");

    KMCMS_KeyDbTurnOffDefault(manager);
    found.reset(KMCMS_KeyDbGetDefaultKeyRec(manager));
    EXPECT_EQ(found, nullptr);
    found.reset(KMCMS_GetKeyByLabel(manager, "cert only, bit 1"));
    ASSERT_NE(found, nullptr);
    // Without a key the record never counted as a default, so turning the defaults off leaves its
    // bit set.
    EXPECT_EQ(flagsOf(*found), 2);
    found.reset(KMCMS_GetKeyByLabel(manager, "default"));
    ASSERT_NE(found, nullptr);
    // Only the default bit goes: 3 becomes 1, and the record stays trusted.
    EXPECT_EQ(flagsOf(*found), 1);
    EXPECT_EQ(KMCMS_GetKeyByLabel(manager, "missing"), nullptr);
}

// A default record deleted (by a manager outside this one's transactions)
// between the scan for defaults and their update is no longer default:
// turning the defaults off goes on with the others.
TEST_F(KeyTableScans, DefaultRecordThatGoesMeanwhileIsNoLongerDefault)
{
    insert("first default", 3, true);
    insert("second default", 3, true);
    size_t calls = 0;
    // The hook runs before each record and once more at the end of the scan. With two records,
    // calls 1 and 2 come before them, and at call 3 both defaults have been found but not yet
    // updated. Later calls count on past 3 and erase nothing more.
    table->beforeEachRecord = [&] {
        // The scan's last call, past both records: the first one goes.
        if (++calls == 3)
            table->records.erase(table->records.begin());
    };
    EXPECT_EQ(KMCMS_Guarded([&] {
                  KMCMS_KeyDbTurnOffDefault(manager);
                  return 0;
              }),
              0);
    // The hook refers to the local variable calls, while the table outlives this body, so it is
    // removed as soon as it has done its work.
    table->beforeEachRecord = nullptr;
    EXPECT_EQ(KMCMS_GetKeyByLabel(manager, "first default"), nullptr);
    std::unique_ptr<TRVASNKeyRecord> found(KMCMS_GetKeyByLabel(manager, "second default"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(flagsOf(*found), 1);
}

TEST_F(KeyTableScans, EmptyTableAndNullLabels)
{
    EXPECT_EQ(KMCMS_KeyDbGetDefaultKeyRec(manager), nullptr);
    EXPECT_EQ(KMCMS_GetFirstPrivateKeyRecord(manager), nullptr);
    // A null label is an error and not a label that is missing. A quiet null result would make the
    // lambda give false, and the expected code would not appear.
    EXPECT_EQ(KMCMS_Guarded([&] { return KMCMS_GetKeyByLabel(manager, nullptr) != nullptr; }),
              TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(KMCMS_Guarded([&] { return KMCMS_GetKeyPairByLabel(manager, nullptr) != nullptr; }),
              TRVKM_ERR_NULL_PARAMETER);
}

TEST(KeyRecordHelpers, LabelsCopiesMembershipAndSizes)
{
    TRVASNLabelString label;
    KMCMS_ConvertToTRVASNLabelString("My key", label);
    EXPECT_EQ(label.selected(), TRVASNLabelString::VISIBLE);
    // 0x1A is the tag of VisibleString and 6 the number of characters in "My key".
    EXPECT_EQ(derOf(label), (Bytes{0x1A, 6, 'M', 'y', ' ', 'k', 'e', 'y'}));
    // The text is allocated for the caller and goes back through TRVKM_Free.
    char* text = KMCMS_GetStringFromTRVASNLabelString(label);
    EXPECT_STREQ(text, "My key");
    TRVKM_Free(text);

    auto a = recordOf("a", 1, true);
    auto b = recordOf("b", 0, false);
    TRVASNKeyRecordContainer records(OWNERSHIP_OWNED);
    // A second record with the same contents as a, not a itself, so membership must go by contents
    // and not by address. The container owns its elements, hence the release.
    records.push_back(recordOf("a", 1, true).release());
    EXPECT_EQ(KMCMS_IsMemberKeyRec(*a, records), 1);
    EXPECT_EQ(KMCMS_IsMemberKeyRec(*b, records), 0);
    TRVASNCertificateContainer certificates(OWNERSHIP_OWNED);
    KMCMS_GetCertificateContainer(records, certificates);
    ASSERT_EQ(certificates.size(), 1u);
    EXPECT_EQ(derOf(*certificates[0]), data("cert.der"));
    // b is no member of the records, yet its certificate is found, because both records were made
    // from the same cert.der.
    EXPECT_EQ(KMCMS_IsMemberCert(b->getCertificate(), certificates), 1);
    // The result is deleted here while the container deletes its own record, so the two have to be
    // separate objects.
    std::unique_ptr<TRVASNKeyRecord> found(KMCMS_GetKeyByCertificate(records, b->getCertificate()));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(derOf(*found), derOf(*a));
    EXPECT_EQ(KMCMS_GetKeySizeInBits(*a), 1024);

    buffer_t bytes;
    for (char c : std::string("text"))
        bytes.append(static_cast<unsigned char>(c));
    EXPECT_STREQ(KMCMS_GetAsString(bytes).c_str(), "text");
}

TEST(KeyRecordHelpers, ValidityBoundsAreIncluded)
{
    x509_certificate certificate;
    decode(data("cert.der"), certificate);
    const Validity& period = certificate.tbsCertificate.validity;
    EXPECT_EQ(KMCMS_Within(period), 1);  // made today, for ten years
    // A period lies within itself, which shows that both bounds are included.
    EXPECT_EQ(KMCMS_Within(period, period), 1);
    Validity now;
    ASSERT_EQ(now.notBefore.set_now(), 0);
    ASSERT_EQ(now.notAfter.set_now(), 0);
    EXPECT_EQ(KMCMS_Within(now), 1);
    // The first period must lie inside the second: this moment is inside the certificate's years,
    // and the reverse below is not.
    EXPECT_EQ(KMCMS_Within(now, period), 1);
    EXPECT_EQ(KMCMS_Within(period, now), 0);
    Validity past;
    decode(fixture::fromHex("301e170d3030303130313030303030305a170d3030303130323030303030305a"), past);
    EXPECT_EQ(KMCMS_Within(past), 0);
    // With two periods the clock plays no part, so a period that is long over still lies within
    // itself.
    EXPECT_EQ(KMCMS_Within(past, past), 1);
}

}  // namespace
