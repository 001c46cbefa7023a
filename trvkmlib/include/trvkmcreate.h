/*
 * Certificates made by the key-management library: self-signed ones with
 * a new key pair, stored as key records, and ones issued from requests or
 * from a subject and public key, signed with a key of the open database.
 * Every certificate is signed md5WithRSAEncryption (NULL parameters) and
 * carries no extensions or unique identifiers.
 *
 * These operations raise toolkit exceptions or key-management codes as
 * thrown ints; the KMCMS_ forms of the public functions catch everything.
 */
#ifndef TRVKMCREATE_H
#define TRVKMCREATE_H

#include "trvkm.h"

#include "trvbuffer.h"

#include <cstdint>

class AlgorithmIdentifier;
class asn_bitstring;
class asn_integer;
class asn_x500name;
class PrivateKeyInfo;
class SubjectPublicKeyInfo;
class TBSCertificate;
class Validity;
class WexoTime;
class x509_certificate;

// Longest validity, in days, of a new certificate.
const unsigned int KMCMS_MAX_VALID_DAYS = 7300;
// Longest serial number, in content octets.
const unsigned int KMCMS_MAX_SERIAL_BYTES = 64;

// Seconds since 1970 (64-bit) as a UTC time; a time the runtime cannot
// hold raises TRVASNException with its code.
TRVKM_EXPORT void KMCMS_SetWexoTimeValue(int64_t seconds, WexoTime& time);
// From one day back to days (365 for 0) from now.
TRVKM_EXPORT void KMCMS_MakeCertificateValidity(unsigned int days, Validity& validity);
// Within the issuer's validity: 39 (thrown) when now lies outside it, 40
// when the days asked for would outlast it; 0 days is shortened to end a
// second before the issuer.
TRVKM_EXPORT void KMCMS_MakeCertificateValidity(unsigned int days, const Validity& issuerValidity,
                                                Validity& validity);
// The same with the clock reading given, for the callers above and tests.
TRVKM_EXPORT void KMCMS_MakeCertificateValidityAt(int64_t now, unsigned int days, const Validity& issuerValidity,
                                                  Validity& validity);

// Serial numbers, content octets as given.  Random ones are 8 bytes whose
// first has its top bit clear and the next bit set: positive and
// minimally encoded.
TRVKM_EXPORT void KMCMS_MakeRandomSerial(asn_integer& serial);
// "0x" and pairs of hexadecimal digits give those bytes; any other text
// its characters; at most 64 bytes; null or empty text a random serial.
TRVKM_EXPORT void KMCMS_MakeSerialFromText(const char* text, asn_integer& serial);
// The first 64 bytes; none a random serial.
TRVKM_EXPORT void KMCMS_MakeSerialFromBytes(const unsigned char* bytes, unsigned int length, asn_integer& serial);
// The shortest two's-complement form of the value.
TRVKM_EXPORT void KMCMS_SetIntegerValue(int64_t value, asn_integer& integer);

// md5WithRSAEncryption with NULL parameters.
TRVKM_EXPORT void KMCMS_MakeSignatureAlgorithm(AlgorithmIdentifier& algorithm);

TRVKM_EXPORT void KMCMS_BuildTBSCertificate(TRVKM_X509CERT_VERSION version, const asn_integer& serial,
                                            const AlgorithmIdentifier& signatureAlgorithm,
                                            const asn_x500name& issuer, const Validity& validity,
                                            const asn_x500name& subject, const SubjectPublicKeyInfo& publicKey,
                                            const TRVBuffer& extensions, TBSCertificate& out);
TRVKM_EXPORT void KMCMS_BuildCertificate(const TBSCertificate& tbs, const AlgorithmIdentifier& signatureAlgorithm,
                                         const asn_bitstring& signature, x509_certificate& out);
// 121 (thrown) past 7300 days, 37 for a version other than 0, 1, 2.  An
// empty issuer validity makes the two-argument validity.
TRVKM_EXPORT void KMCMS_MakeCertificate(TRVKM_X509CERT_VERSION version, const asn_integer& serial,
                                        const asn_x500name& issuer, const asn_x500name& subject, unsigned int days,
                                        const TRVBuffer& issuerValidity, const TRVBuffer& extensions,
                                        const PrivateKeyInfo& issuerKey, const SubjectPublicKeyInfo& subjectKey,
                                        const AlgorithmIdentifier& signatureAlgorithm, x509_certificate& out);
// A new RSA key pair as the certificate and request builders take it;
// privateKey should be made ASN_SENSITIVE.
TRVKM_EXPORT void KMCMS_MakeRSAKeyPair(unsigned int keySize, SubjectPublicKeyInfo& publicKey,
                                       PrivateKeyInfo& privateKey);
// A new RSA key pair and its certificate; the private key info DER is a
// sensitive buffer.
TRVKM_EXPORT void KMCMS_MakeSelfSignedCert(TRVKM_X509CERT_VERSION version, unsigned int keySize,
                                           const asn_x500name& subject, unsigned int days,
                                           const unsigned char* extensions, unsigned int extensionsLength,
                                           TRVBuffer& certificate, TRVBuffer& privateKeyInfo);

TRVKM_EXPORT int KMCMS_CreateSelfSignedCert(TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel,
                                            TRVKM_BOOL setAsDefault, TRVKM_X509CERT_VERSION version,
                                            unsigned int keySize, const struct TRVKM_DNItem* subject,
                                            unsigned int numValidDays, const char* certFileName,
                                            TRVKM_BOOL saveAsBase64EncodedData);
TRVKM_EXPORT int KMCMS_IssueCert(TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certReqData,
                                 unsigned int certReqDataLen, const char* issuerKeyLabel,
                                 TRVKM_X509CERT_VERSION version, const unsigned char* serialNumber,
                                 unsigned int numValidDays, const char* certFileName,
                                 TRVKM_BOOL saveAsBase64EncodedData, unsigned char** certData,
                                 unsigned int* certDataLen);
TRVKM_EXPORT int KMCMS_IssueCertWithSubjectInfo(TRVKM_DB_HANDLE keyDbHandle, const struct TRVKM_DNItem* subject,
                                                const unsigned char* subjectPublicKeyData,
                                                unsigned int subjectPublicKeyDataLen, const char* issuerKeyLabel,
                                                TRVKM_X509CERT_VERSION version, const unsigned char* serialNumber,
                                                unsigned int serialNumberLen, unsigned int numValidDays,
                                                const char* certFileName, TRVKM_BOOL saveAsBase64EncodedData,
                                                unsigned char** certData, unsigned int* certDataLen);
TRVKM_EXPORT int KMCMS_DecodeSignedPublicKeyAndChallenge(const unsigned char* spkacData, unsigned int spkacDataLen,
                                                         unsigned char** publicKeyData,
                                                         unsigned int* publicKeyDataLen, char** challenge,
                                                         unsigned char** signatureData,
                                                         unsigned int* signatureDataLen);

#endif
