// The built-in roots put into a new key database: each one valid at this
// moment, validated on its own and stored trusted, without a private key.
#include "trvkmdefaultca.h"
#include "trvkmguard.h"
#include "trvkminsert.h"
#include "trvkmrequest.h"

#include "trvasnutility.h"
#include "trvdbmanager.h"
#include "x509_certificate.h"

int KMCMS_InsertDefaultTrustCACert(TRVDBManager& manager)
{
    unsigned int count = 0;
    const KMCMSDefaultCACert* table = KMCMS_GetDefaultCACerts(&count);
    for (unsigned int i = 0; i < count; ++i) {
        const int rc = KMCMS_InsertCACertToKeyDb(manager, table[i].der, table[i].length, table[i].label);
        if (rc != 0)
            return rc;
    }
    return 0;
}

int KMCMS_InsertCACertToKeyDb(TRVDBManager& manager, const unsigned char* certDER, unsigned int certDERLen,
                              const char* label)
{
    if (certDER == nullptr || certDERLen == 0 || label == nullptr)
        return TRVKM_ERR_NULL_PARAMETER;
    return KMCMS_Guarded([&] {
        x509_certificate certificate;
        TRVASNUtility::setDEREncoding(r_buffer_t(certDER, certDERLen), certificate);
        if (!KMCMS_Within(certificate.tbsCertificate.validity))
            return 0;
        KMCMS_InsertTrustedCert(manager, certificate, label);
        return 0;
    });
}
