#include "trvkmkeptissuers.h"

#include "trvasncertificatecontainer.h"
#include "trvasncrlcontainer.h"
#include "trvdbtrustpoints.h"
#include "trvkmissuercache.h"
#include "x509_certificate.h"

#include <algorithm>

KMCMSKeptIssuers::KMCMSKeptIssuers(const TRVDBManager& manager, KMCMSIssuerCache& cache, Role role,
                                   const TRVKRYAlgorithmFactory* factory)
    : TRVDBDataSource(manager), m_cache(cache), m_role(role), m_factory(factory)
{
}

TRVDataSource* KMCMSKeptIssuers::duplicate() const
{
    return new KMCMSKeptIssuers(*this);
}

TRVASNCertificateContainer* KMCMSKeptIssuers::getCACertificates(const asn_x500name& subject)
{
    TRVDBManager& manager = *getDBManager();
    if (const std::shared_ptr<const KMCMSIssuerCache::Trusted> kept = m_cache.trusted(manager, subject, m_factory))
        return borrowed(kept);
    // A table whose changes are not counted: nothing may be kept from it.
    if (m_role == TRUST_POINTS)
        return TRVDBTrustPoints(manager, m_factory).getCACertificates(subject);
    return TRVDBDataSource::getCACertificates(subject);
}

TRVASNCertificateContainer* KMCMSKeptIssuers::borrowed(const std::shared_ptr<const KMCMSIssuerCache::Trusted>& kept)
{
    std::unique_ptr<TRVASNCertificateContainer> result(new TRVASNCertificateContainer(OWNERSHIP_NOT_OWNED));
    for (const KMCMSIssuerCache::Certificate& certificate : kept->certificates)
        if (m_role != TRUST_POINTS || certificate.selfSigned)
            result->push_back(const_cast<x509_certificate*>(certificate.certificate.get()));
    if (result->size() > 0 && std::find(m_held.begin(), m_held.end(), kept) == m_held.end())
        m_held.push_back(kept);
    return result.release();
}

TRVASNCertificateContainer* KMCMSKeptIssuers::getUserCertificates(const asn_x500name& subject)
{
    if (m_role == TRUST_POINTS)
        return new TRVASNCertificateContainer(OWNERSHIP_OWNED);
    return getCACertificates(subject);
}

TRVASNCRLContainer* KMCMSKeptIssuers::getARLs(const asn_x500name& issuer)
{
    if (m_role == TRUST_POINTS)
        return new TRVASNCRLContainer(OWNERSHIP_OWNED);
    return TRVDBDataSource::getARLs(issuer);
}

TRVASNCRLContainer* KMCMSKeptIssuers::getCRLs(const asn_x500name& issuer)
{
    if (m_role == TRUST_POINTS)
        return new TRVASNCRLContainer(OWNERSHIP_OWNED);
    return TRVDBDataSource::getCRLs(issuer);
}
