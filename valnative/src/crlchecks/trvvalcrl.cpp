/*
 * Checks one CRL against its issuer's certificate and looks up a certificate's serial number in
 * it. validate runs its steps in order and stops at the first code other than 0: key identifier,
 * algorithms, signature, dates, version, entry, extensions. The lookup returns 0 when an entry
 * matches, so validate ends at 0 only for a listed certificate; an unlisted one gives
 * TRVVAL_ERR_CERT_NOT_IN_CHAIN. Steps that read fields through check can also throw, so callers
 * have to expect both codes and exceptions.
 */
#include "trvvalcrl.h"

#include "trvvalcheck.h"
#include "asn_integer.h"
#include "authoritykeyidentifier.h"
#include "issuingdistributionpoint.h"
#include "trvasnexception.h"
#include "trvasnutility.h"
#include "trvtracescope.h"
#include "trvvalcert.h"
#include "trvvalexception.h"
#include "trvvalsubjectnames.h"
#include "trvvaltime.h"

#include <algorithm>

namespace {

const char kSource[] = "valnative/src/trvvalcrl";

// Declares a local named scope, so it fits once in a block; __LINE__ gives the line of the method
// using it.
#define SCOPE(name) TRVTraceScope scope(kSource, __LINE__, TRVTRACE_VAL, name)

const TRVValCheck check(kSource);

// Called from the initialiser list, so a null list is rejected before the constructor body follows
// m_crl.
CertificateList* checkedList(CertificateList* crl)
{
    if (!crl)
        throw TRVException(kSource, __LINE__, TRV_ERR_INVALID_ARGUMENT, "");
    return crl;
}

bool sameOctets(const asn_octetstring& a, const asn_octetstring& b)
{
    const unsigned char* x = nullptr;
    const unsigned char* y = nullptr;
    unsigned long m = 0;
    unsigned long n = 0;
    check(a.get_value(x, m), __LINE__);
    check(b.get_value(y, n), __LINE__);
    // Two empty strings are equal; testing m first means std::equal is not run on pointers that
    // hold no bytes.
    return m == n && (m == 0 || std::equal(x, x + m, y));
}

// DER-equal INTEGERs, read where they lie: a present INTEGER without a
// DEFAULT writes its identifier and the contents octets it holds, so the
// same identifier and contents mean the same DER.  Anything else is
// compared by its encodings.
bool sameInteger(const asn_integer& a, const asn_integer& b)
{
    const unsigned char* x = nullptr;
    const unsigned char* y = nullptr;
    unsigned long m = 0;
    unsigned long n = 0;
    // A failed get_value also leads to the comparison by encodings and is not raised, unlike in
    // sameOctets.
    if (!a.is_present() || !b.is_present() || a.is_defaultable() || b.is_defaultable() ||
        a.get_value(x, m) != 0 || b.get_value(y, n) != 0)
        return a == b;
    return a.get_tag() == b.get_tag() && a.get_class() == b.get_class() && m == n && (m == 0 || std::equal(x, x + m, y));
}

const TRVRecognisedExtension kRecognised[] = {
    TRV_RECOGNISED_EXTENSION(AuthorityKeyIdentifier),
    TRV_RECOGNISED_EXTENSION(IssuerAlternativeName),
    TRV_RECOGNISED_EXTENSION(IssuingDistributionPoint),
};

}  // namespace

TRVValCRL::TRVValCRL(CertificateList* crl) : m_crl(checkedList(crl))
{
    const auto& extensions = m_crl->tbsCertList.crlExtensions;
    cacheExtensions(extensions.is_present() ? &extensions.value() : nullptr);
}

TRVValCRL::~TRVValCRL() {}

TRVValWrapper::Mapping TRVValCRL::mapExtension(const x509_Extension& extension) const
{
    return mapByTable(extension, kRecognised);
}

