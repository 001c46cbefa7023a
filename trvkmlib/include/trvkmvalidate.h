/*
 * Certificate validation against a key database: the validator set-up
 * (the PKIX validator first, the basic X.509 validator second, the first
 * answer 0 wins), single certificates, chains handed in by applications,
 * issuer chains of stored keys, the self-signed test and the certificates
 * of PKCS #7 signed data.  C++ linkage, exported for the library's other
 * units and for tests.
 */
#ifndef TRVKMVALIDATE_H
#define TRVKMVALIDATE_H

#include "trvkm.h"

class r_buffer_t;
class TRVASNCertificateContainer;
class TRVASNKeyRecord;
class TRVASNKeyRecordContainer;
class KMCMSIssuerCache;
class TRVDBManager;
class TRVVALManager;
class x509_certificate;
struct TRVKM_CertItemList;

// A new manager owned by the caller.  With a database its validators take
// the trusted self-signed records as trust points and the trusted records
// and the CRLs as chain certificates and revocation lists; without one they
// have no data sources at all.  Loading failures raise 571011, a plug-in
// that makes no validator 575006.  With a cache (a handle's, outliving the
// manager made) the trusted records are read through it.
TRVKM_EXPORT TRVVALManager* KMCMS_MakeTRVVALManager(TRVDBManager* manager, KMCMSIssuerCache* issuers = nullptr);

// Raises TRVVALException with the validators' code when the certificate is
// not valid.  A self-issued certificate is judged on its own, without the
// database; any other needs a chain to a trusted root of the database.
// The further certificates (null for none) are chain candidates only.
TRVKM_EXPORT void KMCMS_ValidateCert(TRVDBManager* manager, const x509_certificate& certificate,
                                     const TRVASNCertificateContainer* furtherCertificates,
                                     KMCMSIssuerCache* issuers = nullptr);
// valid becomes 1 with result 0; otherwise the mapped code, valid 0.
TRVKM_EXPORT int KMCMS_IsValidCert(TRVDBManager* manager, const x509_certificate& certificate,
                                   const TRVASNCertificateContainer* furtherCertificates, unsigned char& valid);

// The chain input: entries of a 3-byte big-endian length and that many
// bytes of DER, the certificate to validate first, filling the length
// exactly (else 57).  A self-signed target must also be a trusted record
// of the database (else 46).
TRVKM_EXPORT int KMCMS_ValidateCertChain(TRVKM_DB_HANDLE keyDbHandle, const unsigned char* DERCertificateChain,
                                         unsigned int DERCertificateChainLength,
                                         TRVKM_BOOL* validCertificateChain);
// The same list, the view starting at the first certificate (behind its
// length field) and as long as the whole list with that field; the first
// certificate's length given apart.  Raises TRVVALException when the
// chain is not valid, TRVVALException 571002 when the lengths do not fit.
TRVKM_EXPORT void KMCMS_ValidateCertChain(TRVDBManager* manager, const r_buffer_t& list, unsigned int firstLength);

// The key records of the certificate's issuers, root first, down to its
// direct issuer, found in the database or else among the companions (as
// copies); null for a self-issued certificate or a chain of the
// certificate alone.  Raises TRVVALException when no chain can be built.
TRVKM_EXPORT TRVASNKeyRecordContainer* KMCMS_GetIssuerChain(TRVDBManager& manager, const TRVASNKeyRecord& record,
                                                            const TRVASNKeyRecordContainer* companions);
// Appends to certificates, once each and in walk order (from each record's
// direct issuer up to its root), the chain certificates of the records that
// are neither in the container yet nor among the records' own
// certificates.  Raises TRVVALException when a chain cannot be built.
TRVKM_EXPORT void KMCMS_AddIssuerChains(TRVASNCertificateContainer& certificates, TRVDBManager& manager,
                                        const TRVASNKeyRecordContainer& records);

// isSelfSigned is 1 when the certificate's signature verifies with its
// own public key (names are not compared).
TRVKM_EXPORT int KMCMS_IsSelfSignedCert(const unsigned char* certData, unsigned int certDataLen,
                                        TRVKM_BOOL* isSelfSigned);

// The certificates of PKCS #7 signed data, issuers first, each once; null
// when there are none.  Anything but signed data gives 1.
TRVKM_EXPORT int KMCMS_ExtractCertListFromPKCS7Data(const unsigned char* pkcs7Data, unsigned int pkcs7DataLen,
                                                    TRVKM_CertItemList** certList);

#endif
