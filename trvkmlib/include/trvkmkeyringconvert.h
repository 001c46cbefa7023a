/*
 * Conversion between key rings and key databases (C++ linkage).
 *
 * Key ring to key database: certificate elements (with or without a
 * private key) become key records built from their first certificate,
 * trusted as the element's flag says and never default; request-key
 * elements become pending requests whose PKCS #10 request is rebuilt and
 * signed with the element's key; CRL elements become CRL records; elements
 * holding a public key alone are skipped.
 *
 * Key database to key ring: the elements are the requests, then the key
 * records (the database's default key first), then the CRLs, each group
 * in the reverse of its container's order, then the three built-in public
 * keys, trusted.  Private keys are wrapped under the key-ring password.
 *
 * Results are 0 or a TRVKM_ERR_ code; nothing raised leaves an operation
 * that returns an int.
 */
#ifndef TRVKMKEYRINGCONVERT_H
#define TRVKMKEYRINGCONVERT_H

#include "trvkm.h"
#include "trvkmkeyring.h"

class TRVASNCRLRecord;
class TRVASNCRLRecordContainer;
class TRVASNKeyPairRecord;
class TRVASNKeyPairRecordContainer;
class TRVASNKeyRecord;
class TRVASNKeyRecordContainer;

// Appends to target a copy of every record of source, in order; when the
// passwords differ, each private key of a copy is decrypted with the source
// password and encrypted again under the target password.  On a failure
// the target keeps the copies made so far.
TRVKM_EXPORT int KMCMS_UpdateKeysWithPasswd(TRVASNKeyRecordContainer& target, const char* targetPassword,
                                            const TRVASNKeyRecordContainer& source, const char* sourcePassword);
TRVKM_EXPORT int KMCMS_UpdateKeypairsWithPasswd(TRVASNKeyPairRecordContainer& target, const char* targetPassword,
                                                const TRVASNKeyPairRecordContainer& source,
                                                const char* sourcePassword);

// The operations of TRVKM_Kyr2Kdb and TRVKM_Kdb2Kyr, with the passwords
// as they open their files.  Kyr2Kdb creates the database (9 when any of
// its files exists) and removes what it created when a later step fails.
TRVKM_EXPORT int KMCMS_Kyr2Kdb(const char* kyrFileName, const char* kyrPwd, const char* keyDbFileName,
                               const char* keyDbPwd);
TRVKM_EXPORT int KMCMS_Kdb2Kyr(const char* keyDbFileName, const char* keyDbPwd, const char* kyrFileName,
                               const char* kyrPwd);

// Key ring to records.  The readers fill the containers from the key ring
// at path; the Webdb forms work on a key ring in memory.
TRVKM_EXPORT int WEBDB_GetKyrRecords(const char* path, const char* password, long* expiry,
                                     TRVASNKeyRecordContainer& keys, TRVASNKeyPairRecordContainer& keyPairs,
                                     TRVASNCRLRecordContainer& crls);
TRVKM_EXPORT int WEBDB_GetKyrExpireTime(const char* path, const char* password, long* expiry);
TRVKM_EXPORT int WEBDB_GetKyrKeyRecords(TRVASNKeyRecordContainer& keys, const char* path, const char* password);
TRVKM_EXPORT int WEBDB_GetKyrReqKeyRecords(TRVASNKeyPairRecordContainer& keyPairs, const char* path,
                                           const char* password);
TRVKM_EXPORT int WEBDB_GetKyrCRLRecords(TRVASNCRLRecordContainer& crls, const char* path, const char* password);
TRVKM_EXPORT int WEBDB_GetWebdbKeyRecords(TRVASNKeyRecordContainer& keys, const _webdb_head* head);
// The requests' keys are opened with the head's password.
TRVKM_EXPORT int WEBDB_GetWebdbReqKeyRecords(TRVASNKeyPairRecordContainer& keyPairs, const _webdb_head* head);
TRVKM_EXPORT int WEBDB_GetWebdbCRLRecords(TRVASNCRLRecordContainer& crls, const _webdb_head* head);
// One key record per certificate of the element.  These three raise
// TRV_ERR_INVALID_ARGUMENT for an element of another kind or without a
// label, and the runtime's exceptions for undecodable blocks.
TRVKM_EXPORT void WEBDB_ConvertWebdbToKeyRec(TRVASNKeyRecordContainer& keys, _WEBDB* element);
TRVKM_EXPORT void WEBDB_ConvertWebdbToKeyPairRec(_WEBDB* element, const char* password,
                                                 TRVASNKeyPairRecord& record);
TRVKM_EXPORT void WEBDB_ConvertWebdbToCRLRec(_WEBDB* element, TRVASNCRLRecord& record);

// Records to key ring.  WEBDB_WriteX509RecordsToKyrFile gives
// TRVKM_ERR_KDB2KYR when a record cannot become an element.
TRVKM_EXPORT int WEBDB_WriteX509RecordsToKyrFile(const char* path, const char* password, long expiry,
                                                 const TRVASNKeyRecordContainer& keys,
                                                 const TRVASNKeyPairRecordContainer& keyPairs,
                                                 const TRVASNCRLRecordContainer& crls);
// A new head (TRVKM_Malloc; release with webdb_deletewholedb and
// TRVKM_Free), or null on any failure and for a null password.
TRVKM_EXPORT _webdb_head* WEBDB_GetKyrData(const char* password, long expiry, const TRVASNKeyRecordContainer& keys,
                                           const TRVASNKeyPairRecordContainer& keyPairs,
                                           const TRVASNCRLRecordContainer& crls);
// New elements (release with webdb_freewebdb), or null on any failure.
// The private keys are under password and are wrapped anew under it.
TRVKM_EXPORT _WEBDB* WEBDB_ConvertKeyRecordToWebdb(const TRVASNKeyRecord& record, const char* password);
TRVKM_EXPORT _WEBDB* WEBDB_ConvertKeyPairRecordToWebdb(const TRVASNKeyPairRecord& record, const char* password);
TRVKM_EXPORT _WEBDB* WEBDB_ConvertCRLRecordToWebdb(const TRVASNCRLRecord& record);
TRVKM_EXPORT _WEBDB* WEBDB_ConvertPublicKeyToWebdb(const unsigned char* subject, unsigned int subjectLength,
                                                   const unsigned char* publicKey, unsigned int publicKeyLength,
                                                   const char* label, char flags);

#endif
