// The public functions of certificate receipt, CA storage and renewal.
#include "trvkmguard.h"
#include "trvkmreceive.h"

int TRVKM_CheckCertAsRenewal(const TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certData,
                             unsigned int certDataLen, TRVKM_BOOL* isRenewal)
{
    return KMCMS_CheckCertAsRenewal(keyDbHandle, certData, certDataLen, isRenewal);
}

int TRVKM_RenewCert(const TRVKM_DB_HANDLE keyDbHandle, const unsigned char* certData, unsigned int certDataLen)
{
    return KMCMS_RenewCert(keyDbHandle, certData, certDataLen);
}
