// The builders of key, request and CRL records from their parts.  Every
// part is copied through its DER, so nothing of the caller's objects is
// shared with the record.
#include "trvkmguard.h"
#include "trvkmrequest.h"

#include "certificatelist.h"
#include "trvasncrlrecord.h"
#include "trvasnkeypairrecord.h"
#include "trvasnkeyrecord.h"
#include "trvasnutility.h"

namespace {

// What every record gets last: ID 0, no user fields.
template <class Record>
void finish(Record& record)
{
    KMCMS_CheckASN(record.recordID.set_value(0L), __LINE__);
    // A record made here has none yet: nothing to drop.
    if (record.userFields.is_present())
        record.userFields.invalidate_value(ASN_INVALIDATE_CHILDREN);
}

void setFlags(TRVASNKeyRecord& record, unsigned char trusted, unsigned char isDefault)
{
    const long flags = (trusted != 0 ? TRVASNKeyRecordFlags::TRUSTED : 0) |
                       (isDefault != 0 ? TRVASNKeyRecordFlags::DEFAULT_KEY : 0);
    KMCMS_CheckASN(record.flags.set_value(flags), __LINE__);
}

// The slot is about to be filled: a copy or a read sets it whole.
x509_certificate& certificateSlot(TRVASNKeyRecord& record, bool withPrivateKey)
{
    if (!withPrivateKey) {
        KMCMS_CheckASN(record.entry.select_for_read(TRVASNKeyRecordEntry::CERTIFICATE), __LINE__);
        return record.entry.certificate.value();
    }
    KMCMS_CheckASN(record.entry.select_for_read(TRVASNKeyRecordEntry::CERTIFICATE_WITH_PRIVATE_KEY), __LINE__);
    return record.entry.certificateWithPrivateKey->value().certificate;
}

}  // namespace

void KMCMS_BuildKeyPairRecord(const CertificationRequest& request, const EncryptedPrivateKeyInfo& privateKey,
                              const TRVASNLabelString& label, TRVASNKeyPairRecord& record)
{
    KMCMS_CheckASN(record.entry.select(TRVASNKeyRecordEntry::KEY_PAIR), __LINE__);
    TRVASNKeyPair& pair = record.entry.keyPair->value();
    KMCMS_CopyObject(request, pair.certificationRequest);
    KMCMS_CopyObject(privateKey, pair.privateKeyInfo);
    KMCMS_CopyObject(label, record.label);
    KMCMS_CheckASN(record.flags.set_value(0L), __LINE__);
    finish(record);
}

void KMCMS_BuildKeyRecord(const x509_certificate& certificate, const TRVASNLabelString& label,
                          TRVASNKeyRecord& record, unsigned char trusted, unsigned char isDefault)
{
    KMCMS_CopyObject(certificate, certificateSlot(record, false));
    KMCMS_CompleteKeyRecord(nullptr, label, record, trusted, isDefault);
}

void KMCMS_BuildKeyRecord(const x509_certificate& certificate, const EncryptedPrivateKeyInfo& privateKey,
                          const TRVASNLabelString& label, TRVASNKeyRecord& record, unsigned char trusted,
                          unsigned char isDefault)
{
    KMCMS_CopyObject(certificate, certificateSlot(record, true));
    KMCMS_CompleteKeyRecord(&privateKey, label, record, trusted, isDefault);
}

const x509_certificate& KMCMS_DecodeKeyRecordCertificate(const r_buffer_t& der, bool withPrivateKey,
                                                         TRVASNKeyRecord& record)
{
    x509_certificate& certificate = certificateSlot(record, withPrivateKey);
    TRVASNUtility::setDEREncoding(der, certificate);
    return certificate;
}

void KMCMS_CompleteKeyRecord(const EncryptedPrivateKeyInfo* privateKey, const TRVASNLabelString& label,
                             TRVASNKeyRecord& record, unsigned char trusted, unsigned char isDefault)
{
    if (privateKey != nullptr)
        KMCMS_CopyObject(*privateKey, record.entry.certificateWithPrivateKey->value().privateKeyInfo);
    // A label made in the record itself is already its own.
    if (&label != &record.label)
        KMCMS_CopyObject(label, record.label);
    setFlags(record, trusted, isDefault);
    finish(record);
}

void KMCMS_BuildCRLRecord(const CertificateList& crl, const TRVASNLabelString& label, TRVASNCRLRecord& record)
{
    KMCMS_CopyObject(crl, record.crl);
    KMCMS_CopyObject(label, record.label);
    finish(record);
}
