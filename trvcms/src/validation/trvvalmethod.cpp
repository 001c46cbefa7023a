/*
 * Holds the parameters a validator is created from: trust points, certificate and CRL sources, and
 * an algorithm factory. The classes form a chain in which OBJECT keeps the trust points and
 * factory, X509 adds the two source sets, and PKIX passes everything on without adding data here.
 */
#include "trvvalmethod.h"

#include "trvkryutility.h"
#include "trvtracescope.h"

namespace {

const char kSource[] = "trvcms/src/trvvalmethod";

// Turns a null set into a new empty one, so callers may omit a set and the members still point to
// one.
TRVPrioritySet<TRVDataSource*>* ownCopy(const TRVPrioritySet<TRVDataSource*>* set)
{
    return set != nullptr ? new TRVPrioritySet<TRVDataSource*>(*set) : new TRVPrioritySet<TRVDataSource*>();
}

}  // namespace

TRVVALMethod::OBJECT::OBJECT(const TRVPrioritySet<TRVDataSource*>* trustPoints,
                             const TRVKRYAlgorithmFactory* factory)
    : m_trustPoints(ownCopy(trustPoints)), m_factory(factory)
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "TRVVALMethod::OBJECT::ctor");
    // A null factory selects the library default. A given factory is kept by pointer, unlike the
    // sets, which are copied.
    if (m_factory == nullptr)
        m_factory = TRVKRYUtility::getDefaultAlgorithmFactory();
}

TRVVALMethod::OBJECT::~OBJECT()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "TRVVALMethod::OBJECT::dtor");
}

TRV_DEFINE_ROOT_IDENTITY(TRVVALMethod::OBJECT, "TRVVALMethod::OBJECT")

TRVVALMethod::X509::X509(const TRVPrioritySet<TRVDataSource*>* trustPoints,
                         const TRVPrioritySet<TRVDataSource*>* certificateSources,
                         const TRVPrioritySet<TRVDataSource*>* crlSources, const TRVKRYAlgorithmFactory* factory)
    : OBJECT(trustPoints, factory), m_certificateSources(ownCopy(certificateSources)),
      m_crlSources(ownCopy(crlSources))
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "TRVVALMethod::X509::ctor");
}

TRVVALMethod::X509::~X509()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "TRVVALMethod::X509::dtor");
}

TRV_DEFINE_IDENTITY(TRVVALMethod::X509, TRVVALMethod::OBJECT, "TRVVALMethod::X509")

TRVVALMethod::PKIX::PKIX(const TRVPrioritySet<TRVDataSource*>* trustPoints,
                         const TRVPrioritySet<TRVDataSource*>* certificateSources,
                         const TRVPrioritySet<TRVDataSource*>* crlSources, const TRVKRYAlgorithmFactory* factory)
    : X509(trustPoints, certificateSources, crlSources, factory)
{
    // The base constructors have finished by now, so their trace scopes are already closed: the
    // records appear as OBJECT, X509, then PKIX, one after another and not nested.
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "TRVVALMethod::PKIX::ctor");
}

TRVVALMethod::PKIX::~PKIX()
{
    TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, "TRVVALMethod::PKIX::dtor");
}

TRV_DEFINE_IDENTITY(TRVVALMethod::PKIX, TRVVALMethod::X509, "TRVVALMethod::PKIX")
