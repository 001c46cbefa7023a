/*
 * TRVDataSource: the one read interface through which validators obtain
 * certificates and revocation lists, whatever store lies behind it: CA and
 * user certificates by subject name, CRLs and ARLs by issuer name.
 *
 * Every query returns a new owning container that the caller deletes; its
 * elements are the source's own copies, so later changes to the store do
 * not reach it.  A query that finds nothing returns an empty container,
 * never null.  A failing store raises its own exceptions and the caller
 * gets no partial container.
 */
#ifndef TRVDATASOURCE_H
#define TRVDATASOURCE_H

#include "trvasncertificatecontainer.h"
#include "trvasncrlcontainer.h"
#include "trvclassidentity.h"

class asn_x500name;

class TRV_EXPORT TRVDataSource {
public:
    TRVDataSource() {}
    virtual ~TRVDataSource();

    // A new source of the same class over the same store, owned by the caller.
    virtual TRVDataSource* duplicate() const = 0;

    virtual TRVASNCertificateContainer* getCACertificates(const asn_x500name& subject) = 0;
    virtual TRVASNCertificateContainer* getUserCertificates(const asn_x500name& subject) = 0;
    virtual TRVASNCRLContainer* getARLs(const asn_x500name& issuer) = 0;
    virtual TRVASNCRLContainer* getCRLs(const asn_x500name& issuer) = 0;

    TRV_DECLARE_ROOT_IDENTITY();

protected:
    TRVDataSource(const TRVDataSource&) = default;
    TRVDataSource& operator=(const TRVDataSource&) = default;
};

#endif
