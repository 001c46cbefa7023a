// The file store end to end: connectDB loads the plug-in, the manager keeps
// openssl-made certificates, requests and CRLs, finds them by every index
// and keeps them across a reopen in another process.
#include "dbcase.h"

#include "asn_strings.h"
#include "subjectpublickeyinfo.h"
#include "tbscertlist.h"

#include <cstdlib>
#include <unistd.h>

using namespace dbcase;

namespace {

class DBManager : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
    std::string base() const { return dir_.file("store"); }
    std::unique_ptr<TRVDBManager> create() { return connect(base(), CREATE, UPDATE); }

    trvtest::ScratchDir dir_;
};

// Every unique index finds its record, every multi-valued one all of its
// records in insertion order; the counts agree.
TEST_F(DBManager, KeysFoundByEveryIndex)
{
    auto db = create();
    const char* names[] = {"ca", "leaf1", "leaf2", "leaf3"};
    std::vector<std::unique_ptr<TRVASNKeyRecord> > records;
    for (const char* name : names) {
        records.push_back(key(name));
        db->insertKey(*records.back());
        EXPECT_EQ(idOf(records.back()->recordID), records.size());
    }
    for (size_t i = 0; i < records.size(); ++i) {
        const TRVASNKeyRecord& record = *records[i];
        const x509_certificate& certificate = record.getCertificate();
        const auto issuerAndSerial = issuerAndSerialOf(record);
        const asn_integer id = idKey(static_cast<uint32_t>(i + 1));
        const std::pair<TRVDBManager::KeyUniqueIndex, const asn_object*> lookups[] = {
            {TRVDBManager::KEY_RECORD_ID, &id},
            {TRVDBManager::KEY_LABEL, &record.label},
            {TRVDBManager::KEY_SIGNATURE, &certificate.signature},
            {TRVDBManager::KEY_UNSIGNED_CERTIFICATE, &certificate.tbsCertificate},
            {TRVDBManager::KEY_ISSUER_AND_SERIAL_NUMBER, issuerAndSerial.get()}};
        for (const auto& lookup : lookups) {
            std::unique_ptr<TRVASNKeyRecord> found(db->getKeyByIndex(lookup.first, *lookup.second));
            ASSERT_TRUE(found) << names[i] << " index " << int(lookup.first);
            EXPECT_EQ(TRVASNUtility::getDEREncoding(*found), TRVASNUtility::getDEREncoding(record));
            EXPECT_EQ(db->getKeyCountByIndex(lookup.first, *lookup.second), 1u);
        }
    }
    const TBSCertificate& twin = records[1]->getCertificate().tbsCertificate;
    std::unique_ptr<TRVASNKeyRecordContainer> twins(db->getKeyByIndex(TRVDBManager::KEY_SUBJECT_NAME, twin.subject));
    ASSERT_EQ(twins->size(), 2u);
    EXPECT_EQ(idOf((*twins)[0]->recordID), 2u);
    EXPECT_EQ(idOf((*twins)[1]->recordID), 3u);
    EXPECT_EQ(db->getKeyCountByIndex(TRVDBManager::KEY_SUBJECT_NAME, twin.subject), 2u);
    EXPECT_EQ(db->getKeyCountByIndex(TRVDBManager::KEY_SUBJECT_PUBLIC_KEY_INFO, twin.subjectPublicKeyInfo), 1u);
    // The CA's subject is every leaf's issuer, not their subject.
    EXPECT_EQ(db->getKeyCountByIndex(TRVDBManager::KEY_SUBJECT_NAME, twin.issuer), 1u);
    std::unique_ptr<TRVASNKeyRecord> none(db->getKeyByIndex(TRVDBManager::KEY_LABEL, key("big")->label));
    EXPECT_FALSE(none);
}

// A label of any length, as a PrintableString.
void longLabel(asn_object& label, size_t length)
{
    std::string der = "\x13\x82";
    der += static_cast<char>(length >> 8);
    der += static_cast<char>(length & 0xff);
    der += std::string(length, 'x');
    TRVASNUtility::setDEREncoding(r_buffer_t(reinterpret_cast<const unsigned char*>(der.data()), der.size()), label);
}

