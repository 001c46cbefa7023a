/*
 * Extension value factories: each makes a new, empty object of one
 * extension's value type, which the caller owns.  The wrappers' extension
 * maps hand them out with the extension's TRVASNOID::Type.
 */
#ifndef TRVEXTENSIONFACTORY_H
#define TRVEXTENSIONFACTORY_H

#include "asn_object.h"
#include "trvasnoid.h"

typedef asn_object* (*TRVExtensionFactory)();

asn_object* makeAuthorityKeyIdentifier();
asn_object* makeSubjectKeyIdentifier();
asn_object* makeKeyUsage();
asn_object* makePrivateKeyUsagePeriod();
// Subject and issuer alternative names.
asn_object* makeGeneralNames();
asn_object* makeBasicConstraints();
asn_object* makeCRLDistributionPoints();
asn_object* makeIssuingDistributionPoint();
asn_object* makeCertificatePolicies();
asn_object* makePolicyMappings();
asn_object* makeNameConstraints();
asn_object* makePolicyConstraints();

// The factory of an extension type; null for a type without one.
TRVExtensionFactory getExtensionFactory(TRVASNOID::Type type);

#endif
