/*
 * Applies path rules to one certificate on top of those in TRVValCert, covering name chaining,
 * policies and name constraints. validateExtensions runs the extension checks in a fixed order and
 * passes TRVChainState through them, so limits and mappings taken from one certificate bear on
 * those validated after it. Several checks are skipped for the last certificate. A broken rule
 * comes back as a TRVVAL_ERR code and 0 means passed, while a failed ASN.1 read raises
 * TRVASNException through check. The name helpers turn parts of the subject into GeneralName
 * values, so that they can be tested like alternative names.
 */
#include "trvvalpkixcert.h"

#include "certificatepolicies.h"
#include "nameconstraints.h"
#include "policyconstraints.h"
#include "policymappings.h"
#include "trvasnexception.h"
#include "trvasnutility.h"
#include "trvint64.h"
#include "trvtracescope.h"

#include <limits>

namespace {

const char kSource[] = "valnative/src/trvvalpkixcert";

#define SCOPE(name) TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, name)

// Turns a nonzero ASN.1 return code into an exception. The line is passed in, so that the error
// points at the failed call and not at this function.
void check(int rc, int line)
{
    if (rc != 0)
        throw TRVASNException(kSource, line, rc, "");
}

const TRVRecognisedExtension kRecognised[] = {
    TRV_RECOGNISED_EXTENSION(CertificatePolicies),
    TRV_RECOGNISED_EXTENSION(PolicyMappings),
    TRV_RECOGNISED_EXTENSION(NameConstraints),
    TRV_RECOGNISED_EXTENSION(PolicyConstraints),
};

// a + b without wrapping: past either end of the range it stays there.
int64_t saturatingSum(int64_t a, int64_t b)
{
    int64_t sum = 0;
    // Overflow needs two operands of the same sign, so the sign of a alone tells which end was
    // passed: the maximum plus 1 stays the maximum.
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
    // 9 bits give (9 + 7) / 8 = 2 bytes, and 0 bits give none.
    return TRVBuffer(static_cast<unsigned int>((bits + 7) / 8), bytes);
}

// Appends a DER length: one byte below 128, otherwise 0x80 plus the number of length bytes, then
// those bytes from the highest down. The loop collects them lowest first, so they are written out
// backwards: 300 is 0x012C, w becomes 2 and the output is 82 01 2C.
void appendLength(TRVBuffer& out, size_t length)
{
    unsigned char bytes[9];
    unsigned n = 0;
    if (length < 0x80) {
        bytes[n++] = static_cast<unsigned char>(length);
    } else {
        unsigned char wide[8];
        unsigned w = 0;
        for (size_t v = length; v != 0; v >>= 8)
            wide[w++] = static_cast<unsigned char>(v & 0xFF);
        bytes[n++] = static_cast<unsigned char>(0x80 | w);
        while (w > 0)
            bytes[n++] = wide[--w];
    }
    out.append(n, bytes);
}

// A GeneralName read from its own DER.
std::unique_ptr<GeneralName> generalName(const TRVBuffer& der)
{
    auto name = std::make_unique<GeneralName>();
    r_buffer_t view(der.getValue(), der.getLength());
    check(name->read(view), __LINE__);
    return name;
}

// Wraps the subject as the directoryName choice of GeneralName, tag [4]. A Name is itself a
// CHOICE, so the tag and a new length go around the whole encoding; the first byte is not replaced
// as it is in emailName.
std::unique_ptr<GeneralName> directoryName(const asn_x500name& subject)
{
    const TRVBuffer inner = TRVASNUtility::getDEREncoding(subject);
    const unsigned char tag = 0xA4;
    TRVBuffer der(1, &tag);
    appendLength(der, inner.getLength());
    der += inner;
    return generalName(der);
}

// The last e-mail address attribute coded as IA5String, as an rfc822Name;
// null when there is none.
std::unique_ptr<GeneralName> emailName(const asn_x500name& subject)
{
    const asn_AVA* last = nullptr;
    for (int r = 0; r < subject.get_child_count(); ++r) {
        const asn_RDN& rdn = *static_cast<const asn_RDN*>(subject.get_child(r));
        for (int a = 0; a < rdn.get_child_count(); ++a) {
            const asn_AVA& ava = *static_cast<const asn_AVA*>(rdn.get_child(a));
            if (ava.type.is_equal(TRVASNOID::VALUE_EmailAddress,
                                  sizeof(TRVASNOID::VALUE_EmailAddress) / sizeof(TRVASNOID::arc_t)) &&
                ava.value.get_tag() == 22)
                last = &ava;
        }
    }
    if (!last)
        return nullptr;
    TRVBuffer der = TRVASNUtility::getDEREncoding(last->value);
    // An empty encoding has to stop here, because the length minus 1 below would wrap round to a
    // huge count.
    if (der.getLength() == 0)
        check(ASN_INVALID_ENCODING, __LINE__);
    // rfc822Name is tagged [1] implicitly, so only the tag byte changes while length and contents
    // stay: 16 03 61 40 62 becomes 81 03 61 40 62.
    TRVBuffer retagged(1, reinterpret_cast<const unsigned char*>("\x81"));
    retagged.append(der.getLength() - 1, der.getValue() + 1);
    return generalName(retagged);
}

}  // namespace

