/*
 * The records in which the key-management interface hands out keys,
 * certificates, requests and their parts.  Every record, list node, text
 * and buffer reachable from a record comes from TRVKM_Malloc and belongs
 * to it; the record's Free function releases it all, buffers wiped first.
 * A buffer is a pointer and a 32-bit length; one whose name ends in BER
 * holds a whole DER encoding.  Times are signed 32-bit seconds since 1970
 * UTC; a later time is given as 2038-01-19 03:14:07 (the certificate's DER
 * keeps the exact one).
 */
/* First, so that trvkm.h, which includes this header, is whole. */
#include "trvkm.h"

#ifndef TRVKMRECORDS_H
#define TRVKMRECORDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TRVKM_EXTENSION_KINDS 20

typedef struct TRVKM_CertReqInfoItem {
    unsigned char* certReqInfoBER;
    unsigned int certReqInfoBERLen;
    int32_t keySize;
    TRVKM_DNItem* subject;
    unsigned char* subjectPublicKeyInfoBER;
    unsigned int subjectPublicKeyInfoBERLen;
    unsigned char* attributesBER;
    unsigned int attributesBERLen;
} TRVKM_CertReqInfoItem;

typedef struct TRVKM_CertReqItem {
    unsigned char* certReqBER;
    unsigned int certReqBERLen;
    unsigned char* signature;
    unsigned int signatureLen;
    unsigned char* signatureAlgorithmBER;
    unsigned int signatureAlgorithmBERLen;
    char* signatureAlgorithmOID;
    char* signatureAlgorithmName;
    TRVKM_CertReqInfoItem* certReqInfo;
} TRVKM_CertReqItem;

typedef struct TRVKM_CertExtItem {
    unsigned char* extensionBER;
    unsigned int extensionBERLen;
    unsigned char* extnValue;
    unsigned int extnValueLen;
    char* extnID;
    char* extnName;
    TRVKM_BOOL isCritical;
} TRVKM_CertExtItem;

typedef struct TRVKM_CertExtItemList {
    TRVKM_CertExtItem* certExtItem;
    struct TRVKM_CertExtItemList* next;
} TRVKM_CertExtItemList;

/* Flag positions: 0 authorityKeyIdentifier, 1 basicConstraints,
 * 2 certificatePolicies, 3 cRLNumber, 4 issuerAltName, 5 keyUsage,
 * 6 privateKeyUsagePeriod, 7 subjectAltName; 8 to 19 are never set. */
typedef struct TRVKM_CertExtensions {
    unsigned char* extensionsBER;
    unsigned int extensionsBERLen;
    int32_t extensionCount;
    TRVKM_BOOL isPresent[TRVKM_EXTENSION_KINDS];
    TRVKM_BOOL isCritical[TRVKM_EXTENSION_KINDS];
    TRVKM_CertExtItemList* certExtItemList;
} TRVKM_CertExtensions;

typedef struct TRVKM_CertItem {
    unsigned char* certBER;
    unsigned int certBERLen;
    int32_t version;
    int32_t keySize;
    /* Lower-case hex of the serial number's octets; null for none. */
    char* serialNumber;
    TRVKM_DNItem* issuer;
    TRVKM_DNItem* subject;
    int32_t effectTime;
    int32_t expireTime;
    unsigned char* signature;
    unsigned int signatureLen;
    unsigned char* signatureAlgorithmBER;
    unsigned int signatureAlgorithmBERLen;
    char* signatureAlgorithmOID;
    char* signatureAlgorithmName;
    uint32_t hasIssuerUniqueID;
    uint32_t hasSubjectUniqueID;
    uint32_t hasExtensions;
    unsigned char* subjectPublicKeyInfoBER;
    unsigned int subjectPublicKeyInfoBERLen;
    TRVKM_CertExtensions* extensions;
} TRVKM_CertItem;

typedef struct TRVKM_CertItemList {
    TRVKM_CertItem* certItem;
    struct TRVKM_CertItemList* next;
} TRVKM_CertItemList;

