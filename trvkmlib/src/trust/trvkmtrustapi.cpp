// The public functions of trust, the default key and the queries.  The
// two that change a database trace under their prototype texts; the
// queries forward to their operations, which trace themselves.
#include "trvkmtrustguard.h"

// A zero handle gives 92 before a null label gives 58, and a label without a record gives
// TRVKM_ERR_KEY_GET_BY_LABEL. The flag is set in a fetched copy, which is written back only when
// that step gave 0, so a failed flag change leaves the stored record alone.
int TRVKM_SetTrustStatus(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, TRVKM_BOOL isTrusted)
{
    // The text repeats the prototype by hand and has to follow a change to it. The scope lasts
    // until the return, so the one KMCMS_SetTrustStatus opens lies inside it.
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_SetTrustStatus(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, "
                        "TRVKM_BOOL isTrusted)");
    return KMCMS_SetTrustStatus(keyDbHandle, keyLabel, isTrusted);
}

// A record without an encrypted private key gives TRVKM_ERR_KEYREC_PRIVATE_KEY_NULL before
// anything is altered. Otherwise the order matters: the flag is set in the copy,
// KMCMS_KeyDbTurnOffDefault then runs on the database, and the copy is written last, so the new
// default's flag is stored after that call.
int TRVKM_SetDefaultKeyByLabel(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_SetDefaultKeyByLabel(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel)");
    return KMCMS_SetDefaultKeyByLabel(keyDbHandle, keyLabel);
}

int TRVKM_GetKeyDbLabelList(const TRVKM_DB_HANDLE keyDbHandle, TRVKM_LabelList** labelList)
{
    return KMCMS_GetKeyDbLabelList(keyDbHandle, labelList);
}

int TRVKM_GetReqKeyDbLabelList(const TRVKM_DB_HANDLE keyDbHandle, TRVKM_LabelList** labelList)
{
    return KMCMS_GetReqKeyDbLabelList(keyDbHandle, labelList);
}

int TRVKM_GetDefaultKeyItem(const TRVKM_DB_HANDLE keyDbHandle, TRVKM_KeyItem** keyItem)
{
    return KMCMS_GetDefaultKeyItem(keyDbHandle, keyItem);
}

int TRVKM_GetKeyItemByLabel(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, TRVKM_KeyItem** keyItem)
{
    return KMCMS_GetKeyItemByLabel(keyDbHandle, keyLabel, keyItem);
}

int TRVKM_GetReqKeyItemByLabel(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel,
                               TRVKM_ReqKeyItem** reqKeyItem)
{
    return KMCMS_GetReqKeyItemByLabel(keyDbHandle, keyLabel, reqKeyItem);
}

int TRVKM_GetKeyItemListByLabel(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel,
                                TRVKM_KeyItemList** keyItemList)
{
    return KMCMS_GetKeyItemListByLabel(keyDbHandle, keyLabel, keyItemList);
}

// The length comes before the bytes, the reverse of TRVKM_GetEPKIItemFromPrivateKey and
// TRVKM_GetUnsignedCertFromCert.
int TRVKM_GetKeyItemsByPublicKey(const TRVKM_DB_HANDLE keyDbHandle, unsigned int publicKeyLen,
                                 const unsigned char* publicKey, TRVKM_KeyItemList** keyItemList)
{
    return KMCMS_GetKeyItemsByPublicKey(keyDbHandle, publicKeyLen, publicKey, keyItemList);
}

int TRVKM_GetKeySize(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, int* keySize)
{
    return KMCMS_GetKeySize(keyDbHandle, keyLabel, keySize);
}

// The answer goes out through isTrusted; the return value is a status code, so a 0 does not mean
// untrusted.
int TRVKM_IsTrusted(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, TRVKM_BOOL* isTrusted)
{
    return KMCMS_IsTrusted(keyDbHandle, keyLabel, isTrusted);
}

int TRVKM_IsPrivateKeyPresent(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, TRVKM_BOOL* isPresent)
{
    return KMCMS_IsPrivateKeyPresent(keyDbHandle, keyLabel, isPresent);
}

int TRVKM_GetPrivKeyInfoItemFromEPKIItem(const TRVKM_EPKIItem* epkiItem, const char* password,
                                         TRVKM_PrivKeyInfoItem** privKeyInfoItem)
{
    // The operation gets what copyOrNull gives, not the caller's pointer; the named local keeps
    // the copy alive until the operation has returned.
    KMCMSPassword copy;
    return KMCMS_GetPrivKeyInfoItemFromEPKIItem(epkiItem, copy.copyOrNull(password), privKeyInfoItem);
}

int TRVKM_GetEPKIItemFromPrivateKey(const unsigned char* privKeyInfoBER, unsigned int privKeyInfoBERLen,
                                    const char* password, TRVKM_EPKIItem** epkiItem)
{
    KMCMSPassword copy;
    return KMCMS_GetEPKIItemFromPrivateKey(privKeyInfoBER, privKeyInfoBERLen, copy.copyOrNull(password), epkiItem);
}

int TRVKM_GetUnsignedCertFromCert(const unsigned char* certData, unsigned int certDataLen,
                                  unsigned char** unsignedCertData, unsigned int* unsignedCertDataLen)
{
    return KMCMS_GetUnsignedCertFromCert(certData, certDataLen, unsignedCertData, unsignedCertDataLen);
}
