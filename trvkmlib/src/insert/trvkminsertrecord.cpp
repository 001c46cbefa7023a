// One record into a key database: validated against the database first
// when asked, with its issuer chain or its companions stored before it.
// Nothing is caught here except the collisions of companions, which are
// passed over; the calling operation maps the rest.
#include "trvkminsert.h"

#include "trvkmguard.h"
#include "trvkmrequest.h"
#include "trvkmvalidate.h"

#include "trvasncertificatecontainer.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeyrecord.h"
#include "trvasnkeyrecordcontainer.h"
#include "trvdbmanager.h"

#include <memory>

namespace {

bool isDuplicate(const TRVException& failure)
{
    return KMCMS_MapErrorCode(failure.getError()) == TRVKM_ERR_DATABASE_DUPLICATE_KEY;
}

// Stores a copy of a companion or chain record unless its label is taken.
// One whose certificate is stored already under another label is passed
// over the same way, so the records behind it are still stored.
void insertUnlessPresent(TRVDBManager& manager, const TRVASNKeyRecord& record)
{
    std::unique_ptr<TRVASNKeyRecord> holder(manager.getKeyByIndex(TRVDBManager::KEY_LABEL, record.label));
    if (holder)
        return;
    TRVASNKeyRecord copy;
    KMCMS_CopyObject(record, copy);
    try {
        manager.insertKey(copy);
    } catch (const TRVException& failure) {
        if (!isDuplicate(failure))
            throw;
    }
}

}  // namespace

void KMCMS_InsertKeyRecord(TRVDBManager& manager, TRVASNKeyRecord& record, unsigned char validate,
                           KMCMSIssuerCache* issuers)
{
    // Without companions: no container is made for none.
    if (validate)
        KMCMS_ValidateCert(&manager, record.getCertificate(), nullptr, issuers);
    manager.insertKey(record);
}

void KMCMS_InsertTrustedCert(TRVDBManager& manager, const x509_certificate& certificate, const char* label)
{
    TRVASNLabelString labelString;
    KMCMS_ConvertToTRVASNLabelString(label, labelString);
    TRVASNKeyRecord record;
    KMCMS_BuildKeyRecord(certificate, labelString, record, 1, 0);
    KMCMS_InsertKeyRecord(manager, record, 1);
}

void KMCMS_InsertKeyRecord(TRVDBManager& manager, TRVASNKeyRecord& record,
                           const TRVASNKeyRecordContainer& companions, unsigned char validate)
{
    if (validate) {
        KMCMS_ValidateKeyRecord(manager, record, companions);
        std::unique_ptr<TRVASNKeyRecordContainer> chain(KMCMS_GetIssuerChain(manager, record, &companions));
        for (unsigned int i = 0; chain && i < chain->size(); ++i)
            if ((*chain)[i] != nullptr)
                insertUnlessPresent(manager, *(*chain)[i]);
    } else {
        for (unsigned int i = 0; i < companions.size(); ++i)
            if (companions[i] != nullptr)
                insertUnlessPresent(manager, *companions[i]);
    }
    manager.insertKey(record);
}

void KMCMS_ValidateKeyRecord(TRVDBManager& manager, const TRVASNKeyRecord& record,
                             const TRVASNKeyRecordContainer& companions, KMCMSIssuerCache* issuers)
{
    if (companions.size() == 0) {
        KMCMS_ValidateCert(&manager, record.getCertificate(), nullptr, issuers);
        return;
    }
    TRVASNCertificateContainer certificates(OWNERSHIP_OWNED);
    KMCMS_GetCertificateContainer(companions, certificates);
    KMCMS_ValidateCert(&manager, record.getCertificate(), &certificates, issuers);
}

void KMCMS_ValidateKeyPairRecord(TRVDBManager&, const TRVASNKeyPairRecord&) {}

void KMCMS_InsertKeyPairRecord(TRVDBManager& manager, TRVASNKeyPairRecord& record, unsigned char validate)
{
    if (validate)
        KMCMS_ValidateKeyPairRecord(manager, record);
    manager.insertKeyPair(record);
}
