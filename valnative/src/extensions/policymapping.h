/*
 *   PolicyMapping ::= SEQUENCE {
 *       issuerDomainPolicy  OBJECT IDENTIFIER,
 *       subjectDomainPolicy OBJECT IDENTIFIER }
 */
#ifndef POLICYMAPPING_H
#define POLICYMAPPING_H

#include "asn_oid.h"
#include "asn_record.h"
#include "asn_sequence.h"

/* States that a policy of the issuer's domain counts as equivalent to one of the subject's domain. */
class PolicyMapping : public asn_sequence {
public:
    asn_oid issuerDomainPolicy;
    asn_oid subjectDomainPolicy;

    explicit PolicyMapping(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("PolicyMapping");
        /* Both fields have the same type and no tags, so only their order tells them apart. */
        asn_register_members(*this, issuerDomainPolicy, subjectDomainPolicy);
    }
    ~PolicyMapping() override {}
};

#endif