// The stored bytes a label finds are the found record's encoding, whether
// the record and its keys lie in the slot's first bytes, the record alone
// does (a long label's key after it does not), or neither does.
TEST_F(DBManager, StoredBytesAreTheFoundRecords)
{
    auto db = create();
    std::vector<std::unique_ptr<TRVASNKeyRecord> > records;
    for (size_t length : {size_t(300), size_t(700), size_t(1500)}) {
        records.push_back(key("leaf" + std::to_string(records.size() + 1)));
        longLabel(records.back()->label, length);
        db->insertKey(*records.back());
    }
    records.push_back(key("big"));
    db->insertKey(*records.back());
    db.reset();
    db = connect(base(), OPEN, UPDATE);
    for (const auto& record : records) {
        const TRVBuffer expected = TRVASNUtility::getDEREncoding(*record);
        TRVBuffer byObject, byKey;
        ASSERT_TRUE(db->getKeyDERByIndex(TRVDBManager::KEY_LABEL, record->label, byObject));
        EXPECT_EQ(byObject, expected);
        const TRVBuffer key = TRVDBUtility::asnToLabelBuffer(record->label);
        ASSERT_TRUE(db->getKeyDERByIndexKey(TRVDBManager::KEY_LABEL, r_buffer_t(key.getValue(), key.getLength()), byKey));
        EXPECT_EQ(byKey, expected);
        // The bytes hold the wrapped private key a record may carry.
        EXPECT_EQ(byObject.get().security, ASN_SENSITIVE);
        EXPECT_EQ(byKey.get().security, ASN_SENSITIVE);
    }
    TRVBuffer none;
    ASSERT_TRUE(db->getKeyDERByIndex(TRVDBManager::KEY_LABEL, key("ca")->label, none));
    EXPECT_EQ(none.getLength(), 0u);
}

TEST_F(DBManager, DuplicateKeysRefusedInOrder)
{
    auto db = create();
    auto leaf = key("leaf1");
    db->insertKey(*leaf);
    auto again = key("leaf1");
    EXPECT_EQ(errorOf([&] { db->insertKey(*again); }), TRVDB_ERR_DUP_UNIQUE_KEY_LABEL);
    relabel(again->label, "other label");
    EXPECT_EQ(errorOf([&] { db->insertKey(*again); }), TRVDB_ERR_DUP_UNIQUE_KEY_SIGNATURE);
    auto other = key("leaf2");
    relabel(other->label, "leaf1");
    EXPECT_EQ(errorOf([&] { db->insertKey(*other); }), TRVDB_ERR_DUP_UNIQUE_KEY_LABEL);
    // None of the refused inserts reached the table.
    EXPECT_EQ(walkIDs(*db).size(), 1u);
    // An update may not take another record's certificate, and changes
    // nothing when refused.
    auto second = key("leaf2");
    db->insertKey(*second);
    auto taking = key("leaf2");
    relabel(taking->label, "leaf1");
    EXPECT_EQ(errorOf([&] { db->updateKeyByIndex(TRVDBManager::KEY_LABEL, *taking); }),
              TRVDB_ERR_DUP_UNIQUE_KEY_SIGNATURE);
    std::unique_ptr<TRVASNKeyRecord> kept(db->getKeyByIndex(TRVDBManager::KEY_LABEL, leaf->label));
    ASSERT_TRUE(kept);
    EXPECT_EQ(TRVASNUtility::getDEREncoding(kept->getCertificate()), TRVASNUtility::getDEREncoding(leaf->getCertificate()));
}