TRVValPKIXCert::TRVValPKIXCert(x509_certificate* certificate) : TRVValCert(certificate, 0)
{
    SCOPE("TRVValPKIXCert::ctor");
    cacheOwnExtensions();
}

TRVValPKIXCert::TRVValPKIXCert(const x509_certificate& certificate) : TRVValCert(certificate, 0)
{
    SCOPE("TRVValPKIXCert::ctor");
    cacheOwnExtensions();
}

TRVValPKIXCert::~TRVValPKIXCert() {}

TRVValWrapper::Mapping TRVValPKIXCert::mapExtension(const x509_Extension& extension) const
{
    SCOPE("mapExtension");
    // This class's table is asked first, and an extension it does not list falls through to the
    // base class.
    const Mapping own = mapByTable(extension, kRecognised);
    return own.first != UNRECOGNISED ? own : TRVValCert::mapExtension(extension);
}

// The base class check comes first and its error wins. An empty subject then needs a critical
// subjectAltName, which has to identify the holder instead. Unique identifiers are compared only
// when both certificates carry one; if either is missing, that is no error.
int TRVValPKIXCert::validateNameChaining(const TRVValCert& issuer, TRVChainState& state)
{
    SCOPE("validateNameChaining");
    int rc = TRVValCert::validateNameChaining(issuer, state);
    if (rc != 0)
        return rc;
    const TBSCertificate& tbs = getCertificate().tbsCertificate;
    if (tbs.subject.get_child_count() == 0 && !isCritical(TRVASNOID::SubjectAlternativeName))
        return TRVVAL_ERR_MISSING_SUBJECTALTNAME;
    const TBSCertificate& above = issuer.getCertificate().tbsCertificate;
    if (tbs.issuerUniqueID.is_present() && above.subjectUniqueID.is_present() &&
        uniqueIdBytes(tbs.issuerUniqueID.value()).compare(uniqueIdBytes(above.subjectUniqueID.value())) != 0)
        return TRVVAL_ERR_UNIQUEID_MISMATCH;
    return 0;
}

// Each step runs only while rc is 0, so the first failure is the one returned. The order matters:
// names are tested before this certificate's own constraints join the state, so those bind only
// later certificates. In the same way validateCertificatePolicies uses the policy map left by an
// earlier certificate before validatePolicyMappings replaces it. validatePolicyConstraints goes
// ahead of the policy check, which therefore already sees its update.
int TRVValPKIXCert::validateExtensions(const TRVValCert&, TRVChainState& state)
{
    SCOPE("validateExtensions");
    if (hasUnknownCriticalExtension())
        return TRVVAL_ERR_UNKNOWN_CRIT_XTNS;
    if (hasDuplicateExtensions())
        return TRVVAL_ERR_DUP_XTNS;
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
    if (rc == 0 && !last)
        rc = validatePolicyMappings(state);
    if (rc == 0 && !last)
        rc = updateNameConstraintsState(state);
    return rc;
}

