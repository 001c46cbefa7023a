#include "trvvalcert.h"

#include "trvvalcheck.h"
#include "basicconstraints.h"
#include "certificatepolicies.h"
#include "crldistributionpoints.h"
#include "keyusage.h"
#include "nameconstraints.h"
#include "policyconstraints.h"
#include "trvasnexception.h"
#include "trvasnutility.h"
#include "trvint64.h"
#include "trvtrace.h"
#include "trvtracescope.h"
#include "trvvalcrl.h"
#include "trvvalsignedpart.h"
#include "trvvalsignersearch.h"
#include "trvvalsubjectnames.h"
#include "trvvaltime.h"

namespace {

const char kSource[] = "valnative/src/trvvalcert";

#define SCOPE(name) TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, name)

const TRVValCheck check(kSource);

x509_certificate* checkedCertificate(x509_certificate* certificate)
{
    if (!certificate)
        throw TRVException(kSource, __LINE__, TRV_ERR_INVALID_ARGUMENT, "");
    return certificate;
}

// The extensions the X.509 method recognises, tried in this order.
const TRVRecognisedExtension kRecognised[] = {
    TRV_RECOGNISED_EXTENSION(AuthorityKeyIdentifier),
    TRV_RECOGNISED_EXTENSION(SubjectKeyIdentifier),
    TRV_RECOGNISED_EXTENSION(KeyUsage),
    TRV_RECOGNISED_EXTENSION(PrivateKeyUsagePeriod),
    TRV_RECOGNISED_EXTENSION(SubjectAlternativeName),
    TRV_RECOGNISED_EXTENSION(IssuerAlternativeName),
    TRV_RECOGNISED_EXTENSION(BasicConstraints),
    TRV_RECOGNISED_EXTENSION(CRLDistributionPoints),
    TRV_RECOGNISED_EXTENSION(NameConstraints),
    TRV_RECOGNISED_EXTENSION(CertificatePolicies),
    TRV_RECOGNISED_EXTENSION(PolicyConstraints),
};

const TRVCertPolicy kAnyPolicy(std::vector<uint64_t>{2, 5, 29, 32, 0});

}  // namespace

TRVValCert::TRVValCert(x509_certificate* certificate, bool cache)
    : m_owned(checkedCertificate(certificate)), m_certificate(m_owned.get())
{
    if (cache)
        cacheOwnExtensions();
}

TRVValCert::TRVValCert(const x509_certificate& certificate, bool cache) : m_certificate(&certificate)
{
    if (cache)
        cacheOwnExtensions();
}

TRVValCert::~TRVValCert() {}

void TRVValCert::cacheOwnExtensions()
{
    const auto& extensions = m_certificate->tbsCertificate.extensions;
    cacheExtensions(extensions.is_present() ? &extensions.value() : nullptr);
}

x509_certificate* TRVValCert::releaseCertificate()
{
    if (!m_certificate)
        return nullptr;
    std::unique_ptr<x509_certificate> out = std::move(m_owned);
    if (!out) {
        out = std::make_unique<x509_certificate>();
        TRVASNUtility::copyASNObject(*out, *m_certificate);
    }
    m_issuerKey.reset();
    m_read = Read();
    m_validity = Seconds();
    m_certificate = nullptr;
    return out.release();
}

TRVValWrapper::Mapping TRVValCert::mapExtension(const x509_Extension& extension) const
{
    return mapByTable(extension, kRecognised);
}