typedef struct TRVKM_PrivKeyInfoItem {
    unsigned char* privKeyInfoBER;
    unsigned int privKeyInfoBERLen;
    int32_t keyAlgorithm;
    int32_t version;
    int32_t keySize;
    unsigned char* privKeyAlgorithmBER;
    unsigned int privKeyAlgorithmBERLen;
    char* privKeyAlgorithmOID;
    char* privKeyAlgorithmName;
    unsigned char* privateKeyBER;
    unsigned int privateKeyBERLen;
    unsigned char* attributesBER;
    unsigned int attributesBERLen;
} TRVKM_PrivKeyInfoItem;

typedef struct TRVKM_EPKIItem {
    unsigned char* epkiBER;
    unsigned int epkiBERLen;
    unsigned char* encryptionAlgorithmBER;
    unsigned int encryptionAlgorithmBERLen;
    unsigned char* encryptionParametersBER;
    unsigned int encryptionParametersBERLen;
    char* encryptionAlgorithmOID;
    char* encryptionAlgorithmName;
} TRVKM_EPKIItem;

typedef struct TRVKM_KeyItem {
    int32_t recordID;
    char* keyLabel;
    int32_t keySize;
    uint32_t isPrivateKeyPresent;
    uint32_t isCertPresent;
    uint32_t isExtraBERPresent;
    uint32_t isTrusted;
    uint32_t isDefault;
    TRVKM_EPKIItem* epkiItem;
    unsigned char* extraBER;
    unsigned int extraBERLen;
    TRVKM_CertItemList* certItemList;
} TRVKM_KeyItem;

typedef struct TRVKM_ReqKeyItem {
    int32_t recordID;
    char* keyLabel;
    int32_t keySize;
    uint32_t isExtraBERPresent;
    TRVKM_CertReqItem* certReqItem;
    TRVKM_EPKIItem* epkiItem;
    unsigned char* extraBER;
    unsigned int extraBERLen;
} TRVKM_ReqKeyItem;

typedef struct TRVKM_LabelList {
    char* keyLabel;
    struct TRVKM_LabelList* next;
} TRVKM_LabelList;

typedef struct TRVKM_KeyItemList {
    TRVKM_KeyItem* keyItem;
    struct TRVKM_KeyItemList* next;
} TRVKM_KeyItemList;

typedef struct TRVKM_ReqKeyItemList {
    TRVKM_ReqKeyItem* reqKeyItem;
    struct TRVKM_ReqKeyItemList* next;
} TRVKM_ReqKeyItemList;

/* Clear *record when both pointers are non-null; allocate nothing. */
TRVKM_EXPORT void TRVKM_InitCertReqInfoItem(TRVKM_CertReqInfoItem** item);
TRVKM_EXPORT void TRVKM_InitCertReqItem(TRVKM_CertReqItem** item);
TRVKM_EXPORT void TRVKM_InitCertExtensions(TRVKM_CertExtensions** item);
TRVKM_EXPORT void TRVKM_InitCertExtItem(TRVKM_CertExtItem** item);
TRVKM_EXPORT void TRVKM_InitCertItem(TRVKM_CertItem** item);
TRVKM_EXPORT void TRVKM_InitPrivKeyInfoItem(TRVKM_PrivKeyInfoItem** item);
TRVKM_EXPORT void TRVKM_InitEPKIItem(TRVKM_EPKIItem** item);
TRVKM_EXPORT void TRVKM_InitKeyItem(TRVKM_KeyItem** item);
TRVKM_EXPORT void TRVKM_InitReqKeyItem(TRVKM_ReqKeyItem** item);