int TRVValPKIXCert::validateBasicConstraints(TRVChainState& state)
{
    SCOPE("validateBasicConstraints");
    // The extension must be both present and critical before the base class judges its contents.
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
    if (!explicitPolicy && !inhibitMapping)
        return TRVVAL_ERR_EMPTY_POLICY_CONSTRAINTS;
    // The extension counts certificates from this one, while the state is given a position on the
    // path: a value of 1 at position 3 is passed on as 4. A huge value saturates and cannot wrap
    // to a negative position.
    const int64_t p = state.getPosition();
    if (explicitPolicy)
        state.updateExplicitPolicyState(saturatingSum(readInt64(constraints.requireExplicitPolicy.value()), p));
    if (inhibitMapping)
        state.updatePolicyMappingState(saturatingSum(readInt64(constraints.inhibitPolicyMapping.value()), p));
    return 0;
}

int TRVValPKIXCert::validateCertificatePolicies(TRVChainState& state)
{
    SCOPE("validateCertificatePolicies");
    TRVPolicySet policies(0);
    const TRVCachedExtension entry = getExtension(TRVASNOID::CertificatePolicies);
    if (entry.isPresent()) {
        const CertificatePolicies& list = *entry.valueAs<CertificatePolicies>();
        for (int i = 0; i < list.get_child_count(); ++i)
            policies.insert(TRVCertPolicy(list[i]->policyIdentifier));
    }
    TRVPolicySet& initial = state.getInitialPolicySet();
    TRVPolicySet& acceptable = state.getAcceptablePolicySet();
    // The mappings have to reach both sets before the comparisons below, which would otherwise
    // miss policies known only through a mapping.
    if (state.isPolicyMappingAllowed()) {
        unionMap(initial, state.getPolicyMap());
        unionMap(acceptable, state.getPolicyMap());
    }
    if (state.isExplicitPolicyRequired() && !TRVPolicySet::intersects(policies, initial))
        return TRVVAL_ERR_BAD_CERT_POLICIES;
    // Unlike the static intersects, intersect is called on the acceptable set itself, and the
    // short circuit keeps that call to certificates whose policies extension is critical.
    if (entry.isPresent() && entry.critical && !acceptable.intersect(policies))
        return TRVVAL_ERR_CERT_POLICIES_NOT_ACCEPTABLE;
    if (!TRVPolicySet::intersects(acceptable, initial))
        return TRVVAL_ERR_BAD_ACCEPTABLE_POLICIES;
    return 0;
}

int TRVValPKIXCert::validatePolicyMappings(TRVChainState& state)
{
    SCOPE("validatePolicyMappings");
    if (isCritical(TRVASNOID::PolicyMappings))
        return TRVVAL_ERR_POLICY_MAPPINGS_CRITICAL;
    TRVPolicyMap& map = state.getPolicyMap();
    // Cleared ahead of the early return, so that a certificate without mappings, or one met while
    // mapping is not allowed, does not hand on its predecessor's map.
    map.clear();
    const TRVCachedExtension entry = getExtension(TRVASNOID::PolicyMappings);
    if (!entry.isPresent() || !state.isPolicyMappingAllowed())
        return 0;
    const PolicyMappings& mappings = *entry.valueAs<PolicyMappings>();
    // Mappings that share an issuer policy gather in one set: A to B and A to C leave A with both
    // B and C.
    for (int i = 0; i < mappings.get_child_count(); ++i)
        map[TRVCertPolicy(mappings[i]->issuerDomainPolicy)].insert(TRVCertPolicy(mappings[i]->subjectDomainPolicy));
    return 0;
}

