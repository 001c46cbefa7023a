// The public certificate-making functions: traced with their prototypes,
// the arguments passed on unchanged (the operations check them).
#include "trvkmcreate.h"
#include "trvkmguard.h"
#include "trvkmvalidate.h"

// The operation refuses a zero handle first, then a null label or subject and a zero key size or
// day count, then too many days and a version above 2. certFileName may be null, in which case no
// file is written; with a name, a nonzero saveAsBase64EncodedData selects armoured text instead of
// DER.
int TRVKM_CreateSelfSignedCert(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel,
                               const TRVKM_BOOL setAsDefault, const TRVKM_X509CERT_VERSION version,
                               const unsigned int keySize, const TRVKM_DNItem* subject,
                               const unsigned int numValidDays, const char* certFileName,
                               const TRVKM_BOOL saveAsBase64EncodedData)
{
    // The scope object lives until the operation has returned. KMCMS_CreateSelfSignedCert opens
    // one of its own under TRVKM_CMS_SOURCE, so one call passes through two nested scopes.
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_CreateSelfSignedCert(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, "
                        "const TRVKM_BOOL setAsDefault, const TRVKM_X509CERT_VERSION version, "
                        "const unsigned int keySize, const TRVKM_DNItem* subject, const unsigned int numValidDays, "
                        "const char* certFileName, const TRVKM_BOOL saveAsBase64EncodedData)");
    return KMCMS_CreateSelfSignedCert(keyDbHandle, keyLabel, setAsDefault, version, keySize, subject, numValidDays,
                                      certFileName, saveAsBase64EncodedData);
}

// Takes the subject's details as an encoded request. serialNumber comes without a length, unlike
// in TRVKM_IssueCertWithSubjectInfo, so no size for it can be handed on from here.
int TRVKM_IssueCert(const TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certReqData,
                    const unsigned int certReqDataLen, const char* issuerKeyLabel,
                    const TRVKM_X509CERT_VERSION version, const unsigned char* serialNumber,
                    const unsigned int numValidDays, const char* certFileName,
                    const TRVKM_BOOL saveAsBase64EncodedData, unsigned char** certData, unsigned int* certDataLen)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_IssueCert(const TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certReqData, "
                        "const unsigned int certReqDataLen, const char* issuerKeyLabel, "
                        "const TRVKM_X509CERT_VERSION version, const unsigned char* serialNumber, "
                        "const unsigned int numValidDays, const char* certFileName, "
                        "const TRVKM_BOOL saveAsBase64EncodedData, unsigned char** certData, "
                        "unsigned int* certDataLen)");
    // The arguments keep their order. Several neighbours share a type or convert silently, such as
    // version and numValidDays, so the compiler would not necessarily notice a swap.
    return KMCMS_IssueCert(keyDbHandle, certReqData, certReqDataLen, issuerKeyLabel, version, serialNumber,
                           numValidDays, certFileName, saveAsBase64EncodedData, certData, certDataLen);
}

// Issues from a name and a public key given separately instead of a request, with the serial
// number's length stated. The caller's pointers go on as they are, so they must stay valid until
// the call returns.
int TRVKM_IssueCertWithSubjectInfo(TRVKM_DB_HANDLE keyDbHandle, const TRVKM_DNItem* subject,
                                   const unsigned char* subjectPublicKeyData, unsigned int subjectPublicKeyDataLen,
                                   const char* issuerKeyLabel, TRVKM_X509CERT_VERSION version,
                                   const unsigned char* serialNumber, unsigned int serialNumberLen,
                                   unsigned int numValidDays, const char* certFileName,
                                   TRVKM_BOOL saveAsBase64EncodedData, unsigned char** certData,
                                   unsigned int* certDataLen)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK, "TRVKM_IssueCertWithSubjectInfo()");
    return KMCMS_IssueCertWithSubjectInfo(keyDbHandle, subject, subjectPublicKeyData, subjectPublicKeyDataLen,
                                          issuerKeyLabel, version, serialNumber, serialNumberLen, numValidDays,
                                          certFileName, saveAsBase64EncodedData, certData, certDataLen);
}

// Opens no trace scope, unlike the other functions here. The int is the operation's own return
// value and is separate from the answer's place in isSelfSigned, so the two must not be confused.
int TRVKM_IsSelfSignedCert(const unsigned char* certData, unsigned int certDataLen, TRVKM_BOOL* isSelfSigned)
{
    return KMCMS_IsSelfSignedCert(certData, certDataLen, isSelfSigned);
}
