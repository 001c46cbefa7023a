/*
 *   PolicyConstraints ::= SEQUENCE {
 *       requireExplicitPolicy [0] IMPLICIT SkipCerts OPTIONAL,
 *       inhibitPolicyMapping  [1] IMPLICIT SkipCerts OPTIONAL }
 *   SkipCerts ::= INTEGER (0..MAX)
 */
#ifndef POLICYCONSTRAINTS_H
#define POLICYCONSTRAINTS_H

#include "asn_implicit.h"
#include "asn_integer.h"
#include "asn_record.h"
#include "asn_sequence.h"

/* Holds two optional counters that say after how many further certificates an explicit policy is
   required or policy mapping is forbidden. */
class PolicyConstraints : public asn_sequence {
public:
    asn_implicit<asn_integer, 0> requireExplicitPolicy;
    asn_implicit<asn_integer, 1> inhibitPolicyMapping;

    explicit PolicyConstraints(security_t sec = ASN_ORDINARY) : asn_sequence(sec)
    {
        set_type_name("PolCnstrnts");
        /* Absence must stay distinct from zero: zero applies the constraint at once, while an
           absent field sets none. */
        requireExplicitPolicy.set_optional(1);
        inhibitPolicyMapping.set_optional(1);
        asn_register_members(*this, requireExplicitPolicy, inhibitPolicyMapping);
    }
    ~PolicyConstraints() override {}
};

#endif