// A name must pass both tests, so an excluded match is refused even inside a permitted subtree.
// One that fails both is reported as not permitted.
int TRVValPKIXCert::testName(TRVChainState& state, const GeneralName& name)
{
    if (!state.getPermittedNames().isPermitted(name))
        return TRVVAL_ERR_NAME_NOT_PERMITTED;
    return state.getExcludedNames().isExcluded(name) ? TRVVAL_ERR_NAME_EXCLUDED : 0;
}

// Tests names against the limits gathered so far, and with none gathered passes at once. An e-mail
// address in the subject is looked for only when there is no subjectAltName. An empty subject is
// not tested, but alternative names still are, up to the first failure.
int TRVValPKIXCert::enforceNameConstraints(TRVChainState& state)
{
    SCOPE("enforceNameConstraints");
    if (!state.havePermittedConstraints() && !state.haveExcludedConstraints())
        return 0;
    const asn_x500name& subject = getCertificate().tbsCertificate.subject;
    const bool hasAltName = hasExtension(TRVASNOID::SubjectAlternativeName);
    int rc = 0;
    if (subject.get_child_count() > 0) {
        if (!hasAltName)
            if (const std::unique_ptr<GeneralName> mail = emailName(subject))
                rc = testName(state, *mail);
        if (rc == 0)
            rc = testName(state, *directoryName(subject));
    }
    if (rc == 0 && hasAltName) {
        const TRVCachedExtension entry = getExtension(TRVASNOID::SubjectAlternativeName);
        const GeneralNames& names = *entry.valueAs<GeneralNames>();
        for (int i = 0; rc == 0 && i < names.get_child_count(); ++i)
            rc = testName(state, *names[i]);
    }
    return rc;
}

// Permitted subtrees are intersected and excluded ones united, so a further certificate can narrow
// what is allowed but not widen it. Each list is validated before it touches the state.
int TRVValPKIXCert::updateNameConstraintsState(TRVChainState& state)
{
    SCOPE("updateNameConstraintsState");
    if (!hasExtension(TRVASNOID::NameConstraints))
        return 0;
    if (!isCritical(TRVASNOID::NameConstraints))
        return TRVVAL_ERR_NAME_CONSTRAINTS_NOT_CRITICAL;
    const TRVCachedExtension entry = getExtension(TRVASNOID::NameConstraints);
    const NameConstraints& constraints = *entry.valueAs<NameConstraints>();
    int rc = 0;
    if (constraints.permittedSubtrees.is_present()) {
        rc = validateGeneralSubtrees(constraints.permittedSubtrees.value());
        if (rc == 0)
            state.getPermittedNames().intersectWith(constraints.permittedSubtrees.value());
    }
    if (rc == 0 && constraints.excludedSubtrees.is_present()) {
        rc = validateGeneralSubtrees(constraints.excludedSubtrees.value());
        if (rc == 0)
            state.getExcludedNames().unionWith(constraints.excludedSubtrees.value());
    }
    return rc;
}

// Accepts a minimum that is absent or 0, and refuses a maximum whatever its value. An empty list
// passes.
int TRVValPKIXCert::validateGeneralSubtrees(const GeneralSubtrees& subtrees)
{
    SCOPE("validateGeneralSubtrees");
    for (int i = 0; i < subtrees.get_child_count(); ++i) {
        const GeneralSubtree& subtree = *subtrees[i];
        if (subtree.minimum.is_present() && readInt64(subtree.minimum.value()) != 0)
            return TRVVAL_ERR_NAME_CONSTRAINTS_MIN_NOT_ZERO;
        if (subtree.maximum.is_present())
            return TRVVAL_ERR_NAME_CONSTRAINTS_MAX_PRESENT;
        const int form = subtree.base.selected();
        if (form == GeneralName::EDI_PARTY_NAME || form == GeneralName::REGISTERED_ID)
            return TRVVAL_ERR_UNSUPPORTED_NAME_CONSTRAINT;
    }
    return 0;
}
