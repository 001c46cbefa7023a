/*
 * Finds certificates by subject name through a PKCS #11 slot manager and returns them decoded in a
 * new container. User certificate lookups take the same path as CA lookups, and CRL and ARL
 * lookups give empty containers. The source owns its slot manager, and copying a source duplicates
 * the manager instead of sharing it.
 */
#include "trvpkcs11datasource.h"

#include "trvasnutility.h"
#include "trvautoptr.h"
#include "trvcertitemcontainer.h"
#include "trvexception.h"
#include "trvslotmanager.h"
#include "trvtracescope.h"

namespace {

const char kSource[] = "trvcms/src/trvpkcs11datasource";

}  // namespace

// Deleting this deletes the slot manager as well, through the auto pointer.
struct TRVPKCS11DataSourceImpl {
    TRVAutoPtr<TRVSlotManager> slotManager;
};

// Ownership of the manager passes at the reset. If the constructor throws before that, as it does
// for null, the manager is still the caller's.
TRVPKCS11DataSource::TRVPKCS11DataSource(TRVSlotManager* slotManager) : m_impl(nullptr)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "TRVPKCS11DataSource::ctor");
    if (slotManager == nullptr)
        throw TRVException(kSource, __LINE__, TRV_ERR_INVALID_ARGUMENT, "mgrPtr is NULL");
    m_impl = new TRVPKCS11DataSourceImpl;
    m_impl->slotManager.reset(slotManager);
}

TRVPKCS11DataSource::TRVPKCS11DataSource(const TRVPKCS11DataSource& other) : TRVDataSource(other), m_impl(nullptr)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "TRVPKCS11DataSource::ctor");
    // The auto pointer guards the new object while the manager is duplicated. If that throws, the
    // destructor of this unfinished source does not run and could not free it.
    TRVAutoPtr<TRVPKCS11DataSourceImpl> impl(new TRVPKCS11DataSourceImpl);
    impl->slotManager.reset(other.m_impl->slotManager->duplicate());
    m_impl = impl.release();
}

TRVPKCS11DataSource::~TRVPKCS11DataSource()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "TRVPKCS11DataSource::dtor");
    delete m_impl;
}

TRVDataSource* TRVPKCS11DataSource::duplicate() const
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "TRVPKCS11DataSource::duplicate");
    return new TRVPKCS11DataSource(*this);
}

// Nothing here tests for trust or CA status, unlike the database sources, so the items found by
// subject are all decoded.
TRVASNCertificateContainer* TRVPKCS11DataSource::getCACertificates(const asn_x500name& subject)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "TRVPKCS11DataSource::getCACertificates");
    TRVAutoPtr<TRVASNCertificateContainer> result(new TRVASNCertificateContainer(OWNERSHIP_OWNED));
    TRVAutoPtr<TRVCertItemContainer> items(
        m_impl->slotManager->getItems(TRVSlotManager::CERT_SUBJECT_NAME, subject));
    // Items are taken off the front until the list is empty, and each is deleted at the end of its
    // pass. A null list counts as no items.
    while (items.get() != nullptr && items->size() != 0) {
        TRVAutoPtr<TRVCertItem> item(items->pop_front());
        // A null entry has already been popped, so skipping it still moves the loop on.
        if (item.get() == nullptr)
            continue;
        TRVAutoPtr<x509_certificate> certificate(new x509_certificate);
        TRVASNUtility::setDEREncoding(item->getCertificateDER().get(), *certificate);
        // The certificate is released only once the container has accepted it, so a refused one is
        // deleted here.
        if (result->push_back(certificate.get()))
            certificate.release();
    }
    return result.release();
}

TRVASNCertificateContainer* TRVPKCS11DataSource::getUserCertificates(const asn_x500name& subject)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "TRVPKCS11DataSource::getUserCertificates");
    return getCACertificates(subject);
}

TRVASNCRLContainer* TRVPKCS11DataSource::getCRLs(const asn_x500name&)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "TRVPKCS11DataSource::getCRLs");
    return new TRVASNCRLContainer(OWNERSHIP_OWNED);
}

// Stays empty for as long as getCRLs does, since it only forwards the issuer.
TRVASNCRLContainer* TRVPKCS11DataSource::getARLs(const asn_x500name& issuer)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "TRVPKCS11DataSource::getARLs");
    return getCRLs(issuer);
}

TRV_DEFINE_IDENTITY(TRVPKCS11DataSource, TRVDataSource, "TRVPKCS11DataSource")
