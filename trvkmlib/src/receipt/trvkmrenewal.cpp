// Renewed certificates: whether a certificate renews one the database holds
// for the same key and issuer, and putting it in the place of the old one.
#include "trvkmreceivedcert.h"
#include "trvkmreceive.h"
#include "trvkmvalidate.h"

#include "validity.h"

namespace {

// Both ends of the stored period strictly before those of the new one.
bool endsAndStartsLater(const Validity& stored, const Validity& renewal)
{
    return stored.notBefore < renewal.notBefore && stored.notAfter < renewal.notAfter;
}

}  // namespace

int KMCMS_CheckCertAsRenewal(TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certData, unsigned int certDataLen,
                             TRVKM_BOOL* isRenewal)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_CheckCertAsRenewal");
    const bool given = certData != nullptr && certDataLen != 0 && isRenewal != nullptr;
    // A refused call leaves the answer as it was; any decided one starts at 0.
    return KMCMS_OnOpenDb(keyDbHandle, given, [&](TRVDBManager& manager, const char*) {
        *isRenewal = 0;
        x509_certificate certificate;
        KMCMS_DecodeReceivedCert(certData, certDataLen, certificate);
        KMCMS_ForEachRecordOfKeyAndIssuer(manager, certificate, [&](const TRVASNKeyRecord& record) {
            if (endsAndStartsLater(record.getCertificate().tbsCertificate.validity,
                                   certificate.tbsCertificate.validity))
                *isRenewal = 1;
            return *isRenewal == 0;
        });
        return 0;
    });
}

int KMCMS_RenewCert(TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certData, unsigned int certDataLen)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_RenewCert");
    const bool given = certData != nullptr && certDataLen != 0;
    return KMCMS_OnOpenDb(keyDbHandle, given, [&](TRVDBManager& manager, const char*) {
        x509_certificate certificate;
        KMCMS_DecodeReceivedCert(certData, certDataLen, certificate);
        // A certificate that does not validate replaces nothing, as on
        // receipt and CA storage.
        KMCMS_ValidateCert(&manager, certificate, nullptr);
        KMCMS_ForEachRecordOfKeyAndIssuer(manager, certificate, [&](const TRVASNKeyRecord& record) {
            if (!KMCMS_IsEncryptedPrivateKeyInfoPresent(record))
                return true;
            TRVASNKeyRecord renewed;
            KMCMS_CopyObject(record, renewed);
            KMCMS_CopyObject(certificate, renewed.getCertificate());
            manager.updateKeyByIndex(TRVDBManager::KEY_RECORD_ID, renewed);
            return false;
        });
        return 0;
    });
}