// The checks against RFC 5280 section 6.1, in the order they run here:
//   name chaining           6.1.3 (a)(4), first, since a name that does not
//                           chain makes every later answer meaningless
//   inner = outer algorithm 4.1.1.2 (not a step of 6.1)
//   signature               6.1.3 (a)(1); not for the trust anchor (6.1.1 d)
//   version                 4.1.2.1 (not a step of 6.1)
//   validity                6.1.3 (a)(2)
//   extensions              unknown critical ones 6.1.4 (o) and 6.1.5 (f);
//                           key usage 6.1.4 (n); basic constraints and path
//                           length 6.1.4 (k) to (m); name constraints 6.1.3
//                           (b) (c) and 6.1.4 (g); explicit policy 6.1.3 (f),
//                           6.1.4 (h) (i) and the PKIX method's policy tree
//                           6.1.3 (d) (e) with mappings 6.1.4 (a) (b)
//   revocation              6.1.3 (a)(3), last, since it asks the CRL sources
// Where this differs from 6.1 (README, "What it does not do"): revocation is
// soft-fail, without delta or indirect CRLs; policies start from anyPolicy
// with no caller inputs and inhibitAnyPolicy is not recognised; names are
// compared exactly but for PrintableString folding; with no trust points a
// self-signed certificate is an anchor.
int TRVValCert::validate(const TRVValCert& issuer, TRVChainState& state, const DataSources& crlSources,
                         const TRVKRYAlgorithmFactory* factory)
{
    SCOPE("validate");
    const bool first = state.isFirst();
    int rc = validateNameChaining(issuer, state);
    if (rc == 0)
        rc = validateInnerOuterSignatureAlgorithm();
    if (rc == 0 && !first)
        rc = validateSignature(issuer, factory);
    if (rc == 0)
        rc = validateVersion();
    if (rc == 0)
        rc = validateValidityTimeFrameAt(state.now());
    if (rc == 0)
        rc = validateExtensions(issuer, state);
    if (rc == 0 && !first && state.checksRevocation())
        rc = validateNotRevoked(issuer, state, crlSources, factory);
    return rc;
}

int TRVValCert::validateNameChaining(const TRVValCert& issuer, TRVChainState&)
{
    SCOPE("validateNameChaining");
    const asn_x500name& above = issuer.getCertificate().tbsCertificate.subject;
    const asn_x500name& mine = m_certificate->tbsCertificate.issuer;
    if (above.get_child_count() == 0 || mine.get_child_count() == 0)
        return TRVVAL_ERR_NULL_CA_SUBJECT;
    return sameName(above, issuer.subjectRead(), mine, issuerRead())
               ? 0
               : TRVVAL_ERR_NAMES_DONT_CHAIN;
}

int TRVValCert::validateInnerOuterSignatureAlgorithm()
{
    SCOPE("validateInnerOuterSignatureAlgorithm");
    // The same bytes as read are the same value, and a certificate whose
    // encoding could be had encodes both: comparing them spares writing
    // each identifier out again.  Other bytes are compared by value.
    if (sameRead(keptRead(m_read.innerAlgorithm, innerAlgorithmBytes),
                 keptRead(m_read.outerAlgorithm, outerAlgorithmBytes)))
        return 0;
    return m_certificate->tbsCertificate.signature == m_certificate->signatureAlgorithm ? 0 : TRVVAL_ERR_SIGALG_MISMATCH;
}

int TRVValCert::validateSignature(const TRVValCert& issuer, const TRVKRYAlgorithmFactory* factory)
{
    SCOPE("validateSignature");
    // Whatever goes wrong means "not signed by", as for TRVKRYUtility::isSignedBy.
    try {
        return issuer.issuerKeyVerifies(*m_certificate, m_certificate->signatureAlgorithm, m_certificate->signature,
                                        factory)
                   ? 0
                   : TRVVAL_ERR_SIGNATURE_MISMATCH;
    } catch (...) {
        return TRVVAL_ERR_SIGNATURE_MISMATCH;
    }
}

bool TRVValCert::issuerKeyVerifies(const asn_object& signedObject, const AlgorithmIdentifier& algorithm,
                                   const asn_bitstring& signature, const TRVKRYAlgorithmFactory* factory) const
{
    if (!m_issuerKey)
        m_issuerKey = std::make_unique<TRVValIssuerKey>(m_certificate->tbsCertificate.subjectPublicKeyInfo,
                                                        publicKeyInfoRead());
    return m_issuerKey->verifies(signedObject, algorithm, signature, factory);
}

int64_t TRVValCert::version() const
{
    const TBSCertificate& tbs = m_certificate->tbsCertificate;
    long defaulted = 0;
    check(tbs.version.value().get_value(defaulted), __LINE__);   // the DEFAULT when absent
    return tbs.version.is_present() ? readInt64(tbs.version.value()) : defaulted;
}

bool TRVValCert::isSelfIssued() const
{
    return sameName(m_certificate->tbsCertificate.subject, subjectRead(), m_certificate->tbsCertificate.issuer,
                    issuerRead());
}

