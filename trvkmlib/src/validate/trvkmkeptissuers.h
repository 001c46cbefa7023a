// A key database's trusted certificates as a data source of the
// validators, answered from the handle's kept issuers: as trust points the
// trusted self-signed records alone (no CRLs, no user certificates), as
// chain certificates every trusted record of the subject and the CRLs of
// the table.  A manager that keeps no change count is asked directly.
//
// Certificates from the kept issuers come in containers that do not own
// them: the cache's copies decoded for this thread.  Each source holds
// what it lent for as long as it lives, so the certificates stay valid for
// the validator that asked (a copy starts holding nothing).
//
// A source made over a binding belongs to a validator kept from one call
// to the next: it and its copies read through the binding's manager, set
// for one call alone, and hold what they lent in the binding until the
// call ends.
#ifndef TRVKMKEPTISSUERS_H
#define TRVKMKEPTISSUERS_H

#include "trvautoptr.h"
#include "trvdbdatasource.h"
#include "trvkmissuercache.h"
#include "trvkryalgorithmfactory.h"

#include <memory>
#include <vector>

class x509_certificate;

class KMCMSKeptIssuers : public TRVDBDataSource {
public:
    enum Role { TRUST_POINTS, CERTIFICATES };

    struct Binding {
        TRVDBManager* manager = nullptr;
        std::vector<std::shared_ptr<const KMCMSIssuerCache::Decoded> > lent;
    };

    // The cache and the factory outlive the source and its duplicates,
    // which read through the manager given (see TRVDBDataSource).
    KMCMSKeptIssuers(std::shared_ptr<TRVDBManager> manager, KMCMSIssuerCache& cache, Role role,
                     const TRVKRYAlgorithmFactory* factory);
    KMCMSKeptIssuers(std::shared_ptr<Binding> binding, KMCMSIssuerCache& cache, Role role,
                     const TRVKRYAlgorithmFactory* factory);
    KMCMSKeptIssuers(const KMCMSKeptIssuers& other);
    ~KMCMSKeptIssuers() override;
    KMCMSKeptIssuers& operator=(const KMCMSKeptIssuers&) = delete;

    TRVDataSource* duplicate() const override;
    TRVASNCertificateContainer* getCACertificates(const asn_x500name& subject) override;
    TRVASNCertificateContainer* getUserCertificates(const asn_x500name& subject) override;
    TRVASNCRLContainer* getARLs(const asn_x500name& issuer) override;
    TRVASNCRLContainer* getCRLs(const asn_x500name& issuer) override;

private:
    TRVDBManager& manager() const;
    // A source over the manager read through, for what the cache keeps nothing of.
    TRVDBDataSource direct() const;
    TRVASNCertificateContainer* borrowed(const std::shared_ptr<const KMCMSIssuerCache::Trusted>& kept);

    KMCMSIssuerCache& m_cache;
    Role m_role;
    const TRVKRYAlgorithmFactory* m_factory;
    std::shared_ptr<Binding> m_binding;  // null: reads through the source's own manager
    std::vector<std::shared_ptr<const KMCMSIssuerCache::Decoded> > m_lent;
};

#endif
