/*
 * The library's own operations behind the TRVKM_ interface, exported under
 * their names for the library's other units and for tests (C++ linkage).
 */
#ifndef TRVKMCMS_H
#define TRVKMCMS_H

#include "trvkm.h"
#include "trvkmdigest.h"

#include "trvbuffer.h"
#include "trvexception.h"
#include "trvkrykeypair.h"
#include "trvstring.h"

#include <cstdint>

class AlgorithmIdentifier;
class asn_bitstring;
class asn_object;
class buffer_t;
class EncryptedPrivateKeyInfo;
class PrivateKeyInfo;
class TRVASNCertificateContainer;
class TRVASNKeyPairRecord;
class TRVASNKeyRecord;
class TRVASNKeyRecordContainer;
class TRVASNLabelString;
class TRVDBManager;
class TRVKRYAlgorithmFactory;
class TRVKRYKey;
class Validity;
class x509_certificate;

// Set-up, factory, exception texts, error mapping and trace.
TRVKM_EXPORT int KMCMS_InitLog();
TRVKM_EXPORT int KMCMS_InitAlgorithmFactory();
// The library's factory; null before TRVKM_Init made it.
TRVKM_EXPORT const TRVKRYAlgorithmFactory* KMCMS_GetAlgorithmFactory();
// The mutex-table handle guarding the factory's digest makers; 0 for none.
TRVKM_EXPORT unsigned int KMCMS_GetFactoryMutexHandle();
TRVKM_EXPORT void KMCMS_InitExceptionGlobals();
TRVKM_EXPORT void KMCMS_SetExceptionGlobals(const TRVException& exception);
TRVKM_EXPORT char* KMCMS_GetExceptionClassName();
TRVKM_EXPORT char* KMCMS_GetExceptionClassMessage();
// Traces the exception, then maps its code onto 1 to 124.
TRVKM_EXPORT int KMCMS_GetErrorCode(const TRVException& exception);
// The mapping alone.
TRVKM_EXPORT int KMCMS_MapErrorCode(int coreCode);
TRVKM_EXPORT int KMCMS_StartTrace(const char* ignoredName, const char* traceFileName, unsigned int levelFlags,
                                  unsigned int componentFlags);
TRVKM_EXPORT int KMCMS_StopTrace();
TRVKM_EXPORT int KMCMS_GetMaxCryptoKeySize(TRVKM_CryptoAlgorithm algorithm);
TRVKM_EXPORT TRVKM_BOOL KMCMS_IsKRBGenerationAllowed(TRVKM_CryptoAlgorithm algorithm);

// Open-database list.  An entry is counted: the list holds one reference
// while it lists the entry, every lookup one more until it is released.
// The entry and its manager go with the last reference.
struct DBList_Entry;
TRVKM_EXPORT int DBList_Init();
TRVKM_EXPORT int DBList_add(const char* keyDbFileName, const char* password, long expireTime,
                            const char* reqDbFileName, const char* crlDbFileName, unsigned char reqPresent,
                            unsigned char crlPresent, TRVDBManager* manager, TRVKM_DB_HANDLE* handle);
// A held entry, or null for a handle that is not listed.
TRVKM_EXPORT DBList_Entry* DBList_getDBEntry(TRVKM_DB_HANDLE handle);
TRVKM_EXPORT void DBList_releaseDBEntry(DBList_Entry* entry);
TRVKM_EXPORT const char* DBList_getKeyDbFileName(const DBList_Entry* entry);
// A copy of the entry's password, taken under the list lock (a password
// change rewrites it there), into size bytes (TRVKM_MAX_PASSWORD + 1 hold
// any); 0, 58 for a null argument, 92 for a null entry.
TRVKM_EXPORT int DBList_getKeyDbPwd(const DBList_Entry* entry, char* password, unsigned int size);
TRVKM_EXPORT int32_t DBList_getExpireTime(const DBList_Entry* entry);
TRVKM_EXPORT TRVDBManager* DBList_getDBManager(const DBList_Entry* entry);
// The entry's kept key items, or null.
class KMCMSKeyItemCache;
TRVKM_EXPORT KMCMSKeyItemCache* DBList_getKeyItemCache(const DBList_Entry* entry);
// The entry's kept issuers, or null.
class KMCMSIssuerCache;
TRVKM_EXPORT KMCMSIssuerCache* DBList_getIssuerCache(const DBList_Entry* entry);
// Every listed entry of the key file takes the password (cut to 128).
TRVKM_EXPORT void DBList_setKeyDbPwd(const char* keyDbFileName, const char* password);
// Unlists the handle at once; the entry goes when its last holder lets go.
TRVKM_EXPORT void DBList_delete(TRVKM_DB_HANDLE handle);

