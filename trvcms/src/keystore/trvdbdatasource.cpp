/*
 * Answers certificate and CRL lookups by name from a key database, handing back newly built
 * containers of copies instead of the database's own records. Certificate lookups go through the
 * shared trusted-certificate query, while CRL records are copied here. Copies of a source share
 * one manager through the shared_ptr; only the constructor that takes a manager by reference works
 * on a duplicate.
 */
#include "trvdbdatasource.h"

#include "trvautoptr.h"
#include "trvdbtrustedcertificates.h"
#include "trvtracescope.h"

#include <utility>

namespace {

const char kSource[] = "trvcms/src/trvdbdatasource";

}  // namespace

TRVDBDataSource::TRVDBDataSource(const TRVDBManager& manager) : m_manager(manager.duplicate())
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBDataSource::ctor");
}

TRVDBDataSource::TRVDBDataSource(std::shared_ptr<TRVDBManager> manager) : m_manager(std::move(manager))
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBDataSource::ctor");
}

TRVDBDataSource::TRVDBDataSource(const TRVDBDataSource& other)
    : TRVDataSource(other), m_manager(other.m_manager)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBDataSource::copy");
}

TRVDBDataSource::~TRVDBDataSource()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBDataSource::dtor");
}

TRVDataSource* TRVDBDataSource::duplicate() const
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBDataSource::duplicate");
    return new TRVDBDataSource(*this);
}

// The accept test passes every certificate, so the trusted flag and the subject decide alone.
// TRVDBTrustPoints narrows the same query to self-signed certificates.
TRVASNCertificateContainer* TRVDBDataSource::getCACertificates(const asn_x500name& subject)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBDataSource::getCACertificates");
    return trvTrustedCertificates(*m_manager, subject, kSource, [](const x509_certificate&) { return true; });
}

// CA and user certificates are not told apart, so a record without the trusted flag is left out
// here too.
TRVASNCertificateContainer* TRVDBDataSource::getUserCertificates(const asn_x500name& subject)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBDataSource::getUserCertificates");
    return getCACertificates(subject);
}

TRVASNCRLContainer* TRVDBDataSource::getARLs(const asn_x500name& issuer)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBDataSource::getARLs");
    return getCRLs(issuer);
}

TRVASNCRLContainer* TRVDBDataSource::getCRLs(const asn_x500name& issuer)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_DB, "TRVDBDataSource::getCRLs");
    TRVAutoPtr<TRVASNCRLContainer> result(new TRVASNCRLContainer(OWNERSHIP_OWNED));
    // A database without CRL support gives an empty container, not null and not an exception.
    if (!m_manager->isCRLEnabled())
        return result.release();
    TRVAutoPtr<TRVASNCRLRecordContainer> records(m_manager->getCRLByIndex(TRVDBManager::CRL_ISSUER_NAME, issuer));
    // The null test sits in the loop condition, so a query that returns no container also ends in
    // an empty result.
    for (unsigned int i = 0; records.get() != nullptr && i < records->size(); ++i) {
        TRVAutoPtr<CertificateList> copy(new CertificateList);
        TRVASNUtility::copyASNObject(*copy, (*records)[i]->crl);
        // The auto pointer lets go only after push_back reports success; a refused copy is still
        // deleted at the end of the pass.
        if (result->push_back(copy.get()))
            copy.release();
    }
    return result.release();
}

TRV_DEFINE_IDENTITY(TRVDBDataSource, TRVDataSource, "TRVDBDataSource")
