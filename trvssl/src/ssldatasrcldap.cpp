/*
 * Answers certificate and revocation list queries by passing each name straight to a directory
 * manager that the object owns, and handing back what the manager returns. Nothing is cached or
 * checked on the way, so empty answers and failures are those of the manager. Construction refuses
 * a null manager, which is what lets the queries and the copy path use it without a test.
 */
#include "ssldatasrcldap.h"

#include "trvdirmanager.h"
#include "trverrorcodes.h"
#include "trvexception.h"
#include "trvtracescope.h"

namespace {

const char kSource[] = "trvssl/src/ssldatasrc";

}  // namespace

LDAPDataSource::LDAPDataSource(TRVDIRManager* manager) : m_manager(manager)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "LDAPDataSource::ctor");
    if (manager == nullptr)
        throw TRVException(kSource, __LINE__, TRV_ERR_INVALID_ARGUMENT, "dirMgrPtr is NULL");
}

// other.m_manager needs no null test, because the constructor above lets no object exist without a
// manager.
LDAPDataSource::LDAPDataSource(const LDAPDataSource& other)
    : TRVDataSource(other), m_manager(other.m_manager->duplicate())
{
}

// Defined here rather than inline in the class, because unique_ptr needs the complete
// TRVDIRManager type to delete it.
LDAPDataSource::~LDAPDataSource()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "LDAPDataSource::dtor");
}

TRVDataSource* LDAPDataSource::duplicate() const
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "duplicate");
    return new LDAPDataSource(*this);
}

TRVASNCertificateContainer* LDAPDataSource::getCACertificates(const asn_x500name& subject)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "getCACertificates");
    return m_manager->getCACertificates(subject);
}

TRVASNCertificateContainer* LDAPDataSource::getUserCertificates(const asn_x500name& subject)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "getUserCertificates");
    return m_manager->getUserCertificates(subject);
}

TRVASNCRLContainer* LDAPDataSource::getCRLs(const asn_x500name& issuer)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "getCRLs");
    return m_manager->getCRLs(issuer);
}

TRVASNCRLContainer* LDAPDataSource::getARLs(const asn_x500name& issuer)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "getARLs");
    return m_manager->getARLs(issuer);
}

TRV_DEFINE_IDENTITY(LDAPDataSource, TRVDataSource, "LDAPDataSource")
