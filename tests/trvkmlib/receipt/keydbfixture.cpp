/*
 * Gives each receipt test its own new key database and turns the library's records into plain
 * values that can be compared. SetUp opens the database and keeps the handle that the record walks
 * and the direct insertion go through, so the other members work only after it has succeeded.
 * rows() and pendingRequests() read the tables afresh at each call, so a test can compare a
 * snapshot from before an operation with one from after it.
 */
#include "keydbfixture.h"

#include "asnbytes.h"
#include "fixturefile.h"
#include "pluginloads.h"
#include "trvasnkeyrecord.h"
#include "trvasnutility.h"
#include "trvdbmanager.h"
#include "trvkmcms.h"

#include <memory>

namespace receipt {

using trvtest::decode;
using trvtest::derOf;

Bytes data(const std::string& name)
{
    return fixture::readBytes(fixture::path("trvkmlib/receipt/" + name));
}

const Row* rowOf(const std::vector<Row>& rows, const std::string& label)
{
    // The result points into the caller's vector, which must therefore outlive it. Of several rows
    // with the label the first is found.
    for (const Row& row : rows)
        if (row.label == label)
            return &row;
    return nullptr;
}

void KeyDbTest::SetUp()
{
    if (!trvtest::fileStoreLoads()) {
        // The skip leaves only this function, so a derived SetUp must check IsSkipped() before it
        // goes on.
        GTEST_SKIP() << "needs the file store plug-in";
    }
    ASSERT_EQ(TRVKM_Init(), 0);
    ASSERT_FALSE(dir.path().empty());
    ASSERT_EQ(TRVKM_CreateNewKeyDb(dir.file("keys.kdb").c_str(), password(), 0, &handle), 0);
}

void KeyDbTest::TearDown()
{
    // Still zero after a skip, when there is nothing to close.
    if (handle != 0) {
        EXPECT_EQ(TRVKM_CloseKeyDb(handle), 0);
    }
}

TRVDBManager& KeyDbTest::manager()
{
    KMCMSDBEntryHold hold(handle);
    return *hold.manager();
}

std::vector<Row> KeyDbTest::rows()
{
    std::vector<Row> result;
    std::unique_ptr<TRVDBIterator> iterator(manager().getKeyIterator());
    for (;;) {
        std::unique_ptr<TRVASNKeyRecord> record(manager().getKeyNextRecord(*iterator));
        if (!record)
            break;
        Row row;
        long id = 0;
        record->recordID.get_value(id);
        row.recordID = static_cast<unsigned int>(id);
        row.label = TRVASNUtility::getAsString(record->label).c_str();
        row.trusted = KMCMS_GetIsTrusted(*record) != 0;
        row.isDefault = KMCMS_GetIsDefault(*record) != 0;
        row.certificate = derOf(record->getCertificate());
        if (record->getEncryptedPrivateKeyInfo() != nullptr)
            row.privateKey = derOf(*record->getEncryptedPrivateKeyInfo());
        record->flags.get_value(row.flags);
        result.push_back(row);
    }
    return result;
}

unsigned int KeyDbTest::pendingRequests()
{
    unsigned int count = 0;
    std::unique_ptr<TRVDBIterator> iterator(manager().getKeyPairIterator());
    // A temporary owns each record and frees it at once; the null after the last record ends the
    // loop.
    while (std::unique_ptr<TRVASNKeyPairRecord>(manager().getKeyPairNextRecord(*iterator)))
        ++count;
    return count;
}

void KeyDbTest::insertRecord(const Bytes& certificate, const Bytes& privateKey, const std::string& label,
                             long flags)
{
    TRVASNKeyRecord record;
    // The entry is a choice, so the alternative is selected before anything is decoded into it.
    if (privateKey.empty()) {
        ASSERT_EQ(record.entry.select(TRVASNKeyRecordEntry::CERTIFICATE), 0);
        decode(certificate, record.entry.certificate.value());
    } else {
        ASSERT_EQ(record.entry.select(TRVASNKeyRecordEntry::CERTIFICATE_WITH_PRIVATE_KEY), 0);
        decode(certificate, record.entry.certificateWithPrivateKey->value().certificate);
        decode(privateKey, record.entry.certificateWithPrivateKey->value().privateKeyInfo);
    }
    KMCMS_ConvertToTRVASNLabelString(label.c_str(), record.label);
    record.flags.set_value(flags);
    record.recordID.set_value(0L);
    manager().insertKey(record);
}

}  // namespace receipt
