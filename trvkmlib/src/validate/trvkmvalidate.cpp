// The validator set-up over a key database and the validation of one
// certificate.  A call without a handle's cache builds a fresh set-up; one
// with it uses the handle's kept validators, whose sources ask the cache,
// so that either way a change of the database counts from the next call
// on.
#include "trvkmvalidate.h"

#include "trvkmguard.h"
#include "trvkmissuercache.h"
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

// Calls use with the trust point, certificate and CRL sets of the
// database, every source reading through the one manager given.  The
// sources live for the call: validators keep duplicates of them.
template <class Use>
auto withSources(const std::shared_ptr<TRVDBManager>& manager, KMCMSIssuerCache* issuers, Use use)
{
    const TRVKRYAlgorithmFactory* factory = KMCMS_GetAlgorithmFactory();
    if (issuers != nullptr) {
        KMCMSKeptIssuers trustPoints(manager, *issuers, KMCMSKeptIssuers::TRUST_POINTS, factory);
        KMCMSKeptIssuers certificates(manager, *issuers, KMCMSKeptIssuers::CERTIFICATES, factory);
        const SourceSet trustPointSet = singleSet(&trustPoints);
        const SourceSet certificateSet = singleSet(&certificates);
        return use(&trustPointSet, &certificateSet, &certificateSet);
    }
    TRVDBTrustPoints trustPoints(manager, factory);
    TRVDBDataSource certificates(manager);
    TRVDBDataSource crls(manager);
    const SourceSet trustPointSet = singleSet(&trustPoints);
    const SourceSet certificateSet = singleSet(&certificates);
    const SourceSet crlSet = singleSet(&crls);
    return use(&trustPointSet, &certificateSet, &crlSet);
}

// The method's validator answers when it applies; code keeps the earlier
// answer otherwise.
void offer(const TRVVALMethod::X509& method, const x509_certificate& certificate,
           const TRVASNCertificateContainer* furtherCertificates, int& code)
{
    const std::unique_ptr<TRVValidator> validator(TRVValidator::create(method));
    if (validator->isApplicable(&certificate))
        code = validator->validateCertificate(certificate, furtherCertificates);
}

// What validateCertificate of managerOver's set answers, in its order,
// but the X.509 validator is made only once PKIX has not accepted: most
// certificates judged need one validator, not two.
int validateInTurn(const SourceSet* trustPoints, const SourceSet* certificates, const SourceSet* crls,
                   const x509_certificate& certificate, const TRVASNCertificateContainer* furtherCertificates)
{
    const TRVKRYAlgorithmFactory* factory = KMCMS_GetAlgorithmFactory();
    int code = TRVVAL_ERR_NO_APPROPRIATE_VALIDATOR;
    offer(TRVVALMethod::PKIX(trustPoints, certificates, crls, factory), certificate, furtherCertificates, code);
    if (code != 0)
        offer(TRVVALMethod::X509(trustPoints, certificates, crls, factory), certificate, furtherCertificates, code);
    return code;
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
    // The set may outlive the caller's manager: its sources share one
    // duplicate of it.
    return withSources(std::shared_ptr<TRVDBManager>(manager->duplicate()), issuers, managerOver);
}

void KMCMS_ValidateCert(TRVDBManager* manager, const x509_certificate& certificate,
                        const TRVASNCertificateContainer* furtherCertificates, KMCMSIssuerCache* issuers)
{
    TRVTraceScope scope(TRVKM_CMS_SOURCE, __LINE__, TRVTRACE_DSK, "KMCMS_ValidateCert()");
    const auto validate = [&](const SourceSet* trustPoints, const SourceSet* certificates, const SourceSet* crls) {
        return validateInTurn(trustPoints, certificates, crls, certificate, furtherCertificates);
    };
    // The validators go before this returns, so the sources read through
    // the caller's manager itself (not owned here), not a duplicate.
    int result = 0;
    if (manager == nullptr || isSelfIssued(certificate))
        result = validate(nullptr, nullptr, nullptr);
    else if (issuers != nullptr)
        result = issuers->validators().validate(*manager, certificate, furtherCertificates);
    else
        result = withSources(std::shared_ptr<TRVDBManager>(manager, [](TRVDBManager*) {}), nullptr, validate);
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