// Holds a listed entry for the length of a scope.
class TRVKM_EXPORT KMCMSDBEntryHold {
public:
    explicit KMCMSDBEntryHold(TRVKM_DB_HANDLE handle) : m_entry(DBList_getDBEntry(handle)) {}
    ~KMCMSDBEntryHold() { DBList_releaseDBEntry(m_entry); }
    KMCMSDBEntryHold(const KMCMSDBEntryHold&) = delete;
    KMCMSDBEntryHold& operator=(const KMCMSDBEntryHold&) = delete;
    const DBList_Entry* entry() const { return m_entry; }
    TRVDBManager* manager() const { return m_entry != nullptr ? DBList_getDBManager(m_entry) : nullptr; }

private:
    DBList_Entry* m_entry;
};

// Key-record operations.
TRVKM_EXPORT unsigned char KMCMS_GetIsTrusted(const TRVASNKeyRecord& record);
TRVKM_EXPORT unsigned char KMCMS_GetIsDefault(const TRVASNKeyRecord& record);
TRVKM_EXPORT int KMCMS_SetIsTrusted(TRVASNKeyRecord& record, unsigned char on);
TRVKM_EXPORT int KMCMS_SetIsDefault(TRVASNKeyRecord& record, unsigned char on);
TRVKM_EXPORT unsigned char KMCMS_IsEncryptedPrivateKeyInfoPresent(const TRVASNKeyRecord& record);
TRVKM_EXPORT TRVASNKeyRecord* KMCMS_GetKeyByLabel(TRVDBManager& manager, const char* label);
TRVKM_EXPORT TRVASNKeyPairRecord* KMCMS_GetKeyPairByLabel(TRVDBManager& manager, const char* label);
TRVKM_EXPORT TRVASNKeyRecord* KMCMS_GetFirstPrivateKeyRecord(TRVDBManager& manager);
TRVKM_EXPORT TRVASNKeyRecord* KMCMS_KeyDbGetDefaultKeyRec(TRVDBManager& manager);
TRVKM_EXPORT void KMCMS_KeyDbTurnOffDefault(TRVDBManager& manager);
TRVKM_EXPORT void KMCMS_ConvertToTRVASNLabelString(const char* text, TRVASNLabelString& label);
TRVKM_EXPORT char* KMCMS_GetStringFromTRVASNLabelString(const TRVASNLabelString& label);
TRVKM_EXPORT TRVString KMCMS_GetAsString(const buffer_t& buffer);
TRVKM_EXPORT void KMCMS_CopyObject(const asn_object& from, asn_object& to);
TRVKM_EXPORT void KMCMS_GetCertificateContainer(const TRVASNKeyRecordContainer& records,
                                                TRVASNCertificateContainer& certificates);
TRVKM_EXPORT TRVASNKeyRecord* KMCMS_GetKeyByCertificate(const TRVASNKeyRecordContainer& records,
                                                        const x509_certificate& certificate);
TRVKM_EXPORT int KMCMS_IsMemberKeyRec(const TRVASNKeyRecord& record, const TRVASNKeyRecordContainer& records);
TRVKM_EXPORT int KMCMS_IsMemberCert(const x509_certificate& certificate,
                                    const TRVASNCertificateContainer& certificates);
TRVKM_EXPORT int KMCMS_Within(const Validity& validity);
TRVKM_EXPORT int KMCMS_Within(const Validity& inner, const Validity& outer);
TRVKM_EXPORT int KMCMS_GetKeySizeInBits(const TRVASNKeyRecord& record);
TRVKM_EXPORT int KMCMS_GetKeySizeInBits(const TRVKRYKey& key);
TRVKM_EXPORT void KMCMS_DumpException(const TRVException& exception);