r_buffer_t TRVValCert::keptRead(Kept& kept, r_buffer_t (*find)(const x509_certificate&)) const
{
    if (!kept.have) {
        kept.bytes = find(*m_certificate);
        kept.have = true;
    }
    return kept.bytes;
}

r_buffer_t TRVValCert::subjectRead() const
{
    return keptRead(m_read.subject, subjectBytes);
}

r_buffer_t TRVValCert::issuerRead() const
{
    return keptRead(m_read.issuer, issuerBytes);
}

r_buffer_t TRVValCert::publicKeyInfoRead() const
{
    return keptRead(m_read.publicKeyInfo, publicKeyInfoBytes);
}

int TRVValCert::validateVersion()
{
    SCOPE("validateVersion");
    const TBSCertificate& tbs = m_certificate->tbsCertificate;
    const int64_t version = this->version();
    if (version == 2)
        return 0;
    if (version != 0 && version != 1)
        return TRVVAL_ERR_UNKNOWN_VERSION;
    int rc = 0;
    if (version == 0 && (tbs.issuerUniqueID.is_present() || tbs.subjectUniqueID.is_present()))
        rc = TRVVAL_ERR_VER_EXCLUDES_UNIQUE_IDS;
    if (tbs.extensions.is_present())
        rc = TRVVAL_ERR_VER_EXCLUDES_EXTNS;
    return rc;
}

int TRVValCert::validateValidityTimeFrame()
{
    SCOPE("validateValidityTimeFrame");
    return validateValidityTimeFrameAt(validationNow());
}

int TRVValCert::validateValidityTimeFrameAt(int64_t now)
{
    if (!m_validity.have) {
        const Validity& validity = m_certificate->tbsCertificate.validity;
        const int64_t notBefore = secondsOf(validity.notBefore, check, __LINE__);
        m_validity.notAfter = secondsOf(validity.notAfter, check, __LINE__);
        m_validity.notBefore = notBefore;
        m_validity.have = true;
    }
    const int64_t notBefore = m_validity.notBefore;
    const int64_t notAfter = m_validity.notAfter;
    if (notAfter < notBefore)
        return TRVVAL_ERR_BAD_VALIDITY_RANGE;
    if (now < notBefore)
        return TRVVAL_ERR_CERT_NOT_YET_VALID;
    if (now > notAfter)
        return TRVVAL_ERR_CERT_EXPIRED;
    return 0;
}

// One question to the CRL sources: the name they are asked by, the name an
// issuing distribution point must hold, and what they gave.
struct TRVValCert::Lookup {
    const asn_x500name& asked;
    const asn_x500name& point;
    bool ca;
    const TRVValCert& issuer;
    const TRVChainState& state;
    const TRVKRYAlgorithmFactory* factory;
    bool consulted;
    int lists;
};

int TRVValCert::validateNotRevoked(const TRVValCert& issuer, TRVChainState& state, const DataSources& crlSources,
                                   const TRVKRYAlgorithmFactory* factory)
{
    SCOPE("validateNotRevoked");
    const TRVCachedExtension points = getExtension(TRVASNOID::CRLDistributionPoints);
    const bool critical = points.isPresent() && points.critical;
    if (crlSources.begin() == crlSources.end())
        return critical ? TRVVAL_ERR_NO_CRLS_FOR_CRL_DIST_PTS : 0;
    const asn_x500name& issuerName = m_certificate->tbsCertificate.issuer;
    std::vector<const asn_x500name*> names;
    std::vector<std::unique_ptr<asn_x500name> > made;
    if (points.isPresent())
        names = distributionPointNames(*points.valueAs<CRLDistributionPoints>(), made);
    if (names.empty()) {
        if (critical)
            return TRVVAL_ERR_UNKNOWN_CRL_DIST_PTS;
        names.push_back(&issuerName);
    }
    const bool ca = !state.isLast() || isCA();
    const auto ask = [&](Lookup& lookup) {
        int rc = 0;
        for (auto source = crlSources.begin(); rc == 0 && source != crlSources.end(); ++source)
            rc = revokedBy(*source, lookup);
        return rc;
    };
    bool consulted = false;
    int rc = 0;
    for (size_t i = 0; rc == 0 && i < names.size(); ++i) {
        Lookup lookup{*names[i], *names[i], ca, issuer, state, factory, false, 0};
        rc = ask(lookup);
        // Sources that keep lists by their issuer (key databases, memory)
        // have none under a distribution point's own name: they are asked
        // by the issuer's, and the point is still the one a list must name.
        if (rc == 0 && lookup.lists == 0 && names[i] != &issuerName && !(*names[i] == issuerName)) {
            Lookup byIssuer{issuerName, *names[i], ca, issuer, state, factory, false, 0};
            rc = ask(byIssuer);
            lookup.consulted = lookup.consulted || byIssuer.consulted;
        }
        consulted = consulted || lookup.consulted;
    }
    return rc == 0 && !consulted ? TRVVAL_ERR_NO_AVAILABLE_CRL_DATASOURCE : rc;
}