TEST_F(DBManager, RequestsAndCRLs)
{
    auto db = create();
    auto first = pair(1), second = pair(2);
    db->insertKeyPair(*first);
    db->insertKeyPair(*second);
    const SubjectPublicKeyInfo& spki = second->getKeyPair().certificationRequest.certificationRequestInfo.subjectPKInfo;
    std::unique_ptr<TRVASNKeyPairRecord> found(db->getKeyPairByIndex(TRVDBManager::KEY_PAIR_SUBJECT_PUBLIC_KEY_INFO, spki));
    ASSERT_TRUE(found);
    EXPECT_EQ(idOf(found->recordID), 2u);
    auto samePublicKey = pair(2);
    relabel(samePublicKey->label, "request 3");
    EXPECT_EQ(errorOf([&] { db->insertKeyPair(*samePublicKey); }), TRVDB_ERR_DUP_UNIQUE_KEY_SUBJECT_PUBLIC_KEY_INFO);
    EXPECT_EQ(messageOf([&] { db->getKeyPairCountByIndex(static_cast<TRVDBManager::KeyPairMultiIndex>(0), spki); }),
              "asnObj is invalid - wrong type");

    auto crl1 = crl(1), crl2 = crl(2);
    db->insertCRL(*crl1);
    db->insertCRL(*crl2);
    const asn_x500name& issuer = crl1->crl.tbsCertList.issuer;
    std::unique_ptr<TRVASNCRLRecordContainer> both(db->getCRLByIndex(TRVDBManager::CRL_ISSUER_NAME, issuer));
    ASSERT_EQ(both->size(), 2u);
    EXPECT_EQ(idOf((*both)[0]->recordID), 1u);
    std::unique_ptr<TRVASNCRLRecord> bySignature(db->getCRLByIndex(TRVDBManager::CRL_SIGNATURE, crl2->crl.signature));
    ASSERT_TRUE(bySignature);
    EXPECT_EQ(idOf(bySignature->recordID), 2u);
    auto again = crl(2);
    relabel(again->label, "crl 3");
    EXPECT_EQ(errorOf([&] { db->insertCRL(*again); }), TRVDB_ERR_DUP_UNIQUE_KEY_SIGNATURE);
    EXPECT_EQ(messageOf([&] { db->getCRLByIndex(TRVDBManager::CRL_ISSUER_NAME, crl1->label); }),
              "asnObj type does not match index type - asn_x500name");
    auto taking = crl(2);
    relabel(taking->label, "crl 1");
    EXPECT_EQ(errorOf([&] { db->updateCRLByIndex(TRVDBManager::CRL_LABEL, *taking); }),
              TRVDB_ERR_DUP_UNIQUE_KEY_SIGNATURE);
    EXPECT_EQ(db->deleteCRLByIndex(TRVDBManager::CRL_ISSUER_NAME, issuer), 2u);
    EXPECT_EQ(db->getCRLCountByIndex(TRVDBManager::CRL_ISSUER_NAME, issuer), 0u);
}

// The lookups a validation makes for every certificate, on a table that has
// never held a record and on one holding a single CRL: the issuer's CRLs,
// another name's (none), and a unique key present and absent.
TEST_F(DBManager, CRLLookupsOnEmptyAndOneRecordTables)
{
    auto db = create();
    auto list = crl(1);
    const asn_x500name& issuer = list->crl.tbsCertList.issuer;
    auto leaf = key("leaf1");
    const asn_x500name& other = leaf->getCertificate().tbsCertificate.subject;
    const auto expect = [&](unsigned issuerCount) {
        std::unique_ptr<TRVASNCRLRecordContainer> found(db->getCRLByIndex(TRVDBManager::CRL_ISSUER_NAME, issuer));
        ASSERT_EQ(found->size(), issuerCount);
        EXPECT_EQ(db->getCRLCountByIndex(TRVDBManager::CRL_ISSUER_NAME, issuer), issuerCount);
        std::unique_ptr<TRVASNCRLRecordContainer> none(db->getCRLByIndex(TRVDBManager::CRL_ISSUER_NAME, other));
        EXPECT_EQ(none->size(), 0u);
        std::unique_ptr<TRVASNCRLRecord> bySignature(db->getCRLByIndex(TRVDBManager::CRL_SIGNATURE, list->crl.signature));
        EXPECT_EQ(bySignature != nullptr, issuerCount == 1);
        EXPECT_EQ(db->getCRLCountByIndex(TRVDBManager::CRL_LABEL, list->label), issuerCount);
        // A key of the wrong type is refused whether or not the table is empty.
        EXPECT_EQ(messageOf([&] { db->getCRLByIndex(TRVDBManager::CRL_ISSUER_NAME, list->label); }),
                  "asnObj type does not match index type - asn_x500name");
    };
    expect(0);
    db->insertCRL(*list);
    expect(1);
}

