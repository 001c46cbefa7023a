// The validator set-up over a key database and the validation of one
// certificate.  Every call builds a fresh set-up, so a change of the
// database counts from the next call on.
#include "trvkmvalidate.h"

#include "trvkmguard.h"
#include "trvkmkeptissuers.h"

#include "trvdbdatasource.h"
#include "trvdbmanager.h"
#include "trvdbtrustpoints.h"
#include "trvvalexception.h"
#include "trvvalmanager.h"
#include "x509_certificate.h"

#include <memory>

namespace {

typedef TRVPtrContainer<TRVPrioritySet<TRVValidator*> > ValidatorList;
typedef TRVPrioritySet<TRVDataSource*> SourceSet;

// Appends the validator made for the method; the list owns it from then on.
void addValidator(ValidatorList& validators, const TRVVALMethod::X509& method)
{
    std::unique_ptr<TRVValidator> validator(TRVValidator::create(method));
    validators.insert(validator.get());
    validator.release();
}

// PKIX first, X.509 second, both over the same sets (null: no sources).
TRVVALManager* managerOver(const SourceSet* trustPoints, const SourceSet* certificates, const SourceSet* crls)
{
    const TRVKRYAlgorithmFactory* factory = KMCMS_GetAlgorithmFactory();
    std::unique_ptr<ValidatorList> validators(new ValidatorList(OWNERSHIP_OWNED));
    addValidator(*validators, TRVVALMethod::PKIX(trustPoints, certificates, crls, factory));
    addValidator(*validators, TRVVALMethod::X509(trustPoints, certificates, crls, factory));
    TRVVALManager* result = new TRVVALManager(validators.get(), TRVVALManager::OWNERSHIP_OWNED);
    validators.release();
    return result;
}

SourceSet singleSet(TRVDataSource* source)
{
    SourceSet set;
    set.insert(source);
    return set;
}

bool isSelfIssued(const x509_certificate& certificate)
{
    return certificate.tbsCertificate.issuer == certificate.tbsCertificate.subject;
}

}  // namespace

TRVVALManager* KMCMS_MakeTRVVALManager(TRVDBManager* manager, KMCMSIssuerCache* issuers)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_MakeTRVVALManager");
    if (manager == nullptr)
        return managerOver(nullptr, nullptr, nullptr);
    if (issuers != nullptr) {
        const TRVKRYAlgorithmFactory* factory = KMCMS_GetAlgorithmFactory();
        KMCMSKeptIssuers trustPoints(*manager, *issuers, KMCMSKeptIssuers::TRUST_POINTS, factory);
        KMCMSKeptIssuers certificates(*manager, *issuers, KMCMSKeptIssuers::CERTIFICATES, factory);
        const SourceSet trustPointSet = singleSet(&trustPoints);
        const SourceSet certificateSet = singleSet(&certificates);
        return managerOver(&trustPointSet, &certificateSet, &certificateSet);
    }
    // The validators keep duplicates: these sources go when this returns.
    TRVDBTrustPoints trustPoints(*manager, KMCMS_GetAlgorithmFactory());
    TRVDBDataSource certificates(*manager);
    TRVDBDataSource crls(*manager);
    const SourceSet trustPointSet = singleSet(&trustPoints);
    const SourceSet certificateSet = singleSet(&certificates);
    const SourceSet crlSet = singleSet(&crls);
    return managerOver(&trustPointSet, &certificateSet, &crlSet);
}

void KMCMS_ValidateCert(TRVDBManager* manager, const x509_certificate& certificate,
                        const TRVASNCertificateContainer* furtherCertificates, KMCMSIssuerCache* issuers)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_ValidateCert()");
    std::unique_ptr<TRVVALManager> validators(
        KMCMS_MakeTRVVALManager(isSelfIssued(certificate) ? nullptr : manager, issuers));
    const int result = validators->validateCertificate(certificate, furtherCertificates);
    if (result != 0)
        throw TRVVALException(TRVKM_CMS_SOURCE, __LINE__, result, "");
}

int KMCMS_IsValidCert(TRVDBManager* manager, const x509_certificate& certificate,
                      const TRVASNCertificateContainer* furtherCertificates, unsigned char& valid)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_IsValidCert()");
    valid = 0;
    return KMCMS_Guarded([&] {
        KMCMS_ValidateCert(manager, certificate, furtherCertificates);
        valid = 1;
        return 0;
    });
}
