// Batches: key records with their companions and the default key, request
// and CRL records, keys with their CA certificates.
#include "insertfixture.h"

#include "certificatelist.h"
#include "certificationrequest.h"
#include "trvasncertificatecontainer.h"
#include "trvasncrlrecord.h"
#include "trvasncrlrecordcontainer.h"
#include "trvasnkeypairrecordcontainer.h"

namespace inserttest {
namespace {

// Runs batch inserts of key, request and CRL records against a fresh key database and checks the
// return code and what the tables then hold. Batch collects records with add(), puts earlier ones
// into the store with storeRecord() and inserts the collection with run(). RequestBatch and
// KeysWithCAs do the same for requests, CRLs, and keys that come with CA certificates. Table order
// is part of most expectations, so the order of the setup calls matters.
class Batch : public KeyDbTest {
protected:
    void add(const std::string& label, const std::string& certificate, const std::string& epki = "",
             unsigned char trusted = 0, unsigned char isDefault = 0)
    {
        // The container owns its records, so the unique_ptr must let go. A failed ASSERT here
        // leaves only add(), not the calling test.
        ASSERT_TRUE(batch.push_back(keyRecord(label, certificate, epki, trusted, isDefault).release()));
    }
    // By default there is no validation, duplicates are passed over and a new default replaces the
    // stored one.
    int run(unsigned char validate = 0, unsigned char ignoreDuplicates = 1, unsigned char preferNewDefault = 1)
    {
        return KMCMS_InsertKeyRecords(handle, batch, validate, ignoreDuplicates, preferNewDefault);
    }
    void storeRecord(const std::string& label, const std::string& certificate, const std::string& epki = "",
                     unsigned char trusted = 0, unsigned char isDefault = 0)
    {
        std::unique_ptr<TRVASNKeyRecord> record = keyRecord(label, certificate, epki, trusted, isDefault);
        // Inserts a single record without the batch function, to set up what the batch will meet.
        // Its result is not checked here.
        KMCMS_InsertKeyRecord(manager(), *record, 0);
    }

