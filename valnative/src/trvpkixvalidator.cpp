/*
 * Plugs the PKIX certificate checks into the inherited path search and validation. Both
 * createValCert overloads return a TRVValPKIXCert, so code that asks for wrappers through the
 * virtual gets the PKIX ones, while duplicate keeps the derived type.
 */
#include "trvpkixvalidator.h"

#include "trvtracescope.h"
#include "trvvalpkixcert.h"

namespace {

const char kSource[] = "valnative/src/trvpkixvalidator";

}  // namespace

TRVPKIXValidator::TRVPKIXValidator(const TRVVALMethod::PKIX& method) : TRVNativeValidator(method)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "TRVPKIXValidator::ctor");
}

TRVPKIXValidator::TRVPKIXValidator(const TRVPKIXValidator& other) : TRVNativeValidator(other) {}

TRVPKIXValidator::~TRVPKIXValidator() {}

TRV_DEFINE_IDENTITY(TRVPKIXValidator, TRVNativeValidator, "TRVPKIXValidator")

TRVValidator* TRVPKIXValidator::duplicate() const
{
    return new TRVPKIXValidator(*this);
}

// Accepts every target, null included, because the pointer is not looked at.
bool TRVPKIXValidator::isApplicable(const x509_certificate*) const
{
    return true;
}

TRVValCert* TRVPKIXValidator::createValCert(x509_certificate* certificate) const
{
    return new TRVValPKIXCert(certificate);
}

TRVValCert* TRVPKIXValidator::createValCert(const x509_certificate& certificate) const
{
    return new TRVValPKIXCert(certificate);
}
