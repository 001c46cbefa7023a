/*
 * Putting records into a key database, taking them out, and copying them
 * into another key database or a certificate file.
 *
 * The single-record operations let through whatever the database and the
 * validation raise; the handle operations catch everything and answer a
 * key-management code (0 for success).  Nothing is rolled back: records
 * stored before a failure stay stored.
 */
#ifndef TRVKMINSERT_H
#define TRVKMINSERT_H

#include "trvkmcms.h"

class TRVASNCRLRecordContainer;
class TRVASNKeyPairRecordContainer;
class KMCMSIssuerCache;
class x509_certificate;
struct TRVKM_LabelList;

// Validates the record's certificate first when validate is not 0 (its
// issuers read through the handle's cache where one is given), then
// stores the record; the store writes the new record ID into it.
TRVKM_EXPORT void KMCMS_InsertKeyRecord(TRVDBManager& manager, TRVASNKeyRecord& record, unsigned char validate,
                                        KMCMSIssuerCache* issuers = nullptr);
// A certificate alone, validated and stored trusted under the label.
TRVKM_EXPORT void KMCMS_InsertTrustedCert(TRVDBManager& manager, const x509_certificate& certificate,
                                          const char* label);
// The same, with companions: records that may be the record's issuers and
// may not be stored yet.  With validate, the record's issuer chain is
// stored first (root first); without, every companion is.  A companion or
// chain record whose label is taken, or that is stored already under
// another label, is passed over.
TRVKM_EXPORT void KMCMS_InsertKeyRecord(TRVDBManager& manager, TRVASNKeyRecord& record,
                                        const TRVASNKeyRecordContainer& companions, unsigned char validate);
// Raises the validator's TRVVALException when the record's certificate has
// no valid chain in the database (the companions' certificates helping).
TRVKM_EXPORT void KMCMS_ValidateKeyRecord(TRVDBManager& manager, const TRVASNKeyRecord& record,
                                          const TRVASNKeyRecordContainer& companions,
                                          KMCMSIssuerCache* issuers = nullptr);
// Every request record is accepted.
TRVKM_EXPORT void KMCMS_ValidateKeyPairRecord(TRVDBManager& manager, const TRVASNKeyPairRecord& record);
TRVKM_EXPORT void KMCMS_InsertKeyPairRecord(TRVDBManager& manager, TRVASNKeyPairRecord& record,
                                            unsigned char validate);

// A batch of key records, stored from the last to the first, each with the
// whole batch as companions.  With ignoreDuplicates a record that collides
// with a stored one is skipped.  When the batch brings a default key and
// the database ends up with more than one, one is kept: the database's
// previous default unless preferNewDefault, else the first stored default
// of the batch (in batch order).
TRVKM_EXPORT int KMCMS_InsertKeyRecords(const unsigned int handle, const TRVASNKeyRecordContainer& records,
                                        unsigned char validate, unsigned char ignoreDuplicates,
                                        unsigned char preferNewDefault);
// Request and CRL batches in order; the first failure ends the batch.  A
// failure of the database or of decoding answers 1.
TRVKM_EXPORT int KMCMS_InsertKeyPairRecords(const unsigned int handle, const TRVASNKeyPairRecordContainer& records);
TRVKM_EXPORT int KMCMS_InsertCRLRecords(const unsigned int handle, const TRVASNCRLRecordContainer& records);
// Keys with their CA certificates (stored trusted, labelled by their
// subject in RFC 2253 form); 21 and nothing stored when a key's
// certificate is stored already.
TRVKM_EXPORT int KMCMS_InsertKeysWithRecord(const unsigned int handle, TRVASNKeyRecordContainer& keys,
                                            TRVASNCertificateContainer& caCertificates);

TRVKM_EXPORT int KMCMS_InsertKey(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel,
                                 const unsigned int certBERLen, const unsigned char* certBER,
                                 const unsigned int epkiBERLen, const unsigned char* epkiBER,
                                 const TRVKM_BOOL isTrusted, const TRVKM_BOOL isDefault);
TRVKM_EXPORT int KMCMS_InsertReqKey(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel,
                                    const unsigned int certReqBERLen, const unsigned char* certReqBER,
                                    const unsigned int epkiBERLen, const unsigned char* epkiBER);
TRVKM_EXPORT int KMCMS_DeleteKey(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel);
TRVKM_EXPORT int KMCMS_DeleteRequestKeyPair(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel);

TRVKM_EXPORT int KMCMS_ImportKeys(const TRVKM_DB_HANDLE keyDbHandle, const char* srcKeyDbFileName,
                                  const char* srcKeyDbPwd, const TRVKM_LabelList* keyLabelList);
TRVKM_EXPORT int KMCMS_ImportKeysFromPFXFile(const TRVKM_DB_HANDLE keyDbHandle, const char* srcPFXFileName,
                                             const char* srcPFXFilePwd);
TRVKM_EXPORT int KMCMS_ExportKeys(const TRVKM_DB_HANDLE keyDbHandle, const unsigned char exportType,
                                  const char* fileName, const char* password, const TRVKM_LabelList* keyLabelList);
TRVKM_EXPORT int KMCMS_ExportKeysToPFXFile(const TRVKM_DB_HANDLE keyDbHandle, const char* fileName,
                                           const char* password, const TRVKM_LabelList* keyLabelList);
TRVKM_EXPORT int KMCMS_ExportKeysToDb(const TRVKM_DB_HANDLE keyDbHandle, const char* fileName, const char* password,
                                      const TRVKM_LabelList* keyLabelList);
TRVKM_EXPORT int KMCMS_ExportCert(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, const char* fileName,
                                  const TRVKM_BOOL saveAsBase64EncodedData);

#endif