    TRVASNKeyRecordContainer batch{OWNERSHIP_OWNED};
};

TEST_F(Batch, WholeBatchStoredIssuersFirst)
{
    add("root", "root.der", "", 1);
    add("inter", "inter.der", "", 1);
    // Added last but expected first in the table, ahead of its companions.
    add("leaf", "leaf.der", "leaf.epki", 0, 1);
    EXPECT_EQ(run(), 0);
    // The companions go in reverse batch order.
    EXPECT_EQ(labels(), (std::vector<std::string> {"leaf", "inter", "root"}));
    EXPECT_EQ(defaults(), (std::vector<std::string> {"leaf"}));
    // The encrypted key must come back byte for byte.
    EXPECT_EQ(derOf(*stored("leaf")->getEncryptedPrivateKeyInfo()), data("leaf.epki"));
}

TEST_F(Batch, EmptyBatchAndUnknownHandle)
{
    EXPECT_EQ(run(), 0);
    add("root", "root.der", "", 1);
    // The batch is no longer empty here, so the invalid handle is the only reason to refuse it.
    EXPECT_EQ(KMCMS_InsertKeyRecords(0, batch, 0, 1, 1), TRVKM_ERR_INVALID_DB_HANDLE);
    EXPECT_TRUE(labels().empty());
}

// A companion whose certificate is stored under another label is passed
// over like a taken label: the companions behind it are still stored.
TEST_F(Batch, CompanionCollidingOnItsCertificate)
{
    storeRecord("old inter", "inter.der", "", 1);
    add("root", "root.der", "", 1);
    add("inter", "inter.der", "", 1);
    add("leaf", "leaf.der", "leaf.epki");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(labels(), (std::vector<std::string> {"old inter", "leaf", "root"}));
}

TEST_F(Batch, DuplicateWithoutIgnoringEndsTheBatch)
{
    storeRecord("root", "root.der", "", 1);
    add("root", "root.der", "", 1);
    // The second argument turns off ignoring duplicates. The same batch then runs again with it
    // on, so a failed run must leave the records usable.
    EXPECT_EQ(run(0, 0), TRVKM_ERR_DATABASE_DUPLICATE_KEY);
    EXPECT_EQ(run(0, 1), 0);
}

TEST_F(Batch, ValidatedWithTheBatchAsChainCandidates)
{
    // The root is in the store while the intermediate exists only in the batch, so the leaf's
    // chain needs both sources.
    storeRecord("root", "root.der", "", 1);
    add("inter", "inter.der", "", 1);
    add("leaf", "leaf.der", "leaf.epki");
    EXPECT_EQ(run(1), 0);
    // The leaf's chain brings the intermediate first.
    EXPECT_EQ(labels(), (std::vector<std::string> {"root", "inter", "leaf"}));
}

TEST_F(Batch, ValidationFailureEndsTheBatch)
{
    storeRecord("root", "root.der", "", 1);
    // First in the batch, hence reached last. Its failure does not take back the intermediate
    // stored before it.
    add("stray", "stray.der", "stray.epki");
    add("inter", "inter.der", "", 1);
    EXPECT_EQ(run(1), TRVKM_ERR_VALIDATION);
    // The walk runs from the last record: the intermediate came first.
    EXPECT_EQ(labels(), (std::vector<std::string> {"root", "inter"}));
}

TEST_F(Batch, TwoIncomingDefaultsKeepTheFirst)
{
    storeRecord("root", "root.der", "", 1);
    // Position in the batch decides: leaf2 comes before leaf and stays the default, although run()
    // prefers new defaults.
    add("leaf2", "leaf2.der", "leaf2.epki", 0, 1);
    add("leaf", "leaf.der", "leaf.epki", 0, 1);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(defaults(), (std::vector<std::string> {"leaf2"}));
}

struct DefaultCase {
    const char* name;
    unsigned char preferNewDefault;
    const char* expected;
};

// The same setup with only the preference flag changed: 1 moves the default to the incoming leaf,
// 0 leaves it with the stored leaf2.
const DefaultCase kDefaultCases[] = {
    {"NewWins", 1, "leaf"},
    {"PreviousWins", 0, "leaf2"},
};

class BatchDefault : public Batch, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(BatchDefault, OneDefaultRemains)
{
    storeRecord("leaf2", "leaf2.der", "leaf2.epki", 0, 1);
    add("leaf", "leaf.der", "leaf.epki", 0, 1);
    EXPECT_EQ(run(0, 1, GetParam().preferNewDefault), 0);
    // Comparing the whole list also catches two defaults at once, or none.
    EXPECT_EQ(defaults(), (std::vector<std::string> {GetParam().expected}));
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BatchDefault, ::testing::ValuesIn(kDefaultCases),
                         [](const ::testing::TestParamInfo<DefaultCase>& info) { return info.param.name; });

// The batch's default never lands on a record that merely has its label.
TEST_F(Batch, DefaultNotSetOnAnotherRecordOfTheLabel)
{
    // Takes the label "leaf" for a different certificate, so the incoming leaf collides on its
    // label alone.
    storeRecord("leaf", "leaf2.der", "leaf2.epki");
    storeRecord("previous", "stray.der", "stray.epki", 0, 1);
    add("leaf", "leaf.der", "leaf.epki", 0, 1);
    EXPECT_EQ(run(), 0);
    // The old default survives even though new ones are preferred, because the incoming record was
    // not stored.
    EXPECT_EQ(defaults(), (std::vector<std::string> {"previous"}));
    EXPECT_EQ(derOf(stored("leaf")->getCertificate()), data("leaf2.der"));
}

class RequestBatch : public KeyDbTest {
protected:
    // The request of one key ("leaf", "leaf2" or "stray") with its key.
    std::unique_ptr<TRVASNKeyPairRecord> request(const std::string& label, const std::string& key)
    {
        std::unique_ptr<TRVASNKeyPairRecord> record(new TRVASNKeyPairRecord);
        // The decoded objects are temporaries that live until this call ends, so the record must
        // be built within the one statement.
        KMCMS_BuildKeyPairRecord(*decoded<CertificationRequest>(data(key + ".req")),
                                 *decoded<EncryptedPrivateKeyInfo>(data(key + ".epki")), Label(label), *record);
        return record;
    }
    std::vector<std::string> requestLabels()
    {
        std::vector<std::string> found;
        std::unique_ptr<TRVDBIterator> iterator(manager().getKeyPairIterator());
        // Each record returned is owned by the loop and freed every round; null ends the walk.
        while (std::unique_ptr<TRVASNKeyPairRecord> record{manager().getKeyPairNextRecord(*iterator)})
            found.push_back(TRVASNUtility::getAsString(record->label).c_str());
        return found;
    }
};

TEST_F(RequestBatch, TakenLabelStopsTheBatchWith1)
{
    // Uses a key that no record of the batch has, which leaves the label as the only collision.
    std::unique_ptr<TRVASNKeyPairRecord> first = request("taken", "leaf2");
    manager().insertKeyPair(*first);
    TRVASNKeyPairRecordContainer records(OWNERSHIP_OWNED);
    ASSERT_TRUE(records.push_back(request("one", "leaf").release()));
    ASSERT_TRUE(records.push_back(request("taken", "stray").release()));
    ASSERT_TRUE(records.push_back(request("three", "stray").release()));
    EXPECT_EQ(KMCMS_InsertKeyPairRecords(handle, records), TRVKM_ERR_UNKNOWN);
    // The walk goes forward and stops: "one" was stored before the collision and stays, "three" is
    // never reached.
    EXPECT_EQ(requestLabels(), (std::vector<std::string> {"taken", "one"}));
    EXPECT_EQ(KMCMS_InsertKeyPairRecords(0, records), TRVKM_ERR_INVALID_DB_HANDLE);
}

TEST_F(RequestBatch, ThreeCRLs)
{
    TRVASNCRLRecordContainer records(OWNERSHIP_OWNED);
    int n = 0;
    for (const char* file : {"crl1.der", "crl2.der", "crl3.der"}) {
        std::unique_ptr<TRVASNCRLRecord> record(new TRVASNCRLRecord);
        // The counter gives the labels "crl 1" to "crl 3", so the three records do not collide
        // with each other.
        KMCMS_BuildCRLRecord(*decoded<CertificateList>(data(file)), Label("crl " + std::to_string(++n)), *record);
        ASSERT_TRUE(records.push_back(record.release()));
    }
    EXPECT_EQ(KMCMS_InsertCRLRecords(handle, records), 0);
    std::unique_ptr<TRVDBIterator> iterator(manager().getCRLIterator());
    std::vector<Bytes> crls;
    while (std::unique_ptr<TRVASNCRLRecord> record{manager().getCRLNextRecord(*iterator)})
        crls.push_back(derOf(record->crl));
    // Unlike the companions of a key batch, CRLs are stored in the order given.
    EXPECT_EQ(crls, (std::vector<Bytes> {data("crl1.der"), data("crl2.der"), data("crl3.der")}));
    // The same again collides on the first: a database failure gives 1.
    EXPECT_EQ(KMCMS_InsertCRLRecords(handle, records), TRVKM_ERR_UNKNOWN);
}

class KeysWithCAs : public KeyDbTest {
protected:
    // Both containers own their entries, so the tests release() each pointer into them.
    TRVASNKeyRecordContainer keys{OWNERSHIP_OWNED};
    TRVASNCertificateContainer cas{OWNERSHIP_OWNED};
};

TEST_F(KeysWithCAs, CAsStoredTrustedUnderTheirSubjects)
{
    ASSERT_EQ(insert("root", "root.der", "", 1), 0);
    ASSERT_TRUE(keys.push_back(keyRecord("leaf", "leaf.der", "leaf.epki").release()));
    ASSERT_TRUE(cas.push_back(decoded<x509_certificate>(data("inter.der")).release()));
    EXPECT_EQ(KMCMS_InsertKeysWithRecord(handle, keys, cas), 0);
    // The CA comes without a label of its own; this is its subject written as text, starting with
    // the CN. It stands before the leaf in the table.
    const std::string interLabel = "CN=Insert Intermediate,O=Insert Tests,C=US";
    EXPECT_EQ(labels(), (std::vector<std::string> {"root", interLabel, "leaf"}));
    EXPECT_EQ(KMCMS_GetIsTrusted(*stored(interLabel)), 1);
}

TEST_F(KeysWithCAs, StoredKeyIs21AndNothingStored)
{
    // With the whole chain stored, the duplicate is the only thing that can stop the insert.
    storeCAs();
    ASSERT_EQ(insert("leaf", "leaf.der", "leaf.epki"), 0);
    ASSERT_TRUE(keys.push_back(keyRecord("leaf2", "leaf2.der", "leaf2.epki").release()));
    // A new label on a stored certificate, so the label is not what collides. leaf2, ahead of it
    // and new, must be missing from the table as well.
    ASSERT_TRUE(keys.push_back(keyRecord("leaf again", "leaf.der", "leaf.epki").release()));
    EXPECT_EQ(KMCMS_InsertKeysWithRecord(handle, keys, cas), TRVKM_ERR_DATABASE_DUPLICATE_KEY);
    EXPECT_EQ(labels(), (std::vector<std::string> {"root", "inter", "leaf"}));
}

}  // namespace
}  // namespace inserttest
