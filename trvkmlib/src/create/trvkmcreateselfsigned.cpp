// Self-signed certificates: a new RSA key pair whose certificate is
// stored, trusted, as a key record of the open database with the private
// key wrapped under the database's password.
#include "trvkmcreate.h"

#include "trvkmarmour.h"
#include "trvkmdn.h"
#include "trvkmguard.h"
#include "trvkmopendb.h"
#include "trvkminsert.h"
#include "trvkmoutputfile.h"
#include "trvkmrequest.h"

#include "encryptedprivatekeyinfo.h"
#include "privatekeyinfo.h"
#include "trvasnkeyrecord.h"
#include "trvasnlabelstring.h"
#include "trvasnutility.h"
#include "trvdbexception.h"
#include "trvdbmanager.h"
#include "trvkryutility.h"
#include "x509_certificate.h"

namespace {

void decodeInto(const TRVBuffer& der, asn_object& object)
{
    TRVASNUtility::setDEREncoding(r_buffer_t(der.getValue(), der.getLength()), object);
}

// The certificate file written to its temporary name; the caller commits
// it once the record is stored.
int stageCertificateFile(KMOutputFile& file, const char* fileName, const TRVBuffer& der, TRVKM_BOOL base64)
{
    if (base64 != 0)
        return KMCMS_StageArmouredFile(file, fileName, der.getValue(), der.getLength(), TRVKM_BASE64_CERTIFICATE);
    if (int failure = file.open(fileName))
        return failure;
    return file.write(der.getValue(), der.getLength());
}

// The new record made the only default key.
void makeOnlyDefault(TRVDBManager& manager, TRVASNKeyRecord& record)
{
    KMCMS_KeyDbTurnOffDefault(manager);
    manager.updateKeyByIndex(TRVDBManager::KEY_RECORD_ID, record);
}

int storeSelfSigned(const KMCMSDBEntryHold& hold, const char* label, TRVKM_BOOL setAsDefault,
                    TRVKM_X509CERT_VERSION version, unsigned int keySize, const TRVKM_DNItem& subject,
                    unsigned int days, const char* fileName, TRVKM_BOOL base64)
{
    TRVDBManager& manager = *hold.manager();
    if (KMCMS_IsKeyLabelUsed(hold.entry(), label))
        throw TRVDBException(TRVKM_CMS_SOURCE, __LINE__, TRVDB_ERR_DUP_UNIQUE_KEY_LABEL, "");
    asn_x500name name;
    if (int failure = KMCMS_BuildName(subject, name))
        return failure;
    TRVBuffer certificateDER;
    TRVBuffer privateKeyDER;
    KMCMS_MakeSelfSignedCert(version, keySize, name, days, nullptr, 0, certificateDER, privateKeyDER);
    x509_certificate certificate;
    decodeInto(certificateDER, certificate);
    PrivateKeyInfo privateKey(ASN_SENSITIVE);
    decodeInto(privateKeyDER, privateKey);
    // From the password's copy to the last record write one transaction: a
    // password change does not come between, nor does another thread's
    // default key.
    KMCMSTransaction transaction(manager);
    KMCMSPassword password;
    if (int failure = password.copyOf(hold.entry()))
        return failure;
    EncryptedPrivateKeyInfo wrapped;
    KMCMS_GetEncryptedPrivateKeyInfo(privateKey, TRVKRYUtility::getPasswordAsBuffer(password.text()), wrapped);
    const unsigned char isDefault = setAsDefault != 0 ? 1 : 0;
    TRVASNLabelString asnLabel;
    KMCMS_ConvertToTRVASNLabelString(label, asnLabel);
    TRVASNKeyRecord record;
    KMCMS_BuildKeyRecord(certificate, wrapped, asnLabel, record, 1, isDefault);

    // The file replaces its target only once the record is stored, so a
    // refused record leaves an existing file as it was.
    KMOutputFile file;
    if (fileName != nullptr) {
        if (int failure = stageCertificateFile(file, fileName, certificateDER, base64))
            return failure;
    }
    KMCMS_InsertKeyRecord(manager, record, 1);
    if (fileName != nullptr) {
        if (int failure = file.commit()) {
            manager.deleteKeyByIndex(TRVDBManager::KEY_RECORD_ID, record.recordID);
            transaction.commit();
            return failure;
        }
    }
    if (isDefault)
        makeOnlyDefault(manager, record);
    transaction.commit();
    return 0;
}

}  // namespace

int KMCMS_CreateSelfSignedCert(TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, TRVKM_BOOL setAsDefault,
                               TRVKM_X509CERT_VERSION version, unsigned int keySize, const TRVKM_DNItem* subject,
                               unsigned int numValidDays, const char* certFileName,
                               TRVKM_BOOL saveAsBase64EncodedData)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_CreateSelfSignedCert()");
    if (keyDbHandle == 0)
        return TRVKM_ERR_INVALID_DB_HANDLE;
    if (keyLabel == nullptr || keySize == 0 || subject == nullptr || numValidDays == 0)
        return TRVKM_ERR_NULL_PARAMETER;
    if (numValidDays > KMCMS_MAX_VALID_DAYS)
        return TRVKM_ERR_EXPIRE_DAYS_TOO_LARGE;
    // Refused before a key pair is made for nothing.
    if (version > 2)
        return TRVKM_ERR_VALIDATION_KEY_WRONG_VERSION;
    return KMCMS_OnHeldDb(keyDbHandle, [&](const KMCMSDBEntryHold& hold) {
        return storeSelfSigned(hold, keyLabel, setAsDefault, version, keySize, *subject, numValidDays, certFileName,
                               saveAsBase64EncodedData);
    });
}

int TRVKM_CreateSelfSignedCert(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel,
                               const TRVKM_BOOL setAsDefault, const TRVKM_X509CERT_VERSION version,
                               const unsigned int keySize, const TRVKM_DNItem* subject,
                               const unsigned int numValidDays, const char* certFileName,
                               const TRVKM_BOOL saveAsBase64EncodedData)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_CreateSelfSignedCert(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, "
                        "const TRVKM_BOOL setAsDefault, const TRVKM_X509CERT_VERSION version, "
                        "const unsigned int keySize, const TRVKM_DNItem* subject, const unsigned int numValidDays, "
                        "const char* certFileName, const TRVKM_BOOL saveAsBase64EncodedData)");
    return KMCMS_CreateSelfSignedCert(keyDbHandle, keyLabel, setAsDefault, version, keySize, subject, numValidDays,
                                      certFileName, saveAsBase64EncodedData);
}
