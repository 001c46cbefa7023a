// The public key functions: insertion, deletion, import and export, and
// the two that unpack an interface record for insertion.
#include "trvkminsert.h"

#include "trvkmguard.h"
#include "trvkmrecords.h"

// Forwards the public key calls to their KMCMS_ counterparts, which check the handle and arguments
// and do the database work. The two item functions first take an interface record apart, refuse it
// if a required part is absent, and then go through the plain insert functions, so both routes end
// in the same checks. Where a key database password is passed for import or export, a local
// KMCMSPassword object supplies the pointer that is handed on.
int TRVKM_InsertKey(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, const unsigned int certBERLen,
                    const unsigned char* certBER, const unsigned int epkiBERLen, const unsigned char* epkiBER,
                    const TRVKM_BOOL isTrusted, const TRVKM_BOOL isDefault)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_InsertKey(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, "
                        "const unsigned int certBERLen, const unsigned char* certBER, const unsigned int epkiBERLen, "
                        "const unsigned char* epkiBER, const TRVKM_BOOL isTrusted, const TRVKM_BOOL isDefault)");
    return KMCMS_InsertKey(keyDbHandle, keyLabel, certBERLen, certBER, epkiBERLen, epkiBER, isTrusted, isDefault);
}

int TRVKM_InsertReqKey(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, const unsigned int certReqBERLen,
                       const unsigned char* certReqBER, const unsigned int epkiBERLen, const unsigned char* epkiBER)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_InsertReqKey(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, "
                        "const unsigned int certReqBERLen, const unsigned char* certReqBER, "
                        "const unsigned int epkiBERLen, const unsigned char* epkiBER)");
    return KMCMS_InsertReqKey(keyDbHandle, keyLabel, certReqBERLen, certReqBER, epkiBERLen, epkiBER);
}

int TRVKM_InsertKeyItem(const TRVKM_DB_HANDLE keyDbHandle, const TRVKM_KeyItem* item)
{
    // Only the pointers that are followed here are tested; a null label or an empty certificate is
    // left to KMCMS_InsertKey.
    if (item == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    // The flag and both pointers must agree that there is a certificate. It is read from the
    // certItem of the first list node alone; further nodes are not looked at.
    if (!item->isCertPresent || item->certItemList == nullptr || item->certItemList->certItem == nullptr)
        return TRVKM_ERR_KEYREC_CERTIFICATE_NULL;
    const TRVKM_CertItem* certificate = item->certItemList->certItem;
    // Length 0 with a null pointer is how KMCMS_InsertKey is told that the record is a certificate
    // without a private key, so these defaults stand when the flag is not set.
    unsigned int epkiBERLen = 0;
    const unsigned char* epkiBER = nullptr;
    if (item->isPrivateKeyPresent) {
        // The flag promises a key: without one the record is refused, not
        // stored as a certificate alone.
        if (item->epkiItem == nullptr)
            return TRVKM_ERR_NULL_PARAMETER;
        epkiBERLen = item->epkiItem->epkiBERLen;
        epkiBER = item->epkiItem->epkiBER;
    }
    // Only the low byte of each flag is passed on: 0x0101 arrives as 1, 0x0100 as 0.
    return TRVKM_InsertKey(keyDbHandle, item->keyLabel, certificate->certBERLen, certificate->certBER, epkiBERLen,
                           epkiBER, TRVKM_BOOL(item->isTrusted & 0xFF), TRVKM_BOOL(item->isDefault & 0xFF));
}

int TRVKM_InsertReqKeyItem(const TRVKM_DB_HANDLE keyDbHandle, const TRVKM_ReqKeyItem* item)
{
    // A pending request is stored together with its private key, so both parts are required and
    // there is no presence flag to consult.
    if (item == nullptr || item->epkiItem == nullptr || item->certReqItem == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    return TRVKM_InsertReqKey(keyDbHandle, item->keyLabel, item->certReqItem->certReqBERLen,
                              item->certReqItem->certReqBER, item->epkiItem->epkiBERLen, item->epkiItem->epkiBER);
}

int TRVKM_DeleteKey(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_DeleteKey(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel)");
    // Removes from the key records only; a pending request with the same label stays. A label that
    // matches nothing still returns 0.
    return KMCMS_DeleteKey(keyDbHandle, keyLabel);
}

int TRVKM_DeleteRequestKeyPair(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_DeleteRequestKeyPair(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel)");
    // The counterpart of TRVKM_DeleteKey for pending requests: it looks the label up among the key
    // pair records and leaves key records alone.
    return KMCMS_DeleteRequestKeyPair(keyDbHandle, keyLabel);
}

int TRVKM_ImportKeys(const TRVKM_DB_HANDLE keyDbHandle, const char* srcKeyDbFileName, const char* srcKeyDbPwd,
                     const TRVKM_LabelList* keyLabelList)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_ImportKeys(const TRVKM_DB_HANDLE keyDbHandle, const char* srcKeyDbFileName, "
                        "const char* srcKeyDbPwd, TRVKM_LabelList* keyLabelList)");
    // Must live until the call returns: KMCMS_ImportKeys uses the password twice, first to open
    // the source database and later to decrypt the private keys it read there.
    KMCMSPassword password;
    return KMCMS_ImportKeys(keyDbHandle, srcKeyDbFileName, password.copyOrNull(srcKeyDbPwd), keyLabelList);
}

int TRVKM_ImportKeysFromPFXFile(const TRVKM_DB_HANDLE keyDbHandle, const char* srcPFXFileName,
                                const char* srcPFXFilePwd)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_ImportKeysFromPFXFile(const TRVKM_DB_HANDLE keyDbHandle, const char* srcPFXFileName, "
                        "const char* srcPFXFilePwd)");
    // Answers TRVKM_ERR_UNSUPPORTED_OPTION whatever the arguments are, even for a handle that is
    // not open.
    return KMCMS_ImportKeysFromPFXFile(keyDbHandle, srcPFXFileName, srcPFXFilePwd);
}

int TRVKM_ExportKeys(const TRVKM_DB_HANDLE keyDbHandle, const unsigned char exportType, const char* fileName,
                     const char* password, const TRVKM_LabelList* keyLabelList)
{
    KMCMSPassword copy;
    // The password belongs to the receiving file, not to the open database. Type 1 (PKCS #12) is
    // refused, type 2 copies the keys into another key database, and other values give
    // TRVKM_ERR_EXPORT_TYPE. A nonzero result does not prove that nothing was written: when an
    // issuer chain is not found, the records collected up to then are still inserted.
    return KMCMS_ExportKeys(keyDbHandle, exportType, fileName, copy.copyOrNull(password), keyLabelList);
}

int TRVKM_ExportCert(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, const char* fileName,
                     const TRVKM_BOOL saveAsBase64EncodedData)
{
    // A nonzero flag writes the certificate as base64 armour, zero writes its plain DER bytes. The
    // private key is not part of the output.
    return KMCMS_ExportCert(keyDbHandle, keyLabel, fileName, saveAsBase64EncodedData);
}
