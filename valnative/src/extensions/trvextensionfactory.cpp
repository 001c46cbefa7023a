/*
 * Connects extension types to the classes that hold their decoded values. getExtensionFactory only
 * selects a function; calling that function goes through the shared template and creates the
 * object. A new extension needs a named function here, its declaration in the header and a case in
 * the switch.
 */
#include "trvextensionfactory.h"

#include "authoritykeyidentifier.h"
#include "basicconstraints.h"
#include "certificatepolicies.h"
#include "crldistributionpoints.h"
#include "issuingdistributionpoint.h"
#include "keyusage.h"
#include "nameconstraints.h"
#include "policyconstraints.h"
#include "policymappings.h"
#include "privatekeyusageperiod.h"

namespace {

// T must derive from asn_object and have a constructor that accepts a security_t.
template <class T>
asn_object* make()
{
    return new T(ASN_ORDINARY);
}

}  // namespace

asn_object* makeAuthorityKeyIdentifier() { return make<AuthorityKeyIdentifier>(); }
// The value of this extension is a bare octet string, without a sequence around it.
asn_object* makeSubjectKeyIdentifier() { return make<KeyIdentifier>(); }
asn_object* makeKeyUsage() { return make<KeyUsage>(); }
asn_object* makePrivateKeyUsagePeriod() { return make<PrivateKeyUsagePeriod>(); }
asn_object* makeGeneralNames() { return make<GeneralNames>(); }
asn_object* makeBasicConstraints() { return make<BasicConstraints>(); }
asn_object* makeCRLDistributionPoints() { return make<CRLDistributionPoints>(); }
asn_object* makeIssuingDistributionPoint() { return make<IssuingDistributionPoint>(); }
asn_object* makeCertificatePolicies() { return make<CertificatePolicies>(); }
asn_object* makePolicyMappings() { return make<PolicyMappings>(); }
asn_object* makeNameConstraints() { return make<NameConstraints>(); }
asn_object* makePolicyConstraints() { return make<PolicyConstraints>(); }

// Creates nothing itself, so a lookup allocates no object until the returned function is called.
TRVExtensionFactory getExtensionFactory(TRVASNOID::Type type)
{
    switch (type) {
    case TRVASNOID::AuthorityKeyIdentifier: return makeAuthorityKeyIdentifier;
    case TRVASNOID::SubjectKeyIdentifier: return makeSubjectKeyIdentifier;
    case TRVASNOID::KeyUsage: return makeKeyUsage;
    case TRVASNOID::PrivateKeyUsagePeriod: return makePrivateKeyUsagePeriod;
    // Both alternative name extensions carry the same GeneralNames value, so the two cases share
    // one factory.
    case TRVASNOID::SubjectAlternativeName:
    case TRVASNOID::IssuerAlternativeName: return makeGeneralNames;
    case TRVASNOID::BasicConstraints: return makeBasicConstraints;
    case TRVASNOID::CRLDistributionPoints: return makeCRLDistributionPoints;
    case TRVASNOID::IssuingDistributionPoint: return makeIssuingDistributionPoint;
    case TRVASNOID::CertificatePolicies: return makeCertificatePolicies;
    case TRVASNOID::PolicyMappings: return makePolicyMappings;
    case TRVASNOID::NameConstraints: return makeNameConstraints;
    case TRVASNOID::PolicyConstraints: return makePolicyConstraints;
    // Callers must test for null before they call the result.
    default: return nullptr;
    }
}
