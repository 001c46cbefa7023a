// Batches of records into an open key database: key records with their
// companions and the settling of the default key, request and CRL records,
// and keys with their CA certificates.
#include "trvkminsert.h"

#include "trvkmopendb.h"
#include "trvkmrequest.h"

#include "issuerandserialnumber.h"
#include "trvasncertificatecontainer.h"
#include "trvasncrlrecordcontainer.h"
#include "trvasnkeypairrecordcontainer.h"
#include "trvasnkeyrecordcontainer.h"
#include "trvasnutility.h"
#include "trvdbexception.h"
#include "trvdbmanager.h"
#include "x509_certificate.h"

#include <memory>

namespace {

template <class Record>
std::unique_ptr<Record> copyOf(const Record& record)
{
    std::unique_ptr<Record> copy(new Record);
    KMCMS_CopyObject(record, *copy);
    return copy;
}

// The container takes the element, or the element goes.
template <class Container, class Element>
void append(Container& container, std::unique_ptr<Element> element)
{
    if (container.push_back(element.get()))
        element.release();
}

bool sameCertificate(const TRVASNKeyRecord& a, const TRVASNKeyRecord& b)
{
    return TRVASNUtility::getDEREncoding(a.getCertificate()) == TRVASNUtility::getDEREncoding(b.getCertificate());
}

bool carriesDefault(const TRVASNKeyRecord& record)
{
    return KMCMS_GetIsDefault(record) != 0;
}

// The stored record of the first default key of the batch (batch order)
// that the batch itself stored: same label and certificate, with a private
// key.  A record of that label that the batch did not bring is not it.
std::unique_ptr<TRVASNKeyRecord> storedBatchDefault(TRVDBManager& manager, const TRVASNKeyRecordContainer& batch)
{
    for (unsigned int i = 0; i < batch.size(); ++i) {
        const TRVASNKeyRecord* record = batch[i];
        if (record == nullptr || !carriesDefault(*record))
            continue;
        std::unique_ptr<TRVASNKeyRecord> stored(manager.getKeyByIndex(TRVDBManager::KEY_LABEL, record->label));
        if (stored && KMCMS_IsEncryptedPrivateKeyInfoPresent(*stored) && sameCertificate(*stored, *record))
            return stored;
    }
    return nullptr;
}

// Leaves exactly one default key when the batch brought one and there are
// now several; the previous one is kept when no default of the batch was
// stored.
void settleDefault(TRVDBManager& manager, const TRVASNKeyRecordContainer& batch, const TRVASNKeyRecord* previous,
                   int incoming, unsigned char preferNewDefault)
{
    if (incoming == 0 || (incoming == 1 && previous == nullptr))
        return;
    KMCMS_KeyDbTurnOffDefault(manager);
    std::unique_ptr<TRVASNKeyRecord> chosen;
    if (previous == nullptr || preferNewDefault)
        chosen = storedBatchDefault(manager, batch);
    if (!chosen && previous != nullptr)
        chosen = copyOf(*previous);
    if (!chosen)
        return;
    KMCMS_SetIsDefault(*chosen, 1);
    manager.updateKeyByIndex(TRVDBManager::KEY_RECORD_ID, *chosen);
}

int insertKeyRecords(TRVDBManager& manager, const TRVASNKeyRecordContainer& batch, unsigned char validate,
                     unsigned char ignoreDuplicates, unsigned char preferNewDefault)
{
    std::unique_ptr<TRVASNKeyRecord> previous(KMCMS_KeyDbGetDefaultKeyRec(manager));
    // Companions in reverse batch order.
    TRVASNKeyRecordContainer companions(OWNERSHIP_OWNED);
    int incoming = 0;
    for (unsigned int i = batch.size(); i-- > 0;) {
        if (batch[i] == nullptr)
            continue;
        append(companions, copyOf(*batch[i]));
        if (carriesDefault(*batch[i]))
            ++incoming;
    }
    for (unsigned int i = batch.size(); i-- > 0;) {
        if (batch[i] == nullptr)
            continue;
        std::unique_ptr<TRVASNKeyRecord> record = copyOf(*batch[i]);
        try {
            KMCMS_InsertKeyRecord(manager, *record, companions, validate);
        } catch (const TRVException& failure) {
            KMCMS_DumpException(failure);
            if (!ignoreDuplicates || KMCMS_MapErrorCode(failure.getError()) != TRVKM_ERR_DATABASE_DUPLICATE_KEY)
                throw;
        }
    }
    settleDefault(manager, batch, previous.get(), incoming, preferNewDefault);
    return 0;
}

// The mapping of the request and CRL batches: exhausted memory 71, a
// thrown code as itself, anything else, toolkit exceptions included, 1.
template <class Body>
int plainGuarded(Body body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return TRVKM_ERR_MEMORY_ALLOCATE;
    } catch (const char*) {
        return TRVKM_ERR_MEMORY_ALLOCATE;
    } catch (int code) {
        return code;
    } catch (...) {
        return TRVKM_ERR_UNKNOWN;
    }
}

