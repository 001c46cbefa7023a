/*
 * TRVDBDataSource: the trusted certificates and the CRLs of a key database
 * as a data source.  CA and user certificate queries both give the trusted
 * certificates of the subject; CRL and ARL queries both give every CRL of
 * the issuer (CRL records carry no trusted flag).  A table that is not
 * enabled gives an empty container.
 *
 * The source works on its own duplicate of the manager, so the caller may
 * close its manager independently.
 */
#ifndef TRVDBDATASOURCE_H
#define TRVDBDATASOURCE_H

#include "trvautoptr.h"
#include "trvdatasource.h"

class TRVDBManager;

class TRV_EXPORT TRVDBDataSource : public TRVDataSource {
public:
    explicit TRVDBDataSource(const TRVDBManager& manager);
    TRVDBDataSource(const TRVDBDataSource& other);
    ~TRVDBDataSource() override;

    TRVDataSource* duplicate() const override;
    TRVASNCertificateContainer* getCACertificates(const asn_x500name& subject) override;
    TRVASNCertificateContainer* getUserCertificates(const asn_x500name& subject) override;
    TRVASNCRLContainer* getARLs(const asn_x500name& issuer) override;
    TRVASNCRLContainer* getCRLs(const asn_x500name& issuer) override;
    TRV_DECLARE_IDENTITY();

    // Still owned by the data source.
    TRVDBManager* getDBManager() const { return m_manager.get(); }

    TRVDBDataSource& operator=(const TRVDBDataSource&) = delete;

private:
    TRVAutoPtr<TRVDBManager> m_manager;
};

#endif