int TRVValCRL::validate(const TRVValCert& certificate, const TRVValCert& issuer, const asn_x500name& name,
                        const TRVKRYAlgorithmFactory* factory)
{
    SCOPE("validate");
    int rc = validateNameChaining(issuer);
    if (rc == 0)
        rc = validateInnerOuterSignatureAlgorithm();
    if (rc == 0)
        rc = validateSignature(issuer, factory);
    // One time for both date checks.
    const int64_t at = rc == 0 ? validationNow() : 0;
    // at is 0 when a step above failed, and nothing reads it then; the clock, which can raise, is
    // asked only after the signature holds.
    if (rc == 0)
        rc = validateValidityTimeFrameAt(at);
    if (rc == 0)
        rc = validateVersion();
    // 0 here means listed. Extensions come last, so they are looked at only for a list with a
    // matching entry.
    if (rc == 0)
        rc = validateCertificateListedAt(certificate, at);
    if (rc == 0)
        rc = validateExtensions(name);
    return rc;
}

int TRVValCRL::validateNameChaining(const TRVValCert& issuer)
{
    SCOPE("validateNameChaining");
    const TRVCachedExtension subjectKey = issuer.getExtension(TRVASNOID::SubjectKeyIdentifier);
    const TRVCachedExtension authorityKey = getExtension(TRVASNOID::AuthorityKeyIdentifier);
    // The step compares key identifiers. With either extension absent, or an authority key
    // extension that carries no identifier, there is nothing to compare and it passes.
    if (!subjectKey.isPresent() || !authorityKey.isPresent())
        return 0;
    const AuthorityKeyIdentifier& akid = *authorityKey.valueAs<AuthorityKeyIdentifier>();
    if (!akid.keyIdentifier.is_present())
        return 0;
    return sameOctets(*subjectKey.valueAs<asn_octetstring>(), akid.keyIdentifier.value())
               ? 0
               : TRVVAL_ERR_NAME_CHAINING_FAILED;
}

int TRVValCRL::validateInnerOuterSignatureAlgorithm()
{
    SCOPE("validateInnerOuterSignatureAlgorithm");
    return m_crl->tbsCertList.signature == m_crl->signatureAlgorithm ? 0 : TRVVAL_ERR_SIGALG_MISMATCH;
}

int TRVValCRL::validateSignature(const TRVValCert& issuer, const TRVKRYAlgorithmFactory* factory)
{
    SCOPE("validateSignature");
    // Catches everything, so a verification that cannot be carried out is reported as a mismatch
    // and does not leave validate as an exception.
    try {
        return issuer.issuerKeyVerifies(*m_crl, m_crl->signatureAlgorithm, m_crl->signature, factory)
                   ? 0
                   : TRVVAL_ERR_SIGNATURE_MISMATCH;
    } catch (...) {
        return TRVVAL_ERR_SIGNATURE_MISMATCH;
    }
}

int TRVValCRL::validateValidityTimeFrame()
{
    SCOPE("validateValidityTimeFrame");
    return validateValidityTimeFrameAt(validationNow());
}

int TRVValCRL::validateValidityTimeFrameAt(int64_t now)
{
    const TBSCertList& tbs = m_crl->tbsCertList;
    const int64_t thisUpdate = secondsOf(tbs.thisUpdate, check, __LINE__);
    // Without nextUpdate the end is taken as now, so the list cannot be expired. Both ends are
    // inclusive: for 100 to 200, a now of 99 is too early, 100 and 200 pass, and 201 is expired.
    const int64_t next = tbs.nextUpdate.is_present() ? secondsOf(tbs.nextUpdate, check, __LINE__) : now;
    if (now < thisUpdate)
        return TRVVAL_ERR_CRL_NOT_YET_VALID;
    if (now > next)
        return TRVVAL_ERR_CRL_EXPIRED;
    if (next < thisUpdate)
        return TRVVAL_ERR_BAD_VALIDITY_RANGE;
    return 0;
}

int TRVValCRL::validateVersion()
{
    SCOPE("validateVersion");
    const TBSCertList& tbs = m_crl->tbsCertList;
    // The coded value 1 means version 2. An absent version means version 1, which has no
    // extensions, so a critical one is refused.
    if (tbs.version.is_present()) {
        long version = 0;
        check(tbs.version.get_value(version), __LINE__);
        return version == 1 ? 0 : TRVVAL_ERR_UNKNOWN_VERSION;
    }
    return hasCriticalExtension() ? TRVVAL_ERR_VER_EXCLUDES_CRIT_EXTNS : 0;
}

