/*
 * Answers a validator's lookups by name, taking issuer certificates from the cache where it can
 * and from the key database otherwise. A cache hit goes through borrowed(), which decodes the
 * records for the calling thread and holds on to them; a miss reads the table. Revocation lists
 * bypass the cache. Each read gets its manager from manager(), so a bound source works only while
 * its binding has one set.
 */
#include "trvkmkeptissuers.h"

#include "trvasncertificatecontainer.h"
#include "trvasncrlcontainer.h"
#include "trvdbtrustpoints.h"
#include "trverrorcodes.h"
#include "trvexception.h"
#include "trvkmguard.h"
#include "trvkmissuercache.h"
#include "x509_certificate.h"

#include <algorithm>
#include <utility>

KMCMSKeptIssuers::KMCMSKeptIssuers(std::shared_ptr<TRVDBManager> manager, KMCMSIssuerCache& cache, Role role,
                                   const TRVKRYAlgorithmFactory* factory)
    : TRVDBDataSource(std::move(manager)), m_cache(cache), m_role(role), m_factory(factory)
{
}

KMCMSKeptIssuers::KMCMSKeptIssuers(std::shared_ptr<Binding> binding, KMCMSIssuerCache& cache, Role role,
                                   const TRVKRYAlgorithmFactory* factory)
    : TRVDBDataSource(std::shared_ptr<TRVDBManager>()), m_cache(cache), m_role(role), m_factory(factory),
      m_binding(std::move(binding))
{
}

KMCMSKeptIssuers::KMCMSKeptIssuers(const KMCMSKeptIssuers& other)
    : TRVDBDataSource(other), m_cache(other.m_cache), m_role(other.m_role), m_factory(other.m_factory),
      m_binding(other.m_binding)
{
}

KMCMSKeptIssuers::~KMCMSKeptIssuers() = default;

TRVDataSource* KMCMSKeptIssuers::duplicate() const
{
    return new KMCMSKeptIssuers(*this);
}

TRVDBManager& KMCMSKeptIssuers::manager() const
{
    // A binding wins even when its manager is null, so a bound source asked between two calls
    // throws instead of falling back to another manager.
    TRVDBManager* manager = m_binding ? m_binding->manager : getDBManager();
    if (manager == nullptr)
        throw TRVException(TRVKM_CMS_SOURCE, __LINE__, TRV_ERR_INVALID_ARGUMENT, "");
    return *manager;
}

TRVDBDataSource KMCMSKeptIssuers::direct() const
{
    // The empty deleter leaves the manager with its owner, so the returned source must not be used
    // after that manager is gone.
    return TRVDBDataSource(std::shared_ptr<TRVDBManager>(&manager(), [](TRVDBManager*) {}));
}

TRVASNCertificateContainer* KMCMSKeptIssuers::getCACertificates(const asn_x500name& subject)
{
    TRVDBManager& manager = this->manager();
    // Null means the cache keeps nothing for this table; an empty result is a real answer and
    // needs no database read.
    if (const std::shared_ptr<const KMCMSIssuerCache::Trusted> kept = m_cache.trusted(manager, subject, m_factory))
        return borrowed(kept);
    // A table whose changes are not counted: nothing may be kept from it.
    if (m_role == TRUST_POINTS)
        return TRVDBTrustPoints(manager, m_factory).getCACertificates(subject);
    return direct().getCACertificates(subject);
}

TRVASNCertificateContainer* KMCMSKeptIssuers::borrowed(const std::shared_ptr<const KMCMSIssuerCache::Trusted>& kept)
{
    std::unique_ptr<TRVASNCertificateContainer> result(new TRVASNCertificateContainer(OWNERSHIP_NOT_OWNED));
    if (kept->certificates.empty())
        return result.release();
    const std::shared_ptr<const KMCMSIssuerCache::Decoded> decoded = m_cache.decodedForThisThread(kept);
    std::vector<std::shared_ptr<const KMCMSIssuerCache::Decoded> >& lent = m_binding ? m_binding->lent : m_lent;
    if (std::find(lent.begin(), lent.end(), decoded) == lent.end())
        lent.push_back(decoded);
    // One index reads both lists, so they must run in parallel. With selfSigned true, false, true,
    // a trust point source lends entries 0 and 2, a chain source all three.
    for (size_t i = 0; i < decoded->certificates.size(); ++i)
        if (m_role != TRUST_POINTS || kept->certificates[i].selfSigned)
            result->push_back(decoded->certificates[i].get());
    return result.release();
}

TRVASNCertificateContainer* KMCMSKeptIssuers::getUserCertificates(const asn_x500name& subject)
{
    if (m_role == TRUST_POINTS)
        return new TRVASNCertificateContainer(OWNERSHIP_OWNED);
    // For chain certificates both questions get the same lookup.
    return getCACertificates(subject);
}

TRVASNCRLContainer* KMCMSKeptIssuers::getARLs(const asn_x500name& issuer)
{
    if (m_role == TRUST_POINTS)
        return new TRVASNCRLContainer(OWNERSHIP_OWNED);
    return direct().getARLs(issuer);
}

TRVASNCRLContainer* KMCMSKeptIssuers::getCRLs(const asn_x500name& issuer)
{
    if (m_role == TRUST_POINTS)
        return new TRVASNCRLContainer(OWNERSHIP_OWNED);
    return direct().getCRLs(issuer);
}