// Update by label keeps the record ID; delete by subject takes both twins;
// the iterator skips deleted slots; a certificate too big for the slot
// grows it.
TEST_F(DBManager, UpdateDeleteIterateAndGrow)
{
    auto db = create();
    for (const char* name : {"ca", "leaf1", "leaf2", "leaf3"}) {
        auto record = key(name);
        db->insertKey(*record);
    }
    const auto slotLength = [&] {
        const std::string header = fixture::readText(base() + ".kdb").substr(16, 4);
        return (uint8_t(header[0]) << 24) | (uint8_t(header[1]) << 16) | (uint8_t(header[2]) << 8) | uint8_t(header[3]);
    };
    EXPECT_EQ(slotLength(), 5000u);
    // 5801 bytes of record: past the 4860 a 5000-byte slot holds.
    auto replacement = key("big");
    relabel(replacement->label, "leaf3");
    db->updateKeyByIndex(TRVDBManager::KEY_LABEL, *replacement);
    EXPECT_EQ(idOf(replacement->recordID), 4u);
    EXPECT_EQ(slotLength(), 6000u);
    std::unique_ptr<TRVASNKeyRecord> updated(db->getKeyByIndex(TRVDBManager::KEY_SIGNATURE,
                                                               replacement->getCertificate().signature));
    ASSERT_TRUE(updated);
    EXPECT_EQ(idOf(updated->recordID), 4u);
    EXPECT_EQ(db->getKeyCountByIndex(TRVDBManager::KEY_SIGNATURE, key("leaf3")->getCertificate().signature), 0u);
    auto unknown = key("leaf3");
    relabel(unknown->label, "nobody");
    EXPECT_EQ(messageOf([&] { db->updateKeyByIndex(TRVDBManager::KEY_LABEL, *unknown); }), "no matching record");

    const auto twin = key("leaf1");
    EXPECT_EQ(db->deleteKeyByIndex(TRVDBManager::KEY_SUBJECT_NAME, twin->getCertificate().tbsCertificate.subject), 2u);
    std::vector<uint32_t> ids = walkIDs(*db);
    EXPECT_EQ(ids, (std::vector<uint32_t> {1, 4}));
    // A new record continues after the highest ID used.
    auto again = key("leaf1");
    db->insertKey(*again);
    EXPECT_EQ(idOf(again->recordID), 5u);
}

// A database made here, read back by a process of its own.
TEST_F(DBManager, ReopenedInAFreshProcess)
{
    {
        auto db = create();
        for (const char* name : {"ca", "leaf1", "big"}) {
            auto record = key(name);
            db->insertKey(*record);
        }
        auto request = pair(1);
        db->insertKeyPair(*request);
        auto list = crl(1);
        db->insertCRL(*list);
        EXPECT_EQ(db->deleteKeyByIndex(TRVDBManager::KEY_RECORD_ID, idKey(2)), 1u);
        db->setDBLabel("reopened");
    }
    char self[4096] = {0};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    const std::string command = "TRV_DB_REOPEN='" + base() + "' '" + self +
                                "' --gtest_filter=DBManagerChild.Reopen >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// Run only by ReopenedInAFreshProcess.
TEST(DBManagerChild, Reopen)
{
    const char* base = std::getenv("TRV_DB_REOPEN");
    if (base == nullptr)
        GTEST_SKIP() << "run by ReopenedInAFreshProcess";
    auto db = connect(base, OPEN, READONLY);
    EXPECT_EQ(db->getDBLabel(), TRVString("reopened"));
    std::vector<uint32_t> ids = walkIDs(*db);
    EXPECT_EQ(ids, (std::vector<uint32_t> {1, 3}));
    std::unique_ptr<TRVASNKeyRecord> big(db->getKeyByIndex(TRVDBManager::KEY_LABEL, key("big")->label));
    ASSERT_TRUE(big);
    EXPECT_EQ(idOf(big->recordID), 3u);
    EXPECT_EQ(TRVASNUtility::getDEREncoding(big->getCertificate()),
              TRVASNUtility::getDEREncoding(key("big")->getCertificate()));
    EXPECT_EQ(db->getKeyPairCountByIndex(TRVDBManager::KEY_PAIR_LABEL, pair(1)->label), 1u);
    EXPECT_EQ(db->getCRLCountByIndex(TRVDBManager::CRL_LABEL, crl(1)->label), 1u);
}

}  // namespace
