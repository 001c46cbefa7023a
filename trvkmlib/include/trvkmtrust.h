/*
 * Trust, the default key and the queries: the operations behind the
 * TRVKM_ functions of that family, exported under their names (C++
 * linkage).  Each returns 0 or a TRVKM_ERR_ code and lets nothing out.
 */
#ifndef TRVKMTRUST_H
#define TRVKMTRUST_H

#include "trvkmcms.h"
#include "trvkmrecords.h"

TRVKM_EXPORT int KMCMS_SetTrustStatus(TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, TRVKM_BOOL isTrusted);
TRVKM_EXPORT int KMCMS_SetDefaultKeyByLabel(TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel);

TRVKM_EXPORT int KMCMS_GetKeyDbLabelList(TRVKM_DB_HANDLE keyDbHandle, TRVKM_LabelList** labelList);
TRVKM_EXPORT int KMCMS_GetReqKeyDbLabelList(TRVKM_DB_HANDLE keyDbHandle, TRVKM_LabelList** labelList);
// Open the file for the one call; every failure gives null.
TRVKM_EXPORT TRVKM_LabelList* KMCMS_GetKeyDbTrustCaLabelList(const char* keyDbFileName, const char* password);
TRVKM_EXPORT char* KMCMS_GetKeyDbFirstPrivKeyLabel(const char* keyDbFileName, const char* password);

TRVKM_EXPORT int KMCMS_GetDefaultKeyItem(TRVKM_DB_HANDLE keyDbHandle, TRVKM_KeyItem** keyItem);
TRVKM_EXPORT int KMCMS_GetKeyItemByLabel(TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, TRVKM_KeyItem** keyItem);
TRVKM_EXPORT int KMCMS_GetReqKeyItemByLabel(TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel,
                                            TRVKM_ReqKeyItem** reqKeyItem);
TRVKM_EXPORT int KMCMS_GetKeyItemListByLabel(TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel,
                                             TRVKM_KeyItemList** keyItemList);
TRVKM_EXPORT int KMCMS_GetKeyItemsByPublicKey(TRVKM_DB_HANDLE keyDbHandle, unsigned int publicKeyLen,
                                              const unsigned char* publicKey, TRVKM_KeyItemList** keyItemList);

TRVKM_EXPORT int KMCMS_GetKeySize(TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, int* keySize);
TRVKM_EXPORT int KMCMS_IsTrusted(TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, TRVKM_BOOL* isTrusted);
TRVKM_EXPORT int KMCMS_IsPrivateKeyPresent(TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, TRVKM_BOOL* isPresent);
// 1 when size is greater than 0.
TRVKM_EXPORT int IsSupportedKeySize(int size);

TRVKM_EXPORT int KMCMS_GetPrivKeyInfoItemFromEPKIItem(const TRVKM_EPKIItem* epkiItem, const char* password,
                                                      TRVKM_PrivKeyInfoItem** privKeyInfoItem);
TRVKM_EXPORT int KMCMS_GetEPKIItemFromPrivateKey(const unsigned char* privKeyInfoBER, unsigned int privKeyInfoBERLen,
                                                 const char* password, TRVKM_EPKIItem** epkiItem);

TRVKM_EXPORT int KMCMS_GetUnsignedCertFromCert(const unsigned char* certData, unsigned int certDataLen,
                                               unsigned char** unsignedCertData, unsigned int* unsignedCertDataLen);
// The DER of the record's certificate, in a TRVKM_Malloc block.
TRVKM_EXPORT int KMCMS_ExtractDERCertFromKeyRec(unsigned char** certData, unsigned int* certDataLen,
                                                const TRVASNKeyRecord& record);

#endif