std::vector<const asn_x500name*> TRVValCert::distributionPointNames(
    const CRLDistributionPoints& points, std::vector<std::unique_ptr<asn_x500name> >& made) const
{
    std::vector<const asn_x500name*> names;
    for (int i = 0; i < points.get_child_count(); ++i) {
        const DistributionPoint& point = *points[i];
        if (!point.distributionPoint.is_present())
            continue;
        if (point.distributionPoint->selected() == DistributionPointName::NAME_RELATIVE_TO_CRL_ISSUER) {
            made.push_back(relativeName(m_certificate->tbsCertificate.issuer,
                                        point.distributionPoint->nameRelativeToCRLIssuer.value()));
            names.push_back(made.back().get());
            continue;
        }
        if (point.distributionPoint->selected() != DistributionPointName::FULL_NAME)
            continue;
        const GeneralNames& full = point.distributionPoint->fullName.value();
        for (int k = 0; k < full.get_child_count(); ++k)
            if (full[k]->selected() == GeneralName::DIRECTORY_NAME)
                names.push_back(&full[k]->directoryName.value());
    }
    return names;
}

// Constraints without cA, as most end entities carry them, are the empty
// SEQUENCE: not a CA, known without decoding the value (a path's last
// certificate is asked only this of its constraints).
bool TRVValCert::isCA() const
{
    const x509_Extension* extension = findExtension(TRVASNOID::BasicConstraints);
    if (!extension)
        return false;
    const unsigned char* bytes = nullptr;
    unsigned long length = 0;
    if (extension->extnValue.get_value(bytes, length) == 0 && length == 2 && bytes[0] == 0x30 && bytes[1] == 0)
        return false;
    const TRVCachedExtension entry = getExtension(TRVASNOID::BasicConstraints);
    if (!entry.isPresent())
        return false;
    int ca = 0;
    check(entry.valueAs<BasicConstraints>()->cA.get_value(ca), __LINE__);
    return ca != 0;
}

int TRVValCert::revokedBy(TRVDataSource* source, Lookup& lookup) const
{
    std::unique_ptr<TRVASNCRLContainer> lists;
    try {
        lists.reset(lookup.ca ? source->getARLs(lookup.asked) : source->getCRLs(lookup.asked));
        lookup.consulted = true;
    } catch (const TRVException& e) {
        TRVValCheck::trace(e);
        return 0;
    }
    if (!lists)
        return 0;
    while (lists->size() > 0) {
        std::unique_ptr<CertificateList> crl(static_cast<CertificateList*>(lists->pop_front()));
        if (!crl || !sameName(crl->tbsCertList.issuer, issuerBytes(*crl), m_certificate->tbsCertificate.issuer,
                              issuerRead()))
            continue;
        ++lookup.lists;
        try {
            TRVValCRL list(crl.release());
            if (listRevokes(list, lookup))
                return TRVVAL_ERR_REVOKED_CERT;
        } catch (const TRVException& e) {
            TRVValCheck::trace(e);
        }
    }
    return 0;
}

bool TRVValCert::listRevokes(TRVValCRL& list, const Lookup& lookup) const
{
    const int rc = list.validate(*this, lookup.issuer, lookup.point, lookup.factory);
    if (rc == 0)
        return true;
    // A list of the issuer's name whose key identifier or signature is not
    // the issuer's key may be signed by another key of the same CA; one
    // that does not list this certificate is not worth the search.
    TRVValSignerSearch* signers = lookup.state.getSignerSearch();
    if (!signers || (rc != TRVVAL_ERR_NAME_CHAINING_FAILED && rc != TRVVAL_ERR_SIGNATURE_MISMATCH) ||
        list.validateCertificateListed(*this) != 0)
        return false;
    return signers->anySigner(list, [&](const TRVValCert& signer) {
        return list.validate(*this, signer, lookup.point, lookup.factory) == 0;
    });
}

