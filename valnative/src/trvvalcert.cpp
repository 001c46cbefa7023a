/*
 * Checks one certificate of a path against the certificate above it. Construction can cache the
 * extensions, with mapExtension choosing a type and factory for each identifier, and the extension
 * checks later read the decoded values through getExtension. validate runs the checks in sequence,
 * and TRVChainState tells them where the certificate stands: isFirst drops the signature and
 * revocation steps, isLast relaxes what is asked of issuing certificates. A failed check returns a
 * code, while a value the ASN.1 runtime cannot read raises TRVASNException.
 */
#include "trvvalcert.h"

#include "basicconstraints.h"
#include "keyusage.h"
#include "trvasnexception.h"
#include "trvint64.h"
#include "trvkryutility.h"
#include "trvtracescope.h"

namespace {

const char kSource[] = "valnative/src/trvvalcert";

#define SCOPE(name) TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, name)

// Keeps unreadable data apart from a failed check: a nonzero runtime code leaves as an exception
// carrying the caller's line, so it is not mistaken for a validation code.
void check(int rc, int line)
{
    if (rc != 0)
        throw TRVASNException(kSource, line, rc, "");
}

// The runtime delivers a long, whose width depends on the platform; widening it here lets the
// validity comparisons work on one type.
int64_t secondsOf(const WexoTime& time, int line)
{
    long seconds = 0;
    check(time.get_value(seconds), line);
    return seconds;
}

// Runs in the constructor's initialiser list, so a null is refused before the body dereferences
// m_certificate.
x509_certificate* checkedCertificate(x509_certificate* certificate)
{
    if (!certificate)
        throw TRVException(kSource, __LINE__, TRV_ERR_INVALID_ARGUMENT, "");
    return certificate;
}

// The extensions the X.509 method recognises, tried in this order.
struct Recognised {
    const TRVASNOID::arc_t* arcs;
    unsigned count;
    TRVASNOID::Type type;
};

// The arc count comes from sizeof, so each VALUE_ name must be a true array; a pointer would
// compile and give a wrong count.
#define RECOGNISED(name) {TRVASNOID::VALUE_##name, sizeof(TRVASNOID::VALUE_##name) / sizeof(TRVASNOID::arc_t), TRVASNOID::name}

const Recognised kRecognised[] = {
    RECOGNISED(AuthorityKeyIdentifier), RECOGNISED(SubjectKeyIdentifier),   RECOGNISED(KeyUsage),
    RECOGNISED(PrivateKeyUsagePeriod),  RECOGNISED(SubjectAlternativeName), RECOGNISED(IssuerAlternativeName),
    RECOGNISED(BasicConstraints),       RECOGNISED(CRLDistributionPoints),
};

}  // namespace

TRVValCert::TRVValCert(x509_certificate* certificate, int cache) : m_certificate(checkedCertificate(certificate))
{
    if (!cache)
        return;
    // Absent extensions are handed on as null, since value() is to be taken only from a field that
    // is present.
    const auto& extensions = m_certificate->tbsCertificate.extensions;
    cacheExtensions(extensions.is_present() ? &extensions.value() : nullptr);
}

TRVValCert::~TRVValCert() {}

// The first row with equal arcs decides. An identifier outside the table gets UNRECOGNISED and no
// factory, so for this class to decode another extension the table needs a row for it.
TRVValWrapper::Mapping TRVValCert::mapExtension(const x509_Extension& extension) const
{
    for (const Recognised& r : kRecognised)
        if (extension.extnID.is_equal(r.arcs, r.count))
            return Mapping(r.type, getExtensionFactory(r.type));
    return Mapping(UNRECOGNISED, nullptr);
}

int TRVValCert::validate(const TRVValCert& issuer, TRVChainState& state, const DataSources& crlSources,
                         const TRVKRYAlgorithmFactory* factory)
{
    SCOPE("validate");
    const bool first = state.isFirst();
    // Each step runs only while rc is 0. Names come before the signature, so a certificate under
    // the wrong issuer is turned away without any key operation.
    int rc = validateNameChaining(issuer, state);
    if (rc == 0)
        rc = validateInnerOuterSignatureAlgorithm();
    if (rc == 0 && !first)
        rc = validateSignature(issuer, factory);
    if (rc == 0)
        rc = validateVersion();
    if (rc == 0)
        rc = validateValidityTimeFrame();
    if (rc == 0)
        rc = validateExtensions(issuer, state);
    if (rc == 0 && !first)
        rc = validateNotRevoked(issuer, state, crlSources, factory);
    return rc;
}

int TRVValCert::validateNameChaining(const TRVValCert& issuer, TRVChainState&)
{
    SCOPE("validateNameChaining");
    const asn_x500name& above = issuer.getCertificate().tbsCertificate.subject;
    const asn_x500name& mine = m_certificate->tbsCertificate.issuer;
    // Tested before the comparison because two empty names could compare equal and would then seem
    // to chain.
    if (above.get_child_count() == 0 || mine.get_child_count() == 0)
        return TRVVAL_ERR_NULL_CA_SUBJECT;
    return above == mine ? 0 : TRVVAL_ERR_NAMES_DONT_CHAIN;
}

int TRVValCert::validateInnerOuterSignatureAlgorithm()
{
    SCOPE("validateInnerOuterSignatureAlgorithm");
    // The inner identifier lies within the signed part and the outer one does not, so requiring
    // them to match ties the outer one to what the issuer signed.
    return m_certificate->tbsCertificate.signature == m_certificate->signatureAlgorithm ? 0 : TRVVAL_ERR_SIGALG_MISMATCH;
}