// Toolbox wrappers over the library's factory; failures pass as raised.
TRVKM_EXPORT TRVBuffer KMCMS_GenerateRandomData(unsigned int count, const TRVBuffer* seed);
TRVKM_EXPORT TRVKRYKeyPair KMCMS_RSA_GenerateKeyPair(unsigned int keySizeInBits);
TRVKM_EXPORT TRVBuffer KMCMS_SHA1_DigestData(const TRVBuffer& data);
TRVKM_EXPORT void KMCMS_GetEncryptedPrivateKeyInfo(const PrivateKeyInfo& privateKey, const TRVBuffer& password,
                                                   EncryptedPrivateKeyInfo& result);
TRVKM_EXPORT void KMCMS_GetEncryptedPrivateKeyInfoWithPBE_DESCBC_MD2(const PrivateKeyInfo& privateKey,
                                                                    const TRVBuffer& password,
                                                                    EncryptedPrivateKeyInfo& result);
TRVKM_EXPORT void KMCMS_GetPrivateKeyInfo(const EncryptedPrivateKeyInfo& encryptedKey, const TRVBuffer& password,
                                          PrivateKeyInfo& result);
TRVKM_EXPORT void KMCMS_SignData(const PrivateKeyInfo& privateKey, const TRVBuffer& data,
                                 const AlgorithmIdentifier& signatureAlgorithm, asn_bitstring& signature);
TRVKM_EXPORT TRVBuffer KMCMS_ConvertBuffer(const trvkm_buffer* buffer);
// Raises the int 71 when the copy cannot be allocated.
TRVKM_EXPORT void KMCMS_ConvertBuffer(const TRVBuffer* from, trvkm_buffer& to);

// Life cycle.  Names are at most TRVKM_MAX_FILENAME characters.
TRVKM_EXPORT int KMUTL_GetDerivedFileName(char* out, const char* name, const char* suffix);
TRVKM_EXPORT int KMCMS_GetFullPathName(char* fullName, const char* name);
TRVKM_EXPORT int KMCMS_GetBaseName(char* out, const char* name);
TRVKM_EXPORT int KMCMS_GetExtensionName(char* out, const char* name);
TRVKM_EXPORT int KMCMS_CreateNewKeyDb(const char* name, const char* password, long expireTime,
                                      TRVKM_DB_HANDLE* handle);
TRVKM_EXPORT int KMCMS_CreateEmptyNewKeyDb(const char* name, const char* password, long expireTime,
                                           TRVKM_DB_HANDLE* handle);
TRVKM_EXPORT int KMCMS_InsertDefaultTrustCACertificates(TRVKM_DB_HANDLE handle);
TRVKM_EXPORT int KMCMS_OpenKeyDb(const char* name, const char* password, TRVKM_DB_HANDLE* handle);
TRVKM_EXPORT int KMCMS_CloseKeyDb(TRVKM_DB_HANDLE handle);
// A private manager for one operation, owned by the caller.  Failures
// raise a TRVASNException whose code is the key-management code.
TRVKM_EXPORT TRVDBManager* KMCMS_ConnectKeyDb(const char* name, const char* password, unsigned char checkExpiry);
// Leaves in realPassword the form of the password (whole, its first 8 or
// its first 32 characters) that opens the database.
TRVKM_EXPORT int KMCMS_DetectRealPassword(const char* name, const char* password, char* realPassword,
                                          unsigned int realPasswordSize);
TRVKM_EXPORT int KMCMS_GetKeyDbPwdExpireTime(const char* name, const char* password, long* expireTime);

// Password change.  A pass re-encrypts, in table order, the private keys
// not yet under toPassword, at most limit of them (0: all), and leaves in
// count the number it re-encrypted and wrote.
TRVKM_EXPORT int KMCMS_KeyDbUpdateEPKIWithNewPwd(TRVDBManager& manager, const char* fromPassword,
                                                 const char* toPassword, int limit, int* count);
TRVKM_EXPORT int KMCMS_ReqKeyDbUpdateEPKIWithNewPwd(TRVDBManager& manager, const char* fromPassword,
                                                    const char* toPassword, int limit, int* count);
TRVKM_EXPORT int KMCMS_ChangeKeyDbPwd(const char* name, const char* oldPassword, const char* newPassword,
                                      long newExpireTime, long* oldExpireTime);

// Stash file: the password in a TRVKM_Malloc block that the caller wipes
// and frees.
TRVKM_EXPORT int TRVKM_RecoverKeyDbPwd(const char* keyDbFileName, char** keyDbPwd);

#endif
