/*
 * Serves certificates by subject and CRLs by issuer from memory. The constructor takes over the
 * two containers and indexes their elements as DER; a lookup encodes the wanted name, finds the
 * entries under it and decodes new objects from them, so callers never share an element with the
 * store. Copies of a source share one store through a reference count, and the last one destroyed
 * deletes it.
 */
#include "ssldatasrc.h"

#include "trvasnutility.h"
#include "trvatomic.h"
#include "trvbuffer.h"
#include "trvtracescope.h"

#include <map>
#include <memory>

namespace {

const char kSource[] = "trvssl/src/ssldatasrc";

// DER of a name to DER of the certificates or CRLs under it; equal keys keep
// their insertion order (std::multimap inserts at the upper bound).
typedef std::multimap<TRVBuffer, TRVBuffer> DERIndex;

// A null container leaves its index empty, so a source made without CRLs answers with empty
// results.
template <class Container, class NameOf>
void index(const Container* container, DERIndex& byName, NameOf nameOf)
{
    for (unsigned int i = 0; container != nullptr && i < container->size(); ++i) {
        const auto& element = *(*container)[i];
        byName.emplace(TRVASNUtility::getDEREncoding(nameOf(element)), TRVASNUtility::getDEREncoding(element));
    }
}

// Fresh objects decoded from the DER stored under the name.
template <class Container, class Element>
Container* lookUp(const DERIndex& byName, const asn_x500name& name)
{
    // An unknown name gives an empty container, not null; the caller owns the container, which
    // owns its elements.
    std::unique_ptr<Container> result(new Container(OWNERSHIP_OWNED));
    const auto range = byName.equal_range(TRVASNUtility::getDEREncoding(name));
    for (auto it = range.first; it != range.second; ++it) {
        // Held here until the container has taken it, so a failing decode or a refused push_back
        // frees it.
        std::unique_ptr<Element> copy(new Element);
        const TRVBuffer& der = it->second;
        TRVASNUtility::setDEREncoding(r_buffer_t(der.getValue(), der.getLength()), *copy);
        if (result->push_back(copy.get()))
            copy.release();
    }
    return result.release();
}

}  // namespace

// Read-only once built; only the reference count changes, atomically.
struct MemoryDataSource::Store {
    Store(std::unique_ptr<TRVASNCertificateContainer>&& certificateContainer,
          std::unique_ptr<TRVASNCRLContainer>&& crlContainer)
        : certificates(std::move(certificateContainer)), crls(std::move(crlContainer))
    {
        index(certificates.get(), certificatesBySubject,
              [](const x509_certificate& c) -> const asn_x500name& { return c.tbsCertificate.subject; });
        index(crls.get(), crlsByIssuer,
              [](const CertificateList& c) -> const asn_x500name& { return c.tbsCertList.issuer; });
    }

    // The source that creates the store counts as its first user.
    int32_t referenceCount = 1;
    // The maps go first, then the CRLs, then the certificates.
    std::unique_ptr<TRVASNCertificateContainer> certificates;
    std::unique_ptr<TRVASNCRLContainer> crls;
    DERIndex certificatesBySubject;
    DERIndex crlsByIssuer;
};

MemoryDataSource::MemoryDataSource(TRVASNCertificateContainer* certificates, TRVASNCRLContainer* crls)
    : m_store(nullptr)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "MemoryDataSource::ctor");
    // The containers are ours even when building the store fails.
    std::unique_ptr<TRVASNCertificateContainer> heldCertificates(certificates);
    std::unique_ptr<TRVASNCRLContainer> heldCrls(crls);
    // The constructor's parameters are rvalue references, so the held pointers keep ownership
    // until Store's members take it, even when the allocation throws.
    m_store = new Store(std::move(heldCertificates), std::move(heldCrls));
}

MemoryDataSource::MemoryDataSource(const MemoryDataSource& other) : TRVDataSource(other), m_store(other.m_store)
{
    trv_atomic_swap(&m_store->referenceCount, 1);
}

MemoryDataSource::~MemoryDataSource()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "MemoryDataSource::dtor");
    // The call yields the count from before the change: of two sources the first to go sees 2 and
    // leaves the store, the second sees 1 and deletes it.
    if (trv_atomic_swap(&m_store->referenceCount, -1) == 1)
        delete m_store;
}

TRVDataSource* MemoryDataSource::duplicate() const
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "duplicate");
    // Cheap whatever the store's size: no certificate is copied or decoded.
    return new MemoryDataSource(*this);
}

TRVASNCertificateContainer* MemoryDataSource::getCACertificates(const asn_x500name& subject)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "getCACertificates");
    return lookUp<TRVASNCertificateContainer, x509_certificate>(m_store->certificatesBySubject, subject);
}

TRVASNCertificateContainer* MemoryDataSource::getUserCertificates(const asn_x500name& subject)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "getUserCertificates");
    // No distinction between CA and user certificates is kept: both questions read the same
    // subject index.
    return getCACertificates(subject);
}

TRVASNCRLContainer* MemoryDataSource::getCRLs(const asn_x500name& issuer)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "getCRLs");
    return lookUp<TRVASNCRLContainer, CertificateList>(m_store->crlsByIssuer, issuer);
}

TRVASNCRLContainer* MemoryDataSource::getARLs(const asn_x500name& issuer)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_SSL, "getARLs");
    return getCRLs(issuer);
}

TRV_DEFINE_IDENTITY(MemoryDataSource, TRVDataSource, "MemoryDataSource")
