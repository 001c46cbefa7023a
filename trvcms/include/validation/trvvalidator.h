/*
 * TRVValidator: the abstract certificate validator.  The core holds no
 * validation logic of its own: create loads the native chain validator
 * plug-in and hands back the validator it makes for a validation method.
 *
 * Results are codes, not exceptions: 0 for a valid certificate or chain,
 * otherwise a TRVVAL_ERR_ code.  Extra certificates are candidates for chain
 * building besides the validator's own certificate sources; offering them
 * does not make them trusted.
 */
#ifndef TRVVALIDATOR_H
#define TRVVALIDATOR_H

#include "trvasncertificatecontainer.h"
#include "trvclassidentity.h"
#include "trvpriorityset.h"
#include "trvptrcontainer.h"
#include "trvvalchainresult.h"
#include "trvvalmethod.h"

class x509_certificate;

class TRV_EXPORT TRVValidator {
public:
    TRVValidator();
    virtual ~TRVValidator();

    // A new validator of the same kind and settings, owned by the caller.
    virtual TRVValidator* duplicate() const = 0;
    // Whether this validator handles the request; the target is null when
    // the request is an empty chain.
    virtual bool isApplicable(const x509_certificate* target) const = 0;
    virtual int validateCertificate(const x509_certificate& target,
                                    const TRVASNCertificateContainer* extraCertificates) = 0;
    // The chain runs from the trust anchor to the target.
    virtual int validateCertificateChain(const TRVASNCertificateContainer& chain) = 0;
    virtual TRVVALChainResult buildCertificateChain(const x509_certificate& target,
                                                    const TRVASNCertificateContainer* extraCertificates) = 0;

    TRV_DECLARE_ROOT_IDENTITY();

    // The validator the native chain validator plug-in ("trvvalnative" from
    // "trvchain.dll") makes for the method: the basic one for an X509
    // method, the PKIX one for a PKIX method.  The plug-in's factory gets the
    // method as a TRVVALMethod::OBJECT pointer.  The validator keeps
    // duplicates of the method's data sources and factory, so the method may
    // go as soon as this returns.  571011 when the plug-in cannot be loaded;
    // 575006 when it registers no factory or its factory answers null.
    static TRVValidator* create(const TRVVALMethod::X509& method);

protected:
    TRVValidator(const TRVValidator&) = default;
    TRVValidator& operator=(const TRVValidator&) = default;
};

// The validator lists of the validator managers: built here once and shared
// by every library, which therefore need not instantiate it themselves.
extern template class TRV_EXPORT TRVPtrContainer<TRVPrioritySet<TRVValidator*> >;

#endif
