/*
 * TRVVALManager: the single entry point for certificate validation.  It
 * offers each request to the validators of its list in priority order:
 *
 *   result = 575008 (TRVVAL_ERR_NO_APPROPRIATE_VALIDATOR), no chain
 *   for each validator, first to last, while result != 0:
 *       if validator.isApplicable(target):
 *           result = the validator's answer   (replacing a previous error)
 *
 * So the first validator that answers 0 ends the request; when none
 * succeeds the answer of the last applicable one stands, or 575008 when
 * none was applicable.  The target is the given certificate, or for a chain
 * its last certificate (null for an empty chain).  Exceptions of the
 * validators pass to the caller.
 *
 * The callers build their lists with the PKIX validator first and the basic
 * X.509 validator after it: a request the PKIX validator accepts never
 * reaches the second one, and one it refuses gets the basic validator's
 * answer.
 */
#ifndef TRVVALMANAGER_H
#define TRVVALMANAGER_H

#include "trvvalidator.h"

class TRV_EXPORT TRVVALManager {
public:
    // Whether the manager deletes its validator list; whether the list
    // deletes its validators is the list's own ownership.
    enum Ownership : unsigned char {
        OWNERSHIP_NOT_OWNED = 0,
        OWNERSHIP_OWNED = 1
    };

    // A null list raises 571002 "Validator list cannot be NULL".
    TRVVALManager(TRVPtrContainer<TRVPrioritySet<TRVValidator*> >* validators, const Ownership& ownership);
    virtual ~TRVVALManager();

    // A deep copy: a new owning list of the validators' duplicates.
    virtual TRVVALManager* duplicate() const;
    virtual int validateCertificate(const x509_certificate& target,
                                    const TRVASNCertificateContainer* extraCertificates);
    virtual int validateCertificateChain(const TRVASNCertificateContainer& chain);
    // The chain of the result belongs to the caller.
    virtual TRVVALChainResult buildCertificateChain(const x509_certificate& target,
                                                    const TRVASNCertificateContainer* extraCertificates);

    TRVVALManager(const TRVVALManager&) = delete;
    TRVVALManager& operator=(const TRVVALManager&) = delete;

private:
    TRVPtrContainer<TRVPrioritySet<TRVValidator*> >* m_validators;
    Ownership m_ownership;
};

#endif
