/*
 *   AuthorityKeyIdentifier ::= SEQUENCE {
 *       keyIdentifier             [0] IMPLICIT KeyIdentifier OPTIONAL,
 *       authorityCertIssuer       [1] IMPLICIT GeneralNames OPTIONAL,
 *       authorityCertSerialNumber [2] IMPLICIT INTEGER OPTIONAL }
 *   KeyIdentifier ::= OCTET STRING
 */
#ifndef AUTHORITYKEYIDENTIFIER_H
#define AUTHORITYKEYIDENTIFIER_H

#include "asn_implicit.h"
#include "asn_integer.h"
#include "asn_octetstring.h"
#include "asn_record.h"
#include "generalnames.h"

/* Lays out the value of the authority key identifier extension, which can point to the issuer's
   key by an identifier, by names and a serial number, or by both. The octet string alias is also
   what the subject key identifier factory builds, so changing it affects two extensions. */
typedef asn_octetstring KeyIdentifier;

class AuthorityKeyIdentifier : public asn_sequence {
public:
    asn_implicit<KeyIdentifier, 0> keyIdentifier;
    asn_implicit<GeneralNames, 1> authorityCertIssuer;
    asn_implicit<asn_integer, 2> authorityCertSerialNumber;

    explicit AuthorityKeyIdentifier(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("XAuthKeyIdent");
        keyIdentifier.set_optional(1);
        authorityCertIssuer.set_optional(1);
        authorityCertSerialNumber.set_optional(1);
        /* Registration follows the SEQUENCE order, because DER fields are read by position. */
        asn_register_members(*this, keyIdentifier, authorityCertIssuer, authorityCertSerialNumber);
    }
    ~AuthorityKeyIdentifier() override {}
};

#endif
