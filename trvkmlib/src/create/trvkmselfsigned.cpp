// Whether a certificate is signed with its own key: its signature is
// checked under its own public key, whatever its names say.
#include "trvkmvalidate.h"

#include "trvkmguard.h"

#include "trvasnutility.h"
#include "trvkryutility.h"
#include "x509_certificate.h"

int KMCMS_IsSelfSignedCert(const unsigned char* certData, unsigned int certDataLen, TRVKM_BOOL* isSelfSigned)
{
    if (isSelfSigned == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    *isSelfSigned = 0;
    // The answer is already 0 by now, so a failure from here on reads as "not self-signed" unless
    // the caller looks at the return code.
    if (certData == nullptr || certDataLen == 0)
        return TRVKM_ERR_NULL_PARAMETER;
    return KMCMS_Guarded([&] {
        x509_certificate certificate;
        TRVASNUtility::setDEREncoding(r_buffer_t(certData, certDataLen), certificate);
        // An X.509 signature covers the DER encoding of tbsCertificate alone, not the whole
        // certificate, so that part is encoded again from the decoded object.
        const TRVBuffer signedPart = TRVASNUtility::getDEREncoding(certificate.tbsCertificate);
        const bool verified = TRVKRYUtility::verifyData(
            certificate.tbsCertificate.subjectPublicKeyInfo, certificate.signatureAlgorithm,
            r_buffer_t(signedPart.getValue(), signedPart.getLength()), certificate.signature,
            KMCMS_GetAlgorithmFactory());
        *isSelfSigned = verified ? 1 : 0;
        // A signature that does not verify is an answer, not an error: 0 is returned and
        // *isSelfSigned stays 0.
        return 0;
    });
}

int TRVKM_IsSelfSignedCert(const unsigned char* certData, unsigned int certDataLen, TRVKM_BOOL* isSelfSigned)
{
    return KMCMS_IsSelfSignedCert(certData, certDataLen, isSelfSigned);
}