int TRVValCRL::validateCertificateListed(const TRVValCert& certificate)
{
    SCOPE("validateCertificateListed");
    return validateCertificateListedAt(certificate, validationNow());
}

int TRVValCRL::validateCertificateListedAt(const TRVValCert& certificate, int64_t now)
{
    const TBSCertList& tbs = m_crl->tbsCertList;
    if (!tbs.revokedCertificates.is_present())
        return TRVVAL_ERR_CERT_NOT_IN_CHAIN;
    const asn_integer& serial = certificate.getCertificate().tbsCertificate.serialNumber;
    const RevokedCertificates& entries = tbs.revokedCertificates;
    for (int i = 0; i < entries.get_child_count(); ++i) {
        const RevokedCertificate& entry = *entries[i];
        // The date is parsed only for a matching serial, so a bad date in another entry raises
        // nothing. The comparison is strict: an entry dated 500 counts from 501 on, and before
        // that the search goes on to later entries.
        if (sameInteger(entry.userCertificate, serial) && secondsOf(entry.revocationDate, check, __LINE__) < now)
            return 0;
    }
    return TRVVAL_ERR_CERT_NOT_IN_CHAIN;
}

int TRVValCRL::validateExtensions(const asn_x500name& name)
{
    SCOPE("validateExtensions");
    if (!hasExtensions() || hasUnknownCriticalExtension())
        return 0;
    if (hasDuplicateExtensions())
        return TRVVAL_ERR_DUP_XTNS;
    const int rc = validateIssuerAltName();
    return rc != 0 ? rc : validateIssuingDistributionPoint(name);
}

int TRVValCRL::validateIssuerAltName()
{
    SCOPE("validateIssuerAltName");
    // A non-critical extension passes unread; a critical one needs names that
    // recogniseGeneralNameForm accepts.
    if (!isCritical(TRVASNOID::IssuerAlternativeName))
        return 0;
    const TRVCachedExtension names = getExtension(TRVASNOID::IssuerAlternativeName);
    return recogniseGeneralNameForm(*names.valueAs<GeneralNames>()) ? 0 : TRVVAL_ERR_UNRECOGNIZED_ISSUERALTNAME;
}

int TRVValCRL::validateIssuingDistributionPoint(const asn_x500name& name)
{
    SCOPE("validateIssuingDistributionPoint");
    const TRVCachedExtension entry = getExtension(TRVASNOID::IssuingDistributionPoint);
    if (!entry.isPresent())
        return 0;
    const IssuingDistributionPoint& idp = *entry.valueAs<IssuingDistributionPoint>();
    // A list that names no point of its own (only its scope: user or CA
    // certificates, some reasons, indirect) is any point's list.
    if (!idp.distributionPoint.is_present())
        return 0;
    // The fragment is joined to this list's issuer before comparing: issuer O=X with the fragment
    // CN=1 matches the name O=X, CN=1. The temporary name lives until the comparison ends.
    if (idp.distributionPoint->selected() == DistributionPointName::NAME_RELATIVE_TO_CRL_ISSUER)
        return *relativeName(m_crl->tbsCertList.issuer, idp.distributionPoint->nameRelativeToCRLIssuer.value()) == name
                   ? 0
                   : TRVVAL_ERR_DIST_PTS_DONT_MATCH;
    if (idp.distributionPoint->selected() != DistributionPointName::FULL_NAME)
        return TRVVAL_ERR_DIST_PTS_DONT_MATCH;
    const GeneralNames& names = idp.distributionPoint->fullName.value();
    // One equal directoryName is enough; names of other kinds, such as a URI, are passed over.
    for (int i = 0; i < names.get_child_count(); ++i)
        if (names[i]->selected() == GeneralName::DIRECTORY_NAME && names[i]->directoryName.value() == name)
            return 0;
    return TRVVAL_ERR_DIST_PTS_DONT_MATCH;
}
