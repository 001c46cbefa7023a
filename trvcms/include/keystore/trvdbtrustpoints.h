/*
 * TRVDBTrustPoints: the roots of a key database as a data source: its
 * trusted certificates whose signature verifies under their own public key.
 * Only CA certificate queries answer; user certificate, CRL and ARL queries
 * give new, empty containers.
 *
 * The source works on its own duplicates of the manager and of the factory
 * that checks the self-signatures (the default factory when none is given).
 * Copies of the source share its manager duplicate, as TRVDBDataSource's
 * do; made over a shared manager, the source reads through that one, as a
 * TRVDBDataSource made so does.
 */
#ifndef TRVDBTRUSTPOINTS_H
#define TRVDBTRUSTPOINTS_H

#include "trvautoptr.h"
#include "trvdatasource.h"

#include <memory>

class TRVDBManager;
class TRVKRYAlgorithmFactory;

class TRV_EXPORT TRVDBTrustPoints : public TRVDataSource {
public:
    TRVDBTrustPoints(const TRVDBManager& manager, const TRVKRYAlgorithmFactory* factory);
    TRVDBTrustPoints(std::shared_ptr<TRVDBManager> manager, const TRVKRYAlgorithmFactory* factory);
    TRVDBTrustPoints(const TRVDBTrustPoints& other);
    ~TRVDBTrustPoints() override;

    TRVDataSource* duplicate() const override;
    TRVASNCertificateContainer* getCACertificates(const asn_x500name& subject) override;
    TRVASNCertificateContainer* getUserCertificates(const asn_x500name& subject) override;
    TRVASNCRLContainer* getARLs(const asn_x500name& issuer) override;
    TRVASNCRLContainer* getCRLs(const asn_x500name& issuer) override;
    TRV_DECLARE_IDENTITY();

    // Still owned by the data source and its copies.
    TRVDBManager* getDBManager() const { return m_manager.get(); }

    TRVDBTrustPoints& operator=(const TRVDBTrustPoints&) = delete;

private:
    // Declared in this order so that the factory goes after the manager.
    TRVAutoPtr<TRVKRYAlgorithmFactory> m_factory;
    std::shared_ptr<TRVDBManager> m_manager;
};

#endif
