/*
 *   PolicyInformation ::= SEQUENCE {
 *       policyIdentifier OBJECT IDENTIFIER,
 *       policyQualifiers SEQUENCE SIZE (1..MAX) OF PolicyQualifierInfo OPTIONAL }
 */
#ifndef POLICYINFORMATION_H
#define POLICYINFORMATION_H

#include "asn_oid.h"
#include "asn_sequence_of.h"
#include "policyqualifierinfo.h"

/* Pairs one certificate policy identifier with optional qualifiers; the certificate policies
   extension is a list of these. */
class PolicyInformation : public asn_sequence {
public:
    asn_oid policyIdentifier;
    asn_sequence_of<PolicyQualifierInfo> policyQualifiers;

    explicit PolicyInformation(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("PolicyInfo");
        /* Only the qualifiers may be missing; an entry without a policy identifier does not fit
           the SEQUENCE. */
        policyQualifiers.set_optional(1);
        asn_register_members(*this, policyIdentifier, policyQualifiers);
    }
    ~PolicyInformation() override {}
};

#endif
