// The public request functions: traced with their prototypes, the
// arguments passed on unchanged (the operations check them).
#include "trvkmguard.h"
#include "trvkmrequest.h"

// Request functions that open a trace scope, hand their arguments to the KMCMS_ function of the
// same name and return its code as it is. The prototype text in each scope is a plain literal
// which the compiler doesn't compare with the signature, so a changed parameter has to be changed
// there too. It holds types and names, not the values passed.
int TRVKM_CreateNewCertReq(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, const unsigned int keySize,
                           const TRVKM_DNItem* subject, const char* certReqFileName, unsigned char** certReqData,
                           unsigned int* certReqDataLen)
{
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_CreateNewCertReq(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, "
                        "const unsigned int keySize, const TRVKM_DNItem* subject, const char* certReqFileName, "
                        "unsigned char** certReqData, unsigned int* certReqDataLen)");
    return KMCMS_CreateNewCertReq(keyDbHandle, keyLabel, keySize, subject, certReqFileName, certReqData,
                                  certReqDataLen);
}

int TRVKM_ReCreateCertReq(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, const char* certReqFileName,
                          unsigned char** certReqData, unsigned int* certReqDataLen)
{
    // A named local, so the scope lasts until the operation below has returned; an unnamed
    // temporary would end with this statement.
    TRVTraceScope scope(TRVKM_API_SOURCE, __LINE__, TRVTRACE_DSK,
                        "TRVKM_ReCreateCertReq(const TRVKM_DB_HANDLE keyDbHandle, const char* keyLabel, "
                        "const char* certReqFileName, unsigned char** certReqData, unsigned int* certReqDataLen)");
    return KMCMS_ReCreateCertReq(keyDbHandle, keyLabel, certReqFileName, certReqData, certReqDataLen);
}
