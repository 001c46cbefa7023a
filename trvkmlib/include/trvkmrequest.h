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

class asn_x500name;
class CertificateList;
class CertificationRequest;
class CertificationRequestInfo;
class SubjectPublicKeyInfo;
class TRVASNCRLRecord;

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
TRVKM_EXPORT void KMCMS_BuildCRLRecord(const CertificateList& crl, const TRVASNLabelString& label,
                                       TRVASNCRLRecord& record);

// Whether a key record has the label, or a pending request has it when the
// request file was there at opening.  0 for a null entry or label.
TRVKM_EXPORT unsigned char KMCMS_IsKeyLabelUsed(const DBList_Entry* entry, const char* label);
// Whether the entry's request file was there when the database was opened.
TRVKM_EXPORT unsigned char DBList_getReqPresent(const DBList_Entry* entry);

#endif
