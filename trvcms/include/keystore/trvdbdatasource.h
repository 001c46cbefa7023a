/*
 * TRVDBDataSource: the trusted certificates and the CRLs of a key database
 * as a data source.  CA and user certificate queries both give the trusted
 * certificates of the subject; CRL and ARL queries both give every CRL of
 * the issuer (CRL records carry no trusted flag).  A table that is not
 * enabled gives an empty container.
 *
 * The source works on its own duplicate of the manager, so the caller may
 * close its manager independently.  Copies of the source share that
 * duplicate: a manager answers many threads at once, and a validator set
 * copies its sources every time it is made.
 *
 * A source made over a shared manager reads through that manager and
 * makes no duplicate: for a caller that makes several sources over one
 * database, or whose sources live only while its own manager does (the
 * shared pointer then need not own it).
 */
#ifndef TRVDBDATASOURCE_H
#define TRVDBDATASOURCE_H

#include "trvdatasource.h"

#include <memory>

class TRVDBManager;

class TRV_EXPORT TRVDBDataSource : public TRVDataSource {
public:
    explicit TRVDBDataSource(const TRVDBManager& manager);
    explicit TRVDBDataSource(std::shared_ptr<TRVDBManager> manager);
    TRVDBDataSource(const TRVDBDataSource& other);
    ~TRVDBDataSource() override;

    TRVDataSource* duplicate() const override;
    TRVASNCertificateContainer* getCACertificates(const asn_x500name& subject) override;
    TRVASNCertificateContainer* getUserCertificates(const asn_x500name& subject) override;
    TRVASNCRLContainer* getARLs(const asn_x500name& issuer) override;
    TRVASNCRLContainer* getCRLs(const asn_x500name& issuer) override;
    TRV_DECLARE_IDENTITY();

    // Still owned by the data source and its copies.
    TRVDBManager* getDBManager() const { return m_manager.get(); }

    TRVDBDataSource& operator=(const TRVDBDataSource&) = delete;

private:
    std::shared_ptr<TRVDBManager> m_manager;
};

#endif
