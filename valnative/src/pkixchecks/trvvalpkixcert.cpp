/*
 * Checks one certificate of a path on top of the base class's checks, answering 0 or the error
 * code of the first check that fails. validateExtensions runs the extension checks in a fixed
 * order: they read from the chain state what the certificates above left there, then write what
 * binds those below. So policy constraints are noted before policies are judged, while the
 * certificate's own mappings and name constraints enter the state after its own policies and names
 * have passed.
 */
#include "trvvalpkixcert.h"

#include "trvvalcheck.h"
#include "policyconstraints.h"
#include "policymappings.h"
#include "trvasnexception.h"
#include "trvint64.h"
#include "trvtracescope.h"

#include <limits>

namespace {

const char kSource[] = "valnative/src/trvvalpkixcert";

#define SCOPE(name) TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, name)

const TRVValCheck check(kSource);

const TRVRecognisedExtension kRecognised[] = {
    TRV_RECOGNISED_EXTENSION(CertificatePolicies),
    TRV_RECOGNISED_EXTENSION(PolicyMappings),
    TRV_RECOGNISED_EXTENSION(NameConstraints),
    TRV_RECOGNISED_EXTENSION(PolicyConstraints),
};

// a + b without wrapping: past either end of the range it stays there.
int64_t saturatingSum(int64_t a, int64_t b)
{
    // A sum can overflow only when both operands have the same sign, so the sign of a alone tells
    // which end was passed: the maximum plus 3 stays the maximum.
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return a < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return sum;
}

// A unique identifier's bytes: as many as its bits fill, rounded up.
TRVBuffer uniqueIdBytes(const asn_bitstring& id)
{
    const unsigned char* bytes = nullptr;
    unsigned long bits = 0;
    check(id.get_value(bytes, bits), __LINE__);
    // Nine bits need (9 + 7) / 8 = 2 bytes, and eight bits need 15 / 8 = 1.
    return TRVBuffer(static_cast<unsigned int>((bits + 7) / 8), bytes);
}

}  // namespace

TRVValPKIXCert::TRVValPKIXCert(x509_certificate* certificate) : TRVValCert(certificate, false)
{
    SCOPE("TRVValPKIXCert::ctor");
    // Called from this body rather than left to the base constructor: while a base constructor
    // runs, virtual calls reach TRVValCert's mapExtension, which does not consult kRecognised.
    cacheOwnExtensions();
}

TRVValPKIXCert::TRVValPKIXCert(const x509_certificate& certificate) : TRVValCert(certificate, false)
{
    SCOPE("TRVValPKIXCert::ctor");
    cacheOwnExtensions();
}

TRVValPKIXCert::~TRVValPKIXCert() {}

TRVValWrapper::Mapping TRVValPKIXCert::mapExtension(const x509_Extension& extension) const
{
    SCOPE("mapExtension");
    // This class's table is asked first, and the base mapping answers for whatever it does not
    // list.
    const Mapping own = mapByTable(extension, kRecognised);
    return own.first != UNRECOGNISED ? own : TRVValCert::mapExtension(extension);
}

int TRVValPKIXCert::validateNameChaining(const TRVValCert& issuer, TRVChainState& state)
{
    SCOPE("validateNameChaining");
    int rc = TRVValCert::validateNameChaining(issuer, state);
    if (rc != 0)
        return rc;
    const TBSCertificate& tbs = getCertificate().tbsCertificate;
    // With an empty subject the alternative name is the sole identity, so an extension that is
    // present but not critical fails as well.
    if (tbs.subject.get_child_count() == 0 && !isCritical(TRVASNOID::SubjectAlternativeName))
        return TRVVAL_ERR_MISSING_SUBJECTALTNAME;
    const TBSCertificate& above = issuer.getCertificate().tbsCertificate;
    // Identifiers are compared only when both sides carry one; a certificate or issuer without one
    // is not a mismatch.
    if (tbs.issuerUniqueID.is_present() && above.subjectUniqueID.is_present() &&
        uniqueIdBytes(tbs.issuerUniqueID.value()).compare(uniqueIdBytes(above.subjectUniqueID.value())) != 0)
        return TRVVAL_ERR_UNIQUEID_MISMATCH;
    return 0;
}

int TRVValPKIXCert::validateExtensions(const TRVValCert&, TRVChainState& state)
{
    SCOPE("validateExtensions");
    if (hasUnknownCriticalExtension())
        return TRVVAL_ERR_UNKNOWN_CRIT_XTNS;
    if (hasDuplicateExtensions())
        return TRVVAL_ERR_DUP_XTNS;
    // The last certificate issues nothing further in the path, so it skips the CA checks and the
    // updates meant for certificates below. Its names and policies are still checked.
    const bool last = state.isLast();
    int rc = validateSubjectAltName();
    if (rc == 0)
        rc = enforceNameConstraints(state);
    if (rc == 0 && !last)
        rc = validateIssuerAltName();
    if (rc == 0 && !last)
        rc = validateBasicConstraints(state);
    if (rc == 0 && !last)
        rc = validateKeyUsage();
    if (rc == 0 && !last)
        rc = validatePolicyConstraints(state);
    if (rc == 0)
        rc = validateCertificatePolicies(state);
    // Must follow validateCertificatePolicies, which still needs the map left by the certificate
    // above; this step replaces that map.
    if (rc == 0 && !last)
        rc = validatePolicyMappings(state);
    if (rc == 0 && !last)
        rc = updateNameConstraintsState(state);
    return rc;
}

