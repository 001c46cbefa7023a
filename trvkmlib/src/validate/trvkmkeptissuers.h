// A key database's trusted certificates as a data source of the
// validators, answered from the handle's kept issuers: as trust points the
// trusted self-signed records alone (no CRLs, no user certificates), as
// chain certificates every trusted record of the subject and the CRLs of
// the table.  A manager that keeps no change count is asked directly.
#ifndef TRVKMKEPTISSUERS_H
#define TRVKMKEPTISSUERS_H

#include "trvautoptr.h"
#include "trvdbdatasource.h"
#include "trvkryalgorithmfactory.h"

class KMCMSIssuerCache;

class KMCMSKeptIssuers : public TRVDBDataSource {
public:
    enum Role { TRUST_POINTS, CERTIFICATES };

    // The cache and the factory outlive the source and its duplicates.
    KMCMSKeptIssuers(const TRVDBManager& manager, KMCMSIssuerCache& cache, Role role,
                     const TRVKRYAlgorithmFactory* factory);
    KMCMSKeptIssuers(const KMCMSKeptIssuers& other) = default;
    KMCMSKeptIssuers& operator=(const KMCMSKeptIssuers&) = delete;

    TRVDataSource* duplicate() const override;
    TRVASNCertificateContainer* getCACertificates(const asn_x500name& subject) override;
    TRVASNCertificateContainer* getUserCertificates(const asn_x500name& subject) override;
    TRVASNCRLContainer* getARLs(const asn_x500name& issuer) override;
    TRVASNCRLContainer* getCRLs(const asn_x500name& issuer) override;

private:
    KMCMSIssuerCache& m_cache;
    Role m_role;
    const TRVKRYAlgorithmFactory* m_factory;
};

#endif
