#include "trvkmkeptissuers.h"

#include "trvasncertificatecontainer.h"
#include "trvasncrlcontainer.h"
#include "trvdbtrustpoints.h"
#include "trvkmissuercache.h"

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
    if (TRVASNCertificateContainer* kept = m_cache.trusted(manager, subject, m_role == TRUST_POINTS, m_factory))
        return kept;
    // A table whose changes are not counted: nothing may be kept from it.
    if (m_role == TRUST_POINTS)
        return TRVDBTrustPoints(manager, m_factory).getCACertificates(subject);
    return TRVDBDataSource::getCACertificates(subject);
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
