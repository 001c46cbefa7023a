/*
 *   PolicyQualifierInfo ::= SEQUENCE {
 *       policyQualifierId OBJECT IDENTIFIER,
 *       qualifier         PolicyQualifier }
 */
#ifndef POLICYQUALIFIERINFO_H
#define POLICYQUALIFIERINFO_H

#include "asn_oid.h"
#include "policyqualifier.h"

/* Ties a qualifier's identifier to its value within a certificate policy. */
class PolicyQualifierInfo : public asn_sequence {
public:
    asn_oid policyQualifierId;
    /* The alternative is chosen by its own tag; nothing here compares it with policyQualifierId. */
    PolicyQualifier qualifier;

    explicit PolicyQualifierInfo(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("PolicyQualInfo");
        asn_register_members(*this, policyQualifierId, qualifier);
    }
    ~PolicyQualifierInfo() override {}
};

#endif
