/*
 * TRVValPKIXCert: a certificate under the PKIX method's checks.  It keeps
 * the X.509 method's checks and adds stricter name chaining (empty
 * subjects, unique identifiers), critical basic constraints for CAs,
 * certificate policies with their constraints and mappings, and name
 * constraints.  Policies and names travel down the path in the chain
 * state.
 */
#ifndef TRVVALPKIXCERT_H
#define TRVVALPKIXCERT_H

#include "trvvalcert.h"

class TRVValPKIXCert : public TRVValCert {
public:
    explicit TRVValPKIXCert(x509_certificate* certificate);
    explicit TRVValPKIXCert(const x509_certificate& certificate);
    ~TRVValPKIXCert() override;

    Mapping mapExtension(const x509_Extension& extension) const override;

    int validateNameChaining(const TRVValCert& issuer, TRVChainState& state) override;
    int validateExtensions(const TRVValCert& issuer, TRVChainState& state) override;
    int validateBasicConstraints(TRVChainState& state) override;

    virtual int validatePolicyConstraints(TRVChainState& state);
    virtual int validateCertificatePolicies(TRVChainState& state);
    virtual int validatePolicyMappings(TRVChainState& state);
    // The X.509 method's, for a critical extension only: 575050 otherwise.
    int updateNameConstraintsState(TRVChainState& state) override;
};

#endif
