/*
 * TRVPKIXValidator: the PKIX method's validator.  It searches and validates
 * as the X.509 method's validator does, with the PKIX checks on every
 * certificate (policies, name constraints, critical basic constraints).
 */
#ifndef TRVPKIXVALIDATOR_H
#define TRVPKIXVALIDATOR_H

#include "trvnativevalidator.h"

class TRVPKIXValidator : public TRVNativeValidator {
public:
    explicit TRVPKIXValidator(const TRVVALMethod::PKIX& method);
    TRVPKIXValidator(const TRVPKIXValidator& other);
    ~TRVPKIXValidator() override;

    TRVValidator* duplicate() const override;
    bool isApplicable(const x509_certificate* target) const override;
    TRV_DECLARE_IDENTITY();

    TRVValCert* createValCert(x509_certificate* certificate) const override;
    TRVValCert* createValCert(const x509_certificate& certificate) const override;
};

#endif
