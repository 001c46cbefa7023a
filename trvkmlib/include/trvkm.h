/*
 * The key-management interface of libtrvkeys.so: key databases (a key file,
 * a request file ".rdb", a CRL file ".crl" and an optional password stash
 * ".sth") reached by handle, the library's mutex table and memory functions.
 *
 * This is the one header to include: it brings its companions, whose
 * records and functions the interface hands out and takes (trvkmdn.h:
 * names; trvkmrecords.h: keys, certificates and requests and their Free
 * functions; trvkmarmour.h: Base64 and PEM; trvkmutil.h: the password
 * prompt, times and files).
 *
 * Every function returns 0 for success or one of the TRVKM_ERR_ codes; none
 * lets an exception out.  Call TRVKM_Init once before anything else.
 * Blocks handed out by the library are released with TRVKM_Free.
 *
 * Threads: the library starts none, and any number of threads may call it
 * at once, TRVKM_Init included, also with the same handle (its database
 * serialises the records).  Closing a handle while another thread still
 * uses it is the caller's to prevent: a call already under way finishes,
 * later ones answer TRVKM_ERR_INVALID_DB_HANDLE.
 *
 * This header compiles as C and as C++.
 */
#ifndef TRVKM_H
#define TRVKM_H

#ifdef __cplusplus
extern "C" {
#endif

#define TRVKM_EXPORT __attribute__((visibility("default")))

/* Names an open key database; never 0 and never reused in a process. */
typedef unsigned int TRVKM_DB_HANDLE;
/* 0 false, 1 true; only the low byte is read. */
typedef unsigned char TRVKM_BOOL;
/* Only the low byte is examined. */
typedef int TRVKM_CryptoAlgorithm;

/* Names (and the stash file) are at most this long; callers' name buffers
 * hold TRVKM_MAX_FILENAME + 1 bytes. */
#define TRVKM_MAX_FILENAME 260
/* Passwords are cut to this many characters where they are copied. */
#define TRVKM_MAX_PASSWORD 128

enum {
    TRVKM_ERR_UNKNOWN = 1,
    TRVKM_ERR_ASN,
    TRVKM_ERR_ASN_INITIALIZATION,
    TRVKM_ERR_ASN_PARAMETER,
    TRVKM_ERR_DATABASE,
    TRVKM_ERR_DATABASE_OPEN,
    TRVKM_ERR_DATABASE_RE_OPEN,
    TRVKM_ERR_DATABASE_CREATE,
    TRVKM_ERR_DATABASE_ALREADY_EXISTS,
    TRVKM_ERR_DATABASE_DELETE,
    TRVKM_ERR_DATABASE_NOT_OPENED,
    TRVKM_ERR_DATABASE_READ,
    TRVKM_ERR_DATABASE_WRITE,
    TRVKM_ERR_DATABASE_VALIDATION,
    TRVKM_ERR_DATABASE_INVALID_VERSION,
    TRVKM_ERR_DATABASE_INVALID_PASSWORD,
    TRVKM_ERR_DATABASE_INVALID_FILE_TYPE,
    TRVKM_ERR_DATABASE_CORRUPTION,
    TRVKM_ERR_DATABASE_PASSWORD_CORRUPTION,
    TRVKM_ERR_DATABASE_KEY_INTEGRITY,
    TRVKM_ERR_DATABASE_DUPLICATE_KEY,
    TRVKM_ERR_DATABASE_PASSWORD_ENCRYPTION,
    TRVKM_ERR_DATABASE_LDAP,
    TRVKM_ERR_CRYPTO,
    TRVKM_ERR_CRYPTO_ENGINE,
    TRVKM_ERR_CRYPTO_ALGORITHM,
    TRVKM_ERR_CRYPTO_SIGN,
    TRVKM_ERR_CRYPTO_VERIFY,
    TRVKM_ERR_CRYPTO_DIGEST,
    TRVKM_ERR_CRYPTO_PARAMETER,
    TRVKM_ERR_CRYPTO_UNSUPPORTED_ALGORITHM,
    TRVKM_ERR_CRYPTO_INPUT_GREATER_THAN_MODULUS,
    TRVKM_ERR_CRYPTO_UNSUPPORTED_MODULUS_SIZE,
    TRVKM_ERR_VALIDATION,
    TRVKM_ERR_VALIDATION_KEY,
    TRVKM_ERR_VALIDATION_DUPLICATE_EXTENSIONS,
    TRVKM_ERR_VALIDATION_KEY_WRONG_VERSION,
    TRVKM_ERR_VALIDATION_KEY_EXTENSIONS_REQUIRED,
    TRVKM_ERR_VALIDATION_KEY_VALIDITY,
    TRVKM_ERR_VALIDATION_KEY_VALIDITY_PERIOD,
    TRVKM_ERR_VALIDATION_KEY_VALIDITY_PRIVATE_KEY_USAGE,
    TRVKM_ERR_VALIDATION_KEY_ISSUER_NOT_FOUND,
    TRVKM_ERR_VALIDATION_KEY_MISSING_REQUIRED_EXTENSIONS,
    TRVKM_ERR_VALIDATION_KEY_BASIC_CONSTRAINTS,
    TRVKM_ERR_VALIDATION_KEY_SIGNATURE,
    TRVKM_ERR_VALIDATION_KEY_ROOT_KEY_NOT_TRUSTED,
    TRVKM_ERR_VALIDATION_KEY_IS_REVOKED,
    TRVKM_ERR_VALIDATION_KEY_AUTHORITY_KEY_IDENTIFIER,
    TRVKM_ERR_VALIDATION_KEY_PRIVATE_KEY_USAGE_PERIOD,
    TRVKM_ERR_VALIDATION_SUBJECT_ALTERNATIVE_NAME,
    TRVKM_ERR_VALIDATION_ISSUER_ALTERNATIVE_NAME,
    TRVKM_ERR_VALIDATION_KEY_USAGE,
    TRVKM_ERR_VALIDATION_KEY_UNKNOWN_CRITICAL_EXTENSION,
    TRVKM_ERR_VALIDATION_KEY_PAIR,
    TRVKM_ERR_VALIDATION_CRL,
    TRVKM_ERR_MUTEX,
    TRVKM_ERR_PARAMETER,
    TRVKM_ERR_NULL_PARAMETER,
    TRVKM_ERR_NUMBER_SIZE,
    TRVKM_ERR_OLD_PASSWORD,
    TRVKM_ERR_NEW_PASSWORD,
    TRVKM_ERR_PASSWORD_EXPIRATION_TIME,
    TRVKM_ERR_THREAD,
    TRVKM_ERR_THREAD_CREATE,
    TRVKM_ERR_THREAD_WAIT_FOR_EXIT,
    TRVKM_ERR_IO,
    TRVKM_ERR_LOAD,
    TRVKM_ERR_PKCS11,
    TRVKM_ERR_NOT_INITIALIZED,
    TRVKM_ERR_DB_TABLE_CORRUPTED,
    TRVKM_ERR_MEMORY_ALLOCATE,
    TRVKM_ERR_UNSUPPORTED_OPTION,
    TRVKM_ERR_GET_TIME,
    TRVKM_ERR_CREATE_MUTEX,
    TRVKM_ERR_CMDCAT_OPEN,
    TRVKM_ERR_ERRCAT_OPEN,
    TRVKM_ERR_FILENAME_NULL,
    TRVKM_ERR_FILE_OPEN,
    TRVKM_ERR_FILE_OPEN_TO_READ,
    TRVKM_ERR_FILE_OPEN_TO_WRITE,
    TRVKM_ERR_FILE_OPEN_NOT_EXIST,
    TRVKM_ERR_FILE_OPEN_NOT_ALLOWED,
    TRVKM_ERR_FILE_WRITE,
    TRVKM_ERR_FILE_REMOVE,
    TRVKM_ERR_BASE64_INVALID_DATA,
    TRVKM_ERR_BASE64_INVALID_MSGTYPE,
    TRVKM_ERR_BASE64_ENCODING,
    TRVKM_ERR_BASE64_DECODING,
    TRVKM_ERR_DN_TAG_NULL,
    TRVKM_ERR_DN_CN_NULL,
    TRVKM_ERR_DN_C_NULL,
    TRVKM_ERR_INVALID_DB_HANDLE,
    TRVKM_ERR_KEYDB_NOT_EXIST,
    TRVKM_ERR_KEYPAIRDB_NOT_EXIST,
    TRVKM_ERR_PWDFILE_NOT_EXIST,
    TRVKM_ERR_PASSWORD_CHANGE_MATCH,
    TRVKM_ERR_KEYDB_NULL,
    TRVKM_ERR_REQKEYDB_NULL,
    TRVKM_ERR_KEYDB_TRUSTCA_NULL,
    TRVKM_ERR_REQKEY_FOR_CERT_NULL,
    TRVKM_ERR_KEYDB_PRIVATE_KEY_NULL,
    TRVKM_ERR_KEYDB_DEFAULT_KEY_NULL,
    TRVKM_ERR_KEYREC_PRIVATE_KEY_NULL,
    TRVKM_ERR_KEYREC_CERTIFICATE_NULL,
    TRVKM_ERR_CRLS_NULL,
    TRVKM_ERR_INVALID_KEYDB_NAME,
    TRVKM_ERR_UNDEFINED_KEY_TYPE,
    TRVKM_ERR_INVALID_DN_INPUT,
    TRVKM_ERR_KEY_GET_BY_LABEL,
    TRVKM_ERR_LABEL_LIST_CORRUPT,
    TRVKM_ERR_INVALID_PKCS12_DATA,
    TRVKM_ERR_PKCS12_PWD_CORRUPTION,
    TRVKM_ERR_EXPORT_TYPE,
    TRVKM_ERR_PBE_ALG_UNSUPPORT,
    TRVKM_ERR_KYR2KDB,
    TRVKM_ERR_KDB2KYR,
    TRVKM_ERR_ISSUING_CERTIFICATE,
    TRVKM_ERR_FIND_ISSUER_CHAIN,
    TRVKM_ERR_WEBDB_DATA_BAD_FORMAT,
    TRVKM_ERR_WEBDB_NOTHING_TO_WRITE,
    TRVKM_ERR_EXPIRE_DAYS_TOO_LARGE,
    TRVKM_ERR_PWD_TOO_SHORT,
    TRVKM_ERR_PWD_NO_NUMBER,
    TRVKM_ERR_PWD_NO_CONTROL_KEY
};

/* Library set-up, once per process; safe to call again and from several
 * threads at once. */
TRVKM_EXPORT int TRVKM_Init(void);

/* Turns the trace on for every component and level (the flags only add
 * bits to filters that start full); 0 when on, 1 when refused.  The first
 * argument is ignored. */
TRVKM_EXPORT int TRVKM_StartTrace(const char* ignoredName, const char* traceFileName, unsigned int levelFlags,
                                  unsigned int componentFlags);
/* Nonzero when the trace was turned off. */
TRVKM_EXPORT int TRVKM_StopTrace(void);

/* -1 (no limit) for the algorithms 1, 2, 4, 5, 6 and 7, else 0. */
TRVKM_EXPORT int TRVKM_GetMaxCryptoKeySize(TRVKM_CryptoAlgorithm algorithm);
/* Always 0. */
TRVKM_EXPORT TRVKM_BOOL TRVKM_IsKRBGenerationAllowed(TRVKM_CryptoAlgorithm algorithm);

TRVKM_EXPORT void* TRVKM_Malloc(unsigned int size);
TRVKM_EXPORT void* TRVKM_Calloc(unsigned int count, unsigned int size);
TRVKM_EXPORT void* TRVKM_Realloc(void* block, unsigned int size);
TRVKM_EXPORT void TRVKM_Free(void* block);
TRVKM_EXPORT char* TRVKM_Strdup(const char* text);

/* The mutex table: handles 1 to 10, issued once each in increasing order
 * (the library takes some for itself).  TRVKM_CreateMutexSem gives 0 when
 * no handle is left; callers hold the count mutex around it.
 * TRVKM_CreateMutex (which remakes the mutex of an issued handle) and
 * TRVKM_DestroyMutex refuse a handle never issued and the library's own
 * with TRVKM_ERR_PARAMETER. */
TRVKM_EXPORT int TRVKM_InitMutexTable(void);
TRVKM_EXPORT void TRVKM_FreeMutexTable(void);
TRVKM_EXPORT unsigned int TRVKM_CreateMutexSem(void);
TRVKM_EXPORT void TRVKM_DestroyMutexSem(unsigned int handle);
TRVKM_EXPORT int TRVKM_CreateMutex(unsigned int handle);
TRVKM_EXPORT int TRVKM_DestroyMutex(unsigned int handle);
TRVKM_EXPORT void TRVKM_RequestMutex(unsigned int handle);
TRVKM_EXPORT void TRVKM_ReleaseMutex(unsigned int handle);
TRVKM_EXPORT void TRVKM_RequestCntMutex(void);
TRVKM_EXPORT void TRVKM_ReleaseCntMutex(void);

/* Key databases.  Passwords of 9 or more characters that open a database
 * may have been stored cut to 8 or 32 characters; the opening functions
 * find the form that opens it.  Expiry times are seconds since 1970 UTC
 * (0: never) within the signed 32-bit range. */
TRVKM_EXPORT int TRVKM_CreateNewKeyDb(const char* keyDbFileName, const char* keyDbPwd, long expireTime,
                                      TRVKM_DB_HANDLE* keyDbHandle);
TRVKM_EXPORT int TRVKM_OpenKeyDb(const char* keyDbFileName, const char* keyDbPwd, TRVKM_DB_HANDLE* keyDbHandle);
TRVKM_EXPORT int TRVKM_OpenReqKeyDb(const char* reqDbFileName, const char* keyDbPwd, TRVKM_DB_HANDLE* keyDbHandle);
TRVKM_EXPORT int TRVKM_CloseKeyDb(const TRVKM_DB_HANDLE keyDbHandle);
TRVKM_EXPORT TRVKM_BOOL TRVKM_IsFilePresent(const char* fileName);
/* Deletes the key, request and CRL files (the stash file stays). */
TRVKM_EXPORT int TRVKM_RemoveKeyDb(const char* keyDbFileName);
/* The companion names; fileName holds TRVKM_MAX_FILENAME + 1 bytes. */
TRVKM_EXPORT int TRVKM_GetReqDbFileName(const char* keyDbFileName, char* fileName);
TRVKM_EXPORT int TRVKM_GetCrlDbFileName(const char* keyDbFileName, char* fileName);
TRVKM_EXPORT int TRVKM_GetKeyDbPwdStashFileName(const char* keyDbFileName, char* fileName);
TRVKM_EXPORT int TRVKM_GetKeyDbPwdExpireTime(const char* keyDbFileName, const char* keyDbPwd, long* expireTime);
/* Changes the password and re-encrypts every private key under the new one;
   run again after an interruption, it finishes the change. */
TRVKM_EXPORT int TRVKM_ChangeKeyDbPwd(const char* keyDbFileName, const char* oldKeyDbPwd, const char* newKeyDbPwd,
                                      long newExpireTime);

/* Writes the database's password, masked, to its stash file (mode 0600). */
TRVKM_EXPORT int TRVKM_StashKeyDbPwd(const char* keyDbFileName, const char* keyDbPwd);

/* Trust, the default key and queries.  Items, lists and buffers handed
 * out belong to the caller, who frees them with the record's Free function
 * (trvkmrecords.h) or TRVKM_Free; every output is set to null (or 0)
 * first, so a failure leaves it so. */
struct TRVKM_LabelList;
struct TRVKM_KeyItem;
struct TRVKM_KeyItemList;
struct TRVKM_ReqKeyItem;
struct TRVKM_EPKIItem;
struct TRVKM_PrivKeyInfoItem;

/* Any non-zero isTrusted sets the trusted flag, 0 clears it; the record's
 * other flags stay. */
TRVKM_EXPORT int TRVKM_SetTrustStatus(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, TRVKM_BOOL isTrusted);
/* Makes the key (it must hold a private key) the database's only default. */
TRVKM_EXPORT int TRVKM_SetDefaultKeyByLabel(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel);
/* Every label, the table's last record first; null for an empty table. */
TRVKM_EXPORT int TRVKM_GetKeyDbLabelList(const TRVKM_DB_HANDLE keyDbHandle, struct TRVKM_LabelList** labelList);
TRVKM_EXPORT int TRVKM_GetReqKeyDbLabelList(const TRVKM_DB_HANDLE keyDbHandle, struct TRVKM_LabelList** labelList);
/* 0 and null when no key is the default. */
TRVKM_EXPORT int TRVKM_GetDefaultKeyItem(const TRVKM_DB_HANDLE keyDbHandle, struct TRVKM_KeyItem** keyItem);
TRVKM_EXPORT int TRVKM_GetKeyItemByLabel(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel,
                                         struct TRVKM_KeyItem** keyItem);
TRVKM_EXPORT int TRVKM_GetReqKeyItemByLabel(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel,
                                            struct TRVKM_ReqKeyItem** reqKeyItem);
/* The key, then its issuers from the root down to its direct issuer. */
TRVKM_EXPORT int TRVKM_GetKeyItemListByLabel(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel,
                                             struct TRVKM_KeyItemList** keyItemList);
/* Every key whose certificate carries the public key (SubjectPublicKeyInfo
 * DER); 0 and null for none. */
TRVKM_EXPORT int TRVKM_GetKeyItemsByPublicKey(const TRVKM_DB_HANDLE keyDbHandle, unsigned int publicKeyLen,
                                              const unsigned char* publicKey, struct TRVKM_KeyItemList** keyItemList);
/* Modulus bits of the certificate's RSA key. */
TRVKM_EXPORT int TRVKM_GetKeySize(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, int* keySize);
TRVKM_EXPORT int TRVKM_IsTrusted(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, TRVKM_BOOL* isTrusted);
TRVKM_EXPORT int TRVKM_IsPrivateKeyPresent(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel,
                                           TRVKM_BOOL* isPresent);
/* The private key decrypted with the password (PKCS #8 PrivateKeyInfo). */
TRVKM_EXPORT int TRVKM_GetPrivKeyInfoItemFromEPKIItem(const struct TRVKM_EPKIItem* epkiItem, const char* password,
                                                      struct TRVKM_PrivKeyInfoItem** privKeyInfoItem);
/* A PrivateKeyInfo DER encrypted under the password, as key databases
 * store private keys. */
TRVKM_EXPORT int TRVKM_GetEPKIItemFromPrivateKey(const unsigned char* privKeyInfoBER, unsigned int privKeyInfoBERLen,
                                                 const char* password, struct TRVKM_EPKIItem** epkiItem);
/* The DER of the certificate's TBSCertificate, in a TRVKM_Malloc block. */
TRVKM_EXPORT int TRVKM_GetUnsignedCertFromCert(const unsigned char* certData, unsigned int certDataLen,
                                               unsigned char** unsignedCertData, unsigned int* unsignedCertDataLen);

/* Certificates.  A version is 0, 1 or 2 for X.509 versions 1 to 3;
 * validity is 1 to 7300 days (0, when issuing, a year within the
 * issuer's validity).  Without a serial number a random positive 8-byte
 * one is used; a given one is used as it stands.  Certificate files hold
 * DER, or the Base64 armour with saveAsBase64EncodedData non-zero, and
 * replace an existing file only when written whole.  certData comes from
 * TRVKM_Malloc. */
typedef unsigned char TRVKM_X509CERT_VERSION;
struct TRVKM_DNItem;
/* A new key pair with its self-signed certificate, stored trusted under
 * keyLabel, the only default key when setAsDefault is non-zero. */
TRVKM_EXPORT int TRVKM_CreateSelfSignedCert(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel,
                                            const TRVKM_BOOL setAsDefault, const TRVKM_X509CERT_VERSION version,
                                            const unsigned int keySize, const struct TRVKM_DNItem* subject,
                                            const unsigned int numValidDays, const char* certFileName,
                                            const TRVKM_BOOL saveAsBase64EncodedData);
/* Issues a certificate for a PKCS #10 request's subject and key, signed
 * with the key under issuerKeyLabel (null: the default key).  serialNumber
 * is text: "0x" and hexadecimal digit pairs, or else its characters. */
TRVKM_EXPORT int TRVKM_IssueCert(const TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certReqData,
                                 const unsigned int certReqDataLen, const char* issuerKeyLabel,
                                 const TRVKM_X509CERT_VERSION version, const unsigned char* serialNumber,
                                 const unsigned int numValidDays, const char* certFileName,
                                 const TRVKM_BOOL saveAsBase64EncodedData, unsigned char** certData,
                                 unsigned int* certDataLen);
/* The same for a subject and the DER of a SubjectPublicKeyInfo, with the
 * serial number's bytes (at most 64 are used). */
TRVKM_EXPORT int TRVKM_IssueCertWithSubjectInfo(TRVKM_DB_HANDLE keyDbHandle, const struct TRVKM_DNItem* subject,
                                                const unsigned char* subjectPublicKeyData,
                                                unsigned int subjectPublicKeyDataLen, const char* issuerKeyLabel,
                                                TRVKM_X509CERT_VERSION version, const unsigned char* serialNumber,
                                                unsigned int serialNumberLen, unsigned int numValidDays,
                                                const char* certFileName, TRVKM_BOOL saveAsBase64EncodedData,
                                                unsigned char** certData, unsigned int* certDataLen);
/* The public key (SubjectPublicKeyInfo DER), challenge and signature of a
 * signed public key and challenge (SPKAC); each output only when asked
 * for, all null on failure.  The signature is not verified. */
TRVKM_EXPORT int TRVKM_DecodeSignedPublicKeyAndChallenge(const unsigned char* spkacData, unsigned int spkacDataLen,
                                                         unsigned char** publicKeyData,
                                                         unsigned int* publicKeyDataLen, char** challenge,
                                                         unsigned char** signatureData,
                                                         unsigned int* signatureDataLen);

/* Certificate requests (PKCS #10, signed md5WithRSAEncryption).  A new RSA
 * key pair of keySize bits is stored as a pending request under keyLabel;
 * the request goes to certReqFileName as an armoured "NEW CERTIFICATE
 * REQUEST" file and/or to *certReqData (its DER, from TRVKM_Malloc, freed
 * with TRVKM_Free).  A request file is replaced only when everything
 * succeeded.  Re-creating gives a pending request's very bytes, or a new
 * request for a stored certificate's subject and key. */
struct TRVKM_DNItem;
TRVKM_EXPORT int TRVKM_CreateNewCertReq(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel,
                                        const unsigned int keySize, const struct TRVKM_DNItem* subject,
                                        const char* certReqFileName, unsigned char** certReqData,
                                        unsigned int* certReqDataLen);
TRVKM_EXPORT int TRVKM_ReCreateCertReq(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel,
                                       const char* certReqFileName, unsigned char** certReqData,
                                       unsigned int* certReqDataLen);

/* Key rings (the single-file ".kyr" key store).  TRVKM_Kyr2Kdb creates a new
 * key database from a key ring (TRVKM_ERR_DATABASE_ALREADY_EXISTS when any
 * of its files exists, which are left alone; a database it created is
 * removed again when a later step fails).  TRVKM_Kdb2Kyr writes the
 * database's keys, requests and CRLs as a key ring, replacing the file
 * only once the new one is complete.  Private keys are moved to the
 * password of the store written.  An expired password's store gets one
 * that expires 60 days after the conversion. */
TRVKM_EXPORT int TRVKM_Kyr2Kdb(const char* kyrFileName, const char* kyrPwd, const char* keyDbFileName,
                               const char* keyDbPwd);
TRVKM_EXPORT int TRVKM_Kdb2Kyr(const char* keyDbFileName, const char* keyDbPwd, const char* kyrFileName,
                               const char* kyrPwd);

/* Certificate chains.  The chain input is a sequence of entries, each a
 * 3-byte big-endian length and that many bytes of one DER certificate, the
 * certificate to validate first, filling DERCertificateChainLength exactly
 * (else TRVKM_ERR_PARAMETER).  The chain must end in a trusted root of the
 * database; a self-signed target must itself be a trusted record.  The
 * boolean outputs are 0 on every failure. */
struct TRVKM_CertItemList;
TRVKM_EXPORT int TRVKM_ValidateCertChain(TRVKM_DB_HANDLE keyDbHandle, const unsigned char* DERCertificateChain,
                                         unsigned int DERCertificateChainLength,
                                         TRVKM_BOOL* validCertificateChain);
/* 1 when the certificate's signature verifies with its own public key. */
TRVKM_EXPORT int TRVKM_IsSelfSignedCert(const unsigned char* certData, unsigned int certDataLen,
                                        TRVKM_BOOL* isSelfSigned);
/* The certificates of PKCS #7 signed data, issuers first, each once (free
 * with TRVKM_FreeCertItemList); null when there are none. */
TRVKM_EXPORT int TRVKM_ExtractCertListFromPKCS7Data(const unsigned char* pkcs7Data, unsigned int pkcs7DataLen,
                                                    struct TRVKM_CertItemList** certList);

/* Keys: insertion, deletion, import and export.  Labels are unique within
 * the key table and within the request table. */
struct TRVKM_KeyItem;
struct TRVKM_ReqKeyItem;
struct TRVKM_LabelList;

/* Export types of TRVKM_ExportKeys. */
enum { TRVKM_EXPORT_PKCS12 = 1, TRVKM_EXPORT_KEYDB = 2 };

/* Stores a certificate, with its encrypted private key (PKCS #8, under the
 * database's password) when epkiBERLen is not 0, after validating it
 * against the database.  A key that does not open with the database's
 * password or does not belong to the certificate gives
 * TRVKM_ERR_DATABASE_KEY_INTEGRITY; a certificate alone is never default. */
TRVKM_EXPORT int TRVKM_InsertKey(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel,
                                 const unsigned int certBERLen, const unsigned char* certBER,
                                 const unsigned int epkiBERLen, const unsigned char* epkiBER,
                                 const TRVKM_BOOL isTrusted, const TRVKM_BOOL isDefault);
/* Stores a pending request with its encrypted private key. */
TRVKM_EXPORT int TRVKM_InsertReqKey(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel,
                                    const unsigned int certReqBERLen, const unsigned char* certReqBER,
                                    const unsigned int epkiBERLen, const unsigned char* epkiBER);
/* The record's first certificate (and its key when isPrivateKeyPresent). */
TRVKM_EXPORT int TRVKM_InsertKeyItem(const TRVKM_DB_HANDLE keyDbHandle, const struct TRVKM_KeyItem* item);
TRVKM_EXPORT int TRVKM_InsertReqKeyItem(const TRVKM_DB_HANDLE keyDbHandle, const struct TRVKM_ReqKeyItem* item);
/* A label that names no record deletes nothing and gives 0. */
TRVKM_EXPORT int TRVKM_DeleteKey(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel);
TRVKM_EXPORT int TRVKM_DeleteRequestKeyPair(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel);
/* Copies the listed key records of another database file, their private
 * keys re-encrypted under this database's password; a listed label missing
 * there gives TRVKM_ERR_KEY_GET_BY_LABEL and imports nothing. */
TRVKM_EXPORT int TRVKM_ImportKeys(const TRVKM_DB_HANDLE keyDbHandle, const char* srcKeyDbFileName,
                                  const char* srcKeyDbPwd, const struct TRVKM_LabelList* keyLabelList);
/* PKCS #12 files are not supported: TRVKM_ERR_UNSUPPORTED_OPTION. */
TRVKM_EXPORT int TRVKM_ImportKeysFromPFXFile(const TRVKM_DB_HANDLE keyDbHandle, const char* srcPFXFileName,
                                             const char* srcPFXFilePwd);
/* TRVKM_EXPORT_KEYDB copies the listed key records with their issuer
 * chains into the database file (created when there is none);
 * TRVKM_EXPORT_PKCS12 gives TRVKM_ERR_UNSUPPORTED_OPTION. */
TRVKM_EXPORT int TRVKM_ExportKeys(const TRVKM_DB_HANDLE keyDbHandle, const unsigned char exportType,
                                  const char* fileName, const char* password,
                                  const struct TRVKM_LabelList* keyLabelList);
/* The labelled record's certificate as DER or Base64-armoured; the file is
 * replaced only when written whole. */
TRVKM_EXPORT int TRVKM_ExportCert(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, const char* fileName,
                                  const TRVKM_BOOL saveAsBase64EncodedData);

/* Certificates made elsewhere, as DER.  Each is validated against the
 * database before it is stored (TRVKM_CheckCertAsRenewal only compares).
 * A CA's certificate is stored trusted under the label.  A certificate
 * issued for a pending request of this database is stored with the
 * request's private key under the request's label, trusted, and with
 * setAsDefault non-zero as the only default key; the request goes. */
TRVKM_EXPORT int TRVKM_StoreCACert(const TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certData,
                                   const unsigned int certDataLen, const char* keyLabel);
TRVKM_EXPORT int TRVKM_ReceiveCert(const TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certData,
                                   const unsigned int certDataLen, const TRVKM_BOOL setAsDefault);
/* isRenewal 1 when the database holds a certificate of the same key and
 * issuer whose validity starts and ends strictly earlier. */
TRVKM_EXPORT int TRVKM_CheckCertAsRenewal(const TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certData,
                                          unsigned int certDataLen, TRVKM_BOOL* isRenewal);
/* Puts the certificate in place of that of the first record with a private
 * key of the same key and issuer; 0 and nothing changed when there is none. */
TRVKM_EXPORT int TRVKM_RenewCert(const TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certData,
                                 unsigned int certDataLen);

#ifdef __cplusplus
}
#endif

/* The companions, after everything of this header that they use. */
#include "trvkmdn.h"
#include "trvkmrecords.h"
#include "trvkmarmour.h"
#include "trvkmutil.h"

#endif
