/*
 * TRVASNOID: the object identifiers the toolkit compares and writes by name.
 *
 * Each VALUE_ array holds the arcs of one identifier and is exactly as long
 * as the identifier (use sizeof / sizeof arc as the arc count, or
 * getValue).  TRVASNOID::Type numbers the arrays 1 to 44 so that the choice of
 * an identifier can travel as one byte.  The five PKCS #12 PBE identifiers are
 * the 1.2.840.113549.1.12.5.1.x arcs, not those of the published PKCS #12
 * v1.0 (1.2.840.113549.1.12.1.x).
 */
#ifndef TRVASNOID_H
#define TRVASNOID_H


class TRVASNOID {
public:
    // The arc type of asn_oid, so that the arrays go straight to its
    // set_value and is_equal; every arc fits 32 bits.
    typedef unsigned long arc_t;

    enum Type : unsigned char {
        AuthorityKeyIdentifier = 1,
        SubjectKeyIdentifier = 2,
        KeyUsage = 3,
        PrivateKeyUsagePeriod = 4,
        SubjectAlternativeName = 5,
        IssuerAlternativeName = 6,
        BasicConstraints = 7,
        CRLDistributionPoints = 8,
        ExtendedKeyUsage = 9,
        IssuingDistributionPoint = 10,
        CertificatePolicies = 11,
        PolicyMappings = 12,
        NameConstraints = 13,
        PolicyConstraints = 14,
        AuthorityInfoAccess = 15,
        SubjectDirectoryAttributes = 16,
        CRLNumber = 17,
        DeltaCRLIndicator = 18,
        CommonName = 19,
        CountryName = 20,
        LocalityName = 21,
        StateOrProvinceName = 22,
        OrganizationName = 23,
        OrganizationUnitName = 24,
        PostalCode = 25,
        EmailAddress = 26,
        RSA = 27,
        DSA = 28,
        MD2WithRSASignature = 29,
        MD5WithRSASignature = 30,
        SHA1WithRSASignature = 31,
        SHA1WithDSASignature = 32,
        PBEWithMD2AndDESCBC = 33,
        PBEWithMD5AndDESCBC = 34,
        PBEWithSHA1AndDESCBC = 35,
        PBEWithSHA1And40BitRC2 = 36,
        PBEWithSHA1And128BitRC2 = 37,
        PBEWithSHA1And40BitRC4 = 38,
        PBEWithSHA1And128BitRC4 = 39,
        PBEWithSHA1And3DESCBC = 40,
        MD5DigestAlgorithm = 41,
        SHA1DigestAlgorithm = 42,
        SSLStepUpApproval = 43,
        PKCS7SignedDataID = 44
    };

    static const arc_t VALUE_AuthorityKeyIdentifier[4];        // 2.5.29.35
    static const arc_t VALUE_SubjectKeyIdentifier[4];          // 2.5.29.14
    static const arc_t VALUE_KeyUsage[4];                      // 2.5.29.15
    static const arc_t VALUE_PrivateKeyUsagePeriod[4];         // 2.5.29.16
    static const arc_t VALUE_SubjectAlternativeName[4];        // 2.5.29.17
    static const arc_t VALUE_IssuerAlternativeName[4];         // 2.5.29.18
    static const arc_t VALUE_BasicConstraints[4];              // 2.5.29.19
    static const arc_t VALUE_CRLDistributionPoints[4];         // 2.5.29.31
    static const arc_t VALUE_ExtendedKeyUsage[4];              // 2.5.29.37
    static const arc_t VALUE_IssuingDistributionPoint[4];      // 2.5.29.28
    static const arc_t VALUE_CertificatePolicies[4];           // 2.5.29.32
    static const arc_t VALUE_PolicyMappings[4];                // 2.5.29.33
    static const arc_t VALUE_NameConstraints[4];               // 2.5.29.30
    static const arc_t VALUE_PolicyConstraints[4];             // 2.5.29.36
    static const arc_t VALUE_AuthorityInfoAccess[9];           // 1.3.6.1.5.5.7.1.1
    static const arc_t VALUE_SubjectDirectoryAttributes[4];    // 2.5.29.9
    static const arc_t VALUE_CRLNumber[4];                     // 2.5.29.20
    static const arc_t VALUE_DeltaCRLIndicator[4];             // 2.5.29.27
    static const arc_t VALUE_CommonName[4];                    // 2.5.4.3
    static const arc_t VALUE_CountryName[4];                   // 2.5.4.6
    static const arc_t VALUE_LocalityName[4];                  // 2.5.4.7
    static const arc_t VALUE_StateOrProvinceName[4];           // 2.5.4.8
    static const arc_t VALUE_OrganizationName[4];              // 2.5.4.10
    static const arc_t VALUE_OrganizationUnitName[4];          // 2.5.4.11
    static const arc_t VALUE_PostalCode[4];                    // 2.5.4.17
    static const arc_t VALUE_EmailAddress[7];                  // 1.2.840.113549.1.9.1
    static const arc_t VALUE_RSA[7];                           // 1.2.840.113549.1.1.1
    static const arc_t VALUE_DSA[6];                           // 1.3.14.3.2.12
    static const arc_t VALUE_MD2WithRSASignature[7];           // 1.2.840.113549.1.1.2
    static const arc_t VALUE_MD5WithRSASignature[7];           // 1.2.840.113549.1.1.4
    static const arc_t VALUE_SHA1WithRSASignature[7];          // 1.2.840.113549.1.1.5
    static const arc_t VALUE_SHA1WithDSASignature[6];          // 1.2.840.10040.4.3
    static const arc_t VALUE_PBEWithMD2AndDESCBC[7];           // 1.2.840.113549.1.5.1
    static const arc_t VALUE_PBEWithMD5AndDESCBC[7];           // 1.2.840.113549.1.5.3
    static const arc_t VALUE_PBEWithSHA1AndDESCBC[7];          // 1.2.840.113549.1.5.10
    static const arc_t VALUE_PBEWithSHA1And40BitRC2[9];        // 1.2.840.113549.1.12.5.1.5
    static const arc_t VALUE_PBEWithSHA1And128BitRC2[9];       // 1.2.840.113549.1.12.5.1.4
    static const arc_t VALUE_PBEWithSHA1And40BitRC4[9];        // 1.2.840.113549.1.12.5.1.2
    static const arc_t VALUE_PBEWithSHA1And128BitRC4[9];       // 1.2.840.113549.1.12.5.1.1
    static const arc_t VALUE_PBEWithSHA1And3DESCBC[9];         // 1.2.840.113549.1.12.5.1.3
    static const arc_t VALUE_MD5DigestAlgorithm[6];            // 1.2.840.113549.2.5
    static const arc_t VALUE_SHA1DigestAlgorithm[6];           // 1.3.14.3.2.26
    static const arc_t VALUE_SSLStepUpApproval[7];             // 2.16.840.1.113730.4.1
    static const arc_t VALUE_PKCS7SignedDataID[7];             // 1.2.840.113549.1.7.2

    TRVASNOID();
    ~TRVASNOID();

    // The array and arc count of a Type; false (and nothing stored) for a
    // number outside 1 to 44.
    static bool getValue(Type type, const arc_t*& arcs, unsigned& count);
};

#endif
