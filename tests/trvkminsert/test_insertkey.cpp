// Single certificates, keys and requests into a key database, records
// deleted by label, and the interface records unpacked for insertion.
#include "insertfixture.h"

#include "certificationrequest.h"

namespace inserttest {
namespace {

using InsertKey = KeyDbTest;

// Stores certificates, keys and requests through the C interface and reads the records back from
// the tables to compare their bytes and flags. A certificate is accepted only if a trusted issuer
// is found in the table, so the tests store root, then inter, then a leaf; requests are kept apart
// from the keys and stored without that check. The later tests change the table through a second
// handle to show that issuers are looked up afresh, and store items taken from one database into
// another.
TEST_F(InsertKey, TrustedRootThenLeafWithItsKey)
{
    storeCAs();
    ASSERT_EQ(insert("leaf", "leaf.der", "leaf.epki", 0, 1), 0);
    std::unique_ptr<TRVASNKeyRecord> leaf = stored("leaf");
    ASSERT_TRUE(leaf);
    EXPECT_EQ(derOf(leaf->getCertificate()), data("leaf.der"));
    EXPECT_EQ(KMCMS_GetIsDefault(*leaf), 1);
    EXPECT_EQ(KMCMS_GetIsTrusted(*leaf), 0);
    ASSERT_NE(leaf->getEncryptedPrivateKeyInfo(), nullptr);
    EXPECT_EQ(unwrap(*leaf->getEncryptedPrivateKeyInfo(), kPassword), data("leaf.rsa"));
    EXPECT_EQ(KMCMS_GetIsTrusted(*stored("root")), 1);
    EXPECT_EQ(labels(), (std::vector<std::string> {"root", "inter", "leaf"}));
}

// What is refused stores nothing under the label.
struct Refusal {
    // Becomes part of the test's name, so it must be unique in the table and consist of letters,
    // digits or underscores.
    const char* name;
    // With false only the root is stored, which leaves the leaf without its direct issuer.
    bool withIntermediate;
    const char* label;
    const char* certificate;
    // An empty name inserts the certificate without a key.
    const char* epki;
    int expected;
};

// The three key cases have a complete issuer chain, so their error can only come from the key. A
// key that does not open with the database's password and one that belongs to another certificate
// give the same code; bytes that do not decode as a wrapped key give the ASN error.
const Refusal kRefusals[] = {
    {"IssuerAbsent", false, "leaf", "leaf.der", "leaf.epki", TRVKM_ERR_VALIDATION},
    {"RootOfAnotherDatabase", true, "stray", "stray.der", "", TRVKM_ERR_VALIDATION},
    {"KeyUnderAnotherPassword", true, "leaf", "leaf.der", "leaf-other.epki", TRVKM_ERR_DATABASE_KEY_INTEGRITY},
    {"KeyOfAnotherCertificate", true, "leaf", "leaf.der", "leaf2.epki", TRVKM_ERR_DATABASE_KEY_INTEGRITY},
    {"KeyBytesThatAreNoKey", true, "leaf", "leaf.der", "leaf.der", TRVKM_ERR_ASN},
};

class InsertKeyRefusal : public KeyDbTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(InsertKeyRefusal, StoresNothing)
{
    const Refusal& refusal = GetParam();
    ASSERT_EQ(insert("root", "root.der", "", 1), 0);
    if (refusal.withIntermediate) {
        ASSERT_EQ(insert("inter", "inter.der", "", 1), 0);
    }
    // Comparing the whole label list also catches a record stored under some other label, or an
    // issuer lost on the way.
    const std::vector<std::string> before = labels();
    EXPECT_EQ(insert(refusal.label, refusal.certificate, refusal.epki), refusal.expected);
    EXPECT_EQ(labels(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, InsertKeyRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST_F(InsertKey, TakenLabelOrStoredCertificateIs21)
{
    storeCAs();
    // Label and certificate must each be new: here the certificate is new but the label is taken,
    // below it is the other way round.
    EXPECT_EQ(insert("root", "leaf.der", "leaf.epki"), TRVKM_ERR_DATABASE_DUPLICATE_KEY);
    EXPECT_EQ(insert("root again", "root.der", "", 1), TRVKM_ERR_DATABASE_DUPLICATE_KEY);
    EXPECT_EQ(labels(), (std::vector<std::string> {"root", "inter"}));
}

TEST_F(InsertKey, CertificateAloneIsNeverDefault)
{
    ASSERT_EQ(insert("root", "root.der", "", 1, 1), 0);
    // Starts at a value the record cannot hold, so a flag value that was not read cannot pass for
    // the expected one.
    long flags = -1;
    ASSERT_EQ(stored("root")->flags.get_value(flags), 0);
    // Trust and default were both asked for; only the trust shows in the value, because there is
    // no private key to be the default.
    EXPECT_EQ(flags, 1);
}

TEST_F(InsertKey, SecondDefaultLeavesBothFlagged)
{
    storeCAs();
    ASSERT_EQ(insert("leaf", "leaf.der", "leaf.epki", 0, 1), 0);
    ASSERT_EQ(insert("leaf2", "leaf2.der", "leaf2.epki", 0, 1), 0);
    // An insert does not take the flag from the earlier default key. Code that looks for the
    // default key must therefore expect more than one.
    EXPECT_EQ(defaults(), (std::vector<std::string> {"leaf", "leaf2"}));
}

TEST_F(InsertKey, ArgumentsAndHandles)
{
    const Bytes cert = data("root.der");
    const Bytes key = data("leaf.epki");
    // After the label come certificate length and bytes, key length and bytes, then the trust and
    // default flags. Each call spoils one argument of an otherwise valid insert.
    EXPECT_EQ(TRVKM_InsertKey(0, "x", cert.size(), cert.data(), 0, nullptr, 1, 0), TRVKM_ERR_INVALID_DB_HANDLE);
    EXPECT_EQ(TRVKM_InsertKey(handle, nullptr, cert.size(), cert.data(), 0, nullptr, 1, 0),
              TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_InsertKey(handle, "x", 0, cert.data(), 0, nullptr, 1, 0), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_InsertKey(handle, "x", cert.size(), nullptr, 0, nullptr, 1, 0), TRVKM_ERR_NULL_PARAMETER);
    // A length without a pointer is an error; the reverse, tried next, is not.
    EXPECT_EQ(TRVKM_InsertKey(handle, "x", cert.size(), cert.data(), key.size(), nullptr, 1, 0),
              TRVKM_ERR_NULL_PARAMETER);
    // Length 0 means no key, whatever the pointer.
    EXPECT_EQ(TRVKM_InsertKey(handle, "x", cert.size(), cert.data(), 0, key.data(), 1, 0), 0);
    EXPECT_FALSE(KMCMS_IsEncryptedPrivateKeyInfoPresent(*stored("x")));
    const TRVKM_DB_HANDLE closed = create("closed.kdb", kPassword);
    ASSERT_EQ(TRVKM_CloseKeyDb(closed), 0);
    // The handle is not zero but no longer open, so it has to be looked up and not just compared
    // with 0.
    EXPECT_EQ(TRVKM_InsertKey(closed, "y", cert.size(), cert.data(), 0, nullptr, 1, 0),
              TRVKM_ERR_INVALID_DB_HANDLE);
    // Bytes that are not a certificate.
    EXPECT_EQ(TRVKM_InsertKey(handle, "z", key.size(), key.data(), 0, nullptr, 1, 0), TRVKM_ERR_ASN);
}

class RequestKey : public KeyDbTest {
protected:
    // ~0u stands for the real length of the key; any other value, 0 included, is passed on as it
    // is, with the key pointer still set.
    int insertRequest(const std::string& label, unsigned int epkiLength = ~0u)
    {
        const Bytes request = data("leaf.req");
        const Bytes key = data("leaf.epki");
        return TRVKM_InsertReqKey(handle, label.c_str(), request.size(), request.data(),
                                  epkiLength == ~0u ? key.size() : epkiLength, key.data());
    }
    // The caller owns the record; the pointer is empty when the label has no request.
    std::unique_ptr<TRVASNKeyPairRecord> storedRequest(const std::string& label)
    {
        return std::unique_ptr<TRVASNKeyPairRecord>(KMCMS_GetKeyPairByLabel(manager(), label.c_str()));
    }
};

TEST_F(RequestKey, StoredAsIsWithoutValidation)
{
    // No CA has been stored, which would make a certificate insert fail; a request has no issuer
    // to look for.
    ASSERT_EQ(insertRequest("pending"), 0);
    std::unique_ptr<TRVASNKeyPairRecord> record = storedRequest("pending");
    ASSERT_TRUE(record);
    EXPECT_EQ(derOf(record->getKeyPair().certificationRequest), data("leaf.req"));
    // The wrapped key is kept as it was handed in, not unwrapped and wrapped anew.
    EXPECT_EQ(derOf(record->getKeyPair().privateKeyInfo), data("leaf.epki"));
    EXPECT_EQ(insertRequest("pending"), TRVKM_ERR_DATABASE_DUPLICATE_KEY);
    // Here length 0 is refused, whereas TRVKM_InsertKey takes it as a certificate without a key.
    EXPECT_EQ(insertRequest("no key", 0), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_FALSE(storedRequest("no key"));
}

TEST_F(RequestKey, DeletedByLabel)
{
    ASSERT_EQ(insertRequest("pending"), 0);
    // Deleting a label that does not exist counts as success and leaves the other records alone.
    EXPECT_EQ(TRVKM_DeleteRequestKeyPair(handle, "nothing"), 0);
    EXPECT_TRUE(storedRequest("pending"));
    EXPECT_EQ(TRVKM_DeleteRequestKeyPair(handle, "pending"), 0);
    EXPECT_FALSE(storedRequest("pending"));
    EXPECT_EQ(TRVKM_DeleteRequestKeyPair(handle, nullptr), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_DeleteRequestKeyPair(0, "pending"), TRVKM_ERR_INVALID_DB_HANDLE);
}

TEST_F(InsertKey, DeleteByLabel)
{
    storeCAs();
    EXPECT_EQ(TRVKM_DeleteKey(handle, "nothing"), 0);
    EXPECT_EQ(labels(), (std::vector<std::string> {"root", "inter"}));
    // The root can go although inter, which it issued, stays: a delete does not look for dependent
    // certificates.
    EXPECT_EQ(TRVKM_DeleteKey(handle, "root"), 0);
    EXPECT_EQ(labels(), (std::vector<std::string> {"inter"}));
    EXPECT_EQ(TRVKM_DeleteKey(handle, nullptr), TRVKM_ERR_NULL_PARAMETER);
    EXPECT_EQ(TRVKM_DeleteKey(0, "inter"), TRVKM_ERR_INVALID_DB_HANDLE);
}

// The issuers an insert finds are those the table holds at that moment,
// whichever handle changed it: one stored under the subject since the last
// insert, one whose trust another handle took away or gave back, one
// deleted.  The handle has met both CAs in more than one insert before the
// other handle changes them, so that what it keeps of them is in use.
TEST_F(InsertKey, IssuersAreTheTablesOfTheMoment)
{
    ASSERT_EQ(insert("root", "root.der", "", 1), 0);
    // Fails with only the root present; the same call succeeds after inter is stored, so a failed
    // search must not be remembered.
    EXPECT_EQ(insert("leaf", "leaf.der", "leaf.epki"), TRVKM_ERR_VALIDATION);
    ASSERT_EQ(insert("inter", "inter.der", "", 1), 0);
    EXPECT_EQ(insert("leaf", "leaf.der", "leaf.epki"), 0);
    EXPECT_EQ(insert("leaf2", "leaf2.der", "leaf2.epki"), 0);
    // Deleting and inserting again makes the handle ask for the same issuers repeatedly before
    // another handle changes them.
    ASSERT_EQ(TRVKM_DeleteKey(handle, "leaf2"), 0);
    EXPECT_EQ(insert("leaf2", "leaf2.der", "leaf2.epki"), 0);
    ASSERT_EQ(TRVKM_DeleteKey(handle, "leaf2"), 0);
    const TRVKM_DB_HANDLE other = open("keys.kdb", kPassword);
    ASSERT_NE(other, 0u);
    // Only the trust changes, not the certificate, so a kept copy of inter would look unchanged
    // except for its flags.
    ASSERT_EQ(TRVKM_SetTrustStatus(other, "inter", 0), 0);
    EXPECT_EQ(insert("leaf2", "leaf2.der", "leaf2.epki"), TRVKM_ERR_VALIDATION);
    ASSERT_EQ(TRVKM_SetTrustStatus(other, "inter", 1), 0);
    EXPECT_EQ(insert("leaf2", "leaf2.der", "leaf2.epki"), 0);
    // leaf2 has to go before the last insert, otherwise it would already be in the table and its
    // refusal would not prove that the issuer is gone.
    ASSERT_EQ(TRVKM_DeleteKey(other, "leaf2"), 0);
    ASSERT_EQ(TRVKM_DeleteKey(other, "inter"), 0);
    EXPECT_EQ(insert("leaf2", "leaf2.der", "leaf2.epki"), TRVKM_ERR_VALIDATION);
    // The leaf remains after its issuer was deleted; validation happens at the insert and stored
    // records are not checked again.
    EXPECT_EQ(labels(), (std::vector<std::string> {"root", "leaf"}));
}

// A trusted issuer appended under a subject already kept counts from the
// next insert on, although only an append happened since the subject was
// last asked for (the two roots share name and key; only the second is
// trusted).
TEST_F(InsertKey, IssuerAppendedUnderAKeptSubjectCounts)
{
    // These certificates come from another fixture directory than those data reads, hence the
    // separate path.
    auto put = [&](const char* label, const char* file, TRVKM_BOOL trusted) {
        const Bytes der = fixture::readBytes(fixture::path(std::string("trvkmvalidate/") + file));
        return TRVKM_InsertKey(handle, label, der.size(), der.data(), 0, nullptr, trusted, 0);
    };
    ASSERT_EQ(put("root again", "root-again.der", 0), 0);
    // Makes the handle look up the root's subject while only the untrusted certificate stands
    // under it.
    EXPECT_EQ(put("inter", "inter.der", 1), TRVKM_ERR_VALIDATION);
    ASSERT_EQ(put("root", "root.der", 1), 0);
    // The same insert now has to find the second root, not stop at the untrusted one met before.
    EXPECT_EQ(put("inter", "inter.der", 1), 0);
}

// Items as the queries hand them out, stored again into another database.
class InsertItem : public KeyDbTest {
protected:
    void SetUp() override
    {
        KeyDbTest::SetUp();
        // TearDown still runs after a skip and then passes the null item to TRVKM_FreeKeyItem.
        if (IsSkipped())
            return;
        storeCAs();
        ASSERT_EQ(insert("leaf", "leaf.der", "leaf.epki", 0, 1), 0);
        // The record is a temporary that is gone after this statement, while the item is used
        // until TearDown; the item must not point into it.
        item = KMCMS_GetKeyItemFromKeyRec(*stored("leaf"), kPassword);
        ASSERT_NE(item, nullptr);
        // Both databases share one password, so the item's wrapped key also opens in the target.
        target = create("target.kdb", kPassword);
        storeCAs(target);
    }
    void TearDown() override
    {
        TRVKM_FreeKeyItem(item);
        KeyDbTest::TearDown();
    }

    TRVKM_KeyItem* item = nullptr;
    TRVKM_DB_HANDLE target = 0;
};

TEST_F(InsertItem, KeyItemStoredWithItsKey)
{
    ASSERT_EQ(TRVKM_InsertKeyItem(target, item), 0);
    std::unique_ptr<TRVASNKeyRecord> copy = stored("leaf", target);
    ASSERT_TRUE(copy);
    std::unique_ptr<TRVASNKeyRecord> original = stored("leaf");
    EXPECT_EQ(derOf(copy->getCertificate()), derOf(original->getCertificate()));
    // Equal bytes mean that the key was not wrapped again on the way, which would give a different
    // encoding.
    EXPECT_EQ(derOf(*copy->getEncryptedPrivateKeyInfo()), derOf(*original->getEncryptedPrivateKeyInfo()));
    EXPECT_EQ(derOf(copy->flags), derOf(original->flags));
}

TEST_F(InsertItem, RefusedItems)
{
    EXPECT_EQ(TRVKM_InsertKeyItem(target, nullptr), TRVKM_ERR_NULL_PARAMETER);
    TRVKM_EPKIItem* key = item->epkiItem;
    // Each part is taken out for one call and put back, so that the next call fails for its own
    // reason and TearDown frees the complete item.
    item->epkiItem = nullptr;
    EXPECT_EQ(TRVKM_InsertKeyItem(target, item), TRVKM_ERR_NULL_PARAMETER);
    item->epkiItem = key;
    // The certificate pointer is still set: the flag alone is enough to make it count as absent.
    // The next case has the flag but no pointer and gives the same code.
    item->isCertPresent = 0;
    EXPECT_EQ(TRVKM_InsertKeyItem(target, item), TRVKM_ERR_KEYREC_CERTIFICATE_NULL);
    item->isCertPresent = 1;
    TRVKM_CertItem* certificate = item->certItemList->certItem;
    item->certItemList->certItem = nullptr;
    EXPECT_EQ(TRVKM_InsertKeyItem(target, item), TRVKM_ERR_KEYREC_CERTIFICATE_NULL);
    item->certItemList->certItem = certificate;
    EXPECT_EQ(labels(target), (std::vector<std::string> {"root", "inter"}));
}

TEST_F(InsertItem, RequestItems)
{
    const Bytes request = data("leaf.req");
    const Bytes key = data("leaf.epki");
    ASSERT_EQ(TRVKM_InsertReqKey(handle, "pending", request.size(), request.data(), key.size(), key.data()), 0);
    std::unique_ptr<TRVASNKeyPairRecord> record(KMCMS_GetKeyPairByLabel(manager(), "pending"));
    ASSERT_TRUE(record);
    TRVKM_ReqKeyItem* requestItem = KMCMS_GetReqKeyItemFromKeyPairRec(*record, kPassword);
    ASSERT_NE(requestItem, nullptr);
    EXPECT_EQ(TRVKM_InsertReqKeyItem(target, requestItem), 0);
    TRVKM_EPKIItem* wrapped = requestItem->epkiItem;
    requestItem->epkiItem = nullptr;
    // "pending" is already in the target by now, so this code also shows that the null check comes
    // before the one for duplicates.
    EXPECT_EQ(TRVKM_InsertReqKeyItem(target, requestItem), TRVKM_ERR_NULL_PARAMETER);
    requestItem->epkiItem = wrapped;
    EXPECT_EQ(TRVKM_InsertReqKeyItem(target, nullptr), TRVKM_ERR_NULL_PARAMETER);
    // The parts taken out are back in place by now, so this call frees the whole item.
    TRVKM_FreeReqKeyItem(requestItem);
    std::unique_ptr<TRVASNKeyPairRecord> copy(KMCMS_GetKeyPairByLabel(manager(target), "pending"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(derOf(copy->getKeyPair().certificationRequest), request);
}

}  // namespace
}  // namespace inserttest