int TRVValCert::validateSignature(const TRVValCert& issuer, const TRVKRYAlgorithmFactory* factory)
{
    SCOPE("validateSignature");
    return TRVKRYUtility::isSignedBy(*m_certificate, issuer.getCertificate(), factory) ? 0 : TRVVAL_ERR_SIGNATURE_MISMATCH;
}

int TRVValCert::validateVersion()
{
    SCOPE("validateVersion");
    const TBSCertificate& tbs = m_certificate->tbsCertificate;
    long defaulted = 0;
    check(tbs.version.value().get_value(defaulted), __LINE__);   // the DEFAULT when absent
    // The encoded number is one below the version's usual name: 0 is v1, 1 is v2 and 2 is v3. Only
    // v3 may carry extensions, so it passes with no further test.
    const int64_t version = tbs.version.is_present() ? readInt64(tbs.version.value()) : defaulted;
    if (version == 2)
        return 0;
    if (version != 0 && version != 1)
        return TRVVAL_ERR_UNKNOWN_VERSION;
    int rc = 0;
    // Unique identifiers are barred from v1 alone, extensions from v1 and v2. A v1 certificate
    // with both ends with the extensions code, as the later assignment replaces the earlier.
    if (version == 0 && (tbs.issuerUniqueID.is_present() || tbs.subjectUniqueID.is_present()))
        rc = TRVVAL_ERR_VER_EXCLUDES_UNIQUE_IDS;
    if (tbs.extensions.is_present())
        rc = TRVVAL_ERR_VER_EXCLUDES_EXTNS;
    return rc;
}

int TRVValCert::validateValidityTimeFrame()
{
    SCOPE("validateValidityTimeFrame");
    WexoTime now;
    check(now.set_now(), __LINE__);
    return validateValidityTimeFrameAt(secondsOf(now, __LINE__));
}

// Both ends are inclusive: with notBefore 100 and notAfter 200, the times 100 and 200 pass, 99 is
// not yet valid and 201 is expired. A reversed range is tested first, or it would be reported as
// one of those two.
int TRVValCert::validateValidityTimeFrameAt(int64_t now)
{
    const Validity& validity = m_certificate->tbsCertificate.validity;
    const int64_t notBefore = secondsOf(validity.notBefore, __LINE__);
    const int64_t notAfter = secondsOf(validity.notAfter, __LINE__);
    if (notAfter < notBefore)
        return TRVVAL_ERR_BAD_VALIDITY_RANGE;
    if (now < notBefore)
        return TRVVAL_ERR_CERT_NOT_YET_VALID;
    if (now > notAfter)
        return TRVVAL_ERR_CERT_EXPIRED;
    return 0;
}

int TRVValCert::validateNotRevoked(const TRVValCert&, TRVChainState&, const DataSources&, const TRVKRYAlgorithmFactory*)
{
    SCOPE("validateNotRevoked");
    return 0;
}

int TRVValCert::validateExtensions(const TRVValCert&, TRVChainState& state)
{
    SCOPE("validateExtensions");
    if (!hasExtensions())
        return 0;
    if (hasUnknownCriticalExtension())
        return TRVVAL_ERR_UNKNOWN_CRIT_XTNS;
    // Duplicates are refused before the checks below, since each of them asks getExtension for a
    // single entry per type.
    if (hasDuplicateExtensions())
        return TRVVAL_ERR_DUP_XTNS;
    int rc = validateIssuerAltName();
    if (rc == 0)
        rc = validateSubjectAltName();
    // The last certificate issues nothing within the path, so it needs no signing right.
    if (rc == 0 && !state.isLast())
        rc = validateKeyUsage();
    if (rc == 0)
        rc = validateBasicConstraints(state);
    return rc;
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
        // Replaces the code set above. With cA false and only CRL_SIGN in the mask, rc is first
        // TRVVAL_ERR_NO_SIGN_AUTH and then becomes TRVVAL_ERR_NONCA_SIGNED; with cA true it stays
        // the former.
        if (!ca && (mask & (KeyUsage::KEY_CERT_SIGN | KeyUsage::CRL_SIGN)))
            rc = TRVVAL_ERR_NONCA_SIGNED;
    }
    return rc;
}

int TRVValCert::validateBasicConstraints(TRVChainState& state)
{
    SCOPE("validateBasicConstraints");
    const TRVCachedExtension entry = getExtension(TRVASNOID::BasicConstraints);
    if (!entry.isPresent())
        return 0;
    const BasicConstraints& constraints = *entry.valueAs<BasicConstraints>();
    int ca = 0;
    check(constraints.cA.get_value(ca), __LINE__);
    const bool hasPathLen = constraints.pathLenConstraint.is_present();
    // Position is judged before the path length, so a non-CA certificate higher in the path gets
    // the not-CA code even if it also carries a length. Only the last one can reach the length
    // test here.
    if (!ca) {
        if (!state.isLast())
            return TRVVAL_ERR_BASIC_CONTRAINTS_NOT_CA;
        return hasPathLen ? TRVVAL_ERR_PATHLENGTH_WITH_NONCA : 0;
    }
    // With getRemaining at 3 the limit compared is 2: a constraint of 1 fails, 2 passes. The last
    // certificate is exempt, as nothing follows it.
    if (hasPathLen && !state.isLast() && readInt64(constraints.pathLenConstraint) < state.getRemaining() - 1)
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
