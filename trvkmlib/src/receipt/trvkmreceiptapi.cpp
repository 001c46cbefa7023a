// The public functions of certificate receipt, CA storage and renewal.
#include "trvkmguard.h"
#include "trvkmreceive.h"

// Arguments are not tested here: KMCMS_StoreCACert reports a null label, null data or zero length
// to KMCMS_OnOpenDb as not given.
int TRVKM_StoreCACert(const TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certData,
                      const unsigned int certDataLen, const char* keyLabel)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_StoreCACert(const TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certData, "
                        "const unsigned int certDataLen, const char* keyLabel)");
    return KMCMS_StoreCACert(keyDbHandle, certData, certDataLen, keyLabel);
}

// Returns TRVKM_ERR_REQKEY_FOR_CERT_NULL when no pending key pair has the certificate's public
// key. With setAsDefault, the record is first inserted, then the default is turned off and the
// record written again.
int TRVKM_ReceiveCert(const TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certData,
                      const unsigned int certDataLen, const TRVKM_BOOL setAsDefault)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_ReceiveCert(const TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certData, "
                        "const unsigned int certDataLen, const TRVKM_BOOL setAsDefault)");
    return KMCMS_ReceiveCert(keyDbHandle, certData, certDataLen, setAsDefault);
}

// The answer comes back through isRenewal; the return value is the result code of
// KMCMS_CheckCertAsRenewal, passed on unchanged.
int TRVKM_CheckCertAsRenewal(const TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certData,
                             unsigned int certDataLen, TRVKM_BOOL* isRenewal)
{
    return KMCMS_CheckCertAsRenewal(keyDbHandle, certData, certDataLen, isRenewal);
}

// Opens no trace scope at this level, unlike storing and receiving, and hands the result code on
// as it is.
int TRVKM_RenewCert(const TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certData, unsigned int certDataLen)
{
    return KMCMS_RenewCert(keyDbHandle, certData, certDataLen);
}
