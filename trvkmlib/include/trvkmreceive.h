/*
 * Certificates made elsewhere brought into an open key database: a CA's
 * certificate stored as a trusted root, the certificate a CA issued for one
 * of the database's pending requests received onto the request's private
 * key, and renewed certificates of keys the database holds.  Certificates
 * are matched to records by public key and issuer name; private keys move
 * from the request table into the key table as stored, never unwrapped.
 */
#ifndef TRVKMRECEIVE_H
#define TRVKMRECEIVE_H

#include "trvkm.h"

// Validated against the database, then stored trusted, not default, under
// the label.
TRVKM_EXPORT int KMCMS_StoreCACert(TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certData,
                                   unsigned int certDataLen, const char* keyLabel);
// Validated against the database, then stored with the private key and the
// label of the pending request of its public key, trusted; with
// setAsDefault non-zero, the database's only default key.  The pending
// request is deleted.
TRVKM_EXPORT int KMCMS_ReceiveCert(TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certData,
                                   unsigned int certDataLen, TRVKM_BOOL setAsDefault);
// isRenewal 1 when a stored certificate of the same key and issuer has a
// strictly earlier start and a strictly earlier end.
TRVKM_EXPORT int KMCMS_CheckCertAsRenewal(TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certData,
                                          unsigned int certDataLen, TRVKM_BOOL* isRenewal);
// Validated against the database, then put in place of the certificate of
// the first record with a private key of the same key and issuer (the
// record's key, label, flags and record ID stay); dates are not compared.
// No such record: 0 and nothing changed.
TRVKM_EXPORT int KMCMS_RenewCert(TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certData,
                                 unsigned int certDataLen);

#endif
