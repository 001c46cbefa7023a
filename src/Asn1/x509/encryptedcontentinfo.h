/*
 * PKCS #7 EncryptedContentInfo:
 *   SEQUENCE {
 *       contentType                OBJECT IDENTIFIER,
 *       contentEncryptionAlgorithm AlgorithmIdentifier,
 *       encryptedContent           [0] IMPLICIT OCTET STRING OPTIONAL }
 * The type name is the 15 characters the type-name field holds.
 */
#ifndef ENCRYPTEDCONTENTINFO_H
#define ENCRYPTEDCONTENTINFO_H

#include "algorithmidentifier.h"
#include "asn_implicit.h"
#include "asn_octetstring.h"

class EncryptedContentInfo : public asn_sequence {
public:
    asn_oid contentType;
    AlgorithmIdentifier contentEncryptionAlgorithm;
    asn_implicit<asn_octetstring, 0> encryptedContent;

    explicit EncryptedContentInfo(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("EncryptedConten");   // type names hold at most 15 characters
        encryptedContent.set_optional(1);
        asn_register_members(*this, contentType, contentEncryptionAlgorithm, encryptedContent);
    }
    ~EncryptedContentInfo() override {}
};

#endif
