/*
 * Offers the trusted, self-signed certificates of a key database as trust points, and answers user
 * certificate, ARL and CRL lookups with empty containers. The lookup reuses the shared
 * trusted-certificate query and adds a self-signed test, run with the algorithm factory the object
 * holds. Copies share the manager but get their own duplicate of the factory.
 */
#include "trvdbtrustpoints.h"

#include "trvdbtrustedcertificates.h"
#include "trvkryutility.h"
#include "trvtracescope.h"

#include <utility>

namespace {

const char kSource[] = "trvcms/src/trvdbtrustpoints";

// Null selects the default factory. Either way the result is a duplicate that the caller must own,
// so the object does not depend on how long the passed factory lives.
TRVKRYAlgorithmFactory* ownCopy(const TRVKRYAlgorithmFactory* factory)
{
    return (factory != nullptr ? factory : TRVKRYUtility::getDefaultAlgorithmFactory())->duplicate();
}

}  // namespace

TRVDBTrustPoints::TRVDBTrustPoints(const TRVDBManager& manager, const TRVKRYAlgorithmFactory* factory)
    : m_factory(ownCopy(factory)), m_manager(manager.duplicate())
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBTrustPoints::ctor");
}

// Shares the given manager, unlike the constructor above, which duplicates it.
TRVDBTrustPoints::TRVDBTrustPoints(std::shared_ptr<TRVDBManager> manager, const TRVKRYAlgorithmFactory* factory)
    : m_factory(ownCopy(factory)), m_manager(std::move(manager))
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBTrustPoints::ctor");
}

TRVDBTrustPoints::TRVDBTrustPoints(const TRVDBTrustPoints& other)
    : TRVDataSource(other), m_factory(other.m_factory->duplicate()), m_manager(other.m_manager)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBTrustPoints::copy");
}

TRVDBTrustPoints::~TRVDBTrustPoints()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBTrustPoints::dtor");
}

TRVDataSource* TRVDBTrustPoints::duplicate() const
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBTrustPoints::duplicate");
    return new TRVDBTrustPoints(*this);
}

TRVASNCertificateContainer* TRVDBTrustPoints::getCACertificates(const asn_x500name& subject)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBTrustPoints::getCACertificates");
    // The lambda only borrows this pointer. That is enough because the query has finished calling
    // it before it returns.
    const TRVKRYAlgorithmFactory* factory = m_factory.get();
    return trvTrustedCertificates(*m_manager, subject, kSource, [factory](const x509_certificate& certificate) {
        return TRVKRYUtility::isSelfSigned(certificate, factory);
    });
}

// The answer is an empty container and not null, so the caller handles and deletes it like a
// filled one.
TRVASNCertificateContainer* TRVDBTrustPoints::getUserCertificates(const asn_x500name&)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBTrustPoints::getUserCertificates");
    return new TRVASNCertificateContainer(OWNERSHIP_OWNED);
}

TRVASNCRLContainer* TRVDBTrustPoints::getARLs(const asn_x500name&)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBTrustPoints::getARLs");
    return new TRVASNCRLContainer(OWNERSHIP_OWNED);
}

TRVASNCRLContainer* TRVDBTrustPoints::getCRLs(const asn_x500name&)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBTrustPoints::getCRLs");
    return new TRVASNCRLContainer(OWNERSHIP_OWNED);
}

TRV_DEFINE_IDENTITY(TRVDBTrustPoints, TRVDataSource, "TRVDBTrustPoints")
