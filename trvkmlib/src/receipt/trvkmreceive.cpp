// Certificates a CA made: its own, stored as a trusted root, and the one it
// issued for a pending request, stored with the request's private key as
// stored (never unwrapped) in place of the request.
#include "trvkmreceivedcert.h"
#include "trvkminsert.h"
#include "trvkmreceive.h"
#include "trvkmrequest.h"

#include "trvasnkeypairrecord.h"

int KMCMS_StoreCACert(TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certData, unsigned int certDataLen,
                      const char* keyLabel)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_StoreCACert()");
    const bool given = keyLabel != nullptr && certData != nullptr && certDataLen != 0;
    return KMCMS_OnOpenDb(keyDbHandle, given, [&](TRVDBManager& manager, const char*) {
        x509_certificate certificate;
        KMCMS_DecodeReceivedCert(certData, certDataLen, certificate);
        KMCMS_InsertTrustedCert(manager, certificate, keyLabel);
        return 0;
    });
}

int KMCMS_ReceiveCert(TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certData, unsigned int certDataLen,
                      TRVKM_BOOL setAsDefault)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_ReceiveCert()");
    const bool given = certData != nullptr && certDataLen != 0;
    return KMCMS_OnOpenDb(keyDbHandle, given, [&](TRVDBManager& manager, const char*) {
        x509_certificate certificate;
        KMCMS_DecodeReceivedCert(certData, certDataLen, certificate);
        const SubjectPublicKeyInfo& publicKey = certificate.tbsCertificate.subjectPublicKeyInfo;
        std::unique_ptr<TRVASNKeyPairRecord> pending(
            manager.getKeyPairByIndex(TRVDBManager::KEY_PAIR_SUBJECT_PUBLIC_KEY_INFO, publicKey));
        if (!pending)
            return int(TRVKM_ERR_REQKEY_FOR_CERT_NULL);
        TRVASNKeyRecord record;
        KMCMS_BuildKeyRecord(certificate, pending->getKeyPair().privateKeyInfo, pending->label, record, 1,
                             setAsDefault);
        // The pending pair goes only once the certificate is stored with its
        // key: a failure before leaves the request to be received again.
        KMCMS_InsertKeyRecord(manager, record, 1);
        if (setAsDefault) {
            KMCMS_KeyDbTurnOffDefault(manager);
            manager.updateKeyByIndex(TRVDBManager::KEY_RECORD_ID, record);
        }
        manager.deleteKeyPairByIndex(TRVDBManager::KEY_PAIR_SUBJECT_PUBLIC_KEY_INFO, publicKey);
        return 0;
    });
}
