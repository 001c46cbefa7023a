// Issuer chains of stored keys, built by the validators over the key
// database with the companions (records not stored yet) as further
// candidates.
#include "trvkmvalidate.h"

#include "trvkmguard.h"

#include "issuerandserialnumber.h"
#include "trvasncertificatecontainer.h"
#include "trvasnkeyrecord.h"
#include "trvasnkeyrecordcontainer.h"
#include "trvasnutility.h"
#include "trvdbmanager.h"
#include "trverrorcodes.h"
#include "trvvalexception.h"
#include "trvvalmanager.h"
#include "x509_certificate.h"

#include <memory>

namespace {

bool isSelfIssued(const x509_certificate& certificate)
{
    return certificate.tbsCertificate.issuer == certificate.tbsCertificate.subject;
}

// The chain from the trust anchor to the certificate, owned by the caller.
std::unique_ptr<TRVASNCertificateContainer> chainOf(TRVVALManager& validators, const x509_certificate& certificate,
                                                    const TRVASNCertificateContainer* further)
{
    const TRVVALChainResult built = validators.buildCertificateChain(certificate, further);
    std::unique_ptr<TRVASNCertificateContainer> chain(built.chain);
    if (built.code != 0 || chain == nullptr)
        throw TRVVALException(TRVKM_CMS_SOURCE, __LINE__, built.code != 0 ? built.code : TRVVAL_ERR_NO_CHAIN_BUILT,
                              "");
    return chain;
}

// The stored record of the certificate, else a copy of the companion that
// holds it; null when neither has it.
TRVASNKeyRecord* issuerRecord(TRVDBManager& manager, const x509_certificate& certificate,
                              const TRVASNKeyRecordContainer* companions)
{
    IssuerAndSerialNumber key;
    TRVASNUtility::getIssuerAndSerialNumber(certificate.tbsCertificate.issuer,
                                            certificate.tbsCertificate.serialNumber, key);
    TRVASNKeyRecord* stored = manager.getKeyByIndex(TRVDBManager::KEY_ISSUER_AND_SERIAL_NUMBER, key);
    if (stored == nullptr && companions != nullptr)
        return KMCMS_GetKeyByCertificate(*companions, certificate);
    return stored;
}

}  // namespace

TRVASNKeyRecordContainer* KMCMS_GetIssuerChain(TRVDBManager& manager, const TRVASNKeyRecord& record,
                                               const TRVASNKeyRecordContainer* companions)
{
    const x509_certificate& certificate = record.getCertificate();
    if (isSelfIssued(certificate))
        return nullptr;
    std::unique_ptr<TRVVALManager> validators(KMCMS_MakeTRVVALManager(&manager));
    std::unique_ptr<TRVASNCertificateContainer> further;
    if (companions != nullptr) {
        further.reset(new TRVASNCertificateContainer(OWNERSHIP_OWNED));
        KMCMS_GetCertificateContainer(*companions, *further);
    }
    const std::unique_ptr<TRVASNCertificateContainer> chain = chainOf(*validators, certificate, further.get());
    if (chain->size() < 2)
        return nullptr;
    std::unique_ptr<TRVASNKeyRecordContainer> issuers(new TRVASNKeyRecordContainer(OWNERSHIP_OWNED));
    // The last chain certificate is the record's own.  An issuer found
    // nowhere leaves no entry: the container holds no nulls.
    for (unsigned int i = 0; i + 1 < chain->size(); ++i) {
        std::unique_ptr<TRVASNKeyRecord> issuer(issuerRecord(manager, *(*chain)[i], companions));
        if (issuer != nullptr && issuers->push_back(issuer.get()))
            issuer.release();
    }
    return issuers.release();
}

void KMCMS_AddIssuerChains(TRVASNCertificateContainer& certificates, TRVDBManager& manager,
                           const TRVASNKeyRecordContainer& records)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_AddIssuerChains()");
    TRVASNCertificateContainer own(OWNERSHIP_OWNED);
    KMCMS_GetCertificateContainer(records, own);
    std::unique_ptr<TRVVALManager> validators(KMCMS_MakeTRVVALManager(&manager));
    for (unsigned int r = 0; r < own.size(); ++r) {
        const std::unique_ptr<TRVASNCertificateContainer> chain = chainOf(*validators, *own[r], &own);
        // From the certificate's end back to the anchor.
        for (unsigned int i = chain->size(); i-- > 0;) {
            const x509_certificate& link = *(*chain)[i];
            if (KMCMS_IsMemberCert(link, certificates) || KMCMS_IsMemberCert(link, own))
                continue;
            std::unique_ptr<x509_certificate> copy(new x509_certificate);
            KMCMS_CopyObject(link, *copy);
            if (certificates.push_back(copy.get()))
                copy.release();
        }
    }
}
