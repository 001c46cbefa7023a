/*
 * Certificate requests (PKCS #10) and the builders of the three kinds of
 * key-database records.
 *
 * The builders copy every member through its DER encoding, so the record
 * they fill owns independent copies; they set the record ID to 0 (the
 * store writes the real one on insertion) and leave the user fields
 * absent.  A failing copy or selection raises TRVASNException with the
 * ASN.1 runtime's code; the partly filled record is then the caller's to
 * discard.
 */
#ifndef TRVKMREQUEST_H
#define TRVKMREQUEST_H

#include "trvkmcms.h"

class AlgorithmIdentifier;
class asn_bitstring;
class asn_x500name;
class CertificateList;
class CertificationRequest;
class CertificationRequestInfo;
class SubjectPublicKeyInfo;
class TRVASNCRLRecord;
struct TRVKM_DNItem;

// The operations of TRVKM_CreateNewCertReq and TRVKM_ReCreateCertReq.
// At least one of fileName and data is given, length with data; the file
// gets the armoured request (a temporary file renamed over it only when
// everything succeeded), data a TRVKM_Malloc copy of its DER.  A new
// request is stored as a pending request under the database password; a
// label that names neither a key record nor a pending request gives
// TRVKM_ERR_KEY_GET_BY_LABEL and writes nothing.
TRVKM_EXPORT int KMCMS_CreateNewCertReq(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel,
                                        const unsigned int keySize, const TRVKM_DNItem* subject,
                                        const char* certReqFileName, unsigned char** certReqData,
                                        unsigned int* certReqDataLen);
TRVKM_EXPORT int KMCMS_ReCreateCertReq(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel,
                                       const char* certReqFileName, unsigned char** certReqData,
                                       unsigned int* certReqDataLen);
// A new request, signed anew, for the certificate's subject and key;
// TRVKM_ERR_KEYDB_PRIVATE_KEY_NULL for a record without a private key.
TRVKM_EXPORT int KMCMS_ReCreateCertReqFromKeyRecord(const TRVASNKeyRecord& record, const char* password,
                                                    TRVBuffer& der);
// The stored request as it is; the password is not used.
TRVKM_EXPORT int KMCMS_ReCreateCertReqFromKeyPairRecord(const TRVASNKeyPairRecord& record, const char* password,
                                                        TRVBuffer& der);
// Version 0; attributes is the DER of the [0] attribute set, or empty for
// none (written A0 00).
TRVKM_EXPORT void KMCMS_BuildCertificationRequestInfo(const asn_x500name& subject,
                                                      const SubjectPublicKeyInfo& publicKey,
                                                      const TRVBuffer& attributes, CertificationRequestInfo& info);
TRVKM_EXPORT void KMCMS_BuildCertificationRequest(const CertificationRequestInfo& info,
                                                  const AlgorithmIdentifier& algorithm,
                                                  const asn_bitstring& signature, CertificationRequest& request);
// The request of no attributes for the subject and key, signed by the
// private key (md5WithRSAEncryption); the one way every request is made.
TRVKM_EXPORT void KMCMS_SignCertificationRequest(const asn_x500name& subject, const SubjectPublicKeyInfo& publicKey,
                                                 const PrivateKeyInfo& privateKey, CertificationRequest& request);

// Entry [0]: the pending request with its wrapped key; flags 0.
TRVKM_EXPORT void KMCMS_BuildKeyPairRecord(const CertificationRequest& request,
                                           const EncryptedPrivateKeyInfo& privateKey, const TRVASNLabelString& label,
                                           TRVASNKeyPairRecord& record);
// Entry [1]: a certificate alone.  Flags: 1 when trusted, plus 2 when
// default (any non-zero byte counts as true).
TRVKM_EXPORT void KMCMS_BuildKeyRecord(const x509_certificate& certificate, const TRVASNLabelString& label,
                                       TRVASNKeyRecord& record, unsigned char trusted, unsigned char isDefault);
// Entry [2]: a certificate with its wrapped private key; flags as above.
TRVKM_EXPORT void KMCMS_BuildKeyRecord(const x509_certificate& certificate, const EncryptedPrivateKeyInfo& privateKey,
                                       const TRVASNLabelString& label, TRVASNKeyRecord& record, unsigned char trusted,
                                       unsigned char isDefault);
// The two steps of entry [1] or [2] from a certificate's DER: its decoding
// straight into the record (a copy through DER would encode and decode it
// once more), then the private key when there is one, the label and flags.
// A label that is the record's own (made there by the caller) stays as made.
TRVKM_EXPORT const x509_certificate& KMCMS_DecodeKeyRecordCertificate(const r_buffer_t& der, bool withPrivateKey,
                                                                      TRVASNKeyRecord& record);
TRVKM_EXPORT void KMCMS_CompleteKeyRecord(const EncryptedPrivateKeyInfo* privateKey, const TRVASNLabelString& label,
                                          TRVASNKeyRecord& record, unsigned char trusted, unsigned char isDefault);
TRVKM_EXPORT void KMCMS_BuildCRLRecord(const CertificateList& crl, const TRVASNLabelString& label,
                                       TRVASNCRLRecord& record);

// Whether a key record has the label, or a pending request has it when the
// request file was there at opening.  0 for a null entry or label.
TRVKM_EXPORT unsigned char KMCMS_IsKeyLabelUsed(const DBList_Entry* entry, const char* label);
// Whether the entry's request file was there when the database was opened.
TRVKM_EXPORT unsigned char DBList_getReqPresent(const DBList_Entry* entry);

#endif