// Each record of the container, copied, in order.
template <class Container, class Insert>
int insertEach(const unsigned int handle, const Container& records, Insert insert)
{
    KMCMSDBEntryHold hold(handle);
    TRVDBManager* manager = hold.manager();
    if (manager == nullptr)
        return TRVKM_ERR_INVALID_DB_HANDLE;
    return plainGuarded([&] {
        for (unsigned int i = 0; i < records.size(); ++i)
            if (records[i] != nullptr)
                insert(*manager, *copyOf(*records[i]));
        return 0;
    });
}

// The key records of the first container, then one trusted record for
// each CA certificate, labelled by its subject.
void collectKeysAndCAs(TRVASNKeyRecordContainer& keys, TRVASNCertificateContainer& caCertificates,
                       TRVASNKeyRecordContainer& collected)
{
    for (unsigned int i = 0; i < keys.size() && keys[i] != nullptr; ++i)
        append(collected, copyOf(*keys[i]));
    for (unsigned int i = 0; i < caCertificates.size() && caCertificates[i] != nullptr; ++i) {
        const x509_certificate& certificate = *caCertificates[i];
        const TRVString subject =
            TRVASNUtility::getRFC2253String(certificate.tbsCertificate.subject, 0);
        TRVASNLabelString label;
        KMCMS_ConvertToTRVASNLabelString(subject.c_str(), label);
        std::unique_ptr<TRVASNKeyRecord> record(new TRVASNKeyRecord);
        KMCMS_BuildKeyRecord(certificate, label, *record, 1, 0);
        append(collected, std::move(record));
    }
}

int insertKeysWithRecord(TRVDBManager& manager, TRVASNKeyRecordContainer& keys,
                         TRVASNCertificateContainer& caCertificates)
{
    TRVASNKeyRecordContainer collected(OWNERSHIP_OWNED);
    collectKeysAndCAs(keys, caCertificates, collected);
    for (unsigned int i = 0; i < collected.size(); ++i)
        KMCMS_ValidateKeyRecord(manager, *collected[i], collected);
    for (unsigned int i = 0; i < keys.size() && keys[i] != nullptr; ++i) {
        const TBSCertificate& tbs = keys[i]->getCertificate().tbsCertificate;
        IssuerAndSerialNumber key;
        TRVASNUtility::getIssuerAndSerialNumber(tbs.issuer, tbs.serialNumber, key);
        std::unique_ptr<TRVASNKeyRecord> stored(
            manager.getKeyByIndex(TRVDBManager::KEY_ISSUER_AND_SERIAL_NUMBER, key));
        if (stored)
            throw TRVDBException(TRVKM_CMS_SOURCE, __LINE__, TRVDB_ERR_DUP_UNIQUE_KEY_ISSUER_AND_SERIAL_NUMBER, "");
    }
    for (unsigned int i = collected.size(); i-- > 0;) {
        try {
            KMCMS_InsertKeyRecord(manager, *collected[i], 0);
        } catch (const TRVException& failure) {
            KMCMS_DumpException(failure);
        }
    }
    return 0;
}

}  // namespace

int KMCMS_InsertKeyRecords(const unsigned int handle, const TRVASNKeyRecordContainer& records, unsigned char validate,
                           unsigned char ignoreDuplicates, unsigned char preferNewDefault)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_InsertKeyRecords()");
    return KMCMS_OnOpenDb(handle, true, [&](TRVDBManager& manager, const char*) {
        return records.size() == 0 ? 0
                                   : insertKeyRecords(manager, records, validate, ignoreDuplicates, preferNewDefault);
    });
}

int KMCMS_InsertKeyPairRecords(const unsigned int handle, const TRVASNKeyPairRecordContainer& records)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_InsertKeyPairRecords()");
    return insertEach(handle, records,
                      [](TRVDBManager& manager, TRVASNKeyPairRecord& record) { manager.insertKeyPair(record); });
}

int KMCMS_InsertCRLRecords(const unsigned int handle, const TRVASNCRLRecordContainer& records)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_InsertCRLRecords()");
    return insertEach(handle, records,
                      [](TRVDBManager& manager, TRVASNCRLRecord& record) { manager.insertCRL(record); });
}

int KMCMS_InsertKeysWithRecord(const unsigned int handle, TRVASNKeyRecordContainer& keys,
                               TRVASNCertificateContainer& caCertificates)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_InsertKeysWithRecord()");
    return KMCMS_OnOpenDb(handle, true, [&](TRVDBManager& manager, const char*) {
        return insertKeysWithRecord(manager, keys, caCertificates);
    });
}