int TRVValCert::validateExtensions(const TRVValCert&, TRVChainState& state)
{
    SCOPE("validateExtensions");
    const bool last = state.isLast();
    int rc = 0;
    if (hasExtensions()) {
        if (hasUnknownCriticalExtension())
            return TRVVAL_ERR_UNKNOWN_CRIT_XTNS;
        if (hasDuplicateExtensions())
            return TRVVAL_ERR_DUP_XTNS;
        rc = validateIssuerAltName();
        if (rc == 0)
            rc = validateSubjectAltName();
        if (rc == 0 && !last)
            rc = validateKeyUsage();
    }
    // Without extensions too: an issuer must say it is a CA, a subject name
    // is tested against the constraints above it, and a certificate
    // without policies may be one that an explicit policy was required of.
    if (rc == 0)
        rc = validateBasicConstraints(state);
    if (rc == 0)
        rc = enforceNameConstraints(state);
    if (rc == 0 && !last)
        rc = updateNameConstraintsState(state);
    if (rc == 0 && !last)
        noteRequireExplicitPolicy(state);
    if (rc == 0)
        rc = validateExplicitPolicy(state);
    return rc;
}

void TRVValCert::noteRequireExplicitPolicy(TRVChainState& state)
{
    const TRVCachedExtension entry = getExtension(TRVASNOID::PolicyConstraints);
    if (!entry.isPresent())
        return;
    const PolicyConstraints& constraints = *entry.valueAs<PolicyConstraints>();
    if (constraints.requireExplicitPolicy.is_present())
        state.updateExplicitPolicyState(state.countedPosition(readInt64(constraints.requireExplicitPolicy.value())));
}

TRVPolicySet TRVValCert::assertedPolicies() const
{
    TRVPolicySet policies(0);
    const TRVCachedExtension entry = getExtension(TRVASNOID::CertificatePolicies);
    if (entry.isPresent()) {
        const CertificatePolicies& list = *entry.valueAs<CertificatePolicies>();
        for (int i = 0; i < list.get_child_count(); ++i)
            policies.insert(TRVCertPolicy(list[i]->policyIdentifier));
    }
    return policies;
}

int TRVValCert::validateExplicitPolicy(TRVChainState& state)
{
    SCOPE("validateExplicitPolicy");
    TRVPolicySet& valid = state.getValidPolicies();
    if (!state.isFirst() && state.hasPolicyConstraints()) {
        TRVPolicySet asserted = assertedPolicies();
        // anyPolicy asserts every policy (inhibitAnyPolicy is not read).
        if (asserted.contains(kAnyPolicy))
            asserted = TRVPolicySet(1);
        valid.intersect(asserted);
    }
    return state.isExplicitPolicyRequired() && valid.empty() ? TRVVAL_ERR_BAD_CERT_POLICIES : 0;
}

int TRVValCert::validateAltName(TRVASNOID::Type type, int code)
{
    // Only a critical alternative name is examined, so a name form this
    // system cannot read fails nothing where it need not be read.
    if (!isCritical(type))
        return 0;
    return recogniseGeneralNameForm(*getExtension(type).valueAs<GeneralNames>()) ? 0 : code;
}

int TRVValCert::validateIssuerAltName()
{
    SCOPE("validateIssuerAltName");
    return validateAltName(TRVASNOID::IssuerAlternativeName, TRVVAL_ERR_UNRECOGNIZED_ISSUERALTNAME);
}

int TRVValCert::validateSubjectAltName()
{
    SCOPE("validateSubjectAltName");
    return validateAltName(TRVASNOID::SubjectAlternativeName, TRVVAL_ERR_UNRECOGNIZED_SUBJECTALTNAME);
}

