/*
 * PKCS #7 SignerInfo:
 *   SEQUENCE {
 *       version                   INTEGER,
 *       issuerAndSerialNumber     IssuerAndSerialNumber,
 *       digestAlgorithm           AlgorithmIdentifier,
 *       authenticatedAttributes   [0] IMPLICIT Attributes OPTIONAL,
 *       digestEncryptionAlgorithm AlgorithmIdentifier,
 *       encryptedDigest           OCTET STRING,
 *       unauthenticatedAttributes [1] IMPLICIT Attributes OPTIONAL }
 * A new signer info carries both attribute sets empty (A0 00, A1 00); one
 * read without them writes neither.
 */
#ifndef TRVASNSIGNERINFO_H
#define TRVASNSIGNERINFO_H

#include "algorithmidentifier.h"
#include "asn_implicit.h"
#include "attributes.h"
#include "issuerandserialnumber.h"
#include "trvbase.h"

class TRV_EXPORT TRVASNSignerInfo : public asn_sequence {
public:
    asn_integer version;
    IssuerAndSerialNumber issuerAndSerialNumber;
    AlgorithmIdentifier digestAlgorithm;
    asn_implicit<Attributes, 0> authenticatedAttributes;
    AlgorithmIdentifier digestEncryptionAlgorithm;
    asn_octetstring encryptedDigest;
    asn_implicit<Attributes, 1> unauthenticatedAttributes;

    explicit TRVASNSignerInfo(security_t = ASN_ORDINARY) : asn_sequence(ASN_ORDINARY)
    {
        set_type_name("SignerInfo");
        authenticatedAttributes.set_optional(1);
        unauthenticatedAttributes.set_optional(1);
        asn_register_members(*this, version, issuerAndSerialNumber, digestAlgorithm,
                             authenticatedAttributes, digestEncryptionAlgorithm, encryptedDigest,
                             unauthenticatedAttributes);
    }
    ~TRVASNSignerInfo() override;
};

#endif