/* Release a record or list with all it owns; null does nothing. */
TRVKM_EXPORT void TRVKM_FreeCertReqInfoItem(TRVKM_CertReqInfoItem* item);
TRVKM_EXPORT void TRVKM_FreeCertReqItem(TRVKM_CertReqItem* item);
TRVKM_EXPORT void TRVKM_FreeCertExtensions(TRVKM_CertExtensions* item);
TRVKM_EXPORT void TRVKM_FreeCertExtItem(TRVKM_CertExtItem* item);
TRVKM_EXPORT void TRVKM_FreeCertItem(TRVKM_CertItem* item);
TRVKM_EXPORT void TRVKM_FreeCertItemList(TRVKM_CertItemList* list);
TRVKM_EXPORT void TRVKM_FreeCertExtItemList(TRVKM_CertExtItemList* list);
TRVKM_EXPORT void TRVKM_FreePrivKeyInfoItem(TRVKM_PrivKeyInfoItem* item);
TRVKM_EXPORT void TRVKM_FreeEPKIItem(TRVKM_EPKIItem* item);
TRVKM_EXPORT void TRVKM_FreeKeyItem(TRVKM_KeyItem* item);
TRVKM_EXPORT void TRVKM_FreeKeyItemList(TRVKM_KeyItemList* list);
TRVKM_EXPORT void TRVKM_FreeReqKeyItem(TRVKM_ReqKeyItem* item);
TRVKM_EXPORT void TRVKM_FreeReqKeyItemList(TRVKM_ReqKeyItemList* list);
TRVKM_EXPORT void TRVKM_FreeLabelList(TRVKM_LabelList* list);

/* Zeroes length bytes and releases the buffer when both are non-zero. */
TRVKM_EXPORT void KMUTL_Zfree(void* buffer, unsigned int length);

#ifdef __cplusplus
}

class CertificationRequest;
class CertificationRequestInfo;
class EncryptedPrivateKeyInfo;
class PrivateKeyInfo;
class TRVASNKeyPairRecord;
class TRVASNKeyRecord;
class x509_certificate;
class x509_Extension;
class x509_Extensions;

// Converters: each returns a new record or raises, releasing what it built.
// The passwords are accepted and not used: keys go out still encrypted.
TRVKM_EXPORT TRVKM_KeyItem* KMCMS_GetKeyItemFromKeyRec(const TRVASNKeyRecord& record, const char* password);
TRVKM_EXPORT TRVKM_ReqKeyItem* KMCMS_GetReqKeyItemFromKeyPairRec(const TRVASNKeyPairRecord& record,
                                                                const char* password);
TRVKM_EXPORT TRVKM_EPKIItem* KMCMS_GetEPKIItemFromAsnEPKI(const EncryptedPrivateKeyInfo& epki, const char* password);
TRVKM_EXPORT TRVKM_PrivKeyInfoItem* KMCMS_GetPrivKeyInfoItemFromAsnPrivKeyInfo(const PrivateKeyInfo& key);
TRVKM_EXPORT TRVKM_CertReqInfoItem* KMCMS_GetCertReqInfoItemFromAsnCertReqInfo(const CertificationRequestInfo& info);
TRVKM_EXPORT TRVKM_CertReqItem* KMCMS_GetCertReqItemFromAsnCertReq(const CertificationRequest& request);
TRVKM_EXPORT TRVKM_CertItem* KMCMS_GetCertItemFromKeyRec(const TRVASNKeyRecord& record);
TRVKM_EXPORT TRVKM_CertItem* KMCMS_GetCertItemFromAsnCert(const x509_certificate& certificate);
TRVKM_EXPORT TRVKM_CertExtensions* KMCMS_GetCertExtensionsFromAsnExtensions(const x509_Extensions& extensions);
TRVKM_EXPORT TRVKM_CertExtItemList* KMCMS_BuildCertExtListFromAsnExtensions(const x509_Extensions& extensions);
TRVKM_EXPORT TRVKM_CertExtItem* KMCMS_GetCertExtItemFromAsnExtension(const x509_Extension& extension);
// A 64-bit time as a record time: clamped to the signed 32-bit range.
TRVKM_EXPORT int32_t KMCMS_ClampRecordTime(long long seconds);

#endif

#endif