int TRVValPKIXCert::validateBasicConstraints(TRVChainState& state)
{
    SCOPE("validateBasicConstraints");
    // Presence and criticality are settled here, before the base method looks at the contents.
    if (!hasExtension(TRVASNOID::BasicConstraints) || !isCritical(TRVASNOID::BasicConstraints))
        return TRVVAL_ERR_CA_MISSING_CRITICAL_BASIC_CONSTRAINT;
    return TRVValCert::validateBasicConstraints(state);
}

int TRVValPKIXCert::validatePolicyConstraints(TRVChainState& state)
{
    SCOPE("validatePolicyConstraints");
    const TRVCachedExtension entry = getExtension(TRVASNOID::PolicyConstraints);
    if (!entry.isPresent())
        return 0;
    const PolicyConstraints& constraints = *entry.valueAs<PolicyConstraints>();
    const bool explicitPolicy = constraints.requireExplicitPolicy.is_present();
    const bool inhibitMapping = constraints.inhibitPolicyMapping.is_present();
    // An absent extension is fine, but one that is present with neither field set is an error.
    if (!explicitPolicy && !inhibitMapping)
        return TRVVAL_ERR_EMPTY_POLICY_CONSTRAINTS;
    noteRequireExplicitPolicy(state);
    // The field counts certificates from this one, so adding the position turns it into a place in
    // the path: a value of 1 at position 2 gives 3. Saturation keeps a huge count from wrapping to
    // a negative place, which would read as already passed.
    if (inhibitMapping)
        state.updatePolicyMappingState(
            saturatingSum(readInt64(constraints.inhibitPolicyMapping.value()), state.getPosition()));
    return 0;
}

int TRVValPKIXCert::validateCertificatePolicies(TRVChainState& state)
{
    SCOPE("validateCertificatePolicies");
    // Both are references into the chain state, so a change made to them here lasts for the
    // certificates checked later.
    TRVPolicySet& initial = state.getInitialPolicySet();
    TRVPolicySet& acceptable = state.getAcceptablePolicySet();
    // The mappings of the certificate above have to be applied before any comparison below, since
    // this certificate may assert its policies under the mapped names.
    if (state.isPolicyMappingAllowed()) {
        unionMap(initial, state.getPolicyMap());
        unionMap(acceptable, state.getPolicyMap());
    }
    const int rc = validateExplicitPolicy(state);
    if (rc != 0)
        return rc;
    const bool critical = isCritical(TRVASNOID::CertificatePolicies);
    // The certificate's own policies are gathered only if a test needs them: an explicit policy
    // requirement compares them with the initial set, a critical extension with the acceptable
    // set.
    if (state.isExplicitPolicyRequired() || critical) {
        const TRVPolicySet policies = assertedPolicies();
        if (state.isExplicitPolicyRequired() && !TRVPolicySet::intersects(policies, initial))
            return TRVVAL_ERR_BAD_CERT_POLICIES;
        if (critical && !acceptable.intersect(policies))
            return TRVVAL_ERR_CERT_POLICIES_NOT_ACCEPTABLE;
    }
    // Runs even when neither condition above held, as the sets may have changed through the
    // mappings.
    if (!TRVPolicySet::intersects(acceptable, initial))
        return TRVVAL_ERR_BAD_ACCEPTABLE_POLICIES;
    return 0;
}

int TRVValPKIXCert::validatePolicyMappings(TRVChainState& state)
{
    SCOPE("validatePolicyMappings");
    if (isCritical(TRVASNOID::PolicyMappings))
        return TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL;
    TRVPolicyMap own;
    const TRVCachedExtension entry = getExtension(TRVASNOID::PolicyMappings);
    if (entry.isPresent()) {
        const PolicyMappings& mappings = *entry.valueAs<PolicyMappings>();
        // Pairs with the same issuer policy gather under one key: A to X and A to Y give A with
        // both X and Y.
        for (int i = 0; i < mappings.get_child_count(); ++i)
            own[TRVCertPolicy(mappings[i]->issuerDomainPolicy)].insert(
                TRVCertPolicy(mappings[i]->subjectDomainPolicy));
    }
    const bool allowed = state.isPolicyMappingAllowed();
    // Has to come before the swap below, which empties own.
    replaceMapped(state.getValidPolicies(), own, allowed);
    TRVPolicyMap& map = state.getPolicyMap();
    // The state's map is replaced even when this certificate has no mappings or mapping is not
    // allowed; otherwise mappings from higher up would be applied again to the next certificate.
    map.clear();
    if (allowed)
        map.swap(own);
    return 0;
}

int TRVValPKIXCert::updateNameConstraintsState(TRVChainState& state)
{
    SCOPE("updateNameConstraintsState");
    if (hasExtension(TRVASNOID::NameConstraints) && !isCritical(TRVASNOID::NameConstraints))
        return TRVVAL_ERR_NAME_CONSTRAINTS_NOT_CRITICAL;
    return TRVValCert::updateNameConstraintsState(state);
}
