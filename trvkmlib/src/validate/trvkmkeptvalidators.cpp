/*
 * Validates a certificate with validators that are reused between calls. validate() leases a set,
 * which points the set's binding at the caller's manager, then offers the certificate to PKIX and,
 * on a nonzero code, to X.509. Each validator is built when first needed and stays in its set. The
 * mutex guards the idle list alone and is not held while a certificate is checked.
 */
#include "trvkmkeptvalidators.h"

#include "trvkmkeptissuers.h"
#include "trvkmvalidate.h"

#include "trvkmcms.h"
#include "trvpriorityset.h"
#include "trvvalexception.h"
#include "trvvalidator.h"
#include "trvvalmethod.h"

#include <utility>

namespace {

typedef TRVPrioritySet<TRVDataSource*> SourceSet;

SourceSet singleSet(TRVDataSource* source)
{
    SourceSet set;
    set.insert(source);
    return set;
}

}  // namespace

// Both validators read through one binding; the X.509 one is made on the
// first certificate PKIX does not accept.
struct KMCMSKeptValidators::Set {
    std::shared_ptr<KMCMSKeptIssuers::Binding> binding = std::make_shared<KMCMSKeptIssuers::Binding>();
    std::unique_ptr<TRVValidator> pkix;
    std::unique_ptr<TRVValidator> x509;
};

// A set bound to one caller's manager for one call; what its sources lent
// is let go and the set put back when the call ends, however it ends.
class KMCMSKeptValidators::Lease {
public:
    Lease(KMCMSKeptValidators& owner, TRVDBManager& manager) : m_owner(owner), m_set(owner.take())
    {
        m_set->binding->manager = &manager;
    }
    ~Lease()
    {
        // The set must be cleared before give(), since another thread may take it as soon as it is
        // in the idle list.
        m_set->binding->manager = nullptr;
        m_set->binding->lent.clear();
        m_owner.give(std::move(m_set));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    Set& set() { return *m_set; }

private:
    KMCMSKeptValidators& m_owner;
    std::unique_ptr<Set> m_set;
};

KMCMSKeptValidators::KMCMSKeptValidators(KMCMSIssuerCache& cache) : m_cache(cache) {}

KMCMSKeptValidators::~KMCMSKeptValidators() = default;

std::unique_ptr<KMCMSKeptValidators::Set> KMCMSKeptValidators::take()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_idle.empty()) {
            // Taking the set returned last favours one whose validators are already made.
            std::unique_ptr<Set> set = std::move(m_idle.back());
            m_idle.pop_back();
            return set;
        }
    }
    return std::make_unique<Set>();
}

void KMCMSKeptValidators::give(std::unique_ptr<Set> set)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A set beyond the limit is destroyed on return. If nine threads validate at once from an
    // empty list, nine sets are made, eight are kept and the ninth goes.
    if (m_idle.size() < MAX_IDLE)
        m_idle.push_back(std::move(set));
}

int KMCMSKeptValidators::validate(TRVDBManager& manager, const x509_certificate& certificate,
                                  const TRVASNCertificateContainer* furtherCertificates)
{
    Lease lease(*this, manager);
    Set& set = lease.set();
    const TRVKRYAlgorithmFactory* factory = KMCMS_GetAlgorithmFactory();
    // The validators copy the sources they are given; the copies share the
    // set's binding.
    const auto made = [&](bool pkix) {
        KMCMSKeptIssuers trustPoints(set.binding, m_cache, KMCMSKeptIssuers::TRUST_POINTS, factory);
        KMCMSKeptIssuers certificates(set.binding, m_cache, KMCMSKeptIssuers::CERTIFICATES, factory);
        const SourceSet trustPointSet = singleSet(&trustPoints);
        // This set is passed twice below, because a chain source answers for both certificates and
        // CRLs.
        const SourceSet certificateSet = singleSet(&certificates);
        if (pkix)
            return std::unique_ptr<TRVValidator>(
                TRVValidator::create(TRVVALMethod::PKIX(&trustPointSet, &certificateSet, &certificateSet, factory)));
        return std::unique_ptr<TRVValidator>(
            TRVValidator::create(TRVVALMethod::X509(&trustPointSet, &certificateSet, &certificateSet, factory)));
    };
    const auto offer = [&](std::unique_ptr<TRVValidator>& validator, bool pkix, int& code) {
        if (!validator)
            validator = made(pkix);
        // A validator that does not apply leaves code alone: if PKIX gave 7 and X.509 does not
        // apply, the answer stays 7; if X.509 gives 0, it becomes 0.
        if (validator->isApplicable(&certificate))
            code = validator->validateCertificate(certificate, furtherCertificates);
    };
    // This stays the answer when neither validator applies.
    int code = TRVVAL_ERR_NO_APPROPRIATE_VALIDATOR;
    offer(set.pkix, true, code);
    if (code != 0)
        offer(set.x509, false, code);
    return code;
}
