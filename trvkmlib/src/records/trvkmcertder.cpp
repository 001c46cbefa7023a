// DER of certificates handed out as TRVKM_Malloc blocks: the unsigned
// part (TBSCertificate) of a certificate, and a key record's certificate.
#include "trvkmtrustguard.h"
#include "trvkmmalloccopy.h"

#include "trvasnkeyrecord.h"
#include "trvasnutility.h"
#include "x509_certificate.h"

namespace {

// The outputs stay empty when the block cannot be had.
int copyOut(const TRVBuffer& der, unsigned char** data, unsigned int* length)
{
    *data = KMCMS_MallocCopy(der.getValue(), der.getLength());
    // The length is optional because KMCMS_ExtractDERCertFromKeyRec passes on its caller's pointer
    // without checking it for null.
    if (length != nullptr)
        *length = der.getLength();
    return 0;
}

}  // namespace

int KMCMS_GetUnsignedCertFromCert(const unsigned char* certData, unsigned int certDataLen,
                                  unsigned char** unsignedCertData, unsigned int* unsignedCertDataLen)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_GetUnsignedCertFromCert()");
    // A refused call returns before the outputs are cleared, so they keep their old values; once
    // past this check, a decoding failure leaves null and 0. A certDataLen of 0 is not refused
    // here but goes to the decoder.
    if (certData == nullptr || unsignedCertData == nullptr || unsignedCertDataLen == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    *unsignedCertData = nullptr;
    *unsignedCertDataLen = 0;
    return KMCMS_Guarded([&] {
        x509_certificate certificate;
        TRVASNUtility::setDEREncoding(r_buffer_t(certData, certDataLen), certificate);
        // The signed part is encoded again from the decoded certificate, not cut out of certData.
        // The temporary encoding lives until copyOut returns, long enough to be copied.
        return copyOut(TRVASNUtility::getDEREncoding(certificate.tbsCertificate), unsignedCertData,
                       unsignedCertDataLen);
    });
}

int KMCMS_ExtractDERCertFromKeyRec(unsigned char** certData, unsigned int* certDataLen, const TRVASNKeyRecord& record)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_ExtractDERCertFromKeyRec()");
    // Only certData is required; a caller that passes null for certDataLen still gets the block.
    if (certData == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    *certData = nullptr;
    return KMCMS_Guarded(
        [&] { return copyOut(TRVASNUtility::getDEREncoding(record.getCertificate()), certData, certDataLen); });
}
