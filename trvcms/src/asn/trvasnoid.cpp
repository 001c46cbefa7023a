/*
 * Maps the numeric Type of a known object identifier to its arcs, the integers of its dotted form.
 * The arcs stand in one static array per identifier; a second table pairs each array with its
 * length in Type order, and getValue looks up that table by position. A new identifier therefore
 * needs an array here and a table entry at the place that its Type value gives.
 */
#include "trvasnoid.h"

#include <iterator>

// The certificate and CRL extensions share the arc 2.5.29, and only the last number tells them
// apart: 15 is the key usage, 19 the basic constraints.
const TRVASNOID::arc_t TRVASNOID::VALUE_AuthorityKeyIdentifier[] = {2, 5, 29, 35};
const TRVASNOID::arc_t TRVASNOID::VALUE_SubjectKeyIdentifier[] = {2, 5, 29, 14};
const TRVASNOID::arc_t TRVASNOID::VALUE_KeyUsage[] = {2, 5, 29, 15};
const TRVASNOID::arc_t TRVASNOID::VALUE_PrivateKeyUsagePeriod[] = {2, 5, 29, 16};
const TRVASNOID::arc_t TRVASNOID::VALUE_SubjectAlternativeName[] = {2, 5, 29, 17};
const TRVASNOID::arc_t TRVASNOID::VALUE_IssuerAlternativeName[] = {2, 5, 29, 18};
const TRVASNOID::arc_t TRVASNOID::VALUE_BasicConstraints[] = {2, 5, 29, 19};
const TRVASNOID::arc_t TRVASNOID::VALUE_CRLDistributionPoints[] = {2, 5, 29, 31};
const TRVASNOID::arc_t TRVASNOID::VALUE_ExtendedKeyUsage[] = {2, 5, 29, 37};
const TRVASNOID::arc_t TRVASNOID::VALUE_IssuingDistributionPoint[] = {2, 5, 29, 28};
const TRVASNOID::arc_t TRVASNOID::VALUE_CertificatePolicies[] = {2, 5, 29, 32};
const TRVASNOID::arc_t TRVASNOID::VALUE_PolicyMappings[] = {2, 5, 29, 33};
const TRVASNOID::arc_t TRVASNOID::VALUE_NameConstraints[] = {2, 5, 29, 30};
const TRVASNOID::arc_t TRVASNOID::VALUE_PolicyConstraints[] = {2, 5, 29, 36};
// This extension is registered under the PKIX arc and not under 2.5.29, so code cannot recognise
// extensions by that prefix alone.
const TRVASNOID::arc_t TRVASNOID::VALUE_AuthorityInfoAccess[] = {1, 3, 6, 1, 5, 5, 7, 1, 1};
const TRVASNOID::arc_t TRVASNOID::VALUE_SubjectDirectoryAttributes[] = {2, 5, 29, 9};
const TRVASNOID::arc_t TRVASNOID::VALUE_CRLNumber[] = {2, 5, 29, 20};
const TRVASNOID::arc_t TRVASNOID::VALUE_DeltaCRLIndicator[] = {2, 5, 29, 27};
// Attribute types of X.500 names, under 2.5.4.
const TRVASNOID::arc_t TRVASNOID::VALUE_CommonName[] = {2, 5, 4, 3};
const TRVASNOID::arc_t TRVASNOID::VALUE_CountryName[] = {2, 5, 4, 6};
const TRVASNOID::arc_t TRVASNOID::VALUE_LocalityName[] = {2, 5, 4, 7};
const TRVASNOID::arc_t TRVASNOID::VALUE_StateOrProvinceName[] = {2, 5, 4, 8};
const TRVASNOID::arc_t TRVASNOID::VALUE_OrganizationName[] = {2, 5, 4, 10};
const TRVASNOID::arc_t TRVASNOID::VALUE_OrganizationUnitName[] = {2, 5, 4, 11};
const TRVASNOID::arc_t TRVASNOID::VALUE_PostalCode[] = {2, 5, 4, 17};
// The e-mail attribute comes from PKCS #9, so it has seven arcs where the other name attributes
// have four. The arc 113549 does not fit in 16 bits, which sets a lower limit on the width of
// arc_t.
const TRVASNOID::arc_t TRVASNOID::VALUE_EmailAddress[] = {1, 2, 840, 113549, 1, 9, 1};
// The PKCS #1 arc: a last number of 1 is the plain RSA key, while 2, 4 and 5 below are RSA
// signatures with MD2, MD5 and SHA-1.
const TRVASNOID::arc_t TRVASNOID::VALUE_RSA[] = {1, 2, 840, 113549, 1, 1, 1};
const TRVASNOID::arc_t TRVASNOID::VALUE_DSA[] = {1, 3, 14, 3, 2, 12};
const TRVASNOID::arc_t TRVASNOID::VALUE_MD2WithRSASignature[] = {1, 2, 840, 113549, 1, 1, 2};
const TRVASNOID::arc_t TRVASNOID::VALUE_MD5WithRSASignature[] = {1, 2, 840, 113549, 1, 1, 4};
const TRVASNOID::arc_t TRVASNOID::VALUE_SHA1WithRSASignature[] = {1, 2, 840, 113549, 1, 1, 5};
const TRVASNOID::arc_t TRVASNOID::VALUE_SHA1WithDSASignature[] = {1, 2, 840, 10040, 4, 3};
// The three password-based schemes of PKCS #5 differ only in the last arc: 1, 3 and 10.
const TRVASNOID::arc_t TRVASNOID::VALUE_PBEWithMD2AndDESCBC[] = {1, 2, 840, 113549, 1, 5, 1};
const TRVASNOID::arc_t TRVASNOID::VALUE_PBEWithMD5AndDESCBC[] = {1, 2, 840, 113549, 1, 5, 3};
const TRVASNOID::arc_t TRVASNOID::VALUE_PBEWithSHA1AndDESCBC[] = {1, 2, 840, 113549, 1, 5, 10};
// In this group the last arc selects cipher and key size: 1 and 2 are RC4 with 128 and 40 bits, 3
// is triple DES, 4 and 5 are RC2 with 128 and 40 bits. The entries are not listed in the order of
// that arc.
const TRVASNOID::arc_t TRVASNOID::VALUE_PBEWithSHA1And40BitRC2[] = {1, 2, 840, 113549, 1, 12, 5, 1, 5};
const TRVASNOID::arc_t TRVASNOID::VALUE_PBEWithSHA1And128BitRC2[] = {1, 2, 840, 113549, 1, 12, 5, 1, 4};
const TRVASNOID::arc_t TRVASNOID::VALUE_PBEWithSHA1And40BitRC4[] = {1, 2, 840, 113549, 1, 12, 5, 1, 2};
const TRVASNOID::arc_t TRVASNOID::VALUE_PBEWithSHA1And128BitRC4[] = {1, 2, 840, 113549, 1, 12, 5, 1, 1};
const TRVASNOID::arc_t TRVASNOID::VALUE_PBEWithSHA1And3DESCBC[] = {1, 2, 840, 113549, 1, 12, 5, 1, 3};
const TRVASNOID::arc_t TRVASNOID::VALUE_MD5DigestAlgorithm[] = {1, 2, 840, 113549, 2, 5};
const TRVASNOID::arc_t TRVASNOID::VALUE_SHA1DigestAlgorithm[] = {1, 3, 14, 3, 2, 26};
const TRVASNOID::arc_t TRVASNOID::VALUE_SSLStepUpApproval[] = {2, 16, 840, 1, 113730, 4, 1};
const TRVASNOID::arc_t TRVASNOID::VALUE_PKCS7SignedDataID[] = {1, 2, 840, 113549, 1, 7, 2};