int TRVValCert::validateKeyUsage()
{
    SCOPE("validateKeyUsage");
    // Examined whenever present: a recognised extension is processed,
    // critical or not (RFC 5280 4.2).
    const TRVCachedExtension usage = getExtension(TRVASNOID::KeyUsage);
    if (!usage.isPresent())
        return 0;
    uint16_t mask = 0;
    check(usage.valueAs<KeyUsage>()->get_value(mask), __LINE__);
    int rc = (mask & KeyUsage::KEY_CERT_SIGN) ? 0 : TRVVAL_ERR_NO_SIGN_AUTH;
    const TRVCachedExtension constraints = getExtension(TRVASNOID::BasicConstraints);
    if (constraints.isPresent()) {
        int ca = 0;
        check(constraints.valueAs<BasicConstraints>()->cA.get_value(ca), __LINE__);
        if (!ca && (mask & (KeyUsage::KEY_CERT_SIGN | KeyUsage::CRL_SIGN)))
            rc = TRVVAL_ERR_NONCA_SIGNED;
    }
    return rc;
}

int TRVValCert::validateBasicConstraints(TRVChainState& state)
{
    SCOPE("validateBasicConstraints");
    const TRVCachedExtension entry = getExtension(TRVASNOID::BasicConstraints);
    // A version 3 certificate can say that it is a CA, so one that issues
    // another on the path must; versions 1 and 2 cannot, and the trust
    // anchor is not judged.
    if (!entry.isPresent())
        return !state.isFirst() && !state.isLast() && version() == 2 ? TRVVAL_ERR_BASIC_CONTRAINTS_NOT_CA : 0;
    const BasicConstraints& constraints = *entry.valueAs<BasicConstraints>();
    int ca = 0;
    check(constraints.cA.get_value(ca), __LINE__);
    const bool hasPathLen = constraints.pathLenConstraint.is_present();
    if (!ca) {
        if (!state.isLast())
            return TRVVAL_ERR_BASIC_CONTRAINTS_NOT_CA;
        return hasPathLen ? TRVVAL_ERR_PATHLENGTH_WITH_NONCA : 0;
    }
    if (hasPathLen && !state.isLast() && readInt64(constraints.pathLenConstraint) < state.getIssuersBelow())
        return TRVVAL_ERR_BASIC_CONSTRAINTS_PATHLENGTH_EXCEEEDED;
    return 0;
}

int TRVValCert::validateAuthorityKeyIdentifier()
{
    return 0;
}

int TRVValCert::validateSubjectKeyIdentifier()
{
    return 0;
}

int TRVValCert::validatePrivateKeyUsagePeriod()
{
    return 0;
}

int TRVValCert::testName(TRVChainState& state, const GeneralName& name)
{
    if (!state.getPermittedNames().isPermitted(name))
        return TRVVAL_ERR_NAME_NOT_PERMITTED;
    return state.getExcludedNames().isExcluded(name) ? TRVVAL_ERR_NAME_EXCLUDED : 0;
}

int TRVValCert::enforceNameConstraints(TRVChainState& state)
{
    SCOPE("enforceNameConstraints");
    if (!state.havePermittedConstraints() && !state.haveExcludedConstraints())
        return 0;
    // A self-issued certificate above the last is the CA's own (a new key),
    // not a name it certifies (RFC 5280 6.1.3 (b), (c)).
    if (isSelfIssued() && !state.isLast())
        return 0;
    const asn_x500name& subject = m_certificate->tbsCertificate.subject;
    const bool hasAltName = hasExtension(TRVASNOID::SubjectAlternativeName);
    int rc = 0;
    if (subject.get_child_count() > 0) {
        if (!hasAltName)
            if (const std::unique_ptr<GeneralName> mail = subjectEmailName(subject))
                rc = testName(state, *mail);
        if (rc == 0)
            rc = testName(state, *subjectDirectoryName(subject));
    }
    if (rc == 0 && hasAltName) {
        const TRVCachedExtension entry = getExtension(TRVASNOID::SubjectAlternativeName);
        const GeneralNames& names = *entry.valueAs<GeneralNames>();
        for (int i = 0; rc == 0 && i < names.get_child_count(); ++i)
            rc = testName(state, *names[i]);
    }
    return rc;
}

int TRVValCert::updateNameConstraintsState(TRVChainState& state)
{
    SCOPE("updateNameConstraintsState");
    const TRVCachedExtension entry = getExtension(TRVASNOID::NameConstraints);
    if (!entry.isPresent())
        return 0;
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

int TRVValCert::validateGeneralSubtrees(const GeneralSubtrees& subtrees)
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