namespace {

// A pointer drops the array's length, so the count travels beside it. The arcs are borrowed from
// the static arrays above.
struct NamedOID {
    const TRVASNOID::arc_t* arcs;
    unsigned count;
};

// Takes pointer and count from the same array, so they cannot disagree. std::size needs the
// array's bound, which the definitions above supply; they have to stay ahead of the table.
#define TRV_OID_ENTRY(name) {TRVASNOID::VALUE_##name, std::size(TRVASNOID::VALUE_##name)}

// Indexed by Type - 1.
const NamedOID kNamedOIDs[] = {
    TRV_OID_ENTRY(AuthorityKeyIdentifier),
    TRV_OID_ENTRY(SubjectKeyIdentifier),
    TRV_OID_ENTRY(KeyUsage),
    TRV_OID_ENTRY(PrivateKeyUsagePeriod),
    TRV_OID_ENTRY(SubjectAlternativeName),
    TRV_OID_ENTRY(IssuerAlternativeName),
    TRV_OID_ENTRY(BasicConstraints),
    TRV_OID_ENTRY(CRLDistributionPoints),
    TRV_OID_ENTRY(ExtendedKeyUsage),
    TRV_OID_ENTRY(IssuingDistributionPoint),
    TRV_OID_ENTRY(CertificatePolicies),
    TRV_OID_ENTRY(PolicyMappings),
    TRV_OID_ENTRY(NameConstraints),
    TRV_OID_ENTRY(PolicyConstraints),
    TRV_OID_ENTRY(AuthorityInfoAccess),
    TRV_OID_ENTRY(SubjectDirectoryAttributes),
    TRV_OID_ENTRY(CRLNumber),
    TRV_OID_ENTRY(DeltaCRLIndicator),
    TRV_OID_ENTRY(CommonName),
    TRV_OID_ENTRY(CountryName),
    TRV_OID_ENTRY(LocalityName),
    TRV_OID_ENTRY(StateOrProvinceName),
    TRV_OID_ENTRY(OrganizationName),
    TRV_OID_ENTRY(OrganizationUnitName),
    TRV_OID_ENTRY(PostalCode),
    TRV_OID_ENTRY(EmailAddress),
    TRV_OID_ENTRY(RSA),
    TRV_OID_ENTRY(DSA),
    TRV_OID_ENTRY(MD2WithRSASignature),
    TRV_OID_ENTRY(MD5WithRSASignature),
    TRV_OID_ENTRY(SHA1WithRSASignature),
    TRV_OID_ENTRY(SHA1WithDSASignature),
    TRV_OID_ENTRY(PBEWithMD2AndDESCBC),
    TRV_OID_ENTRY(PBEWithMD5AndDESCBC),
    TRV_OID_ENTRY(PBEWithSHA1AndDESCBC),
    TRV_OID_ENTRY(PBEWithSHA1And40BitRC2),
    TRV_OID_ENTRY(PBEWithSHA1And128BitRC2),
    TRV_OID_ENTRY(PBEWithSHA1And40BitRC4),
    TRV_OID_ENTRY(PBEWithSHA1And128BitRC4),
    TRV_OID_ENTRY(PBEWithSHA1And3DESCBC),
    TRV_OID_ENTRY(MD5DigestAlgorithm),
    TRV_OID_ENTRY(SHA1DigestAlgorithm),
    TRV_OID_ENTRY(SSLStepUpApproval),
    TRV_OID_ENTRY(PKCS7SignedDataID),
};

#undef TRV_OID_ENTRY

}  // namespace

TRVASNOID::TRVASNOID() = default;
TRVASNOID::~TRVASNOID() = default;

// Type 3 reads entry 2, the key usage, and gives the arcs 2, 5, 29, 15 with a count of 4. The
// pointer refers to static storage: it stays valid and must not be freed.
bool TRVASNOID::getValue(Type type, const arc_t*& arcs, unsigned& count)
{
    // The table has 44 entries, so 0 and 45 are both refused, and the caller's arcs and count then
    // keep their former values. Testing for less than 1 first also keeps type - 1 from wrapping.
    if (type < 1 || type > std::size(kNamedOIDs))
        return false;
    arcs = kNamedOIDs[type - 1].arcs;
    count = kNamedOIDs[type - 1].count;
    return true;
}
